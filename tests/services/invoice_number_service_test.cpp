/*
 * Checks how invoice numbers are formatted, reserved, marked and reported, and who may change the
 * series they come from. A reservation picks the series for the device, moves its counter past
 * numbers already taken and logs the result; marking then turns the log row to used or voided.
 * Series edits are cleaned, checked against the signed-in user and written together with their log
 * and audit entry. Services made by the fixture share its database, audit trail, user and device
 * identifier, so changing a field affects a service that already exists.
 */
#include <gtest/gtest.h>

#include <optional>

#include "local_db/app_database.h"
#include "models/invoice_series.h"
#include "services/invoice_number_service.h"
#include "support/catalog_fixture.h"
#include "support/qt_printers.h"
#include "support/temp_app_data.h"
#include "utils/lenient.h"

using namespace qpos;
using qpos::test::errorOf;

namespace {

// Members are used by those below them: audit is built on db, which refers into fresh. Keep that
// order when adding a field.
struct InvoiceNumberTest : ::testing::Test {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    test::FakeAuditTrail audit{db};
    test::FakePermissions user;  // an admin unless a test says otherwise
    QString deviceId = QStringLiteral("device-1");
    int uuidCounter = 0;

    void SetUp() override { db.ensureInvoiceSeriesSchema(); }

    // The callbacks capture this and signedIn is a pointer, so the service reads deviceId and user
    // at the time of each call. Tests use this to change the device or the user without building a
    // new service.
    InvoiceNumberService service() {
        return InvoiceNumberService({.db = db,
                                     .audit = &audit,
                                     .deviceId = [this] { return deviceId; },
                                     .uuid = [this] { return QStringLiteral("id-%1").arg(++uuidCounter); },
                                     .clock = nullptr,
                                     .signedIn = &user});
    }

