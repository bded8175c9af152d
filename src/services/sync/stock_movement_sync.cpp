/*
 * Pushes stock movements to the backend in two ways that share one path and one marking step. The
 * batch way reads the unsynced rows, sets aside those a sale wrote, sends the rest in one request
 * and marks both groups after the answer. The single way sends one freshly written movement and
 * can refresh the token and try once more. Both background entries go through the event loop with
 * guard_ as context, so queued work is dropped when the object goes. Rows are marked after a
 * request has succeeded, or without one when a sale wrote them all.
 */
#include "services/sync/stock_movement_sync.h"

#include <QPromise>

#include "local_db/app_database.h"
#include "services/offline_compliance_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "utils/app_constants.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/json_util.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

// Ids bound per statement: well below SQLite's limit on bound parameters.
constexpr qsizetype kIdsPerStatement = 500;

// The fields of a movement in the batch body, in the order they are written. The query in
// syncStockMovements selects the same nine; a name added here but not there would be sent as null.
const QStringList& movementColumns() {
    static const QStringList columns{"id",   "product_id", "product_name", "type",          "quantity",
                                     "note", "created_at", "sync_status",  "last_synced_at"};
    return columns;
}

// Messages pass through safeBackendErrorMessage before they reach a log line; an AppError gives
// its own message, other exceptions the text from errorText.
QString failureMessage(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppError*>(&e)) return AppConstants::safeBackendErrorMessage(app->message());
    return AppConstants::safeBackendErrorMessage(errorText(e));
}

// 0 stands for an error that is no AppError, so it can't be mistaken for the 401 that pushMovement
// looks for.
int statusOf(const std::exception& e) {
    auto* app = dynamic_cast<const AppError*>(&e);
    return app ? app->httpStatus() : 0;
}

}  // namespace

StockMovementSync::StockMovementSync(Dependencies deps) : deps_(deps), guard_(std::make_unique<QObject>()) {}

StockMovementSync::~StockMovementSync() = default;

QString StockMovementSync::nowText() const { return (deps_.clock ? *deps_.clock : Clock::system()).now().toIso(); }

// Both texts are trimmed and lowered first, so " Stock_Out " with "Sold via INV-7" matches. The
// blank at the end of the prefix demands something after it: a note of just "Sold via " is trimmed
// to "sold via" and does not match.
bool StockMovementSync::isSaleGeneratedStockOut(const QVariantMap& row) {
    const QString type = readText(row.value(QStringLiteral("type"))).trimmed().toLower();
    const QString note = readText(row.value(QStringLiteral("note"))).trimmed().toLower();
    return type == QLatin1String("stock_out") && note.startsWith(QLatin1String("sold via "));
}

// The store's identity fields come first, then the list, then the store code. A column missing
// from a row is still written, with an empty value, so the entries all have the same fields.
QByteArray StockMovementSync::batchBody(const SyncContext& context, const QList<QVariantMap>& rows) {
    JsonFields body = context.identityFields();
    QVariantList list;
    list.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        JsonFields fields;
        for (const QString& column : movementColumns()) fields.append({column, row.value(column)});
        list.append(QVariant::fromValue(fields));
    }
    body.append({QStringLiteral("stock_movements"), list});
    body.append({QStringLiteral("store_code"), context.storeCode});
    return writeOrdered(body).toUtf8();
}

// Blank ids are dropped, and with none left no transaction is opened. 1200 ids take three
// statements of 500, 500 and 200.
void StockMovementSync::markStockMovementsSynced(const QStringList& given) {
    QStringList ids;
    for (const QString& id : given)
        if (!id.trimmed().isEmpty()) ids << id;
    if (ids.isEmpty()) return;
    // Read once before the loop, so all rows of a call carry the same last_synced_at however many
    // statements it takes.
    const QString at = nowText();
    deps_.db.transaction([&] {
        for (qsizetype from = 0; from < ids.size(); from += kIdsPerStatement) {
            const qsizetype n = std::min(kIdsPerStatement, ids.size() - from);
            // The time is bound first because its placeholder stands before those of the ids; args
            // and marks must grow together for the placeholders to match.
            QVariantList args{at};
            QStringList marks;
            for (qsizetype i = 0; i < n; ++i) {
                args << ids.at(from + i);
                marks << QStringLiteral("?");
            }
            deps_.db.execute(QStringLiteral("UPDATE stock_movements SET sync_status = 'synced', last_synced_at = ? "
                                            "WHERE id IN (") +
                                 marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                             args);
        }
        // Inside the transaction, so the queue records are marked together with the movements and
        // not in a step of their own.
        if (deps_.offline) deps_.offline->markMovementsSynced(ids);
    });
}

