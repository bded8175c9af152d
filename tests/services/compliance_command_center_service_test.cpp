/*
 * Checks the compliance overview from its sources to its exports. Tests write rows straight into
 * the tables, ask the service for a snapshot and compare its sections, which are mostly lists of
 * named values kept in order. The number helpers and the exporters are static and are tested
 * without a database, on literal values or on a snapshot filled by hand. Several tests compute the
 * expected result a second time with a plain query or loop over the same rows, so that a faster
 * way of reading the data must agree with the simple one.
 */
#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "services/compliance_command_center_service.h"
#include "support/auth_fixture.h"
#include "support/catalog_fixture.h"
#include "utils/app_error.h"
#include "utils/clock.h"

using namespace qpos;

namespace {

// Gives each test its own database and a clock fixed at noon on 2 March 2026, against which backup
// ages are measured. The service is built without a user, and its snapshots are then given without
// a permission check. It refers to db and clock, so it has to be declared after them.
struct CommandCenterTest : ::testing::Test {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(12, 0))};
    ComplianceCommandCenterService service{db, clock};

    void SetUp() override {
        // The tables are created before the deletes below, which would fail on tables that do not
        // exist.
        db.ensureInvoiceSeriesSchema();
        db.ensureBranchTerminalSchema();
        db.ensureBirProfileSchema();
        db.ensureAuditTrailSchema();
        db.ensureBackupComplianceSchema();
        db.ensureOfflineComplianceSchema();
        // Start without the seeded profile and series.
        db.execute("DELETE FROM bir_profiles");
        db.execute("DELETE FROM invoice_series");
    }
    // Logs one used invoice number. The id is made of series and number, so the same number can be
    // logged under two series without the ids clashing.
    void used(const QString& series, const QString& number, const QString& date) {
        db.execute(
            "INSERT INTO invoice_number_logs (id, invoice_number, series_id, log_date, status) "
            "VALUES (?, ?, ?, ?, 'used')",
            {series + number, number, series, date});
    }
};

// Looks up one entry of a section by its key, which keeps the checks independent of where the
// entry stands in the section.
QVariant value(const OrderedValues& v, const char* key) { return orderedValue(v, QString::fromLatin1(key)); }

}  // namespace

TEST(CommandCenterNumbers, SkippedSeriesAndRunningNumbers) {
    // Between 2 and 5 the numbers 3 and 4 are absent, between 5 and 9 the numbers 6, 7 and 8,
    // which makes five. The repeated 5 neither adds to the count nor takes from it.
    EXPECT_EQ(ComplianceCommandCenterService::skippedNumbers({1, 2, 5, 5, 9}), 5);
    // The input need not be sorted, and -1, the mark for a text without a running number, is left
    // out. What remains is 1, 2 and 5, with 3 and 4 skipped.
    EXPECT_EQ(ComplianceCommandCenterService::skippedNumbers({5, -1, 1, 2}), 2);
    EXPECT_EQ(ComplianceCommandCenterService::runningNumber("SI-MAIN-001-0000005"), 5);
    // The last part has to be a number as a whole. "A7" is not read as 7 but gives -1, as does a
    // blank text.
    EXPECT_EQ(ComplianceCommandCenterService::runningNumber("SI-MAIN-001-A7"), -1);
    EXPECT_EQ(ComplianceCommandCenterService::runningNumber("  "), -1);
    // A stored series row in which just the prefix and the padding vary. The prefix is a QVariant
    // so that a null can be passed as well.
    auto series = [](QVariant prefix, int padding) {
        return QVariantMap{{"prefix", prefix},
                           {"branch_id", "MAIN"},
                           {"terminal_id", "001"},
                           {"current_number", 42},
                           {"number_padding", padding}};
    };
    EXPECT_EQ(ComplianceCommandCenterService::seriesNumber(series("SI", 7)), "SI-MAIN-001-0000042");
    // Padding is capped at 12 digits: the 20 asked for here still gives 000000000042. A padding of
    // 0 leaves the number as it is.
    EXPECT_EQ(ComplianceCommandCenterService::seriesNumber(series("SI", 20)), "SI-MAIN-001-000000000042");
    EXPECT_EQ(ComplianceCommandCenterService::seriesNumber(series("SI", 0)), "SI-MAIN-001-42");
    EXPECT_EQ(ComplianceCommandCenterService::seriesNumber(series("", 7)), "-MAIN-001-0000042");
    // A null prefix falls back to SI.
    EXPECT_EQ(ComplianceCommandCenterService::seriesNumber(series(QVariant(), 7)), "SI-MAIN-001-0000042");
}

