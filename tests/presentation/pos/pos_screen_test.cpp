#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "app/quorvel_pos_app.h"
#include "presentation/screens/pos/cashier_components.h"
#include "presentation/screens/pos/pos_cart_panel.h"
#include "presentation/screens/pos/pos_catalog_view.h"
#include "presentation/screens/pos/pos_order_controls.h"
#include "support/event_loop.h"
#include "support/pos_screen_fixture.h"
#include "support/qt_printers.h"
#include "support/theme_scope.h"
#include "utils/app_formatters.h"
#include "widgets/chip_row.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/modal_panel.h"
#include "widgets/search_field.h"
#include "widgets/state_views.h"
#include "widgets/text_style.h"

using namespace qpos;

namespace {

// The numbers are padded to three digits, so up to a thousand products sort by name as they were
// made: numbered(25) gives p000 to p024. Each costs 100 and has 50 in stock, figures that later
// sums rely on.
QList<Product> numbered(int count) {
    QList<Product> out;
    for (int i = 0; i < count; ++i)
        out << test::sampleProduct(QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')),
                                   QStringLiteral("Product %1").arg(i, 3, 10, QLatin1Char('0')), 100, 50);
    return out;
}

// Looks through all widgets, so it does not matter what the panel's parent is. A rejected panel
// may still exist for a while, hence the check that it is not closed; null means none is open.
ModalPanel* openPanel(const char* name) {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* p = qobject_cast<ModalPanel*>(w); p && p->objectName() == QLatin1String(name) && !p->isClosed())
            return p;
    return nullptr;
}

// Gives null when nothing has that name and type, so it also serves for checks that a widget is
// absent.
template <typename T>
T* named(QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
}

// The assertion leaves only this helper, not the test that called it. Draining afterwards puts
// queued results of the click in place before the caller looks.
void click(QAbstractButton* b) {
    ASSERT_TRUE(b);
    QTest::mouseClick(b, Qt::LeftButton);
    test::drainQueuedCalls();
}

// Answers the open quantity dialog with the text.
void answerQuantity(const QString& text) {
    ModalPanel* panel = openPanel("posQuantityDialog");
    ASSERT_TRUE(panel);
    auto* field = named<QLineEdit>(panel, "posQuantityField");
    ASSERT_TRUE(field);
    // Replaces whatever the field was opened with, so a prefilled quantity does not mix with the
    // answer.
    field->setText(text);
    click(named<QAbstractButton>(panel, "posQuantityConfirm"));
}

// Stops at the first line of the product, so it is no total when several variants are in the cart.
// A result of 0 means the product has no line.
double lineQuantity(const PosViewModel& pos, const QString& id) {
    for (const CartItem& line : pos.cart())
        if (line.product.id == id) return line.quantity;
    return 0;
}

class PosScreenTest : public ::testing::Test {
protected:
    // Panels a failed test left open are rejected while the fixture still lives, so the next test
    // does not find them by name. The two dialogs go before the sheet they may stand over.
    void TearDown() override {
        for (const char* name : {"posQuantityDialog", "clearCartDialog", "posCartSheetPanel"})
            if (ModalPanel* p = openPanel(name)) p->reject();
        test::drainQueuedCalls();
    }
    // Restaurant functions depend on both the store's settings and the user's modules, so both are
    // set. Call it before opening the screen; signing in later with fewer modules withdraws
    // functions again.
    void restaurantStore(const QStringList& extraModules = {}) {
        fx.changeSettings([](StoreSettings& s) {
            s.enableRestaurantFeatures = true;
            s.enableKitchenDisplay = true;
            s.enablePayLater = true;
        });
        fx.signIn(QStringList{"pos_sales", "restaurant_features", "kitchen_display", "delivery"} + extraModules);
    }
    test::PosScreenFixture fx;
};

}  // namespace

TEST_F(PosScreenTest, LayoutFollowsTheWindowWidth) {
    fx.setProducts(numbered(3));
    struct Case {
        int width;
        CashierLayoutMode mode;
    };
    // Each pair stands on either side of a limit: 1200 is still desktop and 1199 is tablet, 768 is
    // still tablet and 767 is mobile.
    for (const Case& c : {Case{1200, CashierLayoutMode::desktop}, Case{1199, CashierLayoutMode::tablet},
                          Case{768, CashierLayoutMode::tablet}, Case{767, CashierLayoutMode::mobile}}) {
        SCOPED_TRACE(c.width);
        PosScreen* screen = fx.open({c.width, 800});
        EXPECT_EQ(screen->layoutMode(), c.mode);
        // The cart panel does not exist outside the desktop layout, while the tablet button and
        // the mobile bar exist in each case and are only hidden. That is why the width below is
        // read under a condition.
        EXPECT_EQ(screen->cartPanel() != nullptr, c.mode == CashierLayoutMode::desktop);
        EXPECT_EQ(screen->tabletCartButton()->isVisible(), c.mode == CashierLayoutMode::tablet);
        EXPECT_EQ(screen->mobileCheckoutBar()->isVisible(), c.mode == CashierLayoutMode::mobile);
        EXPECT_EQ(screen->orderBand()->isVisible(), c.mode != CashierLayoutMode::mobile);
        if (c.mode == CashierLayoutMode::desktop) {
            // 384 is 32 percent of 1200, and the 440 expected further down is 32 percent of 1375.
            EXPECT_EQ(screen->cartPanel()->width(), 384);
        }
    }
    // The layout follows a resize of the open screen.
    PosScreen* screen = fx.open({1375, 800});
    EXPECT_EQ(screen->cartPanel()->width(), 440);
    // Both resizes cross a limit on the same screen, so the layout must change without opening it
    // again.
    fx.resize({1000, 800});
    EXPECT_EQ(screen->layoutMode(), CashierLayoutMode::tablet);
    fx.resize({700, 800});
    EXPECT_EQ(screen->layoutMode(), CashierLayoutMode::mobile);
}

