#pragma once

// The printer setup screen over a fresh settings store and a recording system
// printer, with the message bar over it: the common ground of the screen's
// tests and its thermal printer section's.

#include <gtest/gtest.h>

#include <QSize>
#include <functional>
#include <memory>

#include "presentation/screens/settings/printer_setup_screen.h"
#include "services/local_host_control.h"
#include "support/fake_printing.h"
#include "support/settings_env.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos::test {

struct PrinterSetupFixture {
    PrinterSetupFixture();
    // The screen goes before the message bar it reported to.
    ~PrinterSetupFixture();

    // Stores the settings of "Corner Store" with the change applied and loads
    // them into the view model.
    void storeSettings(const std::function<void(StoreSettings&)>& change);
    // The settings and the system printer, every permission granted to an
    // administrator on a desktop that is not Windows, a drawer policy of
    // defaults that is neither stored nor logged; a test changes what it needs.
    PrinterSetupScreen::Dependencies dependencies();
    // Builds the screen, puts the message bar over it and shows it at the size.
    void open(PrinterSetupScreen::Dependencies deps, QSize size = {1366, 768});

    template <typename T>
    T* child(const char* name) {
        T* w = screen->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    StoreSettings stored() { return env.repository.getSettings(); }

    SettingsEnv env;
    NoLocalHostControl host;
    SettingsViewModel settings{env.repository, host};
    FakePrintService printer;
    std::unique_ptr<PrinterSetupScreen> screen;
};

}  // namespace qpos::test
