/*
 * Follows stock transfers between branches from creation to receipt, and their way to the backend.
 * The repository writes a header with its lines and marks it pending; the sync reads it back from
 * the same database, posts it and marks it synced, or leaves it pending for a later retry.
 * `TransferRig` holds both, with a fixed clock and counted ids so that stamps and order can be
 * foretold. Pushes are asynchronous, so each test waits for the future before it looks at the
 * result or the requests.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QRegularExpression>

#include "local_db/app_database.h"
#include "repositories/stock_transfer_repository.h"
#include "services/stock_transfer_sync.h"
#include "support/auth_fixture.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/push_rig.h"
#include "support/table_rows.h"
#include "utils/clock.h"

using namespace qpos;

namespace {

// The uuid callback counts up `ids` and captures `this`, so a rig must not be moved. `sync` is
// declared last because it uses `repo` and the push of `backend`, and so is destroyed before them.
struct TransferRig {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 5))};
    test::FakePermissions user;
    int ids = 0;
    StockTransferRepository repo{
        {.db = db, .user = &user, .uuid = [this] { return QStringLiteral("id-%1").arg(++ids); }, .clock = &clock}};
    std::unique_ptr<test::PushRig> backend;
    std::unique_ptr<StockTransferSync> sync;

    // The user starts with the adjust right, so tests that do not concern permissions can send at
    // once. Without a backend the sync gets a null push, which is enough for tests of the
    // repository alone.
    explicit TransferRig(bool withBackend = false) {
        user.rights = {"inventory.adjust"};
        if (withBackend) backend = std::make_unique<test::PushRig>();
        sync = std::make_unique<StockTransferSync>(repo, backend ? &backend->push : nullptr);
        db.ensureBranchTerminalSchema();
        db.execute(
            "INSERT INTO branches (id, name, code, status, created_at, updated_at) VALUES ('NORTH', 'North', 'N', "
            "'active', 'x', 'x')");
    }
    static Product product(const QString& id, const QString& name, const QString& unit = "pc") {
        Product p{.id = id, .name = name};
        p.unit = unit;
        return p;
    }
    // The two lines carry different quantities, 2 and 3.5, so tests can tell them apart although
    // the product is the same.
    QString send(const QString& from = "MAIN", const QString& to = "NORTH") {
        return repo.createTransfer(from, {{product("p1", "Soap"), 2}, {product("p1", "Soap"), 3.5}}, to);
    }
    // `value(0)` gives an empty map when no row matches, so an unknown id makes the comparisons
    // fail instead of reading past the end.
    QVariantMap header(const QString& id) { return db.query("stock_transfers", {}, "id = ?", {id}).value(0); }
    QList<QVariantMap> items(const QString& id) {
        // Sorted by rowid, so lines come back in the order they were inserted; the tests that look
        // at `[0]` and `[1]` depend on this.
        return db.query("stock_transfer_items", {}, "stock_transfer_id = ?", {id}, "rowid");
    }
    // Flattens product quantities and the row counts of the movement and branch tables into one
    // text, so that one comparison covers them all. The branch inventory tables must exist first,
    // which is why the caller ensures their schema.
    QString stockState() {
        QStringList out;
        for (const char* q : {"SELECT id, stock_qty FROM products ORDER BY id", "SELECT COUNT(*) FROM stock_movements",
                              "SELECT COUNT(*) FROM module_branch_inventory_balances",
                              "SELECT COUNT(*) FROM module_branch_inventory_movements"})
            for (const QVariantMap& r : db.rawQuery(q))
                for (const QVariant& v : r) out << v.toString();
        return out.join(",");
    }
};

}  // namespace

TEST(StockTransfers, CreatingStoresTheHeaderAndOneRowPerLineAndMovesNoStock) {
    TransferRig rig;
    rig.db.ensureModuleBranchInventorySchema();
    test::insertRow(rig.db.instance(), "products", {{"id", "p1"}, {"name", "Soap"}, {"stock_qty", 12}});
    const QString before = rig.stockState();
    const QString id = rig.send();
    EXPECT_EQ(rig.stockState(), before);
    const QVariantMap h = rig.header(id);
    // The reference is derived from the time in milliseconds, hence the division of the
    // microseconds by 1000. The rig's clock stands still, so reading it after the send gives the
    // same value the repository used.
    const qint64 ms = rig.clock.now().microsSinceEpoch() / 1000;
    EXPECT_EQ(h["reference"], StockTransferRepository::referenceFor(ms));
    EXPECT_TRUE(QRegularExpression("^TRF-\\d{8}$").match(h["reference"].toString()).hasMatch());
    EXPECT_EQ(h["status"], "in_transit");
    EXPECT_EQ(h["from_branch_name"], "Main Branch");
    EXPECT_EQ(h["to_branch_name"], "North");
    EXPECT_EQ(h["created_by"], "Ana Admin");
    EXPECT_EQ(h["received_by"], "");
    EXPECT_EQ(h["dispatched_at"], "2026-03-04T09:05:00.000");
    EXPECT_EQ(h["received_at"], "");
    EXPECT_EQ(h["sync_status"], "pending");
    const auto lines = rig.items(id);
    ASSERT_EQ(lines.size(), 2);  // the same product twice: two rows
    EXPECT_DOUBLE_EQ(lines[0]["quantity"].toDouble(), 2);
    EXPECT_DOUBLE_EQ(lines[1]["quantity"].toDouble(), 3.5);
    for (const auto& l : lines) {
        EXPECT_EQ(l["product_id"], "p1");
        EXPECT_EQ(l["product_name"], "Soap");
        EXPECT_EQ(l["unit"], "pc");
        EXPECT_DOUBLE_EQ(l["received_quantity"].toDouble(), 0);
    }
}

// Two ways of being unknown: "GONE" has no row, and "NORTH" has one that is inactive. Each side
// has its own placeholder, and the transfer is stored all the same.
TEST(StockTransfers, UnknownBranchesGetTheirPlaceholderNames) {
    TransferRig rig;
    rig.db.execute("UPDATE branches SET status = 'inactive' WHERE id = 'NORTH'");
    const QVariantMap h = rig.header(rig.send("GONE", "NORTH"));
    EXPECT_EQ(h["from_branch_name"], "Source branch");
    EXPECT_EQ(h["to_branch_name"], "Receiving branch");
}

TEST(StockTransfers, ReferencesStayUniqueWithinOneMillisecond) {
    TransferRig rig;
    const QString a = rig.header(rig.send())["reference"].toString();
    const QString b = rig.header(rig.send())["reference"].toString();
    EXPECT_NE(a, b);
    // The clock does not move between the sends, so both start from the same number and the second
    // must step on by one, as from TRF-00000041 to TRF-00000042. `mid(4)` cuts off the "TRF-"
    // part.
    EXPECT_EQ(b.mid(4).toLongLong(), a.mid(4).toLongLong() + 1);
}

TEST(StockTransfers, ReceivingFillsEveryLineAndAgainOverwritesTheTime) {
    TransferRig rig;
    const QString id = rig.send();
    rig.clock.advance(std::chrono::minutes(90));
    ASSERT_TRUE(rig.repo.receiveTransfer(id));
    QVariantMap h = rig.header(id);
    EXPECT_EQ(h["status"], "received");
    // The send was at 09:05, and 90 minutes later is 10:35; the second receipt, five minutes on,
    // must give 10:40.
    EXPECT_EQ(h["received_at"], "2026-03-04T10:35:00.000");
    EXPECT_EQ(h["received_by"], "Ana Admin");
    EXPECT_EQ(h["updated_at"], "2026-03-04T10:35:00.000");
    for (const auto& l : rig.items(id)) EXPECT_EQ(l["received_quantity"].toDouble(), l["quantity"].toDouble());
    // Set by hand to stand for a finished push. The second receipt has to put the transfer back to
    // pending, or the backend would not hear of the new time.
    rig.db.execute("UPDATE stock_transfers SET sync_status = 'synced'");
    rig.clock.advance(std::chrono::minutes(5));
    ASSERT_TRUE(rig.repo.receiveTransfer(id));
    h = rig.header(id);
    EXPECT_EQ(h["received_at"], "2026-03-04T10:40:00.000");
    EXPECT_EQ(h["sync_status"], "pending");
    // An unknown id is answered with false, not with an exception.
    EXPECT_FALSE(rig.repo.receiveTransfer("no-such-id"));
}

TEST(StockTransfers, CreatingAndReceivingNeedTheAdjustRightOfASignedInUser) {
    const struct {
        const char* name;
        QSet<QString> rights;
        QString userId;
    } cases[] = {{"without the right", {"inventory.view"}, "u-1"}, {"nobody signed in", {"inventory.adjust"}, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferRig rig;
        // Sent while the user still has the right, so there is a transfer to receive. Rights and
        // user are changed only afterwards, and the count of 1 below is this transfer.
        const QString id = rig.send();
        rig.user.rights = c.rights;
        rig.user.userId = c.userId;
        EXPECT_EQ(test::errorOf([&] { rig.send(); }), "You do not have permission to adjust stock.");
        EXPECT_EQ(test::errorOf([&] { rig.repo.receiveTransfer(id); }), "You do not have permission to adjust stock.");
        EXPECT_EQ(test::countRows(rig.db, "stock_transfers"), 1);
        EXPECT_EQ(rig.header(id)["status"], "in_transit");
    }
}

TEST(StockTransfers, AFailingLineRollsTheWholeTransferBack) {
    TransferRig rig;
    Product broken = TransferRig::product(QString(), "No id");  // product_id is NOT NULL
    // The good line comes before the broken one, so a transfer that wrote as it went would leave a
    // header and an item behind without the rollback.
    EXPECT_NE(test::errorOf([&] {
                  rig.repo.createTransfer("MAIN", {{TransferRig::product("p1", "Soap"), 1}, {broken, 1}}, "NORTH");
              }),
              "");
    EXPECT_EQ(test::countRows(rig.db, "stock_transfers"), 0);
    EXPECT_EQ(test::countRows(rig.db, "stock_transfer_items"), 0);
    EXPECT_FALSE(rig.db.inTransaction());
}

TEST(StockTransfers, TheListCarriesEachTransfersItemsNewestFirst) {
    TransferRig rig;
    EXPECT_TRUE(rig.repo.transfers().isEmpty());
    const QString first = rig.send();
    // Without this step both transfers would carry the same time, and newest first would not
    // settle their order.
    rig.clock.advance(std::chrono::seconds(1));
    // A transfer without lines is accepted, and it must still be listed, with an empty item list,
    // rather than drop out for want of items.
    const QString empty = rig.repo.createTransfer("MAIN", {}, "NORTH");
    const auto list = rig.repo.transfers();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]["id"], empty);
    EXPECT_TRUE(list[0]["items"].toList().isEmpty());
    EXPECT_EQ(list[1]["id"], first);
    ASSERT_EQ(list[1]["items"].toList().size(), 2);
    EXPECT_DOUBLE_EQ(list[1]["items"].toList()[1].toMap()["quantity"].toDouble(), 3.5);
    EXPECT_EQ(rig.repo.transfer(first)->value("items").toList().size(), 2);
    EXPECT_FALSE(rig.repo.transfer("missing").has_value());
}

TEST(StockTransfers, PushesTheTransferAndItsReceiptWithTheirBodies) {
    TransferRig rig(true);
    auto& fake = *rig.backend;
    const QString id = rig.send();
    auto created = rig.sync->pushCreate(id);
    ASSERT_TRUE(test::waitUntil([&] { return created.isFinished(); }));
    EXPECT_TRUE(created.result());
    ASSERT_EQ(fake.calls(), QStringList{"POST /api/v1/inventory/transfers"});
    const QJsonObject body = fake.backend.requests().first().json();
    EXPECT_EQ(fake.backend.requests().first().authorization, "Bearer tok-1");
    EXPECT_EQ(body["id"], id);
    EXPECT_EQ(body["reference"], rig.header(id)["reference"].toString());
    EXPECT_EQ(body["from_branch_id"], "MAIN");
    EXPECT_EQ(body["to_branch_id"], "NORTH");
    EXPECT_EQ(body["notes"], "");
    const QJsonArray items = body["items"].toArray();
    ASSERT_EQ(items.size(), 2);
    // `QJsonObject::keys()` returns sorted names, so the expected list is alphabetical. Comparing
    // the whole list also fails when a further column slips into the body.
    EXPECT_EQ(items[0].toObject().keys(), (QStringList{"id", "product_id", "product_name", "quantity",
                                                       "received_quantity", "stock_transfer_id", "unit"}));
    EXPECT_EQ(rig.header(id)["sync_status"], "synced");

    // Receiving sets the transfer back to pending, so the "synced" found at the end comes from the
    // second push and not from the first.
    rig.repo.receiveTransfer(id);
    auto received = rig.sync->pushReceive(id);
    ASSERT_TRUE(test::waitUntil([&] { return received.isFinished(); }));
    EXPECT_EQ(fake.calls().last(), "POST /api/v1/inventory/transfers/" + id + "/receive");
    const QJsonArray got = fake.backend.requests().last().json()["items"].toArray();
    ASSERT_EQ(got.size(), 2);
    EXPECT_DOUBLE_EQ(got[1].toObject()["received_quantity"].toDouble(), 3.5);
    EXPECT_EQ(rig.header(id)["sync_status"], "synced");
}

TEST(StockTransfers, NothingIsSentWithSyncOffOrWithoutATokenAndSyncPendingRetries) {
    for (const char* why : {"sync off", "no token", "backend fails", "plain http"}) {
        SCOPED_TRACE(why);
        TransferRig rig(true);
        auto& fake = *rig.backend;
        if (QLatin1String(why) == QLatin1String("sync off")) fake.syncOn = false;
        // Refused by the envelope before any request: the token never travels unencrypted.
        if (QLatin1String(why) == QLatin1String("plain http")) fake.endpoint = "http://pos.shop-test.ph";
        if (QLatin1String(why) == QLatin1String("no token")) fake.session.saveBackendAuthToken("");
        if (QLatin1String(why) == QLatin1String("backend fails")) fake.answer(500);
        const QString sent = rig.send();
        auto pushed = rig.sync->pushCreate(sent);
        ASSERT_TRUE(test::waitUntil([&] { return pushed.isFinished(); }));
        EXPECT_FALSE(pushed.result());
        // Only the failing backend sees a request; the other three causes stop the push before
        // anything goes out. The outcome is the same for all: the result is false and the transfer
        // stays pending.
        EXPECT_EQ(fake.backend.requests().size(), QLatin1String(why) == QLatin1String("backend fails") ? 1 : 0);
        EXPECT_EQ(rig.header(sent)["sync_status"], "pending");

        // A second transfer received before any push goes only the receive way.
        rig.clock.advance(std::chrono::seconds(1));
        const QString received = rig.send();
        rig.repo.receiveTransfer(received);
        // Undoes all the causes at once, whichever one this round had set, and clears the recorded
        // requests so that the list below shows only the retry.
        fake.syncOn = true;
        fake.endpoint.clear();
        fake.session.saveBackendAuthToken("tok-1");
        fake.backend.clearRequests();
        fake.backend.setHandler(
            [](const test::LoopbackBackend::Request&) { return test::LoopbackBackend::Reply::json(200, {}); });
        auto all = rig.sync->syncPending();
        ASSERT_TRUE(test::waitUntil([&] { return all.isFinished(); }));
        EXPECT_EQ(fake.calls(), (QStringList{"POST /api/v1/inventory/transfers",
                                             "POST /api/v1/inventory/transfers/" + received + "/receive"}));
        EXPECT_EQ(test::countRows(rig.db, "stock_transfers", "sync_status = 'pending'"), 0);
    }
}

TEST(StockTransfers, TransferIdsArePercentEncodedInThePath) {
    TransferRig rig(true);
    rig.ids = 0;
    StockTransferRepository odd{
        {.db = rig.db, .user = &rig.user, .uuid = [] { return QStringLiteral("a/b?c"); }, .clock = &rig.clock}};
    // This second repository shares the rig's database, so the rig's own sync finds the transfer
    // stored here. Its fixed id holds a slash and a question mark; sent unencoded, the question
    // mark would end the path after "a/b" and turn "c/receive" into a query.
    odd.createTransfer("MAIN", {}, "NORTH");
    auto received = rig.sync->pushReceive("a/b?c");
    ASSERT_TRUE(test::waitUntil([&] { return received.isFinished(); }));
    // The server shows the path decoded: "?" stayed inside it, so it was sent encoded.
    EXPECT_EQ(rig.backend->calls().join("|").toStdString(), "POST /api/v1/inventory/transfers/a/b?c/receive");
}
