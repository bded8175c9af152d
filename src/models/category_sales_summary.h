#pragma once

#include <QString>

namespace qpos {

// The sales of one item category over a set of sales: the quantity sold, the
// gross sales (price times quantity, before line discounts) and the net sales
// (the lines' totals, after them).
struct CategorySalesSummary {
    QString categoryName{};
    double quantitySold = 0;
    double grossSales = 0;
    double netSales = 0;

    bool operator==(const CategorySalesSummary&) const = default;
};

}  // namespace qpos
