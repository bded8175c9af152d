/*
 * Prints the receipt, sales invoice or kitchen ticket of a stored sale and keeps the first-print
 * stamps that tell an original from a reprint. print() checks the user, loads the sale and
 * settings and looks up the stamp, then takes one of two ways: an original is printed and stamped
 * here, while a reprint goes to reprintDocument with the same printing closure. Refusals and
 * caught failures reach the caller as a PrintOutcome through the done callback. The loaded sale
 * and settings are shared with the closure, because a reprint may print after print() has
 * returned.
 */
#include "services/sale_document_printer.h"

#include "models/bir_profile.h"
#include "platform/print_service.h"
#include "repositories/reprint_repository.h"
#include "services/documents/receipt_pdf_service.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

using Status = PrintOutcome::Status;

}  // namespace

InvoiceTaxpayerHeader taxpayerHeaderOf(const BirProfile& p) {
    InvoiceTaxpayerHeader h;
    h.registeredBusinessName = p.registeredBusinessName;
    h.tradeName = p.tradeName;
    h.tin = p.tin;
    h.branchCode = p.branchCode;
    // A branch address of nothing but spaces counts as missing, and the registered address takes
    // its place.
    h.branchAddress = p.branchAddress.trimmed().isEmpty() ? p.registeredAddress : p.branchAddress;
    h.machineIdentificationNumber = p.machineIdentificationNumber;
    h.terminalSerialNumber = p.terminalSerialNumber;
    h.invoiceFooterNotes = p.invoiceFooterNotes;
    return h;
}

SaleDocumentPrinter::SaleDocumentPrinter(Dependencies deps) : deps_(std::move(deps)) {}

QString SaleDocumentPrinter::now() const {
    return isoTimestamp((deps_.clock ? *deps_.clock : Clock::system()).nowDateTime());
}

// The text is the key for reading and writing a stamp and for naming a reprint's subject; changing
// one would cut a document off from the stamps already stored under it.
QString SaleDocumentPrinter::documentType(SaleDocumentKind kind) {
    switch (kind) {
    case SaleDocumentKind::receipt: return QStringLiteral("receipt");
    case SaleDocumentKind::invoice: return QStringLiteral("invoice");
    case SaleDocumentKind::kitchenTicket: break;
    }
    return QStringLiteral("kitchen_ticket");
}

// E.g. invoice number SI-1 gives "receipt_SI-1.pdf", "sales_invoice_SI-1.pdf" or "kot_SI-1.pdf".
QString SaleDocumentPrinter::jobName(SaleDocumentKind kind, const QString& invoiceNumber) {
    switch (kind) {
    case SaleDocumentKind::receipt: return QStringLiteral("receipt_") + invoiceNumber + QStringLiteral(".pdf");
    case SaleDocumentKind::invoice: return QStringLiteral("sales_invoice_") + invoiceNumber + QStringLiteral(".pdf");
    case SaleDocumentKind::kitchenTicket: break;
    }
    return QStringLiteral("kot_") + invoiceNumber + QStringLiteral(".pdf");
}

// A missing stamp and an empty one both mean "not printed yet". Kitchen tickets answer before the
// lookup, since print() stamps none of them.
bool SaleDocumentPrinter::nextPrintIsReprint(const QString& saleId, SaleDocumentKind kind) {
    if (kind == SaleDocumentKind::kitchenTicket) return false;
    const auto stamped = deps_.stamps.originalPrintedAt(saleId, documentType(kind));
    return stamped && !stamped->isEmpty();
}

doc::Document SaleDocumentPrinter::build(SaleDocumentKind kind, const TransactionBundle& sale,
                                         const StoreSettings& settings, bool reprint) const {
    const ReceiptPdfService receipts;
    switch (kind) {
    case SaleDocumentKind::receipt: return receipts.receiptDocument(sale, settings, reprint);
    case SaleDocumentKind::invoice:
        // Thrown while the document is being built, so for an original it lands in print()'s catch
        // and the user sees the invoice failure text.
        if (!deps_.invoiceDocument) throw AppError::state(QStringLiteral("No sales invoice renderer."));
        return deps_.invoiceDocument(sale, reprint ? QStringLiteral("reprint") : QStringLiteral("normal"), settings);
    case SaleDocumentKind::kitchenTicket: break;
    }
    return receipts.kotDocument(sale, settings);
}

