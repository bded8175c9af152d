#include "repositories/dashboard_repository.h"

#include <QHash>
#include <algorithm>

#include "local_db/app_database.h"
#include "models/product.h"
#include "repositories/dashboard_day_sales.h"
#include "repositories/row_stream.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

QString k(const char* text) { return QString::fromLatin1(text); }

// The grouping keys as PosTransaction reads the columns: a missing payment
// method is "Cash" and a missing cashier name "Cashier"; blank ones (only
// blanks, tabs, line breaks, vertical tabs and form feeds) are "Other" and
// "Unknown Cashier"; a missing or blank branch is "Main Branch". Non-blank
// texts are kept untrimmed and with their case.
bool blank(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char(' ') || (c.unicode() >= 9 && c.unicode() <= 13);
    });
}
QString keyOr(const QVariant& value, const QString& missing, const QString& blankKey) {
    const QString text = value.isNull() ? missing : value.toString();
    return blank(text) ? blankKey : text;
}

struct Group {
    QString key;
    double sales = 0;
    qint64 transactions = 0;
    QString newest;
};

// Adds to the group of `key`, keeping groups in first-seen order.
Group& groupOf(QList<Group>& groups, QHash<QString, qsizetype>& index, const QString& key) {
    auto it = index.constFind(key);
    if (it != index.constEnd()) return groups[*it];
    index.insert(key, groups.size());
    groups.append(Group{.key = key});
    return groups.last();
}

QList<Group> topFive(QList<Group> groups) {
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.sales > b.sales; });
    if (groups.size() > 5) groups.resize(5);
    return groups;
}

// A read that must not fail the dashboard: a missing table or any other
// failure counts as no rows.
template <typename OnRow>
void safeRows(AppDatabase& db, const QString& sql, const QVariantList& args, OnRow&& onRow) {
    try {
        forEachRow(db, sql, args, onRow);
    } catch (const std::exception& e) {
        qCDebug(lcDb) << "dashboard read skipped:" << e.what();
    }
}

}  // namespace

DashboardRepository::DashboardRepository(AppDatabase& database, const Clock* clock)
    : db_(database), clock_(clock ? *clock : Clock::system()) {}

QDateTime DashboardRepository::periodStart(const QString& period, const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    QDate first = today;
    if (period == QLatin1String("7 Days"))
        first = today.addDays(-6);
    else if (period == QLatin1String("30 Days"))
        first = today.addDays(-29);
    else if (period == QLatin1String("Month"))
        first = QDate(today.year(), today.month(), 1);
    else if (period == QLatin1String("Year"))
        first = QDate(today.year(), 1, 1);
    return first.startOfDay();
}

QString DashboardRepository::trendLabel(const QString& period, const QString& key) {
    if (period == QLatin1String("Year")) {
        static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        bool ok = false;
        int month = key.section(QLatin1Char('-'), -1).toInt(&ok);
        if (!ok) month = 1;
        return QString::fromLatin1(months[std::clamp(month - 1, 0, 11)]);
    }
    const QStringList parts = key.split(QLatin1Char('-'));
    if (parts.size() < 3) return key;
    return parts.at(1) + QLatin1Char('/') + parts.at(2);
}

DashboardMetrics DashboardRepository::getMetrics(const QString& period) const {
    return getMetrics(period, clock_.nowDateTime());
}

DashboardMetrics DashboardRepository::getMetrics(const QString& period, const QDateTime& now) const {
    return metrics(period, now, true);
}

DashboardMetrics DashboardRepository::countMetrics(const QString& period, const QDateTime& now) const {
    return metrics(period, now, false);
}

