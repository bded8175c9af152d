#include "app/bootstrap.h"

#include <QSqlDatabase>
#include <QSqlError>

#include "app/app_services.h"
#include "app/quorvel_pos_app.h"
#include "utils/app_theme.h"
#include "local_db/app_database.h"
#include "utils/app_crash_logger.h"
#include "utils/app_error.h"

namespace qpos {

StartupResult::StartupResult() = default;
StartupResult::StartupResult(StartupResult&&) noexcept = default;
StartupResult::~StartupResult() {
    // The window refers to the services, and the services to the database.
    window.reset();
    services.reset();
    database.reset();
}

void configureDatabaseFactoryForPlatform() {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        throw AppError::plain(QStringLiteral("The SQLite driver is not available"));
    const QString name = QStringLiteral("qpos-probe");
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        probe.setDatabaseName(QStringLiteral(":memory:"));
        if (!probe.open())
            throw AppError::plain(QStringLiteral("Cannot load SQLite: %1").arg(probe.lastError().text()));
        probe.close();
    }
    QSqlDatabase::removeDatabase(name);
}

StartupResult bootstrap() {
    StartupResult result;
    try {
        // The window manager and the screen orientations need no set-up on the desktop.
        configureDatabaseFactoryForPlatform();
        result.database = std::make_unique<AppDatabase>();
        result.database->initialize();
        auto services = std::make_unique<AppServices>(*result.database);
        services->startBackgroundTasks();
        loadApplicationFonts();
        applyTheme(false);
        result.window = std::make_unique<QuorvelPosApp>(services.get(), &services->access());
        result.services = std::move(services);
    } catch (const std::exception& e) {
        AppCrashLogger::logZoneError(errorText(e));
        result.services.reset();
        auto frame = std::make_unique<QWidget>();
        frame->setObjectName(QStringLiteral("emptyFrame"));
        frame->setWindowTitle(QStringLiteral("Quorvel POS"));
        frame->resize(1366, 768);
        result.window = std::move(frame);
    }
    return result;
}

}  // namespace qpos
