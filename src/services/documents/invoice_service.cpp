/*
 * Joins a sale held in memory with its tax breakdown from the database and passes the result to
 * the renderer. buildInvoicePdf goes through invoiceData, so each build queries the breakdown
 * again. The database and the renderer are held by reference and must outlive the service.
 */
#include "services/documents/invoice_service.h"

#include "local_db/app_database.h"

namespace qpos {

InvoiceService::InvoiceService(AppDatabase& db, const InvoiceRenderer& renderer) : db_(db), renderer_(renderer) {}

std::optional<TaxBreakdown> InvoiceService::taxBreakdownFor(const QString& transactionId) const {
    // Ordering by rowid with a limit of 1 makes the choice repeatable: of several rows, the lowest
    // rowid wins.
    const QList<QVariantMap> rows =
        db_.query(QStringLiteral("tax_breakdowns"), {}, QStringLiteral("transaction_id = ?"), {transactionId},
                  QStringLiteral("rowid"), 1);
    if (rows.isEmpty()) return std::nullopt;
    return TaxBreakdown::fromMap(rows.first());
}

InvoiceData InvoiceService::invoiceData(const TransactionBundle& bundle, const QString& invoiceType,
                                        const StoreSettings& settings, const InvoiceTaxpayerHeader& profile) const {
    // A sale without a stored breakdown is passed on as nullopt, not stopped here.
    return InvoiceData::fromTransactionBundle(bundle, profile, settings, invoiceType,
                                              taxBreakdownFor(bundle.transaction.id));
}

QByteArray InvoiceService::buildInvoicePdf(const TransactionBundle& bundle, const QString& invoiceType,
                                           const StoreSettings& settings, const InvoiceTaxpayerHeader& profile) const {
    return renderer_.buildInvoicePdf(settings.invoiceTitle, invoiceData(bundle, invoiceType, settings, profile),
                                     settings.printerPaperSize);
}

}  // namespace qpos
