// The cashier screen at 1024x768 (the tablet layout): the floating cart
// button holds the whole total, the cart sheet shows "Fast Checkout" without
// scrolling, and a tile's cart quantity badge leaves its stock pill readable.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <QLineEdit>

#include "presentation/screens/pos/pos_cart_panel.h"
#include "app/core_wiring.h"
#include "presentation/screens/pos/pos_catalog_view.h"
#include "presentation/screens/pos/pos_checkout_dialog.h"
#include "support/event_loop.h"
#include "support/pos_flow_fixture.h"
#include "support/pos_screen_fixture.h"
#include "utils/app_formatters.h"
#include "viewmodels/pos_layout_rules.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

ModalPanel* narrowOpenPanel(const char* name) {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* p = qobject_cast<ModalPanel*>(w); p && p->objectName() == QLatin1String(name) && !p->isClosed())
            return p;
    return nullptr;
}

class PosNarrowWindow : public ::testing::Test {
protected:
    void TearDown() override {
        if (ModalPanel* p = narrowOpenPanel("posCartSheetPanel")) p->reject();
        test::drainQueuedCalls();
    }
    // Products priced so that the cart's total reaches `total`.
    PosScreen* openWithCart(QSize size, const QList<double>& prices) {
        fx.pos->clearCart();
        QList<Product> list;
        for (int i = 0; i < prices.size(); ++i, ++made_)
            list << test::sampleProduct(QStringLiteral("p%1").arg(made_), QStringLiteral("Item %1").arg(made_),
                                        prices.at(i), 500);
        fx.setProducts(list);
        PosScreen* screen = fx.open(size);
        for (const Product& p : list) fx.pos->addToCartWithQuantity(p, 3);
        test::drainQueuedCalls();
        return screen;
    }
    test::PosScreenFixture fx;
    int made_ = 0;
};

}  // namespace

// The floating button's total is never cut ("PHP 170...."), from a few pesos
// to a hundred thousand.
TEST_F(PosNarrowWindow, TheCartButtonShowsTheWholeTotal) {
    for (double price : {5.0, 56.75, 1700.0, 12345.5, 98765.25}) {
        SCOPED_TRACE(price);
        PosScreen* screen = openWithCart({1024, 768}, {price});
        auto* button = static_cast<TabletCartButton*>(screen->tabletCartButton());
        ASSERT_TRUE(button->isVisible());
        EXPECT_EQ(button->totalText(), AppFormatters::currency(fx.pos->total()));
        EXPECT_EQ(button->shownTotal(), button->totalText());
        EXPECT_EQ(button->shownCount(), button->countText());
        EXPECT_TRUE(screen->rect().contains(button->geometry())) << "the button stays inside the screen";
    }
}

// A full cart: the lines scroll inside the sheet, the summary and both
// actions stand in the sheet's view without scrolling it.
TEST_F(PosNarrowWindow, TheCartSheetShowsFastCheckoutWithoutScrolling) {
    for (QSize size : {QSize(1024, 768), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        PosScreen* screen = openWithCart(size, {20, 35.5, 48, 112, 9.75, 60});
        QTest::mouseClick(static_cast<QAbstractButton*>(screen->tabletCartButton()), Qt::LeftButton);
        test::drainQueuedCalls();
        ModalPanel* sheet = narrowOpenPanel("posCartSheetPanel");
        ASSERT_NE(sheet, nullptr);
        auto* scroll = sheet->findChild<QScrollArea*>(QStringLiteral("modalPanelScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the sheet's own view does not scroll";
        for (const char* name : {"fastCheckoutButton", "payLaterButton"}) {
            auto* button = sheet->findChild<QAbstractButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            if (!button->isVisibleTo(sheet)) continue;
            const QRect inView(button->mapTo(scroll->viewport(), QPoint()), button->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << name;
        }
        sheet->reject();
        test::drainQueuedCalls();
    }
}

// The badge with the tile's cart quantity and the stock pill never cover
// each other, in both tile sizes and for long quantities.
TEST_F(PosNarrowWindow, TheQuantityBadgeLeavesTheStockPillReadable) {
    PosScreen* screen = openWithCart({1024, 768}, {20});
    ProductTileDelegate* delegate = screen->productGrid()->tileDelegate();
    for (bool compact : {false, true}) {
        for (int width : {150, 176, 205}) {
            SCOPED_TRACE(testing::Message() << "compact " << compact << " width " << width);
            const bool was = delegate->isCompact();
            delegate->setCompact(compact);
            const QRect tile(0, 0, width, 180);
            for (const char* pill : {"In Stock", "Low Stock", "Out of Stock"})
                for (const char* qty : {"1", "12", "1.25", "999"})
                    EXPECT_FALSE(delegate->quantityBadgeRect(tile, QString::fromLatin1(qty))
                                     .intersects(delegate->stockPillRect(tile, QString::fromLatin1(pill))))
                        << pill << " / " << qty;
            delegate->setCompact(was);
        }
    }
}

// A sale stored from the cart sheet's checkout ends the sheet: after "New
// Sale" the counter is back on the products, not on an empty cart.
TEST(PosCartSheet, ASaleStoredFromTheSheetClosesIt) {
    test::PosFlowFixture f;
    f.openShift();
    f.catalog.user.grantAll();
    ProductViewModel catalog(*f.catalog.repo, &f.catalog.user);
    catalog.loadProducts();
    PosScreen::Dependencies deps;
    deps.pos = f.pos.get();
    deps.catalog = &catalog;
    deps.settings = &f.services->core().settings();
    deps.shifts = f.shifts.get();
    deps.flows = f.flow.get();
    PosScreen screen(deps);
    screen.resize(1024, 768);
    screen.show();
    test::drainQueuedCalls();
    f.pos->addToCartWithQuantity(f.coke, 2);
    QTest::mouseClick(static_cast<QAbstractButton*>(screen.tabletCartButton()), Qt::LeftButton);
    test::drainQueuedCalls();
    ASSERT_NE(narrowOpenPanel("posCartSheetPanel"), nullptr);

    f.flow->checkout(&screen, false);
    PosCheckoutDialog* dialog = f.flow->checkoutDialog();
    ASSERT_NE(dialog, nullptr);
    QLineEdit* amount = dialog->amountField()->lineEdit();
    amount->setFocus();
    amount->selectAll();
    QTest::keyClicks(amount, "100");
    QTest::keyClick(amount, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([] { return narrowOpenPanel("saleSuccessPanel") != nullptr; }));
    EXPECT_EQ(narrowOpenPanel("posCartSheetPanel"), nullptr);
    auto* newSale = narrowOpenPanel("saleSuccessPanel")->findChild<QAbstractButton*>(QStringLiteral("saleSuccessNewSale"));
    ASSERT_NE(newSale, nullptr);
    QTest::mouseClick(newSale, Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([] { return narrowOpenPanel("saleSuccessPanel") == nullptr; }));
    EXPECT_EQ(narrowOpenPanel("posCartSheetPanel"), nullptr);
    EXPECT_TRUE(f.pos->cart().isEmpty());
}
