/*
 * Shows one stored sale as a receipt and sends its documents to print or to a PDF file. open()
 * loads the sale and emits changed; the preview, notes and prints then work from that copy and
 * stay empty or refused without one. Settings are asked for again at each use, so a preview
 * follows the current paper and template. Prints and exports meet in print(), whose callback emits
 * changed after a successful print, because the next copy then counts as a reprint.
 */
#include "viewmodels/receipt_preview_viewmodel.h"

#include <QPointer>

#include "platform/print_service.h"
#include "services/documents/receipt_logo_store.h"
#include "services/documents/receipt_pdf_service.h"
#include "utils/app_formatters.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"
#include "utils/responsive.h"

namespace qpos {

namespace receipt_preview_rules {

// The lookup is exact and case-sensitive. "standard" has no entry of its own and gets its label
// from the fallback, as an unknown name does.
QString templateLabel(const QString& receiptTemplate) {
    static const QHash<QString, QString> labels{{QStringLiteral("compact"), QStringLiteral("Compact")},
                                                {QStringLiteral("detailed"), QStringLiteral("Detailed")},
                                                {QStringLiteral("premium"), QStringLiteral("Premium")},
                                                {QStringLiteral("a4_service"), QStringLiteral("A4 Service Invoice")},
                                                {QStringLiteral("a4_computer"), QStringLiteral("A4 Computer Shop")},
                                                {QStringLiteral("a4_detailed"), QStringLiteral("A4 Detailed Invoice")},
                                                {QStringLiteral("a4_sales"), QStringLiteral("A4 Sales Receipt")}};
    return labels.value(receiptTemplate, QStringLiteral("Standard"));
}

bool isA4(const std::optional<StoreSettings>& settings) {
    return settings && settings->printerPaperSize.trimmed().toLower() == QLatin1String("a4");
}

// Paper is tested before template, so a roll template left in the settings is not named on A4.
// Without settings the text is "Standard Template".
QString chipText(const std::optional<StoreSettings>& settings) {
    if (isA4(settings)) return QStringLiteral("A4 / Bondpaper Preview");
    return templateLabel(settings ? settings->receiptTemplate : QStringLiteral("standard")) +
           QStringLiteral(" Template");
}

// The mode is compared exactly; any value but that one, even an empty one, still offers the
// ticket. Missing settings offer none.
bool offersKitchenTicket(const std::optional<StoreSettings>& settings) {
    return settings && settings->enableKitchenDisplay && settings->kitchenOutputMode != QLatin1String("kitchen_device");
}

bool actionsUnderReceipt(int width) { return Responsive::isTablet(width); }

std::optional<QString> saleIdFromArgument(const QVariant& argument) {
    // The type is checked first because QVariant would convert other values too: a number 42 would
    // otherwise become the id "42".
    if (argument.typeId() == QMetaType::QString) {
        const QString id = argument.toString().trimmed();
        if (!id.isEmpty()) return id;
        return std::nullopt;
    }
    if (argument.typeId() == QMetaType::QVariantMap) {
        const QVariant id = argument.toMap().value(QStringLiteral("transactionId"));
        // The id inside the map must itself be a text; it is trimmed like a plain argument, so "
        // S1 " gives "S1".
        if (id.typeId() == QMetaType::QString && !id.toString().trimmed().isEmpty()) return id.toString().trimmed();
    }
    return std::nullopt;
}

// The checks run from cheap to costly: the logo file is read only once a path is set and the
// chosen layout would draw it.
QString logoNotice(const StoreSettings& settings) {
    const QString path = settings.receiptLogoPath.trimmed();
    if (path.isEmpty()) return {};
    // On A4 the roll template plays no part, so "compact" suppresses the logo on roll paper only.
    const bool drawsLogo = ReceiptPdfService::isA4Paper(settings.printerPaperSize) ||
                           ReceiptPdfService::_thermalTemplate(settings.receiptTemplate) != QLatin1String("compact");
    if (!drawsLogo) return {};
    const ReceiptLogoStore::Read logo = ReceiptLogoStore::read(path);
    if (logo.image) return {};
    if (logo.missing) return QStringLiteral("Receipt preview logo skipped; file missing: ") + path;
    return QStringLiteral("Receipt preview logo skipped: ") + logo.problem;
}

QString partnerMarkupText(const PosTransaction& sale) {
    // Written as a negated comparison so that a NaN amount also gives an empty text.
    if (!(sale.partnerMarkupAmount > 0)) return {};
    return AppFormatters::currency(sale.partnerMarkupAmount) + QStringLiteral(" (") +
           AppFormatters::quantity(sale.partnerMarkupPercent) + QStringLiteral("%)");
}

}  // namespace receipt_preview_rules

// Each dependency may be left empty and is tested before use. The printer is a plain pointer that
// is not owned, so it must outlive this object.
ReceiptPreviewViewModel::ReceiptPreviewViewModel(Dependencies deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {}

void ReceiptPreviewViewModel::open(const QString& saleId) {
    saleId_ = saleId;
    // Cleared before loading, so a failed load cannot leave the previous sale on screen under the
    // new id.
    sale_.reset();
    try {
        if (deps_.loadSale && !saleId.isEmpty()) sale_ = deps_.loadSale(saleId);
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << QStringLiteral("Receipt preview could not load the sale: ") + errorText(e);
    }
    // Emitted after a failure as well, so that listeners drop the old receipt.
    emit changed();
}

std::optional<StoreSettings> ReceiptPreviewViewModel::settings() const {
    return deps_.settings ? deps_.settings() : std::nullopt;
}

// Asked of the printer each time rather than stored, since a print changes the answer.
bool ReceiptPreviewViewModel::nextPrintIsReprint() const {
    return sale_ && deps_.printer && deps_.printer->nextPrintIsReprint(sale_->transaction.id);
}

// A rendering failure is logged and ends as no document, which previewPages turns into an empty
// list, so exceptions from rendering do not reach the screen.
std::optional<doc::Document> ReceiptPreviewViewModel::previewDocument() const {
    if (!sale_) return std::nullopt;
    try {
        const StoreSettings s = settings().value_or(StoreSettings{});
        return ReceiptPdfService().receiptDocument(*sale_, s, nextPrintIsReprint());
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << QStringLiteral("Receipt preview could not render: ") + errorText(e);
        return std::nullopt;
    }
}

QList<QImage> ReceiptPreviewViewModel::previewPages(double dpi) const {
    const std::optional<doc::Document> document = previewDocument();
    return document ? document->toImages(dpi) : QList<QImage>{};
}

QString ReceiptPreviewViewModel::logoNotice() const {
    if (!sale_) return {};
    const QString notice = receipt_preview_rules::logoNotice(settings().value_or(StoreSettings{}));
    if (!notice.isEmpty()) qCDebug(lcUi).noquote() << notice;
    return notice;
}

QString ReceiptPreviewViewModel::partnerMarkupText() const {
    return sale_ ? receipt_preview_rules::partnerMarkupText(sale_->transaction) : QString();
}

// Differs from printReceipt only in the print service handed along.
void ReceiptPreviewViewModel::exportReceipt(const QString& path, Done done) {
    print(SaleDocumentKind::receipt, std::move(done), std::make_shared<PdfPathPrintService>(path));
}

QString ReceiptPreviewViewModel::exportFileName() const {
    return SaleDocumentPrinter::jobName(SaleDocumentKind::receipt,
                                        sale_ ? sale_->transaction.invoiceNumber : QString());
}

// Without a sale or a printer, `done` is still called, at once and with a refused outcome, so a
// caller waiting for an answer gets one.
void ReceiptPreviewViewModel::print(SaleDocumentKind kind, Done done, std::shared_ptr<PrintService> via) {
    if (!sale_ || !deps_.printer) {
        PrintOutcome none;
        none.status = PrintOutcome::Status::refused;
        if (done) done(none);
        return;
    }
    // The print dialogs wait in a loop of their own; this object may be gone after them.
    QPointer<ReceiptPreviewViewModel> self(this);
    deps_.printer->print(
        sale_->transaction.id, kind,
        [self, done = std::move(done)](const PrintOutcome& out) {
            if (!self) return;
            // A first print turns the next one into a reprint: the preview follows.
            if (out.printed()) emit self->changed();
            // Checked a second time because a slot connected to changed() may have deleted this
            // object. Listeners hear of the print before `done` does.
            if (self && done) done(out);
        },
        std::move(via));
}

}  // namespace qpos
