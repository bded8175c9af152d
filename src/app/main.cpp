#include "app/bootstrap.h"
#include "app/quorvel_application.h"
#include "utils/app_crash_logger.h"

int main(int argc, char** argv) {
    qpos::QuorvelApplication app(argc, argv);
    qpos::AppCrashLogger::initialize();
    qpos::StartupResult started = qpos::bootstrap();
    started.window->show();
    return app.exec();
}
