#pragma once
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/product.h"
#include "repositories/inventory_repository.h"
#include "services/documents/stock_report_document.h"

namespace qpos {

// The rules of the inventory screen's stock report and overview, free of
// widgets so they can be tested as tables.
namespace stock_report {

enum class Filter { all, low, out };
enum class Range { today, yesterday, weekly, monthly };

QString chipLabel(Range range);
// The label used in the CSV header and the printout ("This Week", …).
QString periodLabel(Range range);

// [start, end) in local time.
struct DateWindow {
    QDateTime start;
    QDateTime end;
};
DateWindow windowFor(Range range, const QDateTime& now);

using Totals = InventoryRepository::MovementTotals;

// One row of the report (shared with its A4 printout).
using Row = StockReportRow;

inline const QString kProductSection = QStringLiteral("Product");
inline const QString kIngredientSection = QStringLiteral("Coffee Ingredient");

using Ingredient = InventoryRepository::IngredientStock;

Row productRow(const Product& product, const Totals& totals);
// An ingredient's own tracking switch is not consulted.
Row ingredientRow(const Ingredient& ingredient, const Totals& totals);
// One row per product in list order, then one per active ingredient, with
// the period totals by id, then narrowed by the filter chip.
QList<Row> buildRows(Filter filter, const QList<Product>& products, const QHash<QString, Totals>& totals,
                     const QList<Ingredient>& ingredients = {}, const QHash<QString, Totals>& ingredientTotals = {});
// The ingredient rule of the search: kept when the trimmed, lower-cased
// search is empty or in the lower-cased name, and only under "All".
QList<Ingredient> filterIngredients(const QList<Ingredient>& ingredients, const QString& search,
                                    const QString& category);

struct Counts {
    int items = 0;
    int available = 0;
    int low = 0;
    int out = 0;
};
Counts countRows(const QList<Row>& rows);

// The CSV of the rows: every cell quoted, text cells guarded against
// formulas, "\n" between lines and none after the last.
QByteArray csv(const QList<Row>& rows, Range range);
QString csvFileName(const QDate& today);

// The receipt-printer lines of the printout.
QString printableLine(const Row& row);
QStringList printLines(const QString& storeName, Range range, const QDateTime& now, const QList<Row>& rows);

// The search and category rule of the inventory screen.
QString categoryLabel(const Product& product);
bool productPasses(const Product& product, const QString& search, const QString& category);
QList<Product> filterProducts(const QList<Product>& products, const QString& search, const QString& category);
// "All" first, then the distinct names in code-unit order.
QStringList categoryOptions(const QStringList& categoryNames, const QList<Product>& products);

// The "Inventory Summary" tiles over the filtered products.
struct Overview {
    int totalProducts = 0;
    int activeProducts = 0;
    int lowStock = 0;       // tracked, at or below the level (out of stock included)
    int outOfStock = 0;     // tracked, at or below 0
    double stockValue = 0;  // cost × stock over every product, tracked or not
};
Overview overview(const QList<Product>& products);

// Everything the inventory screen derives from its inputs at a rebuild.
struct PageInputs {
    const QList<Product>* products = nullptr;  // the catalogue as loaded
    QStringList categoryNames;
    QString search;
    QString category = QStringLiteral("All");
    std::optional<int> itemLimit = 20;  // none: all
    Filter filter = Filter::all;
    const QHash<QString, Totals>* productTotals = nullptr;
    QList<Ingredient> ingredients;  // empty when the coffee shop is off for the user
    const QHash<QString, Totals>* ingredientTotals = nullptr;
    const QList<Product>* lowStock = nullptr;
};
struct Page {
    QStringList categoryOptions;
    QList<Product> filtered;  // search and category applied
    QList<Product> shown;     // filtered, cut to the item limit
    Overview overview;        // over the filtered products
    QList<Row> reportRows;    // cut to the item limit
    int reportTotal = 0;      // rows before the cut
    QList<Product> lowStock;  // filtered and cut
};
Page buildPage(const PageInputs& in);

template <typename T>
QList<T> cut(const QList<T>& list, std::optional<int> limit) {
    if (!limit || list.size() <= *limit) return list;
    return list.mid(0, qMax(0, *limit));
}

// The narrow layout (tab row, one section) is used below this window width.
constexpr int kWideWidth = 600;
int productGridColumns(int availableWidth);

}  // namespace stock_report
}  // namespace qpos
