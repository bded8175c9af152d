/*
 * Sums sales rows into one group per category, then hands the groups out rounded and sorted.
 * addRow finds a group through a hash from name to list position, which holds until take reorders
 * the list and gives it away.
 */
#include "models/category_sales_summary.h"

#include <algorithm>

#include "models/detail/sale_values.h"
#include "utils/app_formatters.h"
#include "utils/number_text.h"

namespace qpos {

void CategorySalesGroups::addRow(const QVariantMap& row) {
    const QVariant name = row.value(QStringLiteral("category_name"));
    QString key = name.isNull() ? QString() : name.toString().trimmed();
    if (key.isEmpty()) key = QStringLiteral("Uncategorized");
    auto found = indexOf_.constFind(key);
    if (found == indexOf_.cend()) {
        // The size before the append is the new group's position, so the insert must come first.
        found = indexOf_.insert(key, groups_.size());
        groups_.append(CategorySalesSummary{.categoryName = key});
    }
    CategorySalesSummary& g = groups_[*found];
    g.quantitySold += detail::sale::numberOf(row.value(QStringLiteral("quantity_sold")));
    g.grossSales += detail::sale::numberOf(row.value(QStringLiteral("gross_sales")));
    g.netSales += detail::sale::numberOf(row.value(QStringLiteral("net_sales")));
}

QList<CategorySalesSummary> CategorySalesGroups::take() {
    // Money to the centavo, quantities freed of the noise of binary addition.
    for (CategorySalesSummary& g : groups_) {
        // Rounding comes before the sort, so groups equal to the centavo are ordered by name.
        g.grossSales = roundMoney(g.grossSales);
        g.netSales = roundMoney(g.netSales);
        // A sum of 0.1 and 0.2, held as 0.30000000000000004, comes out as 0.3.
        g.quantitySold = roundToPlaces(g.quantitySold, 6);
    }
    std::sort(groups_.begin(), groups_.end(), [](const CategorySalesSummary& a, const CategorySalesSummary& b) {
        if (a.netSales != b.netSales) return a.netSales > b.netSales;
        return a.categoryName < b.categoryName;
    });
    // The stored positions refer to the list leaving here, so the index must be emptied with it.
    indexOf_.clear();
    return std::move(groups_);
}

}  // namespace qpos
