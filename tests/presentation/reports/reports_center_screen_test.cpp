#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "presentation/screens/reports/reports_center_screen.h"
#include "support/event_loop.h"
#include "widgets/state_views.h"

using namespace qpos;
using namespace qpos::reports_center;

namespace {

ReportsCenterScreen::Dependencies depsFor(std::function<bool(const QString&)> can, QStringList* opened) {
    ReportsCenterScreen::Dependencies d;
    d.access = [can] { return Access{can, [](const QString& module) { return module != "laundry_shop"; }, false}; };
    d.openRoute = [opened](const QString& route) { *opened << route; };
    return d;
}

}  // namespace

TEST(ReportsCenterScreen, AnOwnerOpensTheShiftReport) {
    QStringList opened;
    ReportsCenterScreen screen(depsFor([](const QString&) { return true; }, &opened));
    screen.resize(1366, 768);
    screen.show();
    test::drainQueuedCalls();
    EXPECT_EQ(screen.reports().size(), 8);
    auto* shift = screen.findChild<QPushButton*>("reportsCenterTile-" + QString::number(int(ReportArea::shift)));
    ASSERT_TRUE(shift);
    EXPECT_FALSE(shift->isChecked());
    QTest::mouseClick(shift, Qt::LeftButton);
    test::drainQueuedCalls();
    EXPECT_EQ(screen.selectedArea(), ReportArea::shift);
    auto* open = screen.findChild<QPushButton*>("reportsCenterOpen");
    ASSERT_TRUE(open);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{"/shift-history"});
    EXPECT_EQ(screen.findChild<EmptyState*>(), nullptr);
}

TEST(ReportsCenterScreen, ACashierWithoutSalesAccessSeesTheEmptyState) {
    QStringList opened;
    // The cashier's role grants selling only, with the stock and customer modules off.
    auto deps = depsFor([](const QString& key) { return key == "pos.sell"; }, &opened);
    deps.access = [] {
        return Access{[](const QString& key) { return key == "pos.sell"; }, [](const QString&) { return false; }, true};
    };
    ReportsCenterScreen screen(std::move(deps));
    screen.resize(390, 844);
    screen.show();
    test::drainQueuedCalls();
    auto* empty = screen.findChild<EmptyState*>("reportsCenterEmpty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(screen.findChild<QPushButton*>("reportsCenterOpen"), nullptr);
}

// On a tablet held upright (768x1024) the report chips stand in one row wider
// than the window: the wheel scrolls the row sideways, and Left and Right walk
// the chips with the focused one always in view.
TEST(ReportsCenterScreen, TheChipRowScrollsWithTheWheelAndTheArrowKeys) {
    QStringList opened;
    ReportsCenterScreen screen(depsFor([](const QString&) { return true; }, &opened));
    screen.resize(768, 1024);
    screen.show();
    test::drainQueuedCalls();
    auto* row = screen.findChild<QScrollArea*>("reportsCenterPicker");
    ASSERT_TRUE(row);
    QScrollBar* bar = row->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the chips are wider than the row";
    bar->setValue(0);

    const QPoint inside = row->viewport()->rect().center();
    QWheelEvent down(inside, row->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(row->viewport(), &down);
    EXPECT_GT(bar->value(), 0) << "a turn of the wheel scrolls the row";
    const int after = bar->value();
    QWheelEvent up(inside, row->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(row->viewport(), &up);
    EXPECT_LT(bar->value(), after);

    QList<QPushButton*> chips;
    for (QPushButton* b : row->widget()->findChildren<QPushButton*>())
        if (b->objectName().startsWith("reportsCenterChip-")) chips << b;
    ASSERT_EQ(chips.size(), 8);
    chips.first()->setFocus(Qt::TabFocusReason);
    for (int i = 1; i < chips.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused && focused->objectName().startsWith("reportsCenterChip-")) << i;
        const QRect shown(focused->mapTo(row->viewport(), QPoint()), focused->size());
        EXPECT_TRUE(row->viewport()->rect().contains(shown)) << focused->objectName().toStdString();
    }
    EXPECT_EQ(bar->value(), bar->maximum()) << "the last chip brought the row to its end";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_NE(QApplication::focusWidget(), chips.last());
}

// On a phone the reports stand as chips with their icons: a tap selects its
// report, whose chip then shows selected in the rebuilt row.
TEST(ReportsCenterScreen, APickedChipSelectsItsReport) {
    QStringList opened;
    ReportsCenterScreen screen(depsFor([](const QString&) { return true; }, &opened));
    screen.resize(390, 844);
    screen.show();
    test::drainQueuedCalls();
    auto chipFor = [&screen](ReportArea area) {
        return screen.findChild<QPushButton*>("reportsCenterChip-" + QString::number(int(area)));
    };
    QPushButton* sales = chipFor(ReportArea::sales);
    QPushButton* shift = chipFor(ReportArea::shift);
    ASSERT_TRUE(sales && shift);
    EXPECT_TRUE(sales->isChecked());
    EXPECT_FALSE(shift->isChecked());
    EXPECT_TRUE(shift->property("chipGlyph").toBool()) << "each chip carries its report's icon";
    QTest::mouseClick(shift, Qt::LeftButton);
    test::drainQueuedCalls();
    EXPECT_EQ(screen.selectedArea(), ReportArea::shift);
    ASSERT_TRUE(chipFor(ReportArea::shift));
    EXPECT_TRUE(chipFor(ReportArea::shift)->isChecked());
    EXPECT_FALSE(chipFor(ReportArea::sales)->isChecked());
}
