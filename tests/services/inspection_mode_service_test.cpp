/*
 * Exercises inspection mode from opening a session to exporting sample papers, on a fresh database
 * with a fixed clock and predictable ids. Actions go through the service, and their stored results
 * are read back through its summaries() object, while a recording audit trail shows what was
 * logged. The sample documents and the demo data are compared as text, down to line positions and
 * member order. The last test checks that the dashboard figures follow from the compliance
 * checklist.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "services/inspection_mode_service.h"
#include "support/catalog_fixture.h"
#include "support/recording_audit_trail.h"
#include "support/temp_app_data.h"
#include "utils/clock.h"

using namespace qpos;

namespace {

// Adds the permission the summaries name, so the fixture's user holds it before the service is
// first used.
test::FakePermissions withInspectionRight() {
    test::FakePermissions user;
    user.rights.insert(InspectionSummaryService::kPermission);
    return user;
}

// The service receives the addresses of user and clock and a lambda that captures this, so it is
// declared after everything it refers to.
struct Inspection : ::testing::Test {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 5))};
    test::RecordingAuditTrail recorded{db};
    test::FakePermissions user = withInspectionRight();
    QTemporaryDir folder;
    int uuids = 0;
    InspectionModeService service{
        {.db = db,
         .audit = recorded,
         .signedIn = &user,
         .clock = &clock,
         .uuid = [this] { return QStringLiteral("abcdef%1-0000").arg(++uuids, 2, 10, QChar('0')); },
         .exportFolder = folder.path()}};
};

TEST_F(Inspection, OpeningASessionTurnsTheStatusOpenAndIsAuditedWithTheUser) {
    // The status is read before any session exists, so the change to Open further down is due to
    // the opened session.
    EXPECT_EQ(service.summaries().dashboardSummary()["status"], "Ready");
    const QString id = service.openInspectionSession();
    EXPECT_TRUE(QRegularExpression("^INS-\\d{16}-abcdef01$").match(id).hasMatch()) << qPrintable(id);
    const QList<QVariantMap> sessions = service.summaries().sessions();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0]["session_type"], "inspection");
    EXPECT_EQ(sessions[0]["status"], "opened");
    const QVariantMap summary = service.summaries().dashboardSummary();
    EXPECT_EQ(summary["status"], "Open");
    EXPECT_EQ(summary["last_session"], "2026-03-04T09:05:00.000");
    // Reading summaries adds no audit entry: after several reads, opening the session is still the
    // single recorded call.
    ASSERT_EQ(recorded.calls.size(), 1);
    EXPECT_EQ(recorded.calls[0].action, "INSPECTION_MODE_OPENED");
    EXPECT_EQ(recorded.calls[0].module, "inspection_mode");
    EXPECT_EQ(recorded.calls[0].options.userName, "Ana Admin");
    // The audit entry carries the session id as its reference number, which ties the log line to
    // the stored session.
    EXPECT_EQ(recorded.calls[0].options.referenceNumber, id);

    // Same clock tick, different ids.
    EXPECT_NE(service.startTrainingSession(), service.startTrainingSession());
    const QList<QVariantMap> training = service.summaries().trainingSessions();
    ASSERT_EQ(training.size(), 2);
    EXPECT_EQ(training[0]["session_name"], "Training Session");
    // The payload is compared as text, so mode must be written before note and without spaces.
    EXPECT_TRUE(training[0]["payload"].toString().startsWith("{\"mode\":\"isolated\",\"note\":"));
}

TEST_F(Inspection, DemoDataKeepsItsMemberOrderAndTwoCallsStoreTwoRows) {
    const QString payload = InspectionModeService::demoPayloadJson();
    // The expected text starts with label and products, which is not alphabetical. A QJsonObject
    // sorts its keys, so building the payload through one would change the order and fail here.
    EXPECT_EQ(payload,
              "{\"label\":\"SAMPLE ONLY\",\"products\":[{\"name\":\"Sample Coffee\",\"price\":129},"
              "{\"name\":\"Sample Laundry Service\",\"price\":210}],\"customers\":[{\"name\":\"Juana Sample\","
              "\"tin\":\"000-000-000\"}],\"sales\":[{\"invoice_number\":\"SI-SAMPLE-001-0000001\",\"customer\":"
              "\"Juana Sample\",\"total\":199,\"payment_method\":\"Cash\"},{\"invoice_number\":"
              "\"SI-SAMPLE-001-0000002\",\"customer\":\"Pedro Demo\",\"total\":210,\"payment_method\":\"GCash\"}],"
              "\"inventory\":[{\"item\":\"Sample Cup 16oz\",\"stock\":500}],\"reports\":[\"Sample Sales\","
              "\"Sample Audit\",\"Sample Inventory\"]}");
    // The fixed clock gives both calls the same time, so the id has to differ through the uuid
    // part. A repeated call adds a second row with the same payload and does not replace the
    // first.
    const QVariantMap first = service.generateDemoDataSet();
    const QVariantMap second = service.generateDemoDataSet();
    EXPECT_TRUE(first["id"].toString().startsWith("DEMO-"));
    EXPECT_EQ(first["label"], "SAMPLE ONLY");
    const QList<QVariantMap> sets = service.summaries().demoDataSets();
    ASSERT_EQ(sets.size(), 2);
    EXPECT_NE(sets[0]["id"], sets[1]["id"]);
    EXPECT_EQ(sets[0]["payload"], payload);
    EXPECT_EQ(sets[1]["payload"], payload);
    EXPECT_EQ(recorded.calls.last().action, "DEMO_DATA_GENERATED");
}

TEST_F(Inspection, SampleDocumentsAreFramedAsSampleOnly) {
    // The documents are made while this table is filled, so the five share the fixture's clock
    // time in their Generated line.
    const struct {
        QByteArray bytes;
        const char* title;
        const char* subtitle;
    } cases[] = {
        {service.sampleInvoice("80mm"), "SALES INVOICE SAMPLE", "80mm SALES INVOICE"},
        {service.sampleXReading(), "X READING SAMPLE", "Mid-shift reading example"},
        {service.sampleZReading(), "Z READING SAMPLE", "End-of-day closing example"},
        {service.sampleVoidDocument(), "VOID DOCUMENT SAMPLE", "Void copy example"},
        {service.sampleRefundDocument(), "REFUND DOCUMENT SAMPLE", "Refund copy example"},
    };
    // The rule is 32 dashes for each document, and it does not change for the invoice asked for at
    // 80mm.
    const QString rule(32, '-');
    for (const auto& c : cases) {
        const QStringList lines = QString::fromUtf8(c.bytes).split('\n');
        // Five heading lines and two closing lines make seven, the least a framed document can
        // have. The check also keeps the index size - 2 below in range.
        ASSERT_GE(lines.size(), 7);
        EXPECT_EQ(lines[0], "SAMPLE ONLY");
        EXPECT_EQ(lines[1], c.title);
        EXPECT_EQ(lines[2], c.subtitle);
        EXPECT_EQ(lines[3], "Generated: 2026-03-04T09:05:00.000");
        EXPECT_EQ(lines[4], rule);
        EXPECT_EQ(lines[lines.size() - 2], rule);
        EXPECT_EQ(lines.last(), "SAMPLE ONLY - No live business data affected.");
    }
    const QStringList invoice = QString::fromUtf8(service.sampleInvoice("58mm")).split('\n');
    // Index 5 is the first body line, right after the heading's rule.
    EXPECT_EQ(invoice[5], "Invoice No.: SI-SAMPLE-001-0000001");
    EXPECT_EQ(invoice[6], "Branch: MAIN");
    EXPECT_EQ(invoice[7], "Terminal: 001");
    EXPECT_EQ(invoice[9], "");  // an empty body line stays empty
    EXPECT_EQ(invoice[10], "Customer: Juana Sample");
    // Five heading lines, 18 body lines and two closing lines make 25. Adding a body line to the
    // sample invoice means changing the 18.
    EXPECT_EQ(invoice.size(), 5 + 18 + 2);
}

TEST_F(Inspection, TheReportPackHoldsSevenSampleDocumentsAndIsWrittenToItsOwnFile) {
    const QByteArray pack = service.exportDemoReportPack();
    // The documents are joined by an empty line, and the split text swallows the SAMPLE ONLY
    // heading of the next one. That is why only documents[0] still starts with it and the others
    // start with their title. The invoice's own empty line does not cut it, since no such heading
    // follows.
    const QStringList documents = QString::fromUtf8(pack).split("\n\nSAMPLE ONLY\n");
    ASSERT_EQ(documents.size(), 7);
    EXPECT_TRUE(documents[0].startsWith("SAMPLE ONLY\nSALES INVOICE SAMPLE\n58mm SALES INVOICE\n"));
    EXPECT_TRUE(documents[5].startsWith("AUDIT REPORT SAMPLE\n"));
    EXPECT_TRUE(documents[6].startsWith("SALES REPORT SAMPLE\n"));
    EXPECT_TRUE(documents[6].contains("Payment Breakdown: Cash PHP 700.00 | GCash PHP 550.00"));
    for (const QString& d : documents) EXPECT_TRUE(d.endsWith("SAMPLE ONLY - No live business data affected."));

    const QList<QVariantMap> exports = service.summaries().exports();
    ASSERT_EQ(exports.size(), 1);
    EXPECT_EQ(exports[0]["export_type"], "demo_report_pack");
    // The file is named after the id of its own export row, so a later export with a new id does
    // not overwrite it.
    EXPECT_EQ(exports[0]["file_name"], "inspection_demo_report_pack_" + exports[0]["id"].toString() + ".txt");
    QFile file(exports[0]["file_path"].toString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The returned bytes and the stored file must be the same, and the row's file_path must lead
    // to that file.
    EXPECT_EQ(file.readAll(), pack);
    EXPECT_EQ(recorded.calls.last().action, "SAMPLE_REPORTS_EXPORTED");
}

TEST_F(Inspection, ChecklistHasEightItemsAndDrivesTheSummary) {
    const auto checklist = service.summaries().complianceChecklist();
    QStringList names;
    int complete = 0;
    for (const auto& [name, state] : checklist) {
        names << name;
        EXPECT_TRUE(state == "Complete" || state == "Incomplete" || state == "Warning") << qPrintable(state);
        // The comparison adds 1 for Complete and 0 for the other two states.
        complete += state == "Complete";
    }
    EXPECT_EQ(names, QStringList({"BIR Profile", "Invoice Series", "VAT Settings", "X Reading", "Z Reading",
                                  "Audit Trail", "Backup Status", "Terminal Setup"}));
    const QVariantMap summary = service.summaries().dashboardSummary();
    // Incomplete items count as warnings too. With 5 of 8 complete there would be 3 warnings and a
    // readiness of 63, rounded from 62.5.
    EXPECT_EQ(summary["warnings"].toInt(), 8 - complete);
    EXPECT_EQ(summary["readiness"].toInt(), qRound(100.0 * complete / 8));
    QVariantMap terminal;
    // The terminal details come as key and value pairs, and the map lets the test look them up by
    // name whatever their order.
    for (const auto& [key, value] : service.summaries().terminalInformation()) terminal.insert(key, value);
    // Nothing was set up in this database, so these are the values given when no terminal has been
    // configured by the test.
    EXPECT_EQ(terminal["invoice_series"], "SI-MAIN-001");
    EXPECT_EQ(terminal["version"], "current");
}

}  // namespace
