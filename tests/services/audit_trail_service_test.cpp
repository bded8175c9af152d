/*
 * Exercises the service that appends audit rows, searches them and keeps the retention policy.
 * Recording cleans up its input, redacts secrets and writes a row to audit_logs plus a pending
 * mirror in offline_audit_logs, both inside whatever transaction the caller has open. Database
 * triggers then refuse edits and deletes, so a row has to be right when it is inserted. The search
 * test therefore inserts its rows with plain SQL, which lets it choose their timestamps and flags.
 */
#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "services/audit_trail_service.h"
#include "support/auth_fixture.h"
#include "support/qt_printers.h"
#include "utils/app_error.h"

using namespace qpos;
using test::countRows;

namespace {

struct AuditTest : ::testing::Test {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    AuditTrailService audit{db};
    void SetUp() override { test::ensureAuthTables(db); }

    // Returns the message of the failure, or a marker text when the statement succeeds, so an edit
    // that slips through fails the comparison. Exceptions of other types pass through.
    QString errorOf(const QString& sql) {
        try {
            db.execute(sql);
        } catch (const AppError& e) {
            return e.message();
        }
        return QStringLiteral("no error");
    }
};

}  // namespace

TEST_F(AuditTest, RecordNormalisesAndStoresDefaults) {
    AuditRecordOptions o;
    // A blank name counts as no name and becomes "System", while the reason keeps its spaces.
    // Action and module are trimmed, then set to upper and lower case.
    o.userName = "   ";
    o.reason = "  spaced  ";
    const AuditLog log = audit.record("  shift_open ", " Shift ", o);
    EXPECT_EQ(log.action, "SHIFT_OPEN");
    const auto rows = db.query("audit_logs");
    ASSERT_EQ(rows.size(), 1);
    const auto& r = rows.first();
    EXPECT_EQ(r.value("action").toString(), "SHIFT_OPEN");
    EXPECT_EQ(r.value("module").toString(), "shift");
    EXPECT_EQ(r.value("user_name").toString(), "System");
    EXPECT_EQ(r.value("status").toString(), "success");
    EXPECT_EQ(r.value("before_value").toString(), "");
    EXPECT_EQ(r.value("reason").toString(), "  spaced  ");
    EXPECT_EQ(r.value("is_security_event").toInt(), 0);
    EXPECT_EQ(r.value("is_archived").toInt(), 0);
    EXPECT_EQ(r.value("application_version").toString(), "1.0.1+2");
    EXPECT_TRUE(QRegularExpression("^AUD-\\d+-[0-9a-f]{8}$").match(r.value("audit_id").toString()).hasMatch());
    // Fixed width down to the millisecond makes text order the same as time order, which the range
    // filter and newest-first sorting rely on.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")
                    .match(r.value("created_at").toString())
                    .hasMatch());
    // The mirror has an id of its own and points back to the audit row through source_audit_id.
    const auto mirror = db.query("offline_audit_logs");
    ASSERT_EQ(mirror.size(), 1);
    EXPECT_EQ(mirror.first().value("source_audit_id").toString(), log.auditId);
    EXPECT_EQ(mirror.first().value("status").toString(), "pending");
    EXPECT_TRUE(mirror.first().value("audit_id").toString().startsWith("OFF-AUD-"));
    // The returned object must match the stored row field for field, so callers can use it without
    // reading the row again.
    EXPECT_EQ(AuditLog::fromMap(r).toMap(), log.toMap());
}

TEST_F(AuditTest, EmptyMapIsStoredAsObjectAndIdsDiffer) {
    AuditRecordOptions o;
    // A map that is set but empty is stored as {}, which keeps it apart from a value that was not
    // given and is stored as empty text.
    o.beforeValue = QVariantMap{};
    const AuditLog a = audit.record("A", "m", o);
    const AuditLog b = audit.record("A", "m", o);
    EXPECT_EQ(a.beforeValue, "{}");
    EXPECT_EQ(a.afterValue, "");
    // Identical input recorded back to back must still get distinct ids.
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a.auditId, b.auditId);
    EXPECT_EQ(countRows(db, "offline_audit_logs"), 2);
}

