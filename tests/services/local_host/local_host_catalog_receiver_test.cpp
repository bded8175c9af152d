#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QThreadPool>

#include "local_db/app_database.h"
#include "services/local_host/local_host_catalog_receiver.h"
#include "support/future_wait.h"
#include "support/temp_app_data.h"
#include "utils/background.h"

namespace qpos {
namespace {

QByteArray sale(int i) {
    return QStringLiteral(R"({"items":[{"id":"l%1","product_id":"p1","quantity":1,"price":5,"total":5}],)"
                          R"("payment":null,"transaction":{"id":"s%1","invoice_number":"INV-%1",)"
                          R"("grand_total":5,"created_at":"2025-01-01T10:00:00.000"}})")
        .arg(i, 5, 10, QLatin1Char('0'))
        .toUtf8();
}

qsizetype salesOnFile(AppDatabase& db) {
    return db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM transactions")).value(0).value("n").toLongLong();
}

// The sales are stored beside the reading of the reply: a reply that fails
// further on keeps at most the commits before the failure, never a part of
// one or anything after it, and says why in the words of what failed.
TEST(LocalHostCatalogReceiver, AFailureLaterInTheReplyKeepsTheEarlierCommitsOnly) {
    constexpr int kBefore = LocalHostCatalogReceiver::kSalesPerCommit + 7;
    struct Case {
        const char* name;
        QByteArray bad;  // the element after kBefore good ones
        bool storeFailed;
    };
    const Case cases[] = {
        {"a sale that is not JSON", R"({"items":[],"payment":null,"transaction":{"id":"x","grand_total":5e}})", false},
        {"a sale the file refuses", sale(999999).replace("INV-", "REFUSE-"), true},
        {"the end cut off", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FreshDatabase client;
        client.db().execute(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON transactions WHEN NEW.invoice_number LIKE "
                           "'REFUSE-%' BEGIN SELECT RAISE(ABORT, 'refused by the file'); END"));
        QByteArray reply = R"({"success":true,"transactions":[)";
        for (int i = 0; i < kBefore; ++i) reply += (i ? "," : "") + sale(i);
        if (!c.bad.isEmpty()) reply += "," + c.bad;
        for (int i = 0; i < 10; ++i) reply += "," + sale(kBefore + i);
        const bool whole = !c.bad.isEmpty();
        if (whole) reply += "]}";

        LocalHostCatalogReceiver receiver(client.db().databasePath());
        for (qsizetype at = 0; at < reply.size(); at += 4096)
            receiver.write(reply.constData() + at, std::min<qsizetype>(4096, reply.size() - at));
        receiver.finish(whole);
        const auto outcome = test::resultOf(receiver.outcome());
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.storeFailed, c.storeFailed);
        EXPECT_FALSE(outcome.message.isEmpty());
        // A refusal of the file is told in a sentence; its words go to the log.
        if (c.storeFailed)
            EXPECT_EQ(
                outcome.message.toStdString(),
                "The host's sales were not stored: the database could not finish the task. Try again; if it keeps "
                "failing, restart the application.");
        // The storing runs in order: a refused sale's batch comes after the
        // first commit. A failure of the text may be met before that commit.
        const qsizetype stored = salesOnFile(client.db());
        if (c.storeFailed)
            EXPECT_EQ(stored, LocalHostCatalogReceiver::kSalesPerCommit);
        else
            EXPECT_TRUE(stored == 0 || stored == LocalHostCatalogReceiver::kSalesPerCommit) << stored;
    }
}

// The members beside the sales are parsed on the pool: each one comes back
// in the snapshot's rest wherever it stood, and one that is not JSON fails
// the reply in the parser's words, keeping whole commits only.
TEST(LocalHostCatalogReceiver, TheMembersBesideTheSalesAreKeptOrFailTheReply) {
    constexpr int kSales = LocalHostCatalogReceiver::kSalesPerCommit + 5;
    struct Case {
        const char* name;
        QByteArray before, after;  // members before and after the sales
        bool ok;
    };
    const Case cases[] = {
        {"good members", R"("products":[{"id":"p1","name":"Latte"}],"brands":[],)", R"(,"store_settings":[{"id":1}])",
         true},
        {"products that are not JSON", R"("products":[{"id":"p1",}],)", R"(,"store_settings":[])", false},
        {"settings that are not JSON", R"("products":[],)", R"(,"store_settings":[{"id":01}])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FreshDatabase client;
        QByteArray reply = R"({"success":true,)" + c.before + R"("transactions":[)";
        for (int i = 0; i < kSales; ++i) reply += (i ? "," : "") + sale(i);
        reply += "]" + c.after + "}";
        LocalHostCatalogReceiver receiver(client.db().databasePath());
        for (qsizetype at = 0; at < reply.size(); at += 4096)
            receiver.write(reply.constData() + at, std::min<qsizetype>(4096, reply.size() - at));
        receiver.finish(true);
        const auto outcome = test::resultOf(receiver.outcome());
        EXPECT_EQ(outcome.ok, c.ok) << outcome.message.toStdString();
        const qsizetype stored = salesOnFile(client.db());
        if (c.ok) {
            EXPECT_EQ(stored, kSales);
            EXPECT_EQ(outcome.rest.value(QStringLiteral("success")), QJsonValue(true));
            EXPECT_EQ(outcome.rest.value(QStringLiteral("products")).toArray().first().toObject().value("name"),
                      QJsonValue(QStringLiteral("Latte")));
            EXPECT_TRUE(outcome.rest.value(QStringLiteral("brands")).isArray());
            EXPECT_EQ(outcome.rest.value(QStringLiteral("store_settings")).toArray().size(), 1);
        } else {
            EXPECT_FALSE(outcome.storeFailed);
            EXPECT_FALSE(outcome.message.isEmpty());
            EXPECT_TRUE(outcome.rest.isEmpty());
            EXPECT_EQ(stored % LocalHostCatalogReceiver::kSalesPerCommit, 0) << stored;
        }
    }
}

// The download never waits on the receiver: a piece past the room is taken
// at once, the room is at most kQueueBytes, and once a reply whose text
// broke is past what is kept to describe it, the room is -1 and the
// download stops there.
TEST(LocalHostCatalogReceiver, TheRoomHoldsTheDownloadBackAndARefusedReplyStopsIt) {
    test::FreshDatabase client;
    LocalHostCatalogReceiver receiver(client.db().databasePath());
    EXPECT_EQ(receiver.room(), LocalHostCatalogReceiver::kQueueBytes);
    const QByteArray blank(LocalHostCatalogReceiver::kQueueBytes + 1, ' ');
    receiver.write(blank.constData(), blank.size());
    const qint64 room = receiver.room();
    EXPECT_GE(room, 0);
    EXPECT_LE(room, LocalHostCatalogReceiver::kQueueBytes);
    const QByteArray broken = R"([{"success":true}])";
    receiver.write(broken.constData(), broken.size());
    ASSERT_TRUE(test::waitUntil([&] { return receiver.room() < 0; }));
    receiver.finish(false);
    const auto outcome = test::resultOf(receiver.outcome());
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.storeFailed);
    EXPECT_FALSE(outcome.message.isEmpty());
    EXPECT_EQ(receiver.head().size(), LocalHostCatalogReceiver::kKeptBytes);
}

// The log the import wrote is copied into the file after the outcome is
// told, on the worker pool, and emptied; with a gate, once it opens.
TEST(LocalHostCatalogReceiver, TheLogIsCopiedIntoTheFileAfterTheOutcome) {
    constexpr int kSales = LocalHostCatalogReceiver::kSalesPerCommit + 10;
    for (const bool gated : {false, true}) {
        SCOPED_TRACE(gated ? "gated" : "at once");
        test::FreshDatabase client;
        QByteArray reply = R"({"success":true,"transactions":[)";
        for (int i = 0; i < kSales; ++i) reply += (i ? "," : "") + sale(i);
        reply += "]}";
        const auto gate = gated ? std::make_shared<LocalHostCatalogReceiver::LogCopyGate>() : nullptr;
        LocalHostCatalogReceiver receiver(client.db().databasePath(), gate);
        receiver.write(reply.constData(), reply.size());
        receiver.finish(true);
        const auto outcome = test::resultOf(receiver.outcome());
        ASSERT_TRUE(outcome.ok) << outcome.message.toStdString();
        const QFileInfo log(client.db().databasePath() + QStringLiteral("-wal"));
        if (gated) {
            EXPECT_GT(QFileInfo(log.filePath()).size(), 0);  // held back
            gate->open();
        }
        workerPool().waitForDone();
        EXPECT_TRUE(!log.exists() || QFileInfo(log.filePath()).size() == 0) << QFileInfo(log.filePath()).size();
        EXPECT_EQ(salesOnFile(client.db()), kSales);
    }
}

}  // namespace
}  // namespace qpos
