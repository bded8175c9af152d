/*
 * Sends stored sales to the backend and records locally which were taken. A run cuts its ids into
 * batches; each batch is read on a worker connection, sent one request at a time, then settled on
 * a worker connection, while the following batch is already being read. Every callback shares the
 * run's state through a shared pointer, and the worker functions receive copies instead. Reads of
 * all runs pass through one queue, so each queued read must end in nextRead(), on success and on
 * failure alike, or later reads never start. A run's future finishes once no batch is in hand,
 * ahead or being read.
 */
#include "services/sync/sales_sync_service.h"

#include <QPromise>

#include "local_db/app_database.h"
#include "local_db/worker_connection.h"
#include "repositories/audit_recorder.h"
#include "repositories/transaction_repository.h"
#include "services/offline_compliance_service.h"
#include "services/sync/api_service.h"
#include "services/sync/stock_movement_sync.h"
#include "utils/app_constants.h"
#include "utils/json_util.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

// A map's members in the given order (the model maps are sorted by key).
QVariant ordered(const QVariantMap& map, const QStringList& keys) {
    // The given list decides what is written: a listed key that the map lacks still gets an entry
    // with an empty value, and a map key that is not listed is left out.
    JsonFields fields;
    fields.reserve(keys.size());
    for (const QString& key : keys) fields.append({key, map.value(key)});
    return QVariant::fromValue(fields);
}

// The loyalty members in the order they are sent. A member added to the model reaches the backend
// only once it is listed here too; the same goes for promoKeys().
const QStringList& loyaltyKeys() {
    static const QStringList keys{"enabled", "amount_per_point", "point_value", "minimum_redeem_points", "expiry_days"};
    return keys;
}

const QStringList& promoKeys() {
    static const QStringList keys{
        "id",       "promo_name", "promo_type", "discount_type", "discount_value", "minimum_spend",
        "priority", "stackable",  "active",     "rules"};
    return keys;
}

// Copying an AppError as it is keeps its HTTP status, which sendNext needs to recognise a 404.
// Other exceptions keep only their text.
AppError asAppError(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppError*>(&e)) return *app;
    return AppError::plain(errorText(e));
}

}  // namespace

// A sale read for sending: the version sent (what settling compares with)
// and its body, or why no body could be written.
struct SalesSyncService::Outgoing {
    PosTransaction sale;
    QByteArray body;
    // When set, the body is empty and the sale is never posted; it goes straight to the settled
    // list as refused.
    std::optional<AppError> failure;
};

// A sale of the batch once its answer is in: taken, or refused with why.
struct SalesSyncService::Settled {
    PosTransaction sale;
    std::optional<AppError> failure;
};

// A batch as settled on the worker's connection: its sales, and whether its
// transaction committed (when not, every one of them was set back to
// "pending" with a failed queue record).
struct SalesSyncService::Settlement {
    QList<Settled> settled;
    bool committed = false;
};

// The state of one push. Its members are changed only by the methods and callbacks of this service
// and not by the worker functions, so they carry no lock.
struct SalesSyncService::Run {
    SyncContext context;
    QStringList ids;
    qsizetype next = 0;  // the first id not yet read
    int accepted = 0;
    int failed = 0;
    QList<Outgoing> batch;
    // Index in the batch of the next sale to send, moved on before its request leaves.
    qsizetype sending = 0;
    // The answers so far for the batch in hand, in sending order; settleBatch empties it.
    QList<Settled> settled;
    // The next batch is read while this one is sent.
    std::optional<QList<Outgoing>> ahead;
    // Set from the moment a read is queued until takeBatch receives its batch. With no batch
    // ahead, this is what tells a run that must wait from one that is finished.
    bool reading = false;
    bool waiting = false;  // the batch in hand is settled; the next one starts once read
    QPromise<int> promise;
};

