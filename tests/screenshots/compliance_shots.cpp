/*
 * Renders the e-invoice center and the inspection mode screen at a desktop and a phone size. A
 * test rig supplies the database, the users' rights and the export queue, and all sales, exports
 * and sessions are created before the first picture. Each tab is then shot on a screen of its own,
 * built over the same shared data, with the tab selected before the screen is shown.
 */
#include "compliance_shots.h"

#include <QCoreApplication>
#include <QDir>

#include "models/bir_profile.h"
#include "presentation/screens/einvoice/einvoice_center_screen.h"
#include "presentation/screens/inspection/inspection_mode_screen.h"
#include "services/einvoice_test_support.h"
#include "services/inspection_mode_service.h"
#include "support/event_loop.h"
#include "viewmodels/einvoice_center_viewmodel.h"
#include "viewmodels/inspection_mode_viewmodel.h"

using namespace qpos;

namespace {

// The size is appended here, so callers pass a name without it. For example, inspection-mode-tab4
// at 390 by 844 is saved as inspection-mode-tab4-390x844.png. Queued calls and events run before
// the grab so the picture shows the laid-out screen.
void grabSizedScreen(QWidget& w, const QString& folder, const QString& name, QSize size) {
    w.resize(size);
    w.show();
    qpos::test::drainQueuedCalls();
    QCoreApplication::processEvents();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral("-%1x%2").arg(size.width()).arg(size.height()) + ".png"));
}

}  // namespace

void renderComplianceShots(const QString& folder, const QString& suffix) {
    test::EInvoiceRig rig;
    // Three sales cover different cases: the first is exported as JSON, the second as CSV, and the
    // third has no customer name and is not exported here.
    rig.addSale("s1", "SI-001-0000001", 199, "Juana Sample", "2026-03-04T09:05:00.000");
    rig.addSale("s2", "SI-001-0000002", 1116.07, "Pedro Demo", "2026-03-04T10:12:30.000");
    rig.addSale("s3", "SI-001-0000003", 58.5, "", "2026-03-04T11:40:00.000");
    rig.queue.exportInvoice(EInvoiceExportFormat::json, "s1");
    rig.queue.exportInvoice(EInvoiceExportFormat::csv, "s2");
    // Stands in for the save prompt and returns an empty optional, so no path is ever chosen.
    const auto noSave = [](const QString&, const QString&, const QString&) { return std::optional<QString>(); };

    // The right is added before the inspection service is built and its sessions are started.
    rig.user.rights.insert(InspectionSummaryService::kPermission);
    InspectionModeService inspection{{.db = rig.db,
                                      .audit = rig.trail,
                                      .signedIn = &rig.user,
                                      .clock = &rig.clock,
                                      .exportFolder = rig.folder.filePath("inspection")}};
    // The inspection session, the demo data and the training session are set up once, in this
    // order, and are then shared by the screens of both sizes.
    inspection.openInspectionSession();
    inspection.generateDemoDataSet();
    inspection.startTrainingSession();

    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        for (int tab : {0, 1}) {
            std::unique_ptr<EInvoiceCenterScreen> center(EInvoiceCenterScreen::create(rig.queue, noSave));
            center->center().selectTab(tab);
            grabSizedScreen(*center, folder, QString::fromLatin1(tab == 0 ? "e-invoice-center" : "e-invoice-queue") + suffix,
                       size);
        }
        for (int tab : {0, 4, 5}) {
            // The screen is owned by this pass of the loop and freed before the next tab. Its
            // profile callback refers to the rig, which outlives it.
            std::unique_ptr<InspectionModeScreen> screen(InspectionModeScreen::create(
                inspection, [&] { return rig.profiles.getProfile(); }, noSave));
            screen->inspection().selectTab(tab);
            grabSizedScreen(*screen, folder, QStringLiteral("inspection-mode-tab%1").arg(tab) + suffix, size);
        }
    }
}
