#include "repositories/dashboard_day_sales.h"

#include <QSet>
#include <map>

#include "local_db/app_database.h"
#include "local_db/schema/schema.h"
#include "local_db/sql_runner.h"
#include "models/sales_figures.h"
#include "repositories/row_stream.h"
#include "repositories/sale_line_cost.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

// A counted sale: completed, or partly refunded (it counts at the share that
// remains, sales_figures), its status compared without case but as stored
// (blanks around it leave it out); a stored time that starts with a date.
// The exact stored status is tested first: nearly every sale has it, and it
// needs no lower().
QString countedSale(const QString& timeCondition) {
    return QStringLiteral(
               "(t.status IN ('%1', '%2') OR lower(t.status) IN ('%1', '%2')) AND %3 AND t.created_at GLOB '%4'")
        .arg(QLatin1String(sales_figures::kCompleted), QLatin1String(sales_figures::kPartiallyRefunded),
             timeCondition, QLatin1String(schema::kDayTimeGlob));
}

// The counted sales grouped by day and the stored method, cashier and branch
// (no per-sale expression), a sale's item cost summed through its own lines.
// Kept rows also carry the product cost count when a line of theirs counts
// at its product's current cost.
QString groupedSql(const QString& timeCondition, bool kept) {
    const QString& share = sales_figures::remainingShareSql();
    const QString epoch =
        kept ? QStringLiteral(", CASE WHEN MAX(EXISTS (SELECT 1 FROM transaction_items i WHERE i.transaction_id = t.id "
                              "AND nullif(i.unit_cost_snapshot, 0) IS NULL)) "
                              "THEN (SELECT n FROM dashboard_cost_epoch WHERE id = 1) END AS cost_epoch")
             : QString();
    return QStringLiteral(
               "SELECT substr(t.created_at, 1, 10) AS day, t.payment_method AS method, t.cashier_name AS cashier, "
               "t.branch_id AS branch, TOTAL(t.grand_total * %1) AS sales, COUNT(*) AS n, MAX(t.created_at) AS newest, "
               "TOTAL(%1 * (SELECT TOTAL(%2 * coalesce(i.quantity, 0)) FROM transaction_items i "
               "WHERE i.transaction_id = t.id)) AS cost%3 "
               "FROM transactions t WHERE %4 GROUP BY day, method, cashier, branch")
        .arg(share, sale_line_cost::kUnitCostLookupSql, epoch, countedSale(timeCondition));
}

// One day's stored times: [day, day with its last digit raised), which holds
// exactly the texts that start with the day (its characters are digits and
// "-"), read off the created_at index.
QString dayRange() { return QStringLiteral("t.created_at >= ? AND t.created_at < ?"); }
QVariantList dayArgs(const QString& day) {
    QString end = day;
    if (!end.isEmpty()) end[end.size() - 1] = QChar(end.at(end.size() - 1).unicode() + 1);
    return {day, end};
}

const QString kKeptColumns =
    QStringLiteral("day, method, cashier, branch, sales, transactions, newest, cost, cost_epoch");

DashboardSalesGroup groupOf(const QSqlQuery& row) {
    return DashboardSalesGroup{.day = row.value(0).toString(),
                               .method = row.value(1),
                               .cashier = row.value(2),
                               .branch = row.value(3),
                               .sales = row.value(4).toDouble(),
                               .transactions = row.value(5).toLongLong(),
                               .newest = row.value(6).toString(),
                               .cost = row.value(7).toDouble()};
}

QList<DashboardSalesGroup> groupsOf(AppDatabase& db, const QString& sql, const QVariantList& args) {
    QList<DashboardSalesGroup> groups;
    forEachQueryRow(db, sql, args, [&](const QSqlQuery& row) { groups.append(groupOf(row)); });
    return groups;
}