// guard_ is the context object of the callbacks and queued calls. Once it is destroyed Qt drops
// the pending continuations bound to it, so they do not run on a destroyed service.
SalesSyncService::SalesSyncService(Dependencies deps) : deps_(deps), guard_(std::make_unique<QObject>()) {}

SalesSyncService::~SalesSyncService() = default;

// Lower-case, because readBatch trims and lowers a sale's status before looking it up here. The
// query for pending sales uses the same list.
const QStringList& SalesSyncService::travellingStatuses() {
    static const QStringList statuses{"completed", "voided", "refunded", "partially_refunded"};
    return statuses;
}

// Works from its arguments alone, because it runs on a worker thread. The members are written in
// the order they are appended: identity, transaction, payment, items, then loyalty and promos
// where they apply, and the store code last.
QByteArray SalesSyncService::saleBody(const SyncContext& context, const TransactionBundle& bundle) {
    const PosTransaction& sale = bundle.transaction;
    JsonFields body = context.identityFields();
    body.append({QStringLiteral("transaction"), ordered(sale.toMap(), PosTransaction::columns())});
    body.append({QStringLiteral("payment"),
                 bundle.payment ? ordered(bundle.payment->toMap(), Payment::columns()) : QVariant()});
    QVariantList items;
    items.reserve(bundle.items.size());
    for (const TransactionItem& line : bundle.items) items.append(ordered(line.toMap(), TransactionItem::columns()));
    body.append({QStringLiteral("items"), items});

    if (ModulePermissions::isEnabled(context.modules, QStringLiteral("loyalty_points"))) {
        const int points = context.loyalty.pointsForTotal(sale.grandTotal);
        // An enabled programme is sent even with 0 points earned; a disabled one is sent only if
        // the total still earns points.
        if (context.loyalty.enabled || points > 0) {
            JsonFields loyalty = ordered(context.loyalty.toMap(), loyaltyKeys()).value<JsonFields>();
            loyalty.append({QStringLiteral("points_earned"), points});
            loyalty.append({QStringLiteral("customer_id"), sale.customerId ? QVariant(*sale.customerId) : QVariant()});
            loyalty.append(
                {QStringLiteral("customer_name"), sale.customerName ? QVariant(*sale.customerName) : QVariant()});
            body.append({QStringLiteral("loyalty"), QVariant::fromValue(loyalty)});
        }
    }
    if (ModulePermissions::isEnabled(context.modules, QStringLiteral("promo_engine"))) {
        QVariantList promos;
        for (const PromoRule& promo : context.promos) {
            // Each promo is worked out on the full subtotal by itself. If two of them give 50 and
            // 30, both figures are sent; nothing is added up or deducted here.
            const double discount = promo.discountFor(sale.subtotal);
            // Written as a negation so that a discount that is not a number is left out too; a
            // plain "<= 0" test would let it through.
            if (!(discount > 0)) continue;
            JsonFields entry = ordered(promo.toMap(), promoKeys()).value<JsonFields>();
            entry.append({QStringLiteral("computed_discount"), discount});
            promos.append(QVariant::fromValue(entry));
        }
        if (!promos.isEmpty()) body.append({QStringLiteral("promos"), promos});
    }
    body.append({QStringLiteral("store_code"), context.storeCode});
    return writeOrdered(body).toUtf8();
}

void SalesSyncService::setPending(const QString& id) { setPendingOn(deps_.db, id); }

// Takes the connection as an argument because settling runs on a worker's own connection, while
// setPending uses the service's.
void SalesSyncService::setPendingOn(AppDatabase& db, const QString& id) {
    db.execute(QStringLiteral("UPDATE transactions SET sync_status = 'pending' WHERE id = ?"), {id});
}

QFuture<int> SalesSyncService::syncTransactionsByIds(const QStringList& ids) { return pushIds(ids, std::nullopt); }

