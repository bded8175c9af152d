#pragma once

// A scratch SQLite file for testing schema steps on their own: a QSqlDatabase
// in a temporary folder wrapped by SqlRunner, with helpers that make minimal
// base tables and take a snapshot of the whole schema and its rows.

#include <QDir>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariantMap>
#include <memory>

#include "local_db/sql_runner.h"

namespace qpos::test {

class SchemaScratchDb {
public:
    SchemaScratchDb() : name_(QStringLiteral("scratch-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(QDir(dir_.path()).filePath(QStringLiteral("scratch.db")));
        db.open();
        runner_ = std::make_unique<SqlRunner>(db);
    }
    ~SchemaScratchDb() {
        runner_.reset();
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    SchemaScratchDb(const SchemaScratchDb&) = delete;
    SchemaScratchDb& operator=(const SchemaScratchDb&) = delete;

    SqlRunner& db() { return *runner_; }

    // The base tables that the module, shift and reading steps extend, with
    // only the columns every older file has.
    void createBaseTables() {
        db().exec(QStringLiteral("CREATE TABLE settings (id TEXT PRIMARY KEY)"));
        db().exec(QStringLiteral("CREATE TABLE products (id TEXT PRIMARY KEY, name TEXT NOT NULL)"));
        db().exec(QStringLiteral(
            "CREATE TABLE \"transactions\" (id TEXT PRIMARY KEY, created_at TEXT NOT NULL)"));
    }

    // Every catalogue entry, every table's column list and every table's rows,
    // one text line each, in a stable order.
    QStringList snapshot() {
        QStringList lines;
        const auto entries = db().select(QStringLiteral(
            "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
        for (const auto& e : entries) {
            lines << QStringLiteral("master|%1|%2|%3|%4")
                         .arg(e.value("type").toString(), e.value("name").toString(),
                              e.value("tbl_name").toString(), e.value("sql").toString());
        }
        for (const auto& e : entries) {
            if (e.value("type").toString() != QLatin1String("table")) continue;
            const QString table = e.value("name").toString();
            for (const auto& c : db().select(QStringLiteral("PRAGMA table_info(%1)").arg(SqlRunner::quoteIdentifier(table)))) {
                lines << QStringLiteral("column|%1|%2|%3|%4|%5|%6")
                             .arg(table, c.value("cid").toString(), c.value("name").toString(),
                                  c.value("type").toString(), c.value("notnull").toString(),
                                  c.value("dflt_value").toString());
            }
            for (const auto& row : db().select(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(SqlRunner::quoteIdentifier(table)))) {
                QStringList cells;
                for (auto it = row.cbegin(); it != row.cend(); ++it)
                    cells << it.key() + QLatin1Char('=') + (it.value().isNull() ? QStringLiteral("NULL") : it.value().toString());
                lines << QStringLiteral("row|%1|%2").arg(table, cells.join(QLatin1Char(',')));
            }
        }
        return lines;
    }

    QStringList tableNames() {
        QStringList names;
        for (const auto& r : db().select(QStringLiteral(
                 "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")))
            names << r.value("name").toString();
        return names;
    }

    // Index name -> table name.
    QVariantMap indexes() {
        QVariantMap out;
        for (const auto& r : db().select(QStringLiteral(
                 "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")))
            out.insert(r.value("name").toString(), r.value("tbl_name"));
        return out;
    }

    // The PRAGMA table_info row of one column, empty when the column is missing.
    QVariantMap columnInfo(const QString& table, const QString& column) {
        for (const auto& c : db().select(QStringLiteral("PRAGMA table_info(%1)").arg(SqlRunner::quoteIdentifier(table))))
            if (c.value("name").toString() == column) return c;
        return {};
    }

    // The indexed columns of an index as "name" or "name DESC".
    QStringList indexColumns(const QString& index) {
        QStringList out;
        for (const auto& c : db().select(QStringLiteral("PRAGMA index_xinfo(%1)").arg(SqlRunner::quoteIdentifier(index)))) {
            if (c.value("key").toInt() != 1) continue;
            out << c.value("name").toString() + (c.value("desc").toInt() == 1 ? QStringLiteral(" DESC") : QString());
        }
        return out;
    }

    // Runs the statement and reports whether it succeeded.
    bool tryExec(const QString& sql) {
        try {
            db().exec(sql);
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    QTemporaryDir dir_;
    QString name_;
    std::unique_ptr<SqlRunner> runner_;
};

}  // namespace qpos::test
