/*
 * Seeds a small laundry set-up and saves pictures of the sheets and dialogs used to maintain it.
 * Each window size gets its own fixture, filled before the view model loads and the host is shown.
 * A sheet is opened and grabbed, then its dialogs are opened from it by position and closed again,
 * and the sheet goes last. save() and close() both settle pending events, so each picture starts
 * from a finished layout.
 */
#include "laundry_setup_shots.h"

#include <QCoreApplication>
#include <QDir>

#include "presentation/screens/laundry/laundry_reset_dialog.h"
#include "presentation/screens/laundry/laundry_services_panel.h"
#include "presentation/screens/laundry/laundry_setup_tools.h"
#include "presentation/screens/laundry/laundry_supplies_panel.h"
#include "shot_support.h"
#include "support/laundry_setup_fixture.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

void settle() {
    // Repeated because handling one event, such as a resize, can post others.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

void save(QWidget& w, const QString& folder, const QString& name) {
    settle();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Accepts null and a panel that is already closed, and still settles in both cases. Rejecting
// leaves the dialog's changes unsaved.
void close(ModalPanel* panel) {
    if (panel && !panel->isClosed()) panel->reject();
    settle();
}

}  // namespace

void renderLaundrySetupShots(const QString& folder, const QString& suffix) {
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        // Built inside the loop, so nothing done at one size can carry over to the other.
        test::LaundrySetupFixture f;
        f.addBranch(QStringLiteral("b1"), QStringLiteral("Main Branch"));
        // The first two figures of the supplies cover three cases: above (4200 and 1000), below
        // (800 and 1000) and equal (25 and 25).
        f.addSupply(QStringLiteral("det"), QStringLiteral("Liquid Detergent"), QStringLiteral("ml"), 4200, 1000, 0.35);
        f.addSupply(QStringLiteral("fab"), QStringLiteral("Fabcon"), QStringLiteral("ml"), 800, 1000, 0.4);
        f.addSupply(QStringLiteral("bag"), QStringLiteral("Plastic Bag"), QStringLiteral("pcs"), 25, 25, 1.5);
        f.addSupply(QStringLiteral("tag"), QStringLiteral("Laundry Tag"), QStringLiteral("pcs"), 180, 25, 0);
        f.addSupply(QStringLiteral("ble"), QStringLiteral("Bleach"), QStringLiteral("ml"), 1500, 500, 0.2);
        // These amounts repeat the first figure given for each supply above; change them together
        // so the branch balance and the supply agree.
        f.addBalance(QStringLiteral("det"), QStringLiteral("b1"), 4200);
        f.addBalance(QStringLiteral("fab"), QStringLiteral("b1"), 800);
        f.addBalance(QStringLiteral("bag"), QStringLiteral("b1"), 25);
        f.addBalance(QStringLiteral("tag"), QStringLiteral("b1"), 180);
        f.addBalance(QStringLiteral("ble"), QStringLiteral("b1"), 1500);
        f.addService(QStringLiteral("s1"), QStringLiteral("Wash & Dry"), QStringLiteral("per_kilo"), 120);
        f.addService(QStringLiteral("s2"), QStringLiteral("Comforter"), QStringLiteral("fixed"), 250);
        f.addService(QStringLiteral("s3"), QStringLiteral("Iron / Press"), QStringLiteral("per_piece"), 25);
        // variant_name joins usage_basis and usage_stage with a bar, so the three values must be
        // changed together. At 12 ml per kilo, a 5 kilo load takes 60 ml of detergent.
        test::insertRow(f.db.instance(), QStringLiteral("laundry_recipes"),
                        {{"id", "r1"},
                         {"product_id", "s1"},
                         {"supply_id", "det"},
                         {"quantity_per_unit", 12},
                         {"variant_name", "per_kilo|washing"},
                         {"usage_basis", "per_kilo"},
                         {"usage_stage", "washing"}});
        test::insertRow(f.db.instance(), QStringLiteral("laundry_recipes"),
                        {{"id", "r2"},
                         {"product_id", "s1"},
                         {"supply_id", "tag"},
                         {"quantity_per_unit", 1},
                         {"variant_name", "per_order|ready"},
                         {"usage_basis", "per_order"},
                         {"usage_stage", "ready"}});
        // Comes after the last insert, because rows added later wouldn't be in the loaded lists
        // the panels show.
        f.vm.load();

        QWidget host;
        host.setObjectName(QStringLiteral("laundrySetupShotHost"));
        host.setAutoFillBackground(true);
        host.resize(size);
        host.show();
        AppMessenger::attachHost(&host);

        ModalPanel* supplies = openLaundrySuppliesPanel(&host, f.vm);
        save(host, folder, shots::sized("laundry-supplies", size, suffix));
        auto* suppliesPanel = supplies->findChild<LaundrySuppliesPanel*>();
        // The argument is a position in the panel's list and not a supply id, so adding or
        // renaming a seeded supply can change which one is opened.
        ModalPanel* edit = suppliesPanel->openEdit(3);
        save(host, folder, shots::sized("laundry-supply-dialog", size, suffix));
        // Closed before the stock dialog opens, so that the next picture has a single dialog over
        // the sheet.
        close(edit);
        ModalPanel* stock = suppliesPanel->openStockUpdate(2);
        if (auto* d = stock->findChild<LaundryStockDialog*>()) d->quantityField()->setText(QStringLiteral("50"));
        save(host, folder, shots::sized("laundry-supply-stock", size, suffix));
        close(stock);
        close(supplies);

        ModalPanel* services = openLaundryServicesPanel(&host, f.vm);
        save(host, folder, shots::sized("laundry-services", size, suffix));
        auto* servicesPanel = services->findChild<LaundryServicesPanel*>();
        // By name the list is Comforter 0, Iron / Press 1 and Wash & Dry 2. Wash & Dry is the
        // service both recipe rows belong to.
        ModalPanel* service = servicesPanel->openEdit(2);  // by name: Wash & Dry is the last
        save(host, folder, shots::sized("laundry-service-dialog", size, suffix));
        close(service);
        close(services);

        ModalPanel* reset = showResetSetupDialog(&host, f.vm);
        if (auto* d = reset->findChild<LaundryResetDialog*>())
            d->confirmField()->setText(QStringLiteral("reset laundry setup"));
        save(host, folder, shots::sized("laundry-reset", size, suffix));
        close(reset);
        // The host is destroyed at the end of this pass, so the messenger is detached while it
        // still exists.
        AppMessenger::attachHost(nullptr);
    }
}
