// Renders screens to PNG files in both themes, for looking at them as a user
// would: build/bin/qpos_screenshots [output folder] (default: screenshots/).
#include <QApplication>
#include <QTemporaryDir>
#include <QDir>
#include <QStackedWidget>
#include <QTimer>

#include "app/navigator.h"
#include "component_gallery.h"
#include "app/quorvel_pos_app.h"
#include "presentation/screens/splash/splash_screen.h"
#include "support/fake_access_context.h"
#include "utils/app_theme.h"

using namespace qpos;

namespace {

void grab(QWidget& w, const QString& folder, const QString& name, QSize size) {
    w.resize(size);
    w.show();
    QCoreApplication::processEvents();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    loadApplicationFonts();
    // The gallery's sample product picture lives in a throw-away data folder.
    QTemporaryDir appData;
    qputenv("APPDATA", appData.path().toUtf8());

    for (bool dark : {false, true}) {
        applyTheme(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        test::FakeAccessContext access;
        access.signInAs(QStringLiteral("manager"));
        access.modules = {"settings", "inventory"};
        struct Shot { const char* route; const char* name; };
        for (const Shot& s : {Shot{"/", "splash"}, Shot{"/settings", "permission-denied"},
                              Shot{"/reports-center", "permission-denied-reports"}, Shot{"/customers", "module-unavailable"},
                              Shot{"/stock-transfers", "not-available"}}) {
            QStackedWidget stack;
            Navigator nav(&stack, &access);
            nav.setScreenFactory(QStringLiteral("/"), [&](const QVariant&) -> QWidget* {
                return new SplashScreen(&access, &nav, {}, nullptr, 60000);
            });
            nav.push(QString::fromLatin1(s.route));
            grab(stack, folder, QString::fromLatin1(s.name) + suffix, {1366, 768});
        }
        renderComponentGallery(folder, suffix);
    }
    return 0;
}
