/*
 * Translates the store configuration between its database row and a StoreSettings object, driven
 * by one static table that pairs each column name with a kind and, for simple values, a pointer to
 * the member that holds it. fromMap, toMap, columnNames and columnDefinition walk that table, so
 * they agree on names and order. Reading takes two passes: the first converts values by kind, the
 * second brings texts with a fixed vocabulary and the sync interval into a usable form. copyWith
 * works outside the table with its own line per field but shares the normalisers, so a new setting
 * needs a member, a table entry and a copyWith line.
 */
#include "models/store_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>

#include "utils/app_constants.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

// The kind picks the branch in the switches of fromMap, toMap and columnDefinition, so a new kind
// needs a case in each. The three list kinds stand for one member each, because their element
// types differ and no common member pointer could reach them.
enum class Kind { Text, Flag, Int, Double, Partners, Methods, Media };

// At most one of the four member pointers is set, and it must be the one the kind calls for: the
// switches apply it without a check, and using a null member pointer is undefined behaviour. The
// helpers below keep kind and pointer in step.
struct Column {
    const char* name;
    Kind kind;
    QString StoreSettings::*text = nullptr;
    bool StoreSettings::*flag = nullptr;
    int StoreSettings::*integer = nullptr;
    double StoreSettings::*real = nullptr;
};

// These helpers fill Column by position, so they depend on the order of its members. Each takes a
// typed member pointer, which makes a wrong pairing, such as a flag column with a QString member,
// fail to compile.
Column textColumn(const char* n, QString StoreSettings::*m) { return {n, Kind::Text, m, nullptr, nullptr, nullptr}; }
Column flagColumn(const char* n, bool StoreSettings::*m) { return {n, Kind::Flag, nullptr, m, nullptr, nullptr}; }
Column intColumn(const char* n, int StoreSettings::*m) { return {n, Kind::Int, nullptr, nullptr, m, nullptr}; }
Column doubleColumn(const char* n, double StoreSettings::*m) { return {n, Kind::Double, nullptr, nullptr, nullptr, m}; }
// Leaves all four pointers null; the kind alone leads the switches to riderPartners,
// paymentMethodConfigs or orderDisplayMedia.
Column listColumn(const char* n, Kind k) { return {n, k, nullptr, nullptr, nullptr, nullptr}; }

