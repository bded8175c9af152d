/*
 * Keeps a terminal's online flag, syncing flag and status text, and runs the sync cycle as a chain
 * of asynchronous steps. A timer repeats the connection check, and a healthy check with a token
 * leads to an unforced cycle. syncNow creates a shared Cycle and hands it to runStep, which starts
 * one step's future and is called again with the next number from that future's continuation.
 * Continuations use the view model as context, so they run on its thread and are dropped once it
 * is destroyed. endpoint_ must be filled by a connection check before syncNow does any work.
 */
#include "viewmodels/backend_sync_viewmodel.h"

#include <QDebug>
#include <QPromise>

#include "services/app_refresh_controller.h"
#include "services/offline_compliance_service.h"
#include "utils/app_constants.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "utils/log_categories.h"
#include "viewmodels/left_out_sales_text.h"

namespace qpos {

namespace {

// failCycle compares a failure's text with this exact string to tell a missing login from a lost
// connection, so a step that reports a missing login has to use the same wording.
const QString kLoginMessage = QStringLiteral("Login required before syncing backend users.");

// Rethrows the stored exception because its type can only be told by catching it. The pointer must
// not be null; the callers pass std::current_exception() from inside a catch block.
QString failureMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& e) {
        // A failure of this terminal's database says so itself; the backend's words do not fit it.
        if (e.isDatabaseFailure()) {
            // The detail goes to the log only; the shorter message is what reaches the status line
            // and the sync log.
            qCWarning(lcSync).noquote() << "A sync step failed in the local database:" << errorDetail(e);
            return e.message();
        }
        return AppConstants::safeBackendErrorMessage(e.message());
    } catch (const std::exception& e) {
        return AppConstants::safeBackendErrorMessage(errorText(e));
    } catch (...) {
        return AppConstants::safeBackendErrorMessage(QStringLiteral("Unknown error"));
    }
}

// Calling an empty std::function throws, so an unset step becomes a future that is already
// finished and the chain goes on as usual.
template <typename T>
QFuture<T> orReady(const std::function<QFuture<T>()>& step, T fallback) {
    return step ? step() : QtFuture::makeReadyFuture(std::move(fallback));
}

// Waits for a step's future on the context's thread, then hands its value on;
// a failure goes to `onFailure`.
template <typename T, typename OnValue, typename OnFailure>
void awaitStep(QObject* context, QFuture<T> future, OnValue onValue, OnFailure onFailure) {
    // The continuation takes the future, not its value; with a plain value Qt would skip it on
    // failure and the cycle would never end. result() rethrows the step's exception, and an
    // exception from onValue itself also reaches onFailure.
    future.then(context, [onValue, onFailure](QFuture<T> done) {
        try {
            onValue(done.result());
        } catch (...) {
            onFailure(std::current_exception());
        }
    });
}

}  // namespace

// State of one cycle. The continuations hold it by shared pointer, so it lives until the last step
// lets go of it.
struct BackendSyncViewModel::Cycle {
    bool silent = false;
    QString logId;
    QString startedAt;
    int sales = 0;
    int shifts = 0;
    int stock = 0;
    int masterData = 0;
    int pulled = 0;
    // Set after the last of the four pushes. Until then failCycle logs a count of 0, even if some
    // pushes succeeded.
    bool pushesDone = false;
    bool accountRefreshed = true;
    // Set when the sales pull fails. The cycle still completes, but its log line is written as a
    // failure with this text.
    std::optional<QString> warning;
    QPromise<void> promise;

    // With 2 sales, 1 shift, 0 stock movements and 4 master data rows this gives 7. The repeated
    // sales push of step 8 is not part of it.
    int pushed() const { return sales + shifts + stock + masterData; }
};

BackendSyncViewModel::BackendSyncViewModel(QObject* parent) : BackendSyncViewModel(Steps{}, parent) {}

// The timer is only prepared here; initialize starts it. Its ticks pass no endpoint, so they check
// the one already in endpoint_.
BackendSyncViewModel::BackendSyncViewModel(Steps steps, QObject* parent) : QObject(parent), steps_(std::move(steps)) {
    checkTimer_.setInterval(kCheckIntervalMs);
    connect(&checkTimer_, &QTimer::timeout, this, [this] { checkConnection(); });
}

BackendSyncViewModel::~BackendSyncViewModel() = default;

QDateTime BackendSyncViewModel::now() const { return (steps_.clock ? *steps_.clock : Clock::system()).nowDateTime(); }

void BackendSyncViewModel::setOnline(bool online) {
    if (online_ == online) return;
    online_ = online;
    emit changed();
}