TEST_F(PosScreenTest, CatalogStartsWithTenAndCountsWhatItShows) {
    fx.setProducts(numbered(25));
    PosScreen* screen = fx.open({1366, 768});
    // No limit has been set here, so ten is what the screen starts with. Passing no value to
    // setItemLimit lifts it.
    EXPECT_EQ(screen->displayedProducts().size(), 10);
    EXPECT_EQ(screen->productGrid()->model()->rowCount(), 10);
    EXPECT_EQ(screen->catalogCountText(), "Showing 10 of 25");
    screen->setItemLimit(std::nullopt);
    EXPECT_EQ(screen->catalogCountText(), "Showing 25 of 25");
    // No favourites: no tiles, but the header stays and no empty state shows.
    screen->setQuickFilter("Favorites");
    // A quick filter lowers only the first number. A search lowers the second as well, as the
    // "Showing 10 of 10" of the next test shows.
    EXPECT_EQ(screen->catalogCountText(), "Showing 0 of 25");
    EXPECT_FALSE(screen->catalogEmptyState()->isVisible());
    // Done while the filter is on, so the new favourite must appear without choosing the filter
    // again.
    screen->toggleFavorite("p003");
    EXPECT_EQ(screen->catalogCountText(), "Showing 1 of 25");
    screen->setQuickFilter("All");
    // A search that matches nothing shows "No products" (once the typing pauses).
    QTest::keyClicks(screen->searchField(), "zzz");
    // Typing reaches the view model only after a pause, so the test waits for the query itself.
    // Checking at once would see the old list.
    ASSERT_TRUE(test::waitUntil([&] { return fx.products->searchQuery() == "zzz"; }));
    EXPECT_TRUE(screen->catalogEmptyState()->isVisible());
    screen->searchField()->clear();
    EXPECT_FALSE(screen->catalogEmptyState()->isVisible());
    // All 25 come back because the limit was lifted earlier in this test.
    EXPECT_EQ(screen->displayedProducts().size(), 25);
}

// A new count that fits the room the header's text column keeps for its
// lines moves nothing and repaints its line alone; one wider than that room
// widens the column as before. Either way the column asks its layout for
// what it would ask with the line's own size.
TEST_F(PosScreenTest, ACountLineLaysTheHeaderOutOnlyWhenItCouldMoveIt) {
    fx.setProducts(numbered(25));
    PosScreen* screen = fx.open({1366, 768});
    // Settles the layout work left from opening, which would otherwise be counted against the
    // first typed text.
    test::drainQueuedCalls();
    QCoreApplication::processEvents();
    auto* line = named<QLabel>(screen, "catalogCountLine");
    ASSERT_TRUE(line && line->parentWidget() && line->parentWidget()->parentWidget());
    // The line sits two levels below the column, and the title is the first item of the column's
    // layout. A change in that nesting breaks these lookups.
    QWidget* column = line->parentWidget()->parentWidget();
    auto* title = qobject_cast<QLabel*>(column->layout()->itemAt(0)->widget());
    ASSERT_TRUE(title);
    // Counts the layout requests that reach the column. Returning false passes each event on, so
    // the column still lays itself out as usual.
    struct LayoutRequests : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::LayoutRequest) ++count;
            return false;
        }
    } requests;
    column->installEventFilter(&requests);
    // Resets the count first and handles all pending events last, so the count belongs to this
    // text alone.
    auto type = [&](const char* text) {
        requests.count = 0;
        screen->searchField()->setText(QString::fromLatin1(text));
        test::drainQueuedCalls();
        QCoreApplication::processEvents();
    };
    const QMargins margins = column->layout()->contentsMargins();
    const int sides = margins.left() + margins.right();
    // The column's size to its own layout: its hints, never under its least width.
    auto asksAsItsLines = [&] {
        const int least = column->minimumWidth();
        // The wider of title and line, plus the side margins, decides the width, but never below
        // the column's least width. Both sides are raised to that least width, since a smaller
        // hint makes no difference to the layout.
        EXPECT_EQ(std::max(column->sizeHint().width(), least),
                  std::max({least, title->sizeHint().width() + sides, line->sizeHint().width() + sides}));
        EXPECT_EQ(std::max(column->minimumSizeHint().width(), least),
                  std::max({least, title->minimumSizeHint().width() + sides, line->minimumSizeHint().width() + sides}));
    };

    const QRect before = line->geometry();
    // Matches Product 010 to 019, which is ten. One more digit leaves Product 011 alone, and that
    // shorter line must cause no layout request and keep its place.
    type("product 01");
    EXPECT_EQ(screen->catalogCountText(), "Showing 10 of 10");
    type("product 011");
    EXPECT_EQ(line->text(), "Showing 1 of 1");
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(line->geometry(), before);
    asksAsItsLines();

    // The larger text makes the line wider than the column's least width, which the assertion
    // below confirms. Without that, the next count would again fit and the second half would test
    // nothing.
    setTextStyle(line, TextStyle::displaySmall, 500);
    test::drainQueuedCalls();
    QCoreApplication::processEvents();
    ASSERT_GT(line->sizeHint().width() + sides, column->minimumWidth());
    // All 25 names contain this text, so the count is back to ten shown of 25, now in a line too
    // wide for the room.
    type("product 0");
    EXPECT_EQ(line->text(), "Showing 10 of 25");
    EXPECT_GT(requests.count, 0);
    EXPECT_EQ(column->sizeHint().width(), line->sizeHint().width() + sides);
    asksAsItsLines();
}

