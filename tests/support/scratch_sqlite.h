#pragma once

// A bare SQLite connection, without AppDatabase, for testing schema steps on
// their own: a file in its own temporary folder (or the path given, such as
// ":memory:") under a connection name of its own, wrapped by SqlRunner, with
// helpers that read the catalogue and take a snapshot of schema and rows.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

#include "local_db/sql_runner.h"

namespace qpos::test {

class ScratchSqlite {
public:
    explicit ScratchSqlite(const QString& path = {});
    ~ScratchSqlite();
    ScratchSqlite(const ScratchSqlite&) = delete;
    ScratchSqlite& operator=(const ScratchSqlite&) = delete;

    SqlRunner& db() { return *runner_; }
    QString path() const { return path_; }

    // Runs each statement in turn; throws on the first failure.
    void execAll(std::initializer_list<const char*> statements);

    // Every catalogue entry, every table's columns and every row (NULL apart
    // from empty text), one line each, in a stable order: equal snapshots
    // mean schema and data are unchanged.
    QStringList snapshotLines();
    QString snapshot() { return snapshotLines().join(QLatin1Char('\n')); }

    QStringList tableNames();
    // Index name -> table name, for the indexes made by CREATE INDEX.
    QVariantMap indexes();
    // The PRAGMA table_info row of one column, empty when the column is missing.
    QVariantMap columnInfo(const QString& table, const QString& column);
    // The indexed columns of an index as "name" or "name DESC".
    QStringList indexColumns(const QString& index);
    bool hasObject(const QString& type, const QString& name);
    // Rows written on this connection so far (INSERT, UPDATE, DELETE).
    qint64 totalChanges();

    // Runs the statement and reports whether it succeeded.
    bool tryExec(const QString& sql, const QVariantList& args = {});
    // Whether the statement fails (e.g. refused by a constraint).
    bool refused(const QString& sql, const QVariantList& args = {}) { return !tryExec(sql, args); }
    // Runs a statement and answers the engine's own error text ("" on success).
    QString engineError(const QString& sql);

private:
    QTemporaryDir dir_;
    QString name_;
    QString path_;
    std::unique_ptr<SqlRunner> runner_;
};

}  // namespace qpos::test