// Failures before the first read come back through the future and are not thrown. A context passed
// in is used as it is; without one the current context is read once and kept for the whole run.
QFuture<int> SalesSyncService::pushIds(const QStringList& ids, const std::optional<SyncContext>& context) {
    auto run = std::make_shared<Run>();
    run->promise.start();
    QFuture<int> future = run->promise.future();
    try {
        if (ids.isEmpty()) {
            run->promise.addResult(0);
            run->promise.finish();
            return future;
        }
        run->context = context ? *context : deps_.contexts.read();
        // With sync off the sales keep the status they have, and the result is 0.
        if (!run->context.syncEnabled) {
            run->promise.addResult(0);
            run->promise.finish();
            return future;
        }
        if (run->context.endpoint.isEmpty()) {
            qCDebug(lcSync) << "Transaction sync skipped: no API endpoint configured.";
            // Marked "pending" under one commit, so a later pending push finds these sales once an
            // endpoint is configured.
            deps_.db.transaction([&] {
                for (const QString& id : ids) setPending(id);
            });
            run->promise.addResult(0);
            run->promise.finish();
            return future;
        }
        // Unlike the missing endpoint, this writes nothing to the sales.
        if (run->context.token.isEmpty()) {
            qCDebug(lcSync) << "Transaction sync skipped: bearer token missing.";
            run->promise.addResult(0);
            run->promise.finish();
            return future;
        }
    } catch (...) {
        run->promise.setException(std::current_exception());
        run->promise.finish();
        return future;
    }
    run->ids = ids;
    // The run starts as if a batch had just been settled. Otherwise takeBatch would park the first
    // batch as the one ahead, and nothing would ever send it.
    run->waiting = true;
    readBatch(run);
    return future;
}

// Queues the read of the next ids. With none left it returns without setting the reading flag, and
// that is how batchSettled learns that the run is over.
void SalesSyncService::readBatch(const std::shared_ptr<Run>& run) {
    if (run->next >= run->ids.size()) return;
    run->reading = true;
    // 120 ids at 50 per batch give chunks of 50, 50 and 20. The lower bound of 1 matters: a size
    // of 0 would give empty chunks without end, and a negative one would take all remaining ids at
    // once.
    const QStringList chunk = run->ids.mid(run->next, qMax(1, deps_.salesPerBatch));
    // Moved on when the read is queued and not when it ends, so no two reads cover the same ids.
    run->next += chunk.size();
    queueRead([this, run, chunk] {
        runOnWorkerConnection(
            guard_.get(), QStringLiteral("sales push read"), deps_.db.databasePath(),
            [chunk, context = run->context, clock = &deps_.sales.clock()](AppDatabase& db) {
                // Built on the connection the worker hands over, not on the service's own
                // repository; only the clock is shared with it.
                TransactionRepository sales({.db = db, .clock = clock});
                QList<Outgoing> batch;
                batch.reserve(chunk.size());
                for (const QString& id : chunk) {
                    std::optional<TransactionBundle> bundle;
                    try {
                        bundle = sales.getTransactionBundle(id);
                    } catch (const std::exception& e) {
                        qCDebug(lcSync).noquote() << "Transaction sync skipped for " + id + ": " + errorText(e);
                        // A skipped sale counts neither as accepted nor as failed, and its stored
                        // status is left alone. The two checks below skip in the same way.
                        continue;
                    }
                    if (!bundle || !bundle->payment) {
                        qCDebug(lcSync).noquote() << "Transaction sync skipped for " + id + ": bundle/payment missing.";
                        continue;
                    }
                    if (!travellingStatuses().contains(bundle->transaction.status.trimmed().toLower())) {
                        qCDebug(lcSync).noquote() << "Transaction sync skipped for " + id + ": not completed.";
                        continue;
                    }
                    Outgoing out{bundle->transaction, {}, std::nullopt};
                    try {
                        out.body = saleBody(context, *bundle);
                    } catch (const std::exception& e) {
                        // A sale whose body cannot be written stays in the batch, unlike the
                        // skipped ones, so that it is counted and recorded as a failure.
                        out.failure = asAppError(e);
                    }
                    batch.append(std::move(out));
                }
                return batch;
            },
            [this, run](QList<Outgoing> batch) {
                // The next read's answer comes on a later turn, after this
                // batch's first request has left.
                nextRead();
                takeBatch(run, std::move(batch));
            },
            [this, run, chunk](const AppError& e) {
                nextRead();
                // As when each of them could not be read: skipped, left as stored.
                qCDebug(lcSync).noquote()
                    << QStringLiteral("Transaction sync skipped for %1 sale(s): %2").arg(chunk.size()).arg(e.message());
                // The empty batch keeps the run going: takeBatch still queues the next ids, so one
                // failed read does not end the push.
                takeBatch(run, {});
            });
    });
}

