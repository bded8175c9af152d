#include "electronics_shots.h"

#include <QCoreApplication>
#include <QDir>

#include "presentation/screens/electronics/electronics_bundles.h"
#include "presentation/screens/electronics/electronics_dialogs.h"
#include "shot_support.h"
#include "support/electronics_fixture.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

void saveElectronics(QWidget& w, const QString& folder, const QString& name) {
    test::drainQueuedCalls();
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace

void renderElectronicsShots(const QString& folder, const QString& suffix) {
    using Tab = ElectronicsScreen::Tab;
    for (QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(390, 844)}) {
        test::ElectronicsScreenFixture f;
        f.seedRecords();
        f.seedCatalogue(true);
        ElectronicsScreen* screen = f.open(size);
        const std::pair<Tab, const char*> tabs[] = {
            {Tab::serials, "electronics-serials"},    {Tab::warranty, "electronics-warranty"},
            {Tab::repairs, "electronics-repairs"},    {Tab::bundles, "electronics-bundles"},
            {Tab::tradeIns, "electronics-trade-ins"}, {Tab::forms, "electronics-forms"},
        };
        for (const auto& [tab, name] : tabs) {
            screen->selectTab(tab);
            saveElectronics(*screen, folder, qpos::shots::sized(name, size, suffix));
        }
        screen->selectTab(Tab::serials);
        screen->searchField()->setText(QStringLiteral("no such unit"));
        saveElectronics(*screen, folder, qpos::shots::sized("electronics-search-empty", size, suffix));
        screen->searchField()->clear();
        const std::pair<Tab, const char*> dialogs[] = {
            {Tab::serials, "electronics-serial-dialog"}, {Tab::warranty, "electronics-warranty-dialog"},
            {Tab::repairs, "electronics-repair-dialog"}, {Tab::tradeIns, "electronics-trade-in-dialog"},
            {Tab::forms, "electronics-template-dialog"}, {Tab::bundles, "electronics-bundle-dialog"},
        };
        for (const auto& [tab, name] : dialogs) {
            screen->selectTab(tab);
            ModalPanel* panel = screen->edit(tab, 0);
            if (!panel) continue;
            saveElectronics(*screen, folder, qpos::shots::sized(name, size, suffix));
            panel->reject();
            test::drainQueuedCalls();
        }
        screen->selectTab(Tab::bundles);
        if (ModalPanel* panel = screen->add(Tab::bundles)) {
            saveElectronics(*screen, folder, qpos::shots::sized("electronics-bundle-new", size, suffix));
            panel->reject();
        }
    }
}
