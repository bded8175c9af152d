#include "local_db/sql_runner.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "utils/app_error.h"

namespace qpos {

namespace {

QSqlQuery prepareAndRun(QSqlDatabase& db, const QString& sql, const QVariantList& args) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        throw AppError::plain(QStringLiteral("DatabaseException(%1) sql '%2'")
                                  .arg(q.lastError().databaseText(), sql));
    }
    for (int i = 0; i < args.size(); ++i) q.bindValue(i, args.at(i));
    if (!q.exec()) {
        throw AppError::plain(QStringLiteral("DatabaseException(%1) sql '%2'")
                                  .arg(q.lastError().databaseText(), sql));
    }
    return q;
}

}  // namespace

int SqlRunner::exec(const QString& sql, const QVariantList& args) {
    QSqlQuery q = prepareAndRun(db_, sql, args);
    return q.numRowsAffected();
}

QList<QVariantMap> SqlRunner::select(const QString& sql, const QVariantList& args) {
    QSqlQuery q = prepareAndRun(db_, sql, args);
    QList<QVariantMap> rows;
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    QStringList names;
    names.reserve(n);
    for (int i = 0; i < n; ++i) names << rec.fieldName(i);
    while (q.next()) {
        QVariantMap row;
        for (int i = 0; i < n; ++i) row.insert(names.at(i), q.value(i));
        rows.append(std::move(row));
    }
    return rows;
}

QVariant SqlRunner::scalar(const QString& sql, const QVariantList& args) {
    QSqlQuery q = prepareAndRun(db_, sql, args);
    if (q.next()) return q.value(0);
    return {};
}

qint64 SqlRunner::insertReturningId(const QString& sql, const QVariantList& args) {
    QSqlQuery q = prepareAndRun(db_, sql, args);
    return q.lastInsertId().toLongLong();
}

bool SqlRunner::tableExists(const QString& table) {
    return scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                  {table})
        .isValid();
}

QStringList SqlRunner::columnNames(const QString& table) {
    QStringList names;
    for (const auto& row : select(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table))))
        names << row.value(QStringLiteral("name")).toString();
    return names;
}

bool SqlRunner::hasColumn(const QString& table, const QString& column) {
    return columnNames(table).contains(column, Qt::CaseSensitive);
}

void SqlRunner::ensureColumn(const QString& table, const QString& column, const QString& definition) {
    if (hasColumn(table, column)) return;
    exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
             .arg(quoteIdentifier(table), quoteIdentifier(column), definition));
}

int SqlRunner::userVersion() { return scalar(QStringLiteral("PRAGMA user_version")).toInt(); }

void SqlRunner::setUserVersion(int version) {
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

QString SqlRunner::quoteIdentifier(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

}  // namespace qpos
