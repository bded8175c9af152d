/*
 * Opens the inspection screen inside the full application as a signed-in administrator and
 * compares what its labels show with rows in the same database. Helpers switch tabs by button name
 * and read the label texts, so the checks depend on widget names and text layout. Queued calls are
 * drained after opening the screen and after each tab click, before the labels are read.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "app/app_services.h"
#include "app/core_wiring.h"
#include "app/quorvel_pos_app.h"
#include "local_db/app_database.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/inspection/inspection_mode_screen.h"
#include "presentation/shell/navigator.h"
#include "services/session_service.h"
#include "support/admin_app.h"
#include "support/event_loop.h"
#include "viewmodels/inspection_mode_viewmodel.h"
#include "widgets/app_messenger.h"

using namespace qpos;

namespace {

// Gives null when the sign-in fails or the route did not produce the screen, so callers have to
// check before using it.
InspectionModeScreen* openInspectionAsAdmin(test::AdminApp& admin) {
    admin.app()->resize(1366, 768);
    if (!admin.signIn()) return nullptr;
    admin.home()->openGuardedRoute("/inspection-mode");
    test::drainQueuedCalls();
    return admin.app()->findChild<InspectionModeScreen*>();
}

// The checklist as the screen shows it: "item: status" per chip, in order.
QStringList checklistChips(InspectionModeScreen& screen) {
    screen.findChild<QPushButton*>(QStringLiteral("inspectionTab4"))->click();
    test::drainQueuedCalls();
    QStringList out;
    // Stops at the first number without a label, so chips must be numbered from 0 without gaps. If
    // number 3 were missing, the list would end after three entries and the comparison would fail.
    for (int i = 0;; ++i) {
        auto* chip = screen.findChild<QLabel*>(QStringLiteral("inspectionCheck%1").arg(i));
        if (!chip) break;
        // After the icon glyph and two blanks.
        out << chip->text().section(QStringLiteral("  "), 1);
    }
    return out;
}

// A field is one label holding its name, a line break and its value. Including the break in the
// match keeps "Terminal" from finding the "Terminal Code" field. The "<absent>" result tells a
// missing field from an empty value.
QString fieldText(InspectionModeScreen& screen, const QString& label) {
    for (QLabel* l : screen.findChildren<QLabel*>())
        if (l->text().startsWith(label + QLatin1Char('\n'))) return l->text().section(QLatin1Char('\n'), 1);
    return QStringLiteral("<absent>");
}

}  // namespace

// A new shop's inspection screen: the checklist follows the stored facts
// (a table that exists, a profile with its four fields, an active series, a
// backup created, a working terminal), so the readings and the audit trail
// are complete from the first day.
TEST(InspectionRoute, ANewShopShowsTheChecklistOfItsStoredFacts) {
    test::AdminApp admin;
    InspectionModeScreen* screen = openInspectionAsAdmin(admin);
    ASSERT_NE(screen, nullptr);
    AppDatabase& db = admin.started.services->database();
    const auto tableExists = [&](const char* name) {
        return !db.rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"),
                            {QString::fromLatin1(name)})
                    .isEmpty();
    };
    const auto any = [&](const char* sql) { return !db.rawQuery(QString::fromLatin1(sql)).isEmpty(); };
    const auto profile = db.rawQuery(QStringLiteral("SELECT * FROM bir_profiles LIMIT 1"));
    // Starts false without a profile row, and the && below then stops before first() is called on
    // an empty list. A field of blanks counts as missing because of the trim.
    bool profileComplete = !profile.isEmpty();
    for (const char* key : {"registered_business_name", "tin", "branch_code", "terminal_serial_number"})
        profileComplete = profileComplete && !profile.first().value(QString::fromLatin1(key)).toString().trimmed().isEmpty();
    const auto state = [](bool complete, const char* otherwise) {
        return complete ? QStringLiteral("Complete") : QString::fromLatin1(otherwise);
    };
    // The expected states are worked out from the stored rows, so a change in the seed data does
    // not break the test. The order is that of the chips. The two readings and the audit trail are
    // expected complete outright.
    const QStringList expected{
        "BIR Profile: " + state(profileComplete, "Incomplete"),
        "Invoice Series: " + state(any("SELECT 1 FROM invoice_series WHERE status = 'active'"), "Incomplete"),
        "VAT Settings: " + state(tableExists("tax_breakdowns"), "Warning"),
        "X Reading: Complete",
        "Z Reading: Complete",
        "Audit Trail: Complete",
        "Backup Status: " + state(any("SELECT 1 FROM backup_logs WHERE status = 'created'"), "Warning"),
        "Terminal Setup: " +
            state(any("SELECT 1 FROM terminals WHERE LOWER(TRIM(status)) IN ('active', 'online', 'offline')"),
                  "Incomplete"),
    };
    // Backs the two fixed reading entries above: both tables have to exist.
    EXPECT_TRUE(tableExists("x_readings") && tableExists("z_readings"));
    EXPECT_EQ(checklistChips(*screen), expected);
    int complete = 0;
    // Adds 1 for each match. The colon and blank in the suffix keep "Incomplete" from being
    // counted.
    for (const QString& line : expected) complete += line.endsWith(QLatin1String(": Complete"));
    // The 8 is the number of entries in the expected list and has to change with it, here and in
    // the next check. With 6 complete, the second card would show 2.
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("inspectionCard1Value"))->text(),
              QString::number(InspectionSummaryService::readiness(complete, 8)) + QLatin1Char('%'));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("inspectionCard2Value"))->text(),
              QString::number(8 - complete));
    AppMessenger::reset();
}

// On a host the counters joined to it are terminals too: the terminal card
// names this device's own terminal, even beside a newer one of a counter.
TEST(InspectionRoute, TheTerminalCardNamesThisDevicesOwnTerminal) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    AppServices& services = *admin.started.services;
    AppDatabase& db = services.database();
    db.ensureBranchTerminalSchema();
    const QString device = services.core().session().getOrCreateDeviceId();
    // Clears the terminals already stored, so the two rows below are the only candidates.
    db.execute(QStringLiteral("DELETE FROM terminals"));
    // The host's row carries this device's id but is eight days older than the counter's. A card
    // that simply took the newest terminal would show "Counter 2" and "006".
    db.execute(QStringLiteral("INSERT INTO terminals (id, name, code, branch_id, device_id, status, created_at, "
                              "updated_at) VALUES ('t-host', 'Host Till', '005', 'MAIN', ?, 'online', "
                              "'2026-01-01T08:00:00.000', '2026-01-01T08:00:00.000'), ('t-counter', 'Counter 2', "
                              "'006', 'MAIN', 'joined-counter', 'active', '2026-01-09T08:00:00.000', "
                              "'2026-01-09T08:00:00.000')"),
               {device});
    // The screen is opened only after the rows are in place, so its first load already sees both
    // terminals.
    admin.home()->openGuardedRoute("/inspection-mode");
    test::drainQueuedCalls();
    auto* screen = admin.app()->findChild<InspectionModeScreen*>();
    ASSERT_NE(screen, nullptr);
    screen->findChild<QPushButton*>(QStringLiteral("inspectionTab3"))->click();
    test::drainQueuedCalls();
    EXPECT_EQ(fieldText(*screen, QStringLiteral("Terminal")), "Host Till");
    EXPECT_EQ(fieldText(*screen, QStringLiteral("Terminal Code")), "005");
    AppMessenger::reset();
}
