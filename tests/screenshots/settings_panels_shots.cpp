/*
 * Draws the compliance panels, the backup section and their dialogs from one prepared test
 * database. The services and view models are built once and shared by both window sizes, while the
 * windows are built anew for each size. A dialog goes through the same cycle each time: open it,
 * take the picture, close it and let queued calls run, so that the next one opens over a window
 * without the last. Many objects receive references or pointers to earlier ones, so the order of
 * the declarations is also what keeps those alive long enough.
 */
#include "settings_panels_shots.h"
#include "viewmodels/settings_compliance_rules.h"

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "platform/preference_store.h"
#include "presentation/screens/settings/settings_backup_section.h"
#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_compliance_panels.h"
#include "presentation/screens/settings/settings_dialog_parts.h"
#include "presentation/screens/settings/settings_screen.h"
#include "services/audit_trail_service.h"
#include "services/bir_profile_service.h"
#include "services/compliance_configuration_service.h"
#include "services/local_host_control.h"
#include "services/printer_status.h"
#include "services/reprint_control_service.h"
#include "shot_support.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/settings_env.h"
#include "support/table_rows.h"
#include "viewmodels/backup_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// Rejects the panels instead of accepting them, so closing a dialog does not confirm what it asks.
// A panel that is already closed can still be found among the window's children and is skipped.
// The drain then runs the calls that closing has queued before the next dialog is opened.
void closeDialogs(QWidget& window) {
    for (auto* panel : window.findChildren<ModalPanel*>())
        if (!panel->isClosed()) panel->reject();
    test::drainQueuedCalls();
}

// Opens the collapsible groups below root, so that their contents are in the picture and not just
// their headings.
void expandGroups(QWidget& root) {
    for (auto* group : root.findChildren<SettingsCollapsibleGroup*>()) group->setExpanded(true);
}

}  // namespace

