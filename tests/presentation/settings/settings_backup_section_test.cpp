/*
 * Runs the backup section inside a whole settings screen: creating, restoring, scheduling and
 * listing backups. The file pickers and the password prompt are callbacks that return fixture
 * members, so a test sets picked, savePath or password before the flow that needs it. Flows may
 * end after the click returns, so tests watch flowFinished with a spy and wait for it. Outcomes
 * are then read from the message bar, the database tables and the settings form.
 */
#include "presentation/screens/settings/settings_backup_section.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>

#include "platform/preference_store.h"
#include "presentation/screens/settings/settings_screen.h"
#include "services/local_host_control.h"
#include "services/printer_status.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/message_bar.h"
#include "support/settings_env.h"
#include "support/table_rows.h"
#include "viewmodels/backup_viewmodel.h"
#include "viewmodels/settings_backup_rules.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"

using namespace qpos;

namespace backup_section_test {

class BackupSectionTest : public ::testing::Test {
protected:
    BackupSectionTest() {
        AppMessenger::reset();
        env.db().repairSchema();
        // Both restoring and creating a backup depend on this right. The last test clears it again
        // before opening the screen.
        user.rights.insert(BackupService::kRestorePermission);
        StoreSettings s = env.repository.getSettings();
        s.storeName = QStringLiteral("Corner Store");
        env.repository.saveSettings(s);
        // Loads the saved name into the view model, so that "Corner Store" is what the first
        // backup holds and what a restore has to bring back.
        settings.loadSettings();
    }
    ~BackupSectionTest() override {
        // A job still running could use the database and the other members, so it must end before
        // they are destroyed.
        backups.waitForJob();
        // Detached before the screen is deleted, so the messenger is not left pointing at a dead
        // widget.
        AppMessenger::attachHost(nullptr);
        screen.reset();
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }

    // Opens the screen directly on the backup page. Rights have to be set before this call, since
    // the restore button is left out for a user without the right.
    void open() {
        SettingsScreen::Dependencies deps;
        deps.settings = &settings;
        deps.role = [] { return QStringLiteral("owner"); };
        deps.isAdmin = [] { return true; };
        // Grants everything at screen level. Backup rights are decided by the user object given to
        // the view model, which is why the last test can still be refused.
        deps.can = [](const QString&) { return true; };
        deps.online = [] { return false; };
        deps.printerStatus = &printer;
        // The same moment as the fake clock, so dates agree whichever of the two they come from.
        deps.nowMsecs = [] { return QDateTime(QDate(2026, 12, 13), QTime(10, 0)).toMSecsSinceEpoch(); };
        deps.backups = &backups;
        // These callbacks read the members when called, not when the screen is built, so a test
        // may change them between two flows.
        deps.pickBackupFile = [this] { return picked; };
        deps.saveBackupFile = [this](const QString& offered) {
            offeredNames << offered;
            // A path that was not set plays the part of a cancelled save dialog.
            return savePath;
        };
        deps.askBackupPassword = [this] { return password; };
        deps.initialCategory = QStringLiteral("backup");
        screen = std::make_unique<SettingsScreen>(std::move(deps));
        AppMessenger::attachHost(screen.get());
        screen->resize(1366, 768);
        screen->show();
        test::drainQueuedCalls();
        section = screen->findChild<SettingsBackupSection*>();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(section, nullptr);
    }
    ModalPanel* dialog(const char* name) {
        // Queued calls run first, so a panel that is opened or closed through the event queue is
        // seen in its final state.
        test::drainQueuedCalls();
        auto* panel = screen->findChild<ModalPanel*>(QString::fromLatin1(name));
        // A closed panel can still be a child of the screen, so it is treated as gone.
        return panel && !panel->isClosed() ? panel : nullptr;
    }
    void click(QWidget* inside, const char* name) {
        auto* b = inside->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    // Runs the create dialog; answers whether a backup flow started.
    void create(const QString& type, bool encrypted, const QString& secret) {
        // Fills in the dialog and confirms, but does not wait for the outcome. The caller waits
        // with waitFlow or reads the message bar.
        click(section, "backupCreateButton");
        ModalPanel* panel = dialog("backupCreatePanel");
        ASSERT_NE(panel, nullptr);
        auto* combo = panel->findChild<QComboBox*>("backupTypeCombo");
        // Chosen by the item's data, so the test does not depend on the text shown or the order of
        // the types.
        combo->setCurrentIndex(combo->findData(type));
        panel->findChild<SwitchButton*>("backupEncryptSwitch")->setChecked(encrypted);
        panel->findChild<AppTextField*>("backupPasswordField")->setText(secret);
        click(panel, "backupCreateConfirm");
    }
    bool waitFlow(QSignalSpy& spy) {
        // One signal is enough, and a signal left from an earlier flow would end the wait at once.
        // The spy must therefore exist before the flow starts and be cleared before the next one.
        return test::waitUntil([&] { return spy.count() > 0; }, 30000);
    }
    // Picks the file and waits for its preview.
    ModalPanel* restoreFrom(const QString& path) {
        picked = path;
        section->startRestore();
        ModalPanel* preview = nullptr;
        // The condition stores the panel as it polls. On a timeout the EXPECT marks the test
        // failed and null is returned, so callers assert on the result before using it.
        EXPECT_TRUE(test::waitUntil([&] { return (preview = dialog("backupPreviewPanel")) != nullptr; }, 30000));
        return preview;
    }
    QString customerName() {
        return env.sql().scalar(QStringLiteral("SELECT name FROM customers WHERE id = 'c-1'")).toString();
    }
    QString file(const QString& name) { return QDir(env.fresh.appData().path()).filePath(name); }

    // Declaration order is part of the setup: settings is built from env and host, and backups
    // from env, prefs, user and clock, so those come first and are destroyed last.
    test::SettingsEnv env;
    NoLocalHostControl host;
    SettingsViewModel settings{env.repository, host};
    PrinterStatus printer;
    FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 0))};
    InMemoryPreferenceStore prefs;
    test::FakePermissions user;
    BackupViewModel backups{BackupViewModel::Dependencies{env.db(), &prefs, nullptr, &user, nullptr, &clock}};
    QString picked;
    QString savePath;
    // One entry for each time the save dialog was asked for. An empty list proves that a flow
    // stopped before that point.
    QStringList offeredNames;
    std::optional<QString> password;
    std::unique_ptr<SettingsScreen> screen;
    // Belongs to the screen's widget tree, so it is valid only as long as the screen keeps this
    // widget.
    SettingsBackupSection* section = nullptr;
};

}  // namespace backup_section_test

