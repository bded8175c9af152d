// The pull of the store's sales from the backend and their storing.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QLoggingCategory>

#include "repositories/transaction_repository.h"
#include "services/sync/remote_sales_pull.h"
#include "support/sync_rig.h"

using namespace qpos;
using test::LoopbackBackend;

namespace {

// Checks how sales pulled from the backend are found in the reply, given defaults, and stored or
// refused beside the sales already held. A test usually puts local sales in place, sets the reply
// with answer(), runs pull() and reads the tables back through sale() and count(). The local sales
// are written through the repository that the rig's puller also uses, so both work on the same
// rows. The puller handles two sales per turn, so longer replies also cover the step from one turn
// to the next.
struct PullRig : test::SyncRig {
    // Takes raw text so that a test can send any shape, malformed rows included. The reply stays
    // in place for later pulls until it is set again.
    void answer(const char* json) {
        backend.route("GET", "/api/sync/pull", LoopbackBackend::Reply{200, QByteArray(json), {}, false});
    }
    // Gives the number of sales stored, not the number received: skipped rows and local sales that
    // were kept are not counted. A pull that is expected to fail goes through awaitFailure
    // instead.
    int pull() { return await(puller.pullRemoteTransactions()); }
    // Gives an empty map when there is no such sale, which the tests use to show that a row was
    // not stored.
    QVariantMap sale(const QString& id) {
        return db().rawQuery(QStringLiteral("SELECT * FROM transactions WHERE id = ?"), {id}).value(0);
    }
    // The table name is joined into the text because SQL cannot bind a name as a parameter; the id
    // is bound. It works for tables with a transaction_id column.
    int count(const QString& table, const QString& id) {
        return db()
            .instance()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE transaction_id = ?"), {id})
            .toInt();
    }
    // A local sale of this terminal with one line and one payment.
    void localSale(const QString& id, const QString& syncStatus) {
        PosTransaction s;
        s.id = id;
        s.invoiceNumber = QStringLiteral("LOC-") + id;
        s.createdAt = QStringLiteral("2025-01-06T09:00:00.000");
        s.syncStatus = syncStatus;
        s.deviceId = QStringLiteral("this-device");
        // The replies send other totals, such as 999 or 60, so a total of 50 shows that the local
        // row survived.
        s.grandTotal = 50;
        sales.insertSale(s.toMap());
        TransactionItem line;
        // The line and payment ids are built from the sale id, so a test can name them in a reply:
        // sale mine has local-line-mine and local-pay-mine.
        line.id = QStringLiteral("local-line-") + id;
        line.transactionId = id;
        sales.insertLine(line.toMap());
        Payment p;
        p.id = QStringLiteral("local-pay-") + id;
        p.transactionId = id;
        p.createdAt = s.createdAt;
        sales.insertPayment(p.toMap());
    }

    TransactionRepository sales{{.db = db()}};
    // Must stay below sales, which it refers to. With two sales per turn, the third row of a reply
    // already falls into a second turn.
    RemoteSalesPull puller{{.sales = sales, .api = api, .contexts = contexts, .salesPerTurn = 2}};
};

}  // namespace

TEST(RemoteSalesPull, TheListIsFoundWhereBackendsPutIt) {
    // A null list lets the search go on, as in the fourth case, where items is used. A list of the
    // wrong type ends it: in the last case transactions is an object, so the usable records beside
    // it are ignored. A reply with no list at all counts as empty, not as an error.
    const struct {
        const char* json;
        int rows;
    } cases[] = {
        {R"({"transactions":[]})", 0},
        {R"({"success":true})", 0},
        {R"({"transactions":{"id":"x"}})", 0},
        {R"({"transactions":null,"items":[{"id":"a","invoice_number":"A"}]})", 1},
        {R"({"data":[{"id":"a","invoice_number":"A"},{"id":"b","invoice_number":"B"}]})", 2},
        {R"({"data":{"changes":{"transactions":[{"id":"a","invoice_number":"A"}]}}})", 1},
        {R"({"data":{"records":[{"id":"a","invoice_number":"A"}]}})", 1},
        {R"({"data":{"changes":{"transactions":{"a":1}},"records":[{"id":"a"}]}})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(RemoteSalesPull::extractRemoteTransactionRows(QJsonDocument::fromJson(c.json).object()).size(),
                  c.rows);
    }
}

