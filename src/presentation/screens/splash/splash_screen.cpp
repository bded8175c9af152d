/*
 * Shows the logo, title and tag line, then leaves for the next page after a delay. The constructor
 * builds the widgets and arms one timer; routeNext restores the session, lets a kiosk terminal go
 * its own way and otherwise replaces the page with a start route.
 */
#include "presentation/screens/splash/splash_screen.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/shell/navigator.h"
#include "utils/app_crash_logger.h"
#include "utils/app_error.h"
#include "utils/app_theme.h"
#include "viewmodels/access_context.h"
#include "viewmodels/start_routing.h"
#include "widgets/app_card.h"
#include "widgets/theme_context.h"

namespace qpos {

SplashScreen::SplashScreen(AccessContext* access, Navigator* navigator, Actions actions, QWidget* parent, int delayMs)
    : QWidget(parent), access_(access), navigator_(navigator), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("splashScreen"));
    auto* col = new QVBoxLayout(this);
    col->addStretch();
    auto* logo = new IconTile("store", 112, 28, 64, this);
    logo->setObjectName(QStringLiteral("splashLogo"));
    auto colourLogo = [logo](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        logo->setFill(t.primary);
        logo->setIconColor(t.onPrimary);
    };
    colourLogo(isDarkTheme());
    // The tile's colours are set by hand, so they are applied once above and again on each theme
    // change.
    onThemeChanged(logo, colourLogo);
    col->addWidget(logo, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    auto* title = new QLabel(QStringLiteral("Quorvel POS"), this);
    title->setObjectName(QStringLiteral("splashTitle"));
    title->setProperty("role", QStringLiteral("headline"));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    auto* tag = new QLabel(QStringLiteral("Offline-first retail POS"), this);
    tag->setObjectName(QStringLiteral("splashTagline"));
    tag->setProperty("role", QStringLiteral("muted"));
    tag->setAlignment(Qt::AlignCenter);
    col->addWidget(tag);
    col->addStretch();

    QPointer<SplashScreen> self(this);
    QTimer::singleShot(delayMs, this, [self] {
        if (self) self->routeNext();
    });
}

// The restore comes first because the checks below read the signed-in state it leaves behind.
void SplashScreen::routeNext() {
    try {
        if (actions_.restoreSession) actions_.restoreSession();
    } catch (const std::exception& e) {
        // Recorded, and routed on as nobody restored: the splash never stays as the only page.
        AppCrashLogger::logZoneError(errorDetail(e));
    }
    // Without both kiosk callbacks the normal start applies. A restored user is signed out before
    // the kiosk opens.
    if (actions_.kioskTerminal && actions_.openKiosk && actions_.kioskTerminal()) {
        if (access_->isSignedIn() && actions_.logout) actions_.logout();
        actions_.openKiosk();
        return;
    }
    const StartRoute next = decideStartRoute(*access_);
    if (next.signOut && actions_.logout) actions_.logout();
    // Asked only when a user is still signed in and no sign-out was due; an empty answer falls
    // back to next.route.
    const QString unattended =
        actions_.restoredRoute && !next.signOut && access_->isSignedIn() ? actions_.restoredRoute() : QString();
    navigator_->replace(unattended.isEmpty() ? next.route : unattended);
}

}  // namespace qpos
