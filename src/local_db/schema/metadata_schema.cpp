#include "local_db/schema/schema.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

void ensureMetadataTable(SqlRunner& db) {
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS app_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
}

void writeSchemaRevision(SqlRunner& db) {
    ensureMetadataTable(db);
    // app_metadata has no unique key besides its primary key, so a replace is exact here.
    db.exec(QStringLiteral("INSERT OR REPLACE INTO app_metadata (key, value) VALUES (?, ?)"),
            {QStringLiteral("schema_revision"), QString::fromLatin1(kSchemaRevision)});
}

namespace {

struct DataStep {
    const char* key;
    void (*run)(SqlRunner&);
};

// Appended to, never reordered: each key names a step for good.
constexpr DataStep kDataSteps[] = {
    {"data_step.legacy_open_bills", &backfillLegacyOpenBills},
};

}  // namespace

void runOneTimeDataSteps(SqlRunner& db, bool again) {
    ensureMetadataTable(db);
    for (const DataStep& step : kDataSteps) {
        const QString key = QString::fromLatin1(step.key);
        if (!again && db.scalar(QStringLiteral("SELECT 1 FROM app_metadata WHERE key = ?"), {key}).isValid()) continue;
        step.run(db);
        db.exec(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES (?, 'done') "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                {key});
    }
}

}  // namespace qpos::schema
