/*
 * Pins the rules behind the cashier screen: layout by width, grid geometry, quick filters, order
 * notes, typed numbers, stock and cart texts, and the gates opened by settings and modules. Each
 * test passes plain values to free functions and compares what comes back, with no window or
 * database. Several tests are tables with cases on both sides of a limit, so a limit moved by one
 * fails a traced case. The helpers fill in id, name and stock, and a test sets whatever other
 * fields its rule reads.
 */
#include <gtest/gtest.h>

#include "models/store_settings.h"
#include "viewmodels/pos_layout_rules.h"

using namespace qpos;
using namespace qpos::pos_rules;

namespace {

Product product(const QString& id, const QString& name, double stock = 10) {
    Product p;
    p.id = id;
    p.name = name;
    p.stockQty = stock;
    return p;
}

QStringList idsOf(const QList<Product>& list) {
    QStringList out;
    for (const Product& p : list) out << p.id;
    return out;
}

// Ids run from p0 to p(count - 1), all with a stock of 10, so these products tie wherever stock
// decides the order.
QList<Product> numbered(int count) {
    QList<Product> out;
    for (int i = 0; i < count; ++i) out << product(QStringLiteral("p%1").arg(i), QStringLiteral("P%1").arg(i));
    return out;
}

}  // namespace

TEST(PosLayoutRules, LayoutModeAndCartWidthFollowTheWindowWidth) {
    struct Case {
        int width;
        CashierLayoutMode mode;
        const char* text;
    };
    // Each limit belongs to the wider mode: 1200 is desktop and 1199 tablet, 768 is tablet and 767
    // mobile.
    const Case cases[] = {
        {1200, CashierLayoutMode::desktop, "CashierLayoutMode.desktop"},
        {1199, CashierLayoutMode::tablet, "CashierLayoutMode.tablet"},
        {768, CashierLayoutMode::tablet, "CashierLayoutMode.tablet"},
        {767, CashierLayoutMode::mobile, "CashierLayoutMode.mobile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(layoutModeFor(c.width), c.mode);
        EXPECT_EQ(layoutModeText(c.mode), QString::fromLatin1(c.text));
    }
    struct Width {
        int window;
        int panel;
    };
    // The panel takes 32% of the window, held between 370 and 440: 1300 gives 416, 1000 would give
    // 320 and is raised to 370, 2000 would give 640 and is cut to 440.
    for (const Width& w : {Width{1200, 384}, Width{1375, 440}, Width{2000, 440}, Width{1000, 370}, Width{1300, 416}}) {
        SCOPED_TRACE(w.window);
        EXPECT_EQ(desktopCartPanelWidth(w.window), w.panel);
    }
}

TEST(PosLayoutRules, OrderBandWidths) {
    struct Case {
        double band;
        bool narrow;
        double search;
        double half;
    };
    // A narrow band gives the search its whole width. From 1060 on it gets 34%, capped at 460:
    // 1060 gives 360.4, while 1500 would give 510. Half is what remains after a gap of 8, split in
    // two: (1060 - 8) / 2 = 526.
    const Case cases[] = {
        {1059, true, 1059, 525.5},
        {1060, false, 360.4, 526},
        {1500, false, 460, 746},
        {800, true, 800, 396},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.band);
        EXPECT_EQ(isNarrowBand(c.band), c.narrow);
        EXPECT_NEAR(orderBandSearchWidth(c.band), c.search, 1e-9);
        EXPECT_NEAR(orderBandHalfWidth(c.band), c.half, 1e-9);
    }
}