TEST(RemoteSalesPull, SalesAreStoredSyncedWithDefaultsAndTheSendersIds) {
    PullRig rig;
    // Two row shapes are mixed here: r1 wraps the sale in a transaction object with its items and
    // payments beside it, the others are flat. r1 also sends its total as text, and its line and
    // payment have no ids.
    rig.answer(R"({"data":[
        {"transaction":{"id":"r1","invoice_number":"T2-1","grand_total":"150.5","terminal_id":"T2"},
         "items":[{"product_name":"Tea","quantity":2,"price":"75.25","total":150.5}],
         "payments":[{"method":"GCash","amount":150.5}]},
        {"id":"r2","invoice_number":"T3-1","device_id":"dev-3","status":"voided","cashier_name":"Ana"},
        {"id":"r3","invoice_number":"   "},
        {"id":"r4","invoice_number":"T4-1"}
    ]})");
    // Four rows give three stored sales. The invoice number of r3 is only spaces, so that row is
    // passed over without failing the pull.
    EXPECT_EQ(rig.pull(), 3);
    const QVariantMap r1 = rig.sale("r1");
    // The reply names no sync status, status or cashier for r1, so these three values are
    // defaults. r2 below shows that sent values win over them.
    EXPECT_EQ(r1.value("sync_status").toString(), "synced");
    EXPECT_EQ(r1.value("status").toString(), "completed");
    EXPECT_EQ(r1.value("cashier_name").toString(), "Cashier");
    EXPECT_DOUBLE_EQ(r1.value("grand_total").toDouble(), 150.5);
    EXPECT_EQ(r1.value("terminal_id").toString(), "T2");
    EXPECT_EQ(rig.count("transaction_items", "r1"), 1);
    const auto pay = rig.db().rawQuery("SELECT * FROM payments WHERE transaction_id = 'r1'");
    ASSERT_EQ(pay.size(), 1);
    EXPECT_EQ(pay.first().value("method").toString(), "GCash");
    // Neither the payment nor the sale was sent with a time, so the payment takes the time stored
    // for its sale.
    EXPECT_EQ(pay.first().value("paid_at").toString(), r1.value("created_at").toString());

    EXPECT_EQ(rig.sale("r2").value("device_id").toString(), "dev-3");
    EXPECT_EQ(rig.sale("r2").value("status").toString(), "voided");
    EXPECT_EQ(rig.sale("r2").value("cashier_name").toString(), "Ana");
    EXPECT_TRUE(rig.sale("r3").isEmpty());
    // Naming no terminal and no device, a sale is never taken for this terminal's.
    EXPECT_EQ(rig.sale("r4").value("device_id").toString(), TransactionRepository::kRemoteDeviceId);
    EXPECT_EQ(rig.count("payments", "r4"), 0);
}

TEST(RemoteSalesPull, ALocalSaleWithUnpushedChangesIsKeptAndASyncedOneReplaced) {
    PullRig rig;
    rig.localSale("pending", "pending");
    // The status is what matters here, not the id: local counts as unpushed just as pending does.
    rig.localSale("nulled", "local");
    rig.localSale("synced", "synced");
    // Locks the sale as if a Z-Reading had closed it. The reply below tries to undo this with
    // is_locked 0 and an empty z_reading_id.
    rig.db().execute("UPDATE transactions SET is_locked = 1, z_reading_id = 'Z-1' WHERE id = 'synced'");
    rig.answer(R"({"transactions":[
        {"id":"pending","invoice_number":"LOC-pending","grand_total":999},
        {"id":"nulled","invoice_number":"LOC-nulled","grand_total":999},
        {"id":"synced","invoice_number":"LOC-synced","grand_total":60,"is_locked":0,"z_reading_id":"",
         "items":[{"id":"remote-line","product_name":"Rice"}]}
    ]})");
    // Only the synced sale is written. The two that were kept are neither counted nor treated as
    // failures.
    EXPECT_EQ(rig.pull(), 1);
    EXPECT_DOUBLE_EQ(rig.sale("pending").value("grand_total").toDouble(), 50);
    EXPECT_EQ(rig.count("transaction_items", "pending"), 1);
    EXPECT_EQ(rig.count("payments", "pending"), 1);
    EXPECT_DOUBLE_EQ(rig.sale("nulled").value("grand_total").toDouble(), 50);

    const QVariantMap replaced = rig.sale("synced");
    EXPECT_DOUBLE_EQ(replaced.value("grand_total").toDouble(), 60);
    // The Z-Reading lock stays; this terminal's sale keeps its device.
    EXPECT_EQ(replaced.value("is_locked").toInt(), 1);
    EXPECT_EQ(replaced.value("z_reading_id").toString(), "Z-1");
    // The reply names no device. A new sale would get the remote device id in that case, as r4
    // does above, but a replaced one keeps what it had.
    EXPECT_EQ(replaced.value("device_id").toString(), "this-device");
    const auto lines = rig.db().rawQuery("SELECT id FROM transaction_items WHERE transaction_id = 'synced'");
    // The old line local-line-synced must be gone: the received lines take the place of the stored
    // ones and are not added to them.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().value("id").toString(), "remote-line");
    // Payments are replaced like the lines: the sale has no payment now.
    EXPECT_EQ(rig.count("payments", "synced"), 0);
}

