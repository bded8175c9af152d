#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace qpos {

// Runs statements on one open connection. Every value is bound; a failing
// statement throws AppError (plain kind) with the engine's message.
class SqlRunner {
public:
    explicit SqlRunner(QSqlDatabase db) : db_(std::move(db)) {}

    QSqlDatabase& connection() { return db_; }

    // Runs a statement that returns no rows; returns the number of changed rows.
    int exec(const QString& sql, const QVariantList& args = {});
    // Runs a query and returns every row as a map from column name to value.
    QList<QVariantMap> select(const QString& sql, const QVariantList& args = {});
    // The first column of the first row, or an invalid QVariant.
    QVariant scalar(const QString& sql, const QVariantList& args = {});
    // Inserts and returns the row id of the new row.
    qint64 insertReturningId(const QString& sql, const QVariantList& args = {});

    bool tableExists(const QString& table);
    QStringList columnNames(const QString& table);
    bool hasColumn(const QString& table, const QString& column);
    // Adds the column with the given definition when PRAGMA table_info shows it
    // missing (exact, case-sensitive name comparison).
    void ensureColumn(const QString& table, const QString& column, const QString& definition);

    int userVersion();
    void setUserVersion(int version);

    // Quotes an identifier for SQL. Only for names from fixed lists or the catalogue.
    static QString quoteIdentifier(const QString& name);

private:
    QSqlDatabase db_;
};

}  // namespace qpos