DashboardMetrics DashboardRepository::metrics(const QString& period, const QDateTime& now, bool kept) const {
    db_.ensureCorrectionSchema();  // the refunds of partly refunded sales
    DashboardMetrics m;
    const QString since = isoDate(periodStart(period, now).date());
    const bool byMonth = period == QLatin1String("Year");
    const int keyLength = byMonth ? 7 : 10;

    // The period's sales summed per day and key; the trend, the payment
    // breakdown and the top lists are merged from them here.
    struct Bucket {
        double sales = 0, cost = 0;
        qint64 transactions = 0;
    };
    QMap<QString, Bucket> buckets;  // ordered by key: zero-padded, so by time
    QList<Group> methods, cashiers, branches;
    QHash<QString, qsizetype> methodIndex, cashierIndex, branchIndex;
    // The stored method, cashier and branch are mapped to their keys here.
    const QList<DashboardSalesGroup> groups =
        kept ? DashboardDaySales(db_).groupsSince(since, isoDate(now.toLocalTime().date()))
             : DashboardDaySales::countedSince(db_, since);
    const QString cash = QStringLiteral("Cash"), other = QStringLiteral("Other"), cashier = QStringLiteral("Cashier"),
                  unknown = QStringLiteral("Unknown Cashier"), main = QStringLiteral("Main Branch");
    for (const DashboardSalesGroup& group : groups) {
        const double sales = group.sales;
        const qint64 n = group.transactions;
        Bucket& b = buckets[group.day.left(keyLength)];
        b.sales += sales;
        b.transactions += n;
        b.cost += group.cost;
        const auto add = [&](QList<Group>& list, QHash<QString, qsizetype>& index, const QString& key) {
            Group& g = groupOf(list, index, key);
            g.sales += sales;
            g.transactions += n;
            g.newest = std::max(g.newest, group.newest);
        };
        add(methods, methodIndex, keyOr(group.method, cash, other));
        add(cashiers, cashierIndex, keyOr(group.cashier, cashier, unknown));
        add(branches, branchIndex, keyOr(group.branch, QString(), main));
    }

    double cost = 0;
    for (auto it = buckets.cbegin(); it != buckets.cend(); ++it) {
        m.totalSales += it->sales;
        m.transactionCount += it->transactions;
        cost += it->cost;
        m.salesTrend.append(DashboardTrendPoint{.label = trendLabel(period, it.key()),
                                                .sales = it->sales,
                                                .profit = it->sales - it->cost,
                                                .transactions = it->transactions});
    }
    m.periodSales = m.totalSales;
    m.grossProfit = m.totalSales - cost;

    std::stable_sort(methods.begin(), methods.end(),
                     [](const Group& a, const Group& b) { return a.newest > b.newest; });
    for (const Group& g : methods) m.paymentBreakdown.append({g.key, g.sales});
    for (const Group& g : topFive(cashiers))
        m.topCashiers.append(
            DashboardCashierMetric{.cashierName = g.key, .sales = g.sales, .transactions = g.transactions});
    for (const Group& g : topFive(branches))
        m.topBranches.append(DashboardBranchMetric{.branch = g.key, .sales = g.sales, .transactions = g.transactions});

    // Customers seen on more than one transaction of any status and date; the
    // database groups by the stored id, ids that differ only by blanks around
    // them are merged here.
    QHash<QString, qint64> seen;
    forEachRow(db_,
               // The first condition is the partial customer-activity index's own:
               // the count reads that index (customer sales only), never every sale.
               QStringLiteral("SELECT customer_id AS id, COUNT(*) AS n FROM transactions "
                              "WHERE (COALESCE(customer_id, '') <> '' OR COALESCE(customer_name, '') <> '') "
                              "AND customer_id IS NOT NULL GROUP BY customer_id"),
               {}, [&](const QVariantMap& row) {
                   const QString id = row.value(k("id")).toString().trimmed();
                   if (!id.isEmpty()) seen[id] += row.value(k("n")).toLongLong();
               });
    for (qint64 n : std::as_const(seen))
        if (n > 1) ++m.returningCustomerCount;

    // Products, read as Product reads them (tracking is on unless switched off).
    forEachRow(db_, QStringLiteral("SELECT cost_price, stock_qty, low_stock_level, track_stock_quantity FROM products"),
               {}, [&](const QVariantMap& row) {
                   const double cost = Product::doubleFromDb(row.value(k("cost_price")));
                   const double stock = Product::doubleFromDb(row.value(k("stock_qty")));
                   const double low = Product::doubleFromDb(row.value(k("low_stock_level")));
                   const bool tracked = Product::boolFromDb(row.value(k("track_stock_quantity")), true);
                   ++m.productCount;
                   m.inventoryValue += cost * stock;
                   if (tracked && stock <= low) ++m.lowStockCount;
                   if (tracked && stock <= 0) ++m.outOfStockCount;
               });

    forEachRow(db_, QStringLiteral("SELECT * FROM transactions ORDER BY created_at DESC LIMIT 5"), {},
               [&](const QVariantMap& row) { m.recentTransactions.append(PosTransaction::fromMap(row)); });

    safeRows(
        db_,
        QStringLiteral("SELECT COUNT(*) AS n, TOTAL(created_at GLOB "
                       "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' AND created_at >= ?) AS fresh FROM customers"),
        {since}, [&](const QVariantMap& row) {
            m.customerCount = row.value(k("n")).toLongLong();
            m.newCustomerCount = qint64(row.value(k("fresh")).toDouble());
        });
    // A balance or expected cash that is not a number and does not read as one counts as 0.
    safeRows(db_, QStringLiteral("SELECT status, balance FROM laundry_orders"), {}, [&](const QVariantMap& row) {
        const QVariant status = row.value(k("status"));
        if (status.isNull() || status.toString().toLower() != QLatin1String("cancelled"))
            m.pendingLedgerBalance += decimalOr(row.value(k("balance")), 0);
    });
    safeRows(db_, QStringLiteral("SELECT status, expected_cash FROM cashier_shifts WHERE lower(status) = 'open'"), {},
             [&](const QVariantMap& row) {
                 if (row.value(k("status")).toString().toLower() == QLatin1String("open"))
                     m.expectedCash += decimalOr(row.value(k("expected_cash")), 0);
             });
    return m;
}

}  // namespace qpos