using backup_section_test::BackupSectionTest;

TEST_F(BackupSectionTest, HealthStartsEmptyAndACancelledSaveDialogLeavesNoEntry) {
    open();
    EXPECT_EQ(screen->selectedCategory(), "backup");
    QStringList texts;
    // The test does not know which label in the tile holds the summary, so it collects them all
    // and looks for the full sentence.
    for (auto* label : screen->findChild<QWidget*>("backupHealthTile")->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Last backup: -. Next: -. Failed backups: 0. Storage logged: 0 bytes."))
        << texts.join(" | ").toStdString();

    // Encryption with a blank password is caught in the dialog.
    create("full_system", true, "   ");
    EXPECT_EQ(test::messageBarText(), "Backup password is required.");
    // The refused dialog stays open and has to be cancelled by hand before create() can open a new
    // one.
    ASSERT_NE(dialog("backupCreatePanel"), nullptr);
    click(dialog("backupCreatePanel"), "backupCreateCancel");
    EXPECT_TRUE(offeredNames.isEmpty());

    // Removes the password message, or the later check for an empty message bar would read the old
    // text.
    AppMessenger::reset();
    create("full_system", true, "secret");
    // The offered name is put together from the type, a mark for encryption and the date of the
    // fixed clock.
    EXPECT_EQ(offeredNames, (QStringList{"quorvel_pos_full_system_encrypted_2026-12-13.json"}));
    // No wait is needed here: with the save dialog cancelled, the flow is already over when the
    // click returns.
    EXPECT_FALSE(section->isWorking());
    EXPECT_EQ(test::messageBarText(), "<none>");  // nothing shown
    EXPECT_EQ(env.count("backup_logs"), 0);
}

TEST_F(BackupSectionTest, ARoundTripRestoresTextAsItWasAndTheFormShowsTheRestoredStoreName) {
    // The accented letter and the peso sign would come back damaged if the text were not kept as
    // Unicode through the file.
    test::insertRow(env.sql(), "customers", {{"id", QString("c-1")}, {"name", QString::fromUtf8("Niño ₱ Sari-Sari")}});
    open();
    savePath = file("full.json");
    // Created before the flow starts, so a fast finish cannot be missed.
    QSignalSpy flows(section, &SettingsBackupSection::flowFinished);
    create("full_system", false, {});
    ASSERT_TRUE(waitFlow(flows));
    EXPECT_EQ(test::messageBarText(), "Backup exported successfully.");
    EXPECT_TRUE(QFileInfo::exists(savePath));
    EXPECT_EQ(env.count("backup_logs"), 1);

    // Everything changes after the backup; the store page is built meanwhile.
    env.sql().exec("UPDATE customers SET name = 'Changed'");
    StoreSettings s = env.repository.getSettings();
    s.storeName = QStringLiteral("Renamed Store");
    env.repository.saveSettings(s);
    settings.loadSettings();
    // Builds the store page with "Renamed Store" in its field. The later check then proves that an
    // existing page is refreshed, not that a new one starts correctly.
    screen->selectCategory("store");
    screen->selectCategory("backup");

    ModalPanel* preview = restoreFrom(savePath);
    ASSERT_NE(preview, nullptr);
    EXPECT_LE(preview->findChildren<QLabel*>("backupPreviewChip").size(), 8);
    EXPECT_EQ(preview->findChild<QLabel*>("backupPreviewCompatibility")->text(), settings_backup::kCompatible);
    // The export's signal is still counted, and without this the wait for the restore would end at
    // once.
    flows.clear();
    click(preview, "backupPreviewReplace");
    // A full backup replaces users and access: asked a second time.
    ModalPanel* confirm = dialog("backupAccessConfirmPanel");
    ASSERT_NE(confirm, nullptr);
    click(confirm, "backupAccessConfirmConfirm");
    ASSERT_TRUE(waitFlow(flows));
    EXPECT_TRUE(test::messageBarText().startsWith("Backup imported. ")) << test::messageBarText().toStdString();
    EXPECT_TRUE(test::messageBarText().endsWith(" legacy rows upgraded. Safety backup saved."));
    EXPECT_EQ(customerName(), QString::fromUtf8("Niño ₱ Sari-Sari"));

    EXPECT_EQ(screen->form().storeName, "Corner Store");
    screen->selectCategory("store");
    auto* page = screen->findChild<QWidget*>("settingsScrollStore");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<AppTextField*>("settingsStoreNameField")->text(), "Corner Store");
    // Saves the form without touching it. A form that still held the old values would write
    // "Renamed Store" over the restored name.
    screen->save();
    EXPECT_EQ(env.repository.getSettings().storeName, "Corner Store");

    // Merge keeps current data and writes no safety backup.
    screen->selectCategory("backup");
    // Looked up again, with a new spy on the result, so the test does not rely on the earlier
    // widget having survived the restore and the page changes.
    section = screen->findChild<SettingsBackupSection*>();
    QSignalSpy merges(section, &SettingsBackupSection::flowFinished);
    preview = restoreFrom(savePath);
    ASSERT_NE(preview, nullptr);
    click(preview, "backupPreviewMerge");
    // Works whether or not a merge asks for the second confirmation, as only the outcome is tested
    // here.
    if (ModalPanel* again = dialog("backupAccessConfirmPanel")) click(again, "backupAccessConfirmConfirm");
    ASSERT_TRUE(waitFlow(merges));
    EXPECT_TRUE(test::messageBarText().startsWith("Backup imported. ")) << test::messageBarText().toStdString();
    EXPECT_FALSE(test::messageBarText().contains("Safety backup saved."));
}