TEST_F(CommandCenterTest, FreshDatabaseGivesTheSixAlerts) {
    const CommandCenterSnapshot s = service.snapshot();
    // The whole list is compared, so the order of the alerts matters as well as their texts.
    EXPECT_EQ(s.alerts, (QStringList{"Missing TIN", "Missing Branch Code", "Missing Invoice Series",
                                     "Missing Terminal Assignment", "Missing Backup", "Pending Z Reading"}));
    EXPECT_EQ(s.generatedAt, "2026-03-02T12:00:00.000");
    EXPECT_EQ(value(s.xReading, "status").toString(), "Not Generated");
    // Without a reading the section holds its status and nothing else, so number, terminal and
    // date are absent rather than blank.
    EXPECT_EQ(s.xReading.size(), 1);
    // An age of -1 stands for no backup at all, which keeps it apart from 0, a backup less than an
    // hour old.
    EXPECT_EQ(value(s.backup, "age_hours").toLongLong(), -1);
    EXPECT_EQ(value(s.invoices, "current_invoice").toString(), "-");
    EXPECT_TRUE(s.profile.isEmpty());
    const auto sections = s.flatSections();
    // The flattened form keeps its 14 sections even on a database with hardly any data, with the
    // sales first and the alerts last.
    ASSERT_EQ(sections.size(), 14);
    EXPECT_EQ(sections.first().first, "sales");
    EXPECT_EQ(sections.last().first, "alerts");
}

TEST_F(CommandCenterTest, SkippedNumbersCountPerSeries) {
    used("S1", "SI-MAIN-001-0000001", "2026-03-01T08:00:00.000");
    used("S1", "SI-MAIN-001-0000002", "2026-03-01T08:01:00.000");
    used("S1", "SI-MAIN-001-0000005", "2026-03-01T08:02:00.000");
    used("S1", "SI-MAIN-001-A7", "2026-03-01T08:03:00.000");
    // The numbers are 1, 2 and 5, so 3 and 4 are skipped. A7 has no running number and leaves the
    // count alone.
    EXPECT_EQ(value(service.snapshot().invoices, "skipped").toLongLong(), 2);
    // A second series starting at 1 adds its own gaps only.
    used("S2", "SI-MAIN-002-0000001", "2026-03-01T09:00:00.000");
    used("S2", "SI-MAIN-002-0000003", "2026-03-01T09:01:00.000");
    // The second series adds its missing 2, giving 2 + 1 = 3. Thrown together, the numbers 1, 2, 3
    // and 5 would show a single gap, so this also proves that the series are counted apart.
    EXPECT_EQ(value(service.snapshot().invoices, "skipped").toLongLong(), 3);
}

