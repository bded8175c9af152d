/*
 * Defines the store configuration as a plain value type that is read from a settings row, changed
 * by copying and written back as a row. The member initialisers are the central defaults: fromMap
 * starts from them, and columnDefinition turns most of them into SQL defaults. A typical cycle is
 * fromMap, then copyWith with a Changes object, then toMap. Members are public and unchecked, so
 * the allowed words and ranges hold for what fromMap produces, while direct assignment can bypass
 * them.
 */
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "models/delivery_partner.h"
#include "models/order_display_media_item.h"
#include "models/payment_method_config.h"

namespace qpos {

// A settings row in column order: the form toMap writes.
using SettingsRow = QList<QPair<QString, QVariant>>;

// The store's whole configuration: one row of the settings table. Every
// field always holds a value; reading a row fills each missing or unusable
// column with its default.
struct StoreSettings {
    // Has no counterpart in Changes, so copyWith keeps it and the copy still refers to the same
    // row.
    QString id = QStringLiteral("default");
    QString storeName;
    QString address;
    QString contactNumber;
    QString receiptLogoPath;
    QString receiptHeader;
    QString receiptFooter;
    double taxRate = 0;
    // Either "vat_registered" or "non_vat". Other words in a row are read as this default.
    QString taxMode = QStringLiteral("non_vat");
    // Either "inclusive" or "exclusive".
    QString taxPricingMode = QStringLiteral("inclusive");
    QString currency = QStringLiteral("PHP");
    bool darkMode = false;
    QString apiEndpoint;
    // One of "local", "live" or "custom". This initialiser applies to a fresh object only; a row
    // without a usable mode gets one from inferBackendMode, and a newly added column starts as
    // 'live'.
    QString backendMode = QStringLiteral("local");
    bool enableBackendSync = false;
    bool autoSyncSalesToBackend = true;
    // In minutes; fromMap limits it to 1 through 1440.
    int syncIntervalMinutes = 10;
    bool syncOnSaleCompleted = true;
    bool syncOnAppStart = true;
    bool syncOnReconnect = true;
    QString syncGroupKey;
    QString syncDeviceRole;
    QString printerConnectionType = QStringLiteral("bluetooth");
    QString printerName;
    QString printerMacAddress;
    QString printerPaperSize = QStringLiteral("58mm");
    // One of "compact", "standard", "detailed", "premium", "a4_service", "a4_sales", "a4_computer"
    // or "a4_detailed".
    QString receiptTemplate = QStringLiteral("standard");
    // This and the logo size below accept "small", "medium" or "large".
    QString receiptStoreDetailsFontSize = QStringLiteral("medium");
    QString receiptLogoSize = QStringLiteral("medium");
    bool receiptPreviewAfterPayment = true;
    bool autoPrintAfterPayment = false;
    // Not blank after fromMap or copyWith, as both trim it and put this text in place of a blank
    // one.
    QString invoiceTitle = QStringLiteral("SALES INVOICE");
    QString invoiceDefaultFooter = QStringLiteral("BIR Compliance Preparation");
    bool invoiceShowCustomerInfo = true;
    bool invoicePrintPreviewEnabled = true;
    bool customerInvoiceCheckoutEnabled = true;
    bool customerInvoiceRequireName = false;
    bool customerInvoiceRequireTin = false;
    bool customerInvoiceRequireAddress = false;
    bool customerInvoiceSaveToList = false;
    QString printerUsbVendorId;
    QString printerUsbProductId;
    QString printerUsbDeviceName;
    bool openCashDrawerAfterPrint = false;
    // Either "after_print" or "before_print"; fromMap reads any other text as "after_print".
    QString cashDrawerOpenTiming = QStringLiteral("after_print");
    bool enableLabelPrinting = true;
    QString labelDefaultSize = QStringLiteral("50x30");
    int labelDefaultCopies = 1;
    QString labelDefaultPaperType = QStringLiteral("thermal");
    bool labelShowPrice = true;
    bool labelShowBarcodeNumber = true;
    bool labelShowBarcodeImage = true;
    bool labelShowStoreName = false;
    bool labelAutoGenerateBarcode = true;
    bool enableKitchenDisplay = false;
    bool enableOrderDisplay = false;
    bool enableCoffeeShop = false;
    bool enableRestaurantFeatures = false;
    bool enableWholesale = false;
    bool enableLaundryShop = false;
    bool enableElectronicsAppliances = false;
    bool enableKeyboardShortcuts = false;
    bool enablePayLater = false;
    bool enableIdleAutoLogout = false;
    bool keepScreenAwake = false;
    bool enableLowStockNotifications = true;
    bool enableOutOfStockNotifications = true;
    bool inventoryAlertSound = true;
    bool inventoryAlertVibration = true;
    bool inventoryAlertOnceUntilRestocked = true;
    bool kdsNewOrderSound = true;
    QString kdsConnectionMode = QStringLiteral("backend");
    bool kdsLocalHostEnabled = false;
    QString kdsHostIp;
    int kdsPort = 8456;
    int kdsReadyAutoCompleteSeconds = 10;
    QString kitchenOutputMode = QStringLiteral("kitchen_device");
    // Empty is a normal state here and survives a save and a reload.
    QList<DeliveryPartner> riderPartners;
    // Holds disabled methods too; use paymentMethods for the names on offer. An empty list does
    // not survive a save and a reload, because reading a row without any usable method restores
    // the defaults.
    QList<PaymentMethodConfig> paymentMethodConfigs = PaymentMethodConfig::defaultMethods();
    bool orderDisplayPromotionsEnabled = false;
    // One of "orders_only", "split", "fullscreen_ticker" or "auto". It also decides the fit mode
    // when a row holds no usable one.
    QString orderDisplayLayoutMode = QStringLiteral("orders_only");
    // One of "contain", "cover" or "fill".
    QString orderDisplayMediaFitMode = QStringLiteral("contain");
    QString orderDisplayFallbackMessage = QStringLiteral("Welcome to Quorvel POS");
    QList<OrderDisplayMediaItem> orderDisplayMedia;