TEST(RemoteSalesPull, AnIdlessPaymentPulledAgainNeverPilesUp) {
    PullRig rig;
    // The payment comes as a single object under payment, not as a list, and carries no id by
    // which a second pull could recognise it.
    rig.answer(R"({"transactions":[{"id":"r1","invoice_number":"T2-1","payment":{"method":"Cash","amount":5}}]})");
    EXPECT_EQ(rig.pull(), 1);
    // Each pull stores the sale again and counts it, so the payment is written three times and
    // must still end as one row.
    EXPECT_EQ(rig.pull(), 1);
    EXPECT_EQ(rig.pull(), 1);
    EXPECT_EQ(rig.count("payments", "r1"), 1);
}

TEST(RemoteSalesPull, TheQueryCarriesTheContextButNoLogShowsIt) {
    PullRig rig;
    // Stored with spaces and in lower case on purpose: the query below must carry it trimmed and
    // in capitals, as GRP-1.
    rig.db().execute("UPDATE settings SET sync_group_key = ' grp-1 '");
    // The & and = would split the query if sent as they are, so they must go out as %26 and %3D.
    rig.session.saveBackendSession(QStringLiteral("se&ss=1"), QStringLiteral("2030-01-01T00:00:00.000"));
    rig.answer(R"({"transactions":[]})");
    QStringList lines;
    // Qt takes a plain function pointer as message handler, so the lambda cannot capture the list.
    // The static pointer gives it a way to reach it.
    static QStringList* sink = nullptr;
    sink = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { sink->append(message); });
    // Turns on the debug lines of the sync category so that they reach the handler and can be
    // searched for the tokens.
    QLoggingCategory::setFilterRules(QStringLiteral("qpos.sync.debug=true"));
    EXPECT_EQ(rig.pull(), 0);
    // The old handler goes back before the list leaves scope, because the lambda would otherwise
    // write through a dangling pointer on the next message.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    ASSERT_EQ(rig.backend.requests().size(), 1);
    const auto& r = rig.backend.requests().first();
    EXPECT_EQ(r.path, "/api/sync/pull");
    EXPECT_EQ(r.authorization, "Bearer tok-123");
    // The whole query is compared, so the order of the parameters counts, and updated_since is
    // sent even when it is empty.
    EXPECT_EQ(r.query, "updated_since=&sync_group_key=GRP-1&device_id=" + rig.session.getOrCreateDeviceId() +
                           "&session_token=se%26ss%3D1");
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains("se%26ss")) << line.toStdString();
        EXPECT_FALSE(line.contains("tok-123")) << line.toStdString();
    }
    // Without a token: no request at all.
    rig.session.saveBackendAuthToken({});
    // Drops the request of the first pull, so that an empty list afterwards speaks for the second
    // pull alone.
    rig.backend.clearRequests();
    EXPECT_EQ(rig.pull(), 0);
    EXPECT_TRUE(rig.backend.requests().isEmpty());
}

TEST(RemoteSalesPull, ABadRowFailsThePullButTheOthersAreStored) {
    PullRig rig;
    // The second row has text where the sale should be, and b is sound except for its payment. c
    // comes after both and in a later turn, so it shows that a failure does not stop the remaining
    // turns.
    rig.answer(R"({"transactions":[
        {"id":"a","invoice_number":"A"},
        {"transaction":"not an object"},
        {"id":"b","invoice_number":"B","payments":["not an object"]},
        {"id":"c","invoice_number":"C"}
    ]})");
    EXPECT_FALSE(rig.awaitFailure(rig.puller.pullRemoteTransactions()).isEmpty());
    EXPECT_FALSE(rig.sale("a").isEmpty());
    // A bad payment refuses the whole sale, so no b is left behind without its payment.
    EXPECT_TRUE(rig.sale("b").isEmpty());
    EXPECT_FALSE(rig.sale("c").isEmpty());
}