// Called when a read ends and by batchSettled with the batch kept ahead. While another batch is
// still being sent or settled, the new one is only put aside.
void SalesSyncService::takeBatch(const std::shared_ptr<Run>& run, QList<Outgoing> batch) {
    run->reading = false;
    if (!run->waiting) {
        // There is never more than one batch ahead, because a further read is queued only when a
        // batch is taken in hand.
        run->ahead = std::move(batch);
        return;
    }
    run->waiting = false;
    run->batch = std::move(batch);
    run->sending = 0;
    // The read must be queued before sending. An empty batch settles at once inside sendNext, and
    // without the reading flag set here batchSettled would finish the run with ids still unread.
    readBatch(run);
    sendNext(run);
}

// Lets one read run at a time across all runs, in the order they were queued.
void SalesSyncService::queueRead(std::function<void()> start) {
    reads_.append(std::move(start));
    if (!reading_) nextRead();
}

void SalesSyncService::nextRead() {
    // The flag is set before the read starts, so a read queued from inside it waits its turn.
    reading_ = !reads_.isEmpty();
    if (reading_) reads_.takeFirst()();
}

// Sends at most one request and returns; the answer's callback calls this again, so the requests
// of a run never overlap. Sales without a body are passed over in the loop, and a batch that is
// used up goes on to settleBatch.
void SalesSyncService::sendNext(const std::shared_ptr<Run>& run) {
    while (run->sending < run->batch.size()) {
        const Outgoing out = run->batch.at(run->sending++);
        if (out.failure) {
            run->settled.append({out.sale, out.failure});
            continue;
        }
        qCDebug(lcSync).noquote() << "Transaction sync start: " + out.sale.invoiceNumber;
        const SyncContext& c = run->context;
        deps_.api.postJsonText(c.endpoint, QLatin1String(kSalesPath), out.body, c.token)
            .then(guard_.get(), [this, run, sale = out.sale, body = out.body](QFuture<QJsonObject> answer) {
                std::optional<AppError> error;
                try {
                    // Does not block, since the continuation runs only when the answer is there;
                    // the call is made because it rethrows the request's error.
                    answer.waitForFinished();
                } catch (const std::exception& e) {
                    error = asAppError(e);
                }
                // A backend without the sales route takes sales on the
                // generic path; any other refusal is final for this run.
                if (!error || error->httpStatus() != 404) {
                    run->settled.append({sale, error});
                    sendNext(run);
                    return;
                }
                const SyncContext& ctx = run->context;
                // The same bytes go to the second path, so the sale is not read or written out
                // again.
                deps_.api.postJsonText(ctx.endpoint, QLatin1String(kFallbackPath), body, ctx.token)
                    .then(guard_.get(), [this, run, sale](QFuture<QJsonObject> second) {
                        std::optional<AppError> secondError;
                        try {
                            second.waitForFinished();
                        } catch (const std::exception& e) {
                            secondError = asAppError(e);
                        }
                        // The second answer is final whatever it says, even another 404.
                        run->settled.append({sale, secondError});
                        sendNext(run);
                    });
            });
        return;
    }
    settleBatch(run);
}

