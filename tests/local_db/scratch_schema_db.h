#pragma once

// A scratch SQLite file with the few base tables that the role, branch and
// compliance schema steps extend, in their older form, plus helpers to
// compare the whole schema and content before and after a step.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <string>

#include "local_db/sql_runner.h"

namespace qpos::test {

class ScratchSchemaDb {
public:
    ScratchSchemaDb() : name_(QStringLiteral("scratch-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(dir_.filePath(QStringLiteral("scratch.db")));
        db.open();
        runner_ = std::make_unique<SqlRunner>(db);
    }
    ~ScratchSchemaDb() {
        runner_.reset();
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    ScratchSchemaDb(const ScratchSchemaDb&) = delete;
    ScratchSchemaDb& operator=(const ScratchSchemaDb&) = delete;

    SqlRunner& db() { return *runner_; }

    // Older base tables: only the columns the steps do not add themselves.
    void createBaseTables() {
        for (const char* sql : {
                 "CREATE TABLE users (id TEXT PRIMARY KEY, name TEXT NOT NULL, username TEXT NOT NULL UNIQUE, "
                 "password TEXT NOT NULL, role TEXT NOT NULL, pin TEXT, is_active INTEGER NOT NULL DEFAULT 1)",
                 "CREATE TABLE settings (id TEXT PRIMARY KEY, store_name TEXT NOT NULL, api_endpoint TEXT NOT NULL)",
                 "CREATE TABLE cashier_shifts (id TEXT PRIMARY KEY, cashier_user_id TEXT NOT NULL, "
                 "cashier_name TEXT NOT NULL, device_id TEXT NOT NULL, device_name TEXT NOT NULL, "
                 "opening_cash REAL NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'open', "
                 "opened_at TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL)",
                 "CREATE TABLE \"transactions\" (id TEXT PRIMARY KEY, invoice_number TEXT NOT NULL UNIQUE, "
                 "terminal_id TEXT, cashier_id TEXT NOT NULL, payment_method TEXT NOT NULL, "
                 "total REAL NOT NULL, created_at TEXT NOT NULL)",
                 "CREATE TABLE transaction_items (id TEXT PRIMARY KEY, transaction_id TEXT NOT NULL)",
                 "CREATE TABLE stock_movements (id TEXT PRIMARY KEY, created_at TEXT NOT NULL)",
                 "CREATE TABLE x_readings (id TEXT PRIMARY KEY, business_date TEXT NOT NULL)",
                 "CREATE TABLE z_readings (id TEXT PRIMARY KEY, business_date TEXT NOT NULL)",
             })
            runner_->exec(QString::fromLatin1(sql));
    }

    // Every catalogue entry, every table's columns and every row, as one text.
    std::string snapshot() {
        QStringList out;
        const auto objects = runner_->select(QStringLiteral(
            "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
        for (const auto& o : objects) {
            out << QStringLiteral("%1|%2|%3|%4").arg(o.value("type").toString(), o.value("name").toString(),
                                                     o.value("tbl_name").toString(), o.value("sql").toString());
        }
        for (const auto& o : objects) {
            if (o.value("type").toString() != QLatin1String("table")) continue;
            const QString table = o.value("name").toString();
            const QString quoted = SqlRunner::quoteIdentifier(table);
            for (const auto& c : runner_->select(QStringLiteral("PRAGMA table_info(%1)").arg(quoted))) {
                out << QStringLiteral("col|%1|%2|%3|%4|%5|%6")
                           .arg(table, c.value("name").toString(), c.value("type").toString(),
                                c.value("notnull").toString(), c.value("dflt_value").toString(),
                                c.value("pk").toString());
            }
            for (const auto& row : runner_->select(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(quoted))) {
                QStringList cells;
                for (auto it = row.begin(); it != row.end(); ++it)
                    cells << it.key() + QLatin1Char('=') + it.value().toString();
                out << QStringLiteral("row|%1|%2").arg(table, cells.join(QLatin1Char(',')));
            }
        }
        return out.join(QLatin1Char('\n')).toStdString();
    }

    // Rows written on this connection so far (INSERT, UPDATE, DELETE).
    qint64 totalChanges() { return runner_->scalar(QStringLiteral("SELECT total_changes()")).toLongLong(); }

    // Runs a statement and answers the engine's own error text ("" on success).
    QString engineError(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (q.exec(sql)) return {};
        return q.lastError().databaseText();
    }

    bool hasObject(const QString& type, const QString& name) {
        return runner_->scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?"), {type, name})
            .isValid();
    }

private:
    QTemporaryDir dir_;
    QString name_;
    std::unique_ptr<SqlRunner> runner_;
};

}  // namespace qpos::test
