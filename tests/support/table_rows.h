#pragma once

#include <QString>
#include <QVariantMap>

namespace qpos {
class SqlRunner;
}

namespace qpos::test {

// Inserts a row with the given values; every other NOT NULL column without a
// default gets an empty text (or 0 for numeric types).
void insertRow(SqlRunner& sql, const QString& table, const QVariantMap& values);

}  // namespace qpos::test