    // The names of the enabled payment methods, in list order.
    QStringList paymentMethods() const;

    // Builds the record from a settings row (column name to value). Never
    // fails on malformed values or list texts.
    static StoreSettings fromMap(const QVariantMap& row);
    // One entry per column (84), id first, order_display_media last. Flags as
    // 1/0, lists as JSON text.
    SettingsRow toMap() const;
    // Holds the same entries as toMap but sorted by column name; fromMap can read it directly.
    QVariantMap toVariantMap() const;

    // The named fields to replace in copyWith; an absent member keeps the
    // current value.
    struct Changes {
        // The type is an aggregate, so a caller can name just what changes, as in
        // copyWith({.darkMode = true}). Named members must follow the order of declaration, which
        // makes reordering these lines a breaking change for such callers. An empty QString here
        // clears the name, whereas leaving the member out keeps it.
        std::optional<QString> storeName{};
        std::optional<QString> address{};
        std::optional<QString> contactNumber{};
        std::optional<QString> receiptLogoPath{};
        std::optional<QString> receiptHeader{};
        std::optional<QString> receiptFooter{};
        std::optional<double> taxRate{};
        // An unknown word is ignored without an error, so a caller who must know whether the
        // change took effect has to compare the result.
        std::optional<QString> taxMode{};
        std::optional<QString> taxPricingMode{};
        std::optional<QString> currency{};
        std::optional<bool> darkMode{};
        std::optional<QString> apiEndpoint{};
        std::optional<QString> backendMode{};
        std::optional<bool> enableBackendSync{};
        std::optional<bool> autoSyncSalesToBackend{};
        std::optional<int> syncIntervalMinutes{};
        std::optional<bool> syncOnSaleCompleted{};
        std::optional<bool> syncOnAppStart{};
        std::optional<bool> syncOnReconnect{};
        std::optional<QString> syncGroupKey{};
        std::optional<QString> syncDeviceRole{};
        std::optional<QString> printerConnectionType{};
        std::optional<QString> printerName{};
        std::optional<QString> printerMacAddress{};
        std::optional<QString> printerPaperSize{};
        std::optional<QString> receiptTemplate{};
        std::optional<QString> receiptStoreDetailsFontSize{};
        std::optional<QString> receiptLogoSize{};
        std::optional<bool> receiptPreviewAfterPayment{};
        std::optional<bool> autoPrintAfterPayment{};
        // A blank text does not clear the title; it brings back "SALES INVOICE".
        std::optional<QString> invoiceTitle{};
        std::optional<QString> invoiceDefaultFooter{};
        std::optional<bool> invoiceShowCustomerInfo{};
        std::optional<bool> invoicePrintPreviewEnabled{};
        std::optional<bool> customerInvoiceCheckoutEnabled{};
        std::optional<bool> customerInvoiceRequireName{};
        std::optional<bool> customerInvoiceRequireTin{};
        std::optional<bool> customerInvoiceRequireAddress{};
        std::optional<bool> customerInvoiceSaveToList{};
        std::optional<QString> printerUsbVendorId{};
        std::optional<QString> printerUsbProductId{};
        std::optional<QString> printerUsbDeviceName{};
        std::optional<bool> openCashDrawerAfterPrint{};
        std::optional<QString> cashDrawerOpenTiming{};
        std::optional<bool> enableLabelPrinting{};
        std::optional<QString> labelDefaultSize{};
        std::optional<int> labelDefaultCopies{};
        std::optional<QString> labelDefaultPaperType{};
        std::optional<bool> labelShowPrice{};
        std::optional<bool> labelShowBarcodeNumber{};
        std::optional<bool> labelShowBarcodeImage{};
        std::optional<bool> labelShowStoreName{};
        std::optional<bool> labelAutoGenerateBarcode{};
        std::optional<bool> enableKitchenDisplay{};
        std::optional<bool> enableOrderDisplay{};
        std::optional<bool> enableCoffeeShop{};
        std::optional<bool> enableRestaurantFeatures{};
        std::optional<bool> enableWholesale{};
        std::optional<bool> enableLaundryShop{};
        std::optional<bool> enableElectronicsAppliances{};
        std::optional<bool> enableKeyboardShortcuts{};
        std::optional<bool> enablePayLater{};
        std::optional<bool> enableIdleAutoLogout{};
        std::optional<bool> keepScreenAwake{};
        std::optional<bool> enableLowStockNotifications{};
        std::optional<bool> enableOutOfStockNotifications{};
        std::optional<bool> inventoryAlertSound{};
        std::optional<bool> inventoryAlertVibration{};
        std::optional<bool> inventoryAlertOnceUntilRestocked{};
        std::optional<bool> kdsNewOrderSound{};
        std::optional<QString> kdsConnectionMode{};
        std::optional<bool> kdsLocalHostEnabled{};
        std::optional<QString> kdsHostIp{};
        std::optional<int> kdsPort{};
        std::optional<int> kdsReadyAutoCompleteSeconds{};
        std::optional<QString> kitchenOutputMode{};
        // Replaces the complete list. An engaged but empty list removes every partner, while an
        // absent one keeps them.
        std::optional<QList<DeliveryPartner>> riderPartners{};
        // May contain duplicates; they are removed when toMap writes the row.
        std::optional<QList<PaymentMethodConfig>> paymentMethodConfigs{};
        std::optional<bool> orderDisplayPromotionsEnabled{};
        std::optional<QString> orderDisplayLayoutMode{};
        // Must be given along with the layout if both should change, since copyWith does not
        // derive one from the other.
        std::optional<QString> orderDisplayMediaFitMode{};
        std::optional<QString> orderDisplayFallbackMessage{};
        std::optional<QList<OrderDisplayMediaItem>> orderDisplayMedia{};
    };
    // A copy with the given fields replaced. Enumerated texts are normalised
    // (a value that is not allowed keeps the current one); the invoice title is
    // trimmed and a blank title gives "SALES INVOICE"; everything else is taken
    // as given.
    StoreSettings copyWith(const Changes& changes) const;

    // The settings columns in record order, and the SQL definition that adds a
    // missing one ("TEXT NOT NULL DEFAULT ..."). Empty for an unknown column and for id.
    static const QStringList& columnNames();
    // Changing an initialiser above also changes the default in the definition for most columns.
    // That affects columns added from then on, not values already stored in rows.
    static QString columnDefinition(const QString& column);

    // The backend mode an endpoint implies when none is stored.
    static QString inferBackendMode(const QString& endpoint);

    // Compares every member, id included, so it can tell whether a copy differs from its source.
    // Lists must match in order as well as content, and the element types need an equality
    // operator of their own. A null and an empty QString count as equal, so a saved and reloaded
    // blank text is no difference.
    bool operator==(const StoreSettings&) const = default;
};

}  // namespace qpos