void renderSettingsPanelShots(const QString& folder, const QString& suffix) {
    test::SettingsEnv env;
    AppDatabase& db = env.db();
    db.repairSchema();
    // Read, changed and written back whole, so the settings not named here keep their stored
    // values.
    StoreSettings s = env.repository.getSettings();
    s.storeName = QStringLiteral("Corner Store");
    env.repository.saveSettings(s);
    NoLocalHostControl host;
    SettingsViewModel settings(env.repository, host);
    settings.loadSettings();
    PrinterStatus status;
    // Passed to the compliance, profile and backup objects below as the acting user, so the rights
    // and the role set here decide what those allow.
    test::FakePermissions user;
    user.grantAll();
    user.rights.insert(BackupService::kRestorePermission);
    user.role = QStringLiteral("owner");
    AuditTrailService audit(db);
    ComplianceConfigurationService compliance(db, audit);
    compliance.setAuthority(&user, nullptr);
    ComplianceConfigurationViewModel complianceVm(compliance);
    complianceVm.load();
    BirProfileService bir({db, audit, nullptr, &user});
    {
        // The profile is saved twice on purpose of the history dialog. The first save fills in the
        // business details without a reason; the second changes the lock and the branch code and
        // gives one, so there is a later change to list.
        BirProfile p = bir.getProfile();
        p.registeredBusinessName = QStringLiteral("Sari-Sari Corp");
        p.tradeName = QStringLiteral("Kanto Store");
        p.tin = QStringLiteral("123-456-789-000");
        p.branchAddress = QStringLiteral("12 Mabini St., Quezon City");
        bir.saveProfile(p, {}, {}, QStringLiteral("u-1"), QStringLiteral("Ana Admin"));
        p.complianceLockEnabled = true;
        p.branchCode = QStringLiteral("000");
        bir.saveProfile(p, {}, QStringLiteral("Registered branch"), QStringLiteral("u-1"), QStringLiteral("Ana Admin"));
    }
    ReprintControlService reprints({db, audit, compliance, [](const QString&, const QString&) { return true; }});
    // A fixed time, so that what the backup code takes from the clock does not differ from one run
    // to the next.
    FakeClock clock(QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
    InMemoryPreferenceStore prefs;
    BackupViewModel backups(BackupViewModel::Dependencies{db, &prefs, nullptr, &user, nullptr, &clock});
    test::insertRow(env.sql(), QStringLiteral("customers"),
                    {{QStringLiteral("id"), QStringLiteral("c-1")}, {QStringLiteral("name"), QStringLiteral("Lito")}});
    // Holds both backup files until the function returns, since the restore dialogs of both sizes
    // read them.
    QTemporaryDir files;
    const QString plain = QDir(files.path()).filePath(QStringLiteral("plain.json"));
    const QString sealed = QDir(files.path()).filePath(QStringLiteral("sealed.json"));
    {
        // Writes the two files the restore pictures need: one that can be previewed at once and
        // one that needs a password. The same options object serves both, so the plain export has
        // to come before encryption is switched on.
        BackupService service({db, &prefs, nullptr, &user, nullptr, &clock});
        BackupExportOptions options;
        options.backupType = QStringLiteral("settings_only");
        service.exportToFile(plain, options);
        options.encrypted = true;
        options.password = QStringLiteral("secret");
        service.exportToFile(sealed, options);
    }
    // The same id and name as in the profile saves above, so the panels see the user who made
    // those changes.
    std::optional<User> signedIn = User{};
    signedIn->id = QStringLiteral("u-1");
    signedIn->name = QStringLiteral("Ana Admin");

    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        auto name = [&](const char* base) { return shots::sized(base, size, suffix); };
        // The compliance panels as the compliance category stacks them.
        {
            CompliancePanelContext context;
            context.compliance = &complianceVm;
            context.reprints = &reprints;
            context.birProfiles = &bir;
            context.currentUser = [&] { return signedIn; };
            QWidget window;
            auto* outer = new QVBoxLayout(&window);
            outer->setContentsMargins(0, 0, 0, 0);
            auto* scroll = new QScrollArea(&window);
            // Makes the column follow the width of the window, so that the panels are laid out for
            // a phone at 390 pixels instead of being cut off or scrolled sideways.
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto* column = new QWidget();
            auto* v = new QVBoxLayout(column);
            // Windows narrower than 600 pixels get side margins of 12 and wider ones 24: 390 gives
            // 12, 1366 gives 24.
            v->setContentsMargins(size.width() < 600 ? 12 : 24, 16, size.width() < 600 ? 12 : 24, 16);
            v->setSpacing(12);
            // Created first but added to the layout second, so the profile panel stands above it.
            auto* configuration = new ComplianceConfigurationPanel(context, column);
            auto* profile = new BirProfilePanel(context, column);
            v->addWidget(profile);
            v->addWidget(configuration);
            // Takes up the spare height, so the panels keep to the top of a tall window.
            v->addStretch(1);
            scroll->setWidget(column);
            outer->addWidget(scroll);
            shots::grabSettled(window, folder, name("settings-bir-profile"), size);
            scroll->ensureWidgetVisible(configuration, 0, 0);
            // With the profile out of the layout and hidden, the configuration panel has the
            // column to itself. Removing a widget from a layout does not change its parent, so the
            // column still owns the profile and it can be shown again below.
            v->removeWidget(profile);
            profile->hide();
            expandGroups(*configuration);
            shots::grabSettled(window, folder, name("settings-compliance-configuration"), size);
            configuration->hide();
            // Shown again but not added back, so the layout no longer positions it. From here on
            // the pictures are about the dialogs.
            profile->show();
            profile->openEditor();
            shots::grabSettled(window, folder, name("settings-bir-dialog"), size);
            closeDialogs(window);
            profile->openHistory();
            shots::grabSettled(window, folder, name("settings-bir-history"), size);
            closeDialogs(window);
            // The configuration panel is hidden by now, but its reprint group still exists and is
            // called directly to open its dialogs.
            configuration->reprintGroup()->editLimit();
            shots::grabSettled(window, folder, name("settings-reprint-limit"), size);
            closeDialogs(window);
            configuration->reprintGroup()->editReasons();
            shots::grabSettled(window, folder, name("settings-reprint-reasons"), size);
            closeDialogs(window);
            askSettingsSecret(
                &window, QStringLiteral("complianceOwnerPin"), QStringLiteral("Owner PIN"), QStringLiteral("Owner PIN"),
                settings_compliance::ownerPinPromptText(), QStringLiteral("Confirm"), {});
            shots::grabSettled(window, folder, name("settings-owner-pin"), size);
            closeDialogs(window);
        }
        // The backup category and its dialogs.
        {
            // The picker callback below captures this variable by reference. Assigning another
            // path to it changes the file the next restore gets, without a file dialog. It is
            // declared before the screen so that it outlives the callback.
            QString picked = plain;
            SettingsScreen::Dependencies deps;
            deps.settings = &settings;
            deps.role = [] { return QStringLiteral("owner"); };
            deps.isAdmin = [] { return true; };
            deps.can = [](const QString&) { return true; };
            deps.online = [] { return true; };
            deps.printerStatus = &status;
            deps.backups = &backups;
            deps.pickBackupFile = [&picked] { return picked; };
            deps.initialCategory = QStringLiteral("backup");
            SettingsScreen screen(std::move(deps));
            // Clicks the header as a user would. Cards that are already open are left alone.
            for (auto* card : screen.findChildren<SettingsSectionCard*>())
                if (!card->isOpen()) card->findChild<QPushButton*>(QStringLiteral("settingsSectionHeader"))->click();
            shots::grabSettled(screen, folder, name("settings-backup"), size);
            auto* section = screen.findChild<SettingsBackupSection*>();
            section->openCreate();
            shots::grabSettled(screen, folder, name("settings-backup-create"), size);
            closeDialogs(screen);
            section->openSchedule();
            shots::grabSettled(screen, folder, name("settings-backup-schedule"), size);
            closeDialogs(screen);
            section->openHistory();
            shots::grabSettled(screen, folder, name("settings-backup-history"), size);
            closeDialogs(screen);
            section->startRestore();
            // The preview panel need not exist yet when startRestore returns, so the picture waits
            // until it can be found.
            test::waitUntil([&] { return screen.findChild<ModalPanel*>(QStringLiteral("backupPreviewPanel")); }, 20000);
            shots::grabSettled(screen, folder, name("settings-backup-preview"), size);
            closeDialogs(screen);
            // The second restore gets the encrypted file and so leads to the password dialog
            // instead of the preview.
            picked = sealed;
            section->startRestore();
            shots::grabSettled(screen, folder, name("settings-backup-password"), size);
            closeDialogs(screen);
            // Lets a job that is still running end, and its queued results arrive, while the
            // screen exists. The view model is shared, so the next size also starts with no job
            // under way.
            backups.waitForJob();
            test::drainQueuedCalls();
        }
    }
}
