#include "printer_setup_shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "presentation/screens/settings/printer_setup_screen.h"
#include "services/local_host_control.h"
#include "support/event_loop.h"
#include "support/fake_printing.h"
#include "support/settings_env.h"
#include "viewmodels/settings_viewmodel.h"

using namespace qpos;

namespace {

void grabShot(QWidget& w, const QString& folder, const QString& name, QSize size) {
    w.resize(size);
    w.show();
    test::drainQueuedCalls();
    QCoreApplication::processEvents();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace

void renderPrinterSetupShots(const QString& folder, const QString& suffix) {
    test::SettingsEnv env;
    StoreSettings s = env.repository.getSettings();
    s.storeName = QStringLiteral("Corner Store");
    s.printerPaperSize = QStringLiteral("80mm");
    s.receiptTemplate = QStringLiteral("premium");
    s.openCashDrawerAfterPrint = true;
    s.enableLabelPrinting = true;
    env.repository.saveSettings(s);
    NoLocalHostControl host;
    SettingsViewModel settings(env.repository, host);
    settings.loadSettings();
    test::FakePrintService printer;
    CashDrawerSettings policy{true, true, false, true};

    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        PrinterSetupScreen::Dependencies deps;
        deps.settings = &settings;
        deps.print = &printer;
        deps.can = [](const QString&) { return true; };
        deps.isAdmin = [] { return true; };
        deps.loadDrawerPolicy = [&] { return policy; };
        deps.saveDrawerPolicy = [](const CashDrawerSettings&) {};
        deps.recordDrawerEvent = [](const QString&, const QString&, const QString&, const QString&) {};
        PrinterSetupScreen screen(std::move(deps));
        const QString base = QStringLiteral("printer-setup-%1x%2").arg(size.width()).arg(size.height());
        grabShot(screen, folder, base + suffix, size);
        auto* drawerTest = screen.findChild<QPushButton*>(QStringLiteral("printerTestDrawerButton"));
        screen.findChild<QScrollArea*>(QStringLiteral("printerSetupScroll"))->ensureWidgetVisible(drawerTest, 0, 40);
        grabShot(screen, folder, base + QStringLiteral("-drawer") + suffix, size);
        screen.findChild<QPushButton*>(QStringLiteral("printerLabelGroupHeader"))->click();
        auto* scroll = screen.findChild<QScrollArea*>(QStringLiteral("printerSetupScroll"));
        QCoreApplication::processEvents();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        grabShot(screen, folder, base + QStringLiteral("-labels") + suffix, size);
    }
}