// The days of the sales whose lines or refunds changed, each sale looked up
// by its id (a join would have the engine filter the whole sales table first).
QString daysOfStaleSales() {
    return QStringLiteral(
               "SELECT day FROM (SELECT (SELECT substr(t.created_at, 1, 10) FROM transactions t "
               "WHERE t.id = s.sale_id AND t.created_at GLOB '%1') AS day FROM dashboard_stale_sales s) "
               "WHERE day IS NOT NULL")
        .arg(QLatin1String(schema::kDayTimeGlob));
}

qint64 costEpoch(AppDatabase& db) {
    return db.instance().scalar(QStringLiteral("SELECT n FROM dashboard_cost_epoch WHERE id = 1")).toLongLong();
}

}  // namespace

struct DashboardDaySales::DayCount {
    QString day;
    std::optional<qint64> mark;  // the day's mark count when it was read; none when unmarked
    QList<DashboardSalesGroup> groups;
    QVariantList epochs;  // each group's product cost count, when counted to be stored
};

QList<DashboardSalesGroup> DashboardDaySales::countedSince(AppDatabase& db, const QString& firstDay) {
    return groupsOf(db, groupedSql(QStringLiteral("t.created_at >= ?"), false), {firstDay});
}

DashboardDaySales::DayCount DashboardDaySales::countDay(const QString& day, std::optional<qint64> mark,
                                                        bool toStore) const {
    DayCount count{.day = day, .mark = mark, .groups = {}, .epochs = {}};
    forEachQueryRow(db_, groupedSql(dayRange(), toStore), dayArgs(day), [&](const QSqlQuery& row) {
        count.groups.append(groupOf(row));
        if (toStore) count.epochs.append(row.value(8));
    });
    return count;
}

void DashboardDaySales::foldStaleSales() const {
    db_.execute(QStringLiteral("INSERT INTO dashboard_stale_days (day, n) SELECT day, 1 FROM (%1) WHERE true "
                               "ON CONFLICT(day) DO UPDATE SET n = n + 1")
                    .arg(daysOfStaleSales()));
    db_.execute(QStringLiteral("DELETE FROM dashboard_stale_sales"));
}

bool DashboardDaySales::foldedStaleSales() const {
    if (!db_.instance().scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM dashboard_stale_sales)")).toBool())
        return true;
    // A few rows, written only after lines or refunds changed; on a failure
    // the marked sales are looked up in memory instead.
    try {
        db_.transaction([&] { foldStaleSales(); });
        return true;
    } catch (const std::exception& e) {
        qCDebug(lcDb) << "dashboard's marked sales not folded:" << e.what();
        return false;
    }
}