void SalesSyncService::settleBatch(const std::shared_ptr<Run>& run) {
    // The run gets an empty list back, so the next batch's answers cannot mix with these.
    QList<Settled> settled = std::exchange(run->settled, {});
    run->batch.clear();
    // A batch whose sales were all skipped has nothing to write and needs no worker.
    if (settled.isEmpty()) return batchSettled(run);
    // On a worker's connection: the window's thread neither runs the batch's
    // writes nor waits for their commit. The next batch starts once this one
    // is settled, so nothing of it is written while a batch is on its way.
    runOnWorkerConnection(
        guard_.get(), QStringLiteral("sales push settle"), deps_.db.databasePath(),
        [settled, clock = deps_.offline.dependencies().clock](AppDatabase& db) {
            // A service of its own on the worker's connection, so the queue records and the sales
            // are written in the same transaction.
            OfflineComplianceService offline({.db = db, .clock = clock});
            return settleOn(db, offline, settled);
        },
        [this, run](const Settlement& done) {
            for (const Settled& s : done.settled) {
                // Without a commit even the sales the backend took count as failed. For 50 sales
                // with 2 refused, a commit gives 48 accepted and 2 failed; a rollback gives 50
                // failed.
                if (!done.committed || s.failure) {
                    ++run->failed;
                    continue;
                }
                qCDebug(lcSync).noquote() << "Transaction sync success: " + s.sale.invoiceNumber;
                ++run->accepted;
            }
            batchSettled(run);
        },
        [this, run, settled](const AppError& e) {
            // The worker's connection did not open: nothing of the batch was
            // kept, so its sales are sent again.
            for (const Settled& s : settled) recordFailure(run, s.sale, s.failure ? *s.failure : e);
            batchSettled(run);
        });
}

// Uses only its arguments, since it runs on a worker thread. A rollback is reported through the
// committed flag and not thrown, after the sales have been marked in a second attempt.
SalesSyncService::Settlement SalesSyncService::settleOn(AppDatabase& db, OfflineComplianceService& offline,
                                                        const QList<Settled>& settled) {
    Settlement out{settled, false};
    try {
        // One commit for the batch, in the order of the answers. Updates
        // only: nothing is inserted, so no conflict arises; any failure of
        // a taken sale's writes rolls the whole batch back.
        db.transaction([&] {
            QStringList taken;
            // Hands over the sales taken so far in one call. Running it before each refusal keeps
            // the order of the answers: for A and B taken, C refused and D taken, the writes are A
            // with B, then C, then D.
            const auto markTaken = [&] {
                offline.markSyncedRecords(taken);
                taken.clear();
            };
            for (const Settled& s : settled) {
                const PosTransaction& sale = s.sale;
                if (!s.failure) {
                    // Only the version that was sent: a correction that
                    // changed the sale meanwhile keeps it "pending" for the
                    // next push.
                    db.execute(QStringLiteral("UPDATE transactions SET sync_status = 'synced' WHERE id = ? AND "
                                              "status = ? AND COALESCE(updated_at, '') = ?"),
                               {sale.id, sale.status, sale.updatedAt.value_or(QString())});
                    taken << sale.id;
                    continue;
                }
                markTaken();
                const QString message = AppConstants::safeBackendErrorMessage(s.failure->message());
                qCDebug(lcSync).noquote() << "Transaction sync failed: " + sale.invoiceNumber + " -> " + message;
                // A refused sale's marks are kept when they can be: the
                // savepoint takes back only its own writes.
                try {
                    db.transaction([&] {
                        setPendingOn(db, sale.id);
                        offline.markSourceFailed(message, sale.id);
                    });
                } catch (const std::exception& e) {
                    qCDebug(lcSync).noquote()
                        << "Transaction sync failed: " + sale.invoiceNumber + " -> " + errorText(e);
                }
            }
            // Covers the sales taken after the last refusal, or the whole batch when none was
            // refused.
            markTaken();
        });
        // Set only once the transaction has returned, so a commit that fails leaves it false.
        out.committed = true;
    } catch (const std::exception& e) {
        // Nothing of the batch was kept: its taken sales are sent again.
        const AppError error = asAppError(e);
        // Runs after the rollback, outside that transaction. A refused sale keeps its own reason,
        // and a taken one gets the error that undid the batch.
        for (const Settled& s : settled) markFailed(db, offline, s.sale, s.failure ? *s.failure : error);
    }
    return out;
}

