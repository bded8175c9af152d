/*
 * Sets up the printer setup screen with the global message bar attached to it. A test stores
 * settings if it needs them, takes the default dependencies, adjusts them and passes them to open.
 * The message bar's state is shared by the whole process, so it is reset both before and after
 * each fixture's life.
 */
#include "support/printer_setup_fixture.h"

#include <QCoreApplication>

#include "support/event_loop.h"
#include "widgets/app_messenger.h"

namespace qpos::test {

PrinterSetupFixture::PrinterSetupFixture() { AppMessenger::reset(); }

PrinterSetupFixture::~PrinterSetupFixture() {
    // The host is the screen itself, so it is detached before the screen is destroyed.
    AppMessenger::attachHost(nullptr);
    screen.reset();
    AppMessenger::reset();
    QCoreApplication::processEvents();
}

void PrinterSetupFixture::storeSettings(const std::function<void(StoreSettings&)>& change) {
    StoreSettings s = env.repository.getSettings();
    // Set before the change runs, so a test can still choose another store name.
    s.storeName = QStringLiteral("Corner Store");
    change(s);
    env.repository.saveSettings(s);
    // Saving goes to the repository directly, so the view model has to load the new values itself.
    settings.loadSettings();
}

PrinterSetupScreen::Dependencies PrinterSetupFixture::dependencies() {
    PrinterSetupScreen::Dependencies deps;
    deps.settings = &settings;
    deps.print = &printer;
    deps.can = [](const QString&) { return true; };
    deps.isAdmin = [] { return true; };
    deps.windowsDesktop = false;
    deps.loadDrawerPolicy = [] { return CashDrawerSettings{}; };
    deps.saveDrawerPolicy = [](const CashDrawerSettings&) {};
    deps.recordDrawerEvent = [](const QString&, const QString&, const QString&, const QString&) {};
    return deps;
}

void PrinterSetupFixture::open(PrinterSetupScreen::Dependencies deps, QSize size) {
    screen = std::make_unique<PrinterSetupScreen>(std::move(deps));
    AppMessenger::attachHost(screen.get());
    screen->resize(size);
    screen->show();
    drainQueuedCalls();
}

}  // namespace qpos::test
