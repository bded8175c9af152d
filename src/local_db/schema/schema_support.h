#pragma once

// The small building blocks every schema step uses: column additions that
// look at PRAGMA table_info first, fixed statements, the open check and the
// timestamp written into rows a step inserts. One copy for all the steps, so
// they agree on how a column is added and how a time is written.

#include <QString>
#include <initializer_list>

namespace qpos {
class SqlRunner;
}

namespace qpos::schema {

// One column of a table: its name and its definition as ALTER TABLE takes it.
struct Column {
    const char* name;
    const char* definition;
};

// One column together with the table it belongs to.
struct TableColumn {
    const char* table;
    const char* name;
    const char* definition;
};

// Adds each column that the table does not have yet (in the given order).
void addColumns(SqlRunner& db, const char* table, std::initializer_list<Column> columns);
void addColumns(SqlRunner& db, std::initializer_list<TableColumn> columns);

// Runs fixed statements (no bound values) in order.
void run(SqlRunner& db, const char* sql);
void run(SqlRunner& db, std::initializer_list<const char*> statements);

// Throws the state error "Database has not been initialized" when the
// connection is closed.
void requireOpen(SqlRunner& db);

// The current local time as the steps write it into seeded rows
// ("2025-02-03T09:05:00.000").
QString schemaTimestamp();

}  // namespace qpos::schema
