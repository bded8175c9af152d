#pragma once

#include <QSet>
#include <QString>

#include "local_db/sql_runner.h"

namespace qpos::test {

// The table families whose ensure steps live in their own files. A family
// whose steps are still empty placeholders adds nothing; tests that depend on
// a family ask whether it is present.
enum class Family { Sales, TaxCustomer, Product, Purchasing, Role, Branch, Compliance, Shift, Module, SyncBackup };

// The families whose steps create their tables when a new database is made.
const QSet<Family>& presentFamilies();
bool familyPresent(Family f);
bool allFamiliesPresent();

// Builds, in an empty database, the base tables as an earlier release at
// `version` had them, and stores that version. A column or table that a
// present family adds later is left out below the version that brought it;
// one whose family is absent is kept, since nothing would add it.
// `reference` is a new database; the column definitions are copied from it.
void buildOldDatabase(SqlRunner& reference, SqlRunner& target, int version);

// Fills a row with every NOT NULL column that has no default set to a text,
// `id` set to the given value and `extra` on top; returns nothing.
void insertMinimalRow(SqlRunner& db, const QString& table, const QString& id, const QVariantMap& extra = {});

// Every row of every table as text, for checking that a pass changed no data.
QString dumpContents(SqlRunner& db);

}  // namespace qpos::test
