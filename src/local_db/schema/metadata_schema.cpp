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

}  // namespace qpos::schema
