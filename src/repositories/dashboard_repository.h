#pragma once

#include <QDateTime>
#include <QString>

#include "models/dashboard_metrics.h"

namespace qpos {

class AppDatabase;
class Clock;

// The dashboard's figures, summed by the database: one call reads a handful
// of aggregates, never whole tables, so its cost follows the period and not
// the store's whole history (apart from the returning-customer count, which
// walks the customer index once). The period's sales are read as the kept
// sums of their days (DashboardDaySales): a year is a few thousand rows.
//
// Periods: "Today", "7 Days", "30 Days", "Month" and "Year", compared
// exactly; any other text is "Today". Each starts at a local midnight (today,
// six or 29 days before today, the first of the month, 1 January) and has no
// end, so a sale stamped later than now still counts. Stored times are
// compared as text, which is time order for the one stored ISO form; a time
// that does not start with a date never counts.
class DashboardRepository {
public:
    // Keeps the database; does no input or output.
    explicit DashboardRepository(AppDatabase& database, const Clock* clock = nullptr);
    virtual ~DashboardRepository() = default;

    // Throws AppError when reading the sales, their items or the products
    // fails; the customers, laundry orders and shifts count as empty when
    // they cannot be read.
    virtual DashboardMetrics getMetrics(const QString& period) const;
    DashboardMetrics getMetrics(const QString& period, const QDateTime& now) const;
    // The same figures with the period's sales counted afresh, none of the
    // kept day figures read or stored (what getMetrics must always equal).
    DashboardMetrics countMetrics(const QString& period, const QDateTime& now) const;

    // The first local midnight of the period around `now`.
    static QDateTime periodStart(const QString& period, const QDateTime& now);
    // "Jan".."Dec" for the year's "2026-03" keys; "03/07" for "2026-03-07".
    static QString trendLabel(const QString& period, const QString& key);

private:
    DashboardMetrics metrics(const QString& period, const QDateTime& now, bool kept) const;

    AppDatabase& db_;
    const Clock& clock_;
};

}  // namespace qpos
