/*
 * Tests the pure rules behind the kitchen order board: priority, age, labels, card contents, the
 * printed ticket, filters, columns and the notice for new orders. Small builders make the orders,
 * and the current time is passed in as an argument, so results do not depend on the machine's
 * clock. NewOrderNotice is the exception among the rules: it remembers the orders it has seen, and
 * its calls must be read in sequence.
 */
#include <gtest/gtest.h>

#include "viewmodels/kitchen_order_rules.h"

using namespace qpos;
namespace kr = qpos::kitchen_rules;

namespace {

// A null notes string leaves the optional field unset, while an empty or blank one is stored.
// Tests use the difference to tell missing notes from blank ones.
TransactionBundle kitchenOrder(const QString& id, const QString& status = "new", const QString& notes = {},
                        const QString& createdAt = "2025-01-06T08:00:00.000") {
    TransactionBundle b;
    b.transaction.id = id;
    b.transaction.invoiceNumber = "SI-2024-" + id;
    b.transaction.kitchenStatus = status;
    b.transaction.createdAt = createdAt;
    b.transaction.cashierName = "Carla";
    if (!notes.isNull()) b.transaction.notes = notes;
    return b;
}

// As with the notes of an order, a null variant text stays unset and a blank one such as "   " is
// stored, which the fallback from details to name depends on.
TransactionItem item(const QString& name, double qty = 1, const QString& variantName = {},
                     const QString& variantDetails = {}) {
    TransactionItem i;
    i.productName = name;
    i.quantity = qty;
    if (!variantName.isNull()) i.variantName = variantName;
    if (!variantDetails.isNull()) i.variantDetails = variantDetails;
    return i;
}

// Keeps the order of the list, so a comparison checks sorting as well as membership.
QStringList ids(const QList<TransactionBundle>& list) {
    QStringList out;
    for (const auto& b : list) out << b.transaction.id;
    return out;
}

// The same local time as the default createdAt of kitchenOrder(); the ages below are offsets from
// it, so the two have to change together.
const QDateTime kStart(QDate(2025, 1, 6), QTime(8, 0));

}  // namespace

// The words are found anywhere in the notes and regardless of case, so "vips" counts as VIP. VIP
// outranks Rush when both occur, "priority" means Rush, and missing notes are Normal.
TEST(KitchenOrderRules, PriorityComesFromTheNotes) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"VIP and RUSH", "VIP"}, {"table of vips", "VIP"}, {"Priority please", "Rush"},
        {"rush", "Rush"},        {"no onions", "Normal"},  {QString(), "Normal"},
    };
    for (const auto& [notes, expected] : cases)
        EXPECT_EQ(kr::priorityFor(kitchenOrder("a", "new", notes)), expected) << notes.toStdString();
    EXPECT_EQ(kr::priorityTone("VIP"), StatusTone::special);
    EXPECT_EQ(kr::priorityTone("Rush"), StatusTone::error);
    EXPECT_EQ(kr::priorityTone("Normal"), StatusTone::info);
}

TEST(KitchenOrderRules, OverdueAndElapsedCountWholeMinutes) {
    struct Case {
        int seconds;
        QString elapsed;
        bool overdue;
    };
    // Seconds are cut to whole minutes: 899 s is 14m and not overdue, 900 s is 15m and is. From an
    // hour on, hours are split off: 7500 s is 125 minutes, or 2h 5m. An order dated in the future
    // reads "Now".
    const std::vector<Case> cases = {
        {-120, "Now", false}, {0, "Now", false},  {59, "Now", false},    {3540, "59m", true},
        {899, "14m", false},  {900, "15m", true}, {3600, "1h 0m", true}, {125 * 60, "2h 5m", true},
    };
    for (const Case& c : cases) {
        const QDateTime now = kStart.addSecs(c.seconds);
        EXPECT_EQ(kr::elapsed(kitchenOrder("a"), now), c.elapsed) << c.seconds;
        EXPECT_EQ(kr::isOverdue(kitchenOrder("a"), now), c.overdue) << c.seconds;
    }
    // A completed order is no longer overdue, however old it is.
    EXPECT_FALSE(kr::isOverdue(kitchenOrder("a", "completed"), kStart.addSecs(3600)));
    // A creation time that cannot be read gives no age, so the order shows "Now" and does not
    // raise the overdue mark.
    const TransactionBundle garbled = kitchenOrder("a", "new", {}, "not a time");
    EXPECT_FALSE(kr::isOverdue(garbled, kStart.addSecs(3600)));
    EXPECT_EQ(kr::elapsed(garbled, kStart.addSecs(3600)), "Now");
}