// A cashier picks a category or a quick filter by tapping its chip; the grid
// follows and the focus stays in the search field, where the scanner types.
TEST_F(PosScreenTest, ChipsFilterTheGridAndLeaveTheFocusInTheSearchField) {
    fx.setProducts({test::sampleProduct("d1", "Cola", 20, 5, "Drinks"),
                    test::sampleProduct("d2", "Juice", 25, 5, "Drinks"),
                    test::sampleProduct("s1", "Chips", 30, 5, "Snacks")});
    PosScreen* screen = fx.open({1366, 768});
    // A widget reports focus only in an active window, so the test waits for activation before it
    // relies on the search field's focus.
    screen->activateWindow();
    ASSERT_TRUE(test::waitUntil([screen] { return screen->isActiveWindow(); }));
    screen->searchField()->setFocus();
    auto* categories = named<ChipRow>(screen, "categoryRow");
    auto* quick = named<ChipRow>(screen, "quickFilterRow");
    ASSERT_TRUE(categories && quick);
    // Two category names and "All".
    ASSERT_EQ(categories->count(), 3);
    EXPECT_EQ(categories->selectedIndex(), 0) << "All";
    // Looks the chip up by its label at each use, so no test step depends on its position. An
    // unknown label gives null, which click() reports.
    auto chipOf = [categories](const QString& label) -> QPushButton* {
        for (int i = 0; i < categories->count(); ++i)
            if (categories->chip(i)->text() == label) return categories->chip(i);
        return nullptr;
    };
    // Sorted, so the comparison says which products are shown and not in what order.
    auto shownIds = [screen] {
        QStringList ids;
        for (const Product& p : screen->displayedProducts()) ids << p.id;
        ids.sort();
        return ids;
    };
    click(chipOf("Snacks"));
    EXPECT_EQ(shownIds(), QStringList{"s1"});
    EXPECT_TRUE(chipOf("Snacks")->isChecked());
    EXPECT_FALSE(chipOf("All")->isChecked());
    EXPECT_TRUE(screen->searchField()->hasFocus()) << "a chip leaves the scanner's field focused";
    click(chipOf("Drinks"));
    EXPECT_EQ(shownIds(), (QStringList{"d1", "d2"}));
    EXPECT_EQ(categories->count(), 3) << "the names stay; only the choice moved";

    auto* favorites = named<QPushButton>(screen, "quickFilter_Favorites");
    ASSERT_TRUE(favorites);
    click(favorites);
    EXPECT_EQ(screen->quickFilter(), "Favorites");
    EXPECT_TRUE(favorites->isChecked());
    // The "Drinks" category is still chosen and nothing is a favourite, so no product passes both
    // filters.
    EXPECT_TRUE(shownIds().isEmpty());
    EXPECT_TRUE(screen->searchField()->hasFocus());
    // Set from code instead of by a tap, to see that the chips follow the screen as well as the
    // other way round.
    screen->setQuickFilter("All");
    EXPECT_FALSE(favorites->isChecked()) << "the row mirrors the screen's filter";
    EXPECT_TRUE(named<QPushButton>(screen, "quickFilter_All")->isChecked());
    // Needed besides the quick filter: "Drinks" would still hide the snack.
    click(chipOf("All"));
    EXPECT_EQ(shownIds().size(), 3);
    EXPECT_TRUE(screen->searchField()->hasFocus());
}

TEST_F(PosScreenTest, TheGridIsOneListViewHoweverManyProducts) {
    fx.setProducts(numbered(2000));
    PosScreen* screen = fx.open({1366, 768});
    // Taken while the grid shows its first few products. The number must be the same with 2000
    // rows, which fails if tiles become widgets of their own.
    const auto widgetsBefore = screen->productGrid()->findChildren<QWidget*>().size();
    screen->setItemLimit(std::nullopt);
    EXPECT_EQ(screen->productGrid()->model()->rowCount(), 2000);
    EXPECT_EQ(screen->productGrid()->findChildren<QWidget*>().size(), widgetsBefore);
}

namespace {

// The region the viewport paints from now on.
class PaintedRegion : public QObject {
public:
    // Owned by the widget it watches, so callers create it with new and do not delete it.
    explicit PaintedRegion(QWidget* watched) : QObject(watched) { watched->installEventFilter(this); }
    // Grows with each paint event and is never emptied here; the caller resets it before the step
    // to be measured.
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

}  // namespace

TEST_F(PosScreenTest, ASearchKeystrokeRepaintsOnlyTheTilesItChanged) {
    // Twelve coffees in "Drinks" but the sixth, in "Food": "d" keeps the
    // first ten, "dr" drops the sixth and moves the rest up by one.
    QList<Product> coffees;
    // Gives k00 to k11, with k05 as the one in "Food".
    for (int i = 0; i < 12; ++i)
        coffees << test::sampleProduct(QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')),
                                       QStringLiteral("Kape %1").arg(i, 2, 10, QLatin1Char('0')), 30, 40,
                                       i == 5 ? QStringLiteral("Food") : QStringLiteral("Drinks"));
    fx.setProducts(coffees);
    PosScreen* screen = fx.open({1366, 768});
    screen->setItemLimit(10);
    PosCatalogView* grid = screen->productGrid();
    test::drainQueuedCalls();
    QCoreApplication::processEvents();
    ASSERT_TRUE(grid && grid->viewport());
    auto* paints = new PaintedRegion(grid->viewport());
    // Empties the region before the change and handles the repaint before returning, so the result
    // holds what this text alone painted.
    auto type = [&](const char* text) {
        paints->painted = QRegion();
        screen->searchField()->setText(QString::fromLatin1(text));
        test::drainQueuedCalls();
        QCoreApplication::processEvents();
        return paints->painted;
    };

    // The search also looks at the category: "Food" and "Drinks" both contain a "d", so all twelve
    // match and the limit keeps the same first ten.
    EXPECT_TRUE(type("d").isEmpty()) << "the same ten tiles";
    // Each tile with the shadow it casts below its rectangle.
    QRegion moved;
    // Without k05 the rows 0 to 4 stay as they were. Row 5 now shows k06 and so on to row 9 with
    // k10, so just these five may be painted.
    for (int row = 5; row < 10; ++row) moved += grid->tileDelegate()->paintedArea(grid->cellRect(row));
    // A paint event never reaches beyond the viewport, so the expected region is cut to it before
    // comparing.
    EXPECT_EQ(type("dr"), moved & grid->viewport()->rect());
    EXPECT_EQ(grid->catalogModel()->productAt(5).id, "k06");
    EXPECT_EQ(grid->catalogModel()->productAt(9).id, "k10");
    EXPECT_FALSE(grid->currentIndex().isValid());

    // Fewer tiles than before: the grid is laid out again and repainted.
    EXPECT_TRUE((QRegion(grid->viewport()->rect()) - type("kape 1")).isEmpty());
    // Only "Kape 10" and "Kape 11" contain the text; "Kape 01" has a zero after the blank.
    EXPECT_EQ(grid->model()->rowCount(), 2);
}

TEST_F(PosScreenTest, TappingTilesAddsAsTheStockAndVariantsAllow) {
    Product empty = test::sampleProduct("empty", "Aa Empty", 20, 0);
    Product tea = test::sampleProduct("tea", "Ab Tea", 45, 10);
    tea.hasVariants = true;
    tea.variantOptions = {"Large"};
    tea.variantPrices.insert("Large", 15);
    fx.setProducts({empty, tea, test::sampleProduct("cola", "Ac Cola", 20, 3)});
    PosScreen* screen = fx.open({1366, 768});
    PosCatalogView* grid = screen->productGrid();
    // Rows are looked up by id, so the test does not depend on how the grid sorts the names.
    const int cola = grid->catalogModel()->rowOf("cola");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(cola).center());
    EXPECT_EQ(lineQuantity(*fx.pos, "cola"), 1);
    EXPECT_EQ(screen->recentProductIds(), QStringList{"cola"});
    EXPECT_EQ(grid->catalogModel()->cartQuantityAt(cola), 1);

