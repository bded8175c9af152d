#pragma once

#include <QFlags>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "models/delivery_partner.h"
#include "models/order_display_media_item.h"
#include "models/payment_method_config.h"
#include "models/store_settings.h"

namespace qpos::settings_form {

// The groups of settings fields the settings screen's sections edit. A
// section's immediate save names its own groups and writes nothing else.
enum class Section : unsigned {
    store = 1u << 0,         // name, address, contact number
    receipt = 1u << 1,       // logo, sizes, header and footer
    modules = 1u << 2,       // the business modules and their switches
    invoice = 1u << 3,       // invoice texts, tax, customer invoice rules
    payments = 1u << 4,      // payment methods and delivery partners
    system = 1u << 5,        // currency, theme, idle logout, backend and sync
    kitchen = 1u << 6,       // the kitchen display's connection and timing
    orderDisplay = 1u << 7,  // order display promotions and media
};
Q_DECLARE_FLAGS(Sections, Section)
Q_DECLARE_OPERATORS_FOR_FLAGS(Sections)
inline constexpr Sections kAllSections = Sections(0xFFu);

// The working values of the settings screen: one per field of StoreSettings
// that a section edits or carries, numbers as the text their field shows.
// The printer, receipt paper, label and cash drawer fields are not here:
// they belong to the printer setup screen, which stores them itself, and
// every save of this form takes them from the stored record.
struct SettingsForm {
    // store
    QString storeName;
    QString address;
    QString contactNumber;
    // receipt
    QString receiptLogoPath;
    QString receiptHeader;
    QString receiptFooter;
    QString receiptStoreDetailsFontSize = QStringLiteral("medium");
    QString receiptLogoSize = QStringLiteral("medium");
    // invoice
    QString invoiceTitle;
    QString invoiceDefaultFooter;
    QString taxRate;  // the text of the VAT rate field
    QString taxMode = QStringLiteral("non_vat");
    QString taxPricingMode = QStringLiteral("inclusive");
    bool invoiceShowCustomerInfo = true;
    bool invoicePrintPreviewEnabled = true;
    bool customerInvoiceCheckoutEnabled = true;
    bool customerInvoiceRequireName = false;
    bool customerInvoiceRequireTin = false;
    bool customerInvoiceRequireAddress = false;
    bool customerInvoiceSaveToList = false;
    // system
    QString currency;
    bool darkMode = false;
    bool enableIdleAutoLogout = false;
    QString apiEndpoint;
    QString backendMode = QStringLiteral("live");
    bool enableBackendSync = false;
    QString syncIntervalMinutes;  // the text of its field
    QString syncGroupKey;
    bool autoSyncSalesToBackend = true;
    bool syncOnSaleCompleted = true;
    bool syncOnAppStart = true;
    bool syncOnReconnect = true;
    // kitchen
    QString kdsHostIp;
    QString kdsPort;                      // the text of its field
    QString kdsReadyAutoCompleteSeconds;  // the text of its field
    QString kdsConnectionMode = QStringLiteral("backend");
    bool kdsLocalHostEnabled = false;
    bool kdsNewOrderSound = true;
    QString kitchenOutputMode = QStringLiteral("kitchen_device");
    // modules
    bool enableCoffeeShop = false;
    bool enableRestaurantFeatures = false;
    bool enableLaundryShop = false;
    bool enableWholesale = false;
    bool enableElectronicsAppliances = false;
    bool enableKeyboardShortcuts = false;
    bool enablePayLater = false;
    bool enableKitchenDisplay = false;
    bool enableOrderDisplay = false;
    // payments
    QList<PaymentMethodConfig> paymentMethodConfigs;
    QList<DeliveryPartner> riderPartners;
    // order display
    bool orderDisplayPromotionsEnabled = false;
    QString orderDisplayLayoutMode = QStringLiteral("orders_only");
    QString orderDisplayMediaFitMode = QStringLiteral("contain");
    QString orderDisplayFallbackMessage;
    QList<OrderDisplayMediaItem> orderDisplayMedia;

    // The working values of a stored record: sizes normalised, the sync
    // group key upper-cased, the backend mode read leniently with the
    // endpoint of that mode, numbers as their field text, the payment
    // methods (the defaults when none are stored) with "Utang / Credit"
    // appended when missing, the order display media in their order,
    // renumbered.
    static SettingsForm fromSettings(const StoreSettings& settings);

    // The Restaurant Features switch: turned off, it also turns off open
    // bills, the kitchen and order displays and the local host, sets the
    // kitchen connection to "backend" and empties the host address.
    void setRestaurantFeatures(bool on);

    bool operator==(const SettingsForm&) const = default;
};

// "small" or "large" (trimmed, any case) as such; anything else "medium".
QString normalizedReceiptSize(const QString& stored);

// The device role the common save stores for the signed-in user's role
// (trimmed, any case): "admin" → "admin", "kitchen" → "kitchen", "order
// display" → "order_display", anyone else "cashier". An owner's or an
// administrator's save keeps a stored role that names a device (kiosk,
// kitchen, order display, queue counter), so saving settings on such a
// terminal never turns it into a till.
QString inferredDeviceRole(const QString& userRole, const QString& storedDeviceRole);

// The common save's record: the stored record with every working value put
// in (texts trimmed, the sync group key upper-cased), the device role
// given, and the restaurant rule applied (withRestaurantDependants). A
// number whose text does not read keeps the stored value, so a field that
// is not on screen never changes what is stored; so does a VAT rate that is
// not a fraction from 0 up to 1 (12 typed for 12 % never stores 1200 %).
// The endpoint is stored cleaned (AppConstants::normalizeApiEndpoint). Fields the form does not
// hold (id, the printer, paper, label and drawer fields, the inventory
// alerts) come from the stored record.
StoreSettings commonSaveRecord(const StoreSettings& stored, const SettingsForm& form, const QString& deviceRole);

// A section's immediate save: the stored record with only the named
// sections' working values put in, never the sync options, the sync
// interval, the sync group key or the device role; then the restaurant
// rule. Other unsaved edits of the form stay out of it.
StoreSettings snapshotRecord(const StoreSettings& stored, const SettingsForm& form, Sections sections);

// The fields the common save checks when their section is on screen.
enum class Field { storeName, vatRate, syncInterval, kdsReadySeconds, kdsPort };
// The message of each field on screen that is not valid (field, message),
// in field order; empty when the form may be saved.
QList<QPair<Field, QString>> validate(const SettingsForm& form, const QSet<Field>& onScreen);

// Whether the signed-in user may run the common save: an owner or an
// administrator, or a holder of admin.manage_settings.
bool maySave(bool isAdmin, bool canManageSettings);

// The messages of the common save.
inline const QString kIncomplete = QStringLiteral("Please complete the required settings fields first.");
inline const QString kSaving = QStringLiteral("Saving settings...");
inline const QString kSaved = QStringLiteral("Settings saved successfully.");
inline const QString kSaveFailed = QStringLiteral("Settings save failed: ");
inline const QString kNoRight = QStringLiteral("You do not have permission to change the settings.");

}  // namespace qpos::settings_form