// Gives 0 without a request when the backend is not reachable, no token is stored or nothing
// waits. An error while reading the context or the rows becomes a failed future rather than an
// exception thrown at the caller.
QFuture<int> StockMovementSync::syncStockMovements() {
    SyncContext context;
    QList<QVariantMap> rows;
    QList<QVariantMap> toSend;
    QStringList saleIds;
    try {
        context = deps_.contexts.read();
        if (!context.reachable()) return QtFuture::makeReadyFuture(0);
        // The batch uses the token held in the context as it is; it does not ask for a new one as
        // pushMovement does.
        if (context.token.isEmpty()) {
            qCDebug(lcSync) << "Stock movement sync skipped: bearer token missing.";
            return QtFuture::makeReadyFuture(0);
        }
        rows = deps_.db.rawQuery(QStringLiteral(
            "SELECT id, product_id, product_name, type, quantity, note, created_at, sync_status, last_synced_at "
            "FROM stock_movements WHERE sync_status IS NULL OR sync_status != 'synced' ORDER BY created_at ASC"));
        if (rows.isEmpty()) return QtFuture::makeReadyFuture(0);
        for (const QVariantMap& row : rows) {
            if (isSaleGeneratedStockOut(row))
                saleIds << row.value(QStringLiteral("id")).toString();
            else
                toSend << row;
        }
        // With nothing but sale stock-outs there is no request to wait for, so they are marked at
        // once. If marking fails here, the future fails.
        if (toSend.isEmpty()) {
            markStockMovementsSynced(saleIds);
            return QtFuture::makeReadyFuture(int(saleIds.size()));
        }
    } catch (...) {
        return QtFuture::makeExceptionalFuture<int>(std::current_exception());
    }
    QByteArray body;
    try {
        body = batchBody(context, toSend);
    } catch (const std::exception& e) {
        qCDebug(lcSync).noquote() << "Stock movement sync failed: " + failureMessage(e);
        return QtFuture::makeReadyFuture(0);
    }
    // The ids are fixed before the request goes out, so a movement written while it is on its way
    // is not marked by this answer and waits for the next push.
    QStringList all;
    for (const QVariantMap& row : toSend) all << row.value(QStringLiteral("id")).toString();
    all << saleIds;
    return deps_.api.postJsonText(context.endpoint, QLatin1String(kPath), body, context.token)
        .then(guard_.get(), [this, all](QFuture<QJsonObject> answer) {
            try {
                answer.waitForFinished();
                // Within the try on purpose of the result: a failure to mark is logged like a
                // failed request and also gives 0, and the rows go again with a later batch.
                markStockMovementsSynced(all);
                return int(all.size());
            } catch (const std::exception& e) {
                qCDebug(lcSync).noquote() << "Stock movement sync failed: " + failureMessage(e);
                return 0;
            }
        });
}

void StockMovementSync::syncStockMovementsInBackground() {
    // On the next turn of the event loop, so the caller returns first.
    QMetaObject::invokeMethod(
        guard_.get(), [this] { startQueuedSync(); }, Qt::QueuedConnection);
}

// Two places can fail: the call itself, caught here, and the future it returns, checked in the
// continuation. The row count is dropped, as nobody waits for it.
void StockMovementSync::startQueuedSync() {
    QFuture<int> push;
    try {
        push = syncStockMovements();
    } catch (const std::exception& e) {
        qCDebug(lcSync).noquote() << "Stock movement sync failed: " + errorText(e);
        return;
    }
    push.then(guard_.get(), [](QFuture<int> done) {
        try {
            done.waitForFinished();
        } catch (const std::exception& e) {
            qCDebug(lcSync).noquote() << "Stock movement sync failed: " + errorText(e);
        }
    });
}

// The movement is captured by value because the lambda runs on a later turn of the event loop,
// when the caller's reference may be gone.
void StockMovementSync::movementWritten(const StockMovement& movement) {
    QMetaObject::invokeMethod(
        guard_.get(), [this, movement] { pushWritten(movement); }, Qt::QueuedConnection);
}

// The bool is not looked at, since pushMovement logs its own refusals; what arrives as an
// exception here is a failure to read the context.
void StockMovementSync::pushWritten(const StockMovement& movement) {
    pushMovement(movement).then(guard_.get(), [](QFuture<bool> done) {
        try {
            done.waitForFinished();
        } catch (const std::exception& e) {
            qCDebug(lcSync).noquote() << QStringLiteral("Inventory sync failed for ") + QLatin1String(kPath) +
                                             QStringLiteral(": ") + failureMessage(e);
        }
    });
}