// The skipped numbers read off the kept distinct numbers of each series are
// those of the logs themselves after inserts, removals and edits: a number
// held by two texts ("SI-005", "SI-0005") stays used until both go, and a
// file without the kept numbers counts the same off the logs.
TEST_F(CommandCenterTest, KeptRunningNumbersCountAsTheLogsDo) {
    // The slow but plain count: gather the running numbers of the used rows by series, count the
    // gaps of each series and add them up. It reads nothing but the logs and so serves as the
    // reference for the service's figure.
    const auto fromLogs = [&] {
        QMap<QString, QList<qint64>> bySeries;
        for (const QVariantMap& row :
             db.rawQuery("SELECT series_id, invoice_number FROM invoice_number_logs WHERE status = 'used'"))
            bySeries[row.value("series_id").toString()]
                << ComplianceCommandCenterService::runningNumber(row.value("invoice_number").toString());
        qint64 skipped = 0;
        for (const QList<qint64>& numbers : std::as_const(bySeries))
            skipped += ComplianceCommandCenterService::skippedNumbers(numbers);
        return skipped;
    };
    // Takes a new snapshot on each call, so every edit below is seen by the service.
    const auto skipped = [&] { return value(service.snapshot().invoices, "skipped").toLongLong(); };
    // Series S1 now holds 1, 5 twice and 9, so it skips 2 to 4 and 6 to 8, six numbers.
    used("S1", "SI-1", "2026-03-01T08:00:00.000");
    used("S1", "SI-005", "2026-03-01T08:01:00.000");
    used("S1", "SI-0005", "2026-03-01T08:02:00.000");
    used("S1", "SI-9", "2026-03-01T08:03:00.000");
    used("S2", "X-3", "2026-03-01T09:00:00.000");
    used("S2", "X-7", "2026-03-01T09:01:00.000");
    // The edits build on one another and their order matters. Removing SI-0005 leaves S1 at six
    // skipped because SI-005 still holds the 5. Once that one is voided, 1 and 9 remain and seven
    // are skipped. X-7 moving in brings it back to six, and turning 9 into 12 raises it to nine.
    const QList<std::pair<const char*, QString>> edits = {
        {"inserted", {}},
        {"one of two texts removed", "DELETE FROM invoice_number_logs WHERE invoice_number = 'SI-0005'"},
        {"the other no longer used", "UPDATE invoice_number_logs SET status = 'voided' WHERE invoice_number = 'SI-005'"},
        {"moved to another series", "UPDATE invoice_number_logs SET series_id = 'S1' WHERE invoice_number = 'X-7'"},
        {"renumbered", "UPDATE invoice_number_logs SET invoice_number = 'SI-12' WHERE invoice_number = 'SI-9'"},
        {"used again", "UPDATE invoice_number_logs SET status = 'used' WHERE invoice_number = 'SI-005'"},
    };
    for (const auto& [name, sql] : edits) {
        SCOPED_TRACE(name);
        // The first entry has no statement, so the comparison also runs once on the plain inserts.
        if (!sql.isEmpty()) db.execute(sql);
        EXPECT_EQ(skipped(), fromLogs());
    }
    const qint64 kept = skipped();
    // Makes sure the last check means something: with a count of zero, a service that found
    // nothing after the drop would pass as well.
    EXPECT_GT(kept, 0);
    // Takes away the kept numbers but not the logs, so the same count now has to come from the
    // logs themselves.
    db.execute("DROP TABLE invoice_running_numbers");
    EXPECT_EQ(skipped(), kept);
}

// Duplicate and missing invoice numbers, on a file whose numbers are unique
// by constraint and on an older one without it: blank is missing or only
// spaces whatever the stored kind, and a blank number is never a duplicate.
TEST_F(CommandCenterTest, DuplicateAndMissingInvoiceNumbersWithAndWithoutTheConstraint) {
    int n = 0;
    // Takes a QVariant so that the number can be stored as text, integer, blob or NULL. The
    // counter gives each sale a fresh id, so the invoice number is the one value that can repeat.
    const auto sale = [&](const QVariant& invoice) {
        db.execute(
            "INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, discount_total, "
            "tax_total, grand_total, payment_method, cash_received, change_amount, status, sync_status, created_at) "
            "VALUES (?, ?, 'u', 'Ana', 1, 0, 0, 1, 'Cash', 1, 0, 'completed', 'synced', '2026-03-01T08:00:00.000')",
            {QStringLiteral("s%1").arg(++n), invoice});
    };
    for (const QVariant& invoice : {QVariant("SI-1"), QVariant(""), QVariant("   "), QVariant(" x"), QVariant("!"),
                                    QVariant(qint64(7)), QVariant(QByteArray(" ")), QVariant(QByteArray("A"))})
        sale(invoice);
    // Returns the duplicates first and the missing numbers second, both from one snapshot.
    const auto counts = [&] {
        const auto s = service.snapshot();
        return std::pair{value(s.invoices, "duplicates").toLongLong(), value(s.invoices, "missing").toLongLong()};
    };
    // The empty text, the three spaces and the blob holding a space are missing, which makes
    // three. A text that merely starts with a space, a punctuation mark and the integer 7 all
    // count as present.
    EXPECT_EQ(counts(), (std::pair<qint64, qint64>{0, 3}));

    // In SQLite, CREATE TABLE AS SELECT copies the rows but not the constraints, which yields the
    // older kind of table. The rows must be copied before the drop, and the old table must be gone
    // before its name can be reused.
    db.transaction([&] {
        db.execute("CREATE TABLE older_sales AS SELECT * FROM transactions");
        db.execute("DROP TABLE transactions");
        db.execute("ALTER TABLE older_sales RENAME TO transactions");
        // A plain index, not a unique one, so the second SI-1 below can be inserted.
        db.execute("CREATE INDEX idx_transactions_invoice ON transactions(invoice_number)");
    });
    // Adds a second SI-1 and five blank values, so the missing numbers rise from 3 to 8. The two
    // equal texts of two spaces are missing twice but do not raise the duplicates above the one
    // for SI-1.
    for (const QVariant& invoice : {QVariant("SI-1"), QVariant(""), QVariant("  "), QVariant("  "),
                                    QVariant(QByteArray(" ")), QVariant(QMetaType::fromType<QString>())})
        sale(invoice);
    // SI-1 twice; "", "   ", "  " twice, " " twice as blobs and a NULL missing.
    EXPECT_EQ(counts(), (std::pair<qint64, qint64>{1, 8}));
}

