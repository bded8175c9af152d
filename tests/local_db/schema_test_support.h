#pragma once

#include <QSet>
#include <QString>

#include "local_db/sql_runner.h"

namespace qpos::test {

// The table families whose ensure steps live in their own files; a new
// database has the tables of every one of them.
enum class Family { Sales, TaxCustomer, Product, Purchasing, Role, Branch, Compliance, Shift, Module, SyncBackup };

// One table of each family, by which a database shows that the family's steps ran.
QList<std::pair<Family, QString>> familyProbeTables();

// Builds, in an empty database, the base tables as an earlier release at
// `version` had them, and stores that version. A column or table that a
// family adds later is left out below the version that brought it.
// `reference` is a new database; the column definitions are copied from it.
void buildOldDatabase(SqlRunner& reference, SqlRunner& target, int version);

// Fills a row with every NOT NULL column that has no default set to a text,
// `id` set to the given value and `extra` on top; returns nothing.
void insertMinimalRow(SqlRunner& db, const QString& table, const QString& id, const QVariantMap& extra = {});

// Every row of every table as text, for checking that a pass changed no data.
QString dumpContents(SqlRunner& db);

}  // namespace qpos::test