    // Out of stock: a tap and a long press add nothing and open nothing.
    const Product stored = grid->catalogModel()->productAt(grid->catalogModel()->rowOf("empty"));
    // Called directly, one after the other, so both ways of adding are refused for a stock of 0.
    screen->tapProduct(stored);
    screen->longPressProduct(stored);
    EXPECT_EQ(fx.pos->cart().size(), 1);
    EXPECT_FALSE(openPanel("posQuantityDialog"));

    // Variants go to the variant flow; nothing is added or remembered until it answers.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->cellRect(grid->catalogModel()->rowOf("tea")).center());
    EXPECT_EQ(fx.flows.variantsAsked, QStringList{"tea"});
    EXPECT_EQ(fx.pos->cart().size(), 1);
    EXPECT_EQ(screen->recentProductIds(), QStringList{"cola"});
    screen->addWithVariant(grid->catalogModel()->productAt(grid->catalogModel()->rowOf("tea")), "Large", 15);
    ASSERT_EQ(fx.pos->cart().size(), 2);
    // 45 for the tea plus 15 for "Large".
    EXPECT_EQ(fx.pos->cart().last().unitPrice, 60);
    // The product added last comes first.
    EXPECT_EQ(screen->recentProductIds(), (QStringList{"tea", "cola"}));

    // A long press asks for the quantity once the options are chosen.
    const Product storedTea = grid->catalogModel()->productAt(grid->catalogModel()->rowOf("tea"));
    screen->longPressProduct(storedTea);
    EXPECT_EQ(fx.flows.variantsAsked, (QStringList{"tea", "tea"}));
    // The long press is remembered while the options are chosen, so this call opens the quantity
    // dialog instead of adding one.
    screen->addWithVariant(storedTea, "Large", 15);
    answerQuantity("2");
    // One from before and two from the dialog: the same variant joins the existing line, so the
    // cart still has two lines.
    EXPECT_EQ(fx.pos->cart().last().quantity, 3);

    // The star toggles the favourite.
    const QRect cell = grid->cellRect(cola);
    // The star's place is worked out from the tile inside the cell, so the click follows the
    // drawing if sizes change. The cart's size below shows that the star is not taken for a tap on
    // the tile.
    const QRect star = grid->tileDelegate()->favoriteRect(grid->tileDelegate()->tileRect(cell));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, star.center());
    EXPECT_TRUE(screen->favoriteProductIds().contains("cola"));
    EXPECT_EQ(fx.pos->cart().size(), 2);
}

TEST_F(PosScreenTest, LongPressAndQuantityProductsAskForTheQuantity) {
    Product rice = test::sampleProduct("rice", "Rice", 58, 100);
    rice.isWeightedItem = true;
    rice.requiresQuantityInput = true;
    rice.unit = "kg";
    fx.setProducts({rice, test::sampleProduct("cola", "Cola", 20, 30)});
    PosScreen* screen = fx.open({1366, 768});
    PosCatalogModel* model = screen->productGrid()->catalogModel();
    const Product storedRice = model->productAt(model->rowOf("rice"));

    screen->tapProduct(storedRice);
    ModalPanel* dialog = openPanel("posQuantityDialog");
    ASSERT_TRUE(dialog);
    // The field starts empty for a product that needs a quantity, so nothing is suggested, and the
    // help line explains the entry.
    EXPECT_EQ(named<QLineEdit>(dialog, "posQuantityField")->text(), "");
    EXPECT_TRUE(named<QWidget>(dialog, "posQuantityHelp"));
    answerQuantity("2.5");
    EXPECT_EQ(lineQuantity(*fx.pos, "rice"), 2.5);
    // The plus control of a product that needs a quantity asks again instead of adding 1.
    screen->incrementProduct(storedRice);
    // Unreadable text leaves the 2.5 as it was; it neither counts as zero nor removes the line.
    answerQuantity("abc");
    EXPECT_EQ(lineQuantity(*fx.pos, "rice"), 2.5);

    // A held press on a tile opens the dialog without the help line.
    PosCatalogView* grid = screen->productGrid();
    const QPoint at = grid->cellRect(model->rowOf("cola")).center();
    // Pressed without a release, because the dialog must open from the holding itself. The release
    // comes after it is open, and the cart check below shows that it adds nothing.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(test::waitFor([] { return openPanel("posQuantityDialog") != nullptr; }));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(named<QWidget>(openPanel("posQuantityDialog"), "posQuantityHelp"));
    EXPECT_EQ(fx.pos->cart().size(), 1);
    answerQuantity("3");
    EXPECT_EQ(lineQuantity(*fx.pos, "cola"), 3);
}