void SaleDocumentPrinter::print(const QString& saleId, SaleDocumentKind kind, Done done,
                                std::shared_ptr<PrintService> via) {
    // Holds `done` by reference, so it serves only the outcomes known before print() returns; the
    // reprint branch moves `done` away and must not use this afterwards.
    const auto finish = [&done](const PrintOutcome& out) {
        if (done) done(out);
    };
    const std::optional<User> user = deps_.currentUser ? deps_.currentUser() : std::nullopt;
    if (!user || user->id.trimmed().isEmpty())
        return finish(PrintOutcome::make(Status::refused, QString::fromUtf8(kSignInRequired)));

    const QString failure = QString::fromUtf8(kind == SaleDocumentKind::invoice ? kInvoiceFailed : kReceiptFailed);
    std::optional<TransactionBundle> sale;
    std::optional<StoreSettings> settings;
    bool reprint = false;
    try {
        sale = deps_.loadSale ? deps_.loadSale(saleId) : std::nullopt;
        if (!sale) return finish(PrintOutcome::make(Status::refused, QString::fromUtf8(kSaleNotFound)));
        settings = deps_.settings ? deps_.settings() : std::nullopt;
        if (!settings) return finish(PrintOutcome::make(Status::refused, QString::fromUtf8(kNotConfigured)));
        if (kind == SaleDocumentKind::invoice && !settings->invoicePrintPreviewEnabled)
            return finish(PrintOutcome::make(Status::refused, QString::fromUtf8(kInvoicePreviewDisabled)));
        // Inside the try, so a failed stamp lookup ends the print instead of letting a reprint
        // pass as an original.
        reprint = nextPrintIsReprint(sale->transaction.id, kind);
    } catch (const std::exception& e) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("Sale document print failed: ") + errorText(e);
        return finish(PrintOutcome::make(Status::failed, failure));
    }
    auto bundle = std::make_shared<const TransactionBundle>(std::move(*sale));
    auto shown = std::make_shared<const StoreSettings>(std::move(*settings));
    // Captures `via` by value to keep the target alive, but `this` as a plain pointer: the printer
    // must outlive a reprint still waiting for its authorisation.
    auto printIt = [this, kind, bundle, shown, reprint, via] {
        PrintService& target = via ? *via : deps_.printer;
        return target.printDocument(jobName(kind, bundle->transaction.invoiceNumber),
                                    [&] { return build(kind, *bundle, *shown, reprint); });
    };
    if (reprint) {
        const PosTransaction& sold = bundle->transaction;
        const ReprintSubject subject{documentType(kind), sold.invoiceNumber, sold.branchId.value_or(QString()),
                                     sold.terminalId.value_or(QString())};
        // Copied out of deps_, so the callback below needs nothing from this object.
        const std::function<void()> recorded = deps_.recorded;
        reprintDocument(deps_.reprints, deps_.authorizer, subject, user, printIt, failure,
                        [recorded, done = std::move(done)](const PrintOutcome& out) {
                            if (out.printed() && recorded) recorded();
                            if (done) done(out);
                        });
        return;
    }

    bool printed = false;
    try {
        printed = printIt();
    } catch (const std::exception& e) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("Sale document print failed: ") + errorText(e);
        return finish(PrintOutcome::make(Status::failed, failure));
    }
    // Leaves before the stamp, so the next attempt still counts as the original.
    if (!printed) return finish(PrintOutcome::make(Status::cancelled));
    try {
        if (kind != SaleDocumentKind::kitchenTicket &&
            deps_.stamps.stampOriginalPrint(bundle->transaction.id, now(), documentType(kind)) && deps_.recorded)
            deps_.recorded();
    } catch (const std::exception& e) {
        // The paper is out; what failed is the trace of it, which the user must know.
        qCWarning(lcPlatform).noquote() << QStringLiteral("Printed document not stamped: ") + errorText(e);
        return finish(PrintOutcome::make(Status::failed, QString::fromUtf8(kPrintedNotRecorded) + errorText(e)));
    }
    finish(PrintOutcome::make(Status::printed));
}

}  // namespace qpos