TEST(KitchenOrderRules, LabelsAndNumbers) {
    // The part after the last dash is kept: the whole text if there is no dash, nothing if the
    // dash ends it.
    EXPECT_EQ(kr::displayNumber("SI-2024-000123"), "000123");
    EXPECT_EQ(kr::displayNumber("000123"), "000123");
    EXPECT_EQ(kr::displayNumber("SI-"), "");
    // Status and order type are compared exactly, capitals included: "Ready" is not "ready" and
    // falls back to "New", as "Take_out" falls back to "Dine-in".
    for (const auto& [in, out] : std::vector<std::pair<QString, QString>>{
             {"preparing", "Preparing"}, {"ready", "Ready"}, {"completed", "Completed"}, {"Ready", "New"}, {"", "New"}})
        EXPECT_EQ(kr::statusLabel(in), out);
    for (const auto& [in, out] : std::vector<std::pair<QString, QString>>{
             {"take_out", "Take-out"}, {"delivery", "Delivery"}, {"dine_in", "Dine-in"}, {"Take_out", "Dine-in"}})
        EXPECT_EQ(kr::orderTypeLabel(in), out);
    EXPECT_EQ(kr::nextStatus("new"), "preparing");
    EXPECT_EQ(kr::nextStatus("ready"), "completed");
    // The last stage has no successor, so the optional is empty and the label for the next step is
    // blank.
    EXPECT_FALSE(kr::nextStatus("completed"));
    EXPECT_EQ(kr::nextLabel("preparing"), "Ready");
    EXPECT_EQ(kr::nextLabel("completed"), "");
}

// Details win over the variant name and are split at the bars, with blank parts dropped. Blank
// details count as absent, and the name is then split at commas as well as bars.
TEST(KitchenOrderRules, VariantLines) {
    EXPECT_EQ(kr::variantLinesFor(item("x", 1, "Ignored", "Large |  | Oat milk")), QStringList({"Large", "Oat milk"}));
    EXPECT_EQ(kr::variantLinesFor(item("x", 1, "Large, Hot | Oat", "   ")), QStringList({"Large", "Hot", "Oat"}));
    EXPECT_TRUE(kr::variantLinesFor(item("x")).isEmpty());
}

TEST(KitchenOrderRules, CardsListFiveItemsOrThreeWhenCompact) {
    TransactionBundle b = kitchenOrder("a");
    // Seven items with four variants go past both limits of a card: five items, or three when
    // compact, and two variants per item. The remainder is 7 - 5 = 2 or 7 - 3 = 4.
    for (int i = 0; i < 7; ++i) b.items << item(QStringLiteral("Dish %1").arg(i), 2, {}, "A|B|C|D");
    const kr::CardItems full = kr::cardItems(b, false);
    EXPECT_EQ(full.items.size(), 5);
    EXPECT_EQ(full.more, "+2 more items");
    EXPECT_EQ(full.items.first().title, "2x Dish 0");
    EXPECT_EQ(full.items.first().variants, QStringList({"• A", "• B"}));
    const kr::CardItems compact = kr::cardItems(b, true);
    EXPECT_EQ(compact.items.size(), 3);
    EXPECT_EQ(compact.more, "+4 more items");
    // Exactly at the limit nothing is left over, and the text is empty instead of "+0".
    b.items.resize(5);
    EXPECT_EQ(kr::cardItems(b, false).more, "");
}

