#pragma once

#include <memory>

#include "local_db/app_database.h"
#include "services/app_refresh_controller.h"

namespace qpos {

// The composition root: builds every long-lived object once, in start-up
// order, owns them and hands references to the screens.
class AppServices {
public:
    explicit AppServices(AppDatabase& database);
    ~AppServices();

    AppDatabase& database() { return database_; }
    AppRefreshController& refresh() { return *refresh_; }

    // The background tasks of start-up, launched without waiting.
    void startBackgroundTasks();

private:
    AppDatabase& database_;
    std::unique_ptr<AppRefreshController> refresh_;
};

}  // namespace qpos
