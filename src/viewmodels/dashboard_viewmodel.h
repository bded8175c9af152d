#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

#include "models/dashboard_metrics.h"
#include "utils/worker.h"
#include "viewmodels/revision_follower.h"

namespace qpos {

class Clock;
class DashboardRepository;

// The dashboard's figures for the chosen period ("Today" at first), shared
// by every screen that shows them. A load runs at most once at a time: a
// call while one runs returns at once. A failed load keeps the previous
// metrics and says why (loadError); nothing fails out of this class, so
// the refresh signal and the midnight timer may start loads freely.
// After every load, failed or not, one timer waits for the next local
// midnight and reloads, so "Today" moves to the new day.
//
// The metrics handed out are the viewer's: without the profit right no
// profit figure, without the cost right no cost figure (0 and marked
// withheld, DashboardPresentationPolicy::shownTo), whatever screen asks.
class DashboardViewModel : public QObject {
    Q_OBJECT
public:
    explicit DashboardViewModel(DashboardRepository& repository, const Clock* clock = nullptr,
                                QObject* parent = nullptr);
    ~DashboardViewModel() override;

    // The periods offered to the user, in order.
    static const QStringList& periods();

    const QString& period() const { return period_; }
    // The last successfully loaded figures as the viewer may see them; none
    // before the first success.
    const std::optional<DashboardMetrics>& metrics() const { return metrics_; }

    // Whose rights decide the figures handed out: asks a permission key of
    // the signed-in user. Without one no profit or cost figure is handed out.
    void setViewerRights(std::function<bool(const QString& permissionKey)> can);
    // The viewer or its rights changed (sign-in, sign-out, a permission
    // saved): the figures follow at once, without a reload.
    void viewerChanged();
    const DashboardFigureRights& figureRights() const { return rights_; }
    // A load runs and nothing was shown before it.
    bool isLoading() const { return loading_; }
    // A load runs while earlier figures are shown.
    bool isRefreshing() const { return refreshing_; }
    bool isBusy() const { return loading_ || refreshing_; }
    const QString& loadError() const { return loadError_; }
    // Why the last load started ("manual", "midnight_timer", "period_7 Days",
    // "refresh_revision_12"); for the log only.
    const QString& lastReason() const { return lastReason_; }

    // Reads the figures on a worker thread with its own connection (set by
    // the application): a load then returns at once, the view model shows
    // its loading state until the answer is in, and a newer load (another
    // period chosen meanwhile) wins over an older one.
    void setBackgroundReader(std::function<DashboardMetrics(const QString& period)> read) {
        backgroundRead_ = std::move(read);
    }
    // False when it failed (loadError) or did not start because one runs;
    // with a background reader true once started.
    bool load(const QString& reason = QStringLiteral("manual"));
    // A different period: store it and reload. Without a background reader
    // only while idle (otherwise the choice is dropped, not queued).
    void setPeriod(const QString& period);
    // The refresh revision this view model follows (RevisionFollower's rules).
    RevisionFollower& revisions() { return revisions_; }
    // Stops the midnight reload for good.
    void dispose();

    bool midnightRefreshPending() const { return midnight_.isActive(); }
    int msUntilMidnightRefresh() const { return midnight_.isActive() ? midnight_.remainingTime() : -1; }

signals:
    void changed();

private:
    void scheduleMidnightRefresh();
    void loadInBackground(const QString& reason);

    DashboardRepository& repository_;
    const Clock& clock_;
    void show(std::optional<DashboardMetrics> loaded);

    std::optional<DashboardMetrics> loaded_;   // as read, every figure
    std::optional<DashboardMetrics> metrics_;  // as the viewer may see them
    std::function<bool(const QString&)> can_;
    DashboardFigureRights rights_;
    QString period_ = QStringLiteral("Today");
    bool loading_ = false;
    bool refreshing_ = false;
    bool disposed_ = false;
    QString loadError_;
    QString lastReason_;
    QTimer midnight_;
    std::function<DashboardMetrics(const QString& period)> backgroundRead_;
    NewestAnswer answers_;
    RevisionFollower revisions_{[this] {
        if (!load(QStringLiteral("refresh_revision_") + QString::number(revisions_.seenRevision())))
            if (isBusy()) revisions_.markStale();
    }};
};

}  // namespace qpos
