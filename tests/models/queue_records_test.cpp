/*
 * Checks the queue records for tickets, counters and services, along with ticket prefixes and
 * priority order. Reading a row is strict about types but gives defaults for missing values, and
 * takes a clock for the times it has to fill in. The tests pass a FakeClock where such a time is
 * compared, so the result does not depend on when they run. Writing and reading back must return
 * an equal ticket, down to the microsecond.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "models/queue_records.h"
#include "utils/app_error.h"
#include "utils/clock.h"

using namespace qpos;

TEST(QueueRecords, PrefixFromName) {
    // The prefix takes the first letters of at most two words, in upper case, so "repair desk
    // counter" gives "RD". Extra spaces do not count as words, a name without words gives "A", and
    // letters outside ASCII are raised too.
    const std::vector<std::pair<QString, QString>> cases = {
        {"Customer Service", "CS"},
        {"Payments", "P"},
        {"  repair   desk  counter ", "RD"},
        {"", "A"},
        {"   ", "A"},
        {"ñino", "Ñ"},
    };
    for (const auto& [name, prefix] : cases) EXPECT_EQ(queuePrefixFor(name), prefix) << name.toStdString();
}

TEST(QueueRecords, PriorityRanks) {
    // A lower rank goes first. The match is exact in case, so "vip" ranks 5 like any unknown or
    // empty text and not 1 like "VIP".
    const std::vector<std::pair<QString, int>> cases = {
        {"Emergency", 0}, {"VIP", 1}, {"Senior", 2}, {"PWD", 3},     {"Priority", 4},
        {"Normal", 5},    {"vip", 5}, {"", 5},       {"Walk-up", 5},
    };
    for (const auto& [p, rank] : cases) EXPECT_EQ(queue_vocab::priorityRank(p), rank) << p.toStdString();
}

TEST(QueueRecords, MissingTextsTakeTheirDefaultsAndEmptyTextsStay) {
    FakeClock clock;
    struct Case {
        const char* name;
        QVariantMap row;
        QString customer, priority, status;
    };
    // A null value is treated like a missing key and takes the default, but an empty text is a
    // real value and stays empty, even for the status.
    const std::vector<Case> cases = {
        {"missing", {}, "Walk-in Customer", "Normal", "waiting"},
        {"null", {{"customer_name", QVariant()}, {"priority", QVariant()}}, "Walk-in Customer", "Normal", "waiting"},
        {"empty", {{"customer_name", ""}, {"priority", ""}, {"status", ""}}, "", "", ""},
        {"given", {{"customer_name", "Ana"}, {"priority", "VIP"}, {"status", "serving"}}, "Ana", "VIP", "serving"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = QueueTicketRecord::fromMap(c.row, clock);
        EXPECT_EQ(t.customerName, c.customer);
        EXPECT_EQ(t.priority, c.priority);
        EXPECT_EQ(t.status, c.status);
        // The row holds no times, so both come from the clock, while the optional served time
        // stays absent instead of being filled in.
        EXPECT_EQ(t.createdAt, clock.now());
        EXPECT_EQ(t.updatedAt, clock.now());
        EXPECT_FALSE(t.servedAt.has_value());
    }
    // Counts are cut to whole numbers: 4.9 reads as 4.
    const auto counter = QueueCounterRecord::fromMap({{"served_count", 4.9}});
    EXPECT_EQ(counter.status, "open");
    EXPECT_EQ(counter.servedCount, 4);
    EXPECT_EQ(QueueServiceRecord::fromMap({}).prefix, "A");
}

TEST(QueueRecords, ANumberWhereATextBelongsFailsTheRead) {
    // Text columns do not convert numbers. A wrong type is reported as an AppError instead of
    // becoming "12".
    EXPECT_THROW(QueueTicketRecord::fromMap({{"ticket_number", 12}}), AppError);
    EXPECT_THROW(QueueCounterRecord::fromMap({{"name", 3}}), AppError);
    EXPECT_THROW(QueueServiceRecord::fromMap({{"prefix", 1.5}}), AppError);
}

TEST(QueueRecords, TransferHistoryReadsLeniently) {
    // Anything that is not a JSON list reads as an empty history. Inside a list each entry becomes
    // text, and a null keeps its place as an empty text.
    const std::vector<std::pair<QVariant, QStringList>> cases = {
        {QVariant(), {}},
        {"", {}},
        {"not json", {}},
        {R"({"a": 1})", {}},
        {"[]", {}},
        {R"([1, "x"])", {"1", "x"}},
        {R"([true, 2.5, null])", {"true", "2.5", ""}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(QueueTicketRecord::decodeStringList(text), expected) << text.toString().toStdString();
}

TEST(QueueRecords, MomentsRoundTripToTheMicrosecond) {
    QueueTicketRecord t;
    t.id = "t1";
    t.ticketNumber = "P001";
    t.serviceName = "Payments";
    t.transferHistory = {"one", "two \"quoted\""};
    t.createdAt = LocalTimestamp::fromMicrosSinceEpoch(1736150400123456);
    // The odd microsecond shows whether precision survives: 61 seconds and 1 microsecond after
    // .123456 ends in .123457. Times cut to milliseconds would lose it.
    t.servedAt = t.createdAt.addMicros(61000001);
    t.completedAt = t.createdAt.addSecs(600);
    t.updatedAt = *t.completedAt;
    const QVariantMap row = t.toMap();
    EXPECT_EQ(row.size(), 18);
    // An unset moment is written as an empty text, and the read below turns it back into an absent
    // value.
    EXPECT_EQ(row.value("called_at").toString(), "");
    EXPECT_TRUE(row.value("served_at").toString().endsWith(".123457"))
        << row.value("served_at").toString().toStdString();
    const auto back = QueueTicketRecord::fromMap(row);
    EXPECT_EQ(back, t);
    EXPECT_FALSE(back.calledAt.has_value());
    // An unreadable optional moment is absent; an unreadable created time is now.
    FakeClock clock;
    const auto odd = QueueTicketRecord::fromMap({{"served_at", "yesterday"}, {"created_at", "soon"}}, clock);
    EXPECT_FALSE(odd.servedAt.has_value());
    EXPECT_EQ(odd.createdAt, clock.now());
}

TEST(QueueRecords, CopyWithSetsButNeverClears) {
    QueueTicketRecord t;
    t.id = "t1";
    t.status = "serving";
    t.servedAt = LocalTimestamp(QDateTime(QDate(2025, 1, 6), QTime(9, 0)));
    const LocalTimestamp later(QDateTime(QDate(2025, 1, 6), QTime(9, 5)));
    // Fields left out of the change set keep their old value, so servedAt survives and there is no
    // way to clear it here. The first argument becomes updatedAt.
    const auto done = t.copyWith(later, {.status = QString("completed"), .completedAt = later});
    EXPECT_EQ(done.status, "completed");
    EXPECT_EQ(done.servedAt, t.servedAt);
    EXPECT_EQ(done.completedAt, std::optional(later));
    EXPECT_EQ(done.updatedAt, later);
    EXPECT_EQ(done.id, "t1");
}
