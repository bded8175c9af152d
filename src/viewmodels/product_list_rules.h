#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "models/product.h"
#include "utils/app_theme.h"
#include "services/documents/product_label_service.h"

namespace qpos {

struct StoreSettings;

// The rules of the product list: quick filters, the item limit, views,
// selection, how one product is shown, label printing and the markup dialog.
// Pure functions; the screen is a thin widget over them.
namespace product_list_rules {

enum class ViewMode { grid, list, compact };

inline const QString kAll = QStringLiteral("All");
inline const QString kLowStock = QStringLiteral("Low Stock");
inline const QString kOutOfStock = QStringLiteral("Out of Stock");
inline const QString kExpiring = QStringLiteral("Expiring");
inline const QString kNoBarcode = QStringLiteral("No Barcode");
inline const QString kWholesale = QStringLiteral("Wholesale");
inline const QString kInactive = QStringLiteral("Inactive");

// Wholesale pricing is on only with settings whose enable_wholesale is set.
bool wholesaleOn(const std::optional<StoreSettings>& settings);
// The chips, "Wholesale" only while wholesale pricing is on.
QStringList quickFilterLabels(bool wholesale);
bool passesQuickFilter(const Product& product, const QString& filter, bool wholesale);
QList<Product> applyQuickFilter(const QList<Product>& products, const QString& filter, bool wholesale);

// "Showing 20 of 25 products".
QString countLine(qsizetype shown, qsizetype filtered);
// Grid columns for the results width: 4 from 1200, 3 from 768, 2 from 520, else 1.
int gridColumns(int width);
// One card's width with 12 between cards.
int gridCardWidth(int width, int columns);
// The wide layout from 600; the category drop-down is 260 wide from 900, else 220.
bool isWideLayout(int windowWidth);
int categoryDropdownWidth(int windowWidth);
// The meta bar's category pill shows from 900: the category filter, "All
// categories" while it is "All".
bool showsCategoryPill(int windowWidth);
QString categoryPillText(const QString& categoryFilter);
inline const QString kToolsCaption = QStringLiteral("Catalog tools are grouped for faster desktop and tablet management.");
// Category and brand grids: 2 below 520, 3 below 900, else 4.
int lookupGridColumns(int width);
// Rows use their narrow layout only in list mode below 600.
bool useFullRow(ViewMode mode, int windowWidth);
// In a wide window shorter than 700 the page header's actions (the view
// toggle, "+ Add Product", Tools) move into the app bar beside its title, and
// the page's own title and subtitle give way, so the list keeps most of the
// height; only where the actions fit beside the bar's back button and title.
inline constexpr int kShortWindowHeight = 700;
inline constexpr int kAppBarLeadWidth = 220;  // the bar's back button, title and margins
bool headerActionsInAppBar(int windowWidth, int windowHeight, int actionsWidth);
// With the inventory centre strip under the title line: the actions also
// move into the app bar (where they fit there) when the strip would not show
// whole beside them, so that it takes the page's width; the title line stays.
inline constexpr int kPageSideMargins = 32;  // the page body's left and right margins
inline constexpr int kHeaderGap = 12;        // between the strip and the actions
bool headerActionsInAppBar(int windowWidth, int windowHeight, int actionsWidth, int stripWidth);

// Selection.
QSet<QString> selectAll(QSet<QString> selection, const QList<Product>& shown);
bool allSelected(const QSet<QString>& selection, const QList<Product>& shown);
QList<Product> selectedAmong(const QList<Product>& products, const QSet<QString>& selection);
QList<Product> activeOnly(const QList<Product>& products);

// How one product shows.
enum class StockState { none, low, out };
StockState stockState(const Product& product);
// Inactive: neutral, out of stock: error, low: pending, else ready.
struct Status {
    QString text;
    StatusTone dot = StatusTone::ready;
};
Status cardStatus(const Product& product);
QString categoryChip(const Product& product);
// "SKU A1 · 4800…", either part alone, or empty.
QString codeLine(const Product& product);
QString rowCategoryLine(const Product& product);
// Narrow row: "Stock 5 | pc | 4800…".
QString narrowStockLine(const Product& product);
// Full row chips: "Retail PHP 20.00", wholesale ones only while it is on, …
QStringList fullRowChips(const Product& product, bool wholesale);
// The narrow row's badge: "Out of stock", "Low stock" or empty.
QString stockBadge(const Product& product);
struct MenuEntry {
    QString label;
    QString value;
};
QList<MenuEntry> rowMenu(const Product& product);

}  // namespace product_list_rules

namespace product_label_rules {

// Absent settings allow printing and generate codes.
bool printingAllowed(const std::optional<StoreSettings>& settings);
bool autoGenerate(const std::optional<StoreSettings>& settings);
ProductLabelOptions startOptions(const std::optional<StoreSettings>& settings);
// The copies of the field's text, read by the one reader of typed whole
// numbers and held to 1..999 ("0" gives 1, "5000" gives 999); nothing for
// text it cannot read ("", "abc", "-5", "1.5"), which the field refuses with
// kCopiesError instead of printing a default.
std::optional<int> copiesFromText(const QString& text);
inline const QString kCopiesError = QStringLiteral("Enter the copies per product as a whole number from 1 to 999.");
// kCopiesError while the text cannot be read, else empty.
QString copiesError(const QString& text);
QStringList summaryChips(int products, int copies);
bool showsFilteredWarning(bool requireConfirm, int products);
inline const QString kFilteredWarning =
    QStringLiteral("This will generate labels for all currently filtered products only.");

// Codes for the products to print that have none: "QV", the epoch
// milliseconds and position + tries, unique against every barcode and SKU
// of `all` (letter case ignored) and each other.
struct LabelCodePlan {
    QList<Product> products;  // the products to print, codes filled in
    QList<int> toSave;        // positions in `products` whose code is new
};
LabelCodePlan planLabelCodes(const QList<Product>& toPrint, const QList<Product>& all, bool autoGenerate,
                             qint64 epochMsecs);

}  // namespace product_label_rules

namespace product_markup_rules {

// "Price Markup 3/7".
QString defaultTitle(const QDate& today);
QString initialScope(bool hasSelection);
// A typed number (utils/typed_number.h), negative with a leading minus for a
// markdown; anything else is 0, which cannot be applied.
double markupValue(const QString& text);
// The products a markup changes: the active ones of the scope's list.
QList<Product> affected(const QList<Product>& scopeList);
double oldPrice(const Product& product, const QString& priceField);
double newPrice(const Product& product, const QString& priceField, const QString& type, const QString& rounding,
                double value);
struct PreviewRow {
    QString name;
    QString prices;  // "PHP 99.99 -> PHP 109.99"
};
inline constexpr int kPreviewRows = 25;
QList<PreviewRow> previewRows(const QList<Product>& affected, const QString& priceField, const QString& type,
                              const QString& rounding, double value);
QString previewHeading(qsizetype affected, qsizetype shown);
bool canApply(qsizetype affected, double value, bool busy);
QString confirmText(qsizetype affected);
QString appliedText(qsizetype changed);
QString batchTitle(const QVariantMap& batch);
QString batchSubtitle(const QVariantMap& batch);
QString itemPrices(const QVariantMap& item);

}  // namespace product_markup_rules

}  // namespace qpos
