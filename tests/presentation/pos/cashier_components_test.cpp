#include <gtest/gtest.h>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "presentation/screens/pos/cashier_components.h"
#include "presentation/screens/pos/pos_catalog_view.h"
#include "support/event_loop.h"
#include "widgets/glyph_combo_box.h"

using namespace qpos;

TEST(CashierComponents, PaymentMethodCardTapsAndDisablesWithoutAnAction) {
    int taps = 0;
    PaymentMethodCard card("Cash", "cash", true, [&] { ++taps; });
    card.show();
    QTest::mouseClick(&card, Qt::LeftButton);
    QTest::mouseClick(&card, Qt::LeftButton);  // a selected chip calls again
    EXPECT_EQ(taps, 2);
    PaymentMethodCard inert("GCash", "cellphone", false);
    EXPECT_FALSE(inert.isEnabled());
}

TEST(CashierComponents, CustomerSelectorStartsWithWalkIn) {
    CustomerSelector selector(true);
    QSignalSpy chosen(&selector, &CustomerSelector::customerChosen);
    EXPECT_EQ(selector.comboBox()->count(), 1);
    EXPECT_EQ(selector.comboBox()->itemText(0), "Walk-in Customer");
    Customer ana;
    ana.id = "c1";
    ana.name = "Ana";
    Customer ben;
    ben.id = "c2";
    ben.name = "Ben";
    selector.setCustomers({ana, ben}, ben);
    EXPECT_EQ(selector.comboBox()->currentText(), "Ben");
    EXPECT_EQ(chosen.count(), 0);  // showing the choice is not choosing
    selector.comboBox()->setCurrentIndex(1);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.last().at(0).value<std::optional<Customer>>()->id, "c1");
    selector.comboBox()->setCurrentIndex(0);
    EXPECT_FALSE(chosen.last().at(0).value<std::optional<Customer>>().has_value());
    EXPECT_EQ(selector.createButton()->toolTip(), "Create customer");
}

TEST(CashierComponents, StatusStripFollowsItsInputs) {
    CashierStatusBar bar(true, false, false);
    EXPECT_EQ(bar.items().at(0)->label(), "Shift Open");
    EXPECT_EQ(bar.items().at(0)->color(), CashierColors::good());
    EXPECT_EQ(bar.items().at(2)->color(), CashierColors::attention());
    bar.setState(false, true, true);
    EXPECT_EQ(bar.items().at(0)->label(), "Shift Closed");
    EXPECT_EQ(bar.items().at(2)->label(), "Synced");
    EXPECT_EQ(bar.items().at(3)->label(), "Printer Ready");
}

// The closed shift's chip asks for the shift to be opened (click or key), and
// the strip says a shift comes before the first sale; an open shift's chip
// asks for nothing.
TEST(CashierComponents, TheClosedShiftChipOpensTheShift) {
    CashierStatusBar bar(false, false, false);
    bar.resize(900, 40);
    bar.show();
    QSignalSpy asked(&bar, &CashierStatusBar::openShiftRequested);
    StatusItem* chip = bar.items().at(0);
    auto* hint = bar.findChild<QLabel*>("statusShiftHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisibleTo(&bar));
    EXPECT_TRUE(hint->text().contains("before the first sale"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // Through the window, as a real pointer: the window finds the widget under
    // the point, so a chip that lets presses through never sees this click.
    const QPoint centre = chip->mapTo(&bar, chip->rect().center());
    QTest::mouseClick(bar.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(asked.count(), 1);
    QTest::keyClick(chip, Qt::Key_Space);
    EXPECT_EQ(asked.count(), 2);
    // A press on the chip and a release beside it asks for nothing.
    QTest::mousePress(bar.windowHandle(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(bar.windowHandle(), Qt::LeftButton, {}, QPoint(centre.x(), bar.height() + 40));
    EXPECT_EQ(asked.count(), 2);
    bar.setState(true, false, false);
    EXPECT_FALSE(hint->isVisibleTo(&bar));
    QTest::mouseClick(bar.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(asked.count(), 2);
}

// As many tiles as before: a tile repaints only when its product differs,
// and the very list it shows, handed in again, changes no tile.
TEST(CashierComponents, TileModelRepaintsOnlyChangedProducts) {
    PosCatalogModel model;
    QList<Product> shown;
    for (const char* id : {"a", "b", "c"}) {
        Product p;
        p.id = id;
        p.name = QString::fromLatin1(id);
        shown << p;
    }
    model.setProducts(shown);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setProducts(shown);
    QList<Product> copy(shown.cbegin(), shown.cend());  // equal rows, not the same list
    model.setProducts(copy);
    EXPECT_EQ(changed.count(), 0);
    copy[1].name = "B";
    model.setProducts(copy);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(), "B");
}

TEST(CashierComponents, TileModelPricesAndLabels) {
    PosCatalogModel model;
    Product bulk;
    bulk.id = "bulk";
    bulk.sellingPrice = 20;
    bulk.wholesalePrice = 15;
    Product plain;
    plain.id = "plain";
    plain.sellingPrice = 10;
    model.setProducts({bulk, plain});
    model.setPricing([](const Product& p) { return p.wholesalePrice > 0 ? p.wholesalePrice : p.sellingPrice; }, true);
    EXPECT_EQ(model.priceAt(0), 15);
    EXPECT_EQ(model.priceLabelAt(0), "Wholesale");
    EXPECT_EQ(model.priceLabelAt(1), "");  // no wholesale price: no label
    model.setPricing({}, false);
    EXPECT_EQ(model.priceLabelAt(0), "");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setCartQuantities({{"plain", 2}});
    ASSERT_EQ(changed.count(), 1);  // only the row whose quantity changed
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(model.cartQuantityAt(1), 2);
    EXPECT_EQ(model.cartQuantityAt(0), 0);
}
