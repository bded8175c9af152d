/*
 * Moves store settings between the stored record and the working values of the settings screen.
 * fromSettings turns a record into texts and switches; on saving, put copies the stored record and
 * lets one helper per chosen section overwrite its own fields, so whatever no helper writes stays
 * as stored. Both kinds of save go through put and end with the restaurant rule, and the common
 * save also writes the sync options and the device role. Neither save calls validate or maySave,
 * so the caller has to ask them first.
 */
#include "viewmodels/settings_form.h"

#include <algorithm>
#include <limits>

#include "models/restaurant_dependants.h"
#include "utils/app_constants.h"
#include "utils/number_text.h"
#include "utils/typed_number.h"
#include "utils/validators.h"
#include "viewmodels/settings_invoice_rules.h"
#include "viewmodels/settings_kitchen_rules.h"
#include "viewmodels/settings_sync_rules.h"

namespace qpos::settings_form {

namespace {

// The order comes from sortOrder and not from the place in the list, so moving an item takes a
// change of its sortOrder. Ties keep their given sequence: items with 5, 2, 2 come out as the two
// 2s numbered 0 and 1, then the 5 numbered 2. The list is taken by value, so the caller's own copy
// keeps its numbers.
QList<OrderDisplayMediaItem> renumbered(QList<OrderDisplayMediaItem> media) {
    std::stable_sort(media.begin(), media.end(), [](const OrderDisplayMediaItem& a, const OrderDisplayMediaItem& b) {
        return a.sortOrder < b.sortOrder;
    });
    for (int i = 0; i < media.size(); ++i) media[i].sortOrder = i;
    return media;
}

// A whole number typed in a field, or the stored value when it does not read.
int wholeOr(const QString& text, int stored) {
    const std::optional<qint64> n = readTypedWholeNumber(text);
    // The number is read as 64 bits so that one too big for an int is caught before the cast:
    // 3000000000 is above 2147483647 and leaves the stored value.
    if (!n || *n > std::numeric_limits<int>::max()) return stored;
    return static_cast<int>(*n);
}

// The VAT rate typed, or the stored rate when the text is not a valid rate
// or reads as the stored rate's own text (no rounding drift, no audit entry).
double rateOr(const QString& text, double stored) {
    if (text.trimmed() == numberText(stored)) return stored;
    // A refused text gives no value, so 12 typed over a stored 0.12 leaves 0.12.
    return settings_invoice::vatRate(text).value_or(stored);
}

// Texts have no fallback to the stored value: a blank field is stored as an empty text. The form
// therefore has to be filled by fromSettings before it is saved, or untouched fields would be
// wiped.
void putStore(StoreSettings& s, const SettingsForm& f) {
    s.storeName = f.storeName.trimmed();
    s.address = f.address.trimmed();
    s.contactNumber = f.contactNumber.trimmed();
}

void putReceipt(StoreSettings& s, const SettingsForm& f) {
    s.receiptLogoPath = f.receiptLogoPath.trimmed();
    s.receiptHeader = f.receiptHeader.trimmed();
    s.receiptFooter = f.receiptFooter.trimmed();
    // The sizes are normalised here as well as on loading, so a value set on the form in between
    // still ends as small, medium or large.
    s.receiptStoreDetailsFontSize = normalizedReceiptSize(f.receiptStoreDetailsFontSize);
    s.receiptLogoSize = normalizedReceiptSize(f.receiptLogoSize);
}

// The switches are copied as they stand; how they depend on Restaurant Features is left to the
// rule that both saves apply after put.
void putModules(StoreSettings& s, const SettingsForm& f) {
    s.enableCoffeeShop = f.enableCoffeeShop;
    s.enableRestaurantFeatures = f.enableRestaurantFeatures;
    s.enableLaundryShop = f.enableLaundryShop;
    s.enableWholesale = f.enableWholesale;
    s.enableElectronicsAppliances = f.enableElectronicsAppliances;
    s.enableKeyboardShortcuts = f.enableKeyboardShortcuts;
    s.enablePayLater = f.enablePayLater;
    s.enableKitchenDisplay = f.enableKitchenDisplay;
    s.enableOrderDisplay = f.enableOrderDisplay;
}

void putInvoice(StoreSettings& s, const SettingsForm& f) {
    // copyWith keeps its own rules for the title and the enumerated texts.
    StoreSettings::Changes c;
    c.invoiceTitle = f.invoiceTitle.trimmed();
    c.taxMode = f.taxMode;
    c.taxPricingMode = f.taxPricingMode;
    // The copy replaces s as a whole, so the plain assignments below have to work on its result.
    s = s.copyWith(c);
    s.invoiceDefaultFooter = f.invoiceDefaultFooter.trimmed();
    s.taxRate = rateOr(f.taxRate, s.taxRate);
    s.invoiceShowCustomerInfo = f.invoiceShowCustomerInfo;
    s.invoicePrintPreviewEnabled = f.invoicePrintPreviewEnabled;
    s.customerInvoiceCheckoutEnabled = f.customerInvoiceCheckoutEnabled;
    s.customerInvoiceRequireName = f.customerInvoiceRequireName;
    s.customerInvoiceRequireTin = f.customerInvoiceRequireTin;
    s.customerInvoiceRequireAddress = f.customerInvoiceRequireAddress;
    s.customerInvoiceSaveToList = f.customerInvoiceSaveToList;
}

void putPayments(StoreSettings& s, const SettingsForm& f) {
    s.paymentMethodConfigs = f.paymentMethodConfigs;
    s.riderPartners = f.riderPartners;
}

// The system fields both saves write; the sync options are the common save's.
void putSystem(StoreSettings& s, const SettingsForm& f) {
    s.currency = f.currency.trimmed();
    s.darkMode = f.darkMode;
    s.enableIdleAutoLogout = f.enableIdleAutoLogout;
    s.apiEndpoint = AppConstants::normalizeApiEndpoint(f.apiEndpoint);
    s.backendMode = f.backendMode;
    s.enableBackendSync = f.enableBackendSync;
}

// put does not call this, which keeps these fields out of a section's save even when that save
// names the system section.
void putSyncOptions(StoreSettings& s, const SettingsForm& f) {
    // The stored interval is still in s when it is passed as the fallback, because the assignment
    // follows the call. The port and the ready seconds in putKitchen rely on the same order.
    s.syncIntervalMinutes = wholeOr(f.syncIntervalMinutes, s.syncIntervalMinutes);
    s.syncGroupKey = f.syncGroupKey.trimmed().toUpper();
    s.autoSyncSalesToBackend = f.autoSyncSalesToBackend;
    s.syncOnSaleCompleted = f.syncOnSaleCompleted;
    s.syncOnAppStart = f.syncOnAppStart;
    s.syncOnReconnect = f.syncOnReconnect;
}

void putKitchen(StoreSettings& s, const SettingsForm& f) {
    s.kdsHostIp = f.kdsHostIp.trimmed();
    s.kdsPort = wholeOr(f.kdsPort, s.kdsPort);
    s.kdsReadyAutoCompleteSeconds = wholeOr(f.kdsReadyAutoCompleteSeconds, s.kdsReadyAutoCompleteSeconds);
    s.kdsConnectionMode = f.kdsConnectionMode;
    s.kdsLocalHostEnabled = f.kdsLocalHostEnabled;
    s.kdsNewOrderSound = f.kdsNewOrderSound;
    s.kitchenOutputMode = f.kitchenOutputMode;
}

void putOrderDisplay(StoreSettings& s, const SettingsForm& f) {
    s.orderDisplayPromotionsEnabled = f.orderDisplayPromotionsEnabled;
    s.orderDisplayLayoutMode = f.orderDisplayLayoutMode;
    s.orderDisplayMediaFitMode = f.orderDisplayMediaFitMode;
    s.orderDisplayFallbackMessage = f.orderDisplayFallbackMessage.trimmed();
    // Renumbering again closes the gaps that removed items leave: orders 0, 2, 3 are stored as 0,
    // 1, 2.
    s.orderDisplayMedia = renumbered(f.orderDisplayMedia);
}

// No two helpers write the same field, so the order of these calls does not matter. A new section
// needs a line here and its bit in kAllSections, otherwise the common save passes over it.
StoreSettings put(const StoreSettings& stored, const SettingsForm& f, Sections sections) {
    StoreSettings s = stored;
    if (sections & Section::store) putStore(s, f);
    if (sections & Section::receipt) putReceipt(s, f);
    if (sections & Section::modules) putModules(s, f);
    if (sections & Section::invoice) putInvoice(s, f);
    if (sections & Section::payments) putPayments(s, f);
    if (sections & Section::system) putSystem(s, f);
    if (sections & Section::kitchen) putKitchen(s, f);
    if (sections & Section::orderDisplay) putOrderDisplay(s, f);
    return s;
}

}  // namespace

// The cleaned text is what comes back, so " Large " gives "large", while "xl" and an empty text
// both give "medium".
QString normalizedReceiptSize(const QString& stored) {
    const QString v = stored.trimmed().toLower();
    if (v == QLatin1String("small") || v == QLatin1String("large")) return v;
    return QStringLiteral("medium");
}

// Loading is more than a plain copy: some values are cleaned or filled in, so the form can differ
// from the record before the user edits anything, and saving such a section stores the cleaned
// values.
SettingsForm SettingsForm::fromSettings(const StoreSettings& s) {
    SettingsForm f;
    f.storeName = s.storeName;
    f.address = s.address;
    f.contactNumber = s.contactNumber;
    f.receiptLogoPath = s.receiptLogoPath;
    f.receiptHeader = s.receiptHeader;
    f.receiptFooter = s.receiptFooter;
    f.receiptStoreDetailsFontSize = normalizedReceiptSize(s.receiptStoreDetailsFontSize);
    f.receiptLogoSize = normalizedReceiptSize(s.receiptLogoSize);
    f.invoiceTitle = s.invoiceTitle;
    f.invoiceDefaultFooter = s.invoiceDefaultFooter;
    f.taxRate = numberText(s.taxRate);
    f.taxMode = s.taxMode;
    f.taxPricingMode = s.taxPricingMode;
    f.invoiceShowCustomerInfo = s.invoiceShowCustomerInfo;
    f.invoicePrintPreviewEnabled = s.invoicePrintPreviewEnabled;
    f.customerInvoiceCheckoutEnabled = s.customerInvoiceCheckoutEnabled;
    f.customerInvoiceRequireName = s.customerInvoiceRequireName;
    f.customerInvoiceRequireTin = s.customerInvoiceRequireTin;
    f.customerInvoiceRequireAddress = s.customerInvoiceRequireAddress;
    f.customerInvoiceSaveToList = s.customerInvoiceSaveToList;
    f.currency = s.currency;
    f.darkMode = s.darkMode;
    f.enableIdleAutoLogout = s.enableIdleAutoLogout;
    f.backendMode = settings_sync::normalizedBackendMode(s.backendMode, s.apiEndpoint);
    // This reads the mode just put into f, so the line above has to come first; the other way
    // round, the endpoint would be chosen for the form's default mode, "live".
    f.apiEndpoint = settings_sync::endpointForMode(f.backendMode, s.apiEndpoint);
    f.enableBackendSync = s.enableBackendSync;
    f.syncIntervalMinutes = QString::number(s.syncIntervalMinutes);
    f.syncGroupKey = s.syncGroupKey.toUpper();
    f.autoSyncSalesToBackend = s.autoSyncSalesToBackend;
    f.syncOnSaleCompleted = s.syncOnSaleCompleted;
    f.syncOnAppStart = s.syncOnAppStart;
    f.syncOnReconnect = s.syncOnReconnect;
    f.kdsHostIp = s.kdsHostIp;
    f.kdsPort = QString::number(s.kdsPort);
    f.kdsReadyAutoCompleteSeconds = QString::number(s.kdsReadyAutoCompleteSeconds);
    f.kdsConnectionMode = s.kdsConnectionMode;
    f.kdsLocalHostEnabled = s.kdsLocalHostEnabled;
    f.kdsNewOrderSound = s.kdsNewOrderSound;
    f.kitchenOutputMode = s.kitchenOutputMode;
    f.enableCoffeeShop = s.enableCoffeeShop;
    f.enableRestaurantFeatures = s.enableRestaurantFeatures;
    f.enableLaundryShop = s.enableLaundryShop;
    f.enableWholesale = s.enableWholesale;
    f.enableElectronicsAppliances = s.enableElectronicsAppliances;
    f.enableKeyboardShortcuts = s.enableKeyboardShortcuts;
    f.enablePayLater = s.enablePayLater;
    f.enableKitchenDisplay = s.enableKitchenDisplay;
    f.enableOrderDisplay = s.enableOrderDisplay;
    // The credit method is ensured for the default list and for a stored list alike. Defaults
    // filled in here reach the record only with a save that includes the payments section.
    f.paymentMethodConfigs = PaymentMethodConfig::ensureCreditMethod(
        s.paymentMethodConfigs.isEmpty() ? PaymentMethodConfig::defaultMethods() : s.paymentMethodConfigs);
    f.riderPartners = s.riderPartners;
    f.orderDisplayPromotionsEnabled = s.orderDisplayPromotionsEnabled;
    f.orderDisplayLayoutMode = s.orderDisplayLayoutMode;
    f.orderDisplayMediaFitMode = s.orderDisplayMediaFitMode;
    f.orderDisplayFallbackMessage = s.orderDisplayFallbackMessage;
    f.orderDisplayMedia = renumbered(s.orderDisplayMedia);
    return f;
}

// Turning the switch on changes nothing else: after off and on again the dependent switches are
// still off and the host address is still empty, until each is set anew.
void SettingsForm::setRestaurantFeatures(bool on) {
    enableRestaurantFeatures = on;
    if (on) return;
    enableKitchenDisplay = false;
    enableOrderDisplay = false;
    enablePayLater = false;
    kdsLocalHostEnabled = false;
    kdsConnectionMode = QStringLiteral("backend");
    kdsHostIp.clear();
}

QString inferredDeviceRole(const QString& userRole, const QString& storedDeviceRole) {
    const QString role = userRole.trimmed().toLower();
    // This check comes before the role's own mapping, so an administrator on a kiosk keeps "kiosk"
    // and does not become "admin". The stored role is compared in lower case with blanks as "_",
    // so "Queue Counter" counts as "queue_counter". Any other stored role, such as "cashier",
    // falls through.
    if (role == QLatin1String("owner") || role == QLatin1String("admin")) {
        QString stored = storedDeviceRole.trimmed().toLower();
        stored.replace(QLatin1Char(' '), QLatin1Char('_'));
        static const QStringList kDeviceRoles = {QStringLiteral("kiosk"), QStringLiteral("kitchen"),
                                                 QStringLiteral("order_display"), QStringLiteral("queue_counter")};
        if (kDeviceRoles.contains(stored)) return stored;
    }
    // An administrator gets here only when no device role was kept. An owner in the same case
    // matches none of these lines and ends as "cashier".
    if (role == QLatin1String("admin")) return QStringLiteral("admin");
    if (role == QLatin1String("kitchen")) return QStringLiteral("kitchen");
    if (role == QLatin1String("order display")) return QStringLiteral("order_display");
    return QStringLiteral("cashier");
}

StoreSettings commonSaveRecord(const StoreSettings& stored, const SettingsForm& form, const QString& deviceRole) {
    StoreSettings s = put(stored, form, kAllSections);
    putSyncOptions(s, form);
    s.syncDeviceRole = deviceRole;
    // The rule runs last so that it judges the switches just put in and not the stored ones.
    return withRestaurantDependants(std::move(s));
}

StoreSettings snapshotRecord(const StoreSettings& stored, const SettingsForm& form, Sections sections) {
    // The rule is handed the whole record and not just the named sections, so it applies even to a
    // save that leaves the modules alone.
    return withRestaurantDependants(put(stored, form, sections));
}

// A field that is not in onScreen is passed over even when its text is bad: with only kdsPort on
// screen, an empty store name gives no message. The order of the checks is the order of the
// messages, so a new field belongs at the same place here as in the enum.
QList<QPair<Field, QString>> validate(const SettingsForm& form, const QSet<Field>& onScreen) {
    QList<QPair<Field, QString>> out;
    if (onScreen.contains(Field::storeName))
        if (auto message = Validators::requiredField(form.storeName, QStringLiteral("Store name")))
            out.append({Field::storeName, *message});
    if (onScreen.contains(Field::vatRate))
        if (auto message = settings_invoice::vatRateError(form.taxRate)) out.append({Field::vatRate, *message});
    // An interval off screen can go unchecked because wholeOr keeps the stored number when the
    // text does not read; the two kitchen numbers below work the same way.
    if (onScreen.contains(Field::syncInterval))
        if (auto message = settings_sync::intervalError(form.syncIntervalMinutes))
            out.append({Field::syncInterval, *message});
    if (onScreen.contains(Field::kdsReadySeconds))
        if (auto message = settings_kitchen::readySecondsError(form.kdsReadyAutoCompleteSeconds))
            out.append({Field::kdsReadySeconds, *message});
    if (onScreen.contains(Field::kdsPort))
        if (auto message = settings_kitchen::portError(form.kdsPort)) out.append({Field::kdsPort, *message});
    return out;
}

bool maySave(bool isAdmin, bool canManageSettings) { return isAdmin || canManageSettings; }

}  // namespace qpos::settings_form