bool DashboardDaySales::store(const QList<DayCount>& days) const {
    // The days were counted before, outside any write, so the sales are not
    // held up while a year is counted; here each day's rows are replaced
    // whole with the clearing of its mark, unless the day was marked again
    // since it was counted (then its mark stays for a later read). A failure
    // leaves every day as it was.
    try {
        db_.transaction([&] {
            foldStaleSales();
            const QString insert = QStringLiteral("INSERT INTO dashboard_day_sales (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                       .arg(kKeptColumns);
            for (const DayCount& d : days) {
                const QVariant n =
                    db_.instance().scalar(QStringLiteral("SELECT n FROM dashboard_stale_days WHERE day = ?"), {d.day});
                const std::optional<qint64> mark =
                    n.isValid() && !n.isNull() ? std::optional<qint64>(n.toLongLong()) : std::nullopt;
                if (mark != d.mark) continue;
                db_.execute(QStringLiteral("DELETE FROM dashboard_day_sales WHERE day = ?"), {d.day});
                for (qsizetype i = 0; i < d.groups.size(); ++i) {
                    const DashboardSalesGroup& g = d.groups.at(i);
                    db_.execute(insert, {g.day, g.method, g.cashier, g.branch, g.sales, g.transactions, g.newest,
                                         g.cost, d.epochs.value(i)});
                }
                db_.execute(QStringLiteral("DELETE FROM dashboard_stale_days WHERE day = ?"), {d.day});
            }
        });
        return true;
    } catch (const std::exception& e) {
        qCDebug(lcDb) << "dashboard day figures not stored:" << e.what();
        return false;
    }
}

QList<DashboardSalesGroup> DashboardDaySales::groupsSince(const QString& firstDay, const QString& today) const {
    // A period from today on is the busy day itself: nothing kept would spare
    // its count, so it is read as the full count reads it.
    if (firstDay >= today) return countedSince(db_, firstDay);
    std::map<QString, QList<DashboardSalesGroup>> byDay;
    std::map<QString, std::optional<qint64>> stale;  // the days out of date and their marks
    const auto markStale = [&](const QString& day, std::optional<qint64> mark) {
        auto [it, added] = stale.emplace(day, mark);
        if (!added && mark) it->second = mark;
    };
    try {
        const bool folded = foldedStaleSales();
        const QString marked = folded
                                   ? QStringLiteral("SELECT day, n FROM dashboard_stale_days WHERE day >= ?")
                                   : QStringLiteral("SELECT day, n FROM dashboard_stale_days WHERE day >= ? UNION ALL "
                                                    "SELECT day, NULL FROM (%1) WHERE day >= ?")
                                         .arg(daysOfStaleSales());
        const QVariantList markedArgs = folded ? QVariantList{firstDay} : QVariantList{firstDay, firstDay};
        forEachQueryRow(db_, marked, markedArgs, [&](const QSqlQuery& row) {
            const QVariant n = row.value(1);
            markStale(row.value(0).toString(), n.isNull() ? std::nullopt : std::optional<qint64>(n.toLongLong()));
        });
        const qint64 epoch = costEpoch(db_);
        forEachQueryRow(db_,
                        QStringLiteral("SELECT %1 FROM dashboard_day_sales WHERE day >= ? "
                                       "ORDER BY day, method, cashier, branch")
                            .arg(kKeptColumns),
                        {firstDay}, [&](const QSqlQuery& row) {
                            const QString day = row.value(0).toString();
                            if (stale.count(day)) return;
                            const QVariant madeAt = row.value(8);
                            if (!madeAt.isNull() && madeAt.toLongLong() != epoch) {
                                markStale(day, std::nullopt);
                                byDay.erase(day);
                                return;
                            }
                            byDay[day].append(groupOf(row));
                        });
    } catch (const std::exception& e) {
        // A file without the kept figures: everything is counted.
        qCDebug(lcDb) << "dashboard day figures unreadable, counting the sales:" << e.what();
        return countedSince(db_, firstDay);
    }

    QList<DayCount> toStore;
    for (const auto& [day, mark] : stale) {
        if (day == today) {
            byDay[day] = countDay(day, mark, false).groups;
            continue;
        }
        toStore.append(countDay(day, mark, true));
        byDay[day] = toStore.last().groups;
    }
    if (!toStore.isEmpty()) store(toStore);

    QList<DashboardSalesGroup> groups;
    for (auto& [day, dayGroups] : byDay) groups.append(std::move(dayGroups));
    return groups;
}

int DashboardDaySales::refreshAll() const {
    if (!foldedStaleSales()) throw AppError::plain(QStringLiteral("The dashboard's marked sales could not be folded."));
    std::map<QString, std::optional<qint64>> days;
    forEachQueryRow(db_, QStringLiteral("SELECT day, n FROM dashboard_stale_days"), {},
                    [&](const QSqlQuery& row) { days.emplace(row.value(0).toString(), row.value(1).toLongLong()); });
    forEachQueryRow(db_,
                    QStringLiteral("SELECT DISTINCT day FROM dashboard_day_sales "
                                   "WHERE cost_epoch IS NOT NULL AND cost_epoch <> ?"),
                    {costEpoch(db_)},
                    [&](const QSqlQuery& row) { days.emplace(row.value(0).toString(), std::nullopt); });
    QList<DayCount> counts;
    for (const auto& [day, mark] : days) counts.append(countDay(day, mark, true));
    if (!store(counts)) throw AppError::plain(QStringLiteral("The dashboard's day figures could not be stored."));
    return int(counts.size());
}

}  // namespace qpos