TEST(PosLayoutRules, GridGeometryFollowsTheTable) {
    struct Case {
        bool compact;
        double width;
        int columns;
        int height;
        int spacing;
    };
    // In compact mode, height and columns change at different widths: 380 lifts the height from
    // 176 to 186, while 650 and 900 each add a column. Otherwise tiles get lower as the width
    // grows, from 184 at 700 to 168 at 1250.
    const Case cases[] = {
        {true, 379, 2, 176, 8},   {true, 380, 2, 186, 8},    {true, 649, 2, 186, 8},    {true, 650, 3, 186, 8},
        {true, 899, 3, 186, 8},   {true, 900, 4, 186, 8},    {false, 700, 4, 184, 10},  {false, 760, 4, 176, 10},
        {false, 999, 5, 176, 10}, {false, 1000, 5, 172, 10}, {false, 1250, 7, 168, 10}, {false, 1600, 9, 168, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.compact).arg(c.width).toStdString());
        const GridGeometry g = productGridGeometry(c.compact, c.width);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.tileHeight, c.height);
        EXPECT_EQ(g.spacing, c.spacing);
        // Tiles and the gaps between them must fill the width exactly. Compact at 380 has two
        // columns and one gap of 8, so each tile is (380 - 8) / 2 = 186 wide.
        EXPECT_NEAR(g.columns * g.tileWidth + (g.columns - 1) * g.spacing, c.width, 1e-6);
    }
}

TEST(PosLayoutRules, QuickFilters) {
    const QList<Product> all = numbered(25);
    EXPECT_EQ(quickFilteredCatalog(all, kFilterAll, {}, {}).size(), 25);
    EXPECT_TRUE(quickFilteredCatalog(all, kFilterFavorites, {}, {}).isEmpty());
    // Favourites come out in catalogue order, not in the order the ids are given.
    EXPECT_EQ(idsOf(quickFilteredCatalog(all, kFilterFavorites, {"p20", "p3"}, {})), (QStringList{"p3", "p20"}));
    // Before any product was added "Recent" is the first 12.
    EXPECT_EQ(quickFilteredCatalog(all, kFilterRecent, {}, {}).size(), 12);
    QStringList recent;
    // The newest id goes to the front, and a repeated one moves instead of appearing twice: p1,
    // then p2 p1, then p1 p2.
    for (const char* id : {"p1", "p2", "p1"}) recent = rememberRecent(recent, QString::fromLatin1(id));
    EXPECT_EQ(recent, (QStringList{"p1", "p2"}));
    // A remembered id that is no longer in the catalogue is passed over.
    EXPECT_EQ(idsOf(quickFilteredCatalog(all, kFilterRecent, {}, recent + QStringList{"gone"})),
              (QStringList{"p1", "p2"}));
    // The list is cut at 12 from the old end, so p1 and p2 drop out and x19 down to x8 remain.
    for (int i = 0; i < 20; ++i) recent = rememberRecent(recent, QStringLiteral("x%1").arg(i));
    EXPECT_EQ(recent.size(), 12);
    EXPECT_EQ(recent.first(), "x19");

    // By stock, then name ignoring case; at most 12.
    const QList<Product> three{product("five", "Five", 5), product("b", "beta", 9), product("a", "Alpha", 9)};
    EXPECT_EQ(idsOf(quickFilteredCatalog(three, kFilterBestSellers, {}, {})), (QStringList{"a", "b", "five"}));
    EXPECT_EQ(quickFilteredCatalog(all, kFilterBestSellers, {}, {}).size(), 12);
    EXPECT_EQ(catalogCountLine(10, 25), "Showing 10 of 25");
}

TEST(PosLayoutRules, CategoryNamesAreDistinctSortedAndStartWithAll) {
    QList<Product> list = numbered(4);
    list[0].categoryName = "drinks";
    list[1].categoryName = " Bakery ";
    list[2].categoryName = "Bakery";
    list[3].categoryName = "";
    // Names are trimmed before they are compared, so both spellings of Bakery become one entry,
    // and the empty name is dropped.
    EXPECT_EQ(categoryNames(list), (QStringList{"All", "Bakery", "drinks"}));
}

