#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "app/bootstrap.h"
#include "app/quorvel_application.h"
#include "platform/heap_limits.h"
#include "utils/app_crash_logger.h"
#include "viewmodels/startup_problem.h"

namespace {

// Shows a stopped start's message; answers whether start-up should run again.
bool askAfterFailedStart(const qpos::StartupResult& started) {
    auto* message = qobject_cast<QMessageBox*>(started.window.get());
    if (!message) return false;
    for (;;) {
        message->exec();
        const QAbstractButton* clicked = message->clickedButton();
        const QVariant choice = clicked ? clicked->property("startupChoice") : QVariant();
        if (!choice.isValid()) return false;  // the plain failure message: closing it ends the run
        switch (static_cast<qpos::StartupChoice>(choice.toInt())) {
        case qpos::StartupChoice::Retry: return true;
        case qpos::StartupChoice::Quit: return false;
        case qpos::StartupChoice::OpenFolder:
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(started.databasePath).absolutePath()));
            break;  // the message stays until the user retries or quits
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    qpos::settleHeapLimits();  // before any thread: see heap_limits.h
    qpos::QuorvelApplication app(argc, argv);
    qpos::AppCrashLogger::initialize();
    qpos::StartupResult started = qpos::bootstrap();
    while (!started.ok()) {
        if (!askAfterFailedStart(started)) return 1;
        started = qpos::bootstrap();
    }
    started.window->show();
    for (const QString& notice : started.notices)
        QMessageBox::information(started.window.get(), QStringLiteral("Quorvel POS"), notice);
    return app.exec();
}
