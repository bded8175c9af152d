#pragma once

#include <memory>

#include "platform/in_memory_secret_store.h"
#include "repositories/settings_repository.h"
#include "services/session_service.h"
#include "support/recording_audit_trail.h"
#include "support/temp_app_data.h"
#include "utils/clock.h"

namespace qpos::test {

// A fresh database (with the settings row seeded at start-up), a
// session store over an in-memory secret store, a recording audit trail and
// the settings repository over them (fixed clock, counting UUIDs).
class SettingsEnv {
public:
    SettingsEnv();

    AppDatabase& db() { return fresh.db(); }
    SqlRunner& sql() { return fresh.db().instance(); }
    int count(const QString& table, const QString& where = {});

    FreshDatabase fresh;
    InMemorySecretStore secrets;
    SessionService session{secrets};
    RecordingAuditTrail audit{fresh.db()};
    FakeClock clock{QDateTime(QDate(2025, 2, 3), QTime(9, 5))};
    int uuidCount = 0;
    SettingsRepository repository;
};

}  // namespace qpos::test
