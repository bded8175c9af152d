/*
 * Keeps one list of kitchen orders current: polls, retries, new revisions and finished moves all
 * go through loadOrders(), which ends in applyLoaded() or applyFailure(), or clears the state when
 * the kitchen display is off. applyLoaded() also feeds the countdowns, which countdownTick()
 * checks and turns into ordinary updateOrderStatus() calls. A local load or move runs inside the
 * call itself, whereas a host request is finished later by a continuation on this object's thread.
 * Listeners run inside `changed` and may dispose the object, hence the repeated disposed_ tests.
 */
#include "viewmodels/kitchen_viewmodel.h"

#include <QPointer>
#include <QPromise>

#include "repositories/transaction_repository.h"
#include "services/app_refresh_controller.h"
#include "utils/app_error.h"
#include "utils/future_failures.h"

namespace qpos {

const QString KitchenViewModel::kHostUnreachable = QStringLiteral("Host unreachable");
const QString KitchenViewModel::kNeedsRePairing = QStringLiteral("This display needs to be re-paired.");

namespace {

const QString kReady = QStringLiteral("ready");
const QString kCompleted = QStringLiteral("completed");

QFuture<void> doneFuture() {
    QPromise<void> p;
    p.start();
    p.finish();
    return p.future();
}

QFuture<void> failedFuture(const std::exception_ptr& error) {
    QPromise<void> p;
    p.start();
    p.setException(error);
    p.finish();
    return p.future();
}

// Runs `done` on `context`'s thread with the future's failure (null on success).
template <typename T>
void whenFinished(QFuture<T> future, QObject* context, std::function<void(QFuture<T>, std::exception_ptr)> done) {
    // Taking the future itself, not its value, lets the continuation run after a failure too.
    // waitForFinished() does not block here, as the future has already finished; it rethrows a
    // stored exception.
    future.then(context, [done](QFuture<T> finished) {
        std::exception_ptr error;
        try {
            finished.waitForFinished();
        } catch (...) {
            error = std::current_exception();
        }
        done(finished, error);
    });
}

// A session the host refused, as opposed to a host that gave no answer.
bool refusedSession(const std::exception_ptr& error) {
    // Rethrowing gives access to the type behind an exception_ptr. `error` must not be null;
    // applyFailure() tests that first.
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        return e.httpStatus() == 401 || e.httpStatus() == 403;
    } catch (...) {
        return false;
    }
}

int readyLength(const StoreSettings& settings) {
    return settings.kdsReadyAutoCompleteSeconds < 1 ? KitchenViewModel::kDefaultReadySeconds
                                                    : settings.kdsReadyAutoCompleteSeconds;
}

bool kitchenOff(const StoreSettings& s) {
    return !s.enableKitchenDisplay || s.kitchenOutputMode == QLatin1String("print_kot");
}

}  // namespace

KitchenViewModel::KitchenViewModel(Dependencies deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
    pollTimer_.setInterval(kPollMs);
    countdownTimer_.setInterval(kCountdownMs);
    connect(&pollTimer_, &QTimer::timeout, this, &KitchenViewModel::pollTick);
    connect(&countdownTimer_, &QTimer::timeout, this, &KitchenViewModel::countdownTick);
}

KitchenViewModel::~KitchenViewModel() { disposed_ = true; }

bool KitchenViewModel::isLocalHostClient(const StoreSettings& s) {
    return s.kdsConnectionMode == QLatin1String("local_network") && !s.kdsLocalHostEnabled &&
           !s.kdsHostIp.trimmed().isEmpty();
}

void KitchenViewModel::initialize() {
    if (disposed_) return;
    reportFutureFailure(QStringLiteral("Kitchen orders load"), loadOrders(true));
    // The forced load notifies listeners before it returns, so one of them may have disposed the
    // object by now; the timers must not start then.
    if (disposed_ || !deps_.timers) return;
    pollTimer_.start();
    countdownTimer_.start();
}

