#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "models/store_settings.h"
#include "models/transaction_bundle.h"
#include "utils/clock.h"

namespace qpos {

class AppRefreshController;
class TransactionRepository;

// The kitchen orders that the kitchen display and the customer order display
// show. Reloads them every 3 s, moves orders between the kitchen stages and
// completes a ready order by itself once its ready countdown has run out.
//
// Where orders come from follows the store settings read at each load:
// - kitchen display off, or kitchen tickets printed instead ("print_kot"):
//   no orders and no countdowns;
// - a client of a local host ("local_network" mode, this terminal not the
//   host, a host address set): the host's kitchen feed, through `remote`;
// - otherwise this terminal's database.
//
// Ready countdown: an order first seen "ready" gets a deadline of that moment
// plus kds_ready_auto_complete_seconds (below 1 counts as 10); at the deadline
// it is set "completed". A change of the setting restarts running countdowns
// with the new length; an order that leaves "ready" loses its countdown.
//
// A host that cannot be reached or refuses this display's session does not
// empty the board: the last orders stay, the countdowns pause (they resume
// with the time they had left once the host answers) and hostProblem() says
// why until a load succeeds. A load notifies only when it was forced (the
// only loads that raise isLoading) or when the orders' ids, kitchen statuses
// or completion times changed. Everything runs on the event loop; after
// dispose() pending work finishes without touching the state.
class KitchenViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 3000;
    static constexpr int kCountdownMs = 1000;
    static constexpr int kDefaultReadySeconds = 10;

    // The calls to the local host's kitchen feed. A call left empty fails as
    // an unreachable host would.
    struct Remote {
        std::function<QFuture<QList<TransactionBundle>>(const QString& host, int port)> fetchOrders;
        std::function<QFuture<void>(const QString& host, int port, const QString& status, const QString& id)>
            updateStatus;
    };
    struct Dependencies {
        TransactionRepository& transactions;
        std::function<StoreSettings()> settings;
        Remote remote{};
        const Clock& clock = Clock::system();
        // Bumped after every move; may be absent.
        AppRefreshController* refresh = nullptr;
        // False: no timers run; the owner calls pollTick() and countdownTick()
        // itself (tests, benchmarks).
        bool timers = true;
    };

    explicit KitchenViewModel(Dependencies deps, QObject* parent = nullptr);
    ~KitchenViewModel() override;

    // The first load (forced), then the poll and the countdown timers.
    void initialize();
    QFuture<void> loadOrders(bool forceLoading = false);
    // Moves one order to "new", "preparing", "ready" or "completed", on the
    // host for a client terminal, else locally; then reloads and bumps the
    // refresh signal. A failure reaches the caller and changes nothing.
    QFuture<void> updateOrderStatus(const QString& transactionId, const QString& status);
    // "All", "new", "preparing", "ready" or "completed".
    void setStatusFilter(const QString& filter);
    void refreshFromRevision(int revision);
    void dispose();
    // A forced load after a host problem.
    void retry() { loadOrders(true); }

    // All orders under "All", else those whose kitchen status equals the filter.
    QList<TransactionBundle> orders() const;
    const QList<TransactionBundle>& allOrders() const { return orders_; }
    bool isLoading() const { return loading_; }
    const QString& statusFilter() const { return statusFilter_; }
    // "" while the feed is fine; "Host unreachable" or "This display needs to
    // be re-paired." after a failed load of the host's feed.
    const QString& hostProblem() const { return hostProblem_; }
    // The host refused this display's session (it lost or never had one, or
    // the session ended there): only a new sign-in brings the orders back.
    bool sessionRefused() const { return hostProblem_ == kNeedsRePairing; }
    bool countdownsPaused() const { return pausedAt_.has_value(); }
    // Whole seconds left on a ready order's countdown (rounded up), or none.
    std::optional<int> readySecondsLeft(const QString& transactionId) const;

    // One poll: a load unless disposed or a forced load is running.
    void pollTick();
    // One countdown check; true when listeners were told (a countdown runs).
    bool countdownTick();

    // Whether these settings make this terminal a client of a local host.
    static bool isLocalHostClient(const StoreSettings& settings);

    static const QString kHostUnreachable;
    static const QString kNeedsRePairing;

signals:
    void changed();

private:
    struct Countdown {
        QString id;
        LocalTimestamp deadline;
        int length = 0;
    };
    void applyLoaded(const QList<TransactionBundle>& list, const StoreSettings& settings, bool spinner);
    void applyFailure(const std::exception_ptr& error, bool spinner);
    void syncReadyCountdowns(const QList<TransactionBundle>& list, const StoreSettings& settings);
    bool processReadyCountdowns();
    void afterMove(const std::shared_ptr<QPromise<void>>& promise);
    static QString snapshot(const QList<TransactionBundle>& list);

    Dependencies deps_;
    QList<TransactionBundle> orders_;
    bool loading_ = false;
    int forcedLoads_ = 0;
    QString statusFilter_ = QStringLiteral("All");
    QTimer pollTimer_;
    QTimer countdownTimer_;
    int lastRevision_ = 0;
    bool disposed_ = false;
    QString lastSnapshot_;
    QList<Countdown> countdowns_;
    QSet<QString> autoCompleting_;
    QString hostProblem_;
    std::optional<LocalTimestamp> pausedAt_;
};

}  // namespace qpos