// Picks the run's next step: start the batch that is ahead, wait if one is still being read, since
// takeBatch will then start it, or finish.
void SalesSyncService::batchSettled(const std::shared_ptr<Run>& run) {
    run->waiting = true;
    if (run->ahead) {
        QList<Outgoing> next = std::move(*run->ahead);
        // Moving from the batch leaves the optional still holding an emptied list, so without the
        // reset that list would be taken as a further batch.
        run->ahead.reset();
        takeBatch(run, std::move(next));
    } else if (!run->reading) {
        finishRun(run);
    }
}

void SalesSyncService::finishRun(const std::shared_ptr<Run>& run) {
    // The run fails only when nothing was accepted and something failed. With 3 accepted and 2
    // failed the result is 3; with every sale skipped it is 0.
    if (run->accepted == 0 && run->failed > 0) {
        const QString message = QStringLiteral("Sales sync failed for %1 transaction%2. Open Sync Center for details.")
                                    .arg(run->failed)
                                    .arg(run->failed == 1 ? QString() : QStringLiteral("s"));
        run->promise.setException(std::make_exception_ptr(AppError::state(message)));
    } else {
        run->promise.addResult(run->accepted);
    }
    run->promise.finish();
}

// Writes through the service's own connection, as this is the path for when the worker's did not
// open.
void SalesSyncService::recordFailure(const std::shared_ptr<Run>& run, const PosTransaction& sale,
                                     const AppError& failure) {
    markFailed(deps_.db, deps_.offline, sale, failure);
    ++run->failed;
}

// Errors of these writes are logged and not passed on, so a loop over a batch still reaches its
// remaining sales.
void SalesSyncService::markFailed(AppDatabase& db, OfflineComplianceService& offline, const PosTransaction& sale,
                                  const AppError& failure) {
    const QString message = AppConstants::safeBackendErrorMessage(failure.message());
    qCDebug(lcSync).noquote() << "Transaction sync failed: " + sale.invoiceNumber + " -> " + message;
    try {
        setPendingOn(db, sale.id);
        offline.markSourceFailed(message, sale.id);
    } catch (const std::exception& e) {
        qCDebug(lcSync).noquote() << "Transaction sync failed: " + sale.invoiceNumber + " -> " + errorText(e);
    }
}

void SalesSyncService::audit(const QString& action, const QVariantMap& after, const QString& reason, bool failed,
                             const QString& deviceId) {
    // The audit recorder is optional; without one every call here does nothing.
    if (!deps_.audit) return;
    AuditRecordOptions o;
    o.deviceId = deviceId;
    // An empty map leaves the after value unset, so the failure record, which has none, carries
    // only its reason.
    if (!after.isEmpty()) o.afterValue = after;
    o.reason = reason;
    if (failed) {
        o.status = QStringLiteral("failed");
        o.securityEvent = true;
    }
    deps_.audit->record(action, QStringLiteral("sync"), o);
}

