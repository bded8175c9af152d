// The push of stock movements, batch and one manual movement at once.
#include <gtest/gtest.h>

#include "models/stock_movement.h"
#include "services/offline_compliance_service.h"
#include "services/sync/stock_movement_sync.h"
#include "support/sync_rig.h"

using namespace qpos;
using test::LoopbackBackend;

namespace {

// The offline tables are ensured before a test adds its first movement, since the push is given
// the offline service as well.
struct StockPushRig : test::SyncRig {
    StockPushRig() { db().ensureOfflineComplianceSchema(); }

    void movement(const QString& id, const QString& type, const QString& note,
                  const QVariant& status = QStringLiteral("pending")) {
        // The seconds are padded to two digits, so movements get 09:00:01.000, 09:00:02.000 and so
        // on, and their times follow the order in which they were added.
        db().execute(QStringLiteral("INSERT INTO stock_movements (id, product_id, product_name, type, quantity, note, "
                                    "created_at, sync_status) VALUES (?, 'p-1', 'Tea', ?, 2, ?, ?, 'pending')"),
                     {id, type, note, QStringLiteral("2025-01-06T09:00:%1.000").arg(++n, 2, 10, QLatin1Char('0'))});
        // A null status asks for SQL NULL in the column, which the insert above cannot give
        // because it writes 'pending' itself.
        if (status.isNull())
            db().execute(QStringLiteral("UPDATE stock_movements SET sync_status = NULL WHERE id = ?"), {id});
    }
    // A movement that does not exist gives an empty text, which matches none of the marks.
    QString status(const QString& id) {
        return db()
            .rawQuery(QStringLiteral("SELECT sync_status FROM stock_movements WHERE id = ?"), {id})
            .value(0)
            .value(QStringLiteral("sync_status"))
            .toString();
    }
    int synced() {
        return db()
            .instance()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM stock_movements WHERE sync_status = "
                                   "'synced'"))
            .toInt();
    }

    int n = 0;
    OfflineComplianceService offline{{.db = db()}};
    // Declared last because it takes the address of the offline service above it.
    StockMovementSync push{{.db = db(), .api = api, .access = access, .contexts = contexts, .offline = &offline}};
};

}  // namespace

// Stock that left through a sale needs no request of its own. Such movements are known by their
// type and the start of their note, and are marked at once.
TEST(StockMovementSync, ASalesOwnStockOutsAreSettledWithoutARequest) {
    StockPushRig rig;
    rig.movement("m1", "stock_out", "Sold via INV-1");
    // Capitals and surrounding blanks must not matter, nor what follows the invoice number.
    rig.movement("m2", " STOCK_OUT ", "  sold via INV-2 as component");
    // The count includes settled movements, so it can be 2 although nothing was sent.
    EXPECT_EQ(rig.await(rig.push.syncStockMovements()), 2);
    EXPECT_TRUE(rig.backend.requests().isEmpty());
    EXPECT_EQ(rig.synced(), 2);
}

TEST(StockMovementSync, OnlyOtherMovementsAreSentAndAllAreMarkedOnce) {
    StockPushRig rig;
    rig.loosenTable("stock_movements");
    rig.session.saveBackendLoginContext({}, QStringLiteral("tenant-1"), QString(), {}, std::nullopt, {});
    rig.movement("m1", "stock_out", "Sold via INV-1");
    rig.movement("m2", "stock_out", "Sold via");             // no blank after the words: sent
    rig.movement("m3", "stock_in", "Delivery", QVariant());  // NULL counts as pending
    rig.movement("m4", "adjustment", "Count");
    rig.db().execute("UPDATE stock_movements SET sync_status = 'synced' WHERE id = 'm4'");
    rig.backend.route("POST", "/api/sync/stock-movements", LoopbackBackend::Reply::json(200, {{"success", true}}));
    // Three movements are done with: m1 without being sent, m2 and m3 by the request. m4 was
    // already synced and is not counted.
    EXPECT_EQ(rig.await(rig.push.syncStockMovements()), 3);
    ASSERT_EQ(rig.backend.requests().size(), 1);
    const QByteArray body = rig.backend.requests().first().body;
    // The tenant is set and the store id is empty, so only the tenant has a key in the body.
    EXPECT_EQ(test::SyncRig::memberOrder(body),
              (QStringList{"device_id", "tenant_id", "stock_movements", "store_code"}));
    EXPECT_EQ(test::SyncRig::memberOrder(body, "/stock_movements/0"),
              (QStringList{"id", "product_id", "product_name", "type", "quantity", "note", "created_at", "sync_status",
                           "last_synced_at"}));
    const QJsonArray sent = rig.backend.requests().first().json().value("stock_movements").toArray();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).toObject().value("id").toString(), "m2");
    EXPECT_EQ(sent.at(1).toObject().value("id").toString(), "m3");
    // All four rows, as m4 had its mark from the start.
    EXPECT_EQ(rig.synced(), 4);
    // Nothing left: no second request.
    EXPECT_EQ(rig.await(rig.push.syncStockMovements()), 0);
    EXPECT_EQ(rig.backend.requests().size(), 1);
}

