/*
 * Runs the inspection screen's view model on a real service, audit trail and fresh database, with
 * the save dialog, preview and messages replaced by callbacks that record what they get. Actions
 * go from the view model to the service, and the tests then read the refreshed data(), the
 * recorded messages and the stored files. The last test needs none of this and checks the rules
 * that turn raw rows into display text.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "services/audit_trail_service.h"
#include "support/catalog_fixture.h"
#include "support/temp_app_data.h"
#include "utils/clock.h"
#include "viewmodels/inspection_mode_viewmodel.h"

using namespace qpos;

namespace {

test::FakePermissions inspectionViewer() {
    test::FakePermissions user;
    user.rights.insert(InspectionSummaryService::kPermission);
    return user;
}

// The members depend on those above them: the service takes the database, trail, user and folder,
// and the view model takes the service. Their order is therefore the order of construction and
// must be kept.
struct InspectionScreenRules : ::testing::Test {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    AuditTrailService trail{db};
    test::FakePermissions user = inspectionViewer();
    QTemporaryDir folder;
    InspectionModeService service{{.db = db, .audit = trail, .signedIn = &user, .exportFolder = folder.path()}};
    // Empty stands for a save dialog closed without choosing a place.
    std::optional<QString> chosen;
    QStringList messages, previews;
    InspectionModeViewModel vm{
        service,
        {.chooseSavePath = [this](const QString&, const QString&, const QString&) { return chosen; },
         .preview = [this](const QString& title, const QString& text) { previews << title + "\n" + text; },
         .message = [this](const QString& m, bool error) { messages << (error ? "!" : "") + m; }}};
};

TEST_F(InspectionScreenRules, OpenSessionAddsARowAndTurnsTheStatusOpen) {
    vm.load();
    EXPECT_EQ(inspection_rules::summaryCards(vm.data().summary)[0].second, "Ready");
    vm.openSession();
    EXPECT_EQ(messages.last(), "Inspection Mode opened.");
    const auto rows = inspection_rules::rows(vm.data().sessions, "session_type");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].title, "inspection");
    EXPECT_EQ(inspection_rules::summaryCards(vm.data().summary)[0].second, "Open");
    // The audit entry names the signed-in user.
    EXPECT_EQ(db.rawQuery("SELECT user_name FROM audit_logs WHERE action = 'INSPECTION_MODE_OPENED'")
                  .first()
                  .value("user_name"),
              "Ana Admin");
}

TEST_F(InspectionScreenRules, ThePackIsCopiedWhenAPlaceIsChosenAndReportedEitherWay) {
    vm.exportPack();
    EXPECT_EQ(messages.last(), "Demo report pack generated.");
    // Without a place the pack was still generated and stored; choosing one adds a copy. The
    // message is the same both times, so the file contents are what show that the copy was made.
    chosen = folder.filePath("copy.txt");
    vm.exportPack();
    EXPECT_EQ(messages.last(), "Demo report pack generated.");
    QFile copy(*chosen), stored(vm.data().exports.first()["file_path"].toString());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), stored.readAll());
    vm.previewSample(3);
    ASSERT_EQ(previews.size(), 1);
    // The recorder joins title and text with a line break, so the first line here is the title and
    // the sample's own text begins with SAMPLE ONLY.
    EXPECT_TRUE(previews[0].startsWith("X Reading Sample\nSAMPLE ONLY\nX READING SAMPLE"));
}

TEST(InspectionRules, RowsFieldsAndChecklistChips) {
    QList<QVariantMap> nine;
    for (int i = 0; i < 9; ++i) nine << QVariantMap{{"export_type", "demo_report_pack"}, {"created_at", "t"}};
    EXPECT_EQ(inspection_rules::rows(nine, "export_type").size(), 8);
    // The title falls back from the named column to the id and then to a dash. An empty created_at
    // gives the subtitle SAMPLE ONLY.
    const auto fallback = inspection_rules::rows({{{"id", "X1"}, {"created_at", ""}}, {}}, "session_name");
    EXPECT_EQ(fallback[0].title, "X1");
    EXPECT_EQ(fallback[0].subtitle, "SAMPLE ONLY");
    EXPECT_EQ(fallback[1].title, "-");
    EXPECT_EQ(inspection_rules::rows({{{"started_at", "s"}}}, "x")[0].subtitle, "s");
    EXPECT_EQ(inspection_rules::fieldValue(QString("  ")), "-");
    // An empty map still yields all eight rows, with dashes for values, so positions such as 2 for
    // Terminal hold whatever data is missing.
    EXPECT_EQ(inspection_rules::terminalFields({}).size(), 8);
    EXPECT_EQ(inspection_rules::terminalFields({})[0].second, "-");
    const auto named = inspection_rules::terminalFields({{"terminal", "Counter 1"}, {"branch_code", ""}});
    EXPECT_EQ(named[2], qMakePair(QString("Terminal"), QString("Counter 1")));
    EXPECT_EQ(named[1].second, "-");
    // The comparison is exact: lower-case "complete" doesn't pass.
    for (const char* state : {"Warning", "Incomplete", "complete"})
        EXPECT_FALSE(inspection_rules::checklistComplete(state));
    EXPECT_TRUE(inspection_rules::checklistComplete("Complete"));
    EXPECT_EQ(inspection_rules::checklistChip("Audit Trail", "Complete"), "Audit Trail: Complete");
    // Missing progress reads as 0%, and a value of blanks is treated like a missing one.
    const auto cards = inspection_rules::summaryCards({{"last_session", "  "}});
    EXPECT_EQ(cards[1].second, "0%");
    EXPECT_EQ(cards[3].second, "-");
}

}  // namespace
