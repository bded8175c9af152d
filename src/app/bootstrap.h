#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "local_db/app_database.h"

namespace qpos {

class AppDatabase;
class AppServices;

// The steps of start-up, in their order. The first loads are guarded one by
// one: a failing load is recorded in the crash log and start-up goes on, so
// the splash screen still hands over to the login screen. A failure of any
// other step stops start-up.
enum class StartupStep {
    LoadSqlite,
    OpenDatabase,
    BuildServices,
    StartBackgroundTasks,
    LoadSettings,
    LoadCompliance,
    LoadPreferences,
    LoadProducts,
    RepairSales,
    BuildWindow,
};

// What the user reads about a step that failed ("opening the database").
QString startupStepDescription(StartupStep step);
bool isFirstLoad(StartupStep step);

// A seam for tests: called before each step runs; whatever it throws counts
// as that step's failure.
struct StartupHooks {
    std::function<void(StartupStep)> beforeStep;
};

// What start-up built. When a step failed, services is null, failedStep names
// it and the window is a message box that says what failed and where the
// crash log is; the error is in the crash log with the source "zone".
struct StartupResult {
    StartupResult();
    StartupResult(StartupResult&&) noexcept;
    // Tears the old start down in order (window, services, database) first.
    StartupResult& operator=(StartupResult&& other) noexcept;
    ~StartupResult();
    std::unique_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<QWidget> window;
    std::optional<StartupStep> failedStep;
    QString error;
    // Set when start-up stopped at the database file: the window then offers
    // the choices of that problem (each button carries its StartupChoice as the
    // property "startupChoice").
    DatabaseFileProblem databaseProblem = DatabaseFileProblem::None;
    QString databasePath;
    // Messages to show once the window is up (a file from a newer build).
    QStringList notices;
    bool ok() const { return services != nullptr; }
};

// Loads the SQLite driver by opening and closing one in-memory database.
void configureDatabaseFactoryForPlatform();

// The notice for a database file from a newer build, the first time this
// terminal opens that file at that version; empty otherwise. Records that it
// was told.
QString takeNewerDatabaseNotice(AppDatabase& database);

// The start-up sequence after the toolkit binding exists.
StartupResult bootstrap(const StartupHooks& hooks = {});

}  // namespace qpos