// The columns of the settings row in record order.
const QList<Column>& columns() {
    // Built once on the first call and shared afterwards. The sequence shows outside, since toMap
    // and columnNames emit their entries in it. Names are plain text to the compiler: a misspelt
    // one still builds, and fromMap would then find no value under it in the row.
    static const QList<Column> table = {
        textColumn("id", &StoreSettings::id),
        textColumn("store_name", &StoreSettings::storeName),
        textColumn("address", &StoreSettings::address),
        textColumn("contact_number", &StoreSettings::contactNumber),
        textColumn("receipt_logo_path", &StoreSettings::receiptLogoPath),
        textColumn("receipt_header", &StoreSettings::receiptHeader),
        textColumn("receipt_footer", &StoreSettings::receiptFooter),
        doubleColumn("tax_rate", &StoreSettings::taxRate),
        textColumn("tax_mode", &StoreSettings::taxMode),
        textColumn("tax_pricing_mode", &StoreSettings::taxPricingMode),
        textColumn("currency", &StoreSettings::currency),
        flagColumn("dark_mode", &StoreSettings::darkMode),
        textColumn("api_endpoint", &StoreSettings::apiEndpoint),
        textColumn("backend_mode", &StoreSettings::backendMode),
        flagColumn("enable_backend_sync", &StoreSettings::enableBackendSync),
        flagColumn("auto_sync_sales_to_backend", &StoreSettings::autoSyncSalesToBackend),
        intColumn("sync_interval_minutes", &StoreSettings::syncIntervalMinutes),
        flagColumn("sync_on_sale_completed", &StoreSettings::syncOnSaleCompleted),
        flagColumn("sync_on_app_start", &StoreSettings::syncOnAppStart),
        flagColumn("sync_on_reconnect", &StoreSettings::syncOnReconnect),
        textColumn("sync_group_key", &StoreSettings::syncGroupKey),
        textColumn("sync_device_role", &StoreSettings::syncDeviceRole),
        textColumn("printer_connection_type", &StoreSettings::printerConnectionType),
        textColumn("printer_name", &StoreSettings::printerName),
        textColumn("printer_mac_address", &StoreSettings::printerMacAddress),
        textColumn("printer_paper_size", &StoreSettings::printerPaperSize),
        textColumn("receipt_template", &StoreSettings::receiptTemplate),
        textColumn("receipt_store_details_font_size", &StoreSettings::receiptStoreDetailsFontSize),
        textColumn("receipt_logo_size", &StoreSettings::receiptLogoSize),
        flagColumn("receipt_preview_after_payment", &StoreSettings::receiptPreviewAfterPayment),
        flagColumn("auto_print_after_payment", &StoreSettings::autoPrintAfterPayment),
        textColumn("invoice_title", &StoreSettings::invoiceTitle),
        textColumn("invoice_default_footer", &StoreSettings::invoiceDefaultFooter),
        flagColumn("invoice_show_customer_info", &StoreSettings::invoiceShowCustomerInfo),
        flagColumn("invoice_print_preview_enabled", &StoreSettings::invoicePrintPreviewEnabled),
        flagColumn("customer_invoice_checkout_enabled", &StoreSettings::customerInvoiceCheckoutEnabled),
        flagColumn("customer_invoice_require_name", &StoreSettings::customerInvoiceRequireName),
        flagColumn("customer_invoice_require_tin", &StoreSettings::customerInvoiceRequireTin),
        flagColumn("customer_invoice_require_address", &StoreSettings::customerInvoiceRequireAddress),
        flagColumn("customer_invoice_save_to_list", &StoreSettings::customerInvoiceSaveToList),
        textColumn("printer_usb_vendor_id", &StoreSettings::printerUsbVendorId),
        textColumn("printer_usb_product_id", &StoreSettings::printerUsbProductId),
        textColumn("printer_usb_device_name", &StoreSettings::printerUsbDeviceName),
        flagColumn("open_cash_drawer_after_print", &StoreSettings::openCashDrawerAfterPrint),
        textColumn("cash_drawer_open_timing", &StoreSettings::cashDrawerOpenTiming),
        flagColumn("enable_label_printing", &StoreSettings::enableLabelPrinting),
        textColumn("label_default_size", &StoreSettings::labelDefaultSize),
        intColumn("label_default_copies", &StoreSettings::labelDefaultCopies),
        textColumn("label_default_paper_type", &StoreSettings::labelDefaultPaperType),
        flagColumn("label_show_price", &StoreSettings::labelShowPrice),
        flagColumn("label_show_barcode_number", &StoreSettings::labelShowBarcodeNumber),
        flagColumn("label_show_barcode_image", &StoreSettings::labelShowBarcodeImage),
        flagColumn("label_show_store_name", &StoreSettings::labelShowStoreName),
        flagColumn("label_auto_generate_barcode", &StoreSettings::labelAutoGenerateBarcode),
        flagColumn("enable_kitchen_display", &StoreSettings::enableKitchenDisplay),
        flagColumn("enable_order_display", &StoreSettings::enableOrderDisplay),
        flagColumn("enable_coffee_shop", &StoreSettings::enableCoffeeShop),
        flagColumn("enable_restaurant_features", &StoreSettings::enableRestaurantFeatures),
        flagColumn("enable_wholesale", &StoreSettings::enableWholesale),
        flagColumn("enable_laundry_shop", &StoreSettings::enableLaundryShop),
        flagColumn("enable_electronics_appliances", &StoreSettings::enableElectronicsAppliances),
        flagColumn("enable_keyboard_shortcuts", &StoreSettings::enableKeyboardShortcuts),
        flagColumn("enable_pay_later", &StoreSettings::enablePayLater),
        flagColumn("enable_idle_auto_logout", &StoreSettings::enableIdleAutoLogout),
        flagColumn("keep_screen_awake", &StoreSettings::keepScreenAwake),
        flagColumn("enable_low_stock_notifications", &StoreSettings::enableLowStockNotifications),
        flagColumn("enable_out_of_stock_notifications", &StoreSettings::enableOutOfStockNotifications),
        flagColumn("inventory_alert_sound", &StoreSettings::inventoryAlertSound),
        flagColumn("inventory_alert_vibration", &StoreSettings::inventoryAlertVibration),
        flagColumn("inventory_alert_once_until_restocked", &StoreSettings::inventoryAlertOnceUntilRestocked),
        flagColumn("kds_new_order_sound", &StoreSettings::kdsNewOrderSound),
        textColumn("kds_connection_mode", &StoreSettings::kdsConnectionMode),
        flagColumn("kds_local_host_enabled", &StoreSettings::kdsLocalHostEnabled),
        textColumn("kds_host_ip", &StoreSettings::kdsHostIp),
        intColumn("kds_port", &StoreSettings::kdsPort),
        intColumn("kds_ready_auto_complete_seconds", &StoreSettings::kdsReadyAutoCompleteSeconds),
        textColumn("kitchen_output_mode", &StoreSettings::kitchenOutputMode),
        listColumn("rider_partners", Kind::Partners),
        listColumn("payment_methods", Kind::Methods),
        flagColumn("order_display_promotions_enabled", &StoreSettings::orderDisplayPromotionsEnabled),
        textColumn("order_display_layout_mode", &StoreSettings::orderDisplayLayoutMode),
        textColumn("order_display_media_fit_mode", &StoreSettings::orderDisplayMediaFitMode),
        textColumn("order_display_fallback_message", &StoreSettings::orderDisplayFallbackMessage),
        listColumn("order_display_media", Kind::Media),
    };
    // The reference stays valid until the program ends because the table is static, so callers may
    // loop over it without copying.
    return table;
}

