#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "models/invoice_data.h"
#include "models/store_settings.h"
#include "services/documents/invoice_renderer.h"

namespace qpos {

class AppDatabase;

// Builds the sales invoice PDF of a stored sale: reads the sale's stored tax
// breakdown, gathers the InvoiceData and hands it to the renderer with the
// store's invoice title and paper. The taxpayer header (from the BIR
// profile) is given by the caller.
class InvoiceService {
public:
    InvoiceService(AppDatabase& db, const InvoiceRenderer& renderer);

    // The first tax_breakdowns row of the sale, or nothing.
    std::optional<TaxBreakdown> taxBreakdownFor(const QString& transactionId) const;

    InvoiceData invoiceData(const TransactionBundle& bundle, const QString& invoiceType, const StoreSettings& settings,
                            const InvoiceTaxpayerHeader& profile) const;
    QByteArray buildInvoicePdf(const TransactionBundle& bundle, const QString& invoiceType,
                               const StoreSettings& settings, const InvoiceTaxpayerHeader& profile) const;

private:
    AppDatabase& db_;
    const InvoiceRenderer& renderer_;
};

}  // namespace qpos
