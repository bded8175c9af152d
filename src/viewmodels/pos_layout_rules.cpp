/*
 * Answers the counter screen's questions about layout, products, cart and features from the
 * arguments alone, with no state kept between calls. Window and band widths become panel, search
 * and grid sizes; product lists become filtered lists, category names and stock texts. Typed texts
 * become notes and optional numbers, and the store settings together with module switches become
 * the gates that turn features on. The last functions word the cart lines and the quantity
 * prompts.
 */
#include "viewmodels/pos_layout_rules.h"

#include <algorithm>
#include <cmath>

#include "models/module_visibility.h"
#include "models/store_settings.h"
#include "utils/app_formatters.h"
#include "utils/responsive.h"
#include "utils/typed_number.h"

namespace qpos::pos_rules {

CashierLayoutMode layoutModeFor(int windowWidth) {
    switch (Responsive::deviceType(windowWidth)) {
    case DeviceType::desktop: return CashierLayoutMode::desktop;
    case DeviceType::tablet: return CashierLayoutMode::tablet;
    case DeviceType::mobile: return CashierLayoutMode::mobile;
    }
    // Reached only by a value outside the three cases, which then gets the mobile layout.
    return CashierLayoutMode::mobile;
}

QString layoutModeText(CashierLayoutMode mode) {
    switch (mode) {
    case CashierLayoutMode::desktop: return QStringLiteral("CashierLayoutMode.desktop");
    case CashierLayoutMode::tablet: return QStringLiteral("CashierLayoutMode.tablet");
    case CashierLayoutMode::mobile: return QStringLiteral("CashierLayoutMode.mobile");
    }
    return {};
}

// Takes 32% of the window, held between 370 and 440: 1280 gives 409.6, rounded to 410, while 1000
// gives 320 and is raised to 370.
int desktopCartPanelWidth(int windowWidth) {
    return static_cast<int>(std::lround(std::clamp(windowWidth * 0.32, 370.0, 440.0)));
}

bool isNarrowBand(double bandWidth) { return bandWidth < kNarrowBandWidth; }

// A narrow band gives the search its full width. Otherwise it takes 34%, held between 300 and 460,
// so a share of 340 from a band of 1000 stays as it is.
double orderBandSearchWidth(double bandWidth) {
    if (isNarrowBand(bandWidth)) return std::max(0.0, bandWidth);
    return std::clamp(bandWidth * 0.34, 300.0, 460.0);
}

// Two halves and 8 between them fill the band: 408 gives 200 each. A band under 8 gives 0, not a
// negative width.
double orderBandHalfWidth(double bandWidth) { return std::max(0.0, (bandWidth - 8) / 2); }

// Compact grids pick the column count by width; the others derive it from a target tile width that
// shrinks as the window grows. At 1100 the target is 190, so 1100 / (190 + 10) = 5.5 is rounded up
// to 6 columns, each (1100 - 5 * 10) / 6 = 175 wide.
GridGeometry productGridGeometry(bool compact, double width) {
    GridGeometry g;
    if (compact) {
        g.spacing = 8;
        g.columns = width < 650 ? 2 : width < 900 ? 3 : 4;
        g.tileHeight = width < 380 ? 176 : 186;
    } else {
        g.spacing = 10;
        double maxTile = 168;
        if (width < 760)
            maxTile = 220, g.tileHeight = 184;
        else if (width < 1000)
            maxTile = 205, g.tileHeight = 176;
        else if (width < 1250)
            maxTile = 190, g.tileHeight = 172;
        else if (width < 1600)
            maxTile = 178, g.tileHeight = 168;
        else
            g.tileHeight = 168;
        // The count of a grid whose tiles are at most maxTile wide.
        g.columns = std::max(1, static_cast<int>(std::ceil(width / (maxTile + g.spacing))));
    }
    g.tileWidth = std::max(0.0, (width - (g.columns - 1) * g.spacing) / g.columns);
    return g;
}

const QStringList& quickFilters() {
    static const QStringList filters{kFilterAll, kFilterFavorites, kFilterBestSellers, kFilterRecent};
    return filters;
}

// Favorites keep the order of the catalogue, and a filter that matches none of the three branches
// returns the list unchanged.
QList<Product> quickFilteredCatalog(const QList<Product>& products, const QString& filter,
                                    const QSet<QString>& favoriteIds, const QStringList& recentIds) {
    if (filter == kFilterFavorites) {
        QList<Product> out;
        for (const Product& p : products)
            if (favoriteIds.contains(p.id)) out << p;
        return out;
    }
    if (filter == kFilterBestSellers) {
        // Sorting pointers avoids moving whole products; they stay valid because the source list
        // is not altered. The order is by stockQty, highest first, then by name regardless of
        // case, and the stable sort leaves full ties in catalogue order.
        QList<const Product*> order;
        order.reserve(products.size());
        for (const Product& p : products) order << &p;
        std::stable_sort(order.begin(), order.end(), [](const Product* a, const Product* b) {
            if (a->stockQty != b->stockQty) return a->stockQty > b->stockQty;
            return a->name.toLower() < b->name.toLower();
        });
        QList<Product> out;
        for (qsizetype i = 0; i < order.size() && i < kQuickFilterCap; ++i) out << *order.at(i);
        return out;
    }
    if (filter == kFilterRecent) {
        // With no history yet, the start of the catalogue stands in, so the filter does not show
        // an empty grid.
        if (recentIds.isEmpty()) return products.mid(0, kQuickFilterCap);
        // The result follows the order of recentIds, so products are looked up by id. An id no
        // longer in the catalogue yields a null pointer and is skipped.
        QHash<QString, const Product*> byId;
        for (const Product& p : products) byId.insert(p.id, &p);
        QList<Product> out;
        for (const QString& id : recentIds)
            if (const Product* p = byId.value(id)) out << *p;
        return out;
    }
    return products;
}

// Removing the id before putting it in front keeps it in the list once, newest first. Beyond
// kQuickFilterCap the oldest entries fall off.
QStringList rememberRecent(QStringList recentIds, const QString& productId) {
    recentIds.removeAll(productId);
    recentIds.prepend(productId);
    if (recentIds.size() > kQuickFilterCap) recentIds = recentIds.mid(0, kQuickFilterCap);
    return recentIds;
}

QString catalogCountLine(int shown, int total) { return QStringLiteral("Showing %1 of %2").arg(shown).arg(total); }

// Names are compared after trimming but with their letter case, so "Drinks" and "drinks" both stay
// and end up side by side in the order they first appeared.
QStringList categoryNames(const QList<Product>& products) {
    QStringList names;
    QSet<QString> seen;
    for (const Product& p : products) {
        const QString c = p.categoryName.trimmed();
        if (c.isEmpty() || seen.contains(c)) continue;
        seen.insert(c);
        names << c;
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    // Added after the sort so that it stays first whatever the categories are called.
    names.prepend(kFilterAll);
    return names;
}

bool isAvailable(const Product& product) { return !product.trackStockQuantity || product.stockQty > 0; }

// One product can stand on several lines, so the quantities are added up; a product not in the
// cart gives 0.
double cartQuantityFor(const QList<CartItem>& cart, const QString& productId) {
    double sum = 0;
    for (const CartItem& line : cart)
        if (line.product.id == productId) sum += line.quantity;
    return sum;
}

// Gathers the totals of cartQuantityFor() for the whole cart in one pass, which suits a grid that
// needs them for many tiles. A product without a line has no entry.
QHash<QString, double> cartQuantities(const QList<CartItem>& cart) {
    QHash<QString, double> out;
    for (const CartItem& line : cart) out[line.product.id] += line.quantity;
    return out;
}

// Searches from the end, so the latest line wins when a product has several; -1 means it has none.
int lastLineIndexFor(const QList<CartItem>& cart, const QString& productId) {
    for (int i = static_cast<int>(cart.size()) - 1; i >= 0; --i)
        if (cart.at(i).product.id == productId) return i;
    return -1;
}

// The test for empty stock comes first, because 0 would also pass as low. With a low level of 5, a
// stock of 0 or less is out, 5 is low and 6 is in stock.
StockState stockState(const Product& product) {
    if (!product.trackStockQuantity) return StockState::inStock;
    if (product.stockQty <= 0) return StockState::outOfStock;
    if (product.stockQty <= product.lowStockLevel) return StockState::lowStock;
    return StockState::inStock;
}

QString stockStateText(StockState state) {
    switch (state) {
    case StockState::inStock: return QStringLiteral("In Stock");
    case StockState::lowStock: return QStringLiteral("Low Stock");
    case StockState::outOfStock: return QStringLiteral("Out of Stock");
    }
    return {};
}

QString tileStockLine(const Product& product) {
    if (!product.trackStockQuantity) return QStringLiteral("No stock tracking");
    return QStringLiteral("Stock ") + AppFormatters::quantity(product.stockQty);
}

QString tileCategoryLine(const Product& product) {
    return product.categoryName.isEmpty() ? QStringLiteral("Uncategorized") : product.categoryName;
}

// The table counts for dine-in orders only, so text left in that field does not reach another
// order type. Table "4" with the note "no ice" gives "Table: 4 | no ice"; blank parts leave no
// separator.
QString orderNotes(const QString& orderType, const QString& tableText, const QString& noteText) {
    const QString table = orderType == QLatin1String("dine_in") ? tableText.trimmed() : QString();
    const QString note = noteText.trimmed();
    QStringList parts;
    if (!table.isEmpty()) parts << QStringLiteral("Table: ") + table;
    if (!note.isEmpty()) parts << note;
    return parts.join(QStringLiteral(" | "));
}

namespace {
std::optional<double> readNumber(const QString& text) { return readTypedNumber(text); }
}  // namespace

// Text that does not read as a number means no discount, whereas the fee and the quantity below
// pass the missing value on to the caller.
double typedDiscount(const QString& text) { return readNumber(text).value_or(0); }

std::optional<double> typedDeliveryFee(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    return readNumber(text);
}

std::optional<double> typedQuantity(const QString& text) { return readNumber(text); }

// The promo gate depends on its module alone and is set before the settings are checked; without
// settings the other gates keep their defaults. Kitchen and delivery build on the restaurant gate,
// which therefore has to be worked out first. A missing moduleOn counts as every module off, and
// the role matters for open bills only.
PosGates posGates(const StoreSettings* settings, const std::function<bool(const QString&)>& moduleOn,
                  const QString& role) {
    PosGates g;
    auto on = [&](const char* key) { return moduleOn && moduleOn(QString::fromLatin1(key)); };
    g.promoEngine = on("promo_engine");
    if (!settings) return g;
    g.restaurant = settings->enableRestaurantFeatures && on("restaurant_features");
    g.kitchen = g.restaurant && settings->enableKitchenDisplay && on("kitchen_display");
    g.delivery = g.restaurant && on("delivery");
    g.wholesale = settings->enableWholesale && on("wholesale");
    g.openBills =
        ModuleVisibility::openBills(g.restaurant, on("open_bills"), settings->enablePayLater, on("pos_sales"), role);
    g.shortcuts = settings->enableKeyboardShortcuts;
    return g;
}

// Delivery needs both the kitchen and the delivery gate; if either closes, the order falls back to
// take-out. No value means the type may stay.
std::optional<QString> orderTypeReset(const QString& orderType, const PosGates& gates) {
    if (orderType == QLatin1String("delivery") && !(gates.kitchen && gates.delivery)) return QStringLiteral("take_out");
    return std::nullopt;
}

// A terminal that acts as the host itself is not a client, even in local network mode with an
// address filled in.
bool isHostClient(const StoreSettings* settings) {
    if (!settings) return false;
    return settings->kdsConnectionMode == QLatin1String("local_network") && !settings->kdsLocalHostEnabled &&
           !settings->kdsHostIp.trimmed().isEmpty();
}

// One filled-in printer field is enough. This reads the settings and does not contact a printer.
bool isPrinterReady(const StoreSettings* settings) {
    if (!settings) return false;
    return !settings->printerName.trimmed().isEmpty() || !settings->printerMacAddress.trimmed().isEmpty() ||
           !settings->printerUsbDeviceName.trimmed().isEmpty();
}

QString cartQuantityLabel(const CartItem& item) {
    if (item.product.isWeightedItem)
        return AppFormatters::quantity(item.quantity) + QLatin1Char(' ') + item.product.unit;
    return QStringLiteral("Qty ") + AppFormatters::quantity(item.quantity);
}

QString cartLineCountText(int lines) {
    return QString::number(lines) + (lines == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

QString unitPriceLine(double unitPrice) { return AppFormatters::currency(unitPrice) + QStringLiteral(" each"); }

// A wholesale price of 0 counts as not set.
QString wholesaleLine(const Product& product) {
    return product.wholesalePrice > 0 ? QStringLiteral("Wholesale price")
                                      : QStringLiteral("No wholesale price set, retail price used");
}

// Stock is asked for the line's variant; a line without one passes an empty name.
QString stockLeftLine(const CartItem& item) {
    if (!item.product.trackStockQuantity) return QStringLiteral("No stock tracking");
    return QStringLiteral("Stock left: ") +
           AppFormatters::quantity(item.product.availableStockForVariant(item.variantName.value_or(QString())));
}

QString promoEntryText(const QString& name, double discount) {
    return name + QStringLiteral(" (-") + AppFormatters::currency(discount) + QLatin1Char(')');
}

// Weighted products start with an empty field and accept decimals, so the amount must be typed;
// counted ones start at 1 and take whole numbers.
QuantityPrompt addQuantityPrompt(const Product& product, bool withHelp) {
    QuantityPrompt p;
    const bool weighted = product.isWeightedItem;
    p.title = weighted ? QStringLiteral("Enter Amount") : QStringLiteral("Enter Quantity");
    p.fieldLabel = weighted ? QStringLiteral("Amount (") + product.unit + QLatin1Char(')') : QStringLiteral("Quantity");
    if (withHelp)
        p.help = weighted ? QStringLiteral("Example: 250 for 250 ") + product.unit + QLatin1Char('.')
                          : QStringLiteral("Enter how many pieces to add.");
    p.startText = weighted ? QString() : QStringLiteral("1");
    p.decimals = weighted;
    return p;
}

// requiresQuantityInput changes the title alone; label, start text and decimals follow
// isWeightedItem. A counted line starts from its present quantity, a weighted one from an empty
// field.
QuantityPrompt lineQuantityPrompt(const Product& product, double currentQuantity) {
    QuantityPrompt p;
    const bool weighted = product.isWeightedItem;
    p.title =
        weighted || product.requiresQuantityInput ? QStringLiteral("Update Amount") : QStringLiteral("Enter Quantity");
    p.fieldLabel = weighted ? QStringLiteral("Amount (") + product.unit + QLatin1Char(')') : QStringLiteral("Quantity");
    if (weighted) p.help = QStringLiteral("Tip: use your base stock unit like grams.");
    p.startText = weighted ? QString() : AppFormatters::quantity(currentQuantity);
    p.decimals = weighted;
    return p;
}

}  // namespace qpos::pos_rules
