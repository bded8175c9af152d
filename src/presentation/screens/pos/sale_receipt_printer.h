#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace qpos {

// The one call the POS makes to print the receipt of a stored sale, after
// the sale or from the success dialog. The application answers it with the
// one print path of a sale, which stamps the first print and counts later
// ones as reprints.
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

}  // namespace qpos