    // An unknown id gives an empty map, so a test can ask whether a refused save left a row
    // behind.
    QVariantMap seriesRow(const QString& id) {
        const auto rows = db.rawQuery("SELECT * FROM invoice_series WHERE id = ?", {id});
        return rows.isEmpty() ? QVariantMap{} : rows.first();
    }
    // The query must name its result n and return at least one row, as COUNT(*) without grouping
    // does.
    int count(const QString& sql, const QVariantList& args = {}) {
        return readInt(db.rawQuery(sql, args).first().value("n"));
    }
    // Puts a number on a sale without going through the service, as a source of collisions.
    void insertSale(const QString& id, const QString& invoiceNumber) {
        db.execute(
            "INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, discount_total, "
            "tax_total, grand_total, payment_method, cash_received, change_amount, status, sync_status, created_at) "
            "VALUES (?, ?, 'c', 'C', 0, 0, 0, 0, 'cash', 0, 0, 'completed', 'pending', '2025-01-01T00:00:00.000')",
            {id, invoiceNumber});
    }
    // Describes an active series for branch B1 and terminal T1. Two such inputs with different ids
    // compete for the same terminal, which the tests on duplicates rely on.
    InvoiceNumberService::SeriesInput input(const QString& id = {}) {
        InvoiceNumberService::SeriesInput in;
        if (!id.isEmpty()) in.id = id;
        in.branchId = "B1";
        in.terminalId = "T1";
        in.prefix = "SI";
        in.status = "active";
        return in;
    }
};

TEST(InvoiceSeriesModel, FormatsAndChoosesTheNextNumber) {
    struct Case {
        qint64 starting, current;
        int padding;
        std::optional<qint64> given;
        QString expected;
    };
    // The next number is the larger of the starting number and the current number plus one: 100
    // and 0 give 100, while 100 and 100 give 101. A number passed in is used as it is. Padding
    // only fills up, so 12345 with a padding of 4 keeps its five digits.
    const std::vector<Case> cases = {
        {1, 0, 7, std::nullopt, "SI-MAIN-001-0000001"},
        {100, 0, 7, std::nullopt, "SI-MAIN-001-0000100"},
        {100, 100, 7, std::nullopt, "SI-MAIN-001-0000101"},
        {1, 0, 4, 12345, "SI-MAIN-001-12345"},
        {1, 5, 4, 7, "SI-MAIN-001-0007"},
    };
    for (const auto& c : cases) {
        InvoiceSeries s;
        s.startingNumber = c.starting;
        s.currentNumber = c.current;
        s.numberPadding = c.padding;
        EXPECT_EQ(s.formatNumber(c.given), c.expected) << c.starting << "/" << c.current;
    }
}

TEST(InvoiceSeriesModel, ReadsLenientRowsAndWritesAllColumns) {
    // Number text is converted, a fraction is cut off (12.9 becomes 12), and a null or absent
    // column takes its default, here a padding of 7 and MAIN/001.
    const InvoiceSeries s = InvoiceSeries::fromMap(
        {{"id", "s1"}, {"starting_number", "100"}, {"current_number", 12.9}, {"number_padding", QVariant()}});
    EXPECT_EQ(s.id, "s1");
    EXPECT_EQ(s.branchId, "MAIN");
    EXPECT_EQ(s.terminalId, "001");
    EXPECT_EQ(s.startingNumber, 100);
    EXPECT_EQ(s.currentNumber, 12);
    EXPECT_EQ(s.numberPadding, 7);
    EXPECT_FALSE(s.createdBy.has_value());
    // A column of the table that toMap forgets would be lost on every write, so the map's keys are
    // compared with the table itself.
    EXPECT_EQ(test::columnsMissingFrom("invoice_series", s.toMap().keys()), QStringList());
    EXPECT_EQ(InvoiceSeries::fromMap(s.toMap()), s);
}

TEST_F(InvoiceNumberTest, FreshDatabaseIssuesConsecutiveNumbersAndLogsThem) {
    auto svc = service();
    EXPECT_EQ(svc.reserveInvoiceNumber(), "SI-MAIN-001-0000001");
    EXPECT_EQ(svc.reserveInvoiceNumber(), "SI-MAIN-001-0000002");
    EXPECT_EQ(readInt(seriesRow("default-series").value("current_number")), 2);
    // A reservation moves the counter but is not an edit by a user, so updated_by stays empty.
    EXPECT_TRUE(seriesRow("default-series").value("updated_by").isNull());
    // Sorting by the text follows the counter here because the numbers are padded to equal length.
    const auto logs = db.rawQuery("SELECT * FROM invoice_number_logs ORDER BY invoice_number");
    ASSERT_EQ(logs.size(), 2);
    EXPECT_EQ(logs[0].value("status").toString(), "reserved");
    EXPECT_EQ(logs[0].value("reason").toString(), "POS sale");
    EXPECT_EQ(logs[0].value("terminal_id").toString(), "001");
    // At reservation time there is no sale yet; the link is filled in when the number is marked.
    EXPECT_TRUE(logs[0].value("transaction_id").isNull());
    const auto seriesLogs = db.rawQuery(
        "SELECT old_value, new_value FROM invoice_series_logs WHERE action = 'reserve_number' ORDER BY new_value");
    ASSERT_EQ(seriesLogs.size(), 2);
    // The change log keeps the counter before and after, so the first reservation reads 0 to 1.
    EXPECT_EQ(seriesLogs[0].value("old_value").toString(), "0");
    EXPECT_EQ(seriesLogs[0].value("new_value").toString(), "1");
}

TEST_F(InvoiceNumberTest, CollidingNumberIsSkippedAndLogged) {
    // Number 1 is taken by a stored sale that has no log row; number 2 below is the reverse case,
    // a log row without a sale. Either one must be enough to block a number.
    insertSale("sale-a", "SI-MAIN-001-0000001");
    auto svc = service();
    svc.markInvoiceNumberUsed("SI-MAIN-001-0000002", QString("sale-b"));  // logged, on no sale
    EXPECT_EQ(svc.reserveInvoiceNumber(), "SI-MAIN-001-0000003");
    // The counter ends on the number issued, so the two skipped ones are not tried again and the
    // next reservation gives 4.
    EXPECT_EQ(readInt(seriesRow("default-series").value("current_number")), 3);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM invoice_series_logs WHERE action = 'skip_number'"), 2);
    const auto first =
        db.rawQuery("SELECT * FROM invoice_number_logs WHERE invoice_number = ?", {"SI-MAIN-001-0000001"});
    // Skipping number 1 also wrote the log row it lacked, marked as used and tied to the sale that
    // holds it.
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].value("status").toString(), "used");
    EXPECT_EQ(first[0].value("transaction_id").toString(), "sale-a");
    EXPECT_EQ(svc.reserveInvoiceNumber(), "SI-MAIN-001-0000004");
}

