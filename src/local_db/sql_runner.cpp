#include "local_db/sql_runner.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

#ifdef QPOS_HAVE_SQLITE3
#include <sqlite3.h>
#endif

#include "utils/app_error.h"
#include "utils/database_failure.h"
#include "utils/log_categories.h"

namespace qpos {

void throwDatabaseFailure(const QString& engineMessage, const QString& sql) {
    // The engine's words go to the log here, once, whoever catches the
    // failure; a statement of many rows is cut to its start.
    constexpr qsizetype kLoggedStatement = 400;
    qCDebug(lcDb).noquote() << QStringLiteral("Statement failed: %1 sql '%2'")
                                   .arg(engineMessage, sql.size() <= kLoggedStatement
                                                           ? sql
                                                           : sql.left(kLoggedStatement) + QStringLiteral("..."));
    throw databaseFailure(engineMessage, sql);
}

namespace {

[[noreturn]] void fail(const QSqlQuery& q, const QString& sql) {
    throwDatabaseFailure(q.lastError().databaseText(), sql);
}

// Statements after which the connection's schema may differ.
bool maySchemaChange(const QString& sql) {
    qsizetype i = 0;
    while (i < sql.size() && sql.at(i).isSpace()) ++i;
    const QStringView head = QStringView(sql).mid(i, 8);
    for (const char* verb : {"CREATE", "ALTER", "DROP", "ROLLBACK"})
        if (head.startsWith(QLatin1String(verb), Qt::CaseInsensitive)) return true;
    return false;
}

// Resets the statement (releasing its read lock) whatever happens to the caller.
struct Finish {
    QSqlQuery& q;
    ~Finish() { q.finish(); }
};

}  // namespace

SqlRunner::~SqlRunner() { clearStatementCache(); }

void SqlRunner::clearStatementCache() {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) it->query.finish();
    cache_.clear();
#ifdef QPOS_HAVE_SQLITE3
    for (void* statement : std::as_const(savepoints_)) sqlite3_finalize(static_cast<sqlite3_stmt*>(statement));
#endif
    savepoints_.clear();
}

bool SqlRunner::execSavepoint(const QString& sql, int& changed) {
#ifdef QPOS_HAVE_SQLITE3
    if (!sql.startsWith(QLatin1String("SAVEPOINT ")) && !sql.startsWith(QLatin1String("RELEASE SAVEPOINT ")))
        return false;
    const QVariant handle = db_.driver() ? db_.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return false;
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    if (!db) return false;
    auto it = savepoints_.find(sql);
    if (it == savepoints_.end()) {
        sqlite3_stmt* statement = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                               nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return false;  // the common way reports it
        }
        ++prepares_;
        it = savepoints_.insert(sql, statement);
    }
    auto* statement = static_cast<sqlite3_stmt*>(*it);
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_reset(statement);
        throwDatabaseFailure(error, sql);
    }
    sqlite3_reset(statement);
    // As the driver's numRowsAffected tells it after such a statement.
    changed = sqlite3_changes(db);
    return true;
#else
    Q_UNUSED(sql);
    Q_UNUSED(changed);
    return false;
#endif
}

void SqlRunner::evictLeastRecentlyUsed() {
    // Drops the older half at once, so a burst of one-off texts costs one scan per many inserts.
    QList<quint64> uses;
    uses.reserve(cache_.size());
    for (const Kept& k : std::as_const(cache_)) uses << k.lastUse;
    std::nth_element(uses.begin(), uses.begin() + uses.size() / 2, uses.end());
    const quint64 cut = uses.at(uses.size() / 2);
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->lastUse < cut)
            it = cache_.erase(it);
        else
            ++it;
    }
}

QSqlQuery& SqlRunner::run(const QString& sql, const QVariantList& args) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        if (cache_.size() >= kStatementCacheSize) evictLeastRecentlyUsed();
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.prepare(sql)) fail(q, sql);
        ++prepares_;
        it = cache_.insert(sql, Kept{std::move(q), 0});
    }
    it->lastUse = ++tick_;
    QSqlQuery& q = it->query;
    for (int i = 0; i < args.size(); ++i) q.bindValue(i, args.at(i));
    if (!q.exec()) {
        const QString error = q.lastError().databaseText();
        q.finish();
        throwDatabaseFailure(error, sql);
    }
    return q;
}

