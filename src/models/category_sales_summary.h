#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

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

// Rows of "category_name", "quantity_sold", "gross_sales" and "net_sales"
// summed into one group per category: names that differ only in surrounding
// blanks are one, a blank or missing name is "Uncategorized". The groups come
// out by net sales, largest first, then by name, their money rounded to the
// centavo.
class CategorySalesGroups {
public:
    void addRow(const QVariantMap& row);
    QList<CategorySalesSummary> take();

private:
    QHash<QString, qsizetype> indexOf_;
    QList<CategorySalesSummary> groups_;
};

}  // namespace qpos
