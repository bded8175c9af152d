#pragma once

#include <QString>

// How a stored sale enters the sums of the sales reports of the pack, as the
// readings count it (models/sales_figures.h decides which statuses count and
// what share of a sale remains): a counted sale (completed, or partly
// refunded) at the share of it that remains, with what its refunds took back
// among the refunds; a voided or a refunded sale whole, in its own column
// only; any other (held, unpaid) nowhere. Goods are never refunded: a counted
// sale's items count whole. The status is read trimmed and in any letter
// case, a missing one as "completed" (as the sale record reads it).
//
// A report with a text filter streams whole sales and adds each through a
// SaleTake; the same report for dates only is summed by the database through
// the SQL below. Both are written from this one rule, so they add the same
// amounts.
namespace qpos::reportcount {

enum class SaleCount { none = 0, counted = 1, voided = 2, refunded = 3 };

SaleCount saleCountOf(const QString& status);

// One sale's part in a report's sums. A part that does not apply is 0, so a
// sum may add every part of every sale.
class SaleTake {
public:
    // `share`: of a counted sale, the part of it that remains (1 when whole).
    SaleTake(SaleCount kind, double share) : kind_(kind), share_(share) {}
    SaleTake(const QString& status, double share) : SaleTake(saleCountOf(status), share) {}

    bool counted() const { return kind_ == SaleCount::counted; }
    // An amount of a counted sale (its total, VAT, discount, a line's money)
    // at the share that remains.
    double countedPart(double amount) const { return counted() ? amount * share_ : 0; }
    // A counted sale's goods: whole.
    double countedWhole(double quantity) const { return counted() ? quantity : 0; }
    double voidedPart(double grandTotal) const { return kind_ == SaleCount::voided ? grandTotal : 0; }
    // A refunded sale whole; what the refunds took back of a counted one.
    double refundedPart(double grandTotal) const {
        return kind_ == SaleCount::refunded ? grandTotal : counted() ? grandTotal * (1 - share_) : 0;
    }
    bool countsAsVoid() const { return kind_ == SaleCount::voided; }
    // Refunded, or counted with something taken back.
    bool countsAsRefund() const { return kind_ == SaleCount::refunded || (counted() && share_ < 1); }

private:
    SaleCount kind_;
    double share_;
};

// ---- The same rule in SQL, over the sale `t` -------------------------------

// The sale's SaleCount as a number: 1 counted, 2 voided, 3 refunded, 0 other.
const QString& countSql();
// The share of the sale that counts (1 unless partly refunded).
const QString& shareSql();
// The two select-list columns the sums below read: `c`, the count number,
// and `sh`, the share of a counted sale (null for any other).
const QString& takeColumns();
// SaleTake's parts summed over rows holding `c` and `sh` (each argument is an
// expression over those rows) as TOTAL adds them: countedPart, voidedPart
// and refundedPart.
QString countedTotal(const QString& amount);
QString voidedTotal(const QString& grandTotal);
QString refundedTotal(const QString& grandTotal);
// The sales counted, voided and counted as refunds over such rows, as the
// select-list columns `n`, `voids` and `refunds`.
const QString& takeCounts();

// Whether the sale counts (the condition the readings select their sales
// by; a sale stored without a status is not among them).
const QString& countedSql();
// Whether the sale is stored plainly completed: counted whole, its share 1.
const QString& wholeSql();

}  // namespace qpos::reportcount