// Matches without regard to case or outer spaces and returns the cleaned text, not the original: "
// VAT_Registered " gives "vat_registered". The allowed words must be written in lower case here,
// since only the input is lowered and a capital in the list could never match.
std::optional<QString> oneOf(const QString& value, std::initializer_list<const char*> allowed) {
    const QString t = value.trimmed().toLower();
    for (const char* a : allowed)
        if (t == QLatin1String(a)) return t;
    return std::nullopt;
}

// An unknown word gives no value instead of a default, which leaves the fallback to the caller:
// fromMap puts in a default, while copyWith keeps the current value.
std::optional<QString> normTaxMode(const QString& v) { return oneOf(v, {"vat_registered", "non_vat"}); }
std::optional<QString> normTaxPricingMode(const QString& v) { return oneOf(v, {"inclusive", "exclusive"}); }
std::optional<QString> normBackendMode(const QString& v) { return oneOf(v, {"local", "live", "custom"}); }
std::optional<QString> normReceiptTemplate(const QString& v) {
    return oneOf(
        v, {"compact", "standard", "detailed", "premium", "a4_service", "a4_sales", "a4_computer", "a4_detailed"});
}
// Shared by two settings, the font size of the store details and the logo size, so a word added
// here becomes valid for both.
std::optional<QString> normReceiptSize(const QString& v) { return oneOf(v, {"small", "medium", "large"}); }
std::optional<QString> normOrderDisplayLayout(const QString& v) {
    return oneOf(v, {"orders_only", "split", "fullscreen_ticker", "auto"});
}
std::optional<QString> normFitMode(const QString& v) { return oneOf(v, {"contain", "cover", "fill"}); }

// Takes the layout as raw text and normalises it itself. "Fullscreen_Ticker" gives "cover"; the
// other layouts, and a text that is no known layout, give "contain".
QString defaultFitModeForLayout(const QString& layout) {
    return normOrderDisplayLayout(layout).value_or(QStringLiteral("orders_only")) == QLatin1String("fullscreen_ticker")
               ? QStringLiteral("cover")
               : QStringLiteral("contain");
}

// Unlike the normalisers above, this one always yields a value: only "before_print", in any case
// and with outer spaces allowed, selects that timing, and every other text, blank included, means
// "after_print".
QString normalizeCashDrawerTiming(const QString& v) {
    return v.trimmed().toLower() == QLatin1String("before_print") ? QStringLiteral("before_print")
                                                                  : QStringLiteral("after_print");
}

// Keeps an invoice from going out without a title: "  Receipt " becomes "Receipt", and a text of
// spaces only becomes "SALES INVOICE".
QString normalizeTitle(const QString& v) {
    const QString t = v.trimmed();
    return t.isEmpty() ? QStringLiteral("SALES INVOICE") : t;
}

