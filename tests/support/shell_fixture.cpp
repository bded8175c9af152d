/*
 * Puts the home screen on a stacked page area and drives it through sign-in, settings and shift
 * view models. A test signs in, sets the hooks, shift and settings it needs, then calls openHome,
 * which has the navigator build the screen through the factory registered here. AppMessenger and
 * OpenShiftPromptFlag outlive the fixture, so the destructor resets them.
 */
#include "support/shell_fixture.h"

#include <QCoreApplication>
#include <QLabel>

#include "models/module_permissions.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "widgets/app_messenger.h"

namespace qpos::test {

ShellFixture::ShellFixture() {
    OpenShiftPromptFlag::set(false);
    settings.loadSettings();
    QObject::connect(&auth, &AuthViewModel::changed, &shifts,
                     [this] { shifts.setCurrentUser(auth.currentUser() ? auth.currentUser()->id : QString()); });
    nav.setScreenFactory(QStringLiteral("/home"), [this](const QVariant&) -> QWidget* {
        HomeShellScreen::Dependencies deps;
        deps.navigator = &nav;
        deps.environment.auth = &auth;
        deps.environment.settings = &settings;
        deps.shifts = &shifts;
        deps.sync = &sync;
        deps.pos = &pos;
        // The hooks are read when the screen is built, so a test sets them before openHome.
        deps.bodies = bodies;
        deps.dialogs = dialogs;
        auto* screen = new HomeShellScreen(std::move(deps));
        shell_ = screen;
        return screen;
    });
}

ShellFixture::~ShellFixture() {
    // The message host is detached first because it is the stack, which is destroyed with the
    // fixture.
    AppMessenger::attachHost(nullptr);
    AppMessenger::reset();
    nav.pushAndRemoveAll(QStringLiteral("/login"));
    QCoreApplication::processEvents();
    OpenShiftPromptFlag::set(false);
}

User ShellFixture::signIn(const QString& role, const QStringList& modules, const QStringList& refused) {
    // Modules that are not listed keep their default; the listed ones are switched on over it.
    ModuleMap map = ModulePermissions::defaults();
    for (const QString& m : modules) map[m] = true;
    const QString username = QStringLiteral("user%1").arg(++userCount_);
    User u = makeUser(role, username, role);
    u.modulePermissionsJson = ModulePermissions::encode(map);
    const User saved = f.users->saveUserLocally(u, QStringLiteral("pass1"));
    // The refusals need the saved id and are written before login, so they are in place when the
    // view model signals the new user.
    for (const QString& p : refused)
        f.db.execute(QStringLiteral("INSERT INTO user_permissions (user_id, permission_id, allowed, updated_at) "
                                    "VALUES (?, ?, 0, 'x')"),
                     {saved.id, p});
    auth.login(username, QStringLiteral("pass1"));
    access.signInAs(QStringLiteral("owner"));
    return saved;
}

void ShellFixture::changeSettings(const std::function<void(StoreSettings&)>& change) {
    StoreSettings s = *settings.settings();
    change(s);
    settings.save(s);
}

HomeShellScreen* ShellFixture::openHome(QSize size) {
    stack.resize(size);
    nav.pushAndRemoveAll(QStringLiteral("/home"));
    stack.show();
    AppMessenger::attachHost(&stack);
    QCoreApplication::processEvents();
    // The previous page's minimum may have held the window wider; the new one fits.
    stack.resize(size);
    QCoreApplication::processEvents();
    return shell_;
}

void ShellFixture::setActiveShift(bool open) {
    if (open) {
        CashierShift s;
        s.id = QStringLiteral("shift-1");
        s.cashierUserId = auth.currentUser() ? auth.currentUser()->id : QString();
        activeShift = s;
    } else {
        activeShift.reset();
    }
    // The shift source answers with activeShift, so it has to be set before this refresh.
    shifts.refresh();
}

}  // namespace qpos::test