TEST_F(PosScreenTest, MinusTakesFromTheLineAddedLast) {
    Product tea = test::sampleProduct("tea", "Tea", 45, 50);
    tea.hasVariants = true;
    tea.variantOptions = {"Small", "Large"};
    fx.setProducts({tea});
    PosScreen* screen = fx.open({1366, 768});
    const Product stored = screen->displayedProducts().first();
    screen->addWithVariant(stored, "Small", 0);
    screen->addWithVariant(stored, "Large", 0);
    screen->addWithVariant(stored, "Large", 0);
    // The cart holds one Small and two Large. Taking one from the later line leaves one of each.
    screen->decrementProduct(stored);
    ASSERT_EQ(fx.pos->cart().size(), 2);
    EXPECT_EQ(fx.pos->cart().at(0).quantity, 1);
    EXPECT_EQ(fx.pos->cart().at(1).quantity, 1);
    // The tile counts all lines of the product: 1 Small and 1 Large make 2.
    EXPECT_EQ(screen->productGrid()->catalogModel()->cartQuantityAt(0), 2);
}

TEST_F(PosScreenTest, CartPanelShowsTheNewestLineFirstAndEditsLines) {
    fx.setProducts({test::sampleProduct("a", "Apple", 10, 5), test::sampleProduct("b", "Bread", 20, 5)});
    PosScreen* screen = fx.open({1366, 768});
    PosCartSection* cart = screen->visibleCartSection();
    ASSERT_TRUE(cart);
    EXPECT_TRUE(cart->emptyState()->isVisible());
    EXPECT_FALSE(cart->checkoutButton()->isEnabled());
    EXPECT_FALSE(cart->actionMenuButton()->isEnabled());  // empty cart, open bills hidden
    screen->tapProduct(screen->displayedProducts().at(0));
    screen->tapProduct(screen->displayedProducts().at(1));
    ASSERT_EQ(cart->cards().size(), 2);
    EXPECT_EQ(cart->cards().at(0)->findChild<QLabel*>("cartLineName")->text(), "Bread");
    // Near the card's corner, away from its buttons and field, so the click selects the line.
    QTest::mouseClick(cart->cards().at(0), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(screen->selectedCartIndex(), 1);

    // The same card is used through the following changes, so editing a line must not replace its
    // card.
    CartLineCard* bread = cart->cards().at(0);
    click(bread->increaseButton());
    EXPECT_EQ(lineQuantity(*fx.pos, "b"), 2);
    QTest::keyClicks(bread->discountField(), "5");
    EXPECT_EQ(fx.pos->itemDiscountTotal(), 5);
    EXPECT_EQ(bread->amountText(), "PHP 40.00");  // price times quantity, the discount counts in "Discounts"
    EXPECT_EQ(cart->summaryValue("Discounts"), "PHP 5.00");
    // At the stock cap the quantity stays.
    for (int i = 0; i < 5; ++i) click(bread->increaseButton());
    // The line stood at 2, and five more clicks would make 7. The stock of 5 ends it.
    EXPECT_EQ(lineQuantity(*fx.pos, "b"), 5);
    // The quantity dialog: letters change nothing, 0 removes the line.
    click(bread->quantityButton());
    answerQuantity("x");
    EXPECT_EQ(lineQuantity(*fx.pos, "b"), 5);
    click(bread->quantityButton());
    answerQuantity("0");
    ASSERT_EQ(fx.pos->cart().size(), 1);
    // Taking one from a quantity of 1 removes the line, the last one here.
    click(cart->cards().at(0)->decreaseButton());
    EXPECT_TRUE(fx.pos->cart().isEmpty());
    EXPECT_TRUE(cart->emptyState()->isVisible());
}

// The card of a line gone shows a later line (the next sale's) with nothing
// of the line before: the new line's name, price and amount, an empty
// discount, one card per line, newest first.
TEST_F(PosScreenTest, TheNextLinesCardShowsNothingOfTheLineGone) {
    fx.setProducts({test::sampleProduct("a", "Apple", 10, 5), test::sampleProduct("b", "Bread", 20, 5),
                    test::sampleProduct("c", "Cheese", 30, 5)});
    PosScreen* screen = fx.open({1366, 768});
    PosCartSection* cart = screen->visibleCartSection();
    ASSERT_TRUE(cart);
    screen->tapProduct(screen->displayedProducts().at(0));
    screen->tapProduct(screen->displayedProducts().at(1));
    ASSERT_EQ(cart->cards().size(), 2);
    // Both lines get a discount, 3 and 3, so that something of each could show up on a later card.
    for (CartLineCard* card : cart->cards()) QTest::keyClicks(card->discountField(), "3");
    EXPECT_EQ(fx.pos->itemDiscountTotal(), 6);
    fx.pos->clearCart();
    test::drainQueuedCalls();
    EXPECT_TRUE(cart->cards().isEmpty());
    EXPECT_TRUE(cart->emptyState()->isVisible());

    // Other products in another order than before: Cheese first, then Apple, so the newest-first
    // cards read Apple, Cheese.
    screen->tapProduct(screen->displayedProducts().at(2));
    screen->tapProduct(screen->displayedProducts().at(0));
    test::drainQueuedCalls();
    ASSERT_EQ(cart->cards().size(), 2);
    const struct {
        const char* name;
        const char* amount;
    } shown[] = {{"Apple", "PHP 10.00"}, {"Cheese", "PHP 30.00"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(shown[i].name);
        CartLineCard* card = cart->cards().at(i);
        EXPECT_TRUE(card->isVisible());
        EXPECT_EQ(card->findChild<QLabel*>("cartLineName")->text(), shown[i].name);
        EXPECT_EQ(card->amountText(), shown[i].amount);
        EXPECT_EQ(card->quantityButton()->text(), "Qty 1");
        EXPECT_EQ(card->discountField()->text(), "");
    }
    // The new lines carry no discount in the cart either, not only in the empty fields.
    EXPECT_EQ(fx.pos->itemDiscountTotal(), 0);
    EXPECT_EQ(cart->summaryValue("Discounts"), "PHP 0.00");
    // The cards shown are the cart's lines only.
    int visible = 0;
    // Searches all cards below the section, including any that cards() no longer lists, and counts
    // the visible ones.
    for (CartLineCard* card : cart->findChildren<CartLineCard*>()) visible += card->isVisible() ? 1 : 0;
    EXPECT_EQ(visible, 2);
    // A discount typed into a kept card is the new line's.
    QTest::keyClicks(cart->cards().at(0)->discountField(), "2");
    // Exactly 2: the 3 typed for the earlier line must not come back.
    EXPECT_EQ(fx.pos->itemDiscountTotal(), 2);
}

TEST_F(PosScreenTest, ClearingTheCartAsksFirst) {
    fx.setProducts(numbered(2));
    PosScreen* screen = fx.open({1366, 768});
    screen->tapProduct(screen->displayedProducts().at(0));
    // A line is selected first, so the -1 after clearing shows that the selection was really
    // dropped.
    screen->setSelectedCartIndex(0);
    PosCartSection* cart = screen->visibleCartSection();
    click(cart->actionMenuButton());
    auto* menu = screen->findChild<QMenu*>("cartActionMenuPopup");
    ASSERT_TRUE(menu);
    QAction* clear = menu->findChild<QAction*>("clear");
    ASSERT_TRUE(clear);
    EXPECT_FALSE(menu->findChild<QAction*>("hold"));  // open bills hidden
    clear->trigger();
    menu->close();
    test::drainQueuedCalls();
    ModalPanel* dialog = openPanel("clearCartDialog");
    ASSERT_TRUE(dialog);
    click(named<QAbstractButton>(dialog, "clearCartCancel"));
    // Cancelling keeps the line. The second round calls the question directly and confirms it.
    EXPECT_EQ(fx.pos->cart().size(), 1);
    screen->confirmClearCart();
    click(named<QAbstractButton>(openPanel("clearCartDialog"), "clearCartConfirm"));
    EXPECT_TRUE(fx.pos->cart().isEmpty());
    EXPECT_EQ(screen->selectedCartIndex(), -1);
    EXPECT_TRUE(screen->cartPanel()->isVisible());
}

TEST_F(PosScreenTest, TabletCartButtonOpensTheSheetWhichClosesAfterClearing) {
    fx.setProducts(numbered(2));
    PosScreen* screen = fx.open({1024, 768});
    auto* button = static_cast<TabletCartButton*>(screen->tabletCartButton());
    EXPECT_EQ(button->countText(), "0 items");
    // Five pieces of one product are still "1 item", since the button counts lines and not pieces.
    fx.pos->addToCartWithQuantity(screen->displayedProducts().at(0), 5);
    EXPECT_EQ(button->countText(), "1 item");
    EXPECT_EQ(button->totalText(), AppFormatters::currency(fx.pos->total()));
    click(button);
    ASSERT_TRUE(openPanel("posCartSheetPanel"));
    // With no panel in the tablet layout, the visible section is the one inside the sheet.
    PosCartSection* sheet = screen->visibleCartSection();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->cards().size(), 1);
    // The callback runs once the clearing is confirmed. It asks the sheet to close, which would
    // otherwise stay open over an empty cart.
    screen->confirmClearCart([sheet] { emit sheet->closeRequested(); });
    click(named<QAbstractButton>(openPanel("clearCartDialog"), "clearCartConfirm"));
    test::drainQueuedCalls();
    EXPECT_FALSE(openPanel("posCartSheetPanel"));
    EXPECT_EQ(button->countText(), "0 items");
}

TEST_F(PosScreenTest, TableAndNoteMakeTheOrderNotes) {
    restaurantStore();
    fx.setProducts(numbered(2));
    PosScreen* screen = fx.open({1366, 768});
    // The fields used below belong to the order options, so these must be shown before the fields
    // are asked for.
    screen->setShowOrderOptions(true);
    PosOrderControls* band = screen->orderBand();
    ASSERT_TRUE(band->tableField());
    ASSERT_TRUE(band->noteField());
    // Typed into the table field, this becomes the "Table: 5" part of the notes, joined to the
    // typed note by a bar.
    QTest::keyClicks(band->tableField(), "5");
    QTest::keyClicks(band->noteField(), "no onions");
    EXPECT_EQ(fx.pos->notes(), "Table: 5 | no onions");
    click(band->orderTypeChoice()->button("take_out"));
    EXPECT_EQ(fx.pos->orderType(), "take_out");
    EXPECT_EQ(fx.pos->notes(), "no onions");
    EXPECT_FALSE(band->tableField());  // the table field shows for dine-in only
    click(band->orderTypeChoice()->button("dine_in"));
    // The field is asked for again, because it went away with take-out. It comes back empty: the
    // table number is dropped, not merely hidden.
    ASSERT_TRUE(band->tableField());
    EXPECT_EQ(band->tableField()->text(), "");
    EXPECT_EQ(fx.pos->notes(), "no onions");
    // The typed discount: letters count 0, blanks around a number are fine.
    QTest::keyClicks(band->discountField(), " 12.5 ");
    EXPECT_EQ(fx.pos->orderDiscount(), 12.5);
}

TEST_F(PosScreenTest, DeliveryFallsBackToTakeOutWhenNoLongerAllowed) {
    restaurantStore();
    fx.changeSettings([](StoreSettings& s) {
        s.enableRestaurantFeatures = true;
        s.enableKitchenDisplay = true;
        s.enablePayLater = true;
        s.riderPartners = {DeliveryPartner{"Grab", 49, 10}};
    });
    fx.setProducts(numbered(2));
    PosScreen* screen = fx.open({1366, 768});
    screen->setShowOrderOptions(true);
    click(screen->orderBand()->orderTypeChoice()->button("delivery"));
    ASSERT_TRUE(screen->orderBand()->partnerSelector());
    // Index 1 is the first partner, whose record supplies the fee of 49.
    screen->orderBand()->partnerSelector()->setCurrentIndex(1);
    EXPECT_EQ(fx.pos->deliveryFee(), 49);
    ASSERT_TRUE(screen->orderBand()->feeField());
    QTest::keyClicks(screen->orderBand()->feeField(), "abc");
    EXPECT_EQ(fx.pos->deliveryFee(), 49);  // unreadable: the partner's fee applies
    // Signs in again without the delivery module while a delivery order is open. The order type
    // must change and the partner must go with it, or its fee would stay on a take-out order.
    fx.signIn({"pos_sales", "restaurant_features", "kitchen_display"});
    test::drainQueuedCalls();
    EXPECT_EQ(fx.pos->orderType(), "take_out");
    EXPECT_FALSE(fx.pos->selectedDeliveryPartner());
}

TEST_F(PosScreenTest, PromoSelectorAppliesAPromotionAndReadsThemOnce) {
    // Ten percent off from a spend of 300 on.
    PromoRule ten;
    ten.id = "ten";
    ten.promoName = "Ten Off";
    ten.promoType = "percentage";
    ten.discountValue = 10;
    ten.minimumSpend = 300;
    ten.priority = 1;
    fx.promos = {ten};
    fx.signIn({"pos_sales", "promo_engine"});
    fx.setProducts(numbered(3));
    PosScreen* screen = fx.open({1366, 768});
    PosCartSection* cart = screen->visibleCartSection();
    screen->tapProduct(screen->displayedProducts().at(0));
    EXPECT_FALSE(cart->promoSelector()->isVisible());  // below the minimum spend
    // Five at 100 make 500, which passes the minimum, and ten percent of that is the 50 shown in
    // the entry.
    fx.pos->updateQuantity(screen->displayedProducts().at(0), std::nullopt, 5);
    ASSERT_TRUE(cart->promoSelector()->isVisible());
    // The entry for no promotion and the one rule.
    ASSERT_EQ(cart->promoSelector()->count(), 2);
    EXPECT_EQ(cart->promoSelector()->itemText(1), "Ten Off (-PHP 50.00)");
    cart->promoSelector()->setCurrentIndex(1);
    EXPECT_EQ(fx.pos->orderDiscount(), 50);
    EXPECT_EQ(fx.pos->orderDiscountType(), DiscountType::promo);
    // The chosen promotion follows the cart.
    screen->tapProduct(screen->displayedProducts().at(1));
    // Five of the first and one of the second make 600, so the discount grows to 60 while the
    // choice stays.
    EXPECT_EQ(fx.pos->orderDiscount(), 60);
    EXPECT_EQ(cart->promoSelector()->currentIndex(), 1);
    // The first entry takes the promotion off, and the discount is then a manual one of 0 again.
    cart->promoSelector()->setCurrentIndex(0);
    EXPECT_EQ(fx.pos->orderDiscount(), 0);
    EXPECT_EQ(fx.pos->orderDiscountType(), DiscountType::manual);
    // The cart changed several times, yet the promotions were read a single time.
    EXPECT_EQ(fx.promoReads, 1);
}

TEST_F(PosScreenTest, SummaryShowsTheTaxEngineFigures) {
    fx.setProducts(numbered(2));
    PosScreen* screen = fx.open({1366, 768});
    screen->tapProduct(screen->displayedProducts().at(0));
    PosCartSection* cart = screen->visibleCartSection();
    // Makes sure the tax is not zero, so that the comparison of the two tax texts means something.
    EXPECT_GT(fx.pos->taxAmount(), 0);
    EXPECT_EQ(cart->summaryValue("Subtotal"), "PHP 100.00");
    EXPECT_EQ(cart->summaryValue("Tax"), AppFormatters::currency(fx.pos->taxAmount()));
    EXPECT_EQ(cart->summaryValue("Total"), AppFormatters::currency(fx.pos->total()));
    // An empty text stands for a row without a value in this sale, unlike a "PHP 0.00".
    EXPECT_EQ(cart->summaryValue("Delivery Fee"), "");
    EXPECT_EQ(cart->summaryValue("Partner Markup"), "");
    click(cart->checkoutButton());
    EXPECT_EQ(fx.flows.checkouts, QList<bool>{false});
}

TEST_F(PosScreenTest, StatusStripAndTitleBar) {
    fx.setProducts(numbered(1));
    PosScreen* screen = fx.open({1366, 768});
    // These items are kept through the changes below, so the strip has to update them in place.
    const QList<StatusItem*> items = screen->statusBar()->items();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.at(0)->label(), "Shift Closed");
    EXPECT_EQ(items.at(1)->label(), "Device Ready");
    EXPECT_EQ(items.at(2)->label(), "Offline");
    EXPECT_EQ(items.at(3)->label(), "Printer Setup");
    fx.shell.sync.setOnline(true);
    fx.changeSettings([](StoreSettings& s) { s.printerName = "Counter"; });
    EXPECT_EQ(items.at(2)->label(), "Synced");
    EXPECT_EQ(items.at(3)->label(), "Printer Ready");
    ASSERT_TRUE(screen->actionMenuButton());
    EXPECT_EQ(screen->actionMenuButton()->toolTip(), "POS actions");
    EXPECT_FALSE(fx.open({1366, 768}, true)->actionMenuButton());
}