TEST_F(AuditTest, SecretsNeverReachTheTrail) {
    AuditRecordOptions o;
    // Keys are matched without regard to case and inside longer names, so PIN, pin_hash and
    // accessToken are all caught. The walk goes into nested maps and into maps held in lists. The
    // key stays and its value is replaced, so a reader still sees that the field was present.
    o.beforeValue = QVariantMap{{"username", "ana"},
                                {"Password", "pbkdf2_sha256:1:a:b"},
                                {"PIN", "1234"},
                                {"nested", QVariantMap{{"pin_hash", "x"}, {"accessToken", "t"}, {"role", "cashier"}}},
                                {"list", QVariantList{QVariantMap{{"client_secret", "s"}, {"keep", 1}}}},
                                {"offline_credential_hash", "h"}};
    const AuditLog log = audit.record("EDIT_USER", "security", o);
    const QJsonObject before = QJsonDocument::fromJson(log.beforeValue.toUtf8()).object();
    EXPECT_EQ(before.value("username").toString(), "ana");
    EXPECT_EQ(before.value("Password").toString(), "[redacted]");
    EXPECT_EQ(before.value("PIN").toString(), "[redacted]");
    EXPECT_EQ(before.value("offline_credential_hash").toString(), "[redacted]");
    const QJsonObject nested = before.value("nested").toObject();
    EXPECT_EQ(nested.value("pin_hash").toString(), "[redacted]");
    EXPECT_EQ(nested.value("accessToken").toString(), "[redacted]");
    EXPECT_EQ(nested.value("role").toString(), "cashier");
    const QJsonObject item = before.value("list").toArray().at(0).toObject();
    EXPECT_EQ(item.value("client_secret").toString(), "[redacted]");
    EXPECT_EQ(item.value("keep").toInt(), 1);
    // Searching the raw text catches a PIN left somewhere the lookups by key would miss.
    EXPECT_FALSE(log.beforeValue.contains("1234"));
}

TEST_F(AuditTest, RecordInsideARolledBackTransactionLeavesNothing) {
    EXPECT_THROW(db.transaction([&] {
        audit.record("SALE_CREATED", "sales");
        // The row is visible inside the transaction, so the zero counts afterwards come from the
        // rollback and not from a record that was never written.
        EXPECT_EQ(countRows(db, "audit_logs"), 1);
        throw AppError::plain("checkout failed");
    }),
                 AppError);
    EXPECT_EQ(countRows(db, "audit_logs"), 0);
    EXPECT_EQ(countRows(db, "offline_audit_logs"), 0);

    // The same call in a transaction that returns normally is kept, in both tables.
    db.transaction([&] { audit.record("SALE_CREATED", "sales"); });
    EXPECT_EQ(countRows(db, "audit_logs"), 1);
    EXPECT_EQ(countRows(db, "offline_audit_logs"), 1);
}

TEST_F(AuditTest, TriggersRefuseUpdatesAndDeletes) {
    AuditRecordOptions o;
    o.reason = "original";
    // A row must exist first: SQLite triggers fire per affected row, so on an empty table both
    // statements would succeed.
    audit.record("X", "m", o);
    // The trigger's text is the failure's sentence exactly; the engine's words and the statement go to the log.
    EXPECT_EQ(errorOf("UPDATE audit_logs SET reason = 'changed'"), "Audit logs are immutable and cannot be edited.");
    EXPECT_EQ(errorOf("DELETE FROM audit_logs"), "Audit logs are immutable and cannot be deleted.");
    EXPECT_EQ(db.query("audit_logs").first().value("reason").toString(), "original");
    // Inserting must still work, since the triggers block changes to rows and not the growth of
    // the log.
    audit.record("Y", "m");
    EXPECT_EQ(countRows(db, "audit_logs"), 2);
}