// The run has one movement that needs no request and one that does. When the request fails,
// neither is marked, and a redirect counts as a failure too.
TEST(StockMovementSync, AFailedRequestChangesNoRow) {
    for (int status : {500, 401, 301}) {
        SCOPED_TRACE(status);
        StockPushRig rig;
        rig.movement("m1", "stock_out", "Sold via INV-1");
        rig.movement("m2", "stock_in", "Delivery");
        rig.backend.setHandler(
            [status](const LoopbackBackend::Request&) { return LoopbackBackend::Reply::json(status, {}); });
        // A refused batch gives a count of 0 and not a failed future, so the caller learns of it
        // only through the count.
        EXPECT_EQ(rig.await(rig.push.syncStockMovements()), 0);
        EXPECT_EQ(rig.synced(), 0);
    }
}

// SQLite allows 32766 bound values in a statement by default, so 40000 ids cannot go into one
// list. The marking has to divide them without losing any.
TEST(StockMovementSync, FortyThousandMovementsAreMarkedPastTheParameterLimit) {
    StockPushRig rig;
    QStringList ids;
    rig.db().transaction([&] {
        for (int i = 0; i < 40000; ++i) {
            const QString id = QStringLiteral("m%1").arg(i);
            ids << id;
            rig.db().execute(
                QStringLiteral("INSERT INTO stock_movements (id, product_id, product_name, type, quantity, "
                               "note, created_at) VALUES (?, 'p', 'P', 'stock_in', 1, '', '2025')"),
                {id});
        }
    });
    // Called directly, so no request or selection takes part and the number of ids is exactly
    // known.
    rig.push.markStockMovementsSynced(ids);
    EXPECT_EQ(rig.synced(), 40000);
}

TEST(StockMovementSync, AManualMovementIsPushedAtOnceWithOneRefreshAndOneRetry) {
    StockPushRig rig;
    // Without a stored refresh token there would be nothing to exchange for a new bearer token
    // after the 401.
    rig.session.saveBackendRefreshToken(QStringLiteral("r-1"));
    rig.movement("m1", "adjustment", "Count");
    // The movement repeats the values of the row m1, including its time: the first row of a rig
    // gets 09:00:01.
    StockMovement m{.id = "m1",
                    .productId = "p-1",
                    .productName = "Tea",
                    .type = "adjustment",
                    .quantity = 2,
                    .note = "Count",
                    .createdAt = "2025-01-06T09:00:01.000"};
    int pushes = 0;
    rig.backend.setHandler([&](const LoopbackBackend::Request& r) {
        if (r.path == "/api/auth/refresh")
            return LoopbackBackend::Reply::json(200, {{"data", QJsonObject{{"token", "fresh"}}}});
        // Requests to the refresh path have returned above, so this counts the pushes alone.
        ++pushes;
        if (r.authorization == "Bearer fresh") return LoopbackBackend::Reply::json(200, {{"success", true}});
        return LoopbackBackend::Reply::json(401, {{"message", "Unauthenticated."}});
    });
    EXPECT_TRUE(rig.await(rig.push.pushMovement(m)));
    // One push with the old token, answered with 401, and one with "fresh", which is taken.
    EXPECT_EQ(pushes, 2);
    EXPECT_EQ(rig.status("m1"), "synced");
    const auto first = rig.requestsTo("/api/sync/stock-movements").first();
    // A single movement travels as a flat object, without a list around it and without product
    // name, sync mark or device id.
    EXPECT_EQ(test::SyncRig::memberOrder(first.body),
              (QStringList{"id", "product_id", "type", "quantity", "note", "created_at", "store_code"}));
    EXPECT_EQ(first.json().value("store_code").toString(), "MAIN");

    // A second refusal after the refresh leaves the row pending; no third try.
    rig.movement("m2", "adjustment", "Count");
    // Only the id changes; the push marks the row by it, so the status of m2 is the one to watch.
    m.id = "m2";
    pushes = 0;
    rig.backend.setHandler([&](const LoopbackBackend::Request& r) {
        // This answer has the token at the top level, whereas the one above had it inside "data".
        // Either form has to be understood.
        if (r.path == "/api/auth/refresh") return LoopbackBackend::Reply::json(200, {{"token", "again"}});
        ++pushes;
        return LoopbackBackend::Reply::json(401, {{"message", "Unauthenticated."}});
    });
    EXPECT_FALSE(rig.await(rig.push.pushMovement(m)));
    // Two again, though the refresh succeeded: a second 401 ends the attempt instead of starting
    // another refresh.
    EXPECT_EQ(pushes, 2);
    EXPECT_EQ(rig.status("m2"), "pending");

    // Sync off: no request at all.
    rig.setSettings(rig.backend.endpoint(), false);
    // Earlier requests are dropped so that the empty list below speaks for this call only.
    rig.backend.clearRequests();
    EXPECT_FALSE(rig.await(rig.push.pushMovement(m)));
    EXPECT_TRUE(rig.backend.requests().isEmpty());
}
