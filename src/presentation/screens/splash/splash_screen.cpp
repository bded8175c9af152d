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
#include "widgets/icons.h"

namespace qpos {

SplashScreen::SplashScreen(AccessContext* access, Navigator* navigator, Actions actions, QWidget* parent, int delayMs)
    : QWidget(parent), access_(access), navigator_(navigator), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("splashScreen"));
    auto* col = new QVBoxLayout(this);
    col->addStretch();
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("splashLogo"));
    logo->setFixedSize(112, 112);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("background: #2563EB; border-radius: 28px; color: white;"
                                       " font-family: \"%1\"; font-size: 64px;")
                            .arg(iconFont(64).family()));
    logo->setText(iconText("store"));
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

void SplashScreen::routeNext() {
    try {
        if (actions_.restoreSession) actions_.restoreSession();
    } catch (const std::exception& e) {
        // Recorded, and routed on as nobody restored: the splash never stays as the only page.
        AppCrashLogger::logZoneError(errorText(e));
    }
    const StartRoute next = decideStartRoute(*access_);
    if (next.signOut && actions_.logout) actions_.logout();
    const QString unattended =
        actions_.restoredRoute && !next.signOut && access_->isSignedIn() ? actions_.restoredRoute() : QString();
    navigator_->replace(unattended.isEmpty() ? next.route : unattended);
}

}  // namespace qpos
