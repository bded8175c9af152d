#include "app/quorvel_pos_app.h"

#include <QApplication>
#include <QStackedWidget>

#include "app/app_services.h"
#include "app/navigator.h"
#include "presentation/screens/splash/splash_screen.h"
#include "utils/app_theme.h"
#include "widgets/app_messenger.h"
#include "viewmodels/access_context.h"

namespace qpos {

void applyTheme(bool dark) {
    const ColorTokens& t = AppTheme::tokens(dark);
    QApplication::setPalette(AppTheme::palette(t));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) app->setStyleSheet(AppTheme::styleSheet(t));
}

QuorvelPosApp::QuorvelPosApp(AppServices* services, AccessContext* access, QWidget* parent)
    : QMainWindow(parent), services_(services), access_(access), pages_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("quorvelPosApp"));
    setWindowTitle(QStringLiteral("Quorvel POS"));
    resize(1366, 768);
    setCentralWidget(pages_);
    navigator_ = new Navigator(pages_, access_, this);
    AppMessenger::attachHost(this);

    navigator_->setScreenFactory(QStringLiteral("/"), [this](const QVariant&) -> QWidget* {
        SplashScreen::Actions actions;
        return new SplashScreen(access_, navigator_, actions);
    });
    navigator_->push(QStringLiteral("/"));
}

void QuorvelPosApp::setDarkMode(bool dark) {
    dark_ = dark;
    applyTheme(dark);
}

}  // namespace qpos