TEST(KitchenOrderRules, DetailRows) {
    TransactionBundle b = kitchenOrder("a", "ready", "  ");
    b.transaction.cashierName = " ";
    const auto rows = kr::detailRows(b);
    ASSERT_EQ(rows.size(), 5);  // blank notes: no Notes row
    // An unset customer name and a name of spaces are both shown as a dash, so the row stays in
    // place.
    EXPECT_EQ(rows.at(0), std::make_pair(QString("Customer"), QString("-")));
    EXPECT_EQ(rows.at(1).second, "-");
    EXPECT_EQ(rows.at(2).second, "Ready");
    // The stored text is shown as it is, unlike on the ticket, where the time is formatted.
    EXPECT_EQ(rows.at(4).second, "2025-01-06T08:00:00.000");
}

TEST(KitchenOrderRules, TheTicketNamesEveryItemAndVariant) {
    StoreSettings s;
    s.storeName = "  ";
    TransactionBundle b = kitchenOrder("000123", "preparing", "Rush, no ice");
    b.transaction.orderType = "take_out";
    b.transaction.customerName = "Ana";
    b.items << item("Latte", 2, {}, "Large|Oat|Hot|Extra shot") << item("Bagel", 1.5);
    const QDateTime printed(QDate(2025, 1, 6), QTime(13, 5));
    const QString rule(32, '-');
    // A blank store name is replaced by the ticket's title, which is why the first two lines are
    // the same. The ticket lists all four variants, where a card stops at two, and writes
    // quantities without needless decimals: 2, but 1.5.
    EXPECT_EQ(kr::ticketLines(s, b, printed),
              QStringList({"KITCHEN ORDER", "KITCHEN ORDER", "Order: SI-2024-000123", "Type: Preparing / Take-out",
                           "Priority: Rush", "Time: Jan 06, 2025 08:00 AM", "Cashier: Carla", "Customer: Ana",
                           "Note: Rush, no ice", rule, "2 x Latte", "  - Large", "  - Oat", "  - Hot", "  - Extra shot",
                           "1.5 x Bagel", rule, "Printed: Jan 06, 2025 01:05 PM"}));
    s.storeName = "Kape Uno";
    // Unset fields drop their whole line from the ticket, with no dash in their place.
    b.transaction.customerName.reset();
    b.transaction.notes.reset();
    const QStringList lines = kr::ticketLines(s, b, printed);
    EXPECT_EQ(lines.first(), "Kape Uno");
    EXPECT_FALSE(lines.join('\n').contains("Customer:"));
    EXPECT_FALSE(lines.join('\n').contains("Note:"));
}

TEST(KitchenOrderRules, StationAndPriorityFilters) {
    TransactionBundle ribs = kitchenOrder("ribs");
    ribs.items << item("Barbecue Ribs");
    TransactionBundle latte = kitchenOrder("latte", "new", "vip rush");
    latte.items << item("Iced Coffee");
    TransactionBundle rush = kitchenOrder("rush", "new", "RUSH");
    rush.transaction.orderType = "BAR_tab";
    const QList<TransactionBundle> all = {ribs, latte, rush};
    // "Bar" is found in the item name "Barbecue Ribs" and in the order type "BAR_tab", so a
    // station matches on part of a word in either field. Kitchen and Production take all three
    // orders, and a station without a match takes none.
    EXPECT_EQ(ids(kr::filteredOrders(all, "Bar", "All Priority")), QStringList({"ribs", "rush"}));
    EXPECT_EQ(ids(kr::filteredOrders(all, "Coffee", "All Priority")), QStringList({"latte"}));
    EXPECT_EQ(ids(kr::filteredOrders(all, "Kitchen", "All Priority")), ids(all));
    EXPECT_EQ(ids(kr::filteredOrders(all, "Production", "All Priority")), ids(all));
    EXPECT_TRUE(kr::filteredOrders(all, "Laundry", "All Priority").isEmpty());
    // The notes "vip rush" make that order VIP, so the Rush filter leaves it out.
    EXPECT_EQ(ids(kr::filteredOrders(all, "All Stations", "Rush")), QStringList({"rush"}));
    EXPECT_EQ(ids(kr::filteredOrders(all, "All Stations", "VIP")), QStringList({"latte"}));
    // Both filters must hold: Bar keeps ribs and rush, and Normal then drops rush.
    EXPECT_EQ(ids(kr::filteredOrders(all, "Bar", "Normal")), QStringList({"ribs"}));
}

