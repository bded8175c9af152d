#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <optional>

#include "models/dashboard_metrics.h"

namespace qpos {

class Clock;
class DashboardRepository;

// The dashboard's figures for the chosen period ("Today" at first), shared
// by every screen that shows them. A load runs at most once at a time: a
// call while one runs returns at once. A failed load keeps the previous
// metrics and says why (loadError); nothing fails out of this class, so
// the refresh signal and the midnight timer may start loads freely.
// After every successful load one timer waits for the next local midnight
// and reloads, so "Today" moves to the new day.
class DashboardViewModel : public QObject {
    Q_OBJECT
public:
    explicit DashboardViewModel(DashboardRepository& repository, const Clock* clock = nullptr,
                                QObject* parent = nullptr);
    ~DashboardViewModel() override;

    // The periods offered to the user, in order.
    static const QStringList& periods();

    const QString& period() const { return period_; }
    // The last successfully loaded figures; none before the first success.
    const std::optional<DashboardMetrics>& metrics() const { return metrics_; }
    // A load runs and nothing was shown before it.
    bool isLoading() const { return loading_; }
    // A load runs while earlier figures are shown.
    bool isRefreshing() const { return refreshing_; }
    bool isBusy() const { return loading_ || refreshing_; }
    const QString& loadError() const { return loadError_; }
    // Why the last load started ("manual", "midnight_timer", "period_7 Days",
    // "refresh_revision_12"); for the log only.
    const QString& lastReason() const { return lastReason_; }

    // False when it failed (loadError) or did not start because one runs.
    bool load(const QString& reason = QStringLiteral("manual"));
    // A different period while idle: store it and reload. Otherwise nothing
    // (the choice is dropped, not queued).
    void setPeriod(const QString& period);
    // Reloads for a new revision: not for 0, the last revision acted on, or
    // while a load runs (that revision is not kept, so a later update with
    // it still reloads).
    void refreshFromRevision(int revision);
    // Stops the midnight reload for good.
    void dispose();

    bool midnightRefreshPending() const { return midnight_.isActive(); }
    int msUntilMidnightRefresh() const { return midnight_.isActive() ? midnight_.remainingTime() : -1; }

signals:
    void changed();

private:
    void scheduleMidnightRefresh();

    DashboardRepository& repository_;
    const Clock& clock_;
    std::optional<DashboardMetrics> metrics_;
    QString period_ = QStringLiteral("Today");
    bool loading_ = false;
    bool refreshing_ = false;
    bool disposed_ = false;
    int lastRevision_ = 0;
    QString loadError_;
    QString lastReason_;
    QTimer midnight_;
};

}  // namespace qpos
