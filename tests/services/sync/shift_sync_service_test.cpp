// The push of cashier shifts and the mapping of received shifts.
#include <gtest/gtest.h>

#include "services/sync/shift_sync_service.h"
#include "support/sync_rig.h"

using namespace qpos;
using test::LoopbackBackend;

namespace {

struct ShiftPushRig : test::SyncRig {
    // The opening time also serves as creation and update time, so a later change of updated_at
    // marks the row as altered.
    void shift(const QString& id, const QString& openedAt, const QString& status = QStringLiteral("pending")) {
        db().execute(QStringLiteral("INSERT INTO cashier_shifts (id, cashier_user_id, cashier_name, device_id, "
                                    "device_name, opened_at, sync_status, created_at, updated_at) VALUES "
                                    "(?, 'u-1', 'Carla', 'dev-1', 'Front', ?, ?, ?, ?)"),
                     {id, openedAt, status, openedAt, openedAt});
    }
    // Joins the shifts of all requests into one list in the order of arrival, so that the order
    // can be checked across the limits of the batches.
    QStringList sentIds() const {
        QStringList ids;
        for (const auto& r : backend.requests())
            for (const QJsonValue& s : r.json().value("cashier_shifts").toArray())
                ids << s.toObject().value("id").toString();
        return ids;
    }
    // The NULL test is needed because in SQL a comparison of NULL with 'synced' is not true, and
    // such a row would be missed.
    int unsynced() {
        return db()
            .instance()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM cashier_shifts WHERE sync_status IS NULL "
                                   "OR sync_status != 'synced'"))
            .toInt();
    }
    // The push is called directly by the tests; it shares the database, session and backend of the
    // base rig.
    ShiftSyncService push{{.db = db(), .api = api, .access = access, .contexts = contexts}};
};

}  // namespace

TEST(ShiftSyncService, EveryUnsyncedShiftTravelsEarliestFirstInBatchesOf500) {
    ShiftPushRig rig;
    rig.loosenTable("cashier_shifts");
    rig.backend.route("POST", "/api/sync/push", LoopbackBackend::Reply::json(200, {{"success", true}}));
    // One transaction around some 1200 inserts spares a commit for each row.
    rig.db().transaction([&] {
        // Each step goes back one minute, from midnight of 1 January for s0 to 03:58 of 31
        // December for s1202. The shift "old" at 08:00 lies within that span, so only its status
        // can keep it out.
        for (int i = 0; i < 1203; ++i)
            // Inserted latest first, so the order sent is not the order stored.
            rig.shift(QStringLiteral("s%1").arg(i),
                      QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addSecs(-60 * i).toString("yyyy-MM-dd'T'HH:mm:ss.zzz"));
        rig.shift("old", "2024-12-31T08:00:00.000", "synced");
        rig.shift("null", "2025-02-01T08:00:00.000");
    });
    // The helper binds a text as status, so the NULL is set afterwards. NULL must count as not yet
    // sent.
    rig.db().execute("UPDATE cashier_shifts SET sync_status = NULL WHERE id = 'null'");
    // 1203 numbered shifts and "null" make 1204, sent as 500, 500 and 204.
    EXPECT_EQ(rig.await(rig.push.pushPendingCashierShifts()), 1204);
    ASSERT_EQ(rig.backend.requests().size(), 3);
    EXPECT_EQ(rig.backend.requests().at(0).json().value("cashier_shifts").toArray().size(), 500);
    EXPECT_EQ(rig.backend.requests().at(2).json().value("cashier_shifts").toArray().size(), 204);
    const QStringList ids = rig.sentIds();
    EXPECT_FALSE(ids.contains("old"));
    // It was opened in February, later than all the others, so it closes the last batch.
    EXPECT_EQ(ids.last(), "null");
    // The opening times are all different, which leaves exactly one right order to compare with.
    const auto ordered = rig.db().rawQuery("SELECT id FROM cashier_shifts WHERE id != 'old' ORDER BY opened_at");
    QStringList expected;
    for (const auto& r : ordered) expected << r.value("id").toString();
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(rig.unsynced(), 0);
    // Nothing left: the next run sends nothing.
    EXPECT_EQ(rig.await(rig.push.pushPendingCashierShifts()), 0);
    // Still three: an empty selection must not lead to a request with an empty list.
    EXPECT_EQ(rig.backend.requests().size(), 3);
}

// A failed push must leave the shift as it was, so that a later run finds it again. The same
// request shows which keys the body has.
TEST(ShiftSyncService, TheBodyLeavesOutABlankTenantAndAFailureChangesNothing) {
    ShiftPushRig rig;
    rig.shift("s1", "2025-01-06T08:00:00.000");
    rig.session.saveBackendLoginContext({}, QStringLiteral(" "), QStringLiteral("store-7"), {}, std::nullopt, {});
    rig.backend.setHandler([](const LoopbackBackend::Request&) { return LoopbackBackend::Reply::json(503, {}); });
    // Unlike a run with nothing to send, which gives 0, a refused request ends the run as a
    // failure with a message.
    EXPECT_FALSE(rig.awaitFailure(rig.push.pushPendingCashierShifts()).isEmpty());
    EXPECT_EQ(rig.unsynced(), 1);
    const QByteArray body = rig.backend.requests().first().body;
    // The blank tenant is left out altogether instead of being sent as an empty text, and the
    // store code comes after the shifts.
    EXPECT_EQ(test::SyncRig::memberOrder(body), (QStringList{"store_id", "device_id", "cashier_shifts", "store_code"}));
    EXPECT_EQ(rig.backend.requests().first().json().value("store_code").toString(), "MAIN");

    // Sync off or no token: nothing is sent.
    rig.backend.clearRequests();
    rig.setSettings(rig.backend.endpoint(), false);
    EXPECT_EQ(rig.await(rig.push.pushPendingCashierShifts()), 0);
    // Sync is switched on again so that only the missing token can stop the second attempt.
    rig.setSettings(rig.backend.endpoint(), true);
    rig.session.saveBackendAuthToken({});
    EXPECT_EQ(rig.await(rig.push.pushPendingCashierShifts()), 0);
    EXPECT_TRUE(rig.backend.requests().isEmpty());
}