// The newest five sensitive entries: security events and void, refund or
// permission actions in any case and any module, newest first, entries of
// one moment in stored order; the same five a plain filter of the log gives.
TEST_F(CommandCenterTest, RecentSensitiveActionsAreTheNewestFiveOfTheLog) {
    int n = 0;
    // The counter rises before the insert, so R41 is the 41st entry stored. The reference number
    // thus shows the stored order, which decides between entries of the same moment.
    const auto entry = [&](const char* module, const char* action, const char* at, int security = 0) {
        ++n;
        db.execute(
            "INSERT INTO audit_logs (id, audit_id, user_name, action, module, reference_number, created_at, "
            "is_security_event) VALUES (?, ?, 'Ana', ?, ?, ?, ?, ?)",
            {QStringLiteral("a%1").arg(n), QStringLiteral("A%1").arg(n), action, module,
             QStringLiteral("R%1").arg(n), at, security});
    };
    // Forty ordinary entries from 2 March, R1 to R40, newer than several of the sensitive ones
    // that follow. A reader that took the newest rows first and filtered them afterwards would
    // come up short. The remainder by 10 keeps the hour to one digit.
    for (int i = 0; i < 40; ++i)
        entry("sales", "COMPLETE_SALE", qPrintable(QStringLiteral("2026-03-02T0%1:00:00.000").arg(i % 10)));
    entry("sales", "VOID_SALE", "2026-03-01T10:00:00.000");
    entry("sales", "refund_sale", "2026-03-02T09:30:00.000");
    entry("auth", "LOGIN", "2026-03-02T09:30:00.000", 1);
    entry("users", "PERMISSION_DENIED", "2026-02-01T10:00:00.000");
    entry("auth", "LOGIN", "2026-01-01T10:00:00.000", 1);
    // Shares its moment with R42 and R43 but is stored after two older entries, so it must come
    // third, by stored order.
    entry("kitchen", "void_item", "2026-03-02T09:30:00.000");
    entry("sales", "VOID_SALE", "2025-12-01T10:00:00.000");
    QStringList got;
    for (const QVariant& v : value(service.snapshot().audit, "recent_sensitive_actions").toList()) {
        // Each element is itself an ordered list of values wrapped in a QVariant, so it is
        // unpacked before the lookup.
        const auto row = v.value<OrderedValues>();
        got << orderedValue(row, "reference_number").toString();
    }
    // The same choice made by a direct query. LIKE in SQLite ignores the case of ASCII letters and
    // so finds refund_sale too, and rowid settles equal times by stored order.
    QStringList plain;
    for (const QVariantMap& row : db.rawQuery(
             "SELECT reference_number FROM audit_logs WHERE is_security_event = 1 OR action LIKE '%VOID%' OR action "
             "LIKE '%REFUND%' OR action LIKE '%PERMISSION%' ORDER BY created_at DESC, rowid LIMIT 5"))
        plain << row.value("reference_number").toString();
    // R42, R43 and R46 share 09:30 on 2 March, then come R41 from 1 March and R44 from February.
    // R45 and R47 are sensitive too but older, and fall outside the five.
    EXPECT_EQ(got, (QStringList{"R42", "R43", "R46", "R41", "R44"}));
    EXPECT_EQ(got, plain);
}