// A pulled sale whose line or payment id is a row of another sale is refused
// whole with that row named; the other sale keeps its rows, and the rest of
// the pull is stored.
TEST(RemoteSalesPull, APulledRowOfAnotherSaleRefusesItsSaleAndLeavesTheOtherUntouched) {
    // The third case clashes on both a line and a payment, and the message names the line, so
    // lines are reported before payments.
    const struct {
        const char* row;
        const char* message;
    } cases[] = {
        {R"({"id":"r-line","invoice_number":"R-1","items":[{"id":"local-line-mine","product_name":"Rice"}]})",
         "The received sale R-1 was not stored: its line local-line-mine belongs to another sale."},
        {R"({"id":"r-pay","invoice_number":"R-2","payment":{"id":"local-pay-mine","amount":5}})",
         "The received sale R-2 was not stored: its payment local-pay-mine belongs to another sale."},
        {R"({"id":"r-both","invoice_number":"R-3","payment":{"id":"local-pay-mine","amount":1},
             "items":[{"id":"local-line-mine","transaction_id":"r-both","product_name":"Rice"}]})",
         "The received sale R-3 was not stored: its line local-line-mine belongs to another sale."},
        // A line naming another sale is still this sale's own row.
        {R"({"id":"r-named","invoice_number":"R-4","items":[{"id":"local-line-mine","transaction_id":"mine"}]})",
         "The received sale R-4 was not stored: its line local-line-mine belongs to another sale."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // A new rig for each case, so every clash meets the same untouched local sale.
        PullRig rig;
        rig.localSale("mine", "pending");
        const QVariantMap before = rig.sale("mine");
        // Full rows in a fixed order, so the comparison below notices a changed column as well as
        // a missing or added row.
        const auto lines = rig.db().rawQuery("SELECT * FROM transaction_items ORDER BY id");
        const auto payments = rig.db().rawQuery("SELECT * FROM payments ORDER BY id");
        // The unrelated sale follows the refused one, so it is stored only if the pull goes on
        // after the refusal.
        rig.answer(QByteArray(R"({"transactions":[)") + c.row + R"(,{"id":"other","invoice_number":"O-1"}]})");
        EXPECT_EQ(rig.awaitFailure(rig.puller.pullRemoteTransactions()), QString::fromLatin1(c.message));
        EXPECT_EQ(rig.sale("mine"), before);
        EXPECT_EQ(rig.db().rawQuery("SELECT * FROM transaction_items ORDER BY id"), lines);
        EXPECT_EQ(rig.db().rawQuery("SELECT * FROM payments ORDER BY id"), payments);
        // The ids of the refused sales all start with r-, while mine and other do not, so this
        // finds a sale row left over from the refusal.
        EXPECT_EQ(rig.db().rawQuery("SELECT id FROM transactions WHERE id LIKE 'r-%'").size(), 0);
        EXPECT_FALSE(rig.sale("other").isEmpty());
    }
}

// A pulled sale with a new id but the invoice number of a local sale (one
// the backend holds from before each terminal had its own series): left
// out with a sentence naming both, the local sale untouched, the rest of
// the pull stored and the pull itself a success; and a pulled copy of this
// terminal's own sale never replaces it.
TEST(RemoteSalesPull, ASaleWhoseNumberALocalSaleHoldsIsLeftOutAndTheRestStored) {
    PullRig rig;
    // The rig's own repository is not told which device this is. The rule for this terminal's own
    // sales needs that id, so the test builds its own repository and puller.
    TransactionRepository own{{.db = rig.db(), .ownDeviceId = [] { return QStringLiteral("this-device"); }}};
    RemoteSalesPull puller{{.sales = own, .api = rig.api, .contexts = rig.contexts, .salesPerTurn = 2}};
    // Stored as synced on purpose: a synced sale may normally be replaced, so here it is the
    // device id that protects it.
    rig.localSale("mine", "synced");
    const QVariantMap before = rig.sale("mine");
    rig.answer(R"({"transactions":[
        {"id":"theirs","invoice_number":"LOC-mine","device_name":"Till 3","created_at":"2025-01-06T08:00:00.000"},
        {"id":"mine","invoice_number":"LOC-mine","device_id":"this-device","status":"refunded"},
        {"id":"other","invoice_number":"O-1"},
        {"id":"more","invoice_number":"O-2"}]})");
    // Of four rows, two are stored: theirs clashes on the number and mine is this terminal's own
    // sale. The pull still succeeds, so await is used and not awaitFailure.
    EXPECT_EQ(rig.await(puller.pullRemoteTransactions()), 2);
    EXPECT_TRUE(rig.sale("theirs").isEmpty());
    EXPECT_EQ(rig.sale("mine"), before);
    EXPECT_FALSE(rig.sale("other").isEmpty());
    EXPECT_FALSE(rig.sale("more").isEmpty());
    // Only theirs is reported. The copy of the own sale is passed over without a sentence.
    ASSERT_EQ(puller.lastSalesLeftOut().size(), 1);
    EXPECT_TRUE(puller.lastSalesLeftOut().first().startsWith(
        "Sale LOC-mine of Till 3 (Jan 06, 2025 08:00 AM) was not stored: sale LOC-mine of this terminal"))
        << puller.lastSalesLeftOut().first().toStdString();
    // The reader gets a sentence about the two sales, not the database's own constraint error.
    EXPECT_FALSE(puller.lastSalesLeftOut().first().contains("UNIQUE"));
}
