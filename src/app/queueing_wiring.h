#pragma once

#include <memory>

#include "app/app_services.h"

namespace qpos {

// The queueing and self-service kiosk modules' tables.
struct AppServices::QueueingPart {
    QueueingPart();
    ~QueueingPart();

    std::unique_ptr<QueueingRepository> queueing;
    std::unique_ptr<KioskRepository> kiosk;
};

}  // namespace qpos
