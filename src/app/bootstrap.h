#pragma once

#include <memory>

#include <QWidget>

namespace qpos {

class AppDatabase;
class AppServices;

// What start-up built. When an awaited step failed, services is null and the
// window is an empty frame without an interface; the error is in the crash log.
struct StartupResult {
    StartupResult();
    StartupResult(StartupResult&&) noexcept;
    ~StartupResult();
    std::unique_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<QWidget> window;
    bool ok() const { return services != nullptr; }
};

// Loads the SQLite driver by opening and closing one in-memory database.
void configureDatabaseFactoryForPlatform();

// The start-up sequence after the toolkit binding exists. Errors of the awaited
// steps are recorded with the source "zone" and stop start-up.
StartupResult bootstrap();

}  // namespace qpos