// Finds the pending sales on a worker connection, through the same queue as the batch reads, and
// pushes them with the context read at the start. The audit records frame the push: one before it,
// one for its outcome.
QFuture<int> SalesSyncService::syncPendingTransactions() {
    SyncContext context;
    try {
        context = deps_.contexts.read();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<int>(std::current_exception());
    }
    // Returns before any read or audit, so a terminal with sync off leaves no record of an
    // attempt.
    if (!context.syncEnabled) return QtFuture::makeReadyFuture(0);
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    QFuture<int> future = promise->future();
    queueRead([this, promise, context] {
        runOnWorkerConnection(
            guard_.get(), QStringLiteral("pending sales read"), deps_.db.databasePath(),
            [](AppDatabase& db) { return TransactionRepository({.db = db}).pendingPushIds(travellingStatuses()); },
            [this, promise, context](QStringList ids) {
                // Called first, so the read queue moves on whichever way this callback ends.
                nextRead();
                const QString deviceId = context.deviceId;
                try {
                    // Nothing pending gives 0 without a started or completed record.
                    if (ids.isEmpty()) {
                        promise->addResult(0);
                        promise->finish();
                        return;
                    }
                    audit(QStringLiteral("SYNC_STARTED"), {{QStringLiteral("pending_transactions"), ids.size()}},
                          QStringLiteral("Pending sales sync started."), false, deviceId);
                } catch (...) {
                    // If the start cannot be recorded, the push does not begin and the caller gets
                    // that error.
                    promise->setException(std::current_exception());
                    promise->finish();
                    return;
                }
                // The run's one context: the sales below are pushed with it.
                pushIds(ids, context).then(guard_.get(), [this, promise, deviceId](QFuture<int> done) {
                    try {
                        // Rethrows the push's error, which leads to the failure record below.
                        const int count = done.result();
                        audit(QStringLiteral("SYNC_COMPLETED"), {{QStringLiteral("synced_transactions"), count}},
                              QStringLiteral("Pending sales sync completed."), false, deviceId);
                        promise->addResult(count);
                    } catch (const std::exception& e) {
                        const QString message = AppConstants::safeBackendErrorMessage(asAppError(e).message());
                        // A failing audit is only logged here, so it does not take the place of
                        // the push's own error.
                        try {
                            audit(QStringLiteral("SYNC_FAILED"), {}, message, true, deviceId);
                        } catch (const std::exception& auditFailure) {
                            qCDebug(lcSync).noquote() << "Sync audit failed: " + errorText(auditFailure);
                        }
                        // The inner handler has ended by now, so the current exception is the
                        // push's error again.
                        promise->setException(std::current_exception());
                    }
                    promise->finish();
                });
            },
            [this, promise](const AppError& error) {
                nextRead();
                promise->setException(std::make_exception_ptr(error));
                promise->finish();
            });
    });
    return future;
}

void SalesSyncService::syncTransactionInBackground(const QString& transactionId) {
    // On the next turn of the event loop: the caller (a sale just committed)
    // returns before anything of the push runs.
    QMetaObject::invokeMethod(
        guard_.get(), [this, transactionId] { pushInBackground(transactionId); }, Qt::QueuedConnection);
}

// Nobody waits for this push, so its errors go to the log and are not passed on.
void SalesSyncService::pushInBackground(const QString& transactionId) {
    QFuture<int> push;
    try {
        push = syncTransactionsByIds({transactionId});
    } catch (const std::exception& e) {
        qCDebug(lcSync).noquote() << "Background transaction sync failed: " + errorText(e);
        return;
    }
    push.then(guard_.get(), [this, transactionId](QFuture<int> done) {
        try {
            done.waitForFinished();
        } catch (const std::exception& e) {
            qCDebug(lcSync).noquote() << "Background transaction sync failed: " + errorText(e);
            try {
                // Also covers failures before any batch was settled, such as a context that could
                // not be read, where nothing else has marked the sale for the next push.
                setPending(transactionId);
            } catch (const std::exception&) {}
        }
    });
}

void SalesSyncService::syncStockMovements() {
    // The stock sync is optional too; without it the call does nothing.
    if (deps_.stock) deps_.stock->syncStockMovementsInBackground();
}

}  // namespace qpos
