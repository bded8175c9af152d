#pragma once

#include "app/bootstrap.h"
#include "support/temp_app_data.h"

namespace qpos {
class HomeShellScreen;
class Navigator;
class QuorvelPosApp;
}  // namespace qpos

namespace qpos::test {

// The whole application started on a fresh data folder, with the built-in
// administrator's first password supplied and the open-shift prompt off.
// signIn() signs the administrator in and waits for the home shell.
struct AdminApp {
    static constexpr const char* kPassword = "first-start-secret";
    // How long a step of the started application may take (start-up with the
    // splash's delay, the first start's hashing, a sign-in, a print on a
    // worker) on a machine busy with other builds and test runs. A wait for a
    // step that succeeds returns as soon as it is done.
    static constexpr int kSlowStepMs = 30000;

    AdminApp();
    bool signIn();
    QuorvelPosApp* app() const;
    Navigator& nav() const;
    HomeShellScreen* home() const;

    TempAppData appData;
    StartupResult started;
};

}  // namespace qpos::test
