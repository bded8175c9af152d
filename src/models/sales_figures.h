#pragma once

#include <QList>
#include <QString>

// What a stored sale counts for in the figures of the day: the readings, the
// shift totals, the VAT report and the sales reports all count a sale through
// these, so that they always agree.
//
// A sale counts while its trimmed, lower-cased status is "completed" or
// "partially_refunded". A completed sale counts whole. A partly refunded sale
// counts at what remains of it: its grand total less every refund recorded
// against it, kept between 0 and the grand total. Its amounts (gross,
// discount, VAT, payments) count at the same share of themselves.
namespace qpos::sales_figures {

inline constexpr const char* kCompleted = "completed";
inline constexpr const char* kPartiallyRefunded = "partially_refunded";

// Whether a sale of this status counts in the figures.
bool counts(const QString& status);

// What remains of a sale of `grandTotal` after `refunded`: the difference,
// kept between 0 and the grand total. A grand total of 0 or less has nothing
// to refund and remains as it is.
double remainingAmount(double grandTotal, double refunded);
// remainingAmount as a share of the grand total (1 for a grand total of 0 or
// less): the factor every amount of the sale counts at.
double remainingShare(double grandTotal, double refunded);

// Shares out `centavos` over parts in proportion to their weights, in whole
// centavos that add up to it exactly: each part gets the whole centavos of
// its proportional share, and the centavos left go one each to the parts
// with the largest remainders (the earlier part on a tie). Weights that are
// not positive get nothing; with none positive, the first part takes all.
QList<qint64> shareOutCentavos(qint64 centavos, const QList<double>& weights);

// ---- the same rules in SQL, over the sale aliased `t` -------------------

// The condition of a counted sale.
const QString& countedSql();
// The total refunded so far of the sale.
const QString& refundedSql();
// The share of the sale that still counts: 1 unless it is partly refunded,
// then remainingShare over its refunds. Multiply an amount of the sale by it.
const QString& remainingShareSql();

}  // namespace qpos::sales_figures