TEST_F(PosScreenTest, TilesCarryCostOnlyForUsersWhoMaySeeIt) {
    Product p = test::sampleProduct("a", "Apple", 10, 5);
    p.costPrice = 7;
    fx.setProducts({p});
    PosScreen* screen = fx.open({1366, 768});
    EXPECT_EQ(screen->displayedProducts().first().costPrice, 7);
    fx.catalog.user.rights.remove(QStringLiteral("financial.view_cost"));
    // The right is removed directly from the user, so the catalogue has to be told before it loads
    // the products without their cost.
    fx.products->userChanged();
    // The product stays in the list; only its cost is blanked to 0.
    EXPECT_EQ(screen->displayedProducts().first().costPrice, 0);
}

TEST_F(PosScreenTest, OpenBillsShowPayLaterAndTheirRoutes) {
    restaurantStore();
    fx.changeSettings([](StoreSettings& s) {
        s.enableRestaurantFeatures = true;
        s.enableKitchenDisplay = true;
        s.enablePayLater = true;
        s.enableKeyboardShortcuts = true;
    });
    fx.setProducts(numbered(2));
    PosScreen* screen = fx.open({1366, 768});
    PosCartSection* cart = screen->visibleCartSection();
    EXPECT_TRUE(cart->payLaterButton()->isVisible());
    // Visible but disabled while the cart is empty, so a product is tapped before the click.
    EXPECT_FALSE(cart->payLaterButton()->isEnabled());
    EXPECT_TRUE(cart->actionMenuButton()->isEnabled());  // "Open bills" works with an empty cart
    screen->tapProduct(screen->displayedProducts().at(0));
    click(cart->payLaterButton());
    EXPECT_EQ(fx.flows.payLaters, 1);
    click(cart->actionMenuButton());
    auto* menu = screen->findChild<QMenu*>("cartActionMenuPopup");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->findChild<QAction*>("hold"));
    menu->findChild<QAction*>("open_bills")->trigger();
    menu->close();
    EXPECT_EQ(fx.routes, QStringList{"/open-bills"});
    // With shortcuts on the band shows the hint and the dialogs name their keys.
    screen->setShowOrderOptions(true);
    EXPECT_TRUE(screen->orderBand()->findChild<QWidget*>("shortcutHintChip"));
    click(screen->orderBand()->findChild<QAbstractButton*>("orderOpenBillsButton"));
    // The menu entry and the band's button lead to the same route, hence the second, equal entry.
    EXPECT_EQ(fx.routes, (QStringList{"/open-bills", "/open-bills"}));
    screen->longPressProduct(screen->displayedProducts().at(1));
    ModalPanel* dialog = openPanel("posQuantityDialog");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(named<QAbstractButton>(dialog, "posQuantityConfirm")->text(), "Add (Enter)");
    EXPECT_EQ(named<QAbstractButton>(dialog, "posQuantityCancel")->text(), "Cancel (Esc)");
}

