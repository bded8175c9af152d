/*
 * Takes the self-service kiosk from the order type through menu and cart to confirmation and
 * tracking, by pressing what a customer sees. One fixture opens the screen either on a real
 * repository over a fresh database or on two functions that throw when a flag is set. Its helpers
 * look up visible widgets by object name or accessible name, and opening waits until the menu has
 * finished loading, whether it succeeded or not. Tests then compare the shown texts with the view
 * model and the stored rows. The component tests at the end of the flow need neither screen nor
 * database.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "local_db/app_database.h"
#include "models/product.h"
#include "repositories/kiosk_repository.h"
#include "presentation/screens/kiosk/kiosk_components.h"
#include "presentation/screens/kiosk/self_service_kiosk_screen.h"
#include "support/event_loop.h"
#include "support/message_bar.h"
#include "support/temp_app_data.h"
#include "support/theme_scope.h"
#include "utils/app_error.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/chip_row.h"
#include "widgets/elided_label.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// A shown kiosk screen over a fresh database (no products: the demo menu),
// or over seams that fail on demand.
class KioskScreenTest : public ::testing::Test {
protected:
    // Removes any product rows the new database may come with, so that a test's own inserts make
    // up the whole menu.
    void SetUp() override { fresh.db().execute(QStringLiteral("DELETE FROM products")); }
    // The screen uses the repository by reference, so it is destroyed here while the repository
    // still exists.
    void TearDown() override {
        screen.reset();
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
    }
    // Products a test needs must be inserted before this call, because the menu is loaded as the
    // screen opens.
    void open(bool embedded = false, QSize size = {1366, 768}) {
        repository = std::make_unique<KioskRepository>(KioskRepository::Dependencies{.db = fresh.db()});
        screen.reset(SelfServiceKioskScreen::create(*repository, embedded));
        show(size);
    }
    // The functions read the flags when they are called, so a test can turn a failure on or off
    // after the screen is open. The catalogue is empty on success, which brings up the demo menu,
    // and a placed order gets a fixed number.
    void openWithSeams(QSize size = {1366, 768}) {
        screen = std::make_unique<SelfServiceKioskScreen>(
            KioskViewModel::Dependencies{[this] {
                                             if (catalogFails) throw AppError::plain("disk I/O error");
                                             return QList<KioskCatalogItem>{};
                                         },
                                         [this](const KioskOrderInput&) -> QString {
                                             if (placeFails) throw AppError::plain("database is locked");
                                             return QStringLiteral("K-241215-0001");
                                         }},
            false);
        show(size);
    }
    void show(QSize size) {
        screen->resize(size);
        screen->show();
        AppMessenger::attachHost(screen.get());
        // Waits for any state other than loading, so a failed load gets through as well and its
        // test can look at the error view.
        ASSERT_TRUE(
            test::waitUntil([&] { return screen->viewModel().menuState() != KioskViewModel::MenuState::loading; }));
        QCoreApplication::processEvents();
    }
    // Several widgets may share a name across steps, so the first one visible within the screen is
    // returned, or null if there is none. Tests also use null to show that something is hidden.
    template <typename T = QWidget>
    T* find(const QString& name) {
        for (T* w : screen->findChildren<T*>(name))
            if (w->isVisibleTo(screen.get())) return w;
        return nullptr;
    }
    // Checks that the button exists and is enabled, because a click on a disabled button would do
    // nothing and the failure would turn up later. The ASSERTs end this helper, not the calling
    // test.
    void click(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Finds a tile by its accessible name, for tiles that a test knows by title and not by object
    // name.
    void clickOption(const QString& title) {
        for (auto* card : screen->findChildren<KioskTile*>())
            if (card->isVisibleTo(screen.get()) && card->accessibleName() == title) {
                QTest::mouseClick(card, Qt::LeftButton);
                QCoreApplication::processEvents();
                return;
            }
        FAIL() << "no tile " << title.toStdString();
    }
    // Presses a card's button in the product grid, as a finger would.
    void pressCard(int row, bool add) {
        QListView* grid = screen->productGrid();
        ASSERT_NE(grid, nullptr);
        const QRect item = grid->visualRect(grid->model()->index(row, 0));
        const QRect target = add ? KioskProductDelegate::addRect(item) : KioskProductDelegate::detailsRect(item);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, target.center());
        QCoreApplication::processEvents();
    }
    QString text(const QString& name) {
        if (auto* l = find<QLabel>(name)) return l->text();
        if (auto* e = find<ElidedLabel>(name)) return e->text();
        return QStringLiteral("<none>");
    }
    // Display texts in row order, so that a comparison checks the sorting as well as the content.
    QStringList gridNames() {
        QStringList names;
        QAbstractItemModel* m = screen->productGrid()->model();
        for (int r = 0; r < m->rowCount(); ++r) names << m->index(r, 0).data().toString();
        return names;
    }

    test::FreshDatabase fresh;
    // Declared before the screen, so it also outlives it when the members are destroyed.
    std::unique_ptr<KioskRepository> repository;
    std::unique_ptr<SelfServiceKioskScreen> screen;
    bool catalogFails = false;
    bool placeFails = false;
};

}  // namespace

// The full path of one order, including what is stored and what the next customer finds.
TEST_F(KioskScreenTest, ACustomerOrdersFromTheDemoMenuAndItIsStored) {
    open();
    EXPECT_TRUE(find(QStringLiteral("kioskQrMenuButton")));
    clickOption(QStringLiteral("Take Out"));
    EXPECT_EQ(text("kioskTopBarTitle"), "Take Out");
    EXPECT_EQ(text("kioskTopBarSubtitle"), "Choose your items");
    ASSERT_TRUE(find(QStringLiteral("kioskDemoBanner")));
    EXPECT_EQ(text("kioskDemoBannerText"), "Demo menu is showing because no active products were found.");
    QStringList tiles;
    // Order type tiles have the same class, so the name prefix picks out the category tiles.
    for (auto* tile : screen->findChildren<KioskTile*>())
        if (tile->isVisibleTo(screen.get()) && tile->objectName().startsWith("kioskCategoryTile"))
            tiles << tile->accessibleName();
    EXPECT_EQ(tiles, QStringList({"Coffee", "Desserts", "Food", "Laundry", "Milk Tea"}));
    EXPECT_TRUE(find<KioskTile>("kioskCategoryTile0")->isChecked());
    // The first category is selected from the start, so the grid shows the coffee items before any
    // tile is pressed.
    EXPECT_EQ(gridNames(), QStringList({"Iced Coffee", "Hot Americano"}));
    EXPECT_FALSE(find<AppButton>("kioskSummaryButton")->isEnabled());

    // Pressing the same card twice raises the quantity of one line: the badge shows 2 and the
    // amount is 2 x 129 = 258.
    pressCard(0, true);
    pressCard(0, true);
    EXPECT_EQ(text("kioskCartBadge"), "2");
    EXPECT_EQ(text("kioskSummaryAmount"), "PHP 258.00");
    // Tile 2 is "Food", counting from 0 in the list checked above.
    click("kioskCategoryTile2");
    EXPECT_EQ(gridNames(), QStringList({"Burger Meal"}));
    pressCard(0, true);
    click("kioskSummaryButton");

    EXPECT_EQ(text("kioskTopBarTitle"), "Your Cart");
    // Counts different products, not units: two coffees and one meal are three units but 2 item
    // types.
    EXPECT_EQ(text("kioskTopBarSubtitle"), "2 item types");
    EXPECT_EQ(find(QStringLiteral("kioskCartButton")), nullptr);
    EXPECT_FALSE(find<AppTextField>("kioskTableNumberField"));  // hidden for Take Out
    // The spaces around the name are deliberate; the stored order below must hold "Ana" without
    // them.
    find<AppTextField>("kioskCustomerNameField")->lineEdit()->setText("  Ana  ");
    find<ChipRow>("kioskPaymentChips")->chip(1)->click();  // GCash
    // The two coffees at 258 plus the meal at 185 make 443.
    EXPECT_EQ(text("kioskTotalsTotal"), "PHP 443.00");
    // The button keeps its object name from step to step. On the menu it opened the cart; here it
    // places the order.
    click("kioskSummaryButton");

    EXPECT_EQ(text("kioskOrderNumber").left(2), "K-");
    const auto orders = fresh.db().query("kiosk_orders");
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders[0].value("order_number").toString(), text("kioskOrderNumber"));
    EXPECT_EQ(orders[0].value("customer_name").toString(), "Ana");
    EXPECT_EQ(orders[0].value("payment_status").toString(), "pending");
    EXPECT_EQ(orders[0].value("order_type").toString(), "Take Out");
    EXPECT_DOUBLE_EQ(orders[0].value("total").toDouble(), 443);
    // Sorted by product id, so the burger row comes before the coffee row although it was added
    // later.
    const auto items = fresh.db().query("kiosk_order_items", {"product_id", "quantity"}, {}, {}, "product_id");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].value("product_id").toString(), "demo-burger-meal");
    EXPECT_EQ(items[1].value("product_id").toString(), "demo-iced-coffee");
    EXPECT_EQ(items[1].value("quantity").toInt(), 2);
    // Placing a kiosk order writes no sale: its payment is still pending.
    EXPECT_EQ(fresh.db().query("transactions").size(), 0);

    click("kioskTrackOrderButton");
    EXPECT_EQ(text("kioskTopBarTitle"), "Order Tracking");
    EXPECT_EQ(text("kioskTopBarSubtitle"), orders[0].value("order_number").toString());
    QStringList rows;
    // Folds each row's name and its "done" property into one string, so that a single comparison
    // covers order and state.
    for (auto* row : screen->findChildren<QWidget*>("kioskTrackingRow"))
        rows << row->accessibleName() + (row->property("done").toBool() ? "+" : "-");
    // Nobody has taken the order up yet: only "Received" is done.
    EXPECT_EQ(rows, QStringList({"Received+", "Preparing-", "Ready-", "Completed-"}));
    // The placed order took the cart and the customer's texts with it.
    EXPECT_TRUE(screen->viewModel().cart().isEmpty());
    EXPECT_EQ(screen->viewModel().customerName(), "");
    // Goes back from tracking to the confirmation, which is where the button for a new order is.
    click("kioskBackButton");
    click("kioskNewOrderButton");
    EXPECT_TRUE(screen->viewModel().cart().isEmpty());
    // The next customer starts with blank texts.
    clickOption(QStringLiteral("Dine In"));
    // The cart can be opened while empty, which gives access to the customer fields and the empty
    // notice.
    click("kioskCartButton");
    EXPECT_EQ(find<AppTextField>("kioskCustomerNameField")->text(), "");
    EXPECT_TRUE(find<AppTextField>("kioskTableNumberField"));
    EXPECT_TRUE(find(QStringLiteral("kioskEmptyState")));
    EXPECT_FALSE(find<AppButton>("kioskSummaryButton")->isEnabled());
}

TEST_F(KioskScreenTest, TheDetailsSheetAddsItsQuantityAndTheCartLinesChange) {
    open();
    clickOption(QStringLiteral("Dine In"));
    pressCard(0, false);
    auto* sheet = find<ModalPanel>("kioskDetailsPanel");
    ASSERT_NE(sheet, nullptr);
    auto* minus = find<AppButton>("kioskDetailsMinus");
    // The sheet starts at a quantity of 1 and does not go below it, so minus is disabled.
    EXPECT_FALSE(minus->isEnabled());
    click("kioskDetailsPlus");
    // The button shows the price for the chosen quantity: 2 x 129 = 258.
    EXPECT_EQ(find<AppButton>("kioskDetailsAdd")->text(), "Add PHP 258.00");
    click("kioskDetailsPlus");
    EXPECT_EQ(text("kioskDetailsQty"), "3");
    click("kioskDetailsAdd");
    EXPECT_EQ(find<ModalPanel>("kioskDetailsPanel"), nullptr);
    // The sheet adds its whole quantity in one step, so the badge goes from 0 to 3.
    EXPECT_EQ(text("kioskCartBadge"), "3");
    click("kioskCartButton");
    EXPECT_EQ(text("kioskTopBarSubtitle"), "1 item types");
    EXPECT_EQ(text("kioskCartQty"), "3");
    click("kioskCartPlus");
    EXPECT_EQ(text("kioskCartQty"), "4");
    // Four presses take the line from 4 to 0, and at 0 it leaves the cart. click() looks the
    // button up again on each pass, so no pointer is kept while the cart changes.
    for (int i = 0; i < 4; ++i) click("kioskCartMinus");
    EXPECT_TRUE(find(QStringLiteral("kioskEmptyState")));
    EXPECT_EQ(text("kioskTopBarSubtitle"), "0 item types");
    EXPECT_FALSE(find<AppButton>("kioskSummaryButton")->isEnabled());
}

// On the focused grid Return adds the current row and Space opens its details.
TEST_F(KioskScreenTest, TheKeyboardAddsAndOpensDetailsOnTheGrid) {
    open();
    clickOption(QStringLiteral("Pickup"));
    QListView* grid = screen->productGrid();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, 0));
    QTest::keyClick(grid, Qt::Key_Return);
    // value(0) gives a default item for an empty cart, so a missing line fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(screen->viewModel().cart().value(0).product.id, "demo-americano");
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_NE(find<ModalPanel>("kioskDetailsPanel"), nullptr);
}

// A control beside the kiosk (a staff exit) does not take the focus when the
// kiosk changes step: it would light up for every customer.
TEST_F(KioskScreenTest, AChangeOfStepKeepsTheFocusInsideTheKiosk) {
    // Uses its own window instead of the fixture's screen, since the kiosk needs a neighbour that
    // could take the focus.
    QWidget window;
    auto* v = new QVBoxLayout(&window);
    auto* beside = new QPushButton(QStringLiteral("Staff Exit"));
    v->addWidget(beside);
    repository = std::make_unique<KioskRepository>(KioskRepository::Dependencies{.db = fresh.db()});
    auto* kiosk = SelfServiceKioskScreen::create(*repository, true);
    // The layout makes the window the kiosk's parent, so the window deletes it at the end of the
    // test, before the fixture's repository goes.
    v->addWidget(kiosk, 1);
    window.resize(1366, 768);
    window.show();
    window.activateWindow();
    // Without an active window QApplication::focusWidget() would not report the widget that the
    // test asks about.
    ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));
    ASSERT_TRUE(
        test::waitUntil([&] { return kiosk->viewModel().menuState() != KioskViewModel::MenuState::loading; }));
    QCoreApplication::processEvents();
    KioskTile* dineIn = nullptr;
    for (auto* card : kiosk->findChildren<KioskTile*>())
        if (card->isVisibleTo(kiosk) && card->accessibleName() == QStringLiteral("Dine In")) dineIn = card;
    ASSERT_NE(dineIn, nullptr);
    // The focus sits on a tile of the first step, which is no longer shown after the change. Qt
    // would then look for the next widget to focus, and that could be the button beside the kiosk.
    dineIn->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dineIn, Qt::Key_Space);
    QCoreApplication::processEvents();
    ASSERT_EQ(kiosk->viewModel().step(), QStringLiteral("menu"));
    QWidget* focus = QApplication::focusWidget();
    EXPECT_NE(focus, beside);
    // A null focus fails here too, so the kiosk has to hold the focus itself and not merely lose
    // it.
    EXPECT_TRUE(focus == kiosk || kiosk->isAncestorOf(focus));
}

// The first press opens the cart and the second places the order. From there the preview must not
// carry over the ordered item.
TEST_F(KioskScreenTest, QrMenuPreviewFromTheConfirmStepStartsWithAnEmptyCart) {
    open();
    clickOption(QStringLiteral("Dine In"));
    pressCard(0, true);
    click("kioskSummaryButton");
    click("kioskSummaryButton");
    ASSERT_EQ(screen->viewModel().step(), "confirm");
    // There is no way back from the confirmation to a cart that has already been ordered.
    EXPECT_EQ(find(QStringLiteral("kioskBackButton")), nullptr);
    click("kioskQrMenuButton");
    EXPECT_EQ(text("kioskTopBarTitle"), "Table QR");
    EXPECT_EQ(text("kioskTopBarSubtitle"), "Table QR menu preview");
    EXPECT_EQ(text("kioskCartBadge"), "0");
    EXPECT_FALSE(find<AppButton>("kioskSummaryButton")->isEnabled());
}

// A stock-tracked product with nothing on hand has an inert "Add"; one with
// stock goes into the cart only as far as its units on hand.
TEST_F(KioskScreenTest, OutOfStockProductsCannotBeAddedAndTheCartStopsAtTheStock) {
    // Three products in one category cover the cases: none on hand, two on hand, and stock not
    // tracked.
    Product gone{.id = "p-gone", .name = "Ube Cake", .sellingPrice = 90};
    gone.categoryName = "Desserts";
    gone.stockQty = 0;
    Product two{.id = "p-two", .name = "Leche Flan", .sellingPrice = 60};
    two.categoryName = "Desserts";
    two.stockQty = 2;
    Product untracked{.id = "p-free", .name = "Halo-Halo", .sellingPrice = 120};
    untracked.categoryName = "Desserts";
    untracked.trackStockQuantity = false;
    for (const Product& p : {gone, two, untracked})
        fresh.db().insert("products", p.toMap(), AppDatabase::Conflict::Abort);
    open();
    clickOption(QStringLiteral("Dine In"));
    // The grid is sorted by name, so row 0 is the untracked product, row 1 has two units and row 2
    // has none.
    ASSERT_EQ(gridNames(), QStringList({"Halo-Halo", "Leche Flan", "Ube Cake"}));
    // The casts here are unchecked. They hold only while the grid uses exactly this delegate and
    // the model type named below.
    auto* delegate = static_cast<KioskProductDelegate*>(screen->productGrid()->itemDelegate());
    const auto product = [&](int row) {
        return static_cast<KioskProductModel*>(screen->productGrid()->model())->product(row);
    };
    EXPECT_TRUE(delegate->canAdd(product(0)));
    EXPECT_TRUE(delegate->canAdd(product(1)));
    EXPECT_FALSE(delegate->canAdd(product(2)));

    pressCard(2, true);  // out of stock: nothing
    EXPECT_TRUE(screen->viewModel().cart().isEmpty());
    pressCard(2, false);
    EXPECT_FALSE(find<AppButton>("kioskDetailsAdd")->isEnabled());
    EXPECT_EQ(find<AppButton>("kioskDetailsAdd")->text(), "Out of stock");
    EXPECT_FALSE(find<AppButton>("kioskDetailsPlus")->isEnabled());
    // Closes the sheet so that the next press reaches the grid.
    find<ModalPanel>("kioskDetailsPanel")->reject();
    QCoreApplication::processEvents();

    pressCard(1, false);  // two on hand: the sheet goes up to two
    click("kioskDetailsPlus");
    // Opening gives 1 and one press gives 2, which is all the stock, so plus is disabled from here
    // on.
    EXPECT_EQ(text("kioskDetailsQty"), "2");
    EXPECT_FALSE(find<AppButton>("kioskDetailsPlus")->isEnabled());
    click("kioskDetailsAdd");
    EXPECT_FALSE(delegate->canAdd(product(1)));  // both units are in the cart
    // Must have no effect, as both units are already in the cart; the quantity of 2 checked below
    // confirms it.
    pressCard(1, true);
    pressCard(0, true);
    click("kioskCartButton");
    ASSERT_EQ(screen->viewModel().cart().size(), 2);
    EXPECT_EQ(screen->viewModel().cart()[0].quantity, 2);
    QList<AppButton*> pluses;
    // Other steps or earlier rows may hold buttons of the same name, so only the visible ones are
    // collected, in cart order.
    for (auto* b : screen->findChildren<AppButton*>("kioskCartPlus"))
        if (b->isVisibleTo(screen.get())) pluses << b;
    ASSERT_EQ(pluses.size(), 2);
    EXPECT_FALSE(pluses[0]->isEnabled());  // Leche Flan: all its stock
    EXPECT_TRUE(pluses[1]->isEnabled());   // Halo-Halo: no stock kept
}

TEST_F(KioskScreenTest, OnlyDineInAndTableQrShowTheTableField) {
    open();
    for (const char* title : {"Dine In", "Take Out", "Pickup", "Delivery Ready"}) {
        SCOPED_TRACE(title);
        // Returns to the choice of order type, so that each title is tried from the same starting
        // point.
        screen->viewModel().newOrder();
        clickOption(QString::fromLatin1(title));
        click("kioskCartButton");
        // A single comparison covers both directions: the field must be there for "Dine In" and
        // absent for the other three.
        EXPECT_EQ(find(QStringLiteral("kioskTableNumberField")) != nullptr, QString(title) == "Dine In");
    }
}

// After a failed placement the customer stays on the cart with everything typed and chosen still
// there, and can simply press again.
TEST_F(KioskScreenTest, AFailedPlacementShowsTheMessageAndKeepsTheCart) {
    openWithSeams();
    clickOption(QStringLiteral("Dine In"));
    pressCard(0, true);
    click("kioskSummaryButton");
    find<AppTextField>("kioskTableNumberField")->lineEdit()->setText("12");
    // Set after the screen has been opened, which works because the placing function reads the
    // flag on each call.
    placeFails = true;
    click("kioskSummaryButton");
    // The customer sees a general message, not the "database is locked" cause that was thrown.
    EXPECT_EQ(test::messageBarText(), "Unable to place kiosk order. Please try again.");
    ASSERT_NE(AppMessenger::currentBar(), nullptr);
    EXPECT_EQ(AppMessenger::currentBar()->property("displayMsecs").toInt(), 4000);
    EXPECT_EQ(screen->viewModel().step(), "cart");
    EXPECT_EQ(find<AppTextField>("kioskTableNumberField")->text(), "12");
    EXPECT_EQ(text("kioskCartQty"), "1");
    EXPECT_TRUE(find<AppButton>("kioskSummaryButton")->isEnabled());
    EXPECT_EQ(find<AppButton>("kioskSummaryButton")->text(), "Place Order");
    placeFails = false;
    click("kioskSummaryButton");
    // The second press succeeds without anything being entered again, and the number returned by
    // the function is shown.
    EXPECT_EQ(text("kioskOrderNumber"), "K-241215-0001");
}

TEST_F(KioskScreenTest, AFailedMenuLoadOffersARetryAndNoDemo) {
    // Must be set before opening, since the first load runs then.
    catalogFails = true;
    openWithSeams();
    EXPECT_TRUE(find(QStringLiteral("kioskLoadFailed")));
    // A failed load does not offer the order types. An empty catalogue does, as the end of this
    // test shows.
    EXPECT_EQ(find(QStringLiteral("kioskOrderOption0")), nullptr);
    catalogFails = false;
    click("kioskRetryButton");
    // Retry loads again, so the order types are waited for and not expected at once.
    ASSERT_TRUE(test::waitUntil([&] { return find(QStringLiteral("kioskOrderOption0")) != nullptr; }));
    EXPECT_TRUE(screen->viewModel().isDemoMenu());
}

// One active product is enough to replace the demo menu and its notice. The embedded form also has
// no app bar, and so no button for the QR menu.
TEST_F(KioskScreenTest, RealProductsReplaceTheDemoAndTheEmbeddedScreenHasNoAppBar) {
    Product p{.id = "p-1", .name = "Sizzling Sisig", .sellingPrice = 199.5};
    p.categoryName = "Meal Deals";
    fresh.db().insert("products", p.toMap(), AppDatabase::Conflict::Abort);
    open(true, {390, 844});
    EXPECT_EQ(screen->appBar(), nullptr);
    EXPECT_EQ(find(QStringLiteral("kioskQrMenuButton")), nullptr);
    clickOption(QStringLiteral("Dine In"));
    EXPECT_EQ(find(QStringLiteral("kioskDemoBanner")), nullptr);
    EXPECT_EQ(gridNames(), QStringList({"Sizzling Sisig"}));
    // One column on a phone.
    QListView* grid = screen->productGrid();
    // The screen is 390 wide, so two columns could be at most 195 each; a card wider than 300
    // means a single column.
    EXPECT_GT(grid->visualRect(grid->model()->index(0, 0)).width(), 300);
}

// The cart button depends on whether a callback was given, not on the count: the first bar has 3
// items but neither button nor badge.
TEST(KioskComponents, TopBarWithoutCartCallbackHasNoCartButton) {
    KioskTopBar without(QStringLiteral("Your Cart"), QStringLiteral("1 item types"), 3, [] {});
    EXPECT_EQ(without.cartButton(), nullptr);
    EXPECT_EQ(without.findChild<QWidget*>(QStringLiteral("kioskCartBadge")), nullptr);
    int opened = 0;
    KioskTopBar with(
        QStringLiteral("Dine In"), QStringLiteral("Choose your items"), 0, [] {}, [&] { ++opened; });
    ASSERT_NE(with.cartButton(), nullptr);
    // With a callback the badge is there even for an empty cart, and shows "0".
    EXPECT_EQ(with.findChild<QLabel*>(QStringLiteral("kioskCartBadge"))->text(), "0");
    with.cartButton()->click();
    EXPECT_EQ(opened, 1);
    // An empty callback disables the button. The amount gets two decimals and no thousands
    // separator: 1234.5 becomes "PHP 1234.50".
    KioskBottomSummary summary(1234.5, QStringLiteral("View Cart"), {});
    EXPECT_EQ(summary.amountText(), "PHP 1234.50");
    EXPECT_FALSE(summary.button()->isEnabled());
}

TEST(KioskComponents, TheCustomerPanelReportsTheHiddenTableNumberToo) {
    QStringList reported;
    // The panel reports all four texts together, so an edit to one field delivers the others as
    // well.
    KioskCustomerInfoPanel panel("Pickup", "Ana", "", "7", "", [&](auto name, auto phone, auto table, auto notes) {
        reported = {name, phone, table, notes};
    });
    EXPECT_FALSE(panel.tableField()->isVisibleTo(&panel));
    // Editing the notes triggers the report. The hidden table number "7" comes along unchanged,
    // and the spaces around the note are kept.
    panel.findChild<AppTextField*>("kioskOrderNotesField")->textEdit()->setPlainText(" less ice ");
    EXPECT_EQ(reported, QStringList({"Ana", "", "7", " less ice "}));
}

// The menu step follows a switch of theme with nothing built again: the bars
// on the card fill, the demo notice on a wash of the pending tone, the texts
// in the theme's colours, the cart's count on the error colour, and the
// chosen category tile repainted over the new page.
TEST_F(KioskScreenTest, TheMenuStepFollowsASwitchOfTheme) {
    // Starts from the light theme whatever was active before, so that the switch below really
    // changes the colours.
    test::ThemeScope theme(false);
    open();
    clickOption(QStringLiteral("Take Out"));
    pressCard(0, true);
    // Starts as an invalid colour, so the first comparison passes for any fill; the second one
    // then compares dark with light.
    QColor tileBefore;
    // Checks every part against the tokens of the given theme. Pixels are taken close to an edge
    // to stay clear of the texts, and compared with a tolerance.
    auto expect = [&](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        auto* bar = find(QStringLiteral("kioskTopBar"));
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(test::nearColor(test::shownPixel(*bar, {bar->width() / 2, 3}), t.card));
        auto* summary = find(QStringLiteral("kioskBottomSummary"));
        ASSERT_NE(summary, nullptr);
        EXPECT_TRUE(test::nearColor(test::shownPixel(*summary, {4, summary->height() / 2}), t.card));
        auto* banner = find(QStringLiteral("kioskDemoBanner"));
        ASSERT_NE(banner, nullptr);
        const QColor wash = test::shownPixel(*banner, {banner->width() / 2, 4});
        // The expected wash is the pending colour laid over the surface colour at the theme's own
        // opacity for status fills.
        EXPECT_TRUE(test::nearColor(wash, test::washed(t.pending, AppTheme::statusFillOpacity(t), t.surface)))
            << wash.name().toStdString();
        EXPECT_EQ(test::textColorOf(*find<QLabel>(QStringLiteral("kioskTopBarTitle"))), t.onSurface);
        EXPECT_EQ(test::textColorOf(*find(QStringLiteral("kioskTopBarSubtitle"))), t.onSurfaceVariant);
        auto* badge = find<QLabel>(QStringLiteral("kioskCartBadge"));
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->text(), "1");
        EXPECT_TRUE(test::nearColor(test::shownPixel(*badge, {badge->width() / 2, 2}), t.error));
        auto* tile = find<KioskTile>(QStringLiteral("kioskCategoryTile0"));
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(tile->isMarked());
        const QColor fill = test::shownPixel(*tile, {tile->width() / 2, 4});
        EXPECT_NE(fill, tileBefore);
        tileBefore = fill;
    };
    expect(false);
    applyTheme(true);
    // Updates queued by the theme switch have to run before any pixel is read.
    test::drainQueuedCalls();
    expect(true);
}