TEST_F(CommandCenterTest, ProfileBackupAndSeriesFigures) {
    // The TIN is made of spaces and must count as missing, while the branch code 000 is a value
    // like any other. The name carries characters that HTML has to escape.
    db.execute(
        "INSERT INTO bir_profiles (id, registered_business_name, tin, branch_code, terminal_serial_number, "
        "created_at, updated_at) VALUES ('p', 'R&D <Main>', '   ', '000', 'SN1', 'x', 'x')");
    db.execute(
        "INSERT INTO backup_logs (backup_id, backup_type, status, created_at) VALUES "
        "('b1', 'manual', 'created', '2026-03-02T11:30:00.000')");
    const auto s = service.snapshot();
    EXPECT_TRUE(value(s.compliance, "missing_tin").toBool());
    EXPECT_FALSE(value(s.compliance, "missing_branch_code").toBool());
    EXPECT_EQ(value(s.compliance, "bir_profile").toString(), "Incomplete");
    // The backup was made at 11:30 and the clock stands at 12:00. Half an hour is cut down to 0
    // full hours, which still counts as having a backup.
    EXPECT_EQ(value(s.backup, "age_hours").toLongLong(), 0);
    EXPECT_FALSE(s.alerts.contains("Missing Backup"));
    EXPECT_EQ(value(s.profile, "registered_business_name").toString(), "R&D <Main>");
    const QString html = ComplianceCommandCenterService::html(s);
    // The escaping belongs to the HTML export alone: the snapshot above and the CSV below keep the
    // name as it was stored.
    EXPECT_TRUE(html.contains("<td>R&amp;D &lt;Main&gt;</td>"));
    EXPECT_TRUE(
        html.startsWith("<html><head><meta charset=\"utf-8\"></head><body><table border=\"1\">"
                        "<tr><th>Section</th><th>Metric</th><th>Value</th></tr>"));
    EXPECT_TRUE(html.endsWith("</table></body></html>"));
    EXPECT_TRUE(
        ComplianceCommandCenterService::csv(s).contains("\"profile\",\"registered_business_name\",\"R&D <Main>\"\n"));
}