// syncNow guards on the same flag, so setting it from outside makes syncNow return at once until
// it is cleared.
void BackendSyncViewModel::setSyncing(bool syncing) {
    if (syncing_ == syncing) return;
    syncing_ = syncing;
    emit changed();
}

void BackendSyncViewModel::initialize() {
    if (initialized_) return;
    initialized_ = true;
    if (steps_.accountAccessLastSyncAt) {
        const std::optional<QString> last = steps_.accountAccessLastSyncAt();
        // The stored time feeds the throttle: a restart within 60 seconds of it skips the first
        // unforced cycle. A missing or blank text leaves lastSyncAt_ as it was, invalid at start,
        // which never throttles.
        if (last && !last->trimmed().isEmpty()) lastSyncAt_ = parseTimestamp(last->trimmed());
    }
    // The timer starts only after the first check has finished, so the first tick does not overlap
    // it.
    refreshEndpoint().then(this, [this] { checkTimer_.start(); });
}

QFuture<void> BackendSyncViewModel::refreshEndpoint() {
    try {
        endpoint_ = steps_.storedEndpoint ? steps_.storedEndpoint().trimmed() : QString();
    } catch (const std::exception& e) {
        // A failed read keeps the previous endpoint, and the check goes on with that one.
        qCDebug(lcSync).noquote() << "Sync endpoint not read:" << errorText(e);
    }
    return checkConnection(endpoint_);
}

QFuture<void> BackendSyncViewModel::checkConnection(const std::optional<QString>& endpointOverride) {
    if (!steps_.syncEnabled || !steps_.syncEnabled()) {
        online_ = false;
        statusText_ = QString::fromLatin1(kStandalone);
        emit changed();
        return QtFuture::makeReadyFuture();
    }
    if (!steps_.usesRemoteSession || !steps_.usesRemoteSession()) {
        online_ = false;
        syncing_ = false;
        statusText_ = QString::fromLatin1(kStandalone);
        emit changed();
        return QtFuture::makeReadyFuture();
    }
    // An override replaces the remembered endpoint, so later checks and cycles use it too.
    endpoint_ = endpointOverride.value_or(endpoint_).trimmed();
    if (endpoint_.isEmpty()) {
        online_ = false;
        statusText_ = QString::fromLatin1(kNoEndpoint);
        emit changed();
        return QtFuture::makeReadyFuture();
    }
    // endpoint_ may change before the backend answers; the copy keeps the heartbeat and the error
    // lookup on the address that was checked.
    const QString endpoint = endpoint_;
    // QPromise cannot be copied, and two nested continuations need it, hence the shared pointer.
    // If they are dropped unrun, destroying the unfinished promise cancels the returned future.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<bool> check = steps_.checkConnection ? steps_.checkConnection(endpoint) : QtFuture::makeReadyFuture(false);
    check.then(this, [this, endpoint, promise](QFuture<bool> done) {
        bool healthy = false;
        try {
            healthy = done.result();
        } catch (const std::exception& e) {
            qCDebug(lcSync).noquote() << "Connection check failed:" << errorText(e);
        }
        online_ = healthy;
        if (healthy) {
            const bool token = steps_.hasToken && steps_.hasToken();
            statusText_ = QString::fromLatin1(token ? kOnline : kLoginRequired);
            emit changed();
            // Finished before the cycle starts, so a caller waiting for the check does not wait
            // for the sync.
            promise->finish();
            if (token) {
                // syncNow may return at once because of the throttle, so the heartbeat is sent
                // here regardless. A cycle that does start sends its own in step 0.
                if (steps_.sendHeartbeat) steps_.sendHeartbeat(endpoint);
                syncNow(false, true);
            }
            return;
        }
        // The reason is looked up only after a failed check, and listeners are told once its text
        // is known. A missing, empty or failed reason becomes the plain offline text.
        QFuture<std::optional<QString>> reason = steps_.connectionError
                                                     ? steps_.connectionError(endpoint)
                                                     : QtFuture::makeReadyFuture(std::optional<QString>());
        reason.then(this, [this, promise](QFuture<std::optional<QString>> why) {
            std::optional<QString> text;
            try {
                text = why.result();
            } catch (const std::exception&) {}
            statusText_ = text && !text->isEmpty() ? *text : QString::fromLatin1(kOffline);
            emit changed();
            promise->finish();
        });
    });
    return promise->future();
}

