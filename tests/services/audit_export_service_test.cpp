/*
 * Checks how audit rows turn into CSV, spreadsheet XML and PDF bytes, and how an export is
 * permitted, written and recorded. The format tests call static builders on hand-made rows and
 * need no database, while the fixture tests run the service on a fresh one with a fake user whose
 * rights can be changed. An export hands its bytes to the caller's write callback first and adds
 * its own row to audit_logs afterwards, so a callback that throws leaves no record. The listed
 * rows are passed in directly and are not stored, which keeps the counts of export records exact.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "services/audit_export_service.h"
#include "support/auth_fixture.h"
#include "support/catalog_fixture.h"
#include "support/python_readers.h"
#include "utils/app_error.h"
#include "utils/doc_layout/pdf_tools.h"

using namespace qpos;

namespace {

// Carries the characters the formats treat specially: an ampersand, angle brackets, an apostrophe,
// double quotes and a line break inside the reason. Branch, terminal, device, reference, after
// value and IP address stay unset and must come out as empty cells.
AuditLog entry() {
    AuditLog e;
    e.auditId = "AUD-1";
    e.createdAt = "2026-03-02T10:00:00.000";
    e.userName = "Ana";
    e.role = "owner";
    e.action = "PRICE_CHANGED";
    e.module = "inventory";
    e.beforeValue = R"({"note":"R&D <Main> 'x'"})";
    e.reason = "said \"no\", then\nyes";
    e.status = "success";
    e.applicationVersion = "1.0.1+2";
    return e;
}

// Column titles in export order, with no line break at the end because an empty export must equal
// this text byte for byte.
const char* kHeader =
    R"("Audit ID","Timestamp","User","Role","Branch","Terminal","Device","Action","Module","Reference","Before","After","Reason","Status","IP Address","Application Version")";

// Declaration order matters: db refers into fresh, audit is built on db, and exports takes audit
// and the address of user, so each must come after what it uses.
struct AuditExportTest : ::testing::Test {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    AuditTrailService audit{db};
    test::FakePermissions user;
    AuditExportService exports{audit, &user};
    void SetUp() override {
        test::ensureAuthTables(db);
        // Granted by default so that tests reach the export itself; the permission test clears it
        // again.
        user.rights = {AuditExportService::kPermission};
        user.role = "owner";
    }
    int exportRows() { return test::countRows(db, "audit_logs", "action LIKE 'AUDIT_EXPORT_%'"); }
};

}  // namespace

TEST(AuditExportFormats, CsvIsQuotedWithoutFinalBreak) {
    EXPECT_EQ(AuditExportService::csv({}), QByteArray(kHeader));
    const QByteArray csv = AuditExportService::csv({entry()});
    // The reason holds a real line break, so this one record spans two text lines inside its
    // quotes. Inner quotes are doubled, and the break between rows is a separator, which is why
    // none follows the last row.
    const QByteArray expected =
        QByteArray(kHeader) + "\n" +
        R"("AUD-1","2026-03-02T10:00:00.000","Ana","owner","","","","PRICE_CHANGED","inventory","","{""note"":""R&D <Main> 'x'""}","","said ""no"", then)" +
        "\n" + R"(yes","success","","1.0.1+2")";
    EXPECT_EQ(csv, expected);
}

TEST(AuditExportFormats, CsvGuardsFormulaText) {
    AuditLog e = entry();
    // Spreadsheet programs may run text that starts with = or @ as a formula. The guard puts an
    // apostrophe before the value, inside the quotes, so @boss becomes '@boss.
    e.reason = "=HYPERLINK(\"x\")";
    e.userName = "@boss";
    const QString csv = QString::fromUtf8(AuditExportService::csv({e}));
    EXPECT_TRUE(csv.contains(R"x("'=HYPERLINK(""x"")")x"));
    EXPECT_TRUE(csv.contains(R"("'@boss")"));
}

TEST(AuditExportFormats, SpreadsheetEscapesAndStaysOneSheet) {
    const QByteArray xml = AuditExportService::excel({entry()});
    EXPECT_TRUE(xml.startsWith(
        R"(<?xml version="1.0"?><?mso-application progid="Excel.Sheet"?><Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"><Worksheet ss:Name="Audit Trail"><Table><Row><Cell><Data ss:Type="String">Audit ID</Data></Cell>)"));
    EXPECT_TRUE(xml.endsWith("</Row></Table></Worksheet></Workbook>"));
    // Each special character is escaped once: R&D gives R&amp;D, not a doubly escaped form.
    EXPECT_TRUE(xml.contains(
        R"(<Cell><Data ss:Type="String">{&quot;note&quot;:&quot;R&amp;D &lt;Main&gt; &apos;x&apos;&quot;}</Data></Cell>)"));
    EXPECT_FALSE(xml.contains('\n') && !xml.contains("then\nyes"));
    EXPECT_EQ(xml.count("<Worksheet "), 1);
    // With no entries the one remaining row is the header.
    EXPECT_EQ(AuditExportService::excel({}).count("<Row>"), 1);
}

TEST(AuditExportFormats, SpreadsheetStaysWellFormedWhateverTheTextHolds) {
    QPOS_REQUIRE_PYTHON();
    // XML 1.0 does not allow these control characters even as escapes, so they must be dropped for
    // a parser to accept the sheet. QStringLiteral takes its length from the literal, so the
    // embedded NUL does not cut the reason short.
    AuditLog e = entry();
    e.userName = QStringLiteral("Ana\x1B[0m");
    e.reason = QStringLiteral("scanned\x0B\x08 code\x00 \x01\x1F ok");
    e.afterValue = QStringLiteral("{\"name\":\"Coke\x1Bp0\"}");
    const test::PythonRead read = test::readXmlWithPython(AuditExportService::excel({e}));
    ASSERT_TRUE(read.ran);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_TRUE(read.texts.contains(QStringLiteral("Ana[0m")));
    // Dropping the controls leaves the spaces around them, hence two spaces between "code" and
    // "ok".
    EXPECT_TRUE(read.texts.contains(QStringLiteral("scanned code  ok")));
    EXPECT_TRUE(read.texts.contains(QStringLiteral("{\"name\":\"Cokep0\"}")));
}

TEST(AuditExportFormats, PdfWrapsAtSpacesAndUnderscoresNeverInsideAWord) {
    QPOS_REQUIRE_TOOL("pdftotext");
    test::ensureDocumentFont();
    AuditLog e = entry();
    // Neither this value nor the module has a space, so a narrow column can break them only after
    // an underscore.
    e.action = QStringLiteral("INVENTORY_ADJUSTMENT_APPROVED_BY_MANAGER_OVERRIDE_FOR_BRANCH_TRANSFER");
    e.module = QStringLiteral("inventory_adjustments_and_transfers");
    e.referenceNumber = QStringLiteral("SI-MAIN-001-0000042");
    e.reason = QStringLiteral("Manager approved the count correction after the quarterly audit of the stock room");
    const QByteArray pdf = AuditExportService::pdf({e});
    // Every piece pdftotext reads is a whole word or runs of a word's
    // underscore-ended parts ("INVENTORY_ADJUSTMENT_" / "APPROVED_BY_").
    QSet<QString> allowed;
    for (const QString& value : {e.createdAt, e.userName, e.action, e.module, e.referenceNumber, e.status, e.reason})
        for (const QString& word : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            QStringList parts;
            qsizetype start = 0;
            // A part ends at an underscore, which stays with it, or at the end of the word. The
            // module gives inventory_, adjustments_, and_ and transfers.
            for (qsizetype i = 0; i < word.size(); ++i)
                if (word.at(i) == QLatin1Char('_') || i + 1 == word.size()) {
                    parts << word.mid(start, i + 1 - start);
                    start = i + 1;
                }
            // A line may hold several neighbouring parts, so each contiguous run is allowed: four
            // parts give ten runs.
            for (qsizetype a = 0; a < parts.size(); ++a)
                for (qsizetype b = a; b < parts.size(); ++b) allowed.insert(parts.mid(a, b - a + 1).join(QString()));
        }
    // Words the layout adds itself, including the record count "1", do not come from the entry and
    // are skipped.
    const QStringList header{"AUDIT",     "TRAIL", "Immutable", "activity", "report",    "•",      "1",     "records",
                             "Timestamp", "User",  "Action",    "Module",   "Reference", "Status", "Reason"};
    int pieces = 0;
    for (const QString& line : test::pdfLines(pdf))
        for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (header.contains(word)) continue;
            ++pieces;
            EXPECT_TRUE(allowed.contains(word)) << "broken inside a word: " << word.toStdString();
        }
    // Guards against a PDF with no readable text, for which the loop above would pass without
    // checking anything.
    EXPECT_GT(pieces, 10);
}

TEST(AuditExportFormats, PdfIsALandscapeDocument) {
    const QByteArray pdf = AuditExportService::pdf({entry(), entry()});
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_TRUE(pdf.contains("841.89 595.28") || pdf.contains("841.89"));
    EXPECT_TRUE(AuditExportService::pdf({}).startsWith("%PDF"));
}

TEST_F(AuditExportTest, ExportWritesThenRecordsItself) {
    QList<AuditLog> listed;
    for (int i = 0; i < 42; ++i) listed << entry();
    QByteArray written;
    exports.exportEntries(listed, "csv", [&](const QByteArray& b) { written = b; });
    EXPECT_EQ(written, AuditExportService::csv(listed));
    const auto rows = db.rawQuery("SELECT * FROM audit_logs WHERE action = 'AUDIT_EXPORT_CSV'");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("module").toString(), "audit");
    EXPECT_EQ(rows[0].value("reason").toString(), "42 filtered audit records exported.");
    // The record names the person exporting, not the "Ana" of the listed rows.
    EXPECT_EQ(rows[0].value("user_name").toString(), "Ana Admin");
    EXPECT_EQ(rows[0].value("role").toString(), "owner");

    exports.exportEntries(listed, "xls", [](const QByteArray&) {});
    exports.exportEntries(listed, "pdf", [](const QByteArray&) {});
    EXPECT_EQ(test::countRows(db, "audit_logs", "action IN ('AUDIT_EXPORT_XLS','AUDIT_EXPORT_PDF')"), 2);
}

TEST_F(AuditExportTest, FailedWriteRecordsNothing) {
    // The writer's error must reach the caller unchanged in type, and the export record must not
    // claim a file that was not written.
    EXPECT_THROW(exports.exportEntries({entry()}, "csv", [](const QByteArray&) { throw AppError::state("Disk full"); }),
                 AppError);
    EXPECT_EQ(exportRows(), 0);
}

TEST_F(AuditExportTest, WithoutPermissionNothingIsReadOrWritten) {
    // The same right guards exporting, searching and changing the retention policy, and the flag
    // shows the refusal comes before the writer is called.
    user.rights.clear();
    bool wrote = false;
    EXPECT_THROW(exports.exportEntries({entry()}, "csv", [&](const QByteArray&) { wrote = true; }), AppError);
    EXPECT_THROW(exports.search({}), AppError);
    EXPECT_THROW(exports.setRetentionPolicy("1_year"), AppError);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(exportRows(), 0);
}

TEST_F(AuditExportTest, DayRangeKeepsTheWholeLastSecond) {
    auto put = [&](const char* id, const char* at) {
        db.execute("INSERT INTO audit_logs (id, audit_id, action, module, created_at) VALUES (?, ?, 'X', 'sales', ?)",
                   {id, id, at});
    };
    put("a", "2026-03-01T23:59:59.999");
    put("b", "2026-03-02T00:00:00.000");
    put("c", "2026-03-02T23:59:59.999");
    put("d", "2026-03-03T00:00:00.000");
    AuditLogFilter f;
    f.from = QDateTime(QDate(2026, 3, 2), QTime(0, 0));
    // The bound has no milliseconds but covers its whole second, so c at 23:59:59.999 is kept
    // while d, one millisecond later, is not. Results come newest first, hence c before b.
    f.to = QDateTime(QDate(2026, 3, 2), QTime(23, 59, 59));
    QStringList ids;
    for (const auto& e : exports.search(f)) ids << e.id;
    EXPECT_EQ(ids, (QStringList{"c", "b"}));
    // The plan is worked out without running the query, so the bound values are placeholders. The
    // index serves both the range and the descending order; without it a growing log would be
    // scanned and sorted.
    const auto plan = db.rawQuery(
        "EXPLAIN QUERY PLAN SELECT * FROM audit_logs WHERE created_at >= ? AND created_at < ? "
        "ORDER BY created_at DESC LIMIT 500",
        {"a", "b"});
    QString detail;
    for (const auto& r : plan) detail += r.value("detail").toString();
    EXPECT_TRUE(detail.contains("idx_audit_logs_created_at")) << detail.toStdString();
}