TEST_F(AuditTest, WithoutAnOpenDatabaseEveryOperationFails) {
    // Constructed but not opened. Recording, searching and setting the policy must raise the error
    // rather than return an empty result that looks like an empty trail.
    AppDatabase closed(QStringLiteral("/nonexistent/never-opened.db"));
    AuditTrailService a(closed);
    for (const auto& op : std::vector<std::function<void()>>{[&] { a.record("X", "m"); }, [&] { a.search(); },
                                                             [&] { a.setRetentionPolicy("forever"); }}) {
        try {
            op();
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), "Database has not been initialized");
        }
    }
}

TEST_F(AuditTest, SearchFiltersAndLimits) {
    int minute = 0;
    auto add = [&](const QString& action, const QString& module, const QString& status, bool security,
                   const QString& reference = {}) {
        // Rows lie one minute apart in the order they are added, with the minute padded to two
        // digits: 3 gives 10:03.
        const QString at = QStringLiteral("2025-03-01T10:%1:00.000").arg(minute++, 2, 10, QLatin1Char('0'));
        db.execute(
            "INSERT INTO audit_logs (id, audit_id, action, module, status, is_security_event, "
            "reference_number, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            bindableList({QUuid::createUuid().toString(), QUuid::createUuid().toString(), action, module, status,
                          security ? 1 : 0, reference, at}));
    };
    add("SALE_CREATED", "sales", "success", false, "INV-0001");
    add("LOGIN_FAILED", "security", "failed", true);
    add("LOGIN_SUCCESS", "authentication", "success", false);
    add("INVALID_PIN", "security", "denied", true);

    AuditLogFilter f;
    EXPECT_EQ(audit.search(f).size(), 4);
    EXPECT_EQ(audit.search(f).first().action, "INVALID_PIN");
    // The module filter is trimmed and ignores case, so this matches "sales".
    f.module = "  Sales ";
    EXPECT_EQ(audit.search(f).size(), 1);
    f = {};
    // Matches the reference INV-0001 whatever the case; the dash keeps INVALID_PIN out.
    f.searchText = "inv-00";
    EXPECT_EQ(audit.search(f).size(), 1);
    f.searchText = "login";
    EXPECT_EQ(audit.search(f).size(), 2);
    f = {};
    // Filters combine: two rows are security events, and the failed status leaves one of them.
    f.securityEventsOnly = true;
    f.status = "failed";
    ASSERT_EQ(audit.search(f).size(), 1);
    EXPECT_EQ(audit.search(f).first().action, "LOGIN_FAILED");
    f = {};
    // Both ends are included: the rows at 10:01 and 10:02 are found, those at 10:00 and 10:03 are
    // not.
    f.from = QDateTime::fromString("2025-03-01T10:01:00.000", Qt::ISODateWithMs);
    f.to = QDateTime::fromString("2025-03-01T10:02:00.000", Qt::ISODateWithMs);
    EXPECT_EQ(audit.search(f).size(), 2);

    // 4 + 497 makes 501 rows, one over the limit of 500. The row to fall out must be the oldest,
    // SALE_CREATED at 10:00.
    for (int i = 0; i < 497; ++i) add("BULK", "sales", "success", false);
    const auto newest = audit.search({});
    EXPECT_EQ(newest.size(), 500);
    EXPECT_EQ(std::count_if(newest.begin(), newest.end(), [](const AuditLog& l) { return l.action == "SALE_CREATED"; }),
              0);
}

TEST_F(AuditTest, RetentionAcceptsOnlyKnownPolicies) {
    // Pairs of the given policy and the one read back. An unknown or empty policy becomes
    // "forever" without an error. Each of those follows a valid policy, so the result also shows
    // that the earlier setting is not simply kept.
    const std::pair<const char*, const char*> cases[] = {
        {"3_years", "3_years"}, {"2_years", "forever"}, {"1_year", "1_year"}, {"", "forever"}, {"5_years", "5_years"}};
    for (const auto& [given, stored] : cases) {
        audit.setRetentionPolicy(given);
        EXPECT_EQ(audit.retentionPolicy(), stored) << given;
    }
}
