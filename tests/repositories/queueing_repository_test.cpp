/*
 * Checks the queueing repository against a real database: seeding, ticket numbers, which ticket is
 * called next, and what happens to counters and tickets as they change state. All tests but the
 * closed-database one start from a fresh fixture and seed it, then add tickets directly when they
 * need a chosen age or status, or through createTicket when numbering is the point. Results are
 * read back from the tables as well as from returned records. Several tests hand the repository a
 * record that is older than its row, and expect the stored row to win.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "local_db/app_database.h"
#include "repositories/queueing_repository.h"
#include "support/queueing_fixture.h"

using namespace qpos;
using namespace std::chrono_literals;
using qpos::test::QueueingFixture;

namespace {

// The table name is pasted into the SQL because a name cannot be bound as a parameter, so pass
// fixed names here.
int rowCount(QueueingFixture& f, const char* table) {
    return f.sql().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
}

// Keeps the list's order, so a comparison checks sorting as well as content.
QStringList serviceNames(const QList<QueueServiceRecord>& list) {
    QStringList out;
    for (const auto& s : list) out << s.name;
    return out;
}

// Returns the whole row, which lets a test compare a counter before and after in one step. An
// unknown name gives an empty map.
QVariantMap counterRow(QueueingFixture& f, const QString& name) {
    return f.fresh.db().rawQuery(QStringLiteral("SELECT * FROM queue_counters WHERE name = ?"), {name}).value(0);
}

}  // namespace

TEST(QueueingRepositorySeeds, EmptyDatabaseGetsEightServicesAndFourCountersOnce) {
    QueueingFixture f;
    f.repo.ensureSeedData();
    // The second call must add nothing; seeding twice over would give 16 services and 8 counters.
    f.repo.ensureSeedData();
    EXPECT_EQ(serviceNames(f.repo.getServices()), (QStringList{"Payments", "Laundry", "Customer Service", "Repair",
                                                               "Registration", "Pickup", "Consultation", "Release"}));
    QStringList prefixes;
    for (const auto& s : f.repo.getServices()) prefixes << s.prefix;
    // Prefixes are not unique: Payments and Pickup share P, and three services share R. The
    // numbering tests below depend on the shared P.
    EXPECT_EQ(prefixes, (QStringList{"P", "L", "CS", "R", "R", "P", "C", "R"}));
    const auto counters = f.repo.getCounters();
    ASSERT_EQ(counters.size(), 4);
    QStringList statuses;
    for (const auto& c : counters) statuses << c.name + "=" + c.status;
    EXPECT_EQ(statuses, (QStringList{"Counter 1=open", "Counter 2=open", "Counter 3=open", "Counter 4=offline"}));
}

TEST(QueueingRepositorySeeds, InactiveServicesAreNotReseededButDeletedCountersAre) {
    QueueingFixture f;
    f.repo.ensureSeedData();
    // Leaves eight rows that getServices no longer lists. Seeding has to look at the stored rows
    // and not at the active list, or it would add a second set of eight.
    f.sql().exec("UPDATE queue_services SET status = 'inactive'");
    // The two tables are judged separately: an emptied counter table is filled again although the
    // services stay as they are.
    f.sql().exec("DELETE FROM queue_counters");
    f.repo.ensureSeedData();
    EXPECT_TRUE(f.repo.getServices().isEmpty());
    EXPECT_EQ(rowCount(f, "queue_services"), 8);
    ASSERT_EQ(f.repo.getCounters().size(), 4);
    EXPECT_EQ(f.repo.getCounters().at(3).status, "offline");
}

TEST(QueueingRepositoryCalls, PriorityDecidesThenAge) {
    struct Case {
        const char* name;
        QStringList priorities;  // oldest first
        QStringList expectedOrder;
    };
    const std::vector<Case> cases = {
        {"ranked", {"Normal", "Senior", "VIP", "Emergency"}, {"Emergency", "VIP", "Senior", "Normal"}},
        {"all six",
         {"Normal", "Priority", "PWD", "Senior", "VIP", "Emergency"},
         {"Emergency", "VIP", "Senior", "PWD", "Priority", "Normal"}},
        {"unknown ranks with Normal by age", {"Walk-up", "Normal", "Priority"}, {"Priority", "Walk-up", "Normal"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case, so no ticket left from the case before can be called.
        QueueingFixture f;
        f.repo.ensureSeedData();
        int age = 60;
        // The first priority goes in 60 minutes old, the next 59, and so on. In the last case
        // Walk-up is older than Normal and both come after Priority, which shows that an unknown
        // priority ranks level with Normal and then goes by age.
        for (const QString& p : c.priorities) f.addTicket("N" + QString::number(age), "Payments", p, "waiting", age--);
        QStringList called;
        for (int i = 0; i < c.priorities.size(); ++i) {
            // The same counter calls again while it is still busy; that is allowed and simply
            // moves it on to the next ticket.
            const auto t = f.repo.callNext(f.counter("Counter 1"));
            ASSERT_TRUE(t.has_value());
            called << t->priority;
        }
        EXPECT_EQ(called, c.expectedOrder);
    }
}

TEST(QueueingRepositoryCalls, TwoSeniorsAreCalledOldestFirstAndTheCounterTakesTheTicket) {
    QueueingFixture f;
    f.repo.ensureSeedData();
    // The younger ticket is stored first on purpose, so calling in insertion order would give S2
    // and fail.
    f.addTicket("S2", "Payments", "Senior", "waiting", 5);
    f.addTicket("S1", "Payments", "Senior", "waiting", 9);
    const auto t = f.repo.callNext(f.counter("Counter 2"));
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->ticketNumber, "S1");
    EXPECT_EQ(t->status, "serving");
    EXPECT_EQ(t->counterName, "Counter 2");
    EXPECT_EQ(t->servedAt, std::optional(f.clock.now()));
    const QVariantMap c = counterRow(f, "Counter 2");
    EXPECT_EQ(c.value("status").toString(), "busy");
    EXPECT_EQ(c.value("current_ticket_number").toString(), "S1");

    // Called again at another counter, the ticket keeps its first served time.
    const LocalTimestamp firstServed = *t->servedAt;
    // Puts S1 back in the queue. S2 is waiting too, but S1 is still the older of the two and so is
    // called again.
    f.sql().exec("UPDATE queue_tickets SET status = 'waiting' WHERE ticket_number = 'S1'");
    f.advance(5min);
    const auto again = f.repo.callNext(f.counter("Counter 3"));
    EXPECT_EQ(again->servedAt, std::optional(firstServed));
    // Unlike the served time, the called time moves on with each call, here by five minutes.
    EXPECT_EQ(again->calledAt, std::optional(f.clock.now()));
}

TEST(QueueingRepositoryCalls, CallNextWithoutAWaitingTicketChangesNothing) {
    QueueingFixture f;
    f.repo.ensureSeedData();
    // The one ticket is already completed, so there is nothing left to call.
    f.addTicket("P001", "Payments", "Normal", "completed");
    const QVariantMap before = counterRow(f, "Counter 1");
    const int events = rowCount(f, "queue_ticket_events");
    EXPECT_FALSE(f.repo.callNext(f.counter("Counter 1")).has_value());
    // Compares whole rows, so a change to any column of the counter would fail here.
    EXPECT_EQ(counterRow(f, "Counter 1"), before);
    EXPECT_EQ(rowCount(f, "queue_ticket_events"), events);
}

TEST(QueueingRepositoryNumbers, DailySeriesPerPrefixSharedByServices) {
    QueueingFixture f;
    f.repo.ensureSeedData();
    // Yesterday's numbers never count.
    f.addTicket("P001", "Payments", "Normal", "completed", 24 * 60);
    f.addTicket("P002", "Pickup", "Normal", "completed", 24 * 60);
    // The three P numbers form one series across two services: Payments takes 001, Pickup 002 and
    // Payments 003. A series per service would hand out P001 twice.
    EXPECT_EQ(f.repo.createTicket("A", "", "Normal", "Payments").ticketNumber, "P001");
    EXPECT_EQ(f.repo.createTicket("B", "", "Normal", "Pickup").ticketNumber, "P002");
    EXPECT_EQ(f.repo.createTicket("C", "", "Normal", "Payments").ticketNumber, "P003");
    EXPECT_EQ(f.repo.createTicket("D", "", "Normal", "Customer Service").ticketNumber, "CS001");
    // CS001 already exists and also begins with C, yet it does not count for Consultation: what
    // follows the prefix must be digits.
    EXPECT_EQ(f.repo.createTicket("E", "", "Normal", "Consultation").ticketNumber, "C001");
    // This service is not among the seeded ones, so its prefix comes from the name itself.
    EXPECT_EQ(f.repo.createTicket("F", "", "Normal", "Walk-in Desk").ticketNumber, "WD001");
    // The next local day starts again.
    f.clock.set(QDateTime(QDate(2025, 1, 7), QTime(0, 0)));
    // Midnight exactly already belongs to the new day, so the series is back at P001 although P003
    // was given out just before the clock moved.
    EXPECT_EQ(f.repo.createTicket("G", "", "Normal", "Pickup").ticketNumber, "P001");
}

TEST(QueueingRepositoryNumbers, TodaysMissedCancelledAndManualNumbersCount) {
    QueueingFixture f;
    f.repo.ensureSeedData();
    // Half a minute past midnight, so a ticket that is one minute old belongs to the day before.
    f.clock.set(QDateTime(QDate(2025, 1, 6), QTime(0, 0, 30)));
    f.addTicket("P007", "Payments", "Normal", "waiting", 1);  // 23:59:30 yesterday
    f.addTicket("P001", "Payments", "Normal", "missed");
    f.addTicket("P002", "Pickup", "Normal", "cancelled");
    f.addTicket("PX9", "Payments", "Normal", "waiting");  // not the prefix and digits
    // Of the four stored numbers just P001 and P002 count, missed and cancelled though they are.
    // Reusing one of them would put the same number on two tickets of one day.
    EXPECT_EQ(f.repo.nextTicketNumber("Payments"), "P003");
    // A typed number is trimmed and put in upper case before it is stored.
    EXPECT_EQ(f.repo.createTicket("A", " p010 ", "Normal", "Payments").ticketNumber, "P010");
    // The series goes on from the highest number, 10, and does not fill the gap from P003 to P009.
    EXPECT_EQ(f.repo.nextTicketNumber("Pickup"), "P011");
    // The prefix is read from the service's row at the time of the call. No number of today starts
    // with Z, so that series begins at 001.
    f.sql().exec("UPDATE queue_services SET prefix = 'Z' WHERE name = 'Payments'");
    EXPECT_EQ(f.repo.nextTicketNumber("Payments"), "Z001");
}

TEST(QueueingRepositoryNumbers, ANumberUsedTodayFailsWithoutTouchingTheStoredTicket) {
    QueueingFixture f;
    f.repo.ensureSeedData();
    // The same number from the day before: numbers must be unique within a day, not over the whole
    // table.
    f.addTicket("P001", "Payments", "Normal", "waiting", 24 * 60);
    const auto today = f.repo.createTicket("Ana", "P001", "VIP", "Payments");  // yesterday's number is free
    const int events = rowCount(f, "queue_ticket_events");
    // Collides although it is typed in lower case and meant for another service. The failed call
    // must also leave no event behind.
    EXPECT_ANY_THROW(f.repo.createTicket("Ben", "p001", "Normal", "Laundry"));
    EXPECT_EQ(rowCount(f, "queue_ticket_events"), events);
    EXPECT_EQ(f.ticket("P001").customerName, "Ana");
    // The same id shows that the first ticket was neither replaced nor overwritten.
    EXPECT_EQ(f.ticket("P001").id, today.id);
}

TEST(QueueingRepositoryTickets, CreationFillsTheTicket) {
    QueueingFixture f;
    f.repo.ensureSeedData();
    // A name of nothing but spaces counts as no name and gets the walk-in text.
    const auto t = f.repo.createTicket("   ", "", "Senior", "Laundry");
    EXPECT_EQ(t.customerName, "Walk-in Customer");
    EXPECT_EQ(t.status, "waiting");
    EXPECT_FALSE(t.serviceId.isEmpty());
    // Compares the returned record with the stored one field for field, so the two cannot drift
    // apart unnoticed.
    EXPECT_EQ(*f.repo.ticketById(t.id), t);
    const auto unknown = f.repo.createTicket(" Lito ", "", "Normal", "Notary");
    EXPECT_EQ(unknown.customerName, " Lito ");  // stored as typed when not blank
    // An unknown service name is accepted; the ticket simply carries an empty service id.
    EXPECT_EQ(unknown.serviceId, "");
    const auto ev = f.fresh.db().rawQuery("SELECT * FROM queue_ticket_events WHERE ticket_id = ?", {t.id});
    ASSERT_EQ(ev.size(), 1);
    EXPECT_EQ(ev[0].value("event_type").toString(), "created");
    EXPECT_EQ(ev[0].value("to_status").toString(), "waiting");
    EXPECT_EQ(ev[0].value("note").toString(), "Queue ticket created.");
}

TEST(QueueingRepositoryCounters, SkipAndCompleteFreeTheCounterAndCompleteCountsInSql) {
    QueueingFixture f;
    f.repo.ensureSeedData();
    f.addTicket("P001", "Payments");
    f.addTicket("P002", "Payments");
    f.repo.callNext(f.counter("Counter 1"));
    // Taken before the count changes below, so it is out of date when it is passed to
    // completeCounter.
    const QueueCounterRecord seen = f.counter("Counter 1");  // served_count 0 as the card saw it
    // Meanwhile the stored count moved on (another window completed two).
    f.sql().exec("UPDATE queue_counters SET served_count = 5 WHERE name = 'Counter 1'");
    f.repo.completeCounter(seen);
    // The stored 5 plus 1. Writing back the passed record's 0 plus 1 would give 1 and lose the
    // other completions.
    EXPECT_EQ(counterRow(f, "Counter 1").value("served_count").toInt(), 6);
    EXPECT_EQ(counterRow(f, "Counter 1").value("status").toString(), "open");
    // A cleared id reads as empty text whether the column holds NULL or an empty string.
    EXPECT_EQ(counterRow(f, "Counter 1").value("current_ticket_id").toString(), "");
    EXPECT_EQ(f.ticket("P001").status, "completed");
    EXPECT_EQ(f.ticket("P001").completedAt, std::optional(f.clock.now()));

    // P001 is completed by now, so the second counter gets P002.
    f.repo.callNext(f.counter("Counter 2"));
    f.repo.skipCounter(f.counter("Counter 2"));
    EXPECT_EQ(f.ticket("P002").status, "missed");
    EXPECT_TRUE(f.ticket("P002").skippedAt.has_value());
    EXPECT_EQ(counterRow(f, "Counter 2").value("status").toString(), "open");
    // A skipped customer was not served, so skipping frees the counter without raising its count.
    EXPECT_EQ(counterRow(f, "Counter 2").value("served_count").toInt(), 0);

    // Without a current ticket nothing happens.
    const int events = rowCount(f, "queue_ticket_events");
    f.repo.skipCounter(f.counter("Counter 3"));
    f.repo.completeCounter(f.counter("Counter 3"));
    EXPECT_EQ(rowCount(f, "queue_ticket_events"), events);
    EXPECT_EQ(counterRow(f, "Counter 3").value("served_count").toInt(), 0);
}

TEST(QueueingRepositoryCounters, ACounterThatCalledAnotherTicketMeanwhileKeepsIt) {
    QueueingFixture f;
    f.repo.ensureSeedData();
    f.addTicket("P001", "Payments", "Normal", "waiting", 2);
    f.addTicket("P002", "Payments", "Normal", "waiting", 1);
    f.repo.callNext(f.counter("Counter 1"));
    // Remembers P001 as the current ticket, while the stored counter goes on to P002 in the next
    // step.
    const QueueCounterRecord seenWithP001 = f.counter("Counter 1");
    f.repo.callNext(f.counter("Counter 1"));  // now serving P002
    // The skip applies to the ticket in the passed record, and the counter is freed just when it
    // still holds that ticket. Freeing it regardless would leave P002 in service at a counter that
    // shows as open.
    f.repo.skipCounter(seenWithP001);
    EXPECT_EQ(f.ticket("P001").status, "missed");
    EXPECT_EQ(counterRow(f, "Counter 1").value("current_ticket_number").toString(), "P002");
    EXPECT_EQ(counterRow(f, "Counter 1").value("status").toString(), "busy");
}

TEST(QueueingRepositoryTickets, StatusChangesWriteOnlyTheirColumns) {
    QueueingFixture f;
    f.repo.ensureSeedData();
    f.addTicket("P001", "Payments");
    // This copy still says Payments and has no counter and no transfer history. Saving it in full
    // later would wipe out the transfer.
    const QueueTicketRecord stale = f.ticket("P001");
    f.repo.transferTicket(stale, f.counter("Counter 3"), "Laundry");
    f.advance(2min);
    f.repo.updateTicketStatus(stale, "completed");  // the older copy does not undo the transfer
    const QueueTicketRecord now = f.ticket("P001");
    EXPECT_EQ(now.status, "completed");
    EXPECT_EQ(now.serviceName, "Laundry");
    EXPECT_EQ(now.counterName, "Counter 3");
    EXPECT_EQ(now.transferHistory.size(), 1);
    EXPECT_EQ(now.completedAt, std::optional(f.clock.now()));

    struct Case {
        const char* status;
        // A pointer to the member that the status should stamp, so one loop can check a different
        // time field in each case.
        std::optional<LocalTimestamp> QueueTicketRecord::*stamp;
    };
    for (const Case& c :
         {Case{"missed", &QueueTicketRecord::skippedAt}, Case{"cancelled", &QueueTicketRecord::cancelledAt}}) {
        // Moves the clock before each change, so a time left from an earlier step cannot pass as
        // the new one.
        f.advance(1min);
        // The ticket is already completed and is still set to missed and then to cancelled: no
        // status is final for this method.
        f.repo.updateTicketStatus(now, c.status);
        EXPECT_EQ(f.ticket("P001").*c.stamp, std::optional(f.clock.now())) << c.status;
    }
    const auto ev = f.fresh.db().rawQuery(
        "SELECT event_type, from_status, to_status FROM queue_ticket_events WHERE event_type = 'completed'");
    ASSERT_EQ(ev.size(), 1);
    // The transfer before it did not touch the status, so completion starts from waiting.
    EXPECT_EQ(ev[0].value("from_status").toString(), "waiting");
    // A missing ticket fails.
    QueueTicketRecord gone = now;
    // The number is still P001, so the failure shows that the row is found by id.
    gone.id = "nope";
    EXPECT_ANY_THROW(f.repo.updateTicketStatus(gone, "completed"));
}

TEST(QueueingRepositoryTickets, TransfersAppendToTheStoredHistoryAndKeepTheStatus) {
    QueueingFixture f;
    f.repo.ensureSeedData();
    f.addTicket("P001", "Payments");
    const QueueTicketRecord stale = f.ticket("P001");
    f.repo.transferTicket(stale, f.counter("Counter 2"), "Repair");
    f.advance(1min);
    // The passed copy still names Payments as the service and has an empty history.
    f.repo.transferTicket(stale, f.counter("Counter 3"), "Release");  // from the older copy
    const QueueTicketRecord t = f.ticket("P001");
    ASSERT_EQ(t.transferHistory.size(), 2);
    EXPECT_TRUE(t.transferHistory[0].endsWith(": Payments -> Repair / Counter 2"));
    // The entry starts from Repair, the stored service, and not from the copy's Payments; the
    // first entry is kept as well.
    EXPECT_TRUE(t.transferHistory[1].endsWith(": Repair -> Release / Counter 3"));
    EXPECT_EQ(t.status, "waiting");
    EXPECT_EQ(t.serviceName, "Release");
    EXPECT_EQ(t.counterName, "Counter 3");
    // Index 7 is Release in the seeded order, so the service id changes together with the name.
    EXPECT_EQ(t.serviceId, f.repo.getServices().at(7).id);
    EXPECT_EQ(counterRow(f, "Counter 3").value("status").toString(), "open");  // the counter does not take it
}

TEST(QueueingRepositoryTickets, NewestThreeHundredNewestFirst) {
    QueueingFixture f;
    f.repo.ensureSeedData();
    // N000 is 400 minutes old and N304 is 96, so a higher number means a newer ticket. A limit of
    // 300 out of 305 drops N000 to N004.
    for (int i = 0; i < 305; ++i)
        f.addTicket(QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0')), "Payments", "Normal", "waiting", 400 - i);
    const auto list = f.repo.getTickets();
    ASSERT_EQ(list.size(), 300);
    EXPECT_EQ(list.first().ticketNumber, "N304");
    EXPECT_EQ(list.last().ticketNumber, "N005");
}

TEST(QueueingRepositoryTickets, AClosedDatabaseFailsEveryOperation) {
    test::TempAppData data;
    // Never opened. Each operation must throw, since an empty list from getTickets would look just
    // like a quiet day.
    AppDatabase db;
    QueueingRepository repo(db);
    EXPECT_ANY_THROW(repo.ensureSeedData());
    EXPECT_ANY_THROW(repo.getTickets());
    EXPECT_ANY_THROW(repo.createTicket("A", "", "Normal", "Payments"));
}
