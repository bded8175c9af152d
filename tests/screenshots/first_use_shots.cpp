/*
 * Takes pictures of the application window on a fresh database and of a page stacked over home.
 * grabFirstOpen starts the real services and window, waits for the sign-in route, then drives the
 * first-run dialog through two refused entries, saving after each step. Then renderFirstUseShots
 * applies the theme again and pushes the settings route for a manager at two sizes.
 */
#include "first_use_shots.h"
#include "app/core_wiring.h"
#include "app/accounts_wiring.h"
#include "app/compliance_wiring.h"
#include "shot_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>

#include "app/app_services.h"
#include "app/quorvel_pos_app.h"
#include "presentation/screens/auth/initial_admin_password_dialog.h"
#include "presentation/shell/navigator.h"
#include "support/auth_fixture.h"
#include "support/fake_access_context.h"
#include "support/temp_app_data.h"
#include "utils/app_theme.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/theme_context.h"

using namespace qpos;

namespace {

// Runs four rounds because an event handled in one round may post another, such as a layout
// request after a show.
void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

void grabFirstOpen(const QString& folder, const QString& suffix, bool dark) {
    test::FreshDatabase fresh;
    AppServices services(fresh.db());
    services.core().settings().loadSettings();
    QuorvelPosApp window(&services, &services.compliance().access());
    window.setDarkMode(dark);
    window.show();
    // Waits at most 3000 ms for start-up to reach the sign-in route, then goes on with whatever
    // the window shows.
    test::waitUntil([&] { return window.navigator()->currentRoute() == QLatin1String("/login"); }, 3000);
    settle();
    auto* dialog = window.findChild<InitialAdminPasswordDialog*>();
    // Read from the window itself, since it picks its own size on opening; the size becomes part
    // of all three picture names.
    const QString size = QStringLiteral("%1x%2").arg(window.width()).arg(window.height());
    settle();
    shots::saveWithDialog(window, dialog, folder,
                          QStringLiteral("first-open-") + size +
                              (window.isMaximized() ? QStringLiteral("-maximised") : QString()) + suffix);
    // findChild gives null when no dialog is open; the first picture is saved even so, but the
    // steps below need one.
    if (!dialog) return;
    // The two entries differ only in their last character, so the mismatch is what gets refused.
    dialog->findChild<QLineEdit*>(QStringLiteral("initialAdminPassword"))->setText(QStringLiteral("abcd1"));
    dialog->findChild<QLineEdit*>(QStringLiteral("initialAdminPasswordConfirm"))->setText(QStringLiteral("abcd2"));
    dialog->submit();
    // An error line can make the dialog taller, so it is fitted to its new size hint before the
    // picture.
    dialog->adjustSize();
    settle();
    shots::saveWithDialog(window, dialog, folder, QStringLiteral("first-run-error-") + size + suffix);
    // Now both entries agree, which leaves their length of two characters as the reason for
    // refusal.
    dialog->findChild<QLineEdit*>(QStringLiteral("initialAdminPassword"))->setText(QStringLiteral("ab"));
    dialog->findChild<QLineEdit*>(QStringLiteral("initialAdminPasswordConfirm"))->setText(QStringLiteral("ab"));
    dialog->submit();
    dialog->adjustSize();
    settle();
    shots::saveWithDialog(window, dialog, folder, QStringLiteral("first-run-error-short-") + size + suffix);
    dialog->reject();
    settle();
}

}  // namespace

void renderFirstUseShots(const QString& folder, const QString& suffix) {
    const bool dark = suffix.endsWith(QLatin1String("dark"));
    grabFirstOpen(folder, suffix, dark);
    // The window follows the store's theme; the other pictures follow the pass.
    applyTheme(dark);

    test::FakeAccessContext access;
    access.signInAs(QStringLiteral("manager"));
    access.modules = {"settings", "inventory"};
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        QStackedWidget stack;
        Navigator nav(&stack, &access);
        nav.setScreenFactory(QStringLiteral("/home"), [](const QVariant&) { return new QWidget; });
        nav.push(QStringLiteral("/home"));
        // Home lies underneath, so this page has one to go back to.
        nav.push(QStringLiteral("/settings"));
        shots::grabScreen(stack, folder, shots::sized("permission-denied-page", size, suffix), size);
    }
}