TEST(ShiftSyncService, AShiftChangedWhileOnTheWayIsSentAgain) {
    ShiftPushRig rig;
    rig.shift("s1", "2025-01-06T08:00:00.000");
    int calls = 0;
    rig.backend.setHandler([&](const LoopbackBackend::Request&) {
        // Only the first answer is preceded by a change. If each one were, the run would find the
        // shift unsynced again every time.
        if (++calls == 1)
            rig.db().execute(
                "UPDATE cashier_shifts SET transaction_count = 4, updated_at = "
                "'2025-01-06T09:00:00.000', sync_status = 'pending' WHERE id = 's1'");
        return LoopbackBackend::Reply::json(200, {});
    });
    // One shift, counted twice: the changed row was still pending after the first request, and the
    // same run sent it again.
    EXPECT_EQ(rig.await(rig.push.pushPendingCashierShifts()), 2);
    EXPECT_EQ(calls, 2);
    // The second request has to carry the new count, which shows that the row was read again and
    // not resent from memory.
    EXPECT_EQ(rig.backend.requests()
                  .at(1)
                  .json()
                  .value("cashier_shifts")
                  .toArray()
                  .at(0)
                  .toObject()
                  .value("transaction_count")
                  .toInt(),
              4);
    // Nothing changed the row during the second request, so this time the mark holds and the run
    // comes to its end.
    EXPECT_EQ(rig.unsynced(), 0);
}

// Received shifts may use other key names than the local table. Each case gives a few keys and
// checks one column of the row made from them.
TEST(ShiftSyncService, AReceivedShiftMapsToALocalRow) {
    // The time is handed in as a fixed text, so the column that falls back to it can be compared
    // exactly.
    const QString now = QStringLiteral("2025-03-01T10:00:00.000");
    // Where two keys could fill a column, one has precedence: a closing cash of 10 wins over an
    // actual cash of 20. Numbers and texts are read differently: the number 3.9 gives a count of
    // 3, the text "3.9" gives 0, and " 7 " gives 7. An amount with a thousands comma gives 0.
    const struct {
        const char* name;
        QVariantMap received;
        const char* column;
        QVariant expected;
    } cases[] = {
        {"actual cash is the closing cash", {{"id", "a"}, {"actual_cash", 950.5}}, "closing_cash", 950.5},
        {"closing cash first", {{"closing_cash", 10}, {"actual_cash", 20}}, "closing_cash", 10},
        {"no closing cash", {{"id", "a"}}, "closing_cash", QVariant()},
        {"variance is the difference", {{"variance", -12.25}}, "difference_amount", -12.25},
        {"difference before variance", {{"difference", 3}, {"variance", 9}}, "difference_amount", 3.0},
        {"no status", {{"id", "a"}}, "status", "open"},
        {"count truncated", {{"transaction_count", 3.9}}, "transaction_count", 3},
        {"count text", {{"transaction_count", " 7 "}}, "transaction_count", 7},
        {"count word", {{"transaction_count", "many"}}, "transaction_count", 0},
        {"count text with decimals", {{"transaction_count", "3.9"}}, "transaction_count", 0},
        {"opened from created", {{"created_at", "2025-01-01T08:00:00.000"}}, "opened_at", "2025-01-01T08:00:00.000"},
        {"opened now", {{"id", "a"}}, "opened_at", now},
        {"cashier id", {{"cashier_id", "u-9"}}, "cashier_user_id", "u-9"},
        {"cash sales", {{"cash_sales", "1,200.50"}}, "cash_sales_total", 0.0},
        {"cash sales text", {{"cash_sales", "1200.5"}}, "cash_sales_total", 1200.5},
        {"notes", {{"notes", "short"}}, "closing_notes", "short"},
        {"received synced", {{"sync_status", "pending"}}, "sync_status", "synced"},
        {"closed at absent", {{"id", "a"}}, "closed_at", QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap row = ShiftSyncService::cashierShiftSyncPayload(c.received, now);
        // The row has all 23 columns however little was received, so absent values are present as
        // null instead of lacking their key.
        EXPECT_EQ(row.size(), 23);
        const QVariant got = row.value(QLatin1String(c.column));
        // Null has to be tested first, as it would otherwise be compared as an empty text. Doubles
        // are compared as numbers and everything else by its text, so an expected 3 also matches a
        // count stored in another integer type.
        if (c.expected.isNull())
            EXPECT_TRUE(got.isNull()) << got.toString().toStdString();
        else if (c.expected.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(got.toDouble(), c.expected.toDouble());
        else
            EXPECT_EQ(got.toString(), c.expected.toString());
    }
}