void SqlRunner::afterSchemaStatement(const QString& sql) {
    if (!maySchemaChange(sql)) return;
    if (QStringView(sql).trimmed().startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive)) {
        // A new table, index or trigger leaves existing tables' columns as they were.
        for (auto it = columns_.begin(); it != columns_.end();) {
            if (it->isEmpty())
                it = columns_.erase(it);
            else
                ++it;
        }
    } else {
        columns_.clear();
    }
    QSqlQuery probe(db_);
    if (!probe.exec(QStringLiteral("PRAGMA schema_version")) || !probe.next()) {
        clearStatementCache();
        schemaVersion_ = -1;
        return;
    }
    const int version = probe.value(0).toInt();
    probe.finish();
    // A kept statement prepared before the change would still describe the old
    // columns to the driver; prepare them all again.
    if (version != schemaVersion_) clearStatementCache();
    schemaVersion_ = version;
}

int SqlRunner::exec(const QString& sql, const QVariantList& args) {
    int changed = 0;
    if (args.isEmpty() && execSavepoint(sql, changed)) return changed;
    {
        QSqlQuery& q = run(sql, args);
        Finish done{q};
        changed = q.numRowsAffected();
    }
    afterSchemaStatement(sql);
    return changed;
}

QList<QVariantMap> SqlRunner::select(const QString& sql, const QVariantList& args) {
    QList<QVariantMap> rows;
    {
        QSqlQuery& q = run(sql, args);
        Finish done{q};
        // The columns in key order, so each row is built by appending at
        // its end instead of searching the map once per column (wide rows
        // by the thousand: the catalogue a local host serves). Described at
        // the first row only: a look-up that finds nothing (a save checking
        // that a code is free) skips the driver's description of them.
        QList<std::pair<QString, int>> columns;
        bool described = false;
        while (q.next()) {
            if (!described) {
                described = true;
                const QSqlRecord rec = q.record();
                const int n = rec.count();
                columns.reserve(n);
                for (int i = 0; i < n; ++i) columns.append({rec.fieldName(i), i});
                std::stable_sort(columns.begin(), columns.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
            }
            QVariantMap row;
            for (const auto& [name, i] : columns) row.insert(row.cend(), name, q.value(i));
            rows.append(std::move(row));
        }
    }
    afterSchemaStatement(sql);
    return rows;
}

QVariant SqlRunner::scalar(const QString& sql, const QVariantList& args) {
    QVariant value;
    {
        QSqlQuery& q = run(sql, args);
        Finish done{q};
        if (q.next()) value = q.value(0);
    }
    afterSchemaStatement(sql);
    return value;
}

qint64 SqlRunner::insertReturningId(const QString& sql, const QVariantList& args) {
    QSqlQuery& q = run(sql, args);
    Finish done{q};
    return q.lastInsertId().toLongLong();
}

bool SqlRunner::tableExists(const QString& table) {
    return scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table}).isValid();
}

QStringList SqlRunner::columnNames(const QString& table) {
    if (const auto kept = columns_.constFind(table); kept != columns_.cend()) return *kept;
    QStringList names;
    for (const auto& row : select(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table))))
        names << row.value(QStringLiteral("name")).toString();
    columns_.insert(table, names);
    return names;
}

bool SqlRunner::hasColumn(const QString& table, const QString& column) {
    return columnNames(table).contains(column, Qt::CaseSensitive);
}

void SqlRunner::ensureColumn(const QString& table, const QString& column, const QString& definition) {
    QStringList names = columnNames(table);
    if (names.contains(column, Qt::CaseSensitive)) return;
    exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
             .arg(quoteIdentifier(table), quoteIdentifier(column), definition));
    // The ALTER dropped every kept list; this table's is known without reading it again.
    names << column;
    columns_.insert(table, names);
}

int SqlRunner::userVersion() { return scalar(QStringLiteral("PRAGMA user_version")).toInt(); }

void SqlRunner::setUserVersion(int version) { exec(QStringLiteral("PRAGMA user_version = %1").arg(version)); }

QString SqlRunner::quoteIdentifier(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

}  // namespace qpos