TEST_F(BackupSectionTest, AWrongPasswordRestoresNothing) {
    test::insertRow(env.sql(), "customers", {{"id", QString("c-1")}, {"name", QString("Lito")}});
    open();
    savePath = file("sealed.json");
    QSignalSpy flows(section, &SettingsBackupSection::flowFinished);
    create("sales_only", true, "right-one");
    ASSERT_TRUE(waitFlow(flows));
    // Marks the current data. If this name is still there after the failed attempt, the customer
    // row was not written back from the file.
    env.sql().exec("UPDATE customers SET name = 'After'");
    // Compared with itself later, so the test does not depend on how many rows there are at the
    // start.
    const int restores = env.count("restore_logs");

    flows.clear();
    password = QStringLiteral("wrong-one");
    picked = savePath;
    section->startRestore();
    // The signal is sent for a failed flow too, so it tells that the flow ended, not that it
    // succeeded.
    ASSERT_TRUE(waitFlow(flows));
    EXPECT_EQ(dialog("backupPreviewPanel"), nullptr);
    EXPECT_EQ(test::messageBarText(), settings_backup::kImportFailed + backups.errorMessage());
    // Without this, the line above would also pass if the view model gave no reason at all.
    EXPECT_FALSE(backups.errorMessage().isEmpty());
    EXPECT_EQ(customerName(), "After");
    EXPECT_EQ(env.count("restore_logs"), restores);

    // An empty password ends it silently.
    AppMessenger::reset();
    flows.clear();
    // Spaces alone count as no password. The picked file is still set from the attempt before, so
    // the password is what stops this flow.
    password = QStringLiteral("  ");
    section->startRestore();
    ASSERT_TRUE(waitFlow(flows));
    EXPECT_EQ(test::messageBarText(), "<none>");  // nothing shown
}

