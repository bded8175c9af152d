/*
 * Tests the self-service kiosk in two layers: the free rule functions for categories, money, cart,
 * layout and tracking, and the view model that strings them together into an order. The rules take
 * values and return new ones, so their tests are mostly tables of input and expected output. The
 * view model is driven through KioskVmRig, which replaces the catalogue and the order store with
 * callbacks that can be told to fail. An order runs from load() through startOrder(), addToCart(),
 * openCart() and placeOrder() to the confirmation, and the tests check which state survives each
 * turn of that path.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "utils/app_error.h"
#include "viewmodels/kiosk_rules.h"
#include "viewmodels/kiosk_viewmodel.h"

using namespace qpos;

namespace {

// Leaves the stock fields at their defaults, so the item is untracked and can be added without
// limit. Tests about stock set tracksStock and stockQuantity on the result.
KioskCatalogItem kioskItem(const char* id, const char* name, const char* category, double price) {
    return {.id = id, .name = name, .category = category, .description = "Available menu item.", .price = price};
}

// The view model with its two dependencies in the test's hands: set items or a failure flag, call
// the view model, then read placed. Both callbacks capture this, so a rig must not be copied or
// moved.
struct KioskVmRig {
    QList<KioskCatalogItem> items;
    bool catalogFails = false;
    bool placeFails = false;
    QList<KioskOrderInput> placed;
    // Declared last so that the members its callbacks read are built before it and destroyed after
    // it.
    KioskViewModel vm{{[this] {
                           if (catalogFails) throw AppError::plain("disk I/O error");
                           return items;
                       },
                       [this](const KioskOrderInput& order) {
                           // Raw database wording on purpose: the view model is expected to show
                           // its own message instead of this text.
                           if (placeFails) throw AppError::plain("UNIQUE constraint failed: kiosk_orders.order_number");
                           placed << order;
                           // The order is appended before its number is made, so size() is already
                           // 1 for the first one, padded to four digits: K-241215-0001.
                           return QStringLiteral("K-241215-%1").arg(placed.size(), 4, 10, QLatin1Char('0'));
                       }}};
};

}  // namespace

// Inside the rules' namespace: their names win over the catalogue's Product.
namespace qpos::kiosk {

// Keywords match anywhere in the name and regardless of case, which is why "Steaks" gets the cup:
// it contains "tea". When several match, one wins: "Iced coffee tea" is coffee, not tea. A name
// without a keyword, the empty one included, falls back to the shopping icon.
TEST(KioskRules, CategoriesTakeTheFirstKeywordsIconAndColour) {
    struct Case {
        const char* name;
        const char* icon;
        StatusTone tone;
    };
    const Case cases[] = {
        {"Coffee", "coffee", StatusTone::info},
        {"Iced coffee tea", "coffee", StatusTone::info},
        {"Steaks", "cup", StatusTone::pending},
        {"Milk Tea", "cup", StatusTone::pending},
        {"Meal Deals", "silverware-variant", StatusTone::ready},
        {"FOOD", "silverware-variant", StatusTone::ready},
        {"Desserts", "cake-layered", StatusTone::error},
        {"Laundry", "tshirt-crew", StatusTone::primary},
        {"Retail", "shopping", StatusTone::primary},
        {"", "shopping", StatusTone::primary},
    };
    for (const Case& c : cases) {
        // Names the row in the failure output, since the checks below carry no message of their
        // own.
        SCOPED_TRACE(c.name);
        const CategoryLook look = categoryLook(c.name);
        EXPECT_STREQ(look.icon, c.icon);
        EXPECT_EQ(look.tone, c.tone);
    }
}

TEST(KioskRules, CategoriesAreDistinctTrimmedAndInCharacterCodeOrder) {
    // "Tea" appears three times, once with spaces around it, and must give one category; the blank
    // category gives none.
    const QList<Product> products = {{"1", "a", "Tea"}, {"2", "b", " Tea "}, {"3", "c", "coffee"},
                                     {"4", "d", "   "}, {"5", "e", "Bread"}, {"6", "f", "Tea"}};
    QStringList names;
    for (const Category& c : buildCategories(products)) names << c.name;
    // Character code order puts capitals before small letters, so "coffee" comes after "Tea". A
    // locale-aware sort would place it between the other two.
    EXPECT_EQ(names, QStringList({"Bread", "Tea", "coffee"}));
    QStringList demo;
    for (const Category& c : buildCategories(demoMenu())) demo << c.name;
    EXPECT_EQ(demo, QStringList({"Coffee", "Desserts", "Food", "Laundry", "Milk Tea"}));
    // With no products there is still a category name to select.
    EXPECT_EQ(firstCategory({}), "Retail");
}

TEST(KioskRules, MoneyHasTwoDecimalsAndNoGrouping) {
    // 1.005 is stored as a double slightly below that value, so plain two-decimal formatting would
    // give 1.00. The expected 1.01 needs the rounding to allow for that error.
    const std::pair<double, const char*> cases[] = {{1234.5, "PHP 1234.50"},
                                                    {0, "PHP 0.00"},
                                                    {258, "PHP 258.00"},
                                                    {1.005, "PHP 1.01"},
                                                    {1234567.891, "PHP 1234567.89"}};
    for (const auto& [amount, text] : cases) EXPECT_EQ(money(amount), text) << amount;
}

// The two lattes share name and category and differ in id and price. Merging them by name would
// charge one at the other's price.
TEST(KioskRules, CartLinesMergeByProductIdOnly) {
    const Product a{"p-1", "Latte", "Coffee", "", 120};
    const Product twin{"p-2", "Latte", "Coffee", "", 135};
    QList<CartLine> cart = addToCart({}, a);
    cart = addToCart(cart, a);
    cart = addToCart(cart, twin, 3);
    ASSERT_EQ(cart.size(), 2);
    EXPECT_EQ(cart[0].product.id, "p-1");
    EXPECT_EQ(cart[0].quantity, 2);
    EXPECT_EQ(cart[1].product.id, "p-2");
    EXPECT_EQ(cart[1].quantity, 3);
    EXPECT_DOUBLE_EQ(subtotal(cart), 240 + 405);
    EXPECT_EQ(cartCount(cart), 5);
    // Adding zero units leaves the existing line at 2.
    EXPECT_EQ(addToCart(cart, a, 0).at(0).quantity, 2);

    struct Case {
        int index, delta;
        QList<int> quantities;
    };
    // In order: one up, one down, a line that reaches 0 and is removed, and two indexes outside
    // the cart that change nothing. Every row starts from the same quantities 2 and 3, because
    // changeQuantity() returns a new list and leaves its argument alone.
    const Case cases[] = {{0, 1, {3, 3}}, {1, -1, {2, 2}}, {0, -2, {3}}, {5, 1, {2, 3}}, {-1, -1, {2, 3}}};
    for (const Case& c : cases) {
        QList<int> got;
        for (const CartLine& l : changeQuantity(cart, c.index, c.delta)) got << l.quantity;
        EXPECT_EQ(got, c.quantities) << c.index << " " << c.delta;
    }
}

TEST(KioskRules, SumsInCentavosAndBuildsTheOrderLines) {
    QList<CartLine> cart = {{{"a", "A", "Food", "", 0.1}, 3}, {{"b", "B", "Food", "", 0.2}, 1}};
    // In doubles 0.1 * 3 is 0.30000000000000004; counted in centavos it is 30, and 30 + 20 gives
    // exactly 50.
    EXPECT_EQ(money(subtotal(cart)), "PHP 0.50");
    EXPECT_DOUBLE_EQ(subtotal(cart), 0.5);
    const QList<KioskOrderLineInput> lines = orderLines(cart);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].productId, "a");
    EXPECT_EQ(lines[0].categoryName, "Food");
    EXPECT_EQ(lines[0].quantity, 3);
    EXPECT_DOUBLE_EQ(lines[0].unitPrice, 0.1);
    EXPECT_DOUBLE_EQ(lines[0].lineTotal, 0.3);
    EXPECT_EQ(lines[0].notes, "");
}

TEST(KioskRules, TextsAndLayout) {
    EXPECT_EQ(menuSubtitle("Table QR"), "Table QR menu preview");
    EXPECT_EQ(menuSubtitle("Dine In"), "Choose your items");
    EXPECT_EQ(cartSubtitle(1), "1 item types");
    // Before any order has a number, a fixed sample number is shown in its place.
    EXPECT_EQ(shownOrderNumber(std::nullopt), "KIOSK001");
    EXPECT_EQ(shownOrderNumber(QString("K-241215-0001")), "K-241215-0001");
    // The label carries the price of the whole quantity: 129 * 2 = 258.
    EXPECT_EQ(detailsAddLabel(129, 2), "Add PHP 258.00");
    for (const char* type : {"Dine In", "Table QR"}) EXPECT_TRUE(showsTableField(type)) << type;
    for (const char* type : {"Take Out", "Pickup", "Delivery"}) EXPECT_FALSE(showsTableField(type)) << type;
    // The widths sit on both sides of each limit: 1180 and 760 already belong to the wider layout,
    // one pixel less does not.
    const std::pair<int, int> columns[] = {{1366, 4}, {1180, 4}, {1179, 3}, {760, 3}, {759, 1}, {390, 1}};
    for (const auto& [width, n] : columns) EXPECT_EQ(productColumns(width), n) << width;
    EXPECT_EQ(optionColumns(760), 2);
    EXPECT_EQ(optionColumns(759), 1);
    // Four cards have three gaps between them, which take 36 in all: (1000 - 36) / 4 = 241. A
    // single column has no gap and keeps the full width.
    EXPECT_EQ(cardWidth(1000, 4), 241);
    EXPECT_EQ(cardWidth(366, 1), 366);
}

TEST(KioskViewModel, NoActiveProductShowsTheDemoMenuAndOneHidesIt) {
    KioskVmRig rig;
    // Before the first load() the state is loading, not an empty or ready menu.
    EXPECT_EQ(rig.vm.menuState(), KioskViewModel::MenuState::loading);
    rig.vm.load();
    EXPECT_TRUE(rig.vm.isDemoMenu());
    EXPECT_EQ(rig.vm.products().size(), 6);
    EXPECT_EQ(rig.vm.selectedCategory(), "Coffee");
    ASSERT_EQ(rig.vm.shownProducts().size(), 2);
    // shownProducts() holds indexes into products(), not products, so an entry has to be looked up
    // there. Indexes kept across a load() would point into a different list.
    const Product iced = rig.vm.products().at(rig.vm.shownProducts().first());
    EXPECT_EQ(iced.id, "demo-iced-coffee");

    rig.items = {kioskItem("p-1", "Tapsilog", "Meal Deals", 150)};
    rig.vm.load();
    EXPECT_FALSE(rig.vm.isDemoMenu());
    EXPECT_EQ(rig.vm.products().size(), 1);
    // The demo's "Coffee" no longer exists in the new catalogue, so the selection moves to a
    // category that does.
    EXPECT_EQ(rig.vm.selectedCategory(), "Meal Deals");
    EXPECT_STREQ(rig.vm.products().first().icon, "silverware-variant");
}

// The demo menu stands in for a catalogue that loaded and was empty. After a failure the list
// stays empty instead, so a database error is not hidden behind products nobody can be served.
TEST(KioskViewModel, AFailedLoadShowsTheErrorAndNoDemoUntilRetried) {
    KioskVmRig rig;
    rig.catalogFails = true;
    rig.vm.load();
    EXPECT_EQ(rig.vm.menuState(), KioskViewModel::MenuState::failed);
    EXPECT_FALSE(rig.vm.isDemoMenu());
    EXPECT_TRUE(rig.vm.products().isEmpty());
    EXPECT_FALSE(rig.vm.loadError().isEmpty());
    rig.catalogFails = false;
    rig.items = {kioskItem("p-1", "Latte", "Coffee", 120)};
    rig.vm.load();
    EXPECT_EQ(rig.vm.menuState(), KioskViewModel::MenuState::ready);
    EXPECT_TRUE(rig.vm.loadError().isEmpty());
    EXPECT_EQ(rig.vm.products().size(), 1);
}

// The rows act on one view model one after another, so each depends on the state the earlier ones
// left, and moving or removing a row changes what follows.
TEST(KioskViewModel, StepsMoveAsTheTableOfTransitionsSays) {
    KioskVmRig rig;
    rig.vm.load();
    struct Case {
        std::function<void(KioskViewModel&)> act;
        const char* step;
    };
    const Product iced = demoMenu().first();
    // Some rows must not move: tracking from home before an order exists, and going back from the
    // confirmation, which would otherwise return to a cart already placed. The product has to be
    // added before placeOrder(), since an empty cart is ignored and the step would stay at "cart".
    const Case cases[] = {
        {[](KioskViewModel& vm) { vm.setLanguage("Bisaya"); }, "home"},
        {[](KioskViewModel& vm) { vm.trackOrder(); }, "home"},
        {[](KioskViewModel& vm) { vm.startOrder("Pickup"); }, "menu"},
        {[](KioskViewModel& vm) { vm.back(); }, "home"},
        {[](KioskViewModel& vm) { vm.startOrder("Take Out"); }, "menu"},
        {[&](KioskViewModel& vm) { vm.addToCart(iced); }, "menu"},
        {[](KioskViewModel& vm) { vm.openCart(); }, "cart"},
        {[](KioskViewModel& vm) { vm.back(); }, "menu"},
        {[](KioskViewModel& vm) { vm.openCart(); }, "cart"},
        {[](KioskViewModel& vm) { vm.placeOrder(); }, "confirm"},
        {[](KioskViewModel& vm) { vm.back(); }, "confirm"},
        {[](KioskViewModel& vm) { vm.trackOrder(); }, "tracking"},
        {[](KioskViewModel& vm) { vm.back(); }, "confirm"},
        {[](KioskViewModel& vm) { vm.qrMenuPreview(); }, "menu"},
    };
    int i = 0;
    for (const Case& c : cases) {
        c.act(rig.vm);
        EXPECT_EQ(rig.vm.step(), c.step) << "action " << i++;
    }
    // The last action, the QR preview, replaced the "Take Out" chosen earlier.
    EXPECT_EQ(rig.vm.orderType(), "Table QR");
    EXPECT_EQ(rig.vm.language(), "Bisaya");
    EXPECT_EQ(rig.vm.cartCount(), 0);  // the placed order took the cart with it
    EXPECT_EQ(rig.vm.lastOrderNumber().value_or(QString()), "K-241215-0001");
}

TEST(KioskViewModel, PlacesTheCartAndNewOrderStartsBlank) {
    KioskVmRig rig;
    rig.vm.load();
    rig.vm.startOrder("Take Out");
    rig.vm.addToCart(demoMenu().at(0), 2);
    rig.vm.addToCart(demoMenu().at(3));
    rig.vm.openCart();
    rig.vm.setCustomer("Ana", "0917", "7", "less ice");
    rig.vm.setPaymentMethod("GCash");
    ASSERT_EQ(rig.vm.placeOrder(), KioskViewModel::PlaceResult::placed);
    ASSERT_EQ(rig.placed.size(), 1);
    // A reference into the rig's list: placing another order could move the list's storage, so the
    // test places none while it uses o.
    const KioskOrderInput& o = rig.placed.first();
    EXPECT_EQ(o.orderType, "Take Out");
    EXPECT_EQ(o.tableNumber, "7");  // sent though its field is hidden
    EXPECT_EQ(o.paymentMethod, "GCash");
    EXPECT_EQ(o.customerName, "Ana");
    // Two iced coffees at 129 make 258, and the other product adds 185: 443 in all.
    EXPECT_DOUBLE_EQ(o.subtotal, 443);
    EXPECT_DOUBLE_EQ(o.total, 443);
    ASSERT_EQ(o.lines.size(), 2);
    EXPECT_EQ(o.lines[0].productId, "demo-iced-coffee");
    EXPECT_DOUBLE_EQ(o.lines[0].lineTotal, 258);
    EXPECT_EQ(rig.vm.step(), "confirm");
    // Placed: nothing of it is left for the next customer to place again.
    EXPECT_TRUE(rig.vm.cart().isEmpty());
    EXPECT_EQ(rig.vm.customerName(), "");
    EXPECT_EQ(rig.vm.tableNumber(), "");
    EXPECT_EQ(rig.vm.lastOrderStatus(), "received");

    // Placing has emptied the cart already, so a product is added again to show that newOrder()
    // clears a cart by itself.
    rig.vm.addToCart(demoMenu().at(1));
    // Created after the placement, so the one signal it counts is that of newOrder().
    QSignalSpy cleared(&rig.vm, &KioskViewModel::customerCleared);
    rig.vm.newOrder();
    EXPECT_EQ(rig.vm.step(), "home");
    EXPECT_TRUE(rig.vm.cart().isEmpty());
    EXPECT_EQ(cleared.size(), 1);
    for (const QString& text :
         {rig.vm.customerName(), rig.vm.customerPhone(), rig.vm.tableNumber(), rig.vm.orderNotes()})
        EXPECT_EQ(text, "");
    // Order type and payment method outlive a new order, unlike the cart and the customer's
    // details.
    EXPECT_EQ(rig.vm.orderType(), "Take Out");
    EXPECT_EQ(rig.vm.paymentMethod(), "GCash");
}

TEST(KioskViewModel, AFailedOrEmptyPlacementKeepsEverything) {
    KioskVmRig rig;
    rig.vm.load();
    rig.vm.startOrder("Dine In");
    rig.vm.openCart();
    EXPECT_FALSE(rig.vm.canPlace());
    // An empty cart is ignored, a result of its own that is kept apart from a failed placement.
    EXPECT_EQ(rig.vm.placeOrder(), KioskViewModel::PlaceResult::ignored);
    rig.vm.back();
    rig.vm.addToCart(demoMenu().at(1));
    rig.vm.openCart();
    rig.vm.setCustomer("Ben", "", "3", "");
    rig.placeFails = true;
    QSignalSpy failed(&rig.vm, &KioskViewModel::placeFailed);
    EXPECT_EQ(rig.vm.placeOrder(), KioskViewModel::PlaceResult::failed);
    ASSERT_EQ(failed.size(), 1);
    // The customer reads a fixed sentence, not the constraint error the callback threw.
    EXPECT_EQ(failed.first().first().toString(), "Unable to place kiosk order. Please try again.");
    EXPECT_EQ(rig.vm.step(), "cart");
    EXPECT_EQ(rig.vm.cart().size(), 1);
    EXPECT_EQ(rig.vm.customerName(), "Ben");
    // The placing flag must drop after the failure, so that the same cart can be placed again.
    EXPECT_FALSE(rig.vm.isPlacing());
    EXPECT_TRUE(rig.vm.canPlace());
    EXPECT_FALSE(rig.vm.lastOrderNumber().has_value());
}

}  // namespace qpos::kiosk

namespace qpos::kiosk {

// Units on hand are whole ones minus those already in the cart, and not less than 0. Half a unit
// counts as none, while 2.9999999999 counts as 3, so a tiny arithmetic error does not cost a unit:
// 3 - 1 in the cart leaves 2.
TEST(KioskRules, AStockTrackedProductIsAddedOnlyAsFarAsItsUnitsOnHand) {
    const Product untracked{"u", "Water", "Drinks", "", 20};
    Product cake{"c", "Cake", "Desserts", "", 88};
    cake.tracksStock = true;
    struct Case {
        double stock;
        int inCart;
        int addable;
        bool outOfStock;
    };
    // The row with 2 in stock and 2 in the cart separates the two answers: nothing more can be
    // added, yet the product is not out of stock, which depends on the stock alone.
    const Case cases[] = {{0, 0, 0, true},  {-3, 0, 0, true}, {0.5, 0, 0, true}, {2, 0, 2, false},
                          {2, 2, 0, false}, {2.9999999999, 1, 2, false}};
    for (const Case& c : cases) {
        cake.stock = c.stock;
        QList<CartLine> cart;
        if (c.inCart > 0) cart = {{cake, c.inCart}};
        EXPECT_EQ(addableQuantity(cake, cart), c.addable) << c.stock << " " << c.inCart;
        EXPECT_EQ(outOfStock(cake), c.outOfStock) << c.stock;
    }
    // No stock tracking means no limit, expressed as the largest int.
    EXPECT_EQ(addableQuantity(untracked, {}), INT_MAX);
    EXPECT_FALSE(outOfStock(untracked));

    cake.stock = 2;
    // Asking for 5 with 2 on hand is cut to 2 rather than refused.
    QList<CartLine> cart = addToCart({}, cake, 5);
    ASSERT_EQ(cart.size(), 1);
    EXPECT_EQ(cart[0].quantity, 2);
    EXPECT_EQ(changeQuantity(cart, 0, 1)[0].quantity, 2);
    EXPECT_EQ(changeQuantity(cart, 0, -1)[0].quantity, 1);
    cake.stock = 0;
    // With nothing to add, no line is created, not even one of quantity 0.
    EXPECT_TRUE(addToCart({}, cake).isEmpty());
}

TEST(KioskRules, TheTrackerShowsOnlyTheStagesTheOrderReached) {
    struct Case {
        const char* status;
        const char* done;  // one letter per row: + done, - not yet
        const char* preparingSubtitle;
    };
    // Status is matched regardless of case, and an empty or unlisted one counts as received. The
    // preparing text shows just while that stage is current: at "Ready" its row is done and back
    // to the plain subtitle.
    const Case cases[] = {{"received", "+---", "Status step"},
                          {"", "+---", "Status step"},
                          {"pending_counter_payment", "+---", "Status step"},
                          {"preparing", "++--", "Your order is being prepared."},
                          {"Ready", "+++-", "Status step"},
                          {"completed", "++++", "Status step"}};
    for (const Case& c : cases) {
        const QList<TrackingRow> rows = trackingRows(QString::fromLatin1(c.status));
        ASSERT_EQ(rows.size(), 4);
        QString done;
        for (const TrackingRow& r : rows) done += r.done ? QLatin1Char('+') : QLatin1Char('-');
        EXPECT_EQ(done, QString::fromLatin1(c.done)) << c.status;
        EXPECT_EQ(rows[1].title, "Preparing");
        EXPECT_EQ(rows[1].subtitle, QString::fromLatin1(c.preparingSubtitle)) << c.status;
    }
}

}  // namespace qpos::kiosk

// Repeats the stock limits through the view model, from catalogue item to cart line, to show that
// the tracking flag and quantity survive the conversion.
TEST(KioskViewModel, AnOutOfStockProductCannotBeAddedAndTheCartStopsAtTheStock) {
    KioskVmRig rig;
    KioskCatalogItem gone = kioskItem("p-gone", "Ube Cake", "Desserts", 90);
    gone.tracksStock = true;
    KioskCatalogItem two = kioskItem("p-two", "Leche Flan", "Desserts", 60);
    two.tracksStock = true;
    two.stockQuantity = 2;
    KioskCatalogItem free = kioskItem("p-free", "Brewed Coffee", "Coffee", 50);  // untracked, no stock
    rig.items = {free, two, gone};
    rig.vm.load();
    rig.vm.startOrder("Dine In");
    // Looks the product up in the loaded menu, so the stock values are those the view model made
    // from the catalogue. An unknown id gives a default product.
    const auto product = [&](const char* id) {
        for (const kiosk::Product& p : rig.vm.products())
            if (p.id == QLatin1String(id)) return p;
        return kiosk::Product{};
    };
    EXPECT_EQ(rig.vm.addableQuantity(product("p-gone")), 0);
    rig.vm.addToCart(product("p-gone"));
    EXPECT_TRUE(rig.vm.cart().isEmpty());
    rig.vm.addToCart(product("p-free"), 40);
    rig.vm.addToCart(product("p-two"), 3);
    ASSERT_EQ(rig.vm.cart().size(), 2);
    EXPECT_EQ(rig.vm.cart()[0].quantity, 40);
    // 3 were asked for, 2 are on hand. The cart lines keep the order of adding, so index 1 is the
    // flan in the checks below.
    EXPECT_EQ(rig.vm.cart()[1].quantity, 2);
    EXPECT_TRUE(rig.vm.canIncrease(0));
    EXPECT_FALSE(rig.vm.canIncrease(1));
    rig.vm.changeQuantity(1, 1);
    EXPECT_EQ(rig.vm.cart()[1].quantity, 2);
    // Giving one unit back makes room again, so the line can be raised once more.
    rig.vm.changeQuantity(1, -1);
    EXPECT_TRUE(rig.vm.canIncrease(1));
}