TEST_F(PosScreenTest, CustomerSelectorChoosesTheCartsCustomerAndReadsTheListOnce) {
    Customer ana;
    ana.id = "c-ana";
    ana.name = "Ana";
    fx.customers = {ana};
    fx.setProducts(numbered(3));
    PosScreen* screen = fx.open({1366, 768});
    screen->setShowOrderOptions(true);
    CustomerSelector* selector = screen->orderBand()->customerSelector();
    ASSERT_TRUE(selector);
    // The entry for no customer and Ana.
    ASSERT_EQ(selector->comboBox()->count(), 2);
    selector->comboBox()->setCurrentIndex(1);
    ASSERT_TRUE(fx.pos->selectedCustomer());
    EXPECT_EQ(fx.pos->selectedCustomer()->id, "c-ana");
    // Taken after the choice, so only the reads caused by the three taps are measured.
    const int reads = fx.customerReads;
    for (int i = 0; i < 3; ++i) screen->tapProduct(screen->displayedProducts().at(i));
    EXPECT_EQ(fx.customerReads, reads);  // cart changes do not read the customers again
    EXPECT_EQ(selector->comboBox()->currentText(), "Ana");
    click(selector->createButton());
    EXPECT_EQ(fx.routes, QStringList{"/customers"});
    selector->comboBox()->setCurrentIndex(0);
    EXPECT_FALSE(fx.pos->selectedCustomer());
}