TEST_F(InvoiceNumberTest, TerminalAssignmentChoosesTheSeries) {
    auto svc = service();
    InvoiceNumberService::SeriesInput in = input("series-t1");
    svc.saveSeries(in);
    // The terminal row ties this device to the series; from here on the device identifier, not the
    // age of a series, decides.
    db.execute(
        "INSERT INTO terminals (id, name, code, branch_id, device_id, assigned_invoice_series_id, created_at, "
        "updated_at) VALUES ('t1', 'Till', 'T1', 'B1', ?, ?, '', '')",
        {deviceId, "series-t1"});
    EXPECT_EQ(svc.reserveInvoiceNumber(), "SI-B1-T1-0000001");

    // The seeded default series is still active, but an empty or unknown assignment must not fall
    // back to it, or the terminal would issue numbers from a series that is not its own.
    db.execute("UPDATE terminals SET assigned_invoice_series_id = ''");
    EXPECT_EQ(errorOf([&] { svc.reserveInvoiceNumber(); }), "No active invoice series is assigned to this terminal.");
    db.execute("UPDATE terminals SET assigned_invoice_series_id = 'missing'");
    EXPECT_EQ(errorOf([&] { svc.reserveInvoiceNumber(); }), "No active invoice series is assigned to this terminal.");

    // Once terminals are registered, a device without its own row has no series
    // and nothing is written for it.
    deviceId = "device-2";
    // Counted before the refused calls, so the check further down can show that neither of them
    // left a log row.
    const int logs = count("SELECT COUNT(*) AS n FROM invoice_number_logs");
    EXPECT_EQ(errorOf([&] { svc.reserveInvoiceNumber(); }), "No active invoice series is assigned to this terminal.");
    EXPECT_EQ(errorOf([&] { svc.markInvoiceNumberUsed("SI-X"); }),
              "No active invoice series is assigned to this terminal.");
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM invoice_number_logs"), logs);
}

TEST_F(InvoiceNumberTest, OldestActiveSeriesOnlyWhileNoTerminalIsRegistered) {
    auto svc = service();
    // An empty terminals table (a new installation): the oldest active series.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM terminals"), 0);
    EXPECT_EQ(svc.reserveInvoiceNumber(), "SI-MAIN-001-0000001");
    // Without a device identifier there is no terminal lookup at all.
    InvoiceNumberService anonymous({.db = db, .audit = &audit, .deviceId = {}, .uuid = {}, .clock = nullptr});
    db.execute(
        "INSERT INTO terminals (id, name, code, branch_id, device_id, assigned_invoice_series_id, created_at, "
        "updated_at) VALUES ('t9', 'Other till', 'T9', 'B1', 'device-9', '', '', '')");
    EXPECT_EQ(anonymous.reserveInvoiceNumber(), "SI-MAIN-001-0000002");
    // The same table now contains a terminal, but none for device-1, so the service that does know
    // its device is refused.
    EXPECT_EQ(errorOf([&] { svc.reserveInvoiceNumber(); }), "No active invoice series is assigned to this terminal.");
}

// A database without the terminals table (an older file): the failed lookup
// takes nothing back, the oldest active series numbers, the reservation commits.
TEST_F(InvoiceNumberTest, WithoutATerminalsTableTheOldestActiveSeriesNumbers) {
    db.execute("DROP TABLE terminals");
    auto svc = service();
    EXPECT_EQ(svc.reserveInvoiceNumber(), "SI-MAIN-001-0000001");
    EXPECT_EQ(svc.reserveInvoiceNumber(), "SI-MAIN-001-0000002");
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM invoice_number_logs WHERE status = 'reserved'"), 2);
}