void KitchenViewModel::pollTick() {
    if (disposed_ || forcedLoads_ > 0) return;
    reportFutureFailure(QStringLiteral("Kitchen orders poll"), loadOrders());
}

bool KitchenViewModel::countdownTick() {
    if (disposed_) return false;
    // Completing an order can notify listeners, so disposed_ is read again before the signal. The
    // signal goes out at each tick while a countdown runs, because the seconds left change.
    if (!processReadyCountdowns() || disposed_) return false;
    emit changed();
    return true;
}

QFuture<void> KitchenViewModel::loadOrders(bool forceLoading) {
    if (disposed_) return doneFuture();
    // Only a forced load shows the progress indicator: a poll never flashes it.
    if (forceLoading) {
        // A count, not a flag, as forced loads can overlap: when the first of two ends, 2 becomes
        // 1 and loading_ stays true. Each forced load must lower it once, in applyLoaded(),
        // applyFailure() or the switched-off branch; a missed one would hold back the polls for
        // good.
        ++forcedLoads_;
        loading_ = true;
        emit changed();
    }
    StoreSettings settings;
    try {
        settings = deps_.settings ? deps_.settings() : StoreSettings{};
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A null error means the host is not involved: the loading count is lowered, while the
        // orders, host problem and pause stay as they were.
        applyFailure(nullptr, forceLoading);
        return failedFuture(error);
    }
    if (kitchenOff(settings)) {
        const bool hadAnything = !orders_.isEmpty() || !hostProblem_.isEmpty();
        orders_.clear();
        // Must go with the orders: if it stayed, the same list after switching the display on
        // again would count as unchanged and orders_ would remain empty.
        lastSnapshot_.clear();
        countdowns_.clear();
        autoCompleting_.clear();
        hostProblem_.clear();
        pausedAt_.reset();
        if (forceLoading) --forcedLoads_;
        loading_ = forcedLoads_ > 0;
        if (forceLoading || hadAnything) emit changed();
        return doneFuture();
    }
    if (!isLocalHostClient(settings)) {
        try {
            // Runs to the end inside this call. A database failure reaches the caller through the
            // future and sets no host problem.
            applyLoaded(deps_.transactions.getKitchenTransactionBundles(), settings, forceLoading);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            applyFailure(nullptr, forceLoading);
            return failedFuture(error);
        }
        return doneFuture();
    }
    QFuture<QList<TransactionBundle>> fetch;
    try {
        if (!deps_.remote.fetchOrders) throw AppError::transport(AppError::Transport::NotConfigured, kHostUnreachable);
        fetch = deps_.remote.fetchOrders(settings.kdsHostIp.trimmed(), settings.kdsPort);
    } catch (...) {
        applyFailure(std::current_exception(), forceLoading);
        // The failure is kept in hostProblem_, so the future itself finishes normally, as it also
        // does when the host's reply fails later.
        return doneFuture();
    }
    // Shared because a QPromise can only be moved, while std::function needs a copyable callable.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QPointer<KitchenViewModel> self(this);
    whenFinished<QList<TransactionBundle>>(
        fetch, this,
        [self, settings, forceLoading, promise](QFuture<QList<TransactionBundle>> f, std::exception_ptr e) {
            if (self && !self->disposed_) {
                if (e)
                    self->applyFailure(e, forceLoading);
                else
                    self->applyLoaded(f.result(), settings, forceLoading);
            }
            promise->finish();
        });
    return promise->future();
}