TEST(KitchenOrderRules, ColumnsSortOldestFirstAndAcceptOnlyOtherStages) {
    const QList<TransactionBundle> all = {
        kitchenOrder("late", "new", {}, "2025-01-06T09:00:00.000"), kitchenOrder("bad", "new", {}, "garbled"),
        kitchenOrder("early", "new", {}, "2025-01-06T07:00:00.000"), kitchenOrder("odd", "cooking", {}, "2025-01-06T07:00:00.000")};
    // An unreadable time sorts before the readable ones, and the status "cooking" belongs to no
    // column, so that order is absent here.
    EXPECT_EQ(ids(kr::byStatus(all, "new")), QStringList({"bad", "early", "late"}));
    EXPECT_EQ(kr::visibleStages("All"), QStringList({"new", "preparing", "ready", "completed"}));
    EXPECT_EQ(kr::visibleStages("ready"), QStringList({"ready"}));
    EXPECT_FALSE(kr::acceptsDrop(kitchenOrder("a", "ready"), "ready"));
    // A drop may also go backwards, from ready to new; what is refused is the stage the order is
    // already in.
    EXPECT_TRUE(kr::acceptsDrop(kitchenOrder("a", "ready"), "new"));
    EXPECT_EQ(kr::movedMessage("new"), "Order moved to New.");
    EXPECT_TRUE(kr::clicksOnMove("ready"));
    EXPECT_FALSE(kr::clicksOnMove("completed"));
    // An order in no stage is counted as active and overdue all the same.
    const kr::HeaderCounts counts = kr::headerCounts(all, QDateTime(QDate(2025, 1, 6), QTime(8, 30)));
    EXPECT_EQ(counts.active, 4);
    EXPECT_EQ(counts.ready, 0);
    // At 08:30 the two orders of 07:00 are 90 minutes old and overdue. The one of 09:00 still lies
    // ahead, and the garbled one has no age.
    EXPECT_EQ(counts.overdue, 2);
    EXPECT_EQ(kr::emptyStageMessage("ready"), "Finished orders waiting for pickup will appear here.");
}

TEST(KitchenOrderRules, NewOrdersAreAnnouncedOnceAfterTheFirstRun) {
    StoreSettings sound;
    // Keeps the ids seen so far between calls. The first run just records what is there, so orders
    // already on the board at opening raise no message.
    kr::NewOrderNotice notice;
    EXPECT_FALSE(notice.run({kitchenOrder("a")}, &sound));  // present at opening
    EXPECT_FALSE(notice.run({kitchenOrder("a")}, &sound));
    EXPECT_EQ(notice.run({kitchenOrder("a"), kitchenOrder("b")}, &sound), "New kitchen order received.");
    // c, d and e are new, and b missing from the list does not matter. Null settings count as
    // sound on.
    EXPECT_EQ(notice.run({kitchenOrder("a"), kitchenOrder("c"), kitchenOrder("d"), kitchenOrder("e")}, nullptr), "3 new kitchen orders received.");
    StoreSettings quiet;
    quiet.kdsNewOrderSound = false;
    // The sound setting silences the message but not the recording, so turning it on again does
    // not announce f and g late.
    EXPECT_FALSE(notice.run({kitchenOrder("f"), kitchenOrder("g")}, &quiet));
    EXPECT_FALSE(notice.run({kitchenOrder("f"), kitchenOrder("g")}, &sound));  // stay seen

    kr::NewOrderNotice early;
    // An empty list already uses up the silent first run, so the orders of the next call count as
    // new.
    EXPECT_FALSE(early.run({}, &sound));  // the first build before the first load
    EXPECT_EQ(early.run({kitchenOrder("a"), kitchenOrder("b")}, &sound), "2 new kitchen orders received.");
}