TEST_F(InvoiceNumberTest, NoActiveSeriesFailsBeforeWriting) {
    db.execute("UPDATE invoice_series SET status = 'closed'");
    auto svc = service();
    // No terminal is registered here, so the message speaks of no configured series instead of a
    // missing assignment.
    EXPECT_EQ(errorOf([&] { svc.reserveInvoiceNumber(); }), "No active invoice series configured.");
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM invoice_number_logs"), 0);
    EXPECT_EQ(errorOf([&] { svc.markInvoiceNumberUsed("SI-X"); }), "No active invoice series configured.");
}

TEST_F(InvoiceNumberTest, MarkingNumbers) {
    auto svc = service();
    // A number made only of spaces counts as missing and is refused before any series is looked up
    // or row written.
    EXPECT_EQ(errorOf([&] { svc.markInvoiceNumberUsed("  "); }), "Invoice number is required.");
    const QString number = svc.reserveInvoiceNumber();
    // The spaces around the number are trimmed, so the call updates the reserved row instead of
    // adding a second one.
    svc.markInvoiceNumberUsed(" " + number + " ", QString("sale-1"), QString("u-1"), QString("Ana"));
    auto row = db.rawQuery("SELECT * FROM invoice_number_logs WHERE invoice_number = ?", {number}).first();
    EXPECT_EQ(row.value("status").toString(), "used");
    EXPECT_EQ(row.value("reason").toString(), "transaction saved");
    EXPECT_EQ(row.value("transaction_id").toString(), "sale-1");
    EXPECT_EQ(row.value("user_name").toString(), "Ana");
    svc.markInvoiceNumberVoided(number, QString("sale-1"));
    row = db.rawQuery("SELECT * FROM invoice_number_logs WHERE invoice_number = ?", {number}).first();
    EXPECT_EQ(row.value("status").toString(), "voided");
    EXPECT_EQ(row.value("reason").toString(), "transaction voided");
    // Voiding was called without a user, and the mark replaces the user stored before: u-1 from
    // the earlier call is gone.
    EXPECT_TRUE(row.value("user_id").isNull());

    // This number was never reserved. Marking it still creates a log row, which takes its series
    // and terminal from the series active for this device.
    svc.markInvoiceNumberUsed("SI-MAIN-001-0000099", QString("sale-9"));
    row = db.rawQuery("SELECT * FROM invoice_number_logs WHERE invoice_number = 'SI-MAIN-001-0000099'").first();
    EXPECT_EQ(row.value("series_id").toString(), "default-series");
    EXPECT_EQ(row.value("terminal_id").toString(), "001");
}

