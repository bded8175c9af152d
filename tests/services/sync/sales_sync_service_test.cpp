// The push of stored sales to the backend, against the loopback backend.
#include <gtest/gtest.h>

#include "repositories/transaction_repository.h"
#include "services/audit_trail_service.h"
#include "services/offline_compliance_service.h"
#include "services/sync/sales_sync_service.h"
#include "support/sync_rig.h"
#include "utils/background.h"

using namespace qpos;
using test::LoopbackBackend;

namespace {

// The constructor body runs once the members below are built, so the offline tables are ensured
// after the services exist and before a test stores its first sale.
struct SalesPushRig : test::SyncRig {
    SalesPushRig() { db().ensureOfflineComplianceSchema(); }

    // A stored sale of one line, its payment unless `paid` is false, and its
    // queue record as the sale storage makes it.
    void storeSale(const QString& id, const QString& status = QStringLiteral("completed"), bool paid = true) {
        PosTransaction sale;
        sale.id = id;
        sale.invoiceNumber = QStringLiteral("INV-") + id;
        sale.status = status;
        sale.cashierId = QStringLiteral("u-1");
        // The figures agree across the three records of a sale: 2 pieces at 60 make 120, and 200
        // received less 120 leaves 80 change. Keep them in step when changing one.
        sale.subtotal = sale.grandTotal = 120;
        sale.cashReceived = 200;
        sale.changeAmount = 80;
        // The counter fills a single digit, so the first sale gets 09:00:01.000 and the second
        // 09:00:02.000. The text keeps its shape and sorts by time for up to nine sales in one
        // rig.
        sale.createdAt = QStringLiteral("2025-01-06T09:00:0%1.000").arg(++stored);
        sale.syncStatus = QStringLiteral("pending");
        sales.insertSale(sale.toMap());
        // The record is filed under the table name and the sale's id, the same pair that
        // queueRecord() searches by.
        offline.enqueueNewSourceRecord(QStringLiteral("sale"), sale.invoiceNumber, id, QStringLiteral("transactions"),
                                       sale.toMap());
        // The payment repeats the sale's own time and amounts. Leaving it out gives a stored sale
        // that the push must skip.
        if (paid) {
            Payment p;
            p.id = QStringLiteral("pay-") + id;
            p.transactionId = id;
            p.amount = 120;
            p.receivedAmount = 200;
            p.changeAmount = 80;
            p.createdAt = sale.createdAt;
            sales.insertPayment(p.toMap());
        }
        TransactionItem line;
        line.id = QStringLiteral("line-") + id;
        line.transactionId = id;
        line.productId = QStringLiteral("p-tea");
        line.productName = QStringLiteral("Tea");
        line.quantity = 2;
        line.price = 60;
        line.total = 120;
        sales.insertLine(line.toMap());
    }
    // An id without a row gives an empty string, because value(0) of an empty result is an empty
    // map. A mistyped id therefore shows up as a failed comparison, not as a crash.
    QString syncStatus(const QString& id) {
        return db()
            .rawQuery(QStringLiteral("SELECT sync_status FROM transactions WHERE id = ?"), {id})
            .value(0)
            .value(QStringLiteral("sync_status"))
            .toString();
    }
    // A sale without a record gives an empty map, whose attempt_count reads as 0. A check for zero
    // attempts says something only together with a check of the status.
    QVariantMap queueRecord(const QString& id) {
        return db()
            .rawQuery(QStringLiteral("SELECT status, attempt_count, last_error FROM offline_transactions WHERE "
                                     "source_table = 'transactions' AND source_id = ?"),
                      {id})
            .value(0);
    }
    // Refuses the sales whose invoice number is listed, takes the others.
    void refuse(const QStringList& invoices, int status = 500) {
        // The list and the status are captured by value because the handler runs long after
        // refuse() has returned. An empty list makes a backend that takes every sale.
        backend.setHandler([invoices, status](const LoopbackBackend::Request& r) {
            const QString invoice = r.json().value("transaction").toObject().value("invoice_number").toString();
            if (invoices.contains(invoice)) return LoopbackBackend::Reply::json(status, {{"message", "Refused"}});
            return LoopbackBackend::Reply::json(200, {{"success", true}});
        });
    }

