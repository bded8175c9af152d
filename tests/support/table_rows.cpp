#include "support/table_rows.h"

#include "local_db/app_database.h"

namespace qpos::test {

void insertRow(SqlRunner& sql, const QString& table, const QVariantMap& values) {
    QVariantMap row = values;
    for (const QVariantMap& col :
         sql.select(QStringLiteral("PRAGMA table_info(%1)").arg(SqlRunner::quoteIdentifier(table)))) {
        const QString name = col.value(QStringLiteral("name")).toString();
        // Skipped are columns that were given, may be NULL, have a default or belong to the
        // primary key. A missing REAL NOT NULL column gets 0, a missing TEXT NOT NULL one empty
        // text.
        if (row.contains(name) || col.value(QStringLiteral("notnull")).toInt() == 0 ||
            !col.value(QStringLiteral("dflt_value")).isNull() || col.value(QStringLiteral("pk")).toInt() != 0)
            continue;
        const QString type = col.value(QStringLiteral("type")).toString().toUpper();
        row.insert(name, type.contains(QLatin1String("INT")) || type.contains(QLatin1String("REAL"))
                             ? QVariant(0)
                             : QVariant(QStringLiteral("")));
    }
    QStringList cols, marks;
    QVariantList args;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        cols << SqlRunner::quoteIdentifier(it.key());
        marks << QStringLiteral("?");
        args << it.value();
    }
    sql.exec(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(SqlRunner::quoteIdentifier(table), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        args);
}

}  // namespace qpos::test