// The sheet and the painted parts follow a switch: the order band and the
// cart's summary on the card fill, the cart's texts and the quick-pay amount
// in the theme's colours, the status pills on a wash of their tone over the
// new page.
TEST_F(PosScreenTest, ASwitchOfThemeRecoloursTheSurfacesTextsAndStatusPills) {
    // Fixes the light theme as the start, whatever ran before, so the first round below can expect
    // the light colours.
    test::ThemeScope theme(false);
    fx.setProducts(numbered(2));
    PosScreen* screen = fx.open({1366, 768});
    screen->setShowOrderOptions(true);
    screen->tapProduct(screen->displayedProducts().at(0));
    test::drainQueuedCalls();
    // Not a valid colour yet, so the comparison in the first round passes. In the second it holds
    // the light theme's pill, which the dark one must differ from.
    QColor pillBefore;
    // Looks the widgets up afresh in each round, because a theme switch builds the cart section
    // again.
    auto expect = [&](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        auto* band = screen->findChild<QWidget*>(QStringLiteral("posOrderBandFrame"));
        ASSERT_TRUE(band && band->isVisible());
        // Sampled in the middle, three pixels below the top edge, to meet the fill and not the
        // contents.
        EXPECT_TRUE(test::nearColor(test::shownPixel(*band, {band->width() / 2, 3}), t.card));
        PosCartSection* cart = screen->visibleCartSection();
        ASSERT_TRUE(cart);
        auto* summary = cart->findChild<QWidget*>(QStringLiteral("cartSummary"));
        ASSERT_TRUE(summary);
        EXPECT_TRUE(test::nearColor(test::shownPixel(*summary, {summary->width() / 2, 3}), t.card));
        EXPECT_EQ(test::textColorOf(*cart->findChild<QLabel*>(QStringLiteral("cartTitle"))), t.onSurface);
        StatusItem* shift = screen->statusBar()->items().at(0);
        EXPECT_EQ(shift->tone(), StatusTone::pending);  // no shift open yet
        EXPECT_EQ(shift->color(), t.pending);
        // Sampled near the right end at half height, where the pill's fill shows. The expected
        // colour is the tone at ten percent over the page.
        const QColor pill = test::shownPixel(*shift, {shift->width() - 6, shift->height() / 2});
        EXPECT_TRUE(test::nearColor(pill, test::washed(t.pending, 0.10, t.background))) << pill.name().toStdString();
        EXPECT_NE(pill, pillBefore);
        pillBefore = pill;
    };
    expect(false);
    applyTheme(true);
    test::drainQueuedCalls();
    expect(true);
}

TEST_F(PosScreenTest, ASwitchOfThemeRestylesTheOpenScreen) {
    fx.setProducts(numbered(2));
    PosScreen* screen = fx.open({1366, 768});
    screen->tapProduct(screen->displayedProducts().at(0));
    // Kept only to compare addresses. After the switch this section must not be used, since
    // another one takes its place.
    PosCartSection* before = screen->visibleCartSection();
    applyTheme(true);
    test::drainQueuedCalls();
    PosCartSection* after = screen->visibleCartSection();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);  // built again in the new colours
    // The new section is filled from the cart, so the line tapped before the switch has its card
    // again.
    EXPECT_EQ(after->cards().size(), 1);
    EXPECT_TRUE(after->isVisible());
    applyTheme(false);
    test::drainQueuedCalls();
    // Asked for again, since the switch back may replace the section once more.
    EXPECT_EQ(screen->visibleCartSection()->cards().size(), 1);
}
