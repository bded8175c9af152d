#pragma once

// A scratch SQLite file for testing schema steps on their own, with the
// minimal base tables that the module, shift and reading steps extend.

#include "support/scratch_sqlite.h"

namespace qpos::test {

class SchemaScratchDb : public ScratchSqlite {
public:
    // The base tables that the module, shift and reading steps extend, with
    // only the columns every older file has.
    void createBaseTables() {
        execAll({
            "CREATE TABLE settings (id TEXT PRIMARY KEY)",
            "CREATE TABLE products (id TEXT PRIMARY KEY, name TEXT NOT NULL)",
            "CREATE TABLE \"transactions\" (id TEXT PRIMARY KEY, created_at TEXT NOT NULL)",
        });
    }

    QStringList snapshot() { return snapshotLines(); }
};

}  // namespace qpos::test
