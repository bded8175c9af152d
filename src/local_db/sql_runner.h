#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace qpos {

// The failure of a statement: an AppError (plain kind) that says in the
// system's words what was not stored or read and why (utils/database_failure.h),
// and keeps "DatabaseException(<engine's message>) sql '<statement>'" as its
// databaseDetail() for the log. The engine's message is logged here as well.
[[noreturn]] void throwDatabaseFailure(const QString& engineMessage, const QString& sql);

// Runs statements on one open connection. Every value is bound; a failing
// statement throws the database failure above.
//
// Each distinct SQL text is prepared once and kept (the most recently used
// kStatementCacheSize of them), so a statement run again is only bound and
// stepped. A kept statement is reset as soon as its rows are read, so it holds
// no lock between calls. A statement that changes the schema on this
// connection drops the kept statements, which then prepare again.
class SqlRunner {
public:
    static constexpr int kStatementCacheSize = 160;

    explicit SqlRunner(QSqlDatabase db) : db_(std::move(db)) {}
    ~SqlRunner();
    SqlRunner(const SqlRunner&) = delete;
    SqlRunner& operator=(const SqlRunner&) = delete;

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
    // The table's columns, read once and kept until a statement on this
    // connection may have changed them (ALTER, DROP, ROLLBACK; CREATE only for
    // tables seen missing), so a schema pass reads each table once.
    QStringList columnNames(const QString& table);
    void forgetColumns() { columns_.clear(); }
    bool hasColumn(const QString& table, const QString& column);
    // Adds the column with the given definition when PRAGMA table_info shows it
    // missing (exact, case-sensitive name comparison).
    void ensureColumn(const QString& table, const QString& column, const QString& definition);

    int userVersion();
    void setUserVersion(int version);

    // Quotes an identifier for SQL. Only for names from fixed lists or the catalogue.
    static QString quoteIdentifier(const QString& name);

    // Finishes and drops every kept statement (before the connection closes).
    void clearStatementCache();
    int cachedStatementCount() const { return int(cache_.size()); }
    // How many statements were prepared (cache misses) since the runner was made.
    qint64 preparedStatementCount() const { return prepares_; }

private:
    struct Kept {
        QSqlQuery query;
        quint64 lastUse = 0;
    };
    // The kept statement for sql, bound with args and run.
    QSqlQuery& run(const QString& sql, const QVariantList& args);
    void evictLeastRecentlyUsed();
    void afterSchemaStatement(const QString& sql);

    // A SAVEPOINT or RELEASE without values, through a statement kept for
    // it and stepped straight in SQLite where the build has it: every save
    // nested in a transaction runs two. Gives false where it cannot (the
    // statement then takes the common way).
    bool execSavepoint(const QString& sql, int& changed);

    QSqlDatabase db_;
    QHash<QString, Kept> cache_;
    QHash<QString, void*> savepoints_;  // the kept statements of execSavepoint
    quint64 tick_ = 0;
    qint64 prepares_ = 0;
    int schemaVersion_ = -1;
    QHash<QString, QStringList> columns_;
};

}  // namespace qpos