void KitchenViewModel::applyLoaded(const QList<TransactionBundle>& list, const StoreSettings& settings, bool spinner) {
    if (disposed_) return;
    const bool problemCleared = !hostProblem_.isEmpty();
    hostProblem_.clear();
    if (pausedAt_) {
        // The countdowns resume with the time they had left when the feed failed.
        const qint64 paused = deps_.clock.now().microsSinceEpoch() - pausedAt_->microsSinceEpoch();
        // Must come before syncReadyCountdowns(), whose new deadlines start from now and must not
        // be shifted. A deadline of 12:00:10, paused at 12:00:04 and resumed at 12:00:30, moves by
        // 26 s to 12:00:36, with the same 6 s left.
        for (Countdown& c : countdowns_) c.deadline = c.deadline.addMicros(paused);
        pausedAt_.reset();
    }
    const QString snap = snapshot(list);
    const bool changedList = snap != lastSnapshot_;
    // Runs for an unchanged list too, since the countdown length may have changed in the settings.
    syncReadyCountdowns(list, settings);
    if (changedList) {
        orders_ = list;
        lastSnapshot_ = snap;
    }
    if (spinner) --forcedLoads_;
    loading_ = forcedLoads_ > 0;
    if (spinner || changedList || problemCleared) emit changed();
}

void KitchenViewModel::applyFailure(const std::exception_ptr& error, bool spinner) {
    if (disposed_) return;
    const QString before = hostProblem_;
    if (error) {
        hostProblem_ = refusedSession(error) ? kNeedsRePairing : kHostUnreachable;
        // Only the first failure in a row sets the moment, so repeated failed polls form one
        // pause.
        if (!pausedAt_) pausedAt_ = deps_.clock.now();
    }
    if (spinner) --forcedLoads_;
    loading_ = forcedLoads_ > 0;
    if (spinner || hostProblem_ != before) emit changed();
}

QString KitchenViewModel::snapshot(const QList<TransactionBundle>& list) {
    // The sequence of the list counts too. An empty list gives an empty text, equal to the initial
    // lastSnapshot_, so a first load without orders is no change.
    QStringList parts;
    parts.reserve(list.size());
    for (const TransactionBundle& b : list)
        parts << b.transaction.id + QLatin1Char(':') + b.transaction.kitchenStatus + QLatin1Char(':') +
                     b.transaction.kitchenCompletedAt.value_or(QString());
    return parts.join(QLatin1Char('|'));
}

void KitchenViewModel::syncReadyCountdowns(const QList<TransactionBundle>& list, const StoreSettings& settings) {
    QSet<QString> ready;
    for (const TransactionBundle& b : list)
        if (b.transaction.kitchenStatus == kReady) ready.insert(b.transaction.id);
    countdowns_.removeIf([&](const Countdown& c) { return !ready.contains(c.id); });
    // An order that left "ready" loses its mark, so it can be completed by its countdown again if
    // it returns.
    autoCompleting_.removeIf([&](const QString& id) { return !ready.contains(id); });
    const int length = readyLength(settings);
    const LocalTimestamp now = deps_.clock.now();
    for (const TransactionBundle& b : list) {
        if (b.transaction.kitchenStatus != kReady) continue;
        auto it = std::find_if(countdowns_.begin(), countdowns_.end(),
                               [&](const Countdown& c) { return c.id == b.transaction.id; });
        if (it != countdowns_.end()) {
            // With the same length the running deadline stays; otherwise each poll would restart
            // the countdown, and 10 s would never run out with a load every 3 s.
            if (it->length == length) continue;
            it->deadline = now.addSecs(length);
            it->length = length;
        } else {
            countdowns_.append({b.transaction.id, now.addSecs(length), length});
        }
    }
}

bool KitchenViewModel::processReadyCountdowns() {
    if (countdowns_.isEmpty() || pausedAt_) return false;
    const LocalTimestamp now = deps_.clock.now();
    // Collected first, because a local completion reloads inside the call and
    // syncReadyCountdowns() may then change countdowns_, which must not happen during a loop over
    // it.
    QStringList due;
    for (const Countdown& c : countdowns_)
        if (c.deadline <= now && !autoCompleting_.contains(c.id)) due << c.id;
    QPointer<KitchenViewModel> self(this);
    for (const QString& id : due) {
        // Marked before the call, so later ticks do not send the same completion while the host's
        // answer is pending. On success the mark goes when a load shows that the order has left
        // "ready".
        autoCompleting_.insert(id);
        whenFinished<void>(updateOrderStatus(id, kCompleted), this, [self, id](QFuture<void>, std::exception_ptr e) {
            // A failed completion is tried again at the next check.
            if (e && self) self->autoCompleting_.remove(id);
        });
        if (disposed_) return false;
    }
    return true;
}

