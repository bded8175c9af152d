/*
 * Computes what the inventory screen shows and exports: filtered products, summary figures, report
 * rows, CSV text and receipt lines. buildPage is the main path: it narrows the catalogue by search
 * and category, builds rows with a stock status from the result, and cuts the lists to the item
 * limit last, so that totals cover more than what is displayed. The CSV and print functions take
 * finished rows and a range that only supplies labels. Nothing is kept between calls; all input
 * arrives as arguments.
 */
#include "viewmodels/stock_report.h"

#include <QSet>
#include <algorithm>

#include "utils/app_formatters.h"
#include "utils/csv_text.h"
#include "utils/money.h"

namespace qpos::stock_report {

QString chipLabel(Range range) {
    switch (range) {
    case Range::today: return QStringLiteral("Today");
    case Range::yesterday: return QStringLiteral("Yesterday");
    case Range::weekly: return QStringLiteral("Weekly");
    case Range::monthly: return QStringLiteral("Monthly");
    }
    return {};
}

QString periodLabel(Range range) {
    switch (range) {
    case Range::weekly: return QStringLiteral("This Week");
    case Range::monthly: return QStringLiteral("This Month");
    default: return chipLabel(range);
    }
}

// The end is the first midnight after the period, so neighbouring windows meet without
// overlapping: yesterday ends exactly where today starts, and a movement at that midnight belongs
// to today alone.
DateWindow windowFor(Range range, const QDateTime& now) {
    const QDate day = now.date();
    const auto midnight = [](const QDate& d) { return QDateTime(d, QTime(0, 0)); };
    switch (range) {
    case Range::today: return {midnight(day), midnight(day.addDays(1))};
    case Range::yesterday: return {midnight(day.addDays(-1)), midnight(day)};
    case Range::weekly: {
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so Sunday goes back 6 days.
        // Wednesday the 15th goes back 2 to Monday the 13th, and the window ends at midnight on
        // the 20th.
        const QDate monday = day.addDays(-(day.dayOfWeek() - 1));
        return {midnight(monday), midnight(monday.addDays(7))};
    }
    case Range::monthly: {
        // Stepping a month from the 1st never meets a missing day, and December rolls over into
        // January of the next year.
        const QDate first(day.year(), day.month(), 1);
        return {midnight(first), midnight(first.addMonths(1))};
    }
    }
    return {};
}

namespace {
// Out of stock is tested first, so at most one flag is set. With a level of 5, a stock of 0 or -2
// is out, 5 is low and 5.5 is available.
void setLevelStatus(Row& row) {
    if (row.stock <= 0) {
        row.status = QStringLiteral("Out of Stock");
        row.out = true;
    } else if (row.stock <= row.lowStockLevel) {
        row.status = QStringLiteral("Low Stock");
        row.low = true;
    } else {
        row.status = QStringLiteral("Available");
    }
}

// Because a row never has both flags set, the low chip leaves out rows that are out of stock.
bool keptBy(Filter filter, const Row& row) {
    return filter == Filter::all || (filter == Filter::low && row.low) || (filter == Filter::out && row.out);
}
}  // namespace

Row productRow(const Product& p, const Totals& totals) {
    Row row;
    row.section = kProductSection;
    row.name = p.name;
    row.category = p.categoryName.isEmpty() ? QStringLiteral("Uncategorized") : p.categoryName;
    row.unit = p.unit;
    row.stock = p.stockQty;
    row.lowStockLevel = p.lowStockLevel;
    row.stockIn = totals.stockIn;
    row.stockOut = totals.stockOut;
    // An untracked product skips the level test, so neither flag is set, whatever its quantity.
    if (!p.trackStockQuantity)
        row.status = QStringLiteral("Not Tracked");
    else
        setLevelStatus(row);
    return row;
}

Row ingredientRow(const Ingredient& ingredient, const Totals& totals) {
    Row row;
    row.section = kIngredientSection;
    row.name = ingredient.name;
    row.category = QStringLiteral("Coffee Shop");
    row.unit = ingredient.unit;
    row.stock = ingredient.stockQty;
    row.lowStockLevel = ingredient.lowStockLevel;
    row.stockIn = totals.stockIn;
    row.stockOut = totals.stockOut;
    setLevelStatus(row);
    return row;
}

QList<Row> buildRows(Filter filter, const QList<Product>& products, const QHash<QString, Totals>& totals,
                     const QList<Ingredient>& ingredients, const QHash<QString, Totals>& ingredientTotals) {
    QList<Row> rows;
    rows.reserve(products.size() + ingredients.size());
    for (const Product& p : products) {
        // value() yields default-constructed totals for an id without movements, so such a product
        // still gets its row.
        Row row = productRow(p, totals.value(p.id));
        if (keptBy(filter, row)) rows.append(std::move(row));
    }
    for (const Ingredient& i : ingredients) {
        if (!i.isActive) continue;
        Row row = ingredientRow(i, ingredientTotals.value(i.id));
        if (keptBy(filter, row)) rows.append(std::move(row));
    }
    return rows;
}

QList<Ingredient> filterIngredients(const QList<Ingredient>& ingredients, const QString& search,
                                    const QString& category) {
    // Ingredients have no product category, so choosing a specific one drops them all.
    if (category != QLatin1String("All")) return {};
    const QString q = search.trimmed().toLower();
    QList<Ingredient> out;
    for (const Ingredient& i : ingredients)
        if (q.isEmpty() || i.name.toLower().contains(q)) out.append(i);
    return out;
}

// Untracked rows count as items only, so the other three counts need not add up to items: one row
// of each status gives 4 items and 1 each of available, low and out.
Counts countRows(const QList<Row>& rows) {
    Counts c;
    for (const Row& r : rows) {
        ++c.items;
        // Matches the displayed text, so a change to that wording in setLevelStatus must be made
        // here too.
        if (r.status == QLatin1String("Available")) ++c.available;
        if (r.low) ++c.low;
        if (r.out) ++c.out;
    }
    return c;
}

QByteArray csv(const QList<Row>& rows, Range range) {
    const QString period = periodLabel(range);
    // The guard has to see the raw text; after quoting, each cell would begin with a quote mark.
    // Numbers bypass it, so a stock of -3 is only formatted and quoted.
    const auto text = [](const QString& t) { return quoteCsvCell(guardCsvText(t)); };
    const auto number = [](double v) { return quoteCsvCell(AppFormatters::quantity(v)); };
    QStringList lines;
    QStringList header;
    for (const QString& h :
         {QStringLiteral("Section"), QStringLiteral("Name"), QStringLiteral("Category"), QStringLiteral("Unit"),
          QStringLiteral("Stock Qty"), period + QStringLiteral(" Stock In"), period + QStringLiteral(" Stock Out"),
          QStringLiteral("Low Stock Level"), QStringLiteral("Status")})
        header << text(h);
    lines << header.join(QLatin1Char(','));
    for (const Row& r : rows) {
        // The cell order must follow the header list above, as nothing else ties a value to its
        // column.
        lines << QStringList{text(r.section), text(r.name),      text(r.category),   text(r.unit),
                             number(r.stock), number(r.stockIn), number(r.stockOut), number(r.lowStockLevel),
                             text(r.status)}
                     .join(QLatin1Char(','));
    }
    return lines.join(QLatin1Char('\n')).toUtf8();
}

QString csvFileName(const QDate& today) {
    return QStringLiteral("inventory_report_%1.csv").arg(today.toString(QStringLiteral("yyyy-MM-dd")));
}

QString printableLine(const Row& r) {
    // The multi-argument arg() replaces all markers in one pass, so a name that itself contains
    // "%2" prints unchanged; chained calls would substitute into it.
    return QStringLiteral("%1: %2 %3 | In %4 | Out %5 (%6)")
        .arg(r.name, AppFormatters::quantity(r.stock), r.unit, AppFormatters::quantity(r.stockIn),
             AppFormatters::quantity(r.stockOut), r.status);
}

QStringList printLines(const QString& storeName, Range range, const QDateTime& now, const QList<Row>& rows) {
    const QString rule(30, QLatin1Char('-'));
    QStringList lines;
    lines << (storeName.isEmpty() ? QStringLiteral("Inventory Report") : storeName)
          << QStringLiteral("Inventory Report") << periodLabel(range) << AppFormatters::dateTime(now) << rule
          << QStringLiteral("Products");
    // Rows are picked by section, not position, so the input may be in mixed order. Both headings
    // print even when a section has no rows.
    for (const Row& r : rows)
        if (r.section == kProductSection) lines << printableLine(r);
    lines << QString() << QStringLiteral("Coffee Ingredients");
    for (const Row& r : rows)
        if (r.section == kIngredientSection) lines << printableLine(r);
    const Counts c = countRows(rows);
    lines << rule << QStringLiteral("Low: %1").arg(c.low) << QStringLiteral("Out: %1").arg(c.out);
    return lines;
}

// Shared by the category filter and the option list, so each label offered from a product also
// matches that product. A name of blanks counts as none.
QString categoryLabel(const Product& product) {
    const QString name = product.categoryName.trimmed();
    return name.isEmpty() ? QStringLiteral("Uncategorized") : name;
}

// The search ignores case and may hit the name, barcode or SKU; the category must match exactly,
// case included.
bool productPasses(const Product& p, const QString& search, const QString& category) {
    const QString q = search.trimmed().toLower();
    const bool searchOk =
        q.isEmpty() || p.name.toLower().contains(q) || p.barcode.toLower().contains(q) || p.sku.toLower().contains(q);
    return searchOk && (category == QLatin1String("All") || categoryLabel(p) == category);
}

QList<Product> filterProducts(const QList<Product>& products, const QString& search, const QString& category) {
    QList<Product> out;
    for (const Product& p : products)
        if (productPasses(p, search, category)) out.append(p);
    return out;
}

QStringList categoryOptions(const QStringList& categoryNames, const QList<Product>& products) {
    QSet<QString> names;
    for (const QString& n : categoryNames)
        if (!n.trimmed().isEmpty()) names.insert(n.trimmed());
    for (const Product& p : products) names.insert(categoryLabel(p));
    // A category really named "All" would otherwise appear twice, since the catch-all entry is put
    // in front after sorting.
    names.remove(QStringLiteral("All"));
    QStringList sorted(names.begin(), names.end());
    // Uppercase sorts before lowercase here, so "Tea" comes before "coffee".
    std::sort(sorted.begin(), sorted.end());
    sorted.prepend(QStringLiteral("All"));
    return sorted;
}

Overview overview(const QList<Product>& products) {
    Overview o;
    qint64 centavos = 0;
    for (const Product& p : products) {
        ++o.totalProducts;
        if (p.isActive) ++o.activeProducts;
        // Unlike the report's low count, this one overlaps with out of stock: a tracked product at
        // 0 with a level of 5 adds to both tiles.
        if (p.trackStockQuantity && p.stockQty <= p.lowStockLevel) ++o.lowStock;
        if (p.trackStockQuantity && p.stockQty <= 0) ++o.outOfStock;
        // Each product is converted to whole centavos before adding, so the running sum stays an
        // integer: 12.50 × 3 adds 3750. A negative stock lowers the total.
        centavos += toCentavos(p.costPrice * p.stockQty);
    }
    o.stockValue = fromCentavos(centavos);
    return o;
}

Page buildPage(const PageInputs& in) {
    static const QList<Product> none;
    static const QHash<QString, Totals> noTotals;
    const QList<Product>& products = in.products ? *in.products : none;
    Page page;
    page.categoryOptions = categoryOptions(in.categoryNames, products);
    page.filtered = filterProducts(products, in.search, in.category);
    page.shown = cut(page.filtered, in.itemLimit);
    page.overview = overview(page.filtered);
    // Built from the filtered list, not the shown one, so the limit applies to rows only after the
    // chip filter. With 50 matching rows and a limit of 20, reportTotal is 50 and reportRows holds
    // 20.
    const QList<Row> rows = buildRows(in.filter, page.filtered, in.productTotals ? *in.productTotals : noTotals,
                                      filterIngredients(in.ingredients, in.search, in.category),
                                      in.ingredientTotals ? *in.ingredientTotals : noTotals);
    page.reportTotal = static_cast<int>(rows.size());
    page.reportRows = cut(rows, in.itemLimit);
    page.lowStock = cut(filterProducts(in.lowStock ? *in.lowStock : none, in.search, in.category), in.itemLimit);
    return page;
}

// Tested from the widest down, so the first match wins: 1200 gives 5 columns. The count jumps from
// 1 to 3 at 600.
int productGridColumns(int w) {
    if (w >= 1400) return 6;
    if (w >= 1120) return 5;
    if (w >= 850) return 4;
    if (w >= 600) return 3;
    return 1;
}

}  // namespace qpos::stock_report
