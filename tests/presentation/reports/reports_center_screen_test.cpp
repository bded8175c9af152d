/*
 * Drives the reports centre with mouse clicks, key presses and wheel events at desktop, tablet and
 * phone sizes, and checks the selected report, the opened route, the figures and the theme
 * colours. Access rights and a recorder of opened routes are handed in as functions, and the
 * figures test adds a sales view model over a seeded database. The screen finishes its updates in
 * queued calls, so these are drained after it is shown and after a selection or filter change. A
 * rebuild can replace widgets, so they are looked up again afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "local_db/app_database.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "repositories/transaction_repository.h"
#include "support/event_loop.h"
#include "support/table_rows.h"
#include "support/temp_app_data.h"
#include "support/theme_check.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "viewmodels/sales_viewmodel.h"
#include "widgets/elided_label.h"
#include "widgets/state_views.h"

using namespace qpos;
using namespace qpos::reports_center;

namespace {

// The rights test comes from the caller, while the module test refuses just "laundry_shop". The
// recorder keeps a plain pointer to the list, so the list must outlive the screen; the tests
// declare it first. No sales source is set here, so a test that needs figures adds its own.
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
    // Tile and chip names end in the integer value of their ReportArea, so the cast keeps the
    // lookup right if the enum is reordered.
    auto* shift = screen.findChild<QPushButton*>("reportsCenterTile-" + QString::number(int(ReportArea::shift)));
    ASSERT_TRUE(shift);
    // The shift report must start unselected, or the click below would prove nothing.
    EXPECT_FALSE(shift->isChecked());
    QTest::mouseClick(shift, Qt::LeftButton);
    test::drainQueuedCalls();
    EXPECT_EQ(screen.selectedArea(), ReportArea::shift);
    auto* open = screen.findChild<QPushButton*>("reportsCenterOpen");
    ASSERT_TRUE(open);
    QTest::mouseClick(open, Qt::LeftButton);
    // A single entry also shows that selecting the tile did not navigate by itself; the route is
    // opened by the button.
    EXPECT_EQ(opened, QStringList{"/shift-history"});
    EXPECT_EQ(screen.findChild<EmptyState*>(), nullptr);
}

TEST(ReportsCenterScreen, ACashierWithoutSalesAccessSeesTheEmptyState) {
    QStringList opened;
    // The cashier's role grants selling only, with the stock and customer modules off.
    auto deps = depsFor([](const QString& key) { return key == "pos.sell"; }, &opened);
    // Replaces the access set by depsFor, whose module test would leave the stock and customer
    // modules on.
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
    // findChild also finds hidden widgets, so null means that the button was not built at all.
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
    // If the chips fitted the row, the bar could not move and the wheel checks would have nothing
    // to show.
    ASSERT_GT(bar->maximum(), 0) << "the chips are wider than the row";
    bar->setValue(0);

    const QPoint inside = row->viewport()->rect().center();
    // The turn is purely vertical, one notch of -120, so any movement of the horizontal bar comes
    // from the row translating it. The event goes to the viewport, which is where a scroll area
    // receives its wheel events.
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
    // The name prefix keeps out other buttons in the row. The list follows the order of the child
    // widgets, which the use of first() and last() below relies on.
    for (QPushButton* b : row->widget()->findChildren<QPushButton*>())
        if (b->objectName().startsWith("reportsCenterChip-")) chips << b;
    ASSERT_EQ(chips.size(), 8);
    // Each key goes to whichever widget holds the focus, so a step starts where the last one
    // ended: seven presses of Right lead from the first of eight chips to the last.
    chips.first()->setFocus(Qt::TabFocusReason);
    for (int i = 1; i < chips.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused && focused->objectName().startsWith("reportsCenterChip-")) << i;
        // The chip's rectangle is moved into viewport coordinates, and contains() then asks for
        // the whole chip to be in view, not just a part of it.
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
    // Looks the chip up afresh at each call. The row is rebuilt after a selection, so the pointers
    // taken before the click must not be used after it.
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

namespace {

// The sales history of a month with 350 completed sales (three in ten paid by
// GCash), one voided and one partly refunded, on the history's "This Month".
struct MonthOfSales {
    // The members have their initial values before this body runs, so the database, repository and
    // view model are ready. The sales are inserted straight into the tables, in one transaction,
    // without passing through the selling code.
    MonthOfSales() {
        fresh.db().transaction([&] {
            // Numbers ending in 0, 1 or 2 are paid by GCash: 35 tens times 3 gives 105, and the
            // other 245 are Cash. At one minute apart, the last sale falls at 13:49 on the first
            // day.
            for (int i = 0; i < 350; ++i)
                sale(QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0')), base.addSecs(i * 60), "completed",
                     i % 10 < 3 ? "GCash" : "Cash", 100, 1, 10);
            sale("void", base.addDays(5), "voided", "Cash", 100, 4, 10);
            sale("partial", base.addDays(6), "partially_refunded", "Maya", 200, 0, 20);
        });
        test::insertRow(fresh.db().instance(), "refund_transactions",
                        {{"id", "r1"},
                         {"refund_reference", "REF-1"},
                         {"sale_id", "partial"},
                         {"invoice_number", "SI-partial"},
                         {"refund_amount", 50.0},
                         {"reason", "Returned"},
                         {"approved_by", "Mara"},
                         {"refunded_at", isoTimestamp(base.addDays(6))}});
        // The filter is set before the load, so the list is read for the month and not for another
        // period.
        sales.setFilter("This Month");
        sales.loadTransactions();
    }
    // The discount and tax are stored as given and are not worked into the subtotal or grand
    // total, so a test can add up each figure on its own.
    void sale(const QString& id, const QDateTime& at, const char* status, const char* method, double grand,
              double discount, double tax) {
        test::insertRow(fresh.db().instance(), "transactions",
                        {{"id", id},
                         {"invoice_number", "SI-" + id},
                         {"cashier_id", "c1"},
                         {"cashier_name", "Carla"},
                         {"subtotal", grand},
                         {"discount_total", discount},
                         {"tax_total", tax},
                         {"grand_total", grand},
                         {"payment_method", method},
                         {"cash_received", grand},
                         {"change_amount", 0.0},
                         {"status", status},
                         {"created_at", isoTimestamp(at)},
                         {"sync_status", "local"}});
    }
    // The sales fall on 1, 6 and 7 December and the clock stands at 13 December, so "This Month"
    // covers them. The members below are initialised in order: the repository needs the database
    // and clock, and the view model needs the repository.
    QDateTime base{QDate(2026, 12, 1), QTime(8, 0)};
    test::FreshDatabase fresh;
    FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(18, 0))};
    TransactionRepository repo{TransactionRepository::Dependencies{.db = fresh.db(), .clock = &clock}};
    SalesViewModel sales{repo, &clock};
};

// "(none)" stands for a card that is not there, which lets a test check for its absence as well as
// for its amount.
QString figure(const ReportsCenterScreen& screen, const QString& label) {
    auto* value = screen.findChild<ElidedLabel*>("reportsCenterFigure-" + label);
    return value ? value->text() : QStringLiteral("(none)");
}

}  // namespace

// "Discounts", "Tax" and the payment cards sum all the listed sales of the
// period, not the page the history fetched; a voided sale adds no tax and a
// partly refunded one the share that remains; no card carries a note.
TEST(ReportsCenterScreen, TheSalesFiguresSumTheWholePeriod) {
    MonthOfSales m;
    // 350 completed sales, the voided one and the partly refunded one: the voided sale still
    // counts as a transaction.
    ASSERT_EQ(m.sales.totalTransactions(), 352);
    ASSERT_LT(m.sales.transactions().size(), 352) << "the history holds only its first page";
    QStringList opened;
    auto deps = depsFor([](const QString&) { return true; }, &opened);
    deps.sales = &m.sales;
    ReportsCenterScreen screen(std::move(deps));
    screen.resize(1366, 768);
    screen.show();
    test::drainQueuedCalls();
    const auto money = [](double v) { return AppFormatters::currency(v); };
    // The refunded sale counts for 200 - 50 = 150 and the voided sale for nothing, which makes
    // 35,150.
    EXPECT_EQ(figure(screen, "Gross Sales"), money(350 * 100 + 150));
    EXPECT_EQ(figure(screen, "Transactions"), "352");
    // Unlike the tax, the discount of the voided sale is counted: 350 x 1 + 4 = 354.
    EXPECT_EQ(figure(screen, "Discounts"), money(350 + 4));
    // After a refund of 50 out of 200, three quarters of the sale remain, so 15 of its tax of 20
    // is added to 350 x 10 = 3,500.
    EXPECT_EQ(figure(screen, "Tax"), money(3500 + 15));
    QStringList texts;
    for (ElidedLabel* l : screen.findChildren<ElidedLabel*>()) texts << l->text();
    EXPECT_FALSE(texts.join("|").contains("Latest")) << texts.join("|").toStdString();

    screen.select(ReportArea::payments);
    test::drainQueuedCalls();
    // The payment cards show amounts as taken, before refunds and voids: Maya keeps the full 200,
    // and Cash includes the voided 100.
    EXPECT_EQ(figure(screen, "Maya"), money(200));
    EXPECT_EQ(figure(screen, "Cash"), money(245 * 100 + 100));
    EXPECT_EQ(figure(screen, "GCash"), money(105 * 100));

    // The figures follow the history's filter: one search, one sale.
    m.sales.setQuery("SI-partial");
    test::drainQueuedCalls();
    EXPECT_EQ(figure(screen, "Maya"), money(200));
    EXPECT_EQ(figure(screen, "Cash"), "(none)");
    screen.select(ReportArea::sales);
    test::drainQueuedCalls();
    EXPECT_EQ(figure(screen, "Tax"), money(15));
}

// A theme switch rebuilds the page in the dark theme: the selected report's
// glyph in the selected item's text colour, the export chip on the raised
// fill, the figures' cards.
TEST(ReportsCenterScreen, ASwitchOfThemeRecoloursTheNavigationAndTheWorkspace) {
    test::ThemeScope theme(false);
    QStringList opened;
    ReportsCenterScreen screen(depsFor([](const QString&) { return true; }, &opened));
    screen.resize(1366, 768);
    screen.show();
    test::drainQueuedCalls();
    // Finds its widgets anew at each call, because the theme switch rebuilds the page. A failed
    // ASSERT here leaves just this lambda, so the test would still go on to its next step.
    auto expectPage = [&](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        const test::ThemedParts read = test::expectThemedParts(screen, dark);
        // The minimum counts make sure that the helper really met an export chip and a card to
        // check.
        EXPECT_GE(read.surfaces, 1) << "the export chip";
        EXPECT_GE(read.cards, 1) << "the figures";
        auto* selected = screen.findChild<QPushButton*>("reportsCenterTile-" + QString::number(int(screen.selectedArea())));
        ASSERT_TRUE(selected && selected->isChecked());
        auto* glyph = selected->findChild<QLabel*>();
        ASSERT_TRUE(glyph);
        EXPECT_EQ(test::textColorOf(*glyph), t.onPrimaryContainer);
    };
    expectPage(false);
    test::switchToDarkTheme();
    expectPage(true);
}
