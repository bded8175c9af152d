/*
 * Checks the rules behind the laundry board as plain functions: order data, a number of minutes
 * and a fixed "now" go in, and texts, tones, flags or index lists come out. Most tests walk a
 * table of cases and print the case's input on failure. Stored statuses are first mapped to
 * display stages, and the columns, tabs and counts build on that mapping, on the one-centavo limit
 * for debts and on the time after which completed orders leave the board. The settings form at the
 * end is the one object that carries state between calls.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "utils/iso_time.h"
#include "viewmodels/laundry_board_rules.h"

using namespace qpos;
using namespace qpos::laundry_board;

namespace {

// A fixed moment in place of the system clock, so that ages come out the same on each run.
const QDateTime kNow(QDate(2026, 3, 2), QTime(10, 0));

// Leaves `completedAt` unset, which is how an order without any completion time reaches the rules.
LaundryOrder order(const QString& status, double balance = 0, const QString& id = "o") {
    LaundryOrder o;
    o.id = id;
    o.orderNumber = "L-" + id;
    o.status = status;
    o.balance = balance;
    return o;
}

// Takes the time as text, so a case can also pass an empty or unreadable one.
LaundryOrder completed(const QString& completedAt, bool keep = false, const QString& id = "c") {
    LaundryOrder o = order("completed", 0, id);
    o.completedAt = completedAt;
    o.keepOnBoard = keep;
    return o;
}

// Formats through LocalTimestamp, so the rules receive the time as stored text and have to parse
// it.
QString ago(qint64 seconds) { return LocalTimestamp(kNow.addSecs(-seconds)).toIso(); }

}  // namespace

// "received" is shown as "new" and "claimed" as "completed". An unknown status such as "on_hold"
// keeps its own name as label and gets no stage button, but can still be cancelled.
TEST(LaundryBoardRules, StagesShowStoredStatusesWithTheirButtons) {
    struct Case {
        const char* stored;
        const char* shown;
        const char* label;
        const char* button;  // "" none
        const char* target;
        bool cancel;
        const char* compact;
    } cases[] = {
        {"received", "new", "New", "Start Washing", "washing", true, "Start"},
        {"new", "new", "New", "Start Washing", "washing", true, "Start"},
        {"washing", "washing", "Washing", "Move to Drying", "drying", true, "Next Stage"},
        {"drying", "drying", "Drying", "Move to Folding", "folding", true, "Next Stage"},
        {"folding", "folding", "Folding", "Mark Ready", "ready", true, "Next Stage"},
        {"ready", "ready", "Ready for Pickup", "To Complete", "completed", true, "To Complete"},
        {"claimed", "completed", "Completed", "", "", false, "Next Stage"},
        {"completed", "completed", "Completed", "", "", false, "Next Stage"},
        {"cancelled", "cancelled", "Cancelled", "", "", false, "Next Stage"},
        {"on_hold", "on_hold", "on_hold", "", "", true, "Next Stage"},
    };
    for (const Case& c : cases) {
        const LaundryOrder o = order(c.stored);
        EXPECT_EQ(displayStatus(o.status), c.shown) << c.stored;
        EXPECT_EQ(stageLabel(displayStatus(o.status)), c.label) << c.stored;
        const auto action = stageAction(o);
        // An empty button text in the table stands for no action; nextStageFor() must then be
        // empty too, and otherwise agree with the action's target.
        if (*c.button) {
            ASSERT_TRUE(action) << c.stored;
            EXPECT_EQ(action->label, c.button);
            EXPECT_EQ(action->target, c.target);
            EXPECT_EQ(nextStageFor(o), QString(c.target));
        } else {
            EXPECT_FALSE(action) << c.stored;
            EXPECT_FALSE(nextStageFor(o)) << c.stored;
        }
        EXPECT_EQ(offersCancel(o), c.cancel) << c.stored;
        EXPECT_EQ(compactStageLabel(o), c.compact) << c.stored;
    }
    // A stage without a tone of its own takes the neutral one of "new".
    EXPECT_EQ(stageTone("nothing"), stageTone("new"));
    const QList<QPair<QString, StatusTone>> tones{{"new", StatusTone::neutral},     {"washing", StatusTone::primary},
                                                  {"drying", StatusTone::info},     {"folding", StatusTone::pending},
                                                  {"ready", StatusTone::ready},     {"completed", StatusTone::success},
                                                  {"cancelled", StatusTone::error}};
    for (const auto& [stage, tone] : tones) EXPECT_EQ(stageTone(stage), tone) << stage.toStdString();
    EXPECT_EQ(boardStages().size(), 6);
    // Cancelled orders have a label and a tone but no column, so the board has six stages and not
    // seven.
    EXPECT_FALSE(boardStages().contains("cancelled"));
}

// An unknown target still gets a general message.
TEST(LaundryBoardRules, MoveMessagesAndTheUnpaidQuestion) {
    const QList<QPair<QString, QString>> messages{
        {"washing", "Order moved to Washing."},    {"drying", "Order moved to Drying."},
        {"folding", "Order moved to Folding."},    {"ready", "Order is ready for pickup."},
        {"completed", "Laundry order completed."}, {"cancelled", "Order cancelled."},
        {"other", "Laundry order updated."}};
    for (const auto& [target, text] : messages) EXPECT_EQ(moveMessage(target), text) << target.toStdString();

    // The question comes up when two things hold: the target is "completed" and the balance is
    // above one centavo. So 0.02 asks, 0.01 does not, and a balance of 100 moves to "ready"
    // without a question.
    struct Case {
        double balance;
        const char* target;
        bool asks;
    } cases[] = {{0.01, "completed", false}, {0.02, "completed", true}, {100, "ready", false}, {0, "completed", false}};
    for (const Case& c : cases)
        EXPECT_EQ(asksBeforeCompleting(order("ready", c.balance), c.target), c.asks) << c.balance << c.target;
}

// The 0.0149 row rules out a bare comparison with 0.01, since 0.0149 is larger and yet not owing;
// in whole centavos it is 0.01. Completed orders can still owe, cancelled ones do not, whatever
// their balance.
TEST(LaundryBoardRules, OwingIsAboveOneCentavoAndNeverCancelled) {
    struct Case {
        const char* status;
        double balance;
        bool owing;
    } cases[] = {{"cancelled", 100, false}, {"ready", 0.01, false}, {"ready", 0.02, true},
                 {"completed", 5, true},    {"new", 0, false},      {"new", 0.0149, false}};
    for (const Case& c : cases) EXPECT_EQ(isOwing(order(c.status, c.balance)), c.owing) << c.status << c.balance;
}

// The limit is inclusive: at exactly 15 minutes the order is hidden. The minutes left are rounded
// up, so after 14:59 the one remaining second reads "Hides in 1 min". Orders kept on the board,
// those with an empty or unreadable time, and a setting of zero or less are not hidden and get no
// text.
TEST(LaundryBoardRules, CompletedOrdersLeaveTheBoardAfterTheSetMinutes) {
    struct Case {
        LaundryOrder order;
        int minutes;
        bool hidden;
        const char* hideText;  // "" none
    } cases[] = {
        {completed(ago(14 * 60 + 59)), 15, false, "Hides in 1 min"},
        {completed(ago(15 * 60)), 15, true, "Ready to archive"},
        {completed(ago(20 * 60)), 15, true, "Ready to archive"},
        {completed(ago(60)), 15, false, "Hides in 14 min"},
        {completed(ago(20 * 60), true), 15, false, ""},
        {completed("not a time"), 15, false, ""},
        {completed(""), 15, false, ""},
        {completed(ago(600 * 60)), 0, false, ""},
        {completed(ago(600 * 60)), -5, false, ""},
        {order("ready"), 15, false, ""},
    };
    for (const Case& c : cases) {
        // Names the failing row by its completion time and minutes; "-" stands for an order
        // without a time.
        const std::string what = c.order.completedAt.value_or("-").toStdString() + " " + std::to_string(c.minutes);
        EXPECT_EQ(hiddenFromBoard(c.order, c.minutes, kNow), c.hidden) << what;
        EXPECT_EQ(completedHideText(c.order, c.minutes, kNow).value_or(""), c.hideText) << what;
    }
    // A claimed order counts as completed.
    LaundryOrder claimed = completed(ago(30 * 60));
    claimed.status = "claimed";
    EXPECT_TRUE(hiddenFromBoard(claimed, 15, kNow));
}

// Columns hold positions in the list passed in, not ids, so they are valid for that list and order
// alone. Column 0 is "new", 4 is "ready" and 5 is "completed".
TEST(LaundryBoardRules, TheBoardPutsOrdersInColumnsAndCountsThem) {
    const QList<LaundryOrder> orders{order("received", 0, "a"),          order("washing", 50, "b"),
                                     order("ready", 0.02, "c"),          completed(ago(30 * 60), false, "d"),
                                     completed(ago(60), false, "e"),     order("cancelled", 100, "f"),
                                     completed(ago(30 * 60), true, "g"), order("claimed", 0, "h")};
    const BoardModel board = boardModel(orders, 15, kNow);
    ASSERT_EQ(board.columns.size(), 6);
    EXPECT_EQ(board.columns[0], QList<int>{0});
    EXPECT_EQ(board.columns[1], QList<int>{1});
    EXPECT_TRUE(board.columns[2].isEmpty());
    EXPECT_EQ(board.columns[4], QList<int>{2});
    // d left the board; h has no completion time and stays.
    EXPECT_EQ(board.columns[5], (QList<int>{4, 6, 7}));
    // a, b and c are active. Unpaid counts b with 50 and c with 0.02; the cancelled f is left out
    // despite its 100.
    EXPECT_EQ(board.activeCount, 3);
    EXPECT_EQ(board.readyCount, 1);
    EXPECT_EQ(board.unpaidCount, 2);
    // With 0 minutes hiding is off, so d at position 3 returns to the completed column.
    EXPECT_EQ(boardModel(orders, 0, kNow).columns[5], (QList<int>{3, 4, 6, 7}));

    EXPECT_EQ(emptyColumnText("ready"), "No ready for pickup orders");
    EXPECT_EQ(emptyColumnText("new"), "No new orders");
    // Without a report the header still shows its figures, with the paid sum at zero. value()
    // returns a default Metric for a missing position, so a short list fails the comparison
    // instead of reading out of range.
    const QList<Metric> header = headerMetrics(board, std::nullopt);
    EXPECT_EQ(header.value(0), (Metric{"Active Orders", "3"}));
    EXPECT_EQ(header.value(3), (Metric{"Paid Today", "PHP 0.00"}));
}

// "processing" gathers the stages between new and ready, here drying and folding. "completed"
// follows the hiding rule, so d at exactly 15 minutes is gone and e stays. "unpaid" lists g with
// 0.02 but neither h with 0.01 nor the cancelled f.
TEST(LaundryBoardRules, TabsListTheirOrders) {
    const QList<LaundryOrder> orders{order("received", 0, "a"),      order("drying", 0, "b"),
                                     order("ready", 0, "c"),         completed(ago(15 * 60), false, "d"),
                                     completed(ago(60), false, "e"), order("cancelled", 100, "f"),
                                     order("folding", 0.02, "g"),    order("new", 0.01, "h")};
    struct Case {
        const char* key;
        QList<int> listed;
        const char* title;
        const char* empty;
    } cases[] = {
        {"new", {0, 7}, "New", "No new orders"},
        {"processing", {1, 6}, "Processing", "No processing orders"},
        {"ready", {2}, "Ready for Pickup", "No ready for pickup orders"},
        {"completed", {4}, "Completed", "No completed orders"},
        {"unpaid", {6}, "Unpaid / Partial", "No unpaid / partial orders"},
        {"other", {0, 1, 2, 3, 4, 5, 6, 7}, "Orders", "No orders orders"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ordersForTab(orders, c.key, 15, kNow), c.listed) << c.key;
        EXPECT_EQ(tabTitle(c.key), c.title) << c.key;
        EXPECT_EQ(emptyTabTitle(c.key), c.empty) << c.key;
    }
    EXPECT_EQ(tabs().size(), 5);
    // Both width limits are inclusive: 700 already shows the board and 1100 already gets the wider
    // margin.
    EXPECT_FALSE(showsBoard(699));
    EXPECT_TRUE(showsBoard(700));
    EXPECT_EQ(pageMargin(1099), 12);
    EXPECT_EQ(pageMargin(1100), 18);
}

// Notes carry a tagged block of key=value pairs split by "|", with percent-encoded values: "%20"
// is a space and "%2C" a comma. Readers of the notes see the text without the block, while
// orderMeta() returns the decoded values.
TEST(LaundryBoardRules, CardTextsReadTheOrderAndItsMeta) {
    LaundryOrder o = order("washing", 100);
    o.paymentStatus = "partial";
    o.quantityType = "piece";
    o.quantity = 3;
    o.total = 210;
    o.pickupAt = "2026-03-04T15:00:00.000";
    o.notes = "Handle with care\n[LaundryMeta]order_type=delivery|address=Purok%202%2C%20San%20Isidro[/LaundryMeta]";
    EXPECT_EQ(quantityLine(o), "Pieces: 3 \u2022 PHP 210.00");
    // The order of the badges counts too: payment, balance, pickup date, order type.
    EXPECT_EQ(cardBadges(o), (QList<Badge>{{"Partial", StatusTone::pending},
                                           {"Balance PHP 100.00", StatusTone::pending},
                                           {"Pickup Mar 04, 2026", StatusTone::neutral},
                                           {"Delivery", StatusTone::success}}));
    EXPECT_EQ(visibleNotes(o.notes), "Handle with care");
    EXPECT_EQ(orderMeta(o.notes).value("address"), "Purok 2, San Isidro");

    struct Case {
        const char* notes;
        const char* type;
    } types[] = {{"", "Store Drop-off"},
                 {"[LaundryMeta]order_type=pickup[/LaundryMeta]", "Pick-up"},
                 {"[LaundryMeta]order_type=drop_off[/LaundryMeta]", "Store Drop-off"},
                 {"[/LaundryMeta]order_type=pickup[LaundryMeta]", "Store Drop-off"}};
    for (const Case& c : types) {
        o.notes = c.notes;
        EXPECT_EQ(orderTypeOf(o), c.type) << c.notes;
    }
    // Text that is not a date is shown as it stands instead of as a blank.
    EXPECT_EQ(shortDate("soon"), "soon");
    EXPECT_EQ(quantityTypeLabel("kilo"), "Kilos");
    EXPECT_EQ(quantityTypeLabel("fixed"), "Fixed");
    // An unknown payment status reads as "Unpaid". One centavo earns no balance badge and a blank
    // pickup time no date, so two of the four badges remain.
    o.paymentStatus = "weird";
    o.balance = 0.01;
    o.pickupAt = " ";
    EXPECT_EQ(cardBadges(o).size(), 2);
    EXPECT_EQ(cardBadges(o).first().text, "Unpaid");
}

// Without a report the dashboard has no figures at all, unlike the board header, which falls back
// to zero.
TEST(LaundryBoardRules, MonitoringFiguresComeFromTheReportAndTheHeldOrders) {
    EXPECT_TRUE(dashboardMetrics({}, std::nullopt).isEmpty());
    LaundryReport r;
    r.orderCount = 4;
    r.kilos = 12.5;
    r.readyCount = 1;
    r.balanceTotal = 150;
    r.salesTotal = 900.1;
    r.paidTotal = 750.1;
    r.supplyCost = 100.05;
    r.lowStockCount = 2;
    r.completedCount = 3;
    // These balances deliberately do not add up to the report's 150, which shows which source a
    // figure is taken from.
    const QList<LaundryOrder> orders{order("washing", 0), order("drying", 50), order("cancelled", 100),
                                     order("claimed", 0.02)};
    const QList<Metric> dash = dashboardMetrics(orders, r);
    ASSERT_EQ(dash.size(), 9);
    EXPECT_EQ(dash[1], (Metric{"Total Kilos", "12.5 kg"}));
    EXPECT_EQ(dash[2], (Metric{"In Progress", "2"}));
    // The count comes from the orders, the drying one with 50 and the claimed one with 0.02. The
    // amount comes from the report.
    EXPECT_EQ(dash[4], (Metric{"Unpaid / Balance", "2 / PHP 150.00"}));
    // Sales less supply cost, 900.10 - 100.05 = 800.05. Starting from the paid total would give
    // 650.05.
    EXPECT_EQ(dash[8], (Metric{"Estimated Profit", "PHP 800.05"}));
    const QList<Metric> daily = monitoringMetrics(r);
    EXPECT_EQ(daily[0], (Metric{"Paid Today", "PHP 750.10"}));
    EXPECT_EQ(daily[2], (Metric{"Completed", "3"}));
    EXPECT_EQ(headerMetrics({}, r)[3], (Metric{"Paid Today", "PHP 750.10"}));

    // Again positions in the list. The directory takes no minutes and no time, so completed orders
    // are listed however old they are.
    const Directory d = orderDirectory(orders);
    EXPECT_EQ(d.active, (QList<int>{0, 1}));
    EXPECT_EQ(d.completed, QList<int>{3});
    EXPECT_EQ(d.cancelled, QList<int>{2});
}

// The flag adds the set-up entries for a manager: 12 entries instead of 6. The order of the
// entries is checked as well; the cashier's list is compared by label, the manager's by key.
TEST(LaundryBoardRules, ACashierSeesNoSetUpTools) {
    QStringList cashier;
    for (const ToolEntry& e : toolEntries(false)) cashier << e.label;
    EXPECT_EQ(cashier,
              (QStringList{"Dashboard", "Monitoring", "Laundry History", "Cash Register", "Printer Setup", "Logout"}));
    QStringList manager;
    for (const ToolEntry& e : toolEntries(true)) manager << e.key;
    EXPECT_EQ(manager, (QStringList{"overview", "services", "supplies", "monitoring", "history", "board", "sms",
                                    "reset", "sample", "register", "printer", "logout"}));
}

// A stored value that matches a preset selects it, and another positive value opens the custom
// field with that number filled in. A negative value opens as 0, which is "Off".
TEST(LaundryBoardRules, BoardSettingsOpenChooseAndSave) {
    struct Open {
        int stored;
        int choice;
        const char* custom;
    } opens[] = {{0, 0, ""}, {15, 15, ""}, {60, 60, ""}, {45, kCustomChoice, "45"}, {1, kCustomChoice, "1"},
                 {-3, 0, ""}};
    for (const Open& c : opens) {
        const BoardSettingsForm f = BoardSettingsForm::open(c.stored);
        EXPECT_EQ(f.choice(), c.choice) << c.stored;
        EXPECT_EQ(f.customText, c.custom) << c.stored;
        EXPECT_EQ(f.showsCustomField(), c.choice == kCustomChoice) << c.stored;
    }
    // A stored 45 saved with the field emptied or unreadable stays 45.
    BoardSettingsForm f = BoardSettingsForm::open(45);
    // Text that gives no number falls back to the minutes the form was opened with, so clearing
    // the field does not turn hiding off by accident.
    f.typeCustom("");
    EXPECT_EQ(f.minutesToSave(), 45);
    f.typeCustom("abc");
    EXPECT_EQ(f.minutesToSave(), 45);
    f.typeCustom("90");
    EXPECT_EQ(f.minutesToSave(), 90);
    // Picking a preset also clears the typed 90, which could otherwise still be saved.
    f.choose(30);
    EXPECT_EQ(f.choice(), 30);
    EXPECT_TRUE(f.customText.isEmpty());
    EXPECT_EQ(f.minutesToSave(), 30);
    // Choosing "Custom minutes" on an empty field keeps it open at 15 until a value is typed.
    f.choose(kCustomChoice);
    EXPECT_TRUE(f.showsCustomField());
    // After the switch from a preset the fallback is 15, neither the preset 30 nor the 45 first
    // stored.
    EXPECT_EQ(f.minutesToSave(), 15);
    f.typeCustom("25");
    EXPECT_EQ(f.minutesToSave(), 25);
    // A negative number counts as unusable and gives the fallback of 15, not the 25 typed before
    // it.
    f.typeCustom("-4");
    EXPECT_EQ(f.minutesToSave(), 15);
    // Zero chosen as a preset is a real value and is saved as 0; the fallback to 15 applies to the
    // custom field.
    f.choose(0);
    EXPECT_EQ(f.minutesToSave(), 0);
    EXPECT_EQ(autoRemoveChoices().first().label, "Off");
}
