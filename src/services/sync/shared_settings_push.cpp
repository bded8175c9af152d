/*
 * Turns a settings object into an ordered JSON body and posts it to the backend, reporting the
 * outcome as a single boolean. The push first checks the sync flag and the endpoint, then builds
 * the whole body, then asks for a token, and only with a token in hand sends the request. The two
 * asynchronous steps are continuations bound to one guard object and share one promise, which the
 * last step to run completes. Failures from the token or the request end as false in the returned
 * future instead of as an exception.
 */
#include "services/sync/shared_settings_push.h"

#include <QObject>
#include <QPromise>

#include "models/store_settings.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/product_payload.h"
#include "services/sync/sync_context.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"

namespace qpos {

// The dependencies are held as references, so the services must outlive this object. The guard is
// a plain QObject that serves as the context of the continuations: they run in its thread and are
// not run once it is gone.
SharedSettingsPush::SharedSettingsPush(Dependencies deps) : deps_(deps), guard_(std::make_unique<QObject>()) {}

// Defaulted here and not in the header, because the header only forward-declares QObject and
// unique_ptr needs the complete type to delete it. The guard is declared after the dependencies,
// so it is destroyed before them.
SharedSettingsPush::~SharedSettingsPush() = default;

JsonFields SharedSettingsPush::body(const StoreSettings& s, const QString& tenantId, const QString& storeId) {
    JsonFields out;
    // The map form goes in first, so keys that have no explicit line below still travel. The named
    // fields are then applied to the same list.
    for (const auto& [key, value] : s.toMap()) out.append({key, value});
    auto set = [&out](const char* key, const QVariant& value) {
        ProductPayload::setField(out, QLatin1String(key), value);
    };
    // A blank id leaves its member out instead of sending an empty string: "  " adds nothing,
    // while " t1 " is sent as "t1".
    if (!tenantId.trimmed().isEmpty()) set("tenant_id", tenantId.trimmed());
    if (!storeId.trimmed().isEmpty()) set("store_id", storeId.trimmed());
    set("store_name", s.storeName);
    set("address", s.address);
    set("contact_number", s.contactNumber);
    set("receipt_logo_path", s.receiptLogoPath);
    set("tax_rate", s.taxRate);
    set("tax_mode", s.taxMode);
    set("tax_pricing_mode", s.taxPricingMode);
    set("currency", s.currency);
    set("dark_mode", s.darkMode);
    set("receipt_header", s.receiptHeader);
    set("receipt_footer", s.receiptFooter);
    set("receipt_template", s.receiptTemplate);
    set("receipt_store_details_font_size", s.receiptStoreDetailsFontSize);
    set("receipt_logo_size", s.receiptLogoSize);
    set("receipt_preview_after_payment", s.receiptPreviewAfterPayment);
    set("auto_print_after_payment", s.autoPrintAfterPayment);
    set("enable_kitchen_display", s.enableKitchenDisplay);
    set("enable_order_display", s.enableOrderDisplay);
    set("kds_ready_auto_complete_seconds", s.kdsReadyAutoCompleteSeconds);
    set("kitchen_output_mode", s.kitchenOutputMode);
    set("kds_connection_mode", s.kdsConnectionMode);
    set("kds_local_host_enabled", s.kdsLocalHostEnabled);
    set("kds_host_ip", s.kdsHostIp);
    set("kds_port", s.kdsPort);
    set("enable_coffee_shop", s.enableCoffeeShop);
    set("enable_wholesale", s.enableWholesale);
    set("enable_laundry_shop", s.enableLaundryShop);
    set("enable_electronics_appliances", s.enableElectronicsAppliances);
    set("enable_keyboard_shortcuts", s.enableKeyboardShortcuts);
    set("enable_pay_later", s.enablePayLater);
    set("enable_idle_auto_logout", s.enableIdleAutoLogout);
    set("order_display_promotions_enabled", s.orderDisplayPromotionsEnabled);
    set("order_display_layout_mode", s.orderDisplayLayoutMode);
    set("order_display_media_fit_mode", s.orderDisplayMediaFitMode);
    set("order_display_fallback_message", s.orderDisplayFallbackMessage);
    // Each entry travels in its own map form. With no entries the member is still set, as an empty
    // list.
    QVariantList media;
    for (const auto& item : s.orderDisplayMedia) media.append(item.toMap());
    set("order_display_media", media);
    // Every configured method, duplicates included.
    QVariantList methods;
    for (const auto& method : s.paymentMethodConfigs) methods.append(method.toMap());
    set("payment_methods", methods);
    QVariantList partners;
    for (const auto& partner : s.riderPartners) partners.append(partner.toMap());
    set("delivery_partners", partners);
    // Connection type, MAC address and paper size each appear under two keys with the same value,
    // so a change to one key of a pair must be made to the other. The receipt layout and
    // auto-print values also repeat top-level members. Wrapping the list itself in a QVariant
    // keeps the written order, which a QVariantMap would replace with key order.
    const JsonFields printer{{QStringLiteral("connection_type"), s.printerConnectionType},
                             {QStringLiteral("printer_connection_type"), s.printerConnectionType},
                             {QStringLiteral("printer_name"), s.printerName},
                             {QStringLiteral("bluetooth_mac_address"), s.printerMacAddress},
                             {QStringLiteral("printer_mac_address"), s.printerMacAddress},
                             {QStringLiteral("paper_size"), s.printerPaperSize},
                             {QStringLiteral("printer_paper_size"), s.printerPaperSize},
                             {QStringLiteral("receipt_template"), s.receiptTemplate},
                             {QStringLiteral("receipt_store_details_font_size"), s.receiptStoreDetailsFontSize},
                             {QStringLiteral("receipt_logo_size"), s.receiptLogoSize},
                             {QStringLiteral("receipt_preview_after_payment"), s.receiptPreviewAfterPayment},
                             {QStringLiteral("auto_print_after_payment"), s.autoPrintAfterPayment},
                             {QStringLiteral("usb_vendor_id"), s.printerUsbVendorId},
                             {QStringLiteral("usb_product_id"), s.printerUsbProductId},
                             {QStringLiteral("usb_device_name"), s.printerUsbDeviceName},
                             {QStringLiteral("open_cash_drawer_after_print"), s.openCashDrawerAfterPrint},
                             {QStringLiteral("cash_drawer_open_timing"), s.cashDrawerOpenTiming},
                             {QStringLiteral("enable_label_printing"), s.enableLabelPrinting},
                             {QStringLiteral("label_default_size"), s.labelDefaultSize},
                             {QStringLiteral("label_default_copies"), s.labelDefaultCopies},
                             {QStringLiteral("label_default_paper_type"), s.labelDefaultPaperType},
                             {QStringLiteral("label_show_price"), s.labelShowPrice},
                             {QStringLiteral("label_show_barcode_number"), s.labelShowBarcodeNumber},
                             {QStringLiteral("label_show_barcode_image"), s.labelShowBarcodeImage},
                             {QStringLiteral("label_show_store_name"), s.labelShowStoreName},
                             {QStringLiteral("label_auto_generate_barcode"), s.labelAutoGenerateBarcode}};
    set("printer_settings", QVariant::fromValue(printer));
    return out;
}

QFuture<bool> SharedSettingsPush::push(const StoreSettings& settings) {
    if (!settings.enableBackendSync) return QtFuture::makeReadyFuture(false);
    // The endpoint of the settings just saved, not the stored row.
    const QString endpoint = SyncContextReader::usableEndpoint(settings.apiEndpoint);
    if (endpoint.isEmpty()) return QtFuture::makeReadyFuture(false);
    // The body is serialized before anything asynchronous starts, so the continuations carry their
    // own copy of the text and the caller's settings object need not outlive this call.
    QByteArray json;
    try {
        // A missing tenant or store id becomes an empty string here, which the body then omits.
        json = writeOrdered(body(settings, deps_.session.getBackendTenantId().value_or(QString()),
                                 deps_.session.getBackendStoreId().value_or(QString())))
                   .toUtf8();
    } catch (const std::exception& e) {
        qCDebug(lcSync).noquote() << "Settings push skipped: " + errorText(e);
        return QtFuture::makeReadyFuture(false);
    }
    // QPromise can only be moved, yet both continuations need it, so it is shared and lives as
    // long as one of them holds it.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    deps_.access.ensureBackendAuthToken(endpoint).then(
        guard_.get(), [this, endpoint, json, promise](QFuture<std::optional<QString>> token) {
            std::optional<QString> bearer;
            try {
                // Rethrows a failed token request. The empty catch leaves the bearer unset, so
                // failure, no token and a blank token all take the same exit below.
                bearer = token.result();
            } catch (...) {}
            if (!bearer || bearer->trimmed().isEmpty()) {
                promise->addResult(false);
                promise->finish();
                return;
            }
            // This continuation needs only the promise, so it does not capture the object.
            deps_.api.postJsonText(endpoint, QLatin1String(kPath), json, *bearer)
                .then(guard_.get(), [promise](QFuture<QJsonObject> answer) {
                    bool ok = false;
                    try {
                        // The answer has already finished here, so this does not block; it only
                        // rethrows a stored failure. The content of the answer is not read: a
                        // request that ends without an exception counts as true.
                        answer.waitForFinished();
                        ok = true;
                    } catch (...) {}
                    promise->addResult(ok);
                    promise->finish();
                });
        });
    return future;
}

}  // namespace qpos