TEST_F(InvoiceNumberTest, SaveSeriesCleansItsInput) {
    struct Case {
        QString branch, terminal, prefix;
        int padding;
        qint64 starting, current;
        QString policy, status;
        QString eBranch, eTerminal, ePrefix;
        int ePadding;
        qint64 eStarting, eCurrent;
        QString ePolicy, eStatus;
    };
    // Codes lose spaces and punctuation and become upper case, so " main-branch " turns into
    // MAINBRANCH; if nothing is left, MAIN, 001 or SI is used. Padding is held between 4 and 12,
    // the starting number is at least 1 and the current number at least 0. A blank policy becomes
    // never, and an unknown status such as "archived" becomes active.
    const std::vector<Case> cases = {
        {" main-branch ", "t 01", "si", 2, 0, -1, " ", "Closed ", "MAINBRANCH", "T01", "SI", 4, 1, 0, "never",
         "closed"},
        {" -- ", "  ", "#!", 20, -5, 3, "yearly", "archived", "MAIN", "001", "SI", 12, 1, 3, "yearly", "active"},
        {"b2", "x9", "or", 8, 50, 0, "monthly", " INACTIVE", "B2", "X9", "OR", 8, 50, 0, "monthly", "inactive"},
    };
    // The second case ends up active on MAIN/001, so the seeded series has to be closed first or
    // the save would clash with it.
    db.execute("UPDATE invoice_series SET status = 'closed'");  // the defaults below are MAIN/001
    auto svc = service();
    int i = 0;
    for (const auto& c : cases) {
        InvoiceNumberService::SeriesInput in;
        in.branchId = c.branch;
        in.terminalId = c.terminal;
        in.prefix = c.prefix;
        in.numberPadding = c.padding;
        in.startingNumber = c.starting;
        in.currentNumber = c.current;
        in.resetPolicy = c.policy;
        in.status = c.status;
        // The second case passes an id of spaces only; like the cases with no id at all, it must
        // receive a generated one.
        if (i++ == 1) in.id = "  ";
        const InvoiceSeries saved = svc.saveSeries(in);
        // Compares what was stored, not just what the call returned, so the cleaned values are
        // known to have reached the table.
        const InvoiceSeries stored = InvoiceSeries::fromMap(seriesRow(saved.id));
        EXPECT_FALSE(saved.id.trimmed().isEmpty());
        EXPECT_EQ(stored.branchId, c.eBranch);
        EXPECT_EQ(stored.terminalId, c.eTerminal);
        EXPECT_EQ(stored.prefix, c.ePrefix);
        EXPECT_EQ(stored.numberPadding, c.ePadding);
        EXPECT_EQ(stored.startingNumber, c.eStarting);
        EXPECT_EQ(stored.currentNumber, c.eCurrent);
        EXPECT_EQ(stored.resetPolicy, c.ePolicy);
        EXPECT_EQ(stored.status, c.eStatus);
    }
}

TEST_F(InvoiceNumberTest, UsedSeriesIdentityIsFixed) {
    auto svc = service();
    auto in = input("s1");
    // A current number above zero means numbers have been issued, which is what locks the series'
    // identity.
    in.currentNumber = 3;
    svc.saveSeries(in);
    const QString createdAt = seriesRow("s1").value("created_at").toString();

    auto changed = in;
    changed.prefix = "OR";
    EXPECT_EQ(errorOf([&] { svc.saveSeries(changed); }),
              "Used invoice series identity cannot be changed. Close it and create a new series.");
    EXPECT_EQ(seriesRow("s1").value("prefix").toString(), "SI");

    auto closed = in;
    closed.status = "closed";
    // Closing a used series is allowed, but the counter sent along is ignored: it stays at 3, not
    // 50, so an edit cannot make it jump.
    closed.currentNumber = 50;
    user.userId = "u-2";
    svc.saveSeries(closed);
    EXPECT_EQ(seriesRow("s1").value("status").toString(), "closed");
    EXPECT_EQ(readInt(seriesRow("s1").value("current_number")), 3);
    // The creator and the creation time survive an update; only updated_by follows the user now
    // signed in.
    EXPECT_EQ(seriesRow("s1").value("created_by").toString(), "u-1");
    EXPECT_EQ(seriesRow("s1").value("updated_by").toString(), "u-2");
    EXPECT_EQ(seriesRow("s1").value("created_at").toString(), createdAt);

    // Nothing was issued from this series, so its prefix may still change.
    auto unused = input("s2");
    unused.terminalId = "T2";
    svc.saveSeries(unused);
    unused.prefix = "OR";
    EXPECT_EQ(errorOf([&] { svc.saveSeries(unused); }), "");
    EXPECT_EQ(seriesRow("s2").value("prefix").toString(), "OR");

    // The four entries are the creation and the closing of s1, then the creation and the prefix
    // change of s2.
    ASSERT_EQ(audit.calls.size(), 4);  // the refused save wrote no audit entry
    EXPECT_EQ(audit.calls[0].action, "INVOICE_SERIES_CREATED");
    EXPECT_EQ(audit.calls[1].action, "INVOICE_SERIES_CHANGED");
    EXPECT_EQ(audit.calls[1].module, "compliance");
    EXPECT_TRUE(audit.calls[1].options.beforeValue.has_value());
    EXPECT_EQ(audit.calls[1].options.reason, "Updated from Settings > Compliance");
    // The audit entry is written inside the save's own transaction, so the change and its record
    // stand or fall together.
    EXPECT_TRUE(audit.calls[1].inTransaction);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM invoice_series_logs WHERE series_id = 's1'"), 2);
}

