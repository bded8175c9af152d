#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace qpos {

class AppDatabase;

// The counted sales of one day and one payment method, cashier and branch
// (each as stored, null included), as the dashboard sums them: the amount
// and item cost at the share that remains of each sale (sales_figures), the
// count and the latest stored time.
struct DashboardSalesGroup {
    QString day;  // the first ten characters of the stored time, "2026-03-10"
    QVariant method, cashier, branch;
    double sales = 0;
    qint64 transactions = 0;
    QString newest;
    double cost = 0;
};

// The dashboard's sums per day, kept in dashboard_day_sales so a month or a
// year is read as a few hundred rows instead of every sale.
//
// Exact by construction: a day's rows are only ever made by the same
// grouped count that reads the sales, and every write that could change a
// day's count (a sale stored, voided, refunded, edited, received from
// another terminal or removed; its lines; its refunds) marks that day out of
// date through triggers, whatever code path writes it (a change of lines or
// refunds marks the sale, whose day the read looks up). A day out of date is
// counted again from its sales when read. A line stored without its cost
// counts at its product's current cost, so the rows of a day with such a
// line carry the product cost count they were made at and are out of date
// once it moves. Texts that are not dates never count, as in the full count.
//
// Today's day (the caller's) is counted when out of date and not stored, so
// the read of the busy day writes at most the few marks of the sales stored
// since the last read, folded into their days. Any other day out of date is
// counted, outside any write (a year's count never holds up a sale), and
// then stored in one short transaction with its mark cleared, unless it was
// marked again since its count began (every mark raises the day's count, so
// no change is lost between the count and the clearing). When a write fails
// (a busy or read-only file) the figures are counted in memory all the same.
class DashboardDaySales {
public:
    explicit DashboardDaySales(AppDatabase& db) : db_(db) {}

    // The groups of the days from `firstDay` on (no end), ordered by day,
    // method, cashier and branch as stored; a period that starts today (or
    // later) is counted from its sales, kept figures neither read nor
    // written. Throws AppError when the sales cannot be read.
    QList<DashboardSalesGroup> groupsSince(const QString& firstDay, const QString& today) const;

    // The same groups counted from the sales alone, nothing kept or stored.
    static QList<DashboardSalesGroup> countedSince(AppDatabase& db, const QString& firstDay);

    // Counts and stores every day out of date, today's included; returns the
    // number of days counted.
    int refreshAll() const;

private:
    struct DayCount;
    // The day's groups counted from its sales; to be stored, with each
    // group's product cost count.
    DayCount countDay(const QString& day, std::optional<qint64> mark, bool toStore) const;
    // Turns the marks of sales into marks of their days (inside a transaction).
    void foldStaleSales() const;
    // Folds the marked sales in a transaction of its own when there are any;
    // false when that write failed.
    bool foldedStaleSales() const;
    // Stores the counted days in one transaction; false when it failed.
    bool store(const QList<DayCount>& days) const;

    AppDatabase& db_;
};

}  // namespace qpos
