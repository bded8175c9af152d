/*
 * Turns products, store settings and typed text into what the product list, label printing and
 * markup dialog show and allow. Nothing is kept between calls. The card status and the row badge
 * both rest on stockState, while the quick filters test the same stock limits themselves, so a
 * change to those limits belongs in both places. Label codes are planned here but not saved. The
 * markup preview takes its new prices from ProductRepository::markedUpPrice, so this code holds no
 * price formula of its own.
 */
#include "viewmodels/product_list_rules.h"

#include <QLocale>
#include <cmath>

#include "models/store_settings.h"
#include "repositories/product_repository.h"
#include "utils/app_formatters.h"
#include "utils/number_text.h"
#include "utils/typed_number.h"

namespace qpos {

namespace product_list_rules {

bool wholesaleOn(const std::optional<StoreSettings>& settings) { return settings && settings->enableWholesale; }

QStringList quickFilterLabels(bool wholesale) {
    QStringList labels{kAll, kLowStock, kOutOfStock, kExpiring, kNoBarcode};
    if (wholesale) labels << kWholesale;
    labels << kInactive;
    return labels;
}

bool passesQuickFilter(const Product& p, const QString& filter, bool wholesale) {
    // Stock of 0 is left to the out-of-stock test, so no product passes both: with a low level of
    // 5, a quantity of 5 is low, 6 is neither and 0 is out.
    if (filter == kLowStock)
        return p.isActive && p.trackStockQuantity && p.stockQty > 0 && p.stockQty <= p.lowStockLevel;
    if (filter == kOutOfStock) return p.isActive && p.trackStockQuantity && p.stockQty <= 0;
    if (filter == kNoBarcode) return p.barcode.trimmed().isEmpty();
    // Nothing passes while wholesale is off, even if the filter still stands on it.
    if (filter == kWholesale) return wholesale && p.wholesalePrice > 0 && p.wholesaleMinQty > 0;
    if (filter == kInactive) return !p.isActive;
    return true;
}

QList<Product> applyQuickFilter(const QList<Product>& products, const QString& filter, bool wholesale) {
    if (filter == kAll) return products;
    QList<Product> out;
    for (const Product& p : products)
        if (passesQuickFilter(p, filter, wholesale)) out << p;
    return out;
}

QString countLine(qsizetype shown, qsizetype filtered) {
    return QStringLiteral("Showing %1 of %2 products").arg(shown).arg(filtered);
}

int gridColumns(int width) {
    if (width >= 1200) return 4;
    if (width >= 768) return 3;
    if (width >= 520) return 2;
    return 1;
}

// Gaps lie only between cards, one fewer than the columns: 1200 wide in 4 columns gives (1200 -
// 36) / 4 = 291. The division drops the remainder, which keeps the row within the width.
int gridCardWidth(int width, int columns) { return columns > 0 ? (width - (columns - 1) * 12) / columns : width; }
bool isWideLayout(int windowWidth) { return windowWidth >= 600; }
int categoryDropdownWidth(int windowWidth) { return windowWidth >= 900 ? 260 : 220; }
bool showsCategoryPill(int windowWidth) { return windowWidth >= 900; }
QString categoryPillText(const QString& categoryFilter) {
    return categoryFilter == kAll ? QStringLiteral("All categories") : categoryFilter;
}

int lookupGridColumns(int width) {
    if (width < 520) return 2;
    if (width < 900) return 3;
    return 4;
}

bool useFullRow(ViewMode mode, int windowWidth) { return mode == ViewMode::compact || windowWidth >= 600; }

bool headerActionsInAppBar(int windowWidth, int windowHeight, int actionsWidth) {
    // A window 1000 wide and 650 high with 500 of actions qualifies, as 220 + 500 fits in 1000; at
    // a height of 700 it no longer does.
    return isWideLayout(windowWidth) && windowHeight < kShortWindowHeight &&
           kAppBarLeadWidth + actionsWidth <= windowWidth;
}

bool headerActionsInAppBar(int windowWidth, int windowHeight, int actionsWidth, int stripWidth) {
    if (headerActionsInAppBar(windowWidth, windowHeight, actionsWidth)) return true;
    // In a window 1000 wide and 800 high with 400 of actions, 1000 - 32 - 400 - 12 leaves 556. A
    // strip of 600 does not fit there, so the actions move up, where 220 + 400 still fits.
    const bool stripFitsBeside = windowWidth - kPageSideMargins - actionsWidth - kHeaderGap >= stripWidth;
    return isWideLayout(windowWidth) && !stripFitsBeside && kAppBarLeadWidth + actionsWidth <= windowWidth;
}

// The selection comes by value, so the caller's set is unchanged, and ids of products not shown
// now stay selected.
QSet<QString> selectAll(QSet<QString> selection, const QList<Product>& shown) {
    for (const Product& p : shown) selection.insert(p.id);
    return selection;
}

bool allSelected(const QSet<QString>& selection, const QList<Product>& shown) {
    // Only the shown products count; with none shown the answer is true.
    for (const Product& p : shown)
        if (!selection.contains(p.id)) return false;
    return true;
}

// The result follows the order of the product list, as the set has none, and ids missing from the
// list drop out.
QList<Product> selectedAmong(const QList<Product>& products, const QSet<QString>& selection) {
    QList<Product> out;
    for (const Product& p : products)
        if (selection.contains(p.id)) out << p;
    return out;
}

QList<Product> activeOnly(const QList<Product>& products) {
    QList<Product> out;
    for (const Product& p : products)
        if (p.isActive) out << p;
    return out;
}

StockState stockState(const Product& p) {
    // Untracked stock is settled first, so its quantity is not read at all. The out test has to
    // precede the low one, because 0 is also within a low level of 5.
    if (!p.trackStockQuantity) return StockState::none;
    if (p.stockQty <= 0) return StockState::out;
    if (p.stockQty <= p.lowStockLevel) return StockState::low;
    return StockState::none;
}

Status cardStatus(const Product& p) {
    // Being inactive outranks the stock state; stockState itself does not look at isActive.
    if (!p.isActive) return {QStringLiteral("Inactive"), StatusTone::neutral};
    switch (stockState(p)) {
    case StockState::out: return {QStringLiteral("Out of Stock"), StatusTone::error};
    case StockState::low: return {QStringLiteral("Low Stock"), StatusTone::pending};
    case StockState::none: break;
    }
    return {QStringLiteral("In Stock"), StatusTone::ready};
}

QString categoryChip(const Product& p) {
    const QString name = p.categoryName.trimmed();
    return name.isEmpty() ? QStringLiteral("Uncategorized") : p.categoryName;
}

QString codeLine(const Product& p) {
    QStringList parts;
    if (!p.sku.trimmed().isEmpty()) parts << QStringLiteral("SKU ") + p.sku;
    if (!p.barcode.trimmed().isEmpty()) parts << p.barcode;
    return parts.join(QStringLiteral(" · "));
}

QString rowCategoryLine(const Product& p) { return p.categoryName + QStringLiteral(" | ") + p.brandName; }

QString narrowStockLine(const Product& p) {
    QString line = QStringLiteral("Stock ") + AppFormatters::quantity(p.stockQty) + QStringLiteral(" | ") + p.unit;
    if (!p.barcode.trimmed().isEmpty()) line += QStringLiteral(" | ") + p.barcode.trimmed();
    return line;
}

QStringList fullRowChips(const Product& p, bool wholesale) {
    QStringList chips{QStringLiteral("Retail ") + AppFormatters::currency(p.sellingPrice)};
    if (wholesale && p.wholesalePrice > 0)
        chips << QStringLiteral("Wholesale ") + AppFormatters::currency(p.wholesalePrice);
    if (wholesale && p.wholesaleMinQty > 0)
        chips << QStringLiteral("Min ") + AppFormatters::quantity(p.wholesaleMinQty);
    chips << QStringLiteral("Stock ") + AppFormatters::quantity(p.stockQty) << p.unit;
    if (!p.barcode.trimmed().isEmpty()) chips << p.barcode;
    return chips;
}

QString stockBadge(const Product& p) {
    switch (stockState(p)) {
    case StockState::out: return QStringLiteral("Out of stock");
    case StockState::low: return QStringLiteral("Low stock");
    case StockState::none: break;
    }
    return {};
}

QList<MenuEntry> rowMenu(const Product& p) {
    QList<MenuEntry> entries{{QStringLiteral("View Details"), QStringLiteral("view")},
                             {QStringLiteral("Edit"), QStringLiteral("edit")},
                             {QStringLiteral("Adjust Stock"), QStringLiteral("adjust")},
                             {QStringLiteral("Price Update"), QStringLiteral("price")},
                             {QStringLiteral("Print Label"), QStringLiteral("print_label")}};
    if (p.isActive) entries << MenuEntry{QStringLiteral("Deactivate"), QStringLiteral("deactivate")};
    entries << MenuEntry{QStringLiteral("Delete"), QStringLiteral("delete")};
    return entries;
}

}  // namespace product_list_rules

namespace product_label_rules {

bool printingAllowed(const std::optional<StoreSettings>& settings) {
    return !settings || settings->enableLabelPrinting;
}
bool autoGenerate(const std::optional<StoreSettings>& settings) {
    return !settings || settings->labelAutoGenerateBarcode;
}

ProductLabelOptions startOptions(const std::optional<StoreSettings>& settings) {
    return settings ? ProductLabelOptions::fromSettings(*settings) : ProductLabelOptions{};
}

std::optional<int> copiesFromText(const QString& text) {
    const std::optional<qint64> n = readTypedWholeNumber(text);
    if (!n) return std::nullopt;
    // Held to the range while still 64 bits wide; narrowing to int first could turn a huge number
    // into an unrelated count.
    return int(std::clamp<qint64>(*n, 1, 999));
}

QString copiesError(const QString& text) { return copiesFromText(text) ? QString() : kCopiesError; }

// The total is multiplied in 64 bits, as the product of two ints can exceed an int.
QStringList summaryChips(int products, int copies) {
    return {QStringLiteral("%1 product(s)").arg(products), QStringLiteral("%1 copy each").arg(copies),
            QStringLiteral("%1 total labels").arg(qlonglong(products) * copies)};
}

bool showsFilteredWarning(bool requireConfirm, int products) { return requireConfirm && products > 20; }

// Works on copies and saves nothing; toSave tells the caller which products carry a code still to
// be stored. The products keep the order of toPrint, and one without a code is left out when
// generate is off.
LabelCodePlan planLabelCodes(const QList<Product>& toPrint, const QList<Product>& all, bool generate,
                             qint64 epochMsecs) {
    // Codes are kept trimmed and lower-cased, so "qv12" and "QV12 " count as the same one.
    QSet<QString> known;
    for (const Product& p : all) {
        const QString barcode = p.barcode.trimmed().toLower();
        const QString sku = p.sku.trimmed().toLower();
        if (!barcode.isEmpty()) known.insert(barcode);
        if (!sku.isEmpty()) known.insert(sku);
    }
    LabelCodePlan plan;
    for (int i = 0; i < toPrint.size(); ++i) {
        Product p = toPrint.at(i);
        if (!labelCodeForProduct(p).isEmpty()) {
            plan.products << p;
            continue;
        }
        if (!generate) continue;
        QString code;
        // With epochMsecs 1000, the product at position 2 tries QV10002, then QV10003 if that is
        // taken. The product at position 3 starts at QV10003, finds it used and goes on to
        // QV10004. The loop ends because the set of known codes is finite.
        for (qint64 k = 0;; ++k) {
            code = QStringLiteral("QV%1%2").arg(epochMsecs).arg(i + k);
            if (!known.contains(code.toLower())) break;
        }
        // Recorded at once, so the next product cannot get the same code. One entry covers both
        // fields, which receive the same text.
        known.insert(code.toLower());
        p.barcode = code;
        p.sku = code;
        // Taken before the append, when the size is still the position this product is about to
        // get.
        plan.toSave << int(plan.products.size());
        plan.products << p;
    }
    return plan;
}

}  // namespace product_label_rules

namespace product_markup_rules {

QString defaultTitle(const QDate& today) {
    return QStringLiteral("Price Markup %1/%2").arg(today.month()).arg(today.day());
}

QString initialScope(bool hasSelection) {
    return hasSelection ? QStringLiteral("selected") : QStringLiteral("filtered");
}

double markupValue(const QString& text) {
    // A markdown is typed with a leading minus; the rest is a typed number.
    const QString t = text.trimmed();
    const bool down = t.startsWith(QLatin1Char('-'));
    // The minus is cut off before reading, so "-5" is read as 5 and negated below. The views point
    // into t, which has to outlive the call.
    const auto v = readTypedNumber(down ? QStringView(t).mid(1) : QStringView(t));
    if (!v) return 0;
    return down ? -*v : *v;
}

QList<Product> affected(const QList<Product>& scopeList) { return product_list_rules::activeOnly(scopeList); }

double oldPrice(const Product& p, const QString& priceField) {
    return priceField == QLatin1String("wholesale") ? p.wholesalePrice : p.sellingPrice;
}

double newPrice(const Product& p, const QString& priceField, const QString& type, const QString& rounding,
                double value) {
    const double old = oldPrice(p, priceField);
    // Without a value above 0 the price stays as it is, so the preview shows the old price on both
    // sides while the text cannot be read.
    return value > 0 ? ProductRepository::markedUpPrice(type, rounding, value, old) : old;
}

QList<PreviewRow> previewRows(const QList<Product>& list, const QString& priceField, const QString& type,
                              const QString& rounding, double value) {
    QList<PreviewRow> rows;
    // Of 40 affected products only the first 25 get a row; previewHeading takes the full count
    // separately.
    for (qsizetype i = 0; i < list.size() && i < kPreviewRows; ++i) {
        const Product& p = list.at(i);
        rows << PreviewRow{p.name, AppFormatters::currency(oldPrice(p, priceField)) + QStringLiteral(" -> ") +
                                       AppFormatters::currency(newPrice(p, priceField, type, rounding, value))};
    }
    return rows;
}

QString previewHeading(qsizetype affectedCount, qsizetype shown) {
    return QStringLiteral("Preview (%1 affected, showing first %2)").arg(affectedCount).arg(shown);
}

// This also refuses the 0 that markupValue gives for text it cannot read.
bool canApply(qsizetype affectedCount, double value, bool busy) { return affectedCount > 0 && value > 0 && !busy; }

QString confirmText(qsizetype affectedCount) {
    return QStringLiteral("This will update %1 active product price(s). Old transactions will not be changed.")
        .arg(affectedCount);
}

QString appliedText(qsizetype changed) { return QStringLiteral("Markup applied to %1 product(s).").arg(changed); }

QString batchTitle(const QVariantMap& batch) {
    const QString title = batch.value(QStringLiteral("title")).toString();
    return title.isEmpty() ? QStringLiteral("Markup") : title;
}

QString batchSubtitle(const QVariantMap& batch) {
    // The four texts go into one arg call, which fills the places in a single pass, so a "%1"
    // inside a stored text is not taken for a place. A missing key reads as empty text, or as 0
    // for the value.
    return QStringLiteral("%1 %2 • %3 products • %4")
        .arg(batch.value(QStringLiteral("markup_type")).toString(),
             numberText(batch.value(QStringLiteral("markup_value")).toDouble()),
             batch.value(QStringLiteral("affected_count")).toString(),
             batch.value(QStringLiteral("created_at")).toString());
}

QString itemPrices(const QVariantMap& item) {
    return AppFormatters::currency(item.value(QStringLiteral("old_price")).toDouble()) + QStringLiteral(" -> ") +
           AppFormatters::currency(item.value(QStringLiteral("new_price")).toDouble());
}

}  // namespace product_markup_rules

}  // namespace qpos
