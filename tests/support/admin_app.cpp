/*
 * Starts the whole application for a test and signs in through the real login form. The
 * constructor runs the start-up and shows the window. signIn() needs that window and returns false
 * without it, while nav() and home() dereference app() unchecked.
 */
#include "support/admin_app.h"

#include "app/quorvel_pos_app.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/shell/navigator.h"
#include "support/event_loop.h"
#include "widgets/app_text_field.h"

namespace qpos::test {

AdminApp::AdminApp() {
    OpenShiftPromptFlag::set(false);
    qputenv("QUORVEL_INITIAL_ADMIN_PASSWORD", kPassword);
    started = bootstrap();
    qunsetenv("QUORVEL_INITIAL_ADMIN_PASSWORD");
    if (app()) app()->show();
}

// Null when start-up gave no window or one of another type.
QuorvelPosApp* AdminApp::app() const { return qobject_cast<QuorvelPosApp*>(started.window.get()); }
Navigator& AdminApp::nav() const { return *app()->navigator(); }
HomeShellScreen* AdminApp::home() const { return app()->findChild<HomeShellScreen*>(); }

bool AdminApp::signIn() {
    if (!app()) return false;
    // Waits for the widget as well as the route, because the lines below dereference what
    // findChild returns.
    if (!waitFor([&] { return nav().currentRoute() == "/login" && app()->findChild<LoginScreen*>(); }, kSlowStepMs))
        return false;
    app()->findChild<AppTextField*>("loginUsernameField")->setText("quorveladmin");
    app()->findChild<AppTextField*>("loginPasswordField")->setText(QString::fromLatin1(kPassword));
    app()->findChild<LoginScreen*>()->submit();
    return waitFor([&] { return nav().currentRoute() == "/home" && home(); }, kSlowStepMs);
}

}  // namespace qpos::test
