#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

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