// Parses a JSON text; a list gives its elements, anything else none.
std::optional<QJsonArray> jsonList(const QString& text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    // An empty array still counts as a list and comes back as a value with no elements. The
    // decoders rely on that difference: no value sends them on to the pipe-separated form, while
    // "[]" is handled as JSON.
    if (err.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    return doc.array();
}

// Reads the plain form of a list, where names are joined by "|". Blank pieces are dropped, so
// "Cash | | Card|" gives "Cash" and "Card".
QStringList pipeSeparated(const QString& text) {
    QStringList out;
    for (const QString& piece : text.split(QLatin1Char('|'))) {
        const QString t = piece.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

// Accepts three forms of the column: blank text, a JSON array, or names joined by "|". JSON has to
// be tried first, because the pipe form accepts nearly any text and would take a whole array as a
// name. When no method comes out of the text, the default methods are used, so a store is not left
// without a way to take payment.
QList<PaymentMethodConfig> decodePaymentMethodConfigs(const QString& raw) {
    const QString text = raw.trimmed();
    if (text.isEmpty()) return PaymentMethodConfig::defaultMethods();
    if (const auto list = jsonList(text)) {
        QList<PaymentMethodConfig> methods;
        for (const QJsonValue& v : *list) {
            // An array may mix objects, which carry the full configuration, with bare values,
            // which are read as just a name: ["Cash"] goes through fromName.
            const PaymentMethodConfig m = v.isObject() ? PaymentMethodConfig::fromMap(v.toObject().toVariantMap())
                                                       : PaymentMethodConfig::fromName(v.toVariant().toString());
            // An entry with a blank name is dropped before the emptiness check below, so an array
            // holding only such entries also ends in the default methods.
            if (!m.name.trimmed().isEmpty()) methods << m;
        }
        if (methods.isEmpty()) return PaymentMethodConfig::defaultMethods();
        return PaymentMethodConfig::deduplicate(methods);
    }
    QList<PaymentMethodConfig> methods;
    for (const QString& name : pipeSeparated(text)) methods << PaymentMethodConfig::fromName(name);
    if (methods.isEmpty()) return PaymentMethodConfig::defaultMethods();
    return PaymentMethodConfig::deduplicate(methods);
}

// Follows the same three forms as the payment decoder but treats an empty result as valid: a store
// may have no delivery partners, so no defaults are put in.
QList<DeliveryPartner> decodeRiderPartners(const QString& raw) {
    const QString text = raw.trimmed();
    if (text.isEmpty()) return {};
    QList<DeliveryPartner> partners;
    if (const auto list = jsonList(text)) {
        // Elements that are not objects are skipped, and the function returns after the loop even
        // if nothing was added, so "[]" does not reach the pipe form below.
        for (const QJsonValue& v : *list)
            if (v.isObject()) partners << DeliveryPartner::fromMap(v.toObject().toVariantMap());
        return partners;
    }
    // The pipe form carries names only, so the two remaining members start at 0.
    for (const QString& name : pipeSeparated(text)) partners << DeliveryPartner{name, 0, 0};
    return partners;
}

// Makes an SQL string literal by doubling each single quote, as SQL requires: Joe's becomes
// 'Joe''s'. Without the doubling, a default that contains a quote would end the literal early and
// break the column definition.
QString sqlText(const QString& s) {
    QString escaped = s;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// Applies one requested change to a text with a fixed vocabulary. With the target at
// "vat_registered", a given "NON_VAT" stores "non_vat", while an absent value or an unknown word
// such as "exempt" leaves the target untouched and reports nothing to the caller.
template <typename T>
void takeEnum(QString& target, const std::optional<QString>& given, T normalize) {
    if (!given) return;
    if (auto v = normalize(*given)) target = *v;
}

}  // namespace

// Disabled methods are left out of this result only; they stay in paymentMethodConfigs and are
// still written by toMap, so they can be enabled again later.
QStringList StoreSettings::paymentMethods() const {
    QStringList names;
    for (const auto& m : paymentMethodConfigs)
        if (m.enabled) names << m.name;
    return names;
}

// Columns are looked up by name, so the order of the row does not matter, and keys that are not in
// the table are ignored.
StoreSettings StoreSettings::fromMap(const QVariantMap& row) {
    // Starts out with the defaults from the header. The first pass depends on this, because it
    // hands the member's present value to the coercions as the fallback.
    StoreSettings s;
    for (const Column& c : columns()) {
        // A key that is absent from the row gives an invalid QVariant, so a row from a database
        // without some newer column goes down the same path as a missing value.
        const QVariant v = row.value(QLatin1String(c.name));
        switch (c.kind) {
        // Texts as stored; flags, whole numbers and the rate by the shared
        // coercions, each keeping the field's default for a missing value.
        case Kind::Text:
            if (!isMissing(v)) s.*c.text = plainText(v);
            break;
        case Kind::Flag: s.*c.flag = flagOr(v, s.*c.flag); break;
        case Kind::Int: s.*c.integer = clampedIntOr(v, s.*c.integer); break;
        case Kind::Double: s.*c.real = decimalOr(v, 0.0); break;
        case Kind::Partners: s.riderPartners = decodeRiderPartners(plainText(v)); break;
        case Kind::Methods: s.paymentMethodConfigs = decodePaymentMethodConfigs(plainText(v)); break;
        case Kind::Media: s.orderDisplayMedia = OrderDisplayMediaItem::decodeList(plainText(v)); break;
        }
    }
    // A second, untouched object is needed for the defaults, because the loop has already
    // overwritten those in s with the stored texts.
    const StoreSettings d;
    auto raw = [&](const char* column) { return plainText(row.value(QLatin1String(column))); };
    // The second pass starts here. It goes back to the row for the texts with a fixed vocabulary
    // and replaces what the loop stored, so "Non_VAT" ends as "non_vat" and "exempt" falls back to
    // the default. These lines must stay after the loop, or the raw text would overwrite the
    // cleaned one.
    s.taxMode = normTaxMode(raw("tax_mode")).value_or(d.taxMode);
    s.taxPricingMode = normTaxPricingMode(raw("tax_pricing_mode")).value_or(d.taxPricingMode);
    // The fallback here is not the header default but a mode derived from the stored endpoint, so
    // a row without a usable mode still follows the server it points to.
    s.backendMode = normBackendMode(raw("backend_mode")).value_or(inferBackendMode(raw("api_endpoint")));
    s.receiptTemplate = normReceiptTemplate(raw("receipt_template")).value_or(d.receiptTemplate);
    s.receiptStoreDetailsFontSize =
        normReceiptSize(raw("receipt_store_details_font_size")).value_or(d.receiptStoreDetailsFontSize);
    s.receiptLogoSize = normReceiptSize(raw("receipt_logo_size")).value_or(d.receiptLogoSize);
    s.orderDisplayLayoutMode =
        normOrderDisplayLayout(raw("order_display_layout_mode")).value_or(d.orderDisplayLayoutMode);
    // Without a usable fit mode the choice follows the layout stored in the same row, so
    // "fullscreen_ticker" gives "cover" here although the header default is "contain".
    s.orderDisplayMediaFitMode = normFitMode(raw("order_display_media_fit_mode"))
                                     .value_or(defaultFitModeForLayout(raw("order_display_layout_mode")));
    // Holds the interval between one minute and one day: a stored 0 becomes 1 and 5000 becomes
    // 1440.
    s.syncIntervalMinutes = std::clamp(s.syncIntervalMinutes, 1, 1440);
    // Works on the member and not on the row, so a missing title has already become the default by
    // this point.
    s.invoiceTitle = normalizeTitle(s.invoiceTitle);
    s.cashDrawerOpenTiming = normalizeCashDrawerTiming(raw("cash_drawer_open_timing"));
    return s;
}

// Every column gives exactly one entry, so the result lines up index by index with columnNames.
SettingsRow StoreSettings::toMap() const {
    SettingsRow out;
    out.reserve(columns().size());
    for (const Column& c : columns()) {
        const QString name = QLatin1String(c.name);
        switch (c.kind) {
        case Kind::Text: {
            // An unset text is written as the empty text, never as SQL NULL.
            const QString& text = this->*c.text;
            // columnDefinition declares text columns NOT NULL, and a member such as storeName
            // starts as a null QString, so a fresh object depends on this replacement when it is
            // saved.
            out.append({name, text.isNull() ? QStringLiteral("") : text});
            break;
        }
        // Stored as the integers 1 and 0 to suit the INTEGER type that columnDefinition gives to
        // flags.
        case Kind::Flag: out.append({name, (this->*c.flag) ? 1 : 0}); break;
        case Kind::Int: out.append({name, this->*c.integer}); break;
        case Kind::Double: out.append({name, this->*c.real}); break;
        case Kind::Partners: out.append({name, DeliveryPartner::encodeList(riderPartners)}); break;
        case Kind::Methods:
            // Duplicates are removed on writing as well as on reading, because copyWith accepts a
            // list of methods as it is given.
            out.append({name, PaymentMethodConfig::encodeList(PaymentMethodConfig::deduplicate(paymentMethodConfigs))});
            break;
        case Kind::Media: out.append({name, OrderDisplayMediaItem::encodeList(orderDisplayMedia)}); break;
        }
    }
    return out;
}

// QVariantMap sorts by key, so the record order of toMap is lost and "address" comes before "id".
// That suits fromMap, which looks values up by name; code that needs column order must use toMap.
QVariantMap StoreSettings::toVariantMap() const {
    QVariantMap out;
    for (const auto& [k, v] : toMap()) out.insert(k, v);
    return out;
}

// Leaves this object unchanged and works on a copy. The id is carried over, since Changes has no
// member for it. A member of Changes that holds an empty text is a real change and clears the
// field; only an absent one is skipped.
StoreSettings StoreSettings::copyWith(const Changes& c) const {
    StoreSettings out = *this;
    if (c.storeName) out.storeName = *c.storeName;
    if (c.address) out.address = *c.address;
    if (c.contactNumber) out.contactNumber = *c.contactNumber;
    if (c.receiptLogoPath) out.receiptLogoPath = *c.receiptLogoPath;
    if (c.receiptHeader) out.receiptHeader = *c.receiptHeader;
    if (c.receiptFooter) out.receiptFooter = *c.receiptFooter;
    if (c.taxRate) out.taxRate = *c.taxRate;
    // Fields with a fixed vocabulary go through takeEnum with the normaliser that fromMap uses, so
    // a bad word from a caller cannot displace a good value.
    takeEnum(out.taxMode, c.taxMode, normTaxMode);
    takeEnum(out.taxPricingMode, c.taxPricingMode, normTaxPricingMode);
    if (c.currency) out.currency = *c.currency;
    if (c.darkMode) out.darkMode = *c.darkMode;
    if (c.apiEndpoint) out.apiEndpoint = *c.apiEndpoint;
    // Only the mode given in the change counts. A new apiEndpoint on the line above does not alter
    // the mode, because inference from the endpoint happens only when a row is read.
    takeEnum(out.backendMode, c.backendMode, normBackendMode);
    if (c.enableBackendSync) out.enableBackendSync = *c.enableBackendSync;
    if (c.autoSyncSalesToBackend) out.autoSyncSalesToBackend = *c.autoSyncSalesToBackend;
    if (c.syncIntervalMinutes) out.syncIntervalMinutes = *c.syncIntervalMinutes;
    if (c.syncOnSaleCompleted) out.syncOnSaleCompleted = *c.syncOnSaleCompleted;
    if (c.syncOnAppStart) out.syncOnAppStart = *c.syncOnAppStart;
    if (c.syncOnReconnect) out.syncOnReconnect = *c.syncOnReconnect;
    if (c.syncGroupKey) out.syncGroupKey = *c.syncGroupKey;
    if (c.syncDeviceRole) out.syncDeviceRole = *c.syncDeviceRole;
    if (c.printerConnectionType) out.printerConnectionType = *c.printerConnectionType;
    if (c.printerName) out.printerName = *c.printerName;
    if (c.printerMacAddress) out.printerMacAddress = *c.printerMacAddress;
    if (c.printerPaperSize) out.printerPaperSize = *c.printerPaperSize;
    takeEnum(out.receiptTemplate, c.receiptTemplate, normReceiptTemplate);
    takeEnum(out.receiptStoreDetailsFontSize, c.receiptStoreDetailsFontSize, normReceiptSize);
    takeEnum(out.receiptLogoSize, c.receiptLogoSize, normReceiptSize);
    if (c.receiptPreviewAfterPayment) out.receiptPreviewAfterPayment = *c.receiptPreviewAfterPayment;
    if (c.autoPrintAfterPayment) out.autoPrintAfterPayment = *c.autoPrintAfterPayment;
    if (c.invoiceTitle) out.invoiceTitle = *c.invoiceTitle;
    if (c.invoiceDefaultFooter) out.invoiceDefaultFooter = *c.invoiceDefaultFooter;
    if (c.invoiceShowCustomerInfo) out.invoiceShowCustomerInfo = *c.invoiceShowCustomerInfo;
    if (c.invoicePrintPreviewEnabled) out.invoicePrintPreviewEnabled = *c.invoicePrintPreviewEnabled;
    if (c.customerInvoiceCheckoutEnabled) out.customerInvoiceCheckoutEnabled = *c.customerInvoiceCheckoutEnabled;
    if (c.customerInvoiceRequireName) out.customerInvoiceRequireName = *c.customerInvoiceRequireName;
    if (c.customerInvoiceRequireTin) out.customerInvoiceRequireTin = *c.customerInvoiceRequireTin;
    if (c.customerInvoiceRequireAddress) out.customerInvoiceRequireAddress = *c.customerInvoiceRequireAddress;
    if (c.customerInvoiceSaveToList) out.customerInvoiceSaveToList = *c.customerInvoiceSaveToList;
    if (c.printerUsbVendorId) out.printerUsbVendorId = *c.printerUsbVendorId;
    if (c.printerUsbProductId) out.printerUsbProductId = *c.printerUsbProductId;
    if (c.printerUsbDeviceName) out.printerUsbDeviceName = *c.printerUsbDeviceName;
    if (c.openCashDrawerAfterPrint) out.openCashDrawerAfterPrint = *c.openCashDrawerAfterPrint;
    if (c.cashDrawerOpenTiming) out.cashDrawerOpenTiming = *c.cashDrawerOpenTiming;
    if (c.enableLabelPrinting) out.enableLabelPrinting = *c.enableLabelPrinting;
    if (c.labelDefaultSize) out.labelDefaultSize = *c.labelDefaultSize;
    if (c.labelDefaultCopies) out.labelDefaultCopies = *c.labelDefaultCopies;
    if (c.labelDefaultPaperType) out.labelDefaultPaperType = *c.labelDefaultPaperType;
    if (c.labelShowPrice) out.labelShowPrice = *c.labelShowPrice;
    if (c.labelShowBarcodeNumber) out.labelShowBarcodeNumber = *c.labelShowBarcodeNumber;
    if (c.labelShowBarcodeImage) out.labelShowBarcodeImage = *c.labelShowBarcodeImage;
    if (c.labelShowStoreName) out.labelShowStoreName = *c.labelShowStoreName;
    if (c.labelAutoGenerateBarcode) out.labelAutoGenerateBarcode = *c.labelAutoGenerateBarcode;
    if (c.enableKitchenDisplay) out.enableKitchenDisplay = *c.enableKitchenDisplay;
    if (c.enableOrderDisplay) out.enableOrderDisplay = *c.enableOrderDisplay;
    if (c.enableCoffeeShop) out.enableCoffeeShop = *c.enableCoffeeShop;
    if (c.enableRestaurantFeatures) out.enableRestaurantFeatures = *c.enableRestaurantFeatures;
    if (c.enableWholesale) out.enableWholesale = *c.enableWholesale;
    if (c.enableLaundryShop) out.enableLaundryShop = *c.enableLaundryShop;
    if (c.enableElectronicsAppliances) out.enableElectronicsAppliances = *c.enableElectronicsAppliances;
    if (c.enableKeyboardShortcuts) out.enableKeyboardShortcuts = *c.enableKeyboardShortcuts;
    if (c.enablePayLater) out.enablePayLater = *c.enablePayLater;
    if (c.enableIdleAutoLogout) out.enableIdleAutoLogout = *c.enableIdleAutoLogout;
    if (c.keepScreenAwake) out.keepScreenAwake = *c.keepScreenAwake;
    if (c.enableLowStockNotifications) out.enableLowStockNotifications = *c.enableLowStockNotifications;
    if (c.enableOutOfStockNotifications) out.enableOutOfStockNotifications = *c.enableOutOfStockNotifications;
    if (c.inventoryAlertSound) out.inventoryAlertSound = *c.inventoryAlertSound;
    if (c.inventoryAlertVibration) out.inventoryAlertVibration = *c.inventoryAlertVibration;
    if (c.inventoryAlertOnceUntilRestocked) out.inventoryAlertOnceUntilRestocked = *c.inventoryAlertOnceUntilRestocked;
    if (c.kdsNewOrderSound) out.kdsNewOrderSound = *c.kdsNewOrderSound;
    if (c.kdsConnectionMode) out.kdsConnectionMode = *c.kdsConnectionMode;
    if (c.kdsLocalHostEnabled) out.kdsLocalHostEnabled = *c.kdsLocalHostEnabled;
    if (c.kdsHostIp) out.kdsHostIp = *c.kdsHostIp;
    if (c.kdsPort) out.kdsPort = *c.kdsPort;
    if (c.kdsReadyAutoCompleteSeconds) out.kdsReadyAutoCompleteSeconds = *c.kdsReadyAutoCompleteSeconds;
    if (c.kitchenOutputMode) out.kitchenOutputMode = *c.kitchenOutputMode;
    // Lists are replaced as a whole, not merged: to add one entry, pass the current list with that
    // entry appended.
    if (c.riderPartners) out.riderPartners = *c.riderPartners;
    if (c.paymentMethodConfigs) out.paymentMethodConfigs = *c.paymentMethodConfigs;
    if (c.orderDisplayPromotionsEnabled) out.orderDisplayPromotionsEnabled = *c.orderDisplayPromotionsEnabled;
    // Layout and fit mode change independently. Switching a default object to "fullscreen_ticker"
    // keeps the fit mode at "contain", as the rule that ties the two applies only when fromMap
    // finds no usable fit mode.
    takeEnum(out.orderDisplayLayoutMode, c.orderDisplayLayoutMode, normOrderDisplayLayout);
    takeEnum(out.orderDisplayMediaFitMode, c.orderDisplayMediaFitMode, normFitMode);
    if (c.orderDisplayFallbackMessage) out.orderDisplayFallbackMessage = *c.orderDisplayFallbackMessage;
    if (c.orderDisplayMedia) out.orderDisplayMedia = *c.orderDisplayMedia;
    // Runs on the result even when no title was given, so a blank title set directly on the source
    // object is also replaced in the copy.
    out.invoiceTitle = normalizeTitle(out.invoiceTitle);
    return out;
}

// The list is built once by the lambda, and the returned reference stays valid for the rest of the
// run.
const QStringList& StoreSettings::columnNames() {
    static const QStringList names = [] {
        QStringList n;
        for (const Column& c : columns()) n << QLatin1String(c.name);
        return n;
    }();
    return names;
}

// Special columns are answered first and the table handles the rest. An empty result means there
// is nothing to add, so callers must test for it before placing the text in an SQL statement.
QString StoreSettings::columnDefinition(const QString& column) {
    if (column == QLatin1String("id")) return {};
    // Differs on purpose of value from the struct default "local". A row that receives this column
    // by its definition holds "live", which is an allowed mode, so fromMap takes it and does not
    // infer one from the endpoint.
    if (column == QLatin1String("backend_mode")) return QStringLiteral("TEXT NOT NULL DEFAULT 'live'");
    // A blank text decodes to an empty partner list, the same result as "[]".
    if (column == QLatin1String("rider_partners")) return QStringLiteral("TEXT NOT NULL DEFAULT ''");
    // Defaults are read from a fresh object, so the SQL text follows the header initialisers and
    // the two need not be kept equal by hand.
    const StoreSettings d;
    for (const Column& c : columns()) {
        if (column != QLatin1String(c.name)) continue;
        switch (c.kind) {
        // For invoice_title this gives TEXT NOT NULL DEFAULT 'SALES INVOICE'. A member without an
        // initialiser, such as storeName, gives an empty literal ''.
        case Kind::Text: return QStringLiteral("TEXT NOT NULL DEFAULT ") + sqlText(d.*c.text);
        case Kind::Flag: return QStringLiteral("INTEGER NOT NULL DEFAULT %1").arg((d.*c.flag) ? 1 : 0);
        // With the header value of 10, sync_interval_minutes gives INTEGER NOT NULL DEFAULT 10.
        case Kind::Int: return QStringLiteral("INTEGER NOT NULL DEFAULT %1").arg(d.*c.integer);
        // The zero is fixed here and not read from the object. It fits tax_rate, the one column of
        // this kind, whose member also starts at 0.
        case Kind::Double: return QStringLiteral("REAL NOT NULL DEFAULT 0");
        case Kind::Partners:
        case Kind::Methods:
        // For payment_methods, "[]" does not mean that no method is accepted: the decoder finds an
        // empty array and returns the default methods.
        case Kind::Media: return QStringLiteral("TEXT NOT NULL DEFAULT '[]'");
        }
    }
    return {};
}

// Compares the endpoint with the two known ones, each with or without "/api". The match is exact
// and case-sensitive, so another port or scheme counts as a different server.
QString StoreSettings::inferBackendMode(const QString& endpoint) {
    // Trailing slashes are removed first, so an endpoint ending in "/api/" or "/api//" matches
    // like one ending in "/api". The constants must therefore be written without a final slash.
    QString e = endpoint.trimmed();
    while (e.endsWith(QLatin1Char('/'))) e.chop(1);
    const QString local = AppConstants::kLocalDevelopmentApiEndpoint;
    const QString live = AppConstants::kDefaultApiEndpoint;
    if (e == local || e == local + QStringLiteral("/api")) return QStringLiteral("local");
    if (e == live || e == live + QStringLiteral("/api")) return QStringLiteral("live");
    // Blank means local, and so does a text made only of slashes, since the loop above has reduced
    // it to nothing. Any other unmatched endpoint is custom.
    return e.isEmpty() ? QStringLiteral("local") : QStringLiteral("custom");
}

}  // namespace qpos
