#pragma once

#include "support/message_bar.h"

// The home shell over real sign-in and settings view models, a fake shift
// source, a navigator over a stacked page area and recording body and
// dialog hooks.

#include <QPointer>
#include <QSize>
#include <QStackedWidget>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/cashier_shift.h"
#include "platform/in_memory_secret_store.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/settings_repository.h"
#include "services/local_host_control.h"
#include "services/login_service.h"
#include "services/session_service.h"
#include "support/auth_fixture.h"
#include "support/fake_access_context.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos::test {

struct ShellFixture {
    ShellFixture();
    ~ShellFixture();

    // Saves a local user with exactly these modules on and these permissions
    // refused, and signs in (the shift view model follows).
    User signIn(const QString& role, const QStringList& modules, const QStringList& refused = {});
    void changeSettings(const std::function<void(StoreSettings&)>& change);
    // Pushes "/home" as the only route and shows the page area at the size.
    HomeShellScreen* openHome(QSize size);
    HomeShellScreen* shell() const { return shell_; }
    // An open shift for the signed-in user (or none); reloads the view model.
    void setActiveShift(bool open);

    AuthFixture f;
    LoginService login{*f.users};
    AuthViewModel auth{login, f.roles};
    InMemorySecretStore secrets;
    SessionService session{secrets};
    SettingsRepository repository{f.db, session, f.audit};
    NoLocalHostControl host;
    SettingsViewModel settings{repository, host};
    std::optional<CashierShift> activeShift;
    int shiftReads = 0;
    CashierShiftViewModel shifts{[this](const QString&) {
        ++shiftReads;
        return activeShift;
    }};
    BackendSyncViewModel sync;
    PosViewModel pos;
    FakeAccessContext access;
    QStackedWidget stack;
    Navigator nav{&stack, &access};
    HomeShellBodies bodies;
    HomeShellDialogs dialogs;

private:
    QPointer<HomeShellScreen> shell_;
    int userCount_ = 0;
};

}  // namespace qpos::test
