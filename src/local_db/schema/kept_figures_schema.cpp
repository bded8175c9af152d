// Figures kept beside the rows they sum, and the triggers that keep them
// exact: the dashboard's day figures and the command center's running numbers.
#include <QStringList>
#include <QVariant>

#include "local_db/schema/schema.h"
#include "local_db/schema/schema_support.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

namespace {

// A sale whose lines or refunds changed, or a new sale, by its id: its day
// is looked up by the read (a trigger here that named the sales table would
// stand in the way of that table being rebuilt). The mark never meets a
// conflict of its own: the batch store's INSERT OR FAIL imposes its clause on
// the statements of the triggers it fires, and an OR IGNORE here would fail
// where the sale is marked already.
QString markSale(const QString& saleId) {
    return QStringLiteral(
               "INSERT INTO dashboard_stale_sales (sale_id) SELECT %1 WHERE %1 IS NOT NULL AND NOT EXISTS "
               "(SELECT 1 FROM dashboard_stale_sales WHERE sale_id = %1);")
        .arg(saleId);
}

// A stored time the dashboard counts starts with a date; its day is that date.
QString dayOf(const QString& time) {
    return QStringLiteral("SELECT substr(%1, 1, 10), 1 WHERE %1 GLOB '%2'").arg(time, QLatin1String(kDayTimeGlob));
}

// Each mark of a day raises its count, so a read that counted the day can
// tell whether it was marked again before it stored the count.
QString markStale(const QString& daySelect) {
    return QStringLiteral("INSERT INTO dashboard_stale_days (day, n) ") + daySelect +
           QStringLiteral(" ON CONFLICT(day) DO UPDATE SET n = n + 1;");
}

// "OLD.a IS NOT NEW.a OR …" over the columns.
QString anyChanged(const QStringList& columns) {
    QStringList changed;
    for (const QString& c : columns) changed << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
    return changed.join(QStringLiteral(" OR "));
}

QString triggerSql(const QString& name, const QString& event, const QString& table, const QString& when,
                   const QString& body) {
    return QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3%4 BEGIN %5 END")
        .arg(name, event, table, when.isEmpty() ? QString() : QStringLiteral(" WHEN ") + when, body);
}

// The insert trigger that marks the sale a new row of `table` belongs to.
QString insertMarkSql(const QString& table, const QString& owner) {
    return triggerSql(QStringLiteral("dashboard_days_%1_insert").arg(table), QStringLiteral("INSERT"), table, {},
                      markSale(QStringLiteral("NEW.") + owner));
}

void createTrigger(SqlRunner& db, const QString& name, const QString& sql) {
    // A file made by an older build keeps that build's trigger until its
    // text is replaced here.
    const QVariant stored =
        db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?"), {name});
    if (stored.isValid() && stored.toString() == sql) return;
    if (stored.isValid()) db.exec(QStringLiteral("DROP TRIGGER ") + SqlRunner::quoteIdentifier(name));
    db.exec(sql);
}

void createTrigger(SqlRunner& db, const QString& name, const QString& event, const QString& table,
                   const QString& when, const QString& body) {
    createTrigger(db, name, triggerSql(name, event, table, when, body));
}

}  // namespace

QString dashboardInsertTriggerSql(const QString& table) {
    return insertMarkSql(table, table == QLatin1String("transactions") ? QStringLiteral("id")
                                                                       : QStringLiteral("transaction_id"));
}

