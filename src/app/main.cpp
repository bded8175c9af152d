#include <QMessageBox>

#include "app/bootstrap.h"
#include "app/quorvel_application.h"
#include "utils/app_crash_logger.h"

int main(int argc, char** argv) {
    qpos::QuorvelApplication app(argc, argv);
    qpos::AppCrashLogger::initialize();
    qpos::StartupResult started = qpos::bootstrap();
    if (!started.ok()) {
        // The message says what failed and where the crash log is; closing it ends the run.
        if (auto* message = qobject_cast<QMessageBox*>(started.window.get())) message->exec();
        return 1;
    }
    started.window->show();
    return app.exec();
}
