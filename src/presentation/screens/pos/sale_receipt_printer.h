#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "models/store_settings.h"
#include "models/transaction_bundle.h"

namespace qpos {

class PrintService;

// The one call the POS makes to print the receipt of a stored sale, after
// the sale or from the success dialog. The application decides which print
// path answers it (the receipt document through the office print service
// until the reprint-controlled path takes over, which stamps the first print
// and counts later ones as reprints).
class SaleReceiptPrinter {
public:
    enum class Outcome {
        printed,
        failed,    // the job was refused or building it failed (the reason is logged)
        notReady,  // the sale or the store settings cannot be read: the printer needs setting up
    };
    using Done = std::function<void(Outcome)>;

    virtual ~SaleReceiptPrinter() = default;
    // Prints the receipt of the sale and calls `done` once with the outcome,
    // possibly later. Never throws.
    virtual void printSaleReceipt(const QString& saleId, Done done) = 0;
};

// Prints the roll or A4 receipt of the settings through a PrintService as
// the job "receipt_<invoice number>.pdf". The readers give the stored sale
// and the current settings (none when they cannot be read).
class DocumentSaleReceiptPrinter : public SaleReceiptPrinter {
public:
    struct Readers {
        std::function<std::optional<TransactionBundle>(const QString& saleId)> sale;
        std::function<std::optional<StoreSettings>()> settings;
    };
    DocumentSaleReceiptPrinter(Readers readers, PrintService& printService);

    void printSaleReceipt(const QString& saleId, Done done) override;

private:
    Readers readers_;
    PrintService& print_;
};

}  // namespace qpos