void ensureDashboardDaySalesSchema(SqlRunner& db) {
    // A file that has never kept them: every day with a sale is out of date,
    // to be counted by the first read that needs it.
    const bool fresh = !db.tableExists(QStringLiteral("dashboard_stale_days"));
    // The grouping columns have no type: each value is kept as the sale
    // stored it (a cashier stored as a number stays a number).
    run(db,
        "CREATE TABLE IF NOT EXISTS dashboard_day_sales ("
        "day TEXT NOT NULL, method, cashier, branch, "
        "sales REAL NOT NULL DEFAULT 0, transactions INTEGER NOT NULL DEFAULT 0, newest, "
        "cost REAL NOT NULL DEFAULT 0, cost_epoch INTEGER)");
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_dashboard_day_sales_day "
        "ON dashboard_day_sales(day, method, cashier, branch)");
    run(db, "CREATE TABLE IF NOT EXISTS dashboard_stale_days (day TEXT PRIMARY KEY, n INTEGER NOT NULL DEFAULT 1)");
    run(db, "CREATE TABLE IF NOT EXISTS dashboard_stale_sales (sale_id TEXT PRIMARY KEY)");
    run(db,
        "CREATE TABLE IF NOT EXISTS dashboard_cost_epoch ("
        "id INTEGER PRIMARY KEY, n INTEGER NOT NULL DEFAULT 0)");
    run(db, "INSERT INTO dashboard_cost_epoch (id, n) VALUES (1, 0) ON CONFLICT(id) DO NOTHING");

    // The sales: a new or removed sale, or a change of what the figures read.
    const QStringList saleColumns = {QStringLiteral("id"),           QStringLiteral("status"),
                                     QStringLiteral("created_at"),   QStringLiteral("grand_total"),
                                     QStringLiteral("payment_method"), QStringLiteral("cashier_name"),
                                     QStringLiteral("branch_id")};
    const QString sales = QStringLiteral("transactions");
    // A new sale is marked by its id, its day looked up when the marks are
    // folded: a mark that calls no SQL function (substr, GLOB) spares every
    // insert of a sale a journal to undo itself, which a statement that may
    // meet a function's error keeps.
    createTrigger(db, QStringLiteral("dashboard_days_transactions_insert"), dashboardInsertTriggerSql(sales));
    createTrigger(db, QStringLiteral("dashboard_days_transactions_delete"), QStringLiteral("DELETE"), sales, {},
                  markStale(dayOf(QStringLiteral("OLD.created_at"))));
    createTrigger(db, QStringLiteral("dashboard_days_transactions_update"),
                  QStringLiteral("UPDATE OF ") + saleColumns.join(QStringLiteral(", ")), sales, anyChanged(saleColumns),
                  markStale(dayOf(QStringLiteral("OLD.created_at"))) + QLatin1Char(' ') +
                      markStale(dayOf(QStringLiteral("NEW.created_at"))));

    // A sale's lines (its cost) and its refunds (the share that remains).
    struct Owned {
        const char* table;
        const char* owner;    // the column naming the sale
        const char* columns;  // the UPDATE columns that count
    };
    const Owned owned[] = {
        {"transaction_items", "transaction_id", "transaction_id, product_id, quantity, unit_cost_snapshot"},
        {"refund_transactions", "sale_id", "sale_id, refund_amount"},
    };
    for (const Owned& o : owned) {
        const QString table = QString::fromLatin1(o.table);
        const QString owner = QString::fromLatin1(o.owner);
        const QStringList columns = QString::fromLatin1(o.columns).split(QStringLiteral(", "));
        createTrigger(db, QStringLiteral("dashboard_days_%1_insert").arg(table), insertMarkSql(table, owner));
        createTrigger(db, QStringLiteral("dashboard_days_%1_delete").arg(table), QStringLiteral("DELETE"), table, {},
                      markSale(QStringLiteral("OLD.") + owner));
        createTrigger(db, QStringLiteral("dashboard_days_%1_update").arg(table),
                      QStringLiteral("UPDATE OF ") + columns.join(QStringLiteral(", ")), table, anyChanged(columns),
                      markSale(QStringLiteral("OLD.") + owner) + QLatin1Char(' ') +
                          markSale(QStringLiteral("NEW.") + owner));
    }

    // A line stored without its cost counts at its product's current cost:
    // a product's cost, id or presence changing moves every such day.
    const QString bump = QStringLiteral("UPDATE dashboard_cost_epoch SET n = n + 1;");
    const QString products = QStringLiteral("products");
    createTrigger(db, QStringLiteral("dashboard_cost_products_insert"), QStringLiteral("INSERT"), products, {}, bump);
    createTrigger(db, QStringLiteral("dashboard_cost_products_delete"), QStringLiteral("DELETE"), products, {}, bump);
    createTrigger(db, QStringLiteral("dashboard_cost_products_update"), QStringLiteral("UPDATE OF id, cost_price"),
                  products, anyChanged({QStringLiteral("id"), QStringLiteral("cost_price")}), bump);

    if (fresh)
        db.exec(QStringLiteral("INSERT OR IGNORE INTO dashboard_stale_days (day, n) "
                               "SELECT DISTINCT substr(created_at, 1, 10), 1 FROM transactions WHERE created_at GLOB '%1'")
                    .arg(QLatin1String(kDayTimeGlob)));
}

