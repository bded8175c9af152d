#pragma once

#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/cash_drawer_settings.h"
#include "presentation/screens/settings/thermal_printer_card.h"
#include "viewmodels/printer_settings_rules.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace qpos {

class CircularProgress;
class PageScaffold;
class PrintService;
class SettingsViewModel;
class SwitchButton;

// "/printer-setup": the receipt paper and template, the after-payment
// behaviour, the cash drawer timing and policy, and the label printing
// defaults. Paper size and template are stored by "Save Settings"; every other
// control stores its own value at once over the stored settings (the drawer
// policy its own record).
// Nothing here sends a drawer pulse: the system print path cannot.
// Below, when a thermal printer service is given, the thermal printer link
// (ThermalPrinterCard); "Save Settings" carries its link once the link is usable.
class PrinterSetupScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPhoneWidth = 768;
    static constexpr int kMaxContentWidth = 820;

    struct Dependencies {
        SettingsViewModel* settings = nullptr;
        PrintService* print = nullptr;
        std::function<bool(const QString&)> can;  // permission keys of the signed-in user
        std::function<bool()> isAdmin;
        std::function<CashDrawerSettings()> loadDrawerPolicy;
        std::function<void(const CashDrawerSettings&)> saveDrawerPolicy;
        // action, status, reason, error message
        std::function<void(const QString&, const QString&, const QString&, const QString&)> recordDrawerEvent;
        std::function<void()> close;
        // Whether this desktop is Windows (its print dialog's wording); absent:
        // the running system decides.
        std::optional<bool> windowsDesktop;
        // The thermal printer section; without a printer service it is not shown.
        BluetoothPrinterService* thermalPrinter = nullptr;
        PrinterStatus* printerStatus = nullptr;
        std::function<std::unique_ptr<BluetoothScanner>()> bluetoothScanner{};
        std::function<QDateTime()> now{};
    };

    explicit PrinterSetupScreen(Dependencies deps, QWidget* parent = nullptr);

    const printer_settings::PrinterForm& form() const { return form_; }
    const CashDrawerSettings& drawerPolicy() const { return drawer_; }
    bool isBusy() const { return busy_; }
    const printer_settings::SystemPrinterTexts& texts() const { return texts_; }
    ThermalPrinterCard* thermalCard() const { return thermalCard_; }

    // The common save: the form over the current settings.
    void save();
    void testPrint();
    void testDrawer();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildForm();
    void fillFromSettings();
    void loadDrawerPolicy();
    void refresh();
    void saveNow(printer_settings::ImmediateField field);
    void saveDrawerNow();
    // The form over the current settings, with the thermal link when usable.
    StoreSettings formSnapshot() const;
    void updateLayoutForWidth();
    SwitchButton* addSwitch(QWidget* parent, const QString& objectName, const QString& title, const QString& subtitle,
                            std::function<void(bool)> onToggle);

    Dependencies deps_;
    printer_settings::PrinterForm form_;
    printer_settings::SystemPrinterTexts texts_;
    CashDrawerSettings drawer_;
    bool loaded_ = false;
    bool busy_ = false;
    bool saving_ = false;

    PageScaffold* page_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    CircularProgress* busyRing_ = nullptr;
    QPushButton* barSaveButton_ = nullptr;
    QPushButton* stickySaveButton_ = nullptr;
    QWidget* stickyBar_ = nullptr;
    QComboBox* paperCombo_ = nullptr;
    QComboBox* templateCombo_ = nullptr;
    QLabel* templateDescription_ = nullptr;
    QHash<QString, SwitchButton*> switches_;
    QHash<QString, QWidget*> switchRows_;
    QWidget* manualOpenBox_ = nullptr;
    QWidget* timingBox_ = nullptr;
    QAbstractButton* beforePrint_ = nullptr;
    QAbstractButton* afterPrint_ = nullptr;
    QWidget* policyBox_ = nullptr;
    QPushButton* testDrawerButton_ = nullptr;
    QPushButton* labelHeader_ = nullptr;
    QLabel* labelSubtitle_ = nullptr;
    QWidget* labelBody_ = nullptr;
    QWidget* labelDetails_ = nullptr;
    QComboBox* labelSizeCombo_ = nullptr;
    QComboBox* labelPaperCombo_ = nullptr;
    QLabel* copiesLabel_ = nullptr;
    QPushButton* copiesMinus_ = nullptr;
    QPushButton* copiesPlus_ = nullptr;
    QPushButton* testPrintButton_ = nullptr;
    ThermalPrinterCard* thermalCard_ = nullptr;
};

}  // namespace qpos
