/*
 * Reads a stored sale and the store settings through injected readers, has the print service print
 * the receipt PDF built from them, and reports the result as one outcome, with refusals and
 * exceptions written to the sales log.
 */
#include "presentation/screens/pos/sale_receipt_printer.h"

#include "platform/print_service.h"
#include "services/documents/receipt_pdf_service.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"

namespace qpos {

DocumentSaleReceiptPrinter::DocumentSaleReceiptPrinter(Readers readers, PrintService& printService)
    : readers_(std::move(readers)), print_(printService) {}

void DocumentSaleReceiptPrinter::printSaleReceipt(const QString& saleId, Done done) {
    Outcome outcome = Outcome::failed;
    try {
        const std::optional<TransactionBundle> bundle = readers_.sale ? readers_.sale(saleId) : std::nullopt;
        const std::optional<StoreSettings> settings = readers_.settings ? readers_.settings() : std::nullopt;
        // A reader that is not set counts like one that finds nothing: no job is started.
        if (!bundle || !settings) {
            outcome = Outcome::notReady;
        } else {
            const QString job = QStringLiteral("receipt_") + bundle->transaction.invoiceNumber + QStringLiteral(".pdf");
            // The builder borrows bundle and settings by reference, so it must run before
            // printDocument returns.
            const bool printed = print_.printDocument(
                job, [&] { return ReceiptPdfService().receiptDocument(*bundle, *settings); });
            if (!printed) qCWarning(lcSales).noquote() << QStringLiteral("Receipt print job refused: ") + job;
            outcome = printed ? Outcome::printed : Outcome::failed;
        }
    } catch (const std::exception& e) {
        qCWarning(lcSales).noquote() << QStringLiteral("Receipt print failed for ") + saleId + QStringLiteral(": ") +
                                            errorText(e);
        outcome = Outcome::failed;
    }
    if (done) done(outcome);
}

}  // namespace qpos