namespace {

// The running number of log row `row` ("NEW" or "OLD") and whether it has one
// and is used: kRunningNumberSql and the index's condition over that row.
QString ofRow(const char* sql, const QString& row) {
    return QString::fromLatin1(sql).replace(QStringLiteral("invoice_number"), row + QStringLiteral(".invoice_number"));
}
QString usedNumber(const QString& row) {
    return QStringLiteral("%1.status = 'used' AND %2").arg(row, ofRow(kHasRunningNumberSql, row));
}
QString addUse(const QString& row) {
    return QStringLiteral(
               "INSERT INTO invoice_running_numbers (series, number, uses) SELECT COALESCE(%1.series_id, ''), %2, 1 "
               "WHERE %3 ON CONFLICT(series, number) DO UPDATE SET uses = uses + 1;")
        .arg(row, ofRow(kRunningNumberSql, row), usedNumber(row));
}
QString dropUse(const QString& row) {
    const QString key = QStringLiteral("series = COALESCE(%1.series_id, '') AND number = %2")
                            .arg(row, ofRow(kRunningNumberSql, row));
    return QStringLiteral(
               "UPDATE invoice_running_numbers SET uses = uses - 1 WHERE %1 AND %2; "
               "DELETE FROM invoice_running_numbers WHERE %2 AND uses <= 0;")
        .arg(usedNumber(row), key);
}

}  // namespace

void ensureInvoiceRunningNumbersSchema(SqlRunner& db) {
    const bool fresh = !db.tableExists(QStringLiteral("invoice_running_numbers"));
    run(db,
        "CREATE TABLE IF NOT EXISTS invoice_running_numbers ("
        "series TEXT NOT NULL, number INTEGER NOT NULL, uses INTEGER NOT NULL, "
        "PRIMARY KEY (series, number))");
    const QString logs = QStringLiteral("invoice_number_logs");
    const QString NEW = QStringLiteral("NEW"), OLD = QStringLiteral("OLD");
    createTrigger(db, QStringLiteral("invoice_running_numbers_insert"), QStringLiteral("INSERT"), logs, {},
                  addUse(NEW));
    createTrigger(db, QStringLiteral("invoice_running_numbers_delete"), QStringLiteral("DELETE"), logs, {},
                  dropUse(OLD));
    const QStringList columns = {QStringLiteral("invoice_number"), QStringLiteral("series_id"),
                                 QStringLiteral("status")};
    createTrigger(db, QStringLiteral("invoice_running_numbers_update"),
                  QStringLiteral("UPDATE OF ") + columns.join(QStringLiteral(", ")), logs, anyChanged(columns),
                  dropUse(OLD) + QLatin1Char(' ') + addUse(NEW));
    if (fresh)
        db.exec(QStringLiteral("INSERT INTO invoice_running_numbers (series, number, uses) "
                               "SELECT COALESCE(series_id, ''), %1, COUNT(*) FROM invoice_number_logs "
                               "WHERE status = 'used' AND %2 GROUP BY 1, 2")
                    .arg(QLatin1String(kRunningNumberSql), QLatin1String(kHasRunningNumberSql)));
}

}  // namespace qpos::schema
