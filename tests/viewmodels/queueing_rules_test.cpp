/*
 * Checks the queue screens' rules as plain functions. Each test builds tickets and counters in
 * memory, passes them to a rule and compares the resulting text, number, tone or order. The
 * builders fill stored records and convert them with fromRecord, so the expected values cover that
 * conversion as well as the rule itself. Ticket times are offsets from one fixed morning, which
 * keeps the results independent of the clock, and the tests share no changing state, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "viewmodels/queueing_rules.h"

using namespace qpos;
using namespace qpos::queueing;

namespace {

// The daily report test asks for this same date, 6 January 2025, so moving the base day means
// changing that test too.
const LocalTimestamp kNine(QDateTime(QDate(2025, 1, 6), QTime(9, 0)));

// Builds a ticket view from minute offsets to kNine; a negative offset goes back in time, so -24 *
// 60 lands on the day before. Leaving out the served or completed minute leaves that timestamp
// unset, which is what the average rules look at.
TicketView queueTicket(const QString& number, const QString& status, const QString& service = "Payments",
                       const QString& priority = "Normal", int createdMinute = 0,
                       std::optional<int> servedMinute = std::nullopt,
                       std::optional<int> completedMinute = std::nullopt) {
    QueueTicketRecord r;
    // The id follows from the number, so two tickets built with the same number also share an id.
    r.id = "id-" + number;
    r.ticketNumber = number;
    r.status = status;
    r.serviceName = service;
    r.priority = priority;
    // addSecs counts seconds, hence the factor of 60; the LL suffix makes the product 64-bit.
    r.createdAt = kNine.addSecs(60LL * createdMinute);
    if (servedMinute) r.servedAt = kNine.addSecs(60LL * *servedMinute);
    if (completedMinute) r.completedAt = kNine.addSecs(60LL * *completedMinute);
    return TicketView::fromRecord(r);
}

// Reduces tickets to their numbers in list order, so one comparison checks both which tickets were
// kept and how they are sorted.
QStringList numbersOf(const QList<TicketView>& list) {
    QStringList out;
    for (const auto& t : list) out << t.number;
    return out;
}

// Without a current number the counter is built as one that is serving nobody.
CounterView queueCounter(const QString& name, const QString& status, const QString& current = {}) {
    QueueCounterRecord r;
    r.name = name;
    r.status = status;
    r.currentTicketNumber = current;
    return CounterView::fromRecord(r);
}

}  // namespace

TEST(QueueingRules, DurationText) {
    // Minutes below zero show as 0, and the hour form starts at exactly 60. For example 125 is 2 *
    // 60 + 5, shown as "2h 5m", and a full hour keeps its "0m".
    const std::vector<std::pair<qint64, QString>> cases = {
        {-5, "0 min"}, {0, "0 min"},  {1, "1 min"},  {59, "59 min"},
        {60, "1h 0m"}, {61, "1h 1m"}, {65, "1h 5m"}, {125, "2h 5m"},
    };
    for (const auto& [m, text] : cases) EXPECT_EQ(formatDuration(m), text) << m;
}

TEST(QueueingRules, AverageWaitAndService) {
    struct Case {
        const char* name;
        QList<TicketView> tickets;
        QString wait, service;
    };
    // Averages drop the fraction: waits of 3 and 4 give 3.5, shown as 3 min, and services of 5 and
    // 8 give 6.5, shown as 6 min. With no ticket to average, the wait falls back to 0 and the
    // service time to 9. In the hour case the 9 is also the real span, 70 - 61.
    const std::vector<Case> cases = {
        {"nothing served", {queueTicket("A", "waiting")}, "0 min", "9 min"},
        {"waits of 3 and 4",
         {queueTicket("A", "serving", "P", "Normal", 0, 3), queueTicket("B", "serving", "P", "Normal", 0, 4)},
         "3 min",
         "9 min"},
        {"an hour and one", {queueTicket("A", "completed", "P", "Normal", 0, 61, 70)}, "1h 1m", "9 min"},
        {"service from served to completed",
         {queueTicket("A", "completed", "P", "Normal", 0, 2, 7),
          queueTicket("B", "completed", "P", "Normal", 0, 2, 10)},
         "2 min",
         "6 min"},
        {"completed without served time does not count",
         {queueTicket("A", "completed", "P", "Normal", 0, {}, 5)},
         "0 min",
         "9 min"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatDuration(averageWaitMinutes(c.tickets)), c.wait);
        EXPECT_EQ(formatDuration(averageServiceMinutes(c.tickets)), c.service);
    }
}

TEST(QueueingRules, MetricCardsCountEveryLoadedTicket) {
    // Two tickets wait and each other status occurs once, so a card that counted the wrong status
    // would show a different number in at least the waiting case. None has a served time, so both
    // average cards show their fallbacks.
    const QList<TicketView> tickets = {queueTicket("A", "waiting"), queueTicket("B", "waiting"),
                                       queueTicket("C", "serving"), queueTicket("D", "completed"),
                                       queueTicket("E", "missed"),  queueTicket("F", "cancelled")};
    // Open, break and busy count as active and offline does not, which gives 3. The upper-case
    // "BUSY" shows that letter case in the stored status makes no difference.
    const QList<CounterView> counters = {queueCounter("Counter 1", "open"), queueCounter("Counter 2", "break"),
                                         queueCounter("Counter 3", "BUSY"), queueCounter("Counter 4", "offline")};
    QStringList shown;
    // Joining label and value puts the order, the wording and the figures of the cards into one
    // comparison.
    for (const auto& m : metrics(tickets, counters)) shown << m.label + "=" + m.value;
    EXPECT_EQ(shown, (QStringList{"Waiting Customers=2", "Now Serving=1", "Completed=1", "Cancelled=1", "Missed=1",
                                  "Avg Wait=0 min", "Avg Service=9 min", "Active Counters=3"}));
}

TEST(QueueingRules, CounterViews) {
    struct Case {
        QString stored;
        QString title;
        bool canCall;
        StatusTone tone;
    };
    // The stored status is matched without regard to case, and a value outside the four known
    // ones, such as "closed" or an empty text, becomes "Open" and may call the next ticket. The
    // tone is looked up from the normalised title, not from the stored text.
    const std::vector<Case> cases = {
        {"open", "Open", true, StatusTone::ready},    {"busy", "Busy", true, StatusTone::info},
        {"Break", "Break", false, StatusTone::pending}, {"OFFLINE", "Offline", false, StatusTone::neutral},
        {"closed", "Open", true, StatusTone::ready},  {"", "Open", true, StatusTone::ready},
    };
    for (const auto& c : cases) {
        const auto v = queueCounter("Counter 1", c.stored);
        EXPECT_EQ(v.statusTitle, c.title) << c.stored.toStdString();
        EXPECT_EQ(v.canCallNext(), c.canCall) << c.stored.toStdString();
        EXPECT_EQ(counterStatusTone(v.statusTitle), c.tone) << c.stored.toStdString();
    }
    // A current number made of spaces counts as no ticket, even on a busy counter.
    EXPECT_FALSE(queueCounter("C", "busy", "  ").hasCurrentTicket());
    const auto serving = queueCounter("Counter 2", "busy", "P003");
    EXPECT_TRUE(serving.hasCurrentTicket());
    EXPECT_EQ(announcement(serving.currentNumber, serving.name), "P003 please proceed to Counter 2.");
    // A ticket that has no counter yet carries "-" as its counter name, and the announcement
    // repeats it as it stands.
    EXPECT_EQ(announcement(queueTicket("A1", "waiting").number, queueTicket("A1", "waiting").counterName),
              "A1 please proceed to -.");
    // A copy, because serving is const; the served count comes from the view, while the waiting
    // count is passed in.
    CounterView five = serving;
    five.servedCount = 5;
    EXPECT_EQ(servedLine(five, 12), "Served 5  |  Waiting 12");
}

TEST(QueueingRules, ServiceLooksFollowTheName) {
    struct Case {
        QString name;
        StatusTone tone;
        const char* icon;
    };
    // Names are matched by the words in them, and one name can fit two looks: "Laundry Pickup"
    // takes the laundry look, not that of "Pickup", so the order in which the words are tried
    // matters. A name that fits none, like "Notary", gets the ready tone and the ticket icon.
    const std::vector<Case> cases = {
        {"Payments", StatusTone::ready, "cash-multiple"},
        {"Laundry Pickup", StatusTone::info, "tshirt-crew"},
        {"Customer Service", StatusTone::primary, "headset"},
        {"Phone repair", StatusTone::pending, "wrench"},
        {"Registration", StatusTone::info, "clipboard-text"},
        {"Pickup", StatusTone::primary, "package"},
        {"Consultation", StatusTone::error, "heart-pulse"},
        {"Release", StatusTone::ready, "export"},
        {"Notary", StatusTone::ready, "ticket"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServiceView::toneFor(c.name), c.tone) << c.name.toStdString();
        // The icons are C strings, so STREQ is needed to compare their characters; EXPECT_EQ would
        // compare the pointers.
        EXPECT_STREQ(ServiceView::iconFor(c.name), c.icon) << c.name.toStdString();
    }
}

TEST(QueueingRules, PriorityTones) {
    // An unknown priority gets the same neutral tone as "Normal".
    const std::vector<std::pair<QString, StatusTone>> cases = {
        {"VIP", StatusTone::pending},      {"Senior", StatusTone::ready},    {"PWD", StatusTone::info},
        {"Priority", StatusTone::primary}, {"Emergency", StatusTone::error}, {"Normal", StatusTone::neutral},
        {"other", StatusTone::neutral},
    };
    for (const auto& [p, c] : cases) EXPECT_EQ(priorityTone(p), c) << p.toStdString();
}

TEST(QueueingRules, FiltersAndSections) {
    const QList<TicketView> tickets = {
        queueTicket("P1", "waiting", "Payments", "VIP"), queueTicket("L1", "waiting", "Laundry", "Normal"),
        queueTicket("P2", "serving", "Payments", "Normal"), queueTicket("P3", "completed", "Payments", "VIP")};
    struct Case {
        QString service, priority;
        QStringList shown;
    };
    // Both "All" and an empty text switch a filter off. When both filters are set a ticket must
    // pass both: Payments with Normal leaves only P2, since P1 and P3 are VIP. The order of the
    // input is kept.
    const std::vector<Case> cases = {
        {"All", "All", {"P1", "L1", "P2", "P3"}}, {"", "", {"P1", "L1", "P2", "P3"}},
        {"Payments", "All", {"P1", "P2", "P3"}},  {"All", "VIP", {"P1", "P3"}},
        {"Payments", "Normal", {"P2"}},           {"Repair", "All", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numbersOf(filteredTickets(tickets, c.service, c.priority)), c.shown)
            << c.service.toStdString() << "/" << c.priority.toStdString();
    // Three tickets belong to Payments, but P2 is being served and P3 is completed, so only P1
    // counts.
    EXPECT_EQ(waitingOfService(tickets, "Payments"), 1);

    // Pairs each section title with the status it lists, so a swapped status shows up as well as a
    // swapped order. Mobile puts the tickets being served first, the wide layout the waiting ones.
    auto titles = [](bool mobile) {
        QStringList out;
        for (const auto& s : sections(mobile)) out << s.title + ":" + s.status;
        return out;
    };
    EXPECT_EQ(titles(true), (QStringList{"Now Serving:serving", "Waiting List:waiting", "Completed:completed"}));
    EXPECT_EQ(titles(false), (QStringList{"Waiting List:waiting", "Now Serving:serving", "Completed:completed"}));
    EXPECT_EQ(emptyText("Waiting List"), "No Waiting List tickets");

    const QList<ServiceView> services = {ServiceView{"Payments"}, ServiceView{"Repair"}};
    // A chosen service survives a load only if it is still in the loaded list; a missing or empty
    // choice becomes "All".
    EXPECT_EQ(serviceFilterAfterLoad("Laundry", services), "All");
    EXPECT_EQ(serviceFilterAfterLoad("Repair", services), "Repair");
    EXPECT_EQ(serviceFilterAfterLoad("", services), "All");
    EXPECT_EQ(serviceFilterChoices(services), (QStringList{"All", "Payments", "Repair"}));
    EXPECT_EQ(priorityFilterChoices(), (QStringList{"All", "Normal", "Senior", "PWD", "VIP", "Priority", "Emergency"}));
}

TEST(QueueingRules, CardsPerRowFollowTheWidth) {
    struct Case {
        int width, metrics, services, counters;
    };
    // The widths sit on both sides of each step. Metrics change at 1200 and 760, services at 1200
    // and 720, counters at 1180 and 760, so at 1180 the counters still stand four in a row while
    // the other cards have dropped to three.
    const std::vector<Case> cases = {
        {1300, 4, 4, 4}, {1200, 4, 4, 4}, {1199, 3, 3, 4}, {1180, 3, 3, 4}, {1179, 3, 3, 2},
        {760, 3, 3, 2},  {759, 2, 3, 1},  {720, 2, 3, 1},  {719, 2, 2, 1},  {360, 2, 2, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(metricCardsPerRow(c.width), c.metrics) << c.width;
        EXPECT_EQ(serviceCardsPerRow(c.width), c.services) << c.width;
        EXPECT_EQ(counterCardsPerRow(c.width), c.counters) << c.width;
    }
    // Four cards of 242 take 968 of the 1000, which leaves 32 for the gaps between them. A single
    // card has no gap and fills the row.
    EXPECT_EQ(cardWidth(1000, 4), 242);
    EXPECT_EQ(cardWidth(500, 1), 500);
    EXPECT_TRUE(isMobile(767));
    EXPECT_FALSE(isMobile(768));
}

TEST(QueueingRules, TransferSheetStart) {
    const QList<CounterView> counters = {queueCounter("Counter 1", "open"), queueCounter("Counter 2", "busy")};
    auto waiting = queueTicket("P1", "waiting");
    const auto start = transferDefaults(waiting, counters);
    // Stops the test here if there is no default, since the next lines dereference it.
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->service, "Payments");
    EXPECT_EQ(start->counter, "Counter 1");  // no counter yet: the first
    waiting.counterName = "Counter 2";
    EXPECT_EQ(transferDefaults(waiting, counters)->counter, "Counter 2");
    // Without counters there is nowhere to transfer to, so no defaults are given at all.
    EXPECT_FALSE(transferDefaults(waiting, {}).has_value());
    EXPECT_EQ(counterNamed(counters, "Counter 2")->name, "Counter 2");
    // An unknown name falls back to the first counter. An empty list has no first one, so the
    // result is null and has to be checked before use.
    EXPECT_EQ(counterNamed(counters, "Counter 9")->name, "Counter 1");
    EXPECT_EQ(counterNamed({}, "Counter 1"), nullptr);
}

TEST(QueueingRules, SetupRowUsesTheNameNotTheStoredPrefix) {
    // The prefix is made from the initials of the name: one word gives "P", two words give "CS",
    // and a blank name gives "-".
    const std::vector<std::pair<QString, QString>> cases = {
        {"Payments", "Prefix P - Active service"},
        {"Customer Service", "Prefix CS - Active service"},
        {"  ", "Prefix - - Active service"},
    };
    for (const auto& [name, line] : cases) EXPECT_EQ(setupLine(name), line) << name.toStdString();
    // A blank name becomes the walk-in customer; any other is trimmed.
    EXPECT_EQ(sheetCustomerName("   "), "Walk-in Customer");
    EXPECT_EQ(sheetCustomerName(" Ana "), "Ana");
}

TEST(QueueingRules, TvListsAndDailyReport) {
    QList<TicketView> tickets;  // newest first, as loaded
    // Both loops count down, and the minute equals the number, so the higher number is the newer
    // ticket and the list is newest first.
    for (int i = 8; i >= 1; --i) tickets << queueTicket(QStringLiteral("W%1").arg(i), "waiting", "P", "Normal", i);
    for (int i = 5; i >= 1; --i) tickets << queueTicket(QStringLiteral("C%1").arg(i), "completed", "P", "Normal", i);
    tickets << queueTicket("S1", "serving");
    tickets << queueTicket("Y1", "completed", "P", "Normal", -24 * 60);  // yesterday
    // The lists take the first entries of each status in the given order, at most six waiting and
    // four completed, so W2, W1 and C1 fall off, as does Y1.
    EXPECT_EQ(numbersOf(tvWaiting(tickets)), (QStringList{"W8", "W7", "W6", "W5", "W4", "W3"}));
    EXPECT_EQ(numbersOf(tvCompleted(tickets)), (QStringList{"C5", "C4", "C3", "C2"}));
    EXPECT_EQ(numbersOf(tvServing(tickets)), QStringList{"S1"});
    const auto tiles = analytics(tickets, QDate(2025, 1, 6));
    ASSERT_EQ(tiles.size(), 4);
    // Today's count is 8 waiting, 5 completed and 1 serving; Y1 was created the day before and is
    // left out.
    EXPECT_EQ(tiles[0].subtitle, "14 tickets today");
    EXPECT_EQ(tiles[1].subtitle, "Counter 1 leads with 18 served");
    EXPECT_EQ(tvColumns(true), 1);
    EXPECT_EQ(tvColumns(false), 2);
    // Only whole minutes count, so 119 seconds are 1, and a moment before the start gives 0
    // instead of a negative number.
    EXPECT_EQ(minutesSince(kNine, kNine.addSecs(119)), 1);
    EXPECT_EQ(minutesSince(kNine, kNine.addSecs(-300)), 0);
}
