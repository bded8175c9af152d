#include "app/app_services.h"

namespace qpos {

AppServices::AppServices(AppDatabase& database)
    : database_(database), refresh_(std::make_unique<AppRefreshController>()) {}

AppServices::~AppServices() = default;

void AppServices::startBackgroundTasks() {}

}  // namespace qpos
