/*
 * Passes the schema steps' char literals to SqlRunner as QStrings, one statement or column at a
 * time in list order. No transaction is opened here.
 */
#include "local_db/schema/schema_support.h"

#include <QDateTime>

#include "local_db/sql_runner.h"
#include "utils/app_error.h"
#include "utils/iso_time.h"

namespace qpos::schema {

void addColumns(SqlRunner& db, const char* table, std::initializer_list<Column> columns) {
    const QString t = QString::fromLatin1(table);
    for (const Column& c : columns) db.ensureColumn(t, QString::fromLatin1(c.name), QString::fromLatin1(c.definition));
}

void addColumns(SqlRunner& db, std::initializer_list<TableColumn> columns) {
    for (const TableColumn& c : columns)
        db.ensureColumn(QString::fromLatin1(c.table), QString::fromLatin1(c.name), QString::fromLatin1(c.definition));
}

// The text is decoded as Latin-1, so SQL literals must stay plain ASCII: a UTF-8 character in one
// would arrive as two or more wrong characters.
void run(SqlRunner& db, const char* sql) { db.exec(QString::fromLatin1(sql)); }

void run(SqlRunner& db, std::initializer_list<const char*> statements) {
    for (const char* sql : statements) db.exec(QString::fromLatin1(sql));
}

void requireOpen(SqlRunner& db) {
    if (!db.connection().isOpen()) throw AppError::state(QStringLiteral("Database has not been initialized"));
}

QString schemaTimestamp() { return isoTimestamp(QDateTime::currentDateTime()); }

}  // namespace qpos::schema