// Series change only for an owner or admin or a holder of the settings right,
// and the log and the audit trail name that user.
TEST_F(InvoiceNumberTest, SeriesChangesNeedTheSettingsRightAndNameTheActingUser) {
    struct Case {
        const char* id;
        const char* role;
        QSet<QString> rights;
        bool allowed;
    };
    // The role alone is enough for an owner or admin, while a manager needs the settings right;
    // another right does not help. The last case shows that an admin role without a user id is
    // refused too.
    const Case cases[] = {
        {"u-own", "owner", {}, true},
        {"u-adm", "admin", {}, true},
        {"u-mgr", "manager", {"admin.manage_settings"}, true},
        {"u-mgr", "manager", {"compliance.view_audit"}, false},
        {"u-cash", "cashier", {}, false},
        {"", "admin", {}, false},  // nobody signed in
    };
    auto svc = service();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + c.id);
        // The service holds a pointer to user, so these assignments sign in the next person for
        // the service built above the loop.
        user.userId = c.id;
        user.userName = QStringLiteral("User ") + c.id;
        user.role = c.role;
        user.rights = c.rights;
        const QString id = QStringLiteral("s%1").arg(++n);
        auto in = input(id);
        in.terminalId = id;  // one active series per terminal
        const qsizetype auditsBefore = audit.calls.size();
        const QString error = errorOf([&] { svc.saveSeries(in); });
        if (!c.allowed) {
            // A refusal must leave no trace: no series row, no change log and no audit entry.
            EXPECT_EQ(error, InvoiceNumberService::kSeriesRefused);
            EXPECT_TRUE(seriesRow(id).isEmpty());
            EXPECT_EQ(count("SELECT COUNT(*) AS n FROM invoice_series_logs WHERE series_id = ?", {id}), 0);
            EXPECT_EQ(audit.calls.size(), auditsBefore);
            continue;
        }
        EXPECT_EQ(error, "");
        // The name recorded comes from the signed-in user; the input has no say in it, and both
        // logs have to agree on it.
        EXPECT_EQ(seriesRow(id).value("created_by").toString(), c.id);
        const auto log = db.rawQuery("SELECT user_id, user_name FROM invoice_series_logs WHERE series_id = ?", {id});
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log.first().value("user_id").toString(), c.id);
        EXPECT_EQ(log.first().value("user_name").toString(), user.userName);
        ASSERT_EQ(audit.calls.size(), auditsBefore + 1);
        EXPECT_EQ(audit.calls.last().options.userId, c.id);
        EXPECT_EQ(audit.calls.last().options.userName, user.userName);
        EXPECT_EQ(audit.calls.last().options.role, c.role);
    }
}

TEST_F(InvoiceNumberTest, SecondActiveSeriesIsRefusedAndNothingChanges) {
    auto svc = service();
    svc.saveSeries(input("a"));
    // Same branch and terminal as series a, with only the id and the prefix different, so two
    // active series would number for one terminal.
    auto other = input("b");
    other.prefix = "OR";
    EXPECT_NE(errorOf([&] { svc.saveSeries(other); }), "");
    EXPECT_TRUE(seriesRow("b").isEmpty());
    EXPECT_EQ(seriesRow("a").value("prefix").toString(), "SI");  // an insert never replaces the other row
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM invoice_series_logs WHERE series_id = 'b'"), 0);

    // An inactive series may stand beside the active one; the limit concerns active series only.
    other.status = "inactive";
    svc.saveSeries(other);
    other.status = "active";  // activating it by an update is refused just the same
    EXPECT_NE(errorOf([&] { svc.saveSeries(other); }), "");
    EXPECT_EQ(seriesRow("b").value("status").toString(), "inactive");
    EXPECT_EQ(seriesRow("a").value("status").toString(), "active");
}