TEST(PosLayoutRules, OrderNotesAndTypedNumbers) {
    struct Case {
        const char* type;
        const char* table;
        const char* note;
        const char* notes;
    };
    // The table counts only for dine_in. A part that is blank after trimming is left out together
    // with its separator, so no stray bar appears.
    const Case cases[] = {
        {"dine_in", "5", "no onions", "Table: 5 | no onions"},
        {"take_out", "5", "no onions", "no onions"},
        {"dine_in", "   ", "", ""},
        {"dine_in", " 5 ", "  ", "Table: 5"},
        {"delivery", "", " rush ", "rush"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notes);
        EXPECT_EQ(orderNotes(QString::fromLatin1(c.type), QString::fromLatin1(c.table), QString::fromLatin1(c.note)),
                  QString::fromLatin1(c.notes));
    }
    // An unreadable discount becomes 0, while a fee or quantity comes back empty so the caller can
    // tell it from a typed zero. Qt's own text conversion accepts "nan" as a number, so it has to
    // be turned into 0 explicitly.
    EXPECT_EQ(typedDiscount("abc"), 0);
    EXPECT_EQ(typedDiscount(" 12.5 "), 12.5);
    EXPECT_EQ(typedDiscount(""), 0);
    EXPECT_EQ(typedDiscount("nan"), 0);
    EXPECT_FALSE(typedDeliveryFee("   "));
    EXPECT_FALSE(typedDeliveryFee("abc"));
    EXPECT_EQ(typedDeliveryFee(" 30 "), 30.0);
    EXPECT_FALSE(typedQuantity("two"));
    EXPECT_EQ(typedQuantity(" 2.5 "), 2.5);
}

