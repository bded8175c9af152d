#pragma once

#include <memory>

namespace qpos {

class AppDatabase;
class KioskRepository;
class QueueingRepository;

// The queueing and self-service kiosk modules' tables, each made on its first use.
class QueueingPart {
public:
    explicit QueueingPart(AppDatabase& database);
    ~QueueingPart();

    QueueingRepository& queue();
    KioskRepository& kiosk();

private:
    AppDatabase& database_;
    std::unique_ptr<QueueingRepository> queue_;
    std::unique_ptr<KioskRepository> kiosk_;
};

}  // namespace qpos