    // Number of sales stored so far by this rig; it spaces their creation times one second apart.
    int stored = 0;
    TransactionRepository sales{{.db = db()}};
    OfflineComplianceService offline{{.db = db()}};
    AuditTrailService audit{db()};
    // Members are built in the order they are declared, and the push is handed the repository, the
    // offline service and the audit trail, so it has to stay below all three.
    SalesSyncService push{
        {.db = db(), .sales = sales, .offline = offline, .api = api, .contexts = contexts, .audit = &audit}};
};

}  // namespace

// Three obstacles are tried in turn on one stored sale: sync switched off, an endpoint that cannot
// be used, and a missing token. They differ in what happens to the sale's mark, which is why each
// round looks at the status as well as the count.
TEST(SalesSyncService, NothingTravelsWithSyncOffOrWithoutAUsableEndpoint) {
    SalesPushRig rig;
    rig.storeSale("s1");
    // storeSale() leaves the sale "pending", so a push that set it to "pending" would go unseen.
    // Starting from "local" makes that change visible.
    rig.db().execute("UPDATE transactions SET sync_status = 'local'");
    rig.refuse({});

    rig.setSettings(rig.backend.endpoint(), false);
    EXPECT_EQ(rig.await(rig.push.syncTransactionsByIds({"s1"})), 0);
    EXPECT_EQ(rig.await(rig.push.syncPendingTransactions()), 0);
    EXPECT_EQ(rig.syncStatus("s1"), "local");

    // The four endpoints are empty, blank, without a scheme, and plain http to a named host.
    for (const char* endpoint : {"", "   ", "pos.shop-test.ph", "http://pos.shop-test.ph"}) {
        SCOPED_TRACE(endpoint);
        // The round before left the sale "pending", so the starting mark has to be put back each
        // time.
        rig.db().execute("UPDATE transactions SET sync_status = 'local'");
        rig.setSettings(QString::fromLatin1(endpoint), true);
        // The id "missing" has no stored sale. It neither fails the call nor adds to the count.
        EXPECT_EQ(rig.await(rig.push.syncTransactionsByIds({"s1", "missing"})), 0);
        // Here sync is on, so the sale asked for is moved from "local" to "pending" although it
        // cannot travel yet. With sync off, above, it kept its "local".
        EXPECT_EQ(rig.syncStatus("s1"), "pending");
    }
    // No token: nothing is sent and nothing changes.
    rig.setSettings(rig.backend.endpoint(), true);
    // The endpoint was made usable first, which leaves the missing token as the one thing that
    // holds the sale back.
    rig.session.saveBackendAuthToken({});
    rig.db().execute("UPDATE transactions SET sync_status = 'local'");
    EXPECT_EQ(rig.await(rig.push.syncTransactionsByIds({"s1"})), 0);
    EXPECT_EQ(rig.syncStatus("s1"), "local");
    // The recorded requests were not cleared in between, so this covers every attempt above.
    EXPECT_TRUE(rig.backend.requests().isEmpty());
}

// A skipped sale must not look like a refused one: the run ends with a count of 0 instead of a
// failure, and the sale's queue record is not charged with an attempt.
TEST(SalesSyncService, OpenBillsAndSalesWithoutPaymentAreSkippedNotFailed) {
    SalesPushRig rig;
    rig.storeSale("bill", "unpaid");
    rig.storeSale("nopay", "completed", false);
    rig.refuse({});
    EXPECT_EQ(rig.await(rig.push.syncTransactionsByIds({"bill", "nopay"})), 0);
    EXPECT_TRUE(rig.backend.requests().isEmpty());
    EXPECT_EQ(rig.syncStatus("bill"), "pending");
    EXPECT_EQ(rig.queueRecord("nopay").value("status").toString(), "pending");
    // An attempt count of 0 tells a skip from a refusal, which would have raised it to 1 and set
    // the record to "failed".
    EXPECT_EQ(rig.queueRecord("nopay").value("attempt_count").toInt(), 0);
    // The batch push selects the unpaid-less sale again, every time.
    EXPECT_EQ(rig.await(rig.push.syncPendingTransactions()), 0);
    EXPECT_TRUE(rig.backend.requests().isEmpty());
}

