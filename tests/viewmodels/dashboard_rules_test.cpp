/*
 * Checks the dashboard's decisions as plain function calls, with no widget built. A role text
 * becomes an audience; audience, enabled modules and figure rights pick the KPI keys, and keys
 * plus metrics become card texts. Further tests cover page layout, body state, alerts, chart bars,
 * payment shares and recent sale tiles. Many tests are tables: a row holds inputs and expected
 * results, and a loop compares them, often streaming the row's key or name so that a failure names
 * its row. Tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "viewmodels/dashboard_presentation_policy.h"
#include "viewmodels/dashboard_rules.h"

using namespace qpos;
using namespace qpos::dashboard;

namespace {

// Inserts just the listed keys, each as true. Other modules stay absent from the map instead of
// being stored as false, so a row that needs an explicit false writes its map by hand.
QMap<QString, bool> modules(std::initializer_list<const char*> on) {
    QMap<QString, bool> map;
    for (const char* key : on) map.insert(QString::fromLatin1(key), true);
    return map;
}

}  // namespace

// The whole role text has to match once case and outer spaces are ignored: " admin " is an owner,
// but "store manager" is not, although it contains "manager". Unknown and empty roles fall back to
// the cashier audience, so an unexpected role never gains the owner's view. "Order_Display" and
// "order display" lead to the same audience.
TEST(DashboardPresentationPolicy, RolesMapToAudiences) {
    const struct {
        const char* role;
        DashboardAudience audience;
    } cases[] = {
        {"owner", DashboardAudience::owner},
        {"Manager", DashboardAudience::owner},
        {" admin ", DashboardAudience::owner},
        {"quorveladmin", DashboardAudience::owner},
        {"store manager", DashboardAudience::cashier},
        {"", DashboardAudience::cashier},
        {"auditor", DashboardAudience::cashier},
        {"queue_counter", DashboardAudience::cashier},
        {"kds", DashboardAudience::cashier},
        {"kitchen display", DashboardAudience::cashier},
        {"kitchen", DashboardAudience::kitchen},
        {"Order_Display", DashboardAudience::display},
        {"  order display ", DashboardAudience::display},
        {"display", DashboardAudience::display},
        {"laundry_cashier", DashboardAudience::laundry},
        {"Laundry", DashboardAudience::laundry},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DashboardPresentationPolicy::audienceForRole(QString::fromLatin1(c.role)), c.audience) << c.role;
}

// Lists are compared with their order, so moving a card fails here too. For the owner, low_stock
// depends on the inventory module and pending_ledger on customers; a key stored as false counts
// the same as a missing one. Default rights drop profit. The display audience gets no card even
// with two modules on.
TEST(DashboardPresentationPolicy, VisibleKpisFollowAudienceModulesAndTheProfitRight) {
    using A = DashboardAudience;
    const DashboardFigureRights all{.profit = true, .cost = true};
    const DashboardFigureRights noProfit{.profit = false, .cost = true};
    const struct {
        A audience;
        QMap<QString, bool> modules;
        DashboardFigureRights rights;
        QStringList keys;
    } cases[] = {
        {A::owner,
         modules({"inventory", "customers"}),
         all,
         {"sales", "transactions", "profit", "low_stock", "pending_ledger", "sync"}},
        {A::owner, modules({"customers"}), all, {"sales", "transactions", "profit", "pending_ledger", "sync"}},
        {A::owner, {{"inventory", false}}, all, {"sales", "transactions", "profit", "sync"}},
        // A manager with the default grants: the owner's dashboard without profit.
        {A::owner,
         modules({"inventory", "customers"}),
         noProfit,
         {"sales", "transactions", "low_stock", "pending_ledger", "sync"}},
        {A::owner, {}, {}, {"sales", "transactions", "sync"}},
        {A::cashier, modules({"open_bills"}), all, {"sales", "transactions", "open_bills", "sync"}},
        {A::cashier, {}, all, {"sales", "transactions", "sync"}},
        {A::laundry, modules({"laundry_shop"}), all, {"laundry", "sync"}},
        {A::laundry, {}, all, {"sync"}},
        {A::kitchen, modules({"inventory"}), all, {"kds"}},
        {A::display, modules({"open_bills", "inventory"}), all, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DashboardPresentationPolicy::visibleKpis(c.audience, c.modules, c.rights), c.keys)
            << c.keys.join(',').toStdString();
}

// Profit needs "financial.view_profit" and cost "financial.view_cost"; the
// metrics of a user without them carry neither, and the profit card stays
// away even when the screen's own check would allow it.
TEST(DashboardPresentationPolicy, WithheldFiguresAreZeroAndMarked) {
    // The inner lambda keeps its own copy of keys, because it is called after the outer lambda has
    // returned and its parameter is gone.
    const auto grants = [](QStringList keys) { return [keys](const QString& key) { return keys.contains(key); }; };
    // Without a permission check to ask, no right is granted: the result equals default rights,
    // which withhold both figures.
    EXPECT_EQ(DashboardPresentationPolicy::figureRights(nullptr), DashboardFigureRights{});
    EXPECT_EQ(DashboardPresentationPolicy::figureRights(grants({"financial.view_sales"})), DashboardFigureRights{});
    EXPECT_EQ(DashboardPresentationPolicy::figureRights(grants({"financial.view_profit"})),
              (DashboardFigureRights{.profit = true, .cost = false}));
    EXPECT_EQ(DashboardPresentationPolicy::figureRights(grants({"financial.view_cost"})),
              (DashboardFigureRights{.profit = false, .cost = true}));

    DashboardMetrics m;
    m.totalSales = 1000;
    m.grossProfit = 400;
    m.inventoryValue = 250;
    // The two days add up to the totals above: sales 600 + 400 = 1000 and profit 240 + 160 = 400.
    // Profit therefore sits in two places, the total and each trend row, and both have to be
    // cleared when the right is missing.
    m.salesTrend = {{"03/09", 600, 240, 2}, {"03/10", 400, 160, 1}};
    const struct {
        DashboardFigureRights rights;
        double profit, trendProfit, stockValue;
        bool profitWithheld, costWithheld;
    } cases[] = {
        {{.profit = true, .cost = true}, 400, 240, 250, false, false},
        {{.profit = false, .cost = true}, 0, 0, 250, true, false},
        {{.profit = true, .cost = false}, 400, 240, 0, false, true},
        {{}, 0, 0, 0, true, true},
    };
    for (const auto& c : cases) {
        // The checks below stream no text of their own, so this trace adds the two rights to a
        // failure message and tells which row failed.
        SCOPED_TRACE(testing::Message() << c.rights.profit << c.rights.cost);
        const DashboardMetrics shown = DashboardPresentationPolicy::shownTo(m, c.rights);
        EXPECT_DOUBLE_EQ(shown.totalSales, 1000);
        EXPECT_DOUBLE_EQ(shown.grossProfit, c.profit);
        EXPECT_DOUBLE_EQ(shown.salesTrend.first().profit, c.trendProfit);
        // Sales in the same trend row must survive while its profit is zeroed; withholding may not
        // drop the row or blank the whole chart.
        EXPECT_DOUBLE_EQ(shown.salesTrend.first().sales, 600);
        EXPECT_DOUBLE_EQ(shown.inventoryValue, c.stockValue);
        EXPECT_EQ(shown.profitWithheld, c.profitWithheld);
        EXPECT_EQ(shown.costWithheld, c.costWithheld);
        // The rights passed here are both true on purpose. The profit card can then disappear only
        // because of what shownTo left in the metrics, which proves that the withheld mark is
        // honoured by itself.
        EXPECT_EQ(kpiKeysFor(DashboardAudience::owner, {}, {.profit = true, .cost = true}, shown).contains("profit"),
                  c.rights.profit);
    }
}

TEST(DashboardRules, KpiCardTexts) {
    DashboardMetrics none;
    DashboardMetrics some;
    some.totalSales = some.periodSales = 1234.5;
    some.transactionCount = 3;
    some.grossProfit = 400;
    some.lowStockCount = 2;
    some.outOfStockCount = 1;
    some.pendingLedgerBalance = 845.5;
    // Default facts mean offline with no last sync time, which gives the red "Offline" card and
    // the note "No completed sync yet".
    const SyncFacts offline{};
    const SyncFacts online{true, QDateTime(QDate(2025, 3, 10), QTime(9, 5))};
    const struct {
        const char* key;
        // A reference, so the rows read the two metrics objects above instead of copying them;
        // those objects have to outlive the table. The average in the transactions row is 1234.5 /
        // 3 = 411.50, and with zero transactions it is 0.00 rather than a division by zero.
        const DashboardMetrics& m;
        const char* period;
        SyncFacts sync;
        const char* label;
        const char* value;
        const char* note;
        dashboard::Accent accent;
    } cases[] = {
        {"sales", some, "Today", offline, "Today Sales", "PHP 1,234.50", "3 completed transactions", dashboard::Accent::blue},
        {"sales", none, "Month", offline, "Month Sales", "PHP 0.00", "No sales yet today", dashboard::Accent::blue},
        {"transactions", some, "Today", offline, "Transactions", "3", "Average PHP 411.50", dashboard::Accent::skyBlue},
        {"transactions", none, "Today", offline, "Transactions", "0", "Average PHP 0.00", dashboard::Accent::skyBlue},
        {"profit", some, "Today", offline, "Gross Profit", "PHP 400.00", "Based on recorded product cost",
         dashboard::Accent::green},
        {"low_stock", some, "Today", offline, "Low Stock", "2", "1 out of stock", dashboard::Accent::amber},
        {"low_stock", none, "Today", offline, "Low Stock", "0", "0 out of stock", dashboard::Accent::green},
        {"pending_ledger", some, "Today", offline, "Pending Ledger", "PHP 845.50", "Outstanding customer balance",
         dashboard::Accent::amber},
        {"pending_ledger", none, "Today", offline, "Pending Ledger", "PHP 0.00", "Outstanding customer balance",
         dashboard::Accent::green},
        {"sync", none, "Today", offline, "Sync Status", "Offline", "No completed sync yet", dashboard::Accent::red},
        {"open_bills", none, "Today", offline, "Open Bills", "View", "Open Bills module", dashboard::Accent::skyBlue},
        {"kds", none, "Today", offline, "Kitchen Display", "Open KDS", "View active production orders",
         dashboard::Accent::primary},
    };
    for (const auto& c : cases) {
        const auto card = kpiCard(QString::fromLatin1(c.key), c.m, QString::fromLatin1(c.period), c.sync);
        // The card is optional, since an unknown key yields none. The fatal check ends the test
        // before the lines below would dereference an empty result.
        ASSERT_TRUE(card) << c.key;
        EXPECT_EQ(card->label, c.label) << c.key;
        EXPECT_EQ(card->value, c.value) << c.key;
        EXPECT_EQ(card->note, c.note) << c.key;
        EXPECT_EQ(card->accent, c.accent) << c.key;
    }
    // Kept out of the table because the note contains a formatted time; only its "Last " prefix is
    // compared.
    const auto sync = kpiCard("sync", none, "Today", online);
    EXPECT_EQ(sync->value, "Connected");
    EXPECT_TRUE(sync->note.startsWith("Last "));
    EXPECT_EQ(sync->accent, dashboard::Accent::green);
    EXPECT_FALSE(kpiCard("unknown", none, "Today", offline));
    // Cards follow the order of the keys, so index 1 is the laundry card, and its object name ends
    // in the key.
    EXPECT_EQ(kpiCards({"sales", "laundry", "sync"}, none, "Today", offline).at(1).objectName, "dashboard-kpi-laundry");
}

TEST(DashboardRules, GridColumnsAndCardWidths) {
    const struct {
        // The loading skeleton has its own breakpoints. At 1100 the KPI grid has 3 columns but the
        // skeleton 2, and at 700 it is 2 against 1. The pairs 1050/1049 and 620/619 pin the exact
        // widths where the KPI grid gains a column.
        int width, columns, skeleton;
    } cases[] = {{1300, 3, 4}, {1100, 3, 2}, {1050, 3, 2}, {1049, 2, 2}, {768, 2, 2},
                 {700, 2, 1},  {620, 2, 1},  {619, 1, 1},  {342, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(kpiColumns(c.width), c.columns) << c.width;
        EXPECT_EQ(skeletonColumns(c.width), c.skeleton) << c.width;
    }
    // Three columns lose 24 units to gaps before the split: 1076 / 3 = 358 in whole numbers. A
    // single column has no gap and takes the full width.
    EXPECT_EQ(kpiCardWidth(1100, 3), (1100 - 24) / 3);
    EXPECT_EQ(kpiCardWidth(500, 1), 500);
}

TEST(DashboardRules, PageSectionsByRoleWidthAndFigures) {
    DashboardMetrics quiet;  // no sales, no products, nothing low
    DashboardMetrics busy;
    busy.transactionCount = 4;
    busy.productCount = 10;
    busy.lowStockCount = 1;
    const auto all = [](const QString&) { return true; };
    // An empty function stands for no modules at all. It must be accepted without being called, as
    // calling an empty std::function throws.
    const auto none = std::function<bool(const QString&)>{};
    const struct {
        const char* name;
        int window, screen;
        DashboardAudience audience;
        bool online;
        std::function<bool(const QString&)> modules;
        const DashboardMetrics& m;
        // The phone's top alert centre appears only with something to report, here offline or low
        // stock, while the tablet's lower one shows even when all is well. sideBySide describes
        // the room available, not the content: it is true for the cashier although analytics is
        // false. Without modules the empty-state cards stay hidden, even at zero sales and
        // products.
        bool store, alertTop, noSales, noProducts, analytics, sideBySide, row, alertBelow, compact;
    } cases[] = {
        {"owner desktop", 1366, 1100, DashboardAudience::owner, true, all, busy, true, false, false, false, true, true,
         true, false, false},
        {"owner quiet tablet", 1024, 800, DashboardAudience::owner, true, all, quiet, true, false, true, true, true,
         false, false, true, false},
        {"owner phone, offline", 390, 390, DashboardAudience::owner, false, all, quiet, false, true, true, true, true,
         false, false, false, true},
        {"owner phone, healthy", 390, 390, DashboardAudience::owner, true, all, quiet, false, false, true, true, true,
         false, false, false, true},
        {"owner phone, low stock", 390, 390, DashboardAudience::owner, true, all, busy, false, true, false, false, true,
         false, false, false, true},
        {"cashier desktop", 1366, 1366, DashboardAudience::cashier, true, all, quiet, false, false, true, false, false,
         true, true, false, false},
        {"owner without modules", 1366, 1366, DashboardAudience::owner, true, none, quiet, true, false, false, false,
         false, true, true, false, false},
    };
    for (const auto& c : cases) {
        const PageLayout l = pageLayout({c.window, c.screen, c.audience, c.online, c.modules}, c.m);
        EXPECT_EQ(l.storeButton, c.store) << c.name;
        EXPECT_EQ(l.alertCenterOnTop, c.alertTop) << c.name;
        EXPECT_EQ(l.noSalesCard, c.noSales) << c.name;
        EXPECT_EQ(l.noProductsCard, c.noProducts) << c.name;
        EXPECT_EQ(l.analytics, c.analytics) << c.name;
        EXPECT_EQ(l.analyticsSideBySide, c.sideBySide) << c.name;
        EXPECT_EQ(l.activityRow, c.row) << c.name;
        EXPECT_EQ(l.alertCenterBelow, c.alertBelow) << c.name;
        EXPECT_EQ(l.compactRecent, c.compact) << c.name;
    }
    EXPECT_EQ(pageLayout({1366, 1366, DashboardAudience::cashier}, quiet).subtitle,
              "Your operational summary for the current shift.");
}

TEST(DashboardRules, BodyStoreLabelAndPrinter) {
    // The arguments are loading, figures present and, by default false, failed. Present figures
    // win over everything, then loading, then failure; "empty" is left for when none of them
    // holds.
    EXPECT_EQ(bodyFor(true, false), Body::skeleton);
    EXPECT_EQ(bodyFor(false, false), Body::empty);
    EXPECT_EQ(bodyFor(true, true), Body::page);
    EXPECT_EQ(bodyFor(false, false, true), Body::error);    // never "No dashboard data" after a failure
    EXPECT_EQ(bodyFor(true, false, true), Body::skeleton);  // "Retry" runs
    EXPECT_EQ(bodyFor(false, true, true), Body::page);      // the figures from before stay
    StoreSettings s;
    s.storeName = "   ";
    EXPECT_EQ(storeButtonLabel(s), "Current Store");
    EXPECT_EQ(storeButtonLabel(std::nullopt), "Current Store");
    s.storeName = " Kape Uno ";
    EXPECT_EQ(storeButtonLabel(s), "Kape Uno");
    EXPECT_FALSE(printerReady(std::nullopt));
    // A blank printer name counts as none. The USB device name set below is enough by itself, with
    // the printer name still blank.
    s.printerName = "  ";
    EXPECT_FALSE(printerReady(s));
    s.printerUsbDeviceName = "usb-0";
    EXPECT_TRUE(printerReady(s));
}

TEST(DashboardRules, AlertsInOrder) {
    // Flattens each alert into one string, with "!" for critical, so a single list comparison
    // covers text, route, severity and order.
    const auto messages = [](const QList<Alert>& list) {
        QStringList out;
        for (const Alert& a : list) out << a.message + " > " + a.route + (a.critical ? " !" : "");
        return out;
    };
    EXPECT_EQ(messages(alerts(1, false, false)),
              QStringList({"1 low stock item > /inventory", "Backend sync is offline > /sync-center !",
                           "Printer is not configured > /printer-setup"}));
    EXPECT_EQ(messages(alerts(4, true, true)), QStringList({"4 low stock items > /inventory"}));
    EXPECT_TRUE(alerts(0, true, true).isEmpty());
}

TEST(DashboardRules, BarHeights) {
    const struct {
        double sales, scale;
        int height;
    } cases[] = {{1000, 1000, 166}, {0, 1000, 36}, {500, 1000, 101}, {100, 0, 36}, {-50, 1000, 36}, {5, -1, 36}};
    for (const auto& c : cases) EXPECT_EQ(barHeight(c.sales, c.scale), c.height) << c.sales << "/" << c.scale;
    EXPECT_EQ(salesScale({{"03/07", 250}, {"03/08", 1000}, {"03/09", 0}}), 1000);
    // The scale is the largest sale but never below zero, so a period with only refunds gives 0, a
    // value barHeight accepts.
    EXPECT_EQ(salesScale({{"03/07", -20}}), 0);
}

TEST(DashboardRules, PaymentShares) {
    // 200 of 300 is 66.7 percent and rounds to 67; 100 of 300 rounds to 33.
    const auto shares = paymentShares({{"Cash", 200}, {"GCash", 100}});
    ASSERT_EQ(shares.size(), 2);
    EXPECT_EQ(shares[0].method, "Cash");
    EXPECT_EQ(shares[0].percent, 67);
    EXPECT_EQ(shares[1].percent, 33);
    EXPECT_EQ(paymentShares({{"Cash", 50}, {"Card", 50}})[1].percent, 50);
    EXPECT_EQ(paymentShares({{"Cash", 1}, {"Card", 7}})[0].percent, 13);  // 12.5 rounds away from zero
    // A total of zero has to give a share of 0, not the NaN that 0 / 0 would produce.
    const auto zero = paymentShares({{"Cash", 0}});
    EXPECT_EQ(zero[0].share, 0);
    EXPECT_EQ(zero[0].percent, 0);
}

TEST(DashboardRules, RecentTileTexts) {
    PosTransaction sale;
    sale.invoiceNumber = "SI-000012";
    sale.cashierName = "Ana";
    sale.paymentMethod = "GCash";
    sale.grandTotal = 1250.5;
    // Text that cannot be parsed as a time is shown as it is. The blank status becomes
    // "Completed", and the unset customer name becomes "Walk-in Customer".
    sale.createdAt = "not a time";
    sale.status = "  ";
    RecentTile t = recentTile(sale);
    EXPECT_EQ(t.status, "Completed");
    EXPECT_EQ(t.details, "Walk-in Customer - Ana - GCash - not a time");
    EXPECT_EQ(t.amount, "PHP 1,250.50");
    sale.customerName = "  Bea  ";
    sale.status = "voided";
    sale.createdAt = "2025-03-10T08:30:00.000";
    t = recentTile(sale);
    EXPECT_EQ(t.status, "Voided");
    EXPECT_TRUE(t.details.startsWith("Bea - Ana - GCash - "));
    // The exact time format is not pinned; the check only proves that a valid timestamp is no
    // longer shown in its raw form.
    EXPECT_FALSE(t.details.endsWith("2025-03-10T08:30:00.000"));
}

TEST(DashboardRules, BarValueTextShortensOnlyWhenTheAmountDoesNotFit) {
    // The caller supplies the text measure, so the test needs no font. "PHP 2,250.00" is 12 units:
    // it fits in 20 but not in 8, where 2.25 thousand becomes "2.3K". The larger 12.5 thousand
    // loses its decimal and becomes "13K".
    const auto chars = [](const QString& s) { return int(s.size()); };  // one unit per character
    EXPECT_EQ(barValueText(2250, 20, chars), "PHP 2,250.00");
    EXPECT_EQ(barValueText(2250, 8, chars), "2.3K");
    EXPECT_EQ(barValueText(2850000, 8, chars), "2.9M");
    EXPECT_EQ(barValueText(950, 8, chars), "950");
    EXPECT_EQ(barValueText(12500, 8, chars), "13K");
    EXPECT_EQ(compactAmount(1000), "1K");
    // A small negative amount rounds to zero and must not keep its sign as "-0".
    EXPECT_EQ(compactAmount(-0.2), "0");
}

TEST(DashboardRules, AccentsAreStatusTonesOfTheTheme) {
    // Blue and primary share one tone, so an accent cannot be recovered from its tone.
    const QList<QPair<dashboard::Accent, StatusTone>> cases{
        {dashboard::Accent::blue, StatusTone::primary},  {dashboard::Accent::skyBlue, StatusTone::info},
        {dashboard::Accent::green, StatusTone::success}, {dashboard::Accent::amber, StatusTone::pending},
        {dashboard::Accent::red, StatusTone::error},     {dashboard::Accent::primary, StatusTone::primary}};
    for (const auto& [accent, tone] : cases) EXPECT_EQ(dashboard::accentTone(accent), tone) << int(accent);
}