TEST_F(InvoiceNumberTest, AuditFailureRollsTheSaveBack) {
    auto svc = service();
    // Makes the next audit write fail. The series row and its change log have to disappear with
    // it, otherwise a change would exist that the trail does not show.
    audit.failNext = true;
    EXPECT_NE(errorOf([&] { svc.saveSeries(input("a")); }), "");
    EXPECT_TRUE(seriesRow("a").isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM invoice_series_logs WHERE series_id = 'a'"), 0);
}

TEST_F(InvoiceNumberTest, GetSeriesNewestFirst) {
    auto svc = service();
    // The seeded row is moved back in time so that the order by creation date is certain.
    db.execute("UPDATE invoice_series SET created_at = '2020-01-01T00:00:00.000'");
    svc.saveSeries(input("a"));
    const auto all = svc.getSeries();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].id, "a");
    EXPECT_EQ(all[1].id, "default-series");
}

TEST_F(InvoiceNumberTest, Report) {
    auto svc = service();
    // With no logged numbers the report equals a default one, with no beginning, no ending and
    // zero counts.
    EXPECT_EQ(svc.report("MAIN", "001"), InvoiceNumberReport{});

    // Writes a log row directly, with a chosen date and status. The number also serves as the row
    // id, so each number can be logged only once in this test.
    auto log = [&](const QString& number, const QString& terminal, const QString& date, const QString& status) {
        db.execute(
            "INSERT INTO invoice_number_logs (id, invoice_number, series_id, log_date, terminal_id, status) "
            "VALUES (?, ?, 's', ?, ?, ?)",
            {number, number, date, terminal, status});
    };
    log("SI-MAIN2-001-0000001", "001", "2025-01-01T08:00:00.000", "used");
    log("SI-MAIN-001-0000005", "001", "2025-01-02T08:00:00.000", "Voided");
    log("SI-MAIN-001-0000006", "001", "2025-01-03T08:00:00.000", "used");
    log("SI-MAIN2-001-0000002", "001", "2025-01-04T08:00:00.000", "refunded");
    log("SI-MAIN-002-0000001", "002", "2025-01-05T08:00:00.000", "cancelled");
    // Two numbers of one moment: the later logged is the later number.
    log("SI-MAIN-001-0000008", "001", "2025-01-03T09:00:00.000", "reserved");
    log("SI-MAIN-001-0000007", "001", "2025-01-03T09:00:00.000", "reserved");

    // The branch narrows the beginning and ending numbers, and MAIN does not match MAIN2. The
    // counts follow the terminal alone, so a used and a refunded number of MAIN2 are included.
    // "Voided" is counted despite its capital letter, and the cancelled number belongs to terminal
    // 002.
    const InvoiceNumberReport r = svc.report(" MAIN ", "001");
    EXPECT_EQ(r.beginningNumber, "SI-MAIN-001-0000005");
    EXPECT_EQ(r.endingNumber, "SI-MAIN-001-0000007");
    EXPECT_EQ(r.usedCount, 2);
    EXPECT_EQ(r.voidedCount, 1);
    EXPECT_EQ(r.refundedCount, 1);
    EXPECT_EQ(r.cancelledCount, 0);

    // Blank arguments mean no filter. The first and last numbers then follow the log date, not the
    // text: MAIN2 on the first day and terminal 002 on the fifth.
    const InvoiceNumberReport all = svc.report("", " ");
    EXPECT_EQ(all.beginningNumber, "SI-MAIN2-001-0000001");
    EXPECT_EQ(all.endingNumber, "SI-MAIN-002-0000001");
    EXPECT_EQ(all.cancelledCount, 1);
}

TEST(InvoiceNumberClosedDatabase, EveryOperationNeedsAnOpenDatabase) {
    test::TempAppData appData;
    // Constructed but never opened. Both a call that writes and one that only reads have to fail
    // with the same clear message instead of returning an empty result.
    AppDatabase db;
    InvoiceNumberService svc({.db = db, .audit = nullptr, .deviceId = {}, .uuid = {}, .clock = nullptr});
    EXPECT_EQ(errorOf([&] { svc.reserveInvoiceNumber(); }), "Database has not been initialized");
    EXPECT_EQ(errorOf([&] { svc.getSeries(); }), "Database has not been initialized");
}

}  // namespace
