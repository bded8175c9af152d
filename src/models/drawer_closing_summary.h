#pragma once

#include <QString>

namespace qpos {

// What one cashier took in over a period: the number of sales counted and
// their amounts, split into cash and everything else (cards, e-wallets,
// customer credit).
struct DrawerClosingSummary {
    QString cashierName{};
    int transactionCount = 0;
    double totalSales = 0;
    double cashSales = 0;
    double nonCashSales = 0;

    bool operator==(const DrawerClosingSummary&) const = default;
};

}  // namespace qpos