// Sends one movement through a chain of steps: get a token, post, and after a 401 refresh the
// token and post again. The steps outlive this call, so they capture what they need by value and
// share the promise, which settle fulfils at the end of each path.
QFuture<bool> StockMovementSync::pushMovement(const StockMovement& movement) {
    SyncContext context;
    try {
        context = deps_.contexts.read();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<bool>(std::current_exception());
    }
    // Every push honours the store's backend switch and the https rule.
    if (!context.reachable()) return QtFuture::makeReadyFuture(false);
    // A single movement is the body itself, not a list as in batchBody, and carries neither the
    // product name nor the sync columns.
    const JsonFields payload{{QStringLiteral("id"), movement.id},
                             {QStringLiteral("product_id"), movement.productId},
                             {QStringLiteral("type"), movement.type},
                             {QStringLiteral("quantity"), movement.quantity},
                             {QStringLiteral("note"), movement.note},
                             {QStringLiteral("created_at"), movement.createdAt},
                             {QStringLiteral("store_code"), context.storeCode}};
    const QByteArray body = writeOrdered(payload).toUtf8();
    const QString endpoint = context.endpoint;
    const QString id = movement.id;
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();

    // The common end of all paths. A movement the backend took but that can't be marked gives
    // false, so true means both steps worked. An empty failure text ends the push without a log
    // line.
    auto settle = [this, promise, id](bool taken, const QString& failure) {
        if (taken) {
            try {
                markStockMovementsSynced({id});
            } catch (const std::exception& e) {
                qCDebug(lcSync).noquote() << "Inventory sync failed for " + QLatin1String(kPath) + ": " + errorText(e);
                taken = false;
            }
        } else if (!failure.isEmpty()) {
            qCDebug(lcSync).noquote() << "Inventory sync failed for " + QLatin1String(kPath) + ": " + failure;
        }
        promise->addResult(taken);
        promise->finish();
    };

    auto send = [this, endpoint, body](const QString& bearer) {
        return deps_.api.postJsonText(endpoint, QLatin1String(kPath), body, bearer);
    };
    // One refresh of the token and one retry after a login-required answer.
    auto post = [this, endpoint, send, settle](const QString& token) {
        // The continuation takes the future and not its value, because Qt would skip a value
        // continuation after a failed request and the promise would be left without an answer.
        send(token).then(guard_.get(), [this, endpoint, send, settle](QFuture<QJsonObject> answer) {
            try {
                answer.waitForFinished();
                settle(true, {});
                return;
            } catch (const std::exception& e) {
                // Anything but a 401 ends the push here, including errors without a status, which
                // count as 0; a new token would not help them.
                if (statusOf(e) != 401) {
                    settle(false, failureMessage(e));
                    return;
                }
            }
            deps_.access.refreshBackendAccessToken(endpoint).then(
                guard_.get(), [this, send, settle](QFuture<bool> refreshed) {
                    bool ok = false;
                    try {
                        ok = refreshed.result();
                    } catch (const std::exception&) {}
                    // The refresh answers with a bool alone, so the new token is read from storage
                    // afterwards. A failed refresh or an empty token ends the push as login
                    // required.
                    const QString fresh = deps_.access.storedAuthToken().value_or(QString());
                    if (!ok || fresh.isEmpty()) {
                        settle(false, BackendAccess::kLoginRequired);
                        return;
                    }
                    // The second answer is final: another 401 is settled like any other failure,
                    // so one movement causes at most two posts.
                    send(fresh).then(guard_.get(), [settle](QFuture<QJsonObject> second) {
                        try {
                            second.waitForFinished();
                            settle(true, {});
                        } catch (const std::exception& e) {
                            settle(false, failureMessage(e));
                        }
                    });
                });
        });
    };

    deps_.access.ensureBackendAuthToken(endpoint).then(guard_.get(),
                                                       [settle, post](QFuture<std::optional<QString>> token) {
                                                           std::optional<QString> bearer;
                                                           try {
                                                               bearer = token.result();
                                                           } catch (const std::exception&) {}
                                                           // Without a token the push ends quietly, with no log
                                                           // line, and the row stays unsynced for the batch
                                                           // push.
                                                           if (!bearer || bearer->trimmed().isEmpty()) {
                                                               settle(false, {});
                                                               return;
                                                           }
                                                           post(*bearer);
                                                       });
    return future;
}

}  // namespace qpos
