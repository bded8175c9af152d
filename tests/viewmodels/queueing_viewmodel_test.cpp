/*
 * Runs the queue view model against the fixture's database. The tests act through the view model,
 * sometimes change rows directly with SQL behind its back, and then read its lists, filters and
 * messages. A load comes first, because it seeds the services and counters that the later steps
 * pick from. Actions load the lists again, so the tests fetch counters and tickets afresh after
 * each step.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "local_db/app_database.h"
#include "support/queueing_fixture.h"

using namespace qpos;
using qpos::test::QueueingFixture;

namespace {

// Collects the view model's messages, with text and error flag at the same index. The connected
// lambda holds this object's address, so the collector must stay in scope while messages can still
// arrive and must not be copied in place of the original.
struct QueueMessages {
    explicit QueueMessages(QueueingViewModel& vm) {
        QObject::connect(&vm, &QueueingViewModel::message, [this](const QString& text, bool error) {
            texts << text;
            errors << error;
        });
    }
    QStringList texts;
    QList<bool> errors;
};

}  // namespace

TEST(QueueingViewModelTest, FirstLoadSeedsAndAGoneServiceFilterFallsBackToAll) {
    QueueingFixture f;
    f.queue.load();
    EXPECT_TRUE(f.queue.hasLoaded());
    EXPECT_EQ(f.queue.services().size(), 8);
    EXPECT_EQ(f.queue.counters().size(), 4);
    f.queue.setServiceFilter("Laundry");
    f.queue.setPriorityFilter("VIP");
    f.queue.setTvMode(true);
    // Changes the row behind the view model, so only the following load can notice it. The
    // inactive service leaves the list, 8 becomes 7, and the filter that named it has nothing left
    // to match.
    f.sql().exec("UPDATE queue_services SET status = 'inactive' WHERE name = 'Laundry'");
    f.queue.load();
    EXPECT_EQ(f.queue.serviceFilter(), "All");
    EXPECT_EQ(f.queue.priorityFilter(), "VIP");  // never reset
    EXPECT_TRUE(f.queue.tvMode());
    EXPECT_EQ(f.queue.services().size(), 7);
}

TEST(QueueingViewModelTest, CreatingReportsAndReloadsOnlyOnSuccess) {
    QueueingFixture f;
    f.queue.load();
    QueueMessages messages(f.queue);
    // The empty number asks for a generated one, which for the first Payments ticket is P001. The
    // second call then gives that number explicitly and is refused, even though its service is
    // another.
    EXPECT_TRUE(f.queue.createTicket("Walk-in Customer", "", "Normal", "Payments"));
    ASSERT_EQ(f.queue.tickets().size(), 1);
    EXPECT_EQ(f.queue.tickets().first().number, "P001");
    EXPECT_FALSE(f.queue.createTicket("Ana", "P001", "VIP", "Laundry"));
    EXPECT_EQ(messages.texts,
              (QStringList{"Queue ticket created.", "Unable to create ticket. Check duplicate number."}));
    EXPECT_EQ(messages.errors, (QList<bool>{false, true}));
    EXPECT_EQ(f.queue.tickets().size(), 1);
}

TEST(QueueingViewModelTest, AFailedLoadKeepsTheListsAndSaysSo) {
    QueueingFixture f;
    f.queue.load();
    // Puts a table of a different shape, with a binary name, in place of the counters, so that the
    // next load fails. It holds one row, so the 4 counters found afterwards can only be those of
    // the first load.
    f.sql().exec("DROP TABLE queue_counters");
    f.sql().exec("CREATE TABLE queue_counters (id TEXT PRIMARY KEY, name BLOB, created_at TEXT, updated_at TEXT)");
    f.sql().exec("INSERT INTO queue_counters (id, name, created_at, updated_at) VALUES ('x', X'00', '', '')");
    f.queue.load();
    ASSERT_TRUE(f.queue.errorMessage().has_value());
    EXPECT_EQ(*f.queue.errorMessage(), "Unable to load queueing data. Please try again.");
    EXPECT_EQ(f.queue.counters().size(), 4);
    EXPECT_FALSE(f.queue.isLoading());
}

TEST(QueueingViewModelTest, CounterActionsReloadAndFailuresShowAMessage) {
    QueueingFixture f;
    f.queue.load();
    f.queue.createTicket("Ana", "", "Normal", "Payments");
    f.queue.createTicket("Ben", "", "Emergency", "Laundry");
    QueueMessages messages(f.queue);
    // The emergency ticket L001 is called before P001, although P001 was created first.
    ASSERT_TRUE(f.queue.callNext(f.queue.counters().at(0)));
    EXPECT_EQ(f.queue.counters().at(0).statusTitle, "Busy");
    EXPECT_EQ(f.queue.counters().at(0).currentNumber, "L001");
    ASSERT_TRUE(f.queue.complete(f.queue.counters().at(0)));
    EXPECT_EQ(f.queue.counters().at(0).servedCount, 1);
    EXPECT_EQ(f.queue.counters().at(0).statusTitle, "Open");
    // L001 is completed by now, so the second counter gets P001, and skipping marks it as missed.
    ASSERT_TRUE(f.queue.callNext(f.queue.counters().at(1)));
    ASSERT_TRUE(f.queue.skip(f.queue.counters().at(1)));
    EXPECT_EQ(queueing::countWithStatus(f.queue.tickets(), "missed"), 1);
    EXPECT_TRUE(messages.texts.isEmpty());

    // A ticket removed meanwhile: the move fails, says so and shows what is stored.
    const queueing::TicketView gone = f.queue.tickets().first();
    f.sql().exec("DELETE FROM queue_tickets WHERE id = ?", {gone.record.id});
    EXPECT_FALSE(f.queue.moveTicket(gone, "completed"));
    EXPECT_EQ(messages.texts, QStringList{"Unable to move the ticket. Please try again."});
    // Two tickets were created and one deleted by SQL; seeing 1 here shows that a failed move
    // reloads the lists as well.
    EXPECT_EQ(f.queue.tickets().size(), 1);
    EXPECT_FALSE(f.queue.transfer(gone, "Counter 2", "Repair"));
    EXPECT_EQ(messages.texts.last(), "Unable to transfer the ticket. Please try again.");
}

TEST(QueueingViewModelTest, TransferKeepsTheTicketWaitingWithItsNewServiceAndCounter) {
    QueueingFixture f;
    f.queue.load();
    f.queue.createTicket("Ana", "", "Normal", "Payments");
    ASSERT_TRUE(f.queue.transfer(f.queue.tickets().first(), "Counter 3", "Repair"));
    const auto t = f.queue.tickets().first();
    EXPECT_EQ(t.status, "waiting");
    EXPECT_EQ(t.serviceName, "Repair");
    EXPECT_EQ(t.counterName, "Counter 3");
    EXPECT_EQ(t.record.transferHistory.size(), 1);
    // Naming Counter 3 on the ticket does not start serving it: the counter at index 2 stays open
    // until it calls someone.
    EXPECT_EQ(f.queue.counters().at(2).statusTitle, "Open");
}