// The refused sale stands in the middle of the list, so the test shows both that the earlier
// result is kept and that the later sale is still sent.
TEST(SalesSyncService, ARefusedSaleStaysPendingWithAFailedRecordAndTheOthersGoOn) {
    SalesPushRig rig;
    for (const char* id : {"s1", "s2", "s3"}) rig.storeSale(id);
    rig.refuse({"INV-s2"});
    // Two of three were taken, so the run succeeds and reports 2. It fails as a whole only when
    // something was refused and nothing was taken, as a later test shows.
    EXPECT_EQ(rig.await(rig.push.syncTransactionsByIds({"s1", "s2", "s3"})), 2);
    EXPECT_EQ(rig.syncStatus("s1"), "synced");
    // The sale itself stays "pending" and so remains due for the next push; the refusal is noted
    // on its queue record alone.
    EXPECT_EQ(rig.syncStatus("s2"), "pending");
    EXPECT_EQ(rig.syncStatus("s3"), "synced");
    EXPECT_EQ(rig.queueRecord("s1").value("status").toString(), "synced");
    const QVariantMap failed = rig.queueRecord("s2");
    EXPECT_EQ(failed.value("status").toString(), "failed");
    EXPECT_EQ(failed.value("attempt_count").toInt(), 1);
    // The record keeps a general text for the status 500, not the "Refused" that the backend sent
    // in its answer.
    EXPECT_EQ(failed.value("last_error").toString(), "Backend sync is currently unavailable. Please try again later.");
    // One request per sale, in list order, each with the bearer token.
    const auto requests = rig.requestsTo("/api/sales/sync");
    ASSERT_EQ(requests.size(), 3);
    for (const auto& r : requests) EXPECT_EQ(r.authorization, "Bearer tok-123");
}