QFuture<void> BackendSyncViewModel::syncNow(bool force, bool silent) {
    if (syncing_ || endpoint_.isEmpty()) return QtFuture::makeReadyFuture();
    if (!steps_.syncEnabled || !steps_.syncEnabled()) {
        statusText_ = QString::fromLatin1(kStandalone);
        return QtFuture::makeReadyFuture();
    }
    if (!steps_.usesRemoteSession || !steps_.usesRemoteSession()) {
        online_ = false;
        syncing_ = false;
        statusText_ = QString::fromLatin1(kStandalone);
        emit changed();
        return QtFuture::makeReadyFuture();
    }
    const QDateTime started = now();
    // The gap runs from the end of the last completed cycle: one that ended 45 seconds ago blocks
    // an unforced call, one that ended 60 seconds ago does not.
    if (!force && lastSyncAt_.isValid() && lastSyncAt_.secsTo(started) < kThrottleSeconds)
        return QtFuture::makeReadyFuture();

    auto cycle = std::make_shared<Cycle>();
    cycle->silent = silent;
    // Fixed before the first step, because the snapshot import uses it to decide which local
    // changes to keep.
    cycle->startedAt = isoTimestamp(started);
    cycle->promise.start();
    // Set before any signal goes out, so a listener of changed() that calls syncNow again gets no
    // second cycle.
    syncing_ = true;
    try {
        if (steps_.offline) {
            const int pending = steps_.offline->dashboardSummary(online_, true).pending;
            cycle->logId = steps_.offline->startSyncLog(pending);
        }
    } catch (...) {
        // Without its log the cycle does not start.
        syncing_ = false;
        emit changed();
        return QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    if (!silent) emit changed();
    QFuture<void> future = cycle->promise.future();
    // Step 0 runs inside this call; without a token the cycle is already finished when the future
    // is returned.
    runStep(cycle, 0);
    return future;
}

// Runs one step and returns; the continuation calls it again with the next number. The numbers are
// 0 and 2 to 10, and their order matters: local data is pushed before the snapshot is imported,
// and other terminals' sales are pulled last.
void BackendSyncViewModel::runStep(const std::shared_ptr<Cycle>& cycle, int step) {
    // Sends a step's failure to failCycle, so the later steps do not run. The heartbeat and the
    // sales pull do not use it, because their failures are tolerated.
    const auto next = [this, cycle](auto future, auto onValue) {
        awaitStep(this, std::move(future), std::move(onValue),
                  [this, cycle](const std::exception_ptr& failure) { failCycle(cycle, failure); });
    };
    const QString endpoint = endpoint_;
    try {
        switch (step) {
        case 0:
            // A missing token says nothing against the connection, so the terminal stays online.
            // lastSyncAt_ is left alone, so the throttle does not delay the first cycle after a
            // login.
            if (!steps_.hasToken || !steps_.hasToken()) {
                online_ = true;
                statusText_ = QString::fromLatin1(kLoginRequired);
                if (steps_.offline) steps_.offline->completeSyncLog(cycle->logId, 1, kLoginMessage, false, 0);
                finishCycle(cycle);
                return;
            }
            if (!steps_.sendHeartbeat) return runStep(cycle, 2);
            steps_.sendHeartbeat(endpoint).then(this, [this, cycle](QFuture<bool> done) {
                try {
                    // Rethrows a stored exception, which is logged at debug level. A heartbeat
                    // that answers false is ignored as well.
                    done.waitForFinished();
                } catch (const std::exception& e) {
                    qCDebug(lcSync).noquote() << "Heartbeat failed:" << errorText(e);
                }
                runStep(cycle, 2);
            });
            return;
        case 2:
            return next(orReady(steps_.pushSales, 0), [this, cycle](int n) {
                cycle->sales = n;
                runStep(cycle, 3);
            });
        case 3:
            return next(orReady(steps_.pushShifts, 0), [this, cycle](int n) {
                cycle->shifts = n;
                runStep(cycle, 4);
            });
        case 4:
            return next(orReady(steps_.pushStockMovements, 0), [this, cycle](int n) {
                cycle->stock = n;
                runStep(cycle, 5);
            });
        case 5:
            // orReady takes only steps without arguments, so the default for an unset step is
            // written out here and in step 6.
            return next(steps_.pushMasterData ? steps_.pushMasterData(endpoint) : QtFuture::makeReadyFuture(0),
                        [this, cycle](int n) {
                            cycle->masterData = n;
                            cycle->pushesDone = true;
                            runStep(cycle, 6);
                        });
        case 6:
            return next(steps_.importSnapshot ? steps_.importSnapshot(endpoint, cycle->startedAt)
                                              : QtFuture::makeReadyFuture(true),
                        [this, cycle](bool imported) {
                            // False ends the cycle early without counting as a failure: the log is
                            // closed with the current status text, lastSyncAt_ stays unchanged and
                            // no refresh is raised.
                            if (imported) return runStep(cycle, 7);
                            if (steps_.offline)
                                steps_.offline->completeSyncLog(cycle->logId, 0, statusText_, true, cycle->pushed());
                            finishCycle(cycle);
                        });
        case 7:
            return next(steps_.refreshAccountAccess ? steps_.refreshAccountAccess()
                                                    : QtFuture::makeReadyFuture(Result<void>::success()),
                        [this, cycle](const Result<void>& r) {
                            // A failed result only changes the status text in step 10, while an
                            // exception from the future still ends the cycle.
                            cycle->accountRefreshed = r.isSuccess();
                            runStep(cycle, 8);
                        });
        // Pushes sales a second time. The count is dropped, so neither the logged total nor the
        // status text reflects it, but a failure here still fails the cycle.
        case 8: return next(orReady(steps_.pushSales, 0), [this, cycle](int) { runStep(cycle, 9); });
        case 9: {
            QFuture<int> pull = orReady(steps_.pullSales, 0);
            pull.then(this, [this, cycle](QFuture<int> done) {
                try {
                    cycle->pulled = done.result();
                } catch (...) {
                    cycle->warning = failureMessage(std::current_exception());
                    cycle->pulled = 0;
                    qCDebug(lcSync).noquote() << "Sales refresh warning: " + *cycle->warning;
                }
                runStep(cycle, 10);
            });
            return;
        }
        case 10: {
            // Set only here, so cycles that fail or end early never throttle the next one.
            lastSyncAt_ = now();
            online_ = true;
            // Nothing pushed and 3 sales pulled gives "Synced"; nothing either way gives "Online".
            // A warning or a stale account takes precedence over both.
            const bool moved = cycle->pushed() + cycle->pulled > 0;
            if (cycle->warning)
                statusText_ = QString::fromLatin1(kSalesRetrying);
            else if (cycle->accountRefreshed)
                statusText_ = QString::fromLatin1(moved ? kSynced : kOnline);
            else
                statusText_ = QString::fromLatin1(kAccountStale);
            // Skipped only for a silent cycle that moved nothing and could not refresh the
            // account; an idle silent cycle with a refreshed account still raises it.
            if (refresh_ && !(cycle->silent && !moved && !cycle->accountRefreshed)) refresh_->bump();
            if (steps_.offline) {
                const int total = cycle->pushed() + cycle->pulled;
                // The pull's left-out sales are counted in the line; the rest
                // of the pull was stored.
                const QStringList leftOut = steps_.pullLeftOut ? steps_.pullLeftOut() : QStringList();
                const QString counted = leftOutSalesSentence(leftOut);
                // "Synced" becomes "Synced. " plus the sentence, while a text that already ends in
                // a full stop gets only a space.
                const auto line = [&](const QString& text) {
                    if (counted.isEmpty()) return text;
                    return text + (text.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) +
                           counted;
                };
                if (cycle->warning)
                    steps_.offline->completeSyncLog(cycle->logId, 1, line(*cycle->warning), false, total);
                else
                    steps_.offline->completeSyncLog(cycle->logId, int(leftOut.size()), line(statusText_), true,
                                                    total);
            }
            finishCycle(cycle);
            return;
        }
        default: return;
        }
    } catch (...) {
        // Catches a step that throws before it returns a future, and a sync log call that throws
        // in step 0 or 10.
        failCycle(cycle, std::current_exception());
    }
}

// Ends the cycle after a failed step. The promise finishes normally, so callers learn of the
// failure from the status text, not from the future.
void BackendSyncViewModel::failCycle(const std::shared_ptr<Cycle>& cycle, const std::exception_ptr& failure) {
    const QString message = failureMessage(failure);
    if (message == kLoginMessage) {
        online_ = true;
        statusText_ = QString::fromLatin1(kLoginRequired);
    } else {
        online_ = false;
        statusText_ = message;
    }
    try {
        if (steps_.offline)
            steps_.offline->completeSyncLog(cycle->logId, 1, message, false, cycle->pushesDone ? cycle->pushed() : 0);
    } catch (...) {
        syncing_ = false;
        emit changed();
        // Only a log that cannot be closed reaches the caller as an exception. The flag is cleared
        // first, or no later cycle could start.
        cycle->promise.setException(std::current_exception());
        cycle->promise.finish();
        return;
    }
    finishCycle(cycle);
}

void BackendSyncViewModel::finishCycle(const std::shared_ptr<Cycle>& cycle) {
    // Cleared before the signal and the promise, so a listener or a waiting caller can start the
    // next cycle right away.
    syncing_ = false;
    emit changed();
    cycle->promise.finish();
}

}  // namespace qpos
