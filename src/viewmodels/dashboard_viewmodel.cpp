/*
 * Loads the dashboard figures for one period and hands out a copy cut down to the viewer's rights.
 * A load runs either on the calling thread through the repository or, once a background reader is
 * set, on a worker. Both ways pass a successful result through show(), rearm the midnight timer
 * and emit changed() at the start and at the end. The uncut figures are kept, so a change of
 * rights needs no new read.
 */
#include "viewmodels/dashboard_viewmodel.h"

#include "repositories/dashboard_repository.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/worker.h"
#include "viewmodels/dashboard_presentation_policy.h"

namespace qpos {

DashboardViewModel::DashboardViewModel(DashboardRepository& repository, const Clock* clock, QObject* parent)
    : QObject(parent), repository_(repository), clock_(clock ? *clock : Clock::system()) {
    midnight_.setSingleShot(true);
    midnight_.setTimerType(Qt::PreciseTimer);
    connect(&midnight_, &QTimer::timeout, this, [this] { load(QStringLiteral("midnight_timer")); });
}

DashboardViewModel::~DashboardViewModel() { midnight_.stop(); }

const QStringList& DashboardViewModel::periods() {
    static const QStringList list = {QStringLiteral("Today"), QStringLiteral("7 Days"), QStringLiteral("30 Days"),
                                     QStringLiteral("Month"), QStringLiteral("Year")};
    return list;
}

void DashboardViewModel::setViewerRights(std::function<bool(const QString&)> can) {
    can_ = std::move(can);
    viewerChanged();
}

// Unchanged rights return without a signal. Before the first successful load the new rights are
// only stored, and show() applies them when figures arrive.
void DashboardViewModel::viewerChanged() {
    const DashboardFigureRights rights = DashboardPresentationPolicy::figureRights(can_);
    if (rights == rights_) return;
    rights_ = rights;
    if (!loaded_) return;
    show(loaded_);
    emit changed();
}

// Takes its argument by value because viewerChanged() passes loaded_ itself; the copy keeps the
// assignment from moving the member into itself.
void DashboardViewModel::show(std::optional<DashboardMetrics> loaded) {
    loaded_ = std::move(loaded);
    if (loaded_)
        metrics_ = DashboardPresentationPolicy::shownTo(*loaded_, rights_);
    else
        metrics_.reset();
}

bool DashboardViewModel::load(const QString& reason) {
    if (disposed_) return false;
    if (backgroundRead_) {
        loadInBackground(reason);
        return true;
    }
    // This also stops a nested call: a slot that answers the changed() below with another load()
    // gets false.
    if (isBusy()) return false;
    (metrics_ ? refreshing_ : loading_) = true;
    revisions_.markCurrent();
    lastReason_ = reason;
    emit changed();
    bool ok = false;
    try {
        show(repository_.getMetrics(period_));
        loadError_.clear();
        ok = true;
    } catch (const std::exception& e) {
        loadError_ = QString::fromUtf8(e.what());
        qCWarning(lcDb).noquote() << "Dashboard load failed (" << reason << "):" << loadError_;
    }
    // Also after a failure: "Today" still moves to the new day at midnight.
    scheduleMidnightRefresh();
    loading_ = refreshing_ = false;
    emit changed();
    return ok;
}

void DashboardViewModel::loadInBackground(const QString& reason) {
    (metrics_ ? refreshing_ : loading_) = true;
    revisions_.markCurrent();
    lastReason_ = reason;
    const quint64 ticket = answers_.ask();
    emit changed();
    const auto finished = [this, ticket, reason](std::optional<DashboardMetrics> metrics, const QString& error) {
        // An overtaken answer leaves before touching the flags, so the loading state lasts until
        // the newest one is in.
        if (!answers_.isNewest(ticket) || disposed_) return;
        if (metrics) {
            show(std::move(metrics));
            loadError_.clear();
        } else {
            loadError_ = error;
            qCWarning(lcDb).noquote() << "Dashboard load failed (" << reason << "):" << loadError_;
        }
        scheduleMidnightRefresh();
        loading_ = refreshing_ = false;
        emit changed();
    };
    // The reader and period are copied, so a later setPeriod() cannot alter a read already
    // running.
    runOnWorker(
        this, QStringLiteral("dashboard load"), [read = backgroundRead_, period = period_] { return read(period); },
        [finished](DashboardMetrics metrics) { finished(std::move(metrics), {}); },
        [finished](const QString& error) { finished(std::nullopt, error); });
}

void DashboardViewModel::setPeriod(const QString& period) {
    if (period == period_ || (isBusy() && !backgroundRead_)) return;
    period_ = period;
    load(QStringLiteral("period_") + period);
}

void DashboardViewModel::dispose() {
    disposed_ = true;
    midnight_.stop();
}

// Measures from now to the start of the next local day: at 23:59:30 the timer gets 30000 ms. The
// precise timer type matters here, since a coarse one may be off by 5 percent, over an hour on a
// full day.
void DashboardViewModel::scheduleMidnightRefresh() {
    midnight_.stop();
    const QDateTime now = clock_.nowDateTime();
    const QDateTime next = now.date().addDays(1).startOfDay();
    midnight_.start(int(std::max<qint64>(0, now.msecsTo(next))));
}

}  // namespace qpos