// The readings, shifts, corrections and reprints, read from the stores of
// the screens that own them: the newest reading of each kind, the newest
// rows of each list, the shift counts, and the voids and refunds merged
// newest first with a void ahead of a refund of the same date.
TEST_F(CommandCenterTest, ReadingsShiftsCorrectionsAndReprintsAsTheirOwnersStoreThem) {
    db.ensureCorrectionSchema();
    db.ensureReprintControlSchema();
    // Seven readings, one more than the list shows, each with its own terminal name and amounts so
    // that a row can be traced back to its n. For n = 7 the gross is 10.5 x 7 = 73.5.
    for (int n = 1; n <= 7; ++n)
        db.execute(
            "INSERT INTO x_readings (id, x_reading_number, business_date, generated_at, generated_by_name, "
            "terminal_id, terminal_name, gross_sales, net_sales) VALUES (?, ?, '2026-03-01', ?, 'Ana', "
            "'T-1', ?, ?, ?)",
            {QStringLiteral("x%1").arg(n), QStringLiteral("XR-2026-%1").arg(n),
             QStringLiteral("2026-03-01T0%1:00:00.000").arg(n), QStringLiteral("Front %1").arg(n), 10.5 * n, 10.0 * n});
    db.execute(
        "INSERT INTO z_readings (id, z_reading_number, business_date, closed_at, cashier_name, terminal_id, "
        "terminal_name, gross_sales, net_sales, status, created_at, updated_at) VALUES ('z1', 'ZR-2026-1', "
        "'2026-03-01', '2026-03-01T22:00:00.000', 'Ben', 'T-1', 'Front', 99.5, 90.0, 'closed', 'x', 'x')");
    // The opening time is the same for all shifts, so the counts can differ only by cashier,
    // status and difference.
    const auto shift = [&](const char* id, const char* cashier, const char* status, double difference) {
        db.execute(
            "INSERT INTO cashier_shifts (id, cashier_user_id, cashier_name, device_id, device_name, status, "
            "difference_amount, opened_at, created_at, updated_at) VALUES (?, ?, 'C', 'd', 'D', ?, ?, "
            "'2026-03-02T08:00:00.000', 'x', 'x')",
            {id, cashier, status, difference});
    };
    // Two open shifts of one cashier tell the shift count, 2, from the count of active cashiers,
    // 1. The closing shift is a pending closure and is in neither of those. Of the closed ones,
    // -0.5 raises an alert, while 0.005 is too small to do so.
    shift("s1", "u1", "open", 0);
    shift("s2", "u1", "open", 0);
    shift("s3", "u2", "closing", 0);
    shift("s4", "u3", "closed", -0.5);
    shift("s5", "u3", "closed", 0.005);
    db.execute(
        "INSERT INTO void_transactions (id, void_reference, sale_id, invoice_number, reason, approved_by, "
        "cashier_name, voided_at) VALUES ('v1', 'VR-1', 'sale-1', 'SI-1', 'Wrong item', 'Mgr', 'Ana', "
        "'2026-03-02T09:00:00.000')");
    // The first refund has the same time as the void above, apart from a leading space in the
    // stored text. The second is an hour later and must head the merged list.
    db.execute(
        "INSERT INTO refund_transactions (id, refund_reference, sale_id, invoice_number, refund_amount, reason, "
        "approved_by, cashier_name, refunded_at) VALUES ('r1', 'RF-1', 'sale-2', 'SI-2', 12.5, 'Damaged', "
        "'Mgr', 'Ben', ' 2026-03-02T09:00:00.000'), ('r2', 'RF-2', 'sale-3', 'SI-3', 3, 'Late', 'Mgr', 'Ben', "
        "'2026-03-02T10:00:00.000')");
    db.execute(
        "INSERT INTO invoice_reprints (id, document_type, reference_number, user_name, reason, reprint_count, "
        "approved_by, created_at) VALUES ('p1', 'receipt', 'SI-1', 'Ana', 'Faded', 1, 'Mgr', "
        "'2026-03-02T09:30:00.000')");

    const auto s = service.snapshot();
    // The insert gave no status, and the section still reports Generated for a reading that
    // exists. The date here is the time of generation.
    EXPECT_EQ(s.xReading, (OrderedValues{{"number", "XR-2026-7"},
                                         {"generated_by", "Ana"},
                                         {"terminal", "Front 7"},
                                         {"date", "2026-03-01T07:00:00.000"},
                                         {"status", "Generated"}}));
    // Unlike the X reading, the date here is the business date rather than the closing time, and
    // the status is the stored one.
    EXPECT_EQ(s.zReading, (OrderedValues{{"number", "ZR-2026-1"},
                                         {"generated_by", "Ben"},
                                         {"terminal", "Front"},
                                         {"date", "2026-03-01"},
                                         {"status", "closed"}}));
    ASSERT_EQ(s.recentXReadings.size(), 6);
    EXPECT_EQ(s.recentXReadings.first(), (QVariantMap{{"number", "XR-2026-7"},
                                                      {"terminal_id", "T-1"},
                                                      {"terminal_name", "Front 7"},
                                                      {"cashier", "Ana"},
                                                      {"gross_sales", 73.5},
                                                      {"net_sales", 70.0},
                                                      {"date", "2026-03-01T07:00:00.000"}}));
    // With the newest of the seven first and room for six, the list ends at number 2 and the
    // oldest reading is left out.
    EXPECT_EQ(s.recentXReadings.last().value("number").toString(), "XR-2026-2");
    ASSERT_EQ(s.recentZReadings.size(), 1);
    // QVariantMap returns its keys sorted, hence the alphabetical list. Compared with an X reading
    // row there is one more key, the status.
    EXPECT_EQ(s.recentZReadings.first().keys(), (QStringList{"cashier", "date", "gross_sales", "net_sales", "number",
                                                             "status", "terminal_id", "terminal_name"}));
    EXPECT_EQ(s.recentZReadings.first().value("status").toString(), "closed");
    EXPECT_EQ(s.shifts, (OrderedValues{{"active_cashiers", qint64(1)},
                                       {"open_shifts", qint64(2)},
                                       {"pending_closures", qint64(1)},
                                       {"short_over_alerts", qint64(1)}}));
    ASSERT_EQ(s.correctionRows.size(), 3);
    QStringList order;
    for (const QVariantMap& row : s.correctionRows) order << row.value("invoice_number").toString();
    // SI-3 was refunded at 10:00. SI-1 and SI-2 share 09:00, where the void goes before the
    // refund.
    EXPECT_EQ(order, (QStringList{"SI-3", "SI-1", "SI-2"}));
    // A void is listed with amount 0 and the status recorded, neither of which was given in the
    // insert above. The refund below shows its own amount.
    EXPECT_EQ(s.correctionRows.at(1), (QVariantMap{{"date", "2026-03-02T09:00:00.000"},
                                                   {"invoice_number", "SI-1"},
                                                   {"type", "Void"},
                                                   {"amount", 0},
                                                   {"reason", "Wrong item"},
                                                   {"cashier_name", "Ana"},
                                                   {"approved_by", "Mgr"},
                                                   {"status", "recorded"}}));
    EXPECT_EQ(s.correctionRows.at(2).value("amount").toDouble(), 12.5);
    ASSERT_EQ(s.reprintRows.size(), 1);
    EXPECT_EQ(s.reprintRows.first(), (QVariantMap{{"document_type", "receipt"},
                                                  {"reference_number", "SI-1"},
                                                  {"user_name", "Ana"},
                                                  {"reason", "Faded"},
                                                  {"reprint_count", 1},
                                                  {"approved_by", "Mgr"},
                                                  {"created_at", "2026-03-02T09:30:00.000"}}));
}