TEST_F(BackupSectionTest, TheScheduleRefusesAnUnreadableRetentionAndTheHistoryListsBackups) {
    open();
    // A copy taken before the refused attempt, to show that nothing of it was stored.
    const QList<QVariantMap> before = backups.backupSchedules();
    click(section, "backupScheduleButton");
    ModalPanel* panel = dialog("backupSchedulePanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->findChild<AppTextField*>("backupTimeField")->text(), "23:00");
    // The blank time is left in place through both attempts. Only the retention is refused, and
    // the accepted schedule ends up with 23:00.
    panel->findChild<AppTextField*>("backupTimeField")->setText("  ");
    panel->findChild<AppTextField*>("backupRetentionField")->setText("abc");
    click(panel, "backupScheduleConfirm");
    EXPECT_EQ(panel->findChild<AppTextField*>("backupRetentionField")->errorText(),
              settings_backup::kRetentionUnreadable);
    // Compares pointers, so it must be the same dialog that stays open, with the user's input, and
    // not a new one.
    ASSERT_EQ(dialog("backupSchedulePanel"), panel);
    EXPECT_EQ(backups.backupSchedules(), before);
    panel->findChild<AppTextField*>("backupRetentionField")->setText("14");
    click(panel, "backupScheduleConfirm");
    EXPECT_EQ(dialog("backupSchedulePanel"), nullptr);
    EXPECT_EQ(test::messageBarText(), "Backup schedule saved.");
    const QList<QVariantMap> rows = backups.backupSchedules();
    ASSERT_FALSE(rows.isEmpty());
    // The time field was blank when confirmed, so this 23:00 is the default filled in on saving,
    // not something typed.
    EXPECT_EQ(rows.first().value("backup_time").toString(), "23:00");
    EXPECT_EQ(rows.first().value("retention_days").toInt(), 14);

    click(section, "backupHistoryButton");
    ModalPanel* history = dialog("backupHistoryPanel");
    ASSERT_NE(history, nullptr);
    // This test runs no backup and no restore, so both lists show their empty text.
    EXPECT_NE(history->findChild<QLabel*>("backupHistoryEmpty"), nullptr);
    EXPECT_EQ(history->findChild<QLabel*>("backupHistoryEmpty")->text(), "No backups recorded yet.");
    EXPECT_EQ(history->findChild<QLabel*>("restoreHistoryEmpty")->text(), "No restores recorded yet.");
}

TEST_F(BackupSectionTest, OnlyAUserWithTheRestoreRightSeesRestore) {
    user.rights.clear();
    open();
    EXPECT_EQ(section->findChild<QWidget*>("backupRestoreButton"), nullptr);
    // Calls the slot's work directly, since there is no button to click. The right is checked here
    // as well, not just when the button is built.
    section->startRestore();
    EXPECT_FALSE(section->isWorking());
    // A backup needs the same right: refused at once, before any dialog.
    click(section, "backupCreateButton");
    EXPECT_EQ(dialog("backupCreatePanel"), nullptr);
    EXPECT_EQ(test::messageBarText(), "Backup export failed: You do not have permission to back up this store.");
}
