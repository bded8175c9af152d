/*
 * Runs a bulk write of sales with the four insert triggers out of the way, then catches up on what
 * they would have recorded. Each trigger is looked up in sqlite_master by name and its stored text
 * compared with the expected one before the first is dropped, so a missing or different trigger
 * leaves the whole set firing. Otherwise `work` reports its rows to `Marks`, and two set-based
 * statements apply the totals before the triggers are made again.
 */
#include "local_db/sale_insert_triggers.h"

#include <QList>
#include <QVariant>
#include <algorithm>
#include <utility>

#include "local_db/schema/schema.h"
#include "local_db/sql_runner.h"
#include "utils/compact_json.h"

namespace qpos {

namespace {

struct Trigger {
    QString name;
    QString sql;
};

// The triggers set aside, in the order SQLite stores them (it fires a
// table's triggers in the reverse of that order, so they are made again in
// it).
QList<Trigger> insertTriggers() {
    const auto shift = [](const char* table) {
        const QString t = QString::fromLatin1(table);
        return Trigger{QStringLiteral("shift_totals_%1_insert").arg(t), schema::shiftTotalsInsertTriggerSql(t)};
    };
    const auto days = [](const char* table) {
        const QString t = QString::fromLatin1(table);
        return Trigger{QStringLiteral("dashboard_days_%1_insert").arg(t), schema::dashboardInsertTriggerSql(t)};
    };
    return {shift("transactions"), shift("payments"), days("transactions"), days("transaction_items")};
}

}  // namespace

void SaleInsertTriggers::runAside(SqlRunner& db, const std::function<void(Marks&)>& work) {
    Marks marks;
    QList<Trigger> expected = insertTriggers();
    QList<std::pair<qint64, Trigger>> stored;
    for (const Trigger& t : expected) {
        const QList<QVariantMap> rows = db.select(
            QStringLiteral("SELECT rowid AS at, sql FROM sqlite_master WHERE type = 'trigger' AND name = ?"), {t.name});
        if (rows.size() != 1 || rows.first().value(QStringLiteral("sql")).toString() != t.sql) {
            work(marks);
            return;
        }
        stored.append({rows.first().value(QStringLiteral("at")).toLongLong(), t});
    }
    std::sort(stored.begin(), stored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, t] : stored) db.exec(QStringLiteral("DROP TRIGGER ") + SqlRunner::quoteIdentifier(t.name));
    marks.aside_ = true;

    work(marks);

    // One sale with three lines and two payments adds 3 here (the sale and both payments). It
    // leaves its id four times in `sales_`, which the DISTINCT below reduces to one row.
    if (marks.counted_ > 0)
        db.exec(QStringLiteral("UPDATE cashier_shift_totals_epoch SET n = n + ?"), {marks.counted_});
    if (!marks.sales_.isEmpty())
        db.exec(QStringLiteral("INSERT INTO dashboard_stale_sales (sale_id) SELECT DISTINCT j.value FROM json_each(?) "
                               "AS j WHERE j.value IS NOT NULL AND NOT EXISTS (SELECT 1 FROM dashboard_stale_sales "
                               "AS s WHERE s.sale_id = j.value)"),
                {compactJsonArray(marks.sales_)});
    for (const auto& [at, t] : stored) db.exec(t.sql);
}

}  // namespace qpos
