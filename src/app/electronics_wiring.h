#pragma once

#include <memory>

#include "app/app_services.h"

namespace qpos {

// The electronics module: its records and their backend exchange.
struct AppServices::ElectronicsPart {
    ElectronicsPart();
    ~ElectronicsPart();

    std::unique_ptr<ElectronicsBackendLink> electronicsBackend;
    std::unique_ptr<ElectronicsRepository> electronics;
};

}  // namespace qpos
