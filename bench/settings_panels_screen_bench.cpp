// The settings screen's compliance panels and backup section, measured at the
// view: BM_CompliancePanelsOpen builds the compliance configuration panel
// (with its reprint control), the BIR profile panel and the backup section
// over 1,000 backup logs and 500 BIR profile changes, timed until painted at
// 1366x768 (target under 100 ms). Each panel reads once when built, never on
// a redraw.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <memory>

#include "bench_support.h"
#include "compliance_history_fixture.h"
#include "platform/preference_store.h"
#include "presentation/screens/settings/settings_backup_section.h"
#include "presentation/screens/settings/settings_compliance_panels.h"
#include "services/audit_trail_service.h"
#include "services/bir_profile_service.h"
#include "services/compliance_configuration_service.h"
#include "services/reprint_control_service.h"
#include "viewmodels/backup_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

}  // namespace

static void BM_CompliancePanelsOpen(benchmark::State& state) {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qpos-bench-XXXXXX"));
    qputenv("APPDATA", dir.path().toUtf8());
    AppDatabase db(QDir(dir.path()).filePath(QStringLiteral("panels.db")));
    db.initialize();
    db.repairSchema();
    db.ensureBirProfileSchema();
    db.ensureBackupComplianceSchema();
    AuditTrailService audit(db);
    AllRights user;
    ComplianceConfigurationService compliance(db, audit);
    compliance.setAuthority(&user, nullptr);
    ComplianceConfigurationViewModel viewModel(compliance);
    viewModel.load();
    BirProfileService bir({db, audit, nullptr, &user});
    bir.getProfile();
    seedComplianceHistory(db);
    ReprintControlService reprints({db, audit, compliance});
    InMemoryPreferenceStore prefs;
    BackupViewModel backups(BackupViewModel::Dependencies{db, &prefs, nullptr, &user});
    CompliancePanelContext context;
    context.compliance = &viewModel;
    context.reprints = &reprints;
    context.birProfiles = &bir;
    BackupSectionContext backupContext;
    backupContext.backups = &backups;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new ComplianceConfigurationPanel(context));
        auto* profile = new BirProfilePanel(context);
        column->addWidget(profile);
        column->addWidget(new SettingsBackupSection(backupContext));
        window.resize(1366, 768);
        window.show();
        window.repaint();
        settle();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!profile->profile()) state.SkipWithError("BIR profile not loaded");
    }
}
BENCHMARK(BM_CompliancePanelsOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