// A table that does not exist is treated as one without rows: the snapshot is still delivered,
// with a warning or a zero in the sections concerned, instead of an error.
TEST_F(CommandCenterTest, SnapshotSurvivesMissingTables) {
    db.execute("DROP TABLE IF EXISTS z_readings");
    db.execute("DROP TABLE IF EXISTS terminals");
    const auto s = service.snapshot();
    EXPECT_EQ(value(s.compliance, "z_reading").toString(), "Warning");
    EXPECT_EQ(value(s.terminals, "active").toLongLong(), 0);
    EXPECT_TRUE(s.terminalRows.isEmpty());
    EXPECT_TRUE(s.alerts.contains("Pending Z Reading"));
}

TEST_F(CommandCenterTest, PermissionIsChecked) {
    test::FakePermissions user;
    // The user is handed over as a pointer and asked again on each call. The right granted after
    // construction is therefore enough for the second snapshot to succeed.
    ComplianceCommandCenterService guarded{db, clock, &user};
    EXPECT_THROW(guarded.snapshot(), AppError);
    user.rights = {ComplianceCommandCenterService::kPermission};
    EXPECT_FALSE(guarded.snapshot().isEmpty());
}

TEST(CommandCenterExport, CsvLinesAndValues) {
    CommandCenterSnapshot s;
    s.generatedAt = "2026-03-02T12:00:00.000";
    // The value types matter here: a double keeps its decimal point, so 100.0 is written as 100.0,
    // while a qint64 is written without one.
    s.sales = {{"today_sales", 1250.5},
               {"month_sales", 100.0},
               {"today_transactions", qint64(3)},
               {"top_cashier", "=cmd"},
               {"top_product", "-"}};
    s.compliance = {{"missing_tin", true}, {"completion_percent", qint64(86)}, {"x", QVariant()}};
    s.backup = {{"age_hours", qint64(-1)}};
    s.audit = {{"recent_sensitive_actions",
                QVariantList{QVariant::fromValue(OrderedValues{
                    {"action", "VOID"}, {"user_name", "Ana"}, {"reference_number", "R1"}, {"created_at", "t"}})}}};
    s.alerts = {"Missing TIN", "Pending Sync"};
    const QString csv = ComplianceCommandCenterService::csv(s);
    // Sections follow the export's own order, audit before backup, and those left empty write no
    // line. The text =cmd gets a leading apostrophe so that a spreadsheet does not take it for a
    // formula, but a lone dash and -1 stay as they are. Quotes inside the JSON are doubled, as CSV
    // requires.
    EXPECT_EQ(csv,
              "Section,Metric,Value\n"
              "\"sales\",\"today_sales\",\"1250.5\"\n"
              "\"sales\",\"month_sales\",\"100.0\"\n"
              "\"sales\",\"today_transactions\",\"3\"\n"
              "\"sales\",\"top_cashier\",\"'=cmd\"\n"
              "\"sales\",\"top_product\",\"-\"\n"
              "\"compliance\",\"missing_tin\",\"true\"\n"
              "\"compliance\",\"completion_percent\",\"86\"\n"
              "\"compliance\",\"x\",\"null\"\n"
              "\"audit\",\"recent_sensitive_actions\",\"[{\"\"action\"\":\"\"VOID\"\",\"\"user_name\"\":\"\"Ana\"\","
              "\"\"reference_number\"\":\"\"R1\"\",\"\"created_at\"\":\"\"t\"\"}]\"\n"
              "\"backup\",\"age_hours\",\"-1\"\n"
              "\"alerts\",\"items\",\"[\"\"Missing TIN\"\",\"\"Pending Sync\"\"]\"\n");
    s.alerts.clear();
    // The alerts line is written even when there are none, with an empty JSON list as its value.
    EXPECT_TRUE(ComplianceCommandCenterService::csv(s).endsWith("\"alerts\",\"items\",\"[]\"\n"));
    s.profile = {{"trade_name", QString::fromUtf8("Niña")}};
    const QByteArray html = ComplianceCommandCenterService::exportSnapshot(s, CommandCenterExportFormat::excel);
    // The literal is split after the two UTF-8 bytes of the ñ because the following a is a
    // hexadecimal digit and would otherwise be read as part of the escape.
    EXPECT_TRUE(
        html.contains("<td>Ni\xc3\xb1"
                      "a</td>"));
    EXPECT_TRUE(ComplianceCommandCenterService::exportSnapshot(s, CommandCenterExportFormat::pdf).startsWith("%PDF"));
}

