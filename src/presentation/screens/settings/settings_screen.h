#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/invoice_series.h"
#include "models/module_permissions.h"
#include "models/order_display_media_item.h"
#include "models/payment_method_config.h"
#include "models/user.h"
#include "viewmodels/settings_form.h"
#include "viewmodels/settings_invoice_rules.h"
#include "viewmodels/settings_navigation.h"

class QComboBox;
class QHBoxLayout;
class QPushButton;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qpos {

class AdvancedSettingsGate;
class AppButton;
class AppTextField;
class BackendSyncViewModel;
class BackupViewModel;
class DataResetService;
class LocalHostNetwork;
class BirProfileService;
class ComplianceConfigurationViewModel;
class InvoiceNumberService;
class ReprintControlService;
class PageScaffold;
class PrinterStatus;
class SearchField;
class SettingsHubCard;
class SettingsHubGrid;
class SettingsSectionCard;
class SettingsViewModel;
class SwitchButton;
struct RouteDefinition;

// "/settings": one form over the store's settings, shown one category at a
// time. Tablets and desktops get a navigation panel (search, categories,
// "Save Settings") beside the category; phones a single column that starts
// on the hub of cards with a sticky save bar. The printer categories, card
// and search results open "/printer-setup", the one printer screen; coming
// back re-reads the stored settings, which every save starts from, so the
// printer screen's fields are never written back older.
// Each category's content is built by one function of a small table, the
// first time the category is shown, and kept; switching category or typing
// a search rebuilds nothing and reads nothing from the database.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        SettingsViewModel* settings = nullptr;
        std::function<QString()> role;  // the signed-in user's role
        std::function<bool()> isAdmin;  // an owner or administrator
        std::function<bool(const QString&)> can;
        std::function<ModuleMap()> modules;  // the signed-in user's module switches
        std::function<bool()> online;        // the backend answered the last check
        PrinterStatus* printerStatus = nullptr;
        std::function<void(const QString&)> openRoute;
        // The settings pages this user may open, shown in the categories
        // whose own sections are not built here.
        QList<const RouteDefinition*> links;
        // The file picker: one PNG or JPEG file, empty when cancelled.
        std::function<QString()> pickLogo;
        std::function<qint64()> nowMsecs;
        QString logoFolder;  // empty: the receipt logo store's own
        std::function<void()> close;
        // ---- the compliance panels and the backup section
        ComplianceConfigurationViewModel* compliance = nullptr;
        BirProfileService* birProfiles = nullptr;
        ReprintControlService* reprints = nullptr;
        BackupViewModel* backups = nullptr;
        // The signed-in user, who the panels' saves name.
        std::function<std::optional<User>()> currentUser;
        // The owner PIN asked for a compliance change that switches controls
        // off (none when cancelled); unset: the screen's own prompt.
        std::function<std::optional<QString>()> askOwnerPin;
        // The backup's file picker (one .json file, empty when cancelled),
        // save-file dialog (the path chosen for the offered name, empty when
        // cancelled) and password prompt (none when cancelled; unset: the
        // screen's own prompt).
        std::function<QString()> pickBackupFile;
        std::function<QString(const QString& offeredName)> saveBackupFile;
        std::function<std::optional<QString>()> askBackupPassword;
        // Reads and saves the invoice series of the compliance section.
        InvoiceNumberService* invoiceNumbers = nullptr;
        // Reads the series panel on a worker with its own connection (a busy
        // terminal's number log takes long to count); unset: read through
        // invoiceNumbers on the spot.
        std::function<settings_invoice::SeriesPanelRead()> readSeriesPanel;
        // The category shown first ("overview" when empty).
        QString initialCategory;
        // ---- sync, kitchen display, promotions, sessions and the actions
        BackendSyncViewModel* sync = nullptr;
        LocalHostNetwork* localNetwork = nullptr;
        DataResetService* dataReset = nullptr;
        // The password change of the signed-in user: the reason of a refusal,
        // none when it was changed (its slow checks run off the UI thread).
        std::function<QFuture<std::optional<QString>>(const QString& current, const QString& next)> changePassword;
        // Signs the user out and opens the login screen, every other route removed.
        std::function<void()> logoutToLogin;
        // The promotions' file picker: several files of the media type
        // ("image" or "video"), empty when cancelled.
        std::function<QStringList(const QString& mediaType)> pickMedia;
        QString mediaFolder;  // empty: the application data's order display media folder
    };

    explicit SettingsScreen(Dependencies deps, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    const settings_form::SettingsForm& form() const { return form_; }
    settings_nav::Viewer viewer() const;
    QString selectedCategory() const { return selected_; }
    bool isPhone() const { return phone_; }
    bool isSaving() const { return saving_; }
    bool isImportingLogo() const { return importingLogo_; }
    const QSet<QString>& expandedSections() const { return expanded_; }

    // A navigation item, hub card or "Settings Hub": a category with a route
    // opens it; any other is shown (built the first time).
    void selectCategory(const QString& key);
    void setSearchQuery(const QString& query);
    // A search result, by its title.
    void chooseSearchResult(const QString& title);
    // The common save over the record stored now.
    void save();
    void pickLogo();
    void removeLogo();
    // Test hook of the section builders' table: whether the category's content exists.
    bool isCategoryBuilt(const QString& key) const { return pages_.contains(key); }
    // The gate in front of the Advanced category (null until it is built).
    AdvancedSettingsGate* advancedGate() const;
    // How many times the invoice series panel has read the series and their report.
    int invoiceSeriesLoads() const { return seriesLoads_; }
    // Copying picked promotion media into the media folder.
    bool isCopyingMedia() const { return copyingMedia_; }
    // Immediate saves of the promotions done (each change makes one).
    int promotionSaves() const { return promotionSaves_; }
    // The host test's last answer has been shown.
    int hostTestsDone() const { return hostTests_; }

signals:
    // The logo import finished (stored or refused).
    void logoImportFinished();
    // Picked promotion media were copied and listed, or refused.
    void mediaAdded();
    // A danger action ended (cleared, refused or failed).
    void dangerActionFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // ---- frame, navigation, hub and search (settings_screen.cpp)
    void fillForm();
    void buildFrame();
    void buildNavigation();
    void buildSearch();
    void updateLayout();
    void placeSearch();
    void showCategory(const QString& key);
    // Brings the named control of the shown category into view and gives it
    // the focus (a search result or hub card that names its setting's control).
    void revealControl(const QString& objectName);
    QWidget* pageFor(const QString& key);
    QWidget* categoryHeader(const settings_nav::Category& category, QWidget* parent);
    void refreshSearch();
    void refreshHub();
    void refreshFromStored();
    void setSaving(bool saving);
    QSet<settings_form::Field> fieldsOnScreen() const;
    SettingsSectionCard* sectionCard(const char* icon, const QString& title, QWidget* content,
                                     QWidget* trailing = nullptr);
    QWidget* field(const QString& title, const QString& description, QWidget* control);

    // ---- one builder per category; the ones of later sections show
    // links or a note (settings_screen_links.cpp)
    QWidget* buildOverview();
    QWidget* buildUsersPermissions();
    QWidget* buildPaymentMethods();
    QWidget* buildDevicesTerminals();
    QWidget* buildSyncBackend();
    QWidget* buildBackup();
    QWidget* buildCompliance();
    // The panels the compliance section stacks (the configuration panel holds
    // the reprint control); none while they are not offered.
    QWidget* buildComplianceConfigurationPanel();
    QWidget* buildBirProfilePanel();
    // ---- invoice settings and invoice series (settings_screen_invoice.cpp)
    settings_invoice::SectionBlocks invoiceBlocks() const;
    void applyInvoiceBlocks();
    void loadInvoiceSeries();
    void showInvoiceSeries();
    void showInvoiceSeriesDialog(const std::optional<InvoiceSeries>& series);
    // ---- payment methods and delivery partners (settings_screen_payments.cpp)
    QWidget* buildPaymentMethodsSection();
    QWidget* buildDeliveryPartnersSection();
    void refreshPaymentMethods();
    void addPaymentMethod();
    void showPaymentMethodDialog(const PaymentMethodConfig& method);
    void archivePaymentMethod(const PaymentMethodConfig& method);
    void refreshDeliveryPartners();
    void addDeliveryPartner();
    void removeDeliveryPartner(const QString& name);
    QWidget* buildAppearance();
    QWidget* buildAdvanced();
    // ---- store and receipt (settings_screen_store.cpp)
    QWidget* buildStore();
    QWidget* buildReceipt();
    void showLogo();
    // ---- business modules (settings_screen_modules.cpp)
    QWidget* buildModules();
    void refreshModules();
    // ---- backup (settings_screen_backup.cpp): after a restore the form is
    // filled again from the reloaded settings.
    void refillAfterRestore();

    using Builder = QWidget* (SettingsScreen::*)();
    struct CategoryBuilder {
        const char* key;
        Builder build;
    };
    static const QList<CategoryBuilder>& builders();

    Dependencies deps_;
    settings_form::SettingsForm form_;
    bool loaded_ = false;
    bool saving_ = false;
    bool importingLogo_ = false;
    bool phone_ = false;
    bool twoColumns_ = false;
    QString selected_ = QStringLiteral("overview");
    QString query_;
    QSet<QString> expanded_ = {QStringLiteral("Store Details"), QStringLiteral("Printer Setup")};

    PageScaffold* page_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* nav_ = nullptr;
    QVBoxLayout* navColumn_ = nullptr;
    QVBoxLayout* navList_ = nullptr;
    QHash<QString, QPushButton*> navItems_;
    AppButton* navSave_ = nullptr;
    QWidget* stickyBar_ = nullptr;
    AppButton* stickySave_ = nullptr;
    // The save button that held the focus when saving began: it gets it back.
    QPointer<QWidget> saveFocus_;
    QWidget* searchBlock_ = nullptr;
    SearchField* search_ = nullptr;
    QWidget* results_ = nullptr;
    QVBoxLayout* resultsList_ = nullptr;
    QStackedWidget* pages_stack_ = nullptr;
    QHash<QString, QWidget*> pages_;
    QList<QPointer<SettingsSectionCard>> sections_;
    QList<QPointer<QWidget>> phoneOnly_;
    QList<QPointer<QWidget>> wideOnly_;
    QList<std::function<void(bool)>> twoColumnFollowers_;
    // overview
    QVBoxLayout* overviewSearchSlot_ = nullptr;
    SettingsHubGrid* hub_ = nullptr;
    QLabel* hubEmpty_ = nullptr;
    QWidget* overviewHeader_ = nullptr;
    QHBoxLayout* overviewChips_ = nullptr;
    QString chipState_;
    QStringList hubShown_ = {QStringLiteral("<all>")};
    // store and receipt
    AppTextField* storeName_ = nullptr;
    AppTextField* logoPath_ = nullptr;
    QWidget* logoRemove_ = nullptr;
    QLabel* logoStatus_ = nullptr;
    QWidget* logoPreviewBox_ = nullptr;
    QLabel* logoPreview_ = nullptr;
    quint64 logoTicket_ = 0;
    // modules
    QWidget* modulesGrid_ = nullptr;
    QHash<QString, QWidget*> moduleTiles_;
    QHash<QString, SwitchButton*> moduleSwitches_;
    // payment methods and delivery partners
    AppTextField* methodEntry_ = nullptr;
    QWidget* methodsList_ = nullptr;
    AppTextField* partnerName_ = nullptr;
    AppTextField* partnerFee_ = nullptr;
    AppTextField* partnerMarkup_ = nullptr;
    QWidget* partnersList_ = nullptr;
    QString partnerFeeError_;
    QString partnerMarkupError_;
    // invoice settings and invoice series
    QWidget* invoiceTextsBlock_ = nullptr;
    QWidget* taxBlock_ = nullptr;
    QWidget* customerBlock_ = nullptr;
    QWidget* birBlock_ = nullptr;
    QWidget* seriesBlock_ = nullptr;
    QComboBox* taxMode_ = nullptr;
    QComboBox* pricingMode_ = nullptr;
    AppTextField* vatRate_ = nullptr;
    bool seriesRead_ = false;
    bool seriesFailed_ = false;
    bool seriesLoading_ = false;
    int seriesLoads_ = 0;
    QList<InvoiceSeries> series_;
    std::optional<InvoiceNumberReport> seriesReport_;
    // backup
    QWidget* retiredPages_ = nullptr;

    // ---- sync and backend (settings_screen_sync.cpp)
    QWidget* buildSystemBackendSection();
    void fillSystemBackend(QVBoxLayout* column);
    QWidget* syncStatusCard(QWidget* parent);
    QWidget* salesSyncBox(QWidget* parent);
    void refreshAccess();
    // ---- kitchen display, promotions and sessions (settings_screen_kitchen.cpp)
    QWidget* buildKitchenDisplaySection();
    void fillKitchenDisplay(QVBoxLayout* column);
    void testHostConnection();
    QWidget* buildPromotionsSection();
    void fillPromotions(QVBoxLayout* column);
    QWidget* mediaTile(const OrderDisplayMediaItem& item, int count, QWidget* parent);
    void pickPromotionMedia(const QString& mediaType);
    void editPromotionMedia(const OrderDisplayMediaItem& item);
    void promotionsChanged();
    void savePromotions();
    // inDevices: the list inside Devices & Terminals, else the kitchen and display category's.
    QWidget* buildActiveSessionsSection(bool inDevices);
    void fillActiveSessions(QVBoxLayout* column, bool inDevices);
    void confirmForceLogout(const QString& deviceId, const QString& deviceName, const QString& username);
    // ---- actions, password and danger zone (settings_screen_actions.cpp)
    QWidget* buildActionsSection();
    void showChangePasswordDialog();
    void confirmDangerAction(bool factoryReset);
    // The rebuilt parts of these sections: each is filled again from the
    // form when a change of its own, of the host or of the sync status asks
    // for it, and whenever its category is shown.
    void rebuildSystemParts();
    QList<QPointer<QWidget>> systemParts_;
    QList<QPointer<QWidget>> kitchenParts_;
    QList<QPointer<QWidget>> promotionParts_;
    QList<QPointer<QWidget>> sessionParts_;
    QList<QPointer<QWidget>> statusParts_;
    bool copyingMedia_ = false;
    double mediaProgress_ = 0.0;
    int promotionSaves_ = 0;
    int hostTests_ = 0;
    bool dangerRunning_ = false;
    QPointer<AppButton> actionSave_;
    QPointer<AdvancedSettingsGate> advancedGate_;
    QHash<QString, QPixmap> thumbnails_;
};

}  // namespace qpos