std::optional<int> KitchenViewModel::readySecondsLeft(const QString& transactionId) const {
    for (const Countdown& c : countdowns_) {
        if (c.id != transactionId) continue;
        const LocalTimestamp at = pausedAt_ ? *pausedAt_ : deps_.clock.now();
        const qint64 left = c.deadline.microsSinceEpoch() - at.microsSinceEpoch();
        // Adding one microsecond less than a second rounds up: 2000001 microseconds left give 3,
        // exactly 2000000 give 2.
        return left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
    }
    return std::nullopt;
}

QFuture<void> KitchenViewModel::updateOrderStatus(const QString& transactionId, const QString& status) {
    if (disposed_) return doneFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    try {
        const StoreSettings settings = deps_.settings ? deps_.settings() : StoreSettings{};
        if (disposed_) {
            promise->finish();
            return promise->future();
        }
        if (settings.enableKitchenDisplay && isLocalHostClient(settings)) {
            if (!deps_.remote.updateStatus)
                throw AppError::transport(AppError::Transport::NotConfigured, kHostUnreachable);
            QPointer<KitchenViewModel> self(this);
            whenFinished<void>(
                deps_.remote.updateStatus(settings.kdsHostIp.trimmed(), settings.kdsPort, status, transactionId), this,
                [self, promise](QFuture<void>, std::exception_ptr e) {
                    if (e) {
                        promise->setException(e);
                        promise->finish();
                        return;
                    }
                    if (!self || self->disposed_) {
                        promise->finish();
                        return;
                    }
                    self->afterMove(promise);
                });
            return promise->future();
        }
        deps_.transactions.updateKitchenStatus(transactionId, status);
    } catch (...) {
        promise->setException(std::current_exception());
        promise->finish();
        return promise->future();
    }
    // Outside the try: the move is already stored here, so what follows is not reported as a
    // failed move.
    afterMove(promise);
    return promise->future();
}

void KitchenViewModel::afterMove(const std::shared_ptr<QPromise<void>>& promise) {
    QPointer<KitchenViewModel> self(this);
    // The move's promise finishes after the reload, so its caller finds the reloaded orders. A
    // failed reload is ignored, since the move itself succeeded.
    whenFinished<void>(loadOrders(), this, [self, promise](QFuture<void>, std::exception_ptr) {
        if (self && !self->disposed_ && self->deps_.refresh) {
            // This move's own revision needs no second reload.
            self->lastRevision_ = self->deps_.refresh->revision() + 1;
            // lastRevision_ has to be set before this call: a listener handing the new revision to
            // refreshFromRevision() at once then finds it handled. This relies on bump() adding
            // exactly one, as from 4 to 5.
            self->deps_.refresh->bump();
        }
        promise->finish();
    });
}

void KitchenViewModel::setStatusFilter(const QString& filter) {
    if (disposed_ || filter == statusFilter_) return;
    statusFilter_ = filter;
    emit changed();
}

QList<TransactionBundle> KitchenViewModel::orders() const {
    if (statusFilter_ == QLatin1String("All")) return orders_;
    QList<TransactionBundle> out;
    for (const TransactionBundle& b : orders_)
        if (b.transaction.kitchenStatus == statusFilter_) out << b;
    return out;
}

void KitchenViewModel::refreshFromRevision(int revision) {
    // A revision turned away during a forced load is not recorded, so it still reloads if passed
    // again.
    if (disposed_ || revision == 0 || revision == lastRevision_ || loading_) return;
    lastRevision_ = revision;
    reportFutureFailure(QStringLiteral("Kitchen orders reload"), loadOrders());
}

void KitchenViewModel::dispose() {
    disposed_ = true;
    pollTimer_.stop();
    countdownTimer_.stop();
}

}  // namespace qpos
