/*
 * Creates each repository on first request and returns the same one afterwards; the database must
 * outlive both.
 */
#include "app/queueing_part.h"

#include "repositories/kiosk_repository.h"
#include "repositories/queueing_repository.h"

namespace qpos {

QueueingPart::QueueingPart(AppDatabase& database) : database_(database) {}
// Defined here because unique_ptr needs the complete repository types to delete them.
QueueingPart::~QueueingPart() = default;

QueueingRepository& QueueingPart::queue() {
    if (!queue_) queue_ = std::make_unique<QueueingRepository>(database_);
    return *queue_;
}

KioskRepository& QueueingPart::kiosk() {
    if (!kiosk_) kiosk_ = std::make_unique<KioskRepository>(KioskRepository::Dependencies{.db = database_});
    return *kiosk_;
}

}  // namespace qpos