TEST(PosLayoutRules, TileStockTexts) {
    struct Case {
        bool tracked;
        double stock;
        double low;
        StockState state;
        const char* line;
    };
    // The low level is inclusive: with a level of 5, a stock of 5 is low and 5.5 is not. Zero and
    // below is out of stock, but an untracked product stays in stock and available even at -3.
    const Case cases[] = {
        {false, -3, 5, StockState::inStock, "No stock tracking"}, {true, 0, 5, StockState::outOfStock, "Stock 0"},
        {true, -2, 5, StockState::outOfStock, "Stock -2"},        {true, 5, 5, StockState::lowStock, "Stock 5"},
        {true, 5.5, 5, StockState::inStock, "Stock 5.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Product p = product("p", "P", c.stock);
        p.trackStockQuantity = c.tracked;
        p.lowStockLevel = c.low;
        EXPECT_EQ(stockState(p), c.state);
        EXPECT_EQ(tileStockLine(p), QString::fromLatin1(c.line));
        EXPECT_EQ(isAvailable(p), !c.tracked || c.stock > 0);
    }
    EXPECT_EQ(stockStateText(StockState::lowStock), "Low Stock");
    Product blank = product("p", "P");
    EXPECT_EQ(tileCategoryLine(blank), "Uncategorized");
    // The fallback is for a category that was not set; a name made of spaces is shown as it
    // stands.
    blank.categoryName = "  ";
    EXPECT_EQ(tileCategoryLine(blank), "  ");
}

TEST(PosLayoutRules, CartTexts) {
    Product rice = product("rice", "Rice");
    rice.isWeightedItem = true;
    rice.unit = "kg";
    EXPECT_EQ(cartQuantityLabel(CartItem{.product = rice, .quantity = 1.5}), "1.5 kg");
    EXPECT_EQ(cartQuantityLabel(CartItem{.product = product("a", "A"), .quantity = 2}), "Qty 2");
    EXPECT_EQ(cartLineCountText(0), "0 items");
    EXPECT_EQ(cartLineCountText(1), "1 item");
    EXPECT_EQ(cartLineCountText(3), "3 items");
    // Display rows run opposite to the cart, so the top row of three is index 2, the line added
    // last.
    EXPECT_EQ(cartIndexForDisplayRow(0, 3), 2);
    EXPECT_EQ(promoEntryText("Ten Off", 50), "Ten Off (-PHP 50.00)");

    const Product tea = product("tea", "Tea");
    const QList<CartItem> cart{CartItem{.product = tea, .quantity = 1, .variantName = QString("Small")},
                               CartItem{.product = product("x", "X"), .quantity = 4},
                               CartItem{.product = tea, .quantity = 2, .variantName = QString("Large")}};
    // Tea stands at 0 and 2 under different variants. The index is that of the later line, while
    // the quantity below adds both: 1 + 2 = 3.
    EXPECT_EQ(lastLineIndexFor(cart, "tea"), 2);
    EXPECT_EQ(lastLineIndexFor(cart, "none"), -1);
    EXPECT_EQ(cartQuantityFor(cart, "tea"), 3);
    EXPECT_EQ(cartQuantities(cart).value("x"), 4);

    const QuantityPrompt weighed = addQuantityPrompt(rice, true);
    EXPECT_EQ(weighed.title, "Enter Amount");
    EXPECT_EQ(weighed.fieldLabel, "Amount (kg)");
    EXPECT_EQ(weighed.help, "Example: 250 for 250 kg.");
    EXPECT_EQ(weighed.startText, "");
    EXPECT_TRUE(weighed.decimals);
    const QuantityPrompt pieces = addQuantityPrompt(product("a", "A"), false);
    EXPECT_EQ(pieces.title, "Enter Quantity");
    EXPECT_EQ(pieces.help, "");
    EXPECT_EQ(pieces.startText, "1");
    // A weighed line starts with an empty field even though it already holds 1.5; a counted line
    // starts with its current quantity.
    const QuantityPrompt line = lineQuantityPrompt(rice, 1.5);
    EXPECT_EQ(line.title, "Update Amount");
    EXPECT_EQ(line.help, "Tip: use your base stock unit like grams.");
    EXPECT_EQ(line.startText, "");
    EXPECT_EQ(lineQuantityPrompt(product("a", "A"), 3).startText, "3");
    EXPECT_EQ(lineQuantityPrompt(product("a", "A"), 3).title, "Enter Quantity");
}

TEST(PosLayoutRules, GatesFromSettingsAndModules) {
    StoreSettings s;
    s.enableRestaurantFeatures = true;
    s.enableKitchenDisplay = true;
    s.enablePayLater = true;
    s.enableWholesale = true;
    s.enableKeyboardShortcuts = true;
    QSet<QString> modules{"restaurant_features", "kitchen_display", "delivery", "wholesale", "pos_sales"};
    // Captures the set by reference, so removing a module below changes what the next posGates
    // call sees.
    auto on = [&](const QString& key) { return modules.contains(key); };
    PosGates g = posGates(&s, on, "cashier");
    EXPECT_TRUE(g.restaurant && g.kitchen && g.delivery && g.wholesale && g.shortcuts);
    EXPECT_TRUE(g.openBills);  // a cashier follows "pos_sales" without the "open_bills" module
    EXPECT_FALSE(posGates(&s, on, "manager").openBills);
    EXPECT_FALSE(orderTypeReset("delivery", g));
    modules.remove("delivery");
    g = posGates(&s, on, "cashier");
    // A replacement is returned only when the current type is no longer allowed: delivery falls
    // back to take_out once its module is gone, while dine_in stays because the restaurant gate is
    // still open.
    EXPECT_EQ(orderTypeReset("delivery", g), QString("take_out"));
    EXPECT_FALSE(orderTypeReset("dine_in", g));
    // Without settings these gates stay closed, even though their modules are still on.
    const PosGates none = posGates(nullptr, on, "cashier");
    EXPECT_FALSE(none.restaurant || none.wholesale || none.openBills || none.shortcuts);

    EXPECT_FALSE(isPrinterReady(nullptr));
    EXPECT_FALSE(isPrinterReady(&s));
    s.printerMacAddress = " 00:11 ";
    // The answer comes from the settings alone: true means a printer address is stored, not that a
    // printer responds.
    EXPECT_TRUE(isPrinterReady(&s));
    EXPECT_FALSE(isHostClient(&s));
    s.kdsConnectionMode = "local_network";
    s.kdsHostIp = " 10.0.0.5 ";
    EXPECT_TRUE(isHostClient(&s));
    // Being the host outweighs the rest: mode and address are still those of a client, yet the
    // terminal no longer counts as one.
    s.kdsLocalHostEnabled = true;
    EXPECT_FALSE(isHostClient(&s));
}
