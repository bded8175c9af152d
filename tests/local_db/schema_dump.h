#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>

#include "local_db/sql_runner.h"
#include "support/scratch_sqlite.h"

namespace qpos::test {

struct SchemaDumpOptions {
    // List the columns of a table by name instead of in table order, without
    // their position: two files whose columns arrived in another order compare equal.
    bool sortColumns = false;
    // Show a bare-word default (DEFAULT normal) as the quoted text it stores
    // ('normal'), so it compares equal to the same default written with quotes.
    bool normalizeDefaults = false;
    // Add one line per table with its row count.
    bool rowCounts = false;
};

// The whole schema of a database as stable, sorted lines: per table (by name)
// its columns from PRAGMA table_info with type, NOT NULL, default and key
// position, its automatic indexes (UNIQUE and non-integer primary keys) with
// their columns, and every explicit index and trigger with its SQL (runs of
// white space collapsed). Internal sqlite_ tables are left out.
QStringList schemaLines(SqlRunner& db, const SchemaDumpOptions& options = {});
QString dumpSchema(SqlRunner& db, const SchemaDumpOptions& options = {});

// The lines only in `a` ("- ") and only in `b` ("+ "), for failure messages.
QString schemaDifference(const QStringList& a, const QStringList& b);

// A connection of its own to a database file (in memory unless a path is
// given) for tests that run schema steps without AppDatabase.
class ScratchDatabase : public ScratchSqlite {
public:
    explicit ScratchDatabase(const QString& path = QStringLiteral(":memory:")) : ScratchSqlite(path) {}
};

}  // namespace qpos::test
