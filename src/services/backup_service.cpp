/*
 * Sets up the backup service and gives it its time source. The constructor fills in a default
 * clock and hasher where none is given, and both now() and the audit trail read that same clock.
 */
#include "services/backup_service.h"

#include <atomic>

#include "local_db/app_database.h"
#include "services/audit_trail_service.h"
#include "utils/credentials.h"

namespace qpos {

const QString BackupService::kRestorePermission = QStringLiteral("admin.backup_restore");
const QString BackupService::kSchedulePasswordSecretKey = QStringLiteral("backup.scheduled_password");
const QString BackupService::kCancelledMessage = QStringLiteral("The backup job was cancelled.");

BackupService::BackupService(const Dependencies& deps)
    : db_(deps.db),
      preferences_(deps.preferences),
      secrets_(deps.secrets),
      user_(deps.user),
      hasher_(deps.hasher),
      clock_(deps.clock ? deps.clock : &Clock::system()) {
    if (!hasher_) {
        ownHasher_ = std::make_unique<CredentialHasher>();
        hasher_ = ownHasher_.get();
    }
    const Clock* clock = clock_;
    // The lambda captures the clock pointer, not the service, so the clock must outlive the audit
    // service.
    audit_ = std::make_unique<AuditTrailService>(db_, newUuidV4, [clock] { return clock->nowDateTime(); });
}

BackupService::~BackupService() = default;

QDateTime BackupService::now() const { return clock_->nowDateTime(); }

qint64 BackupService::nowMicros() const {
    // Record ids are built from the time in microseconds; two ids asked for
    // within the same microsecond still differ.
    static std::atomic<qint64> last{0};
    const qint64 t = clock_->now().microsSinceEpoch();
    qint64 prev = last.load();
    qint64 next = 0;
    // A failed exchange reloads `prev`, and the id is worked out again. With `last` at 1000, a
    // clock reading of 1000 or less gives 1001.
    do {
        next = t > prev ? t : prev + 1;
    } while (!last.compare_exchange_weak(prev, next));
    return next;
}

}  // namespace qpos
