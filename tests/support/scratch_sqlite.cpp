#include "support/scratch_sqlite.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "utils/app_error.h"

namespace qpos::test {

// dir_ is declared before path_ and so exists when the default path is built from it; an empty
// argument gives scratch.db in that folder.
ScratchSqlite::ScratchSqlite(const QString& path)
    : name_(QStringLiteral("scratch-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      path_(path.isEmpty() ? QDir(dir_.path()).filePath(QStringLiteral("scratch.db")) : path) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setDatabaseName(path_);
    if (!db.open()) throw AppError::plain(QStringLiteral("Cannot open scratch database %1").arg(path_));
    runner_ = std::make_unique<SqlRunner>(db);
    // Test files need no durability; skipping the syncs keeps the tests quick.
    runner_->exec(QStringLiteral("PRAGMA synchronous = OFF"));
}

ScratchSqlite::~ScratchSqlite() {
    // The order matters: Qt wants no handle left on a connection when its name is removed, so the
    // runner goes first. The file is closed before dir_ deletes its folder.
    runner_->connection().close();
    runner_.reset();
    QSqlDatabase::removeDatabase(name_);
}

void ScratchSqlite::execAll(std::initializer_list<const char*> statements) {
    for (const char* sql : statements) runner_->exec(QString::fromLatin1(sql));
}

QStringList ScratchSqlite::snapshotLines() {
    QStringList lines;
    const auto entries =
        db().select(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
    for (const auto& e : entries) {
        lines << QStringLiteral("master|%1|%2|%3|%4")
                     .arg(e.value("type").toString(), e.value("name").toString(), e.value("tbl_name").toString(),
                          e.value("sql").toString());
    }
    for (const auto& e : entries) {
        if (e.value("type").toString() != QLatin1String("table")) continue;
        const QString table = e.value("name").toString();
        const QString quoted = SqlRunner::quoteIdentifier(table);
        for (const auto& c : db().select(QStringLiteral("PRAGMA table_info(%1)").arg(quoted))) {
            lines << QStringLiteral("column|%1|%2|%3|%4|%5|%6|%7")
                         .arg(table, c.value("cid").toString(), c.value("name").toString(), c.value("type").toString(),
                              c.value("notnull").toString(), c.value("dflt_value").toString(),
                              c.value("pk").toString());
        }
        // Sorting by rowid keeps the lines independent of the order in which the engine happens to
        // scan, and means that a table made WITHOUT ROWID cannot be read here.
        for (const auto& row : db().select(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(quoted))) {
            QStringList cells;
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                cells << it.key() + QLatin1Char('=') +
                             (it.value().isNull() ? QStringLiteral("NULL") : it.value().toString());
            lines << QStringLiteral("row|%1|%2").arg(table, cells.join(QLatin1Char(',')));
        }
    }
    return lines;
}

QStringList ScratchSqlite::tableNames() {
    QStringList names;
    for (const auto& r :
         db().select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")))
        names << r.value("name").toString();
    return names;
}

QVariantMap ScratchSqlite::indexes() {
    QVariantMap out;
    // Indexes that SQLite makes itself for PRIMARY KEY or UNIQUE have NULL in sql, so the filter
    // leaves them out.
    for (const auto& r : db().select(
             QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")))
        out.insert(r.value("name").toString(), r.value("tbl_name"));
    return out;
}

QVariantMap ScratchSqlite::columnInfo(const QString& table, const QString& column) {
    for (const auto& c : db().select(QStringLiteral("PRAGMA table_info(%1)").arg(SqlRunner::quoteIdentifier(table))))
        if (c.value("name").toString() == column) return c;
    return {};
}

QStringList ScratchSqlite::indexColumns(const QString& index) {
    QStringList out;
    for (const auto& c : db().select(QStringLiteral("PRAGMA index_xinfo(%1)").arg(SqlRunner::quoteIdentifier(index)))) {
        // index_xinfo also lists columns stored only to reach the table row, such as the rowid,
        // with key 0; they are not part of the sort key.
        if (c.value("key").toInt() != 1) continue;
        out << c.value("name").toString() + (c.value("desc").toInt() == 1 ? QStringLiteral(" DESC") : QString());
    }
    return out;
}

bool ScratchSqlite::hasObject(const QString& type, const QString& name) {
    return db()
        .scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?"), {type, name})
        .isValid();
}

// The counter runs from the opening of the connection, so a test compares two readings: 5 before
// and 5 after means no row was written in between.
qint64 ScratchSqlite::totalChanges() { return db().scalar(QStringLiteral("SELECT total_changes()")).toLongLong(); }

bool ScratchSqlite::tryExec(const QString& sql, const QVariantList& args) {
    try {
        db().exec(sql, args);
        return true;
    } catch (...) {
        return false;
    }
}

QString ScratchSqlite::engineError(const QString& sql) {
    // The direct query keeps the driver's own error text; false fetches the connection without
    // opening it.
    QSqlQuery q(QSqlDatabase::database(name_, false));
    if (q.exec(sql)) return {};
    return q.lastError().databaseText();
}

}  // namespace qpos::test