// The export's value texts: structured values as compact JSON with their
// members in order (maps in key order), scalars as they are.
TEST(CommandCenterExportValue, WritesStructuredValuesAsOrderedCompactJson) {
    // A value and the exact text the export must give for it, held as UTF-8.
    struct Case {
        QVariant value;
        const char* text;
    };
    // Ordered values keep b before a as given, while a map is written in key order whatever order
    // it was filled in. A text standing alone is written without quotes, but inside a list it is
    // quoted and escaped. Doubles keep enough digits to be read back unchanged, which is why 0.1 +
    // 0.2 shows all of them.
    const Case cases[] = {
        {QVariant::fromValue(OrderedValues{{"b", 1}, {"a", QString::fromUtf8("x\"y\\ñ\n")}}),
         "{\"b\":1,\"a\":\"x\\\"y\\\\ñ\\n\"}"},
        {QVariantMap{{"z", true}, {"a", QVariant()}}, "{\"a\":null,\"z\":true}"},
        {QStringList{"q", "r"}, "[\"q\",\"r\"]"},
        {QVariantList{1.5, 2.0, "t", qlonglong(7), QVariantMap{}}, "[1.5,2.0,\"t\",7,{}]"},
        {QVariantList{QString(QChar(0x01))}, "[\"\\u0001\"]"},
        // A round number inside JSON keeps its plain digits.
        {QVariantList{100000.0, 1250000.0}, "[100000.0,1250000.0]"},
        {12.0, "12.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {true, "true"},
        {QVariant(), "null"},
        {QStringLiteral("text"), "text"},
    };
    // The message prints the expected text, which tells the cases apart when one of them fails.
    for (const Case& c : cases)
        EXPECT_EQ(ComplianceCommandCenterService::exportValue(c.value), QString::fromUtf8(c.text)) << c.text;
}
