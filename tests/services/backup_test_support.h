/*
 * Sets up a backup service over a fresh database with in-memory stores, a fake clock and a user
 * who holds the restore right. The service gets pointers to the fixture's members, so the fixture
 * must outlive the services it hands out.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include "local_db/app_database.h"
#include "platform/in_memory_secret_store.h"
#include "platform/preference_store.h"
#include "services/backup_service.h"
#include "support/auth_fixture.h"
#include "support/catalog_fixture.h"
#include "support/table_rows.h"
#include "support/temp_app_data.h"
#include "utils/clock.h"
#include "utils/credentials.h"

namespace qpos::test {

// A fresh database with the backup service over it, signed in as an admin
// holding the restore right.
struct BackupFixture {
    FreshDatabase fresh;
    // Refers into fresh, so fresh has to stay declared above it.
    AppDatabase& db = fresh.db();
    FakeClock clock{QDateTime(QDate(2025, 3, 10), QTime(9, 30))};
    InMemoryPreferenceStore prefs;
    InMemorySecretStore secrets;
    FakePermissions user;
    CredentialHasher hasher{2};

    BackupFixture() {
        db.repairSchema();
        user.rights.insert(BackupService::kRestorePermission);
    }

    // Builds a new service over the same stores; a null who falls back to user.
    BackupService service(const PermissionChecker* who = nullptr) {
        return BackupService({db, &prefs, &secrets, who ? who : &user, &hasher, &clock});
    }

    QString appData(const QString& sub = {}) const { return AppDatabase::getWritableAppDataPath(sub); }

    static QString writeFile(const QString& path, const QByteArray& bytes) {
        // QFile::open does not create missing directories, so the parent path comes first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    static QByteArray readFile(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

}  // namespace qpos::test