// The sale's mark and its queue record's mark belong to one commit. A trigger breaks the second
// write after the backend has said yes, and the first must be undone with it.
TEST(SalesSyncService, ASaleTakenButItsQueueRecordNotMarkedStaysPendingWithIt) {
    SalesPushRig rig;
    rig.storeSale("s1");
    rig.backend.setHandler([](const LoopbackBackend::Request&) {
        return LoopbackBackend::Reply::json(200, {{"success", true}});
    });
    // The queue record cannot become "synced": the sale's mark goes back with it.
    rig.db().execute(
        QStringLiteral("CREATE TRIGGER stop_queue BEFORE UPDATE OF status ON offline_transactions "
                       "WHEN NEW.status = 'synced' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    // The backend answered 200, yet the only sale of the run could not be settled here, so the run
    // ends as a failure and not with a count of 1.
    rig.awaitFailure(rig.push.syncTransactionsByIds({"s1"}));
    EXPECT_EQ(rig.syncStatus("s1"), "pending");
    // Only "synced" is ruled out, as that is the one value that would contradict the pending sale.
    EXPECT_NE(rig.queueRecord("s1").value("status").toString(), "synced");
}

TEST(SalesSyncService, NothingTakenAndSomethingRefusedIsAFailureThatCountsTheSales) {
    // The sentence counts the sales and bends the noun: two refused sales give "2 transactions",
    // one gives "1 transaction". The text is the same for a server error, a rejected body and a
    // redirect.
    const struct {
        QStringList ids;
        int status;
        QString message;
    } cases[] = {
        {{"s1", "s2"}, 500, "Sales sync failed for 2 transactions. Open Sync Center for details."},
        {{"s1"}, 422, "Sales sync failed for 1 transaction. Open Sync Center for details."},
        // A redirect is no acceptance.
        {{"s1"}, 302, "Sales sync failed for 1 transaction. Open Sync Center for details."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Each case gets its own rig, so sales and audit entries of one case cannot add to the
        // counts of the next.
        SalesPushRig rig;
        for (const QString& id : c.ids) rig.storeSale(id);
        rig.refuse({"INV-s1", "INV-s2"}, c.status);
        EXPECT_EQ(rig.awaitFailure(rig.push.syncTransactionsByIds(c.ids)), c.message);
        // Staying "pending" is also what lets the batch push below pick up the same sales a second
        // time.
        for (const QString& id : c.ids) EXPECT_EQ(rig.syncStatus(id), "pending");
        // The batch push records the failure and passes it on.
        EXPECT_EQ(rig.awaitFailure(rig.push.syncPendingTransactions()), c.message);
        // Two runs have failed by now, the one by ids and the batch push. A single entry shows
        // that only the batch push writes SYNC_FAILED to the audit log.
        const auto audit = rig.db().rawQuery(
            "SELECT status, is_security_event FROM audit_logs WHERE action = "
            "'SYNC_FAILED'");
        ASSERT_EQ(audit.size(), 1);
        EXPECT_EQ(audit.first().value("status").toString(), "failed");
        EXPECT_EQ(audit.first().value("is_security_event").toInt(), 1);
    }
}

TEST(SalesSyncService, TheBodyCarriesTheContextAndTheSaleInProtocolOrder) {
    SalesPushRig rig;
    // The blanks and the small letters are deliberate: the key must go out trimmed and in
    // capitals, so " shop-a1 " becomes "SHOP-A1".
    rig.db().execute("UPDATE settings SET sync_group_key = ' shop-a1 '");
    rig.session.saveBackendLoginContext({}, QStringLiteral("  "), QStringLiteral("store-7"), {}, std::nullopt, {});
    rig.storeSale("s1");
    rig.refuse({});
    EXPECT_EQ(rig.await(rig.push.syncTransactionsByIds({"s1"})), 1);
    ASSERT_EQ(rig.backend.requests().size(), 1);
    // The order of the keys has to be read from the raw bytes, because QJsonObject sorts its keys
    // and would lose the order in which they were written.
    const QByteArray body = rig.backend.requests().first().body;
    // No session token and a blank tenant: both keys absent, not empty.
    EXPECT_EQ(test::SyncRig::memberOrder(body), (QStringList{"sync_group_key", "device_id", "store_id", "transaction",
                                                             "payment", "items", "store_code"}));
    const QJsonObject json = rig.backend.requests().first().json();
    EXPECT_EQ(json.value("sync_group_key").toString(), "SHOP-A1");
    EXPECT_EQ(json.value("store_code").toString(), "MAIN");
    EXPECT_EQ(json.value("device_id").toString(), rig.session.getOrCreateDeviceId());
    // The three nested objects follow the column lists of their models, so a reordered or added
    // column changes the body that goes to the backend.
    EXPECT_EQ(test::SyncRig::memberOrder(body, "/transaction"), PosTransaction::columns());
    EXPECT_EQ(test::SyncRig::memberOrder(body, "/payment"), Payment::columns());
    EXPECT_EQ(test::SyncRig::memberOrder(body, "/items/0"), TransactionItem::columns());
    // The body is written before the sale is marked, so it carries the "pending" the sale had at
    // that moment.
    EXPECT_EQ(json.value("transaction").toObject().value("sync_status").toString(), "pending");
    // Amounts are written as decimals even when whole. The check is on the text, as a parsed 120
    // and 120.0 would compare equal.
    EXPECT_TRUE(body.contains(R"("grand_total":120.0)"));
    // Without the loyalty and promo modules, neither key.
    EXPECT_FALSE(json.contains("loyalty"));
    EXPECT_FALSE(json.contains("promos"));
}

TEST(SalesSyncService, ABackendWithoutTheSalesRouteTakesTheSaleOnTheGenericPath) {
    SalesPushRig rig;
    rig.storeSale("s1");
    // Only the generic path is given an answer. The sales path is tried first and the push then
    // turns to this one, so a single sale makes two requests but counts once.
    rig.backend.route("POST", "/api/sync/transactions", LoopbackBackend::Reply::json(200, {{"success", true}}));
    EXPECT_EQ(rig.await(rig.push.syncTransactionsByIds({"s1"})), 1);
    EXPECT_EQ(rig.requestsTo("/api/sales/sync").size(), 1);
    EXPECT_EQ(rig.requestsTo("/api/sync/transactions").size(), 1);
    EXPECT_EQ(rig.syncStatus("s1"), "synced");
}

TEST(SalesSyncService, CorrectedSalesTravelAgainAndAnOpenBillWaits) {
    SalesPushRig rig;
    // These become s1 to s5 in this order, so s5 is the open bill.
    const char* statuses[] = {"completed", "voided", "refunded", "partially_refunded", "unpaid"};
    int n = 0;
    for (const char* status : statuses) rig.storeSale(QStringLiteral("s%1").arg(++n), QString::fromLatin1(status));
    rig.storeSale("done");
    rig.db().execute("UPDATE transactions SET sync_status = 'synced' WHERE id = 'done'");
    // A sale marked "failed" must be picked up like a pending one, while "done", marked "synced",
    // must not.
    rig.db().execute("UPDATE transactions SET sync_status = 'failed' WHERE id = 's1'");
    rig.refuse({});
    // The counter may already be above zero, so the run is measured against its value just before.
    const int reads = rig.contexts.reads();
    // Four of six travel: s1 to s4. The unpaid s5 waits and "done" has already been synced.
    EXPECT_EQ(rig.await(rig.push.syncPendingTransactions()), 4);
    EXPECT_EQ(rig.contexts.reads(), reads + 1);  // once per run, not per sale
    QStringList sent;
    for (const auto& r : rig.backend.requests())
        sent << r.json().value("transaction").toObject().value("status").toString();
    EXPECT_EQ(sent, (QStringList{"completed", "voided", "refunded", "partially_refunded"}));
    EXPECT_EQ(rig.syncStatus("s5"), "pending");
    const auto audit = rig.db().rawQuery("SELECT action FROM audit_logs WHERE module = 'sync' ORDER BY rowid");
    ASSERT_EQ(audit.size(), 2);
    EXPECT_EQ(audit.at(0).value("action").toString(), "SYNC_STARTED");
    EXPECT_EQ(audit.at(1).value("action").toString(), "SYNC_COMPLETED");
}

// The mark "synced" may only be set on the sale as it was sent. The handler changes the row
// between the sending and the settling, and the void's "pending" has to survive.
TEST(SalesSyncService, ASaleChangedWhileItsPushIsOnTheWayStaysPending) {
    SalesPushRig rig;
    rig.storeSale("s1");
    rig.backend.setHandler([&](const LoopbackBackend::Request&) {
        // A void lands while the backend is answering.
        rig.db().execute(
            "UPDATE transactions SET status = 'voided', updated_at = '2025-01-06T10:00:00.000', "
            "sync_status = 'pending' WHERE id = 's1'");
        return LoopbackBackend::Reply::json(200, {{"success", true}});
    });
    // The backend did take what was sent, so the sale counts, though its row stays "pending" and
    // the voided version is still due.
    EXPECT_EQ(rig.await(rig.push.syncTransactionsByIds({"s1"})), 1);
    EXPECT_EQ(rig.syncStatus("s1"), "pending");
}

// Five sales in batches of two make the batches s1 and s2, s3 and s4, and s5 alone. The middle one
// fails to commit, which shows what a batch shares and what it leaves to the others.
TEST(SalesSyncService, ABatchSettlesInOneCommitAndAFailedCommitSendsItsSalesAgainUnchanged) {
    SalesPushRig rig;
    const QStringList ids{"s1", "s2", "s3", "s4", "s5"};
    for (const QString& id : ids) rig.storeSale(id);
    // This local push takes the place of the rig's own in this test, only to get the small batch
    // size; it works on the same database and backend.
    SalesSyncService push({.db = rig.db(),
                           .sales = rig.sales,
                           .offline = rig.offline,
                           .api = rig.api,
                           .contexts = rig.contexts,
                           .audit = &rig.audit,
                           .salesPerBatch = 2});
    // What the old push sent: each sale's body written from the sale as the
    // terminal's own connection reads it.
    QList<QByteArray> expected;
    // The bodies are taken before the run, while the sales are still as stored. They serve twice:
    // for the full first run and for the repeat of the failed batch.
    for (const QString& id : ids)
        expected << SalesSyncService::saleBody(rig.contexts.read(), *rig.sales.getTransactionBundle(id));
    // What is stored when each request arrives: the synced ones, in order.
    QStringList seen;
    // Each request adds one entry, so the list shows, request by request, which sales were already
    // committed when it arrived.
    rig.backend.setHandler([&](const LoopbackBackend::Request&) {
        QStringList synced;
        for (const QString& id : ids)
            if (rig.syncStatus(id) == "synced") synced << id;
        seen << synced.join(',');
        return LoopbackBackend::Reply::json(200, {{"success", true}});
    });
    // The second batch (s3, s4) cannot be committed: s3's mark fails.
    rig.db().execute(
        "CREATE TRIGGER stop_s3 BEFORE UPDATE OF sync_status ON transactions "
        "WHEN NEW.id = 's3' AND NEW.sync_status = 'synced' BEGIN SELECT RAISE(ABORT, 'disk full'); END");

    // The count is s1, s2 and s5. The broken commit takes both sales of its batch out of the
    // count, but neither stops the batch after it nor fails the run.
    EXPECT_EQ(rig.await(push.syncPendingTransactions()), 3);
    // Nothing is written while a batch is on its way; a batch's sales
    // become synced together; the failed batch left nothing behind.
    EXPECT_EQ(seen, QStringList({"", "", "s1,s2", "s1,s2", "s1,s2"}));
    QList<QByteArray> sent;
    for (const auto& r : rig.requestsTo("/api/sales/sync")) sent << r.body;
    EXPECT_EQ(sent, expected);
    for (const char* id : {"s1", "s2", "s5"}) {
        EXPECT_EQ(rig.syncStatus(id), "synced") << id;
        EXPECT_EQ(rig.queueRecord(id).value("status").toString(), "synced") << id;
    }
    // s4 was taken too, but is kept for the next push with its batch.
    for (const char* id : {"s3", "s4"}) {
        // The sale marks were rolled back, yet the failed attempt is on both queue records, so it
        // was written apart from the commit that broke.
        EXPECT_EQ(rig.syncStatus(id), "pending") << id;
        EXPECT_EQ(rig.queueRecord(id).value("status").toString(), "failed") << id;
        EXPECT_EQ(rig.queueRecord(id).value("attempt_count").toInt(), 1) << id;
    }

    // With the trigger gone, the same push can settle what it left behind.
    rig.db().execute("DROP TRIGGER stop_s3");
    rig.backend.clearRequests();
    EXPECT_EQ(rig.await(push.syncPendingTransactions()), 2);
    sent.clear();
    for (const auto& r : rig.requestsTo("/api/sales/sync")) sent << r.body;
    // From position 2, two bodies: those of s3 and s4. Equal bytes mean that the failed commit
    // altered nothing the backend gets to see.
    EXPECT_EQ(sent, expected.mid(2, 2));
    for (const QString& id : ids) EXPECT_EQ(rig.syncStatus(id), "synced") << id.toStdString();
    EXPECT_EQ(rig.queueRecord("s4").value("status").toString(), "synced");
}

TEST(SalesSyncService, ASaleStoredAtTheCounterWhileABatchSettlesIsKeptAndTheBatchCommitsAfterIt) {
    SalesPushRig rig;
    rig.storeSale("s1");
    rig.refuse({});
    QFuture<int> push;
    // The counter stores a sale, and its transaction is still open when the
    // push's answer comes in: the batch settles on a worker's connection,
    // which waits for the counter's commit instead of failing.
    rig.db().transaction([&] {
        // This sale is written inside the open transaction, so the database stays locked for other
        // writers until the block ends.
        rig.storeSale("counter-1");
        push = rig.push.syncTransactionsByIds({"s1"});
        // Both conditions are needed: the request alone shows that the sale was sent, and the busy
        // worker shows that the settling has begun and is meeting the open transaction.
        EXPECT_TRUE(test::waitUntil(
            [&] { return rig.requestsTo("/api/sales/sync").size() == 1 && workerPool().activeThreadCount() > 0; },
            10000));
        EXPECT_FALSE(push.isFinished());
    });
    // The wait for the result has to stand outside the block. Inside, the push would wait for a
    // commit that cannot come before the block returns.
    EXPECT_EQ(rig.await(push), 1);
    EXPECT_EQ(rig.syncStatus("s1"), "synced");
    EXPECT_EQ(rig.queueRecord("s1").value("status").toString(), "synced");
    // The counter's sale was not among the ids asked for, so its commit is kept and it stays due.
    EXPECT_EQ(rig.syncStatus("counter-1"), "pending");
    EXPECT_EQ(rig.queueRecord("counter-1").value("status").toString(), "pending");
}
