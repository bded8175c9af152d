/*
 * Helpers around a backend push: sending with one token renewal, and turning refusals into errors
 * with readable text. withOneRefresh sends, and on a 401 asks for a new token and sends once more,
 * delivering the outcome through a single promise. assertAccepted inspects an answer that arrived
 * successfully but may still list refused records, and throws with the text failureMessage builds
 * from the first usable detail.
 */
#include "services/sync/sync_push_request.h"

#include <QJsonArray>
#include <QObject>
#include <QPromise>
#include <memory>

#include "services/sync/backend_access.h"
#include "utils/app_constants.h"
#include "utils/app_error.h"
#include "utils/lenient.h"

namespace qpos::SyncPushRequest {

QString safeMessage(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppError*>(&e)) return AppConstants::safeBackendErrorMessage(app->message());
    return AppConstants::safeBackendErrorMessage(errorText(e));
}

// Exceptions other than AppError give 0, so withOneRefresh never takes them for a 401.
int statusOf(const std::exception& e) {
    auto* app = dynamic_cast<const AppError*>(&e);
    return app ? app->httpStatus() : 0;
}

// `access` is captured by reference in the continuations, so it must outlive the request. `send`
// may be called twice and must build its request from the token it is given.
QFuture<QJsonObject> withOneRefresh(BackendAccess& access, QObject* context, const QString& endpoint,
                                    const QString& token,
                                    std::function<QFuture<QJsonObject>(const QString& token)> send) {
    auto promise = std::make_shared<QPromise<QJsonObject>>();
    promise->start();
    QFuture<QJsonObject> future = promise->future();
    // Copies an outcome, result or exception, into the promise and finishes it. Each path must
    // finish the promise exactly once, or the caller's future stays pending.
    auto settle = [promise](QFuture<QJsonObject> answer) {
        try {
            promise->addResult(answer.result());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    QFuture<QJsonObject> first;
    // `send` may throw before it returns a future; the caller then still gets the failure through
    // the returned future, not as a direct throw.
    try {
        first = send(token);
    } catch (...) {
        promise->setException(std::current_exception());
        promise->finish();
        return future;
    }
    // The continuation takes the future itself, not its result, so it also runs when the request
    // failed. It runs in the thread of `context`.
    first.then(context, [&access, context, endpoint, token, send, promise, settle](QFuture<QJsonObject> answer) {
        try {
            // The future is already finished, so this does not block; it only rethrows a stored
            // failure, which leads to the status check below.
            answer.waitForFinished();
            settle(answer);
            return;
        } catch (const std::exception& e) {
            if (statusOf(e) != 401) {
                settle(answer);
                return;
            }
        } catch (...) {
            settle(answer);
            return;
        }
        access.refreshRejectedToken(endpoint, token)
            .then(context, [&access, send, promise, settle, answer](QFuture<bool> refreshed) {
                bool ok = false;
                try {
                    ok = refreshed.result();
                } catch (...) {}
                // A refresh that failed, threw or left no stored token ends with the first answer,
                // so the caller sees the original 401 and not the refresh error.
                const QString fresh = ok ? access.storedAuthToken().value_or(QString()) : QString();
                if (fresh.isEmpty()) {
                    settle(answer);
                    return;
                }
                try {
                    // The second answer is passed on whatever it is. Another 401 does not start a
                    // new refresh, which rules out a loop.
                    send(fresh).then([settle](QFuture<QJsonObject> second) { settle(second); });
                } catch (...) {
                    promise->setException(std::current_exception());
                    promise->finish();
                }
            });
    });
    return future;
}

// An array is reduced to its first element, also when nested. A detail with table "sales", id "7"
// and no message gives "sales - 7 - Record rejected"; an empty array or a non-object gives the
// general sentence.
QString failureMessage(const QJsonValue& detail) {
    if (detail.isArray() && !detail.toArray().isEmpty()) return failureMessage(detail.toArray().first());
    if (!detail.isObject()) return QStringLiteral("Backend rejected one or more records.");
    const QJsonObject o = detail.toObject();
    QStringList parts;
    const QString table = jsonValueText(o.value(QStringLiteral("table"))).trimmed();
    const QString id = jsonValueText(o.value(QStringLiteral("id"))).trimmed();
    QString message = jsonValueText(o.value(QStringLiteral("message"))).trimmed();
    if (!table.isEmpty()) parts << table;
    if (!id.isEmpty()) parts << id;
    parts << (message.isEmpty() ? QStringLiteral("Record rejected") : message);
    return parts.join(QStringLiteral(" - "));
}

// The lists are looked for inside `data` when that is an object, else at the top level. An entry
// in `failed_records` takes precedence as the reported culprit over anything in `rejected`.
void assertAccepted(const QJsonObject& response, const QString& what) {
    const QJsonObject answer = response.value(QStringLiteral("data")).isObject()
                                   ? response.value(QStringLiteral("data")).toObject()
                                   : response;
    const QJsonValue failedValue = answer.value(QStringLiteral("failed_records"));
    const QJsonArray failed = failedValue.isArray() ? failedValue.toArray() : QJsonArray();
    bool refused = !failed.isEmpty();
    QJsonValue culprit = refused ? failed.first() : QJsonValue(QJsonValue::Undefined);
    const QJsonValue rejectedValue = answer.value(QStringLiteral("rejected"));
    if (rejectedValue.isObject()) {
        const QJsonObject rejected = rejectedValue.toObject();
        bool haveListCulprit = refused;
        for (auto it = rejected.begin(); it != rejected.end(); ++it) {
            const QJsonValue v = it.value();
            // An empty list or a null under a key means nothing was refused there.
            const bool counts = v.isArray() ? !v.toArray().isEmpty() : !(v.isNull() || v.isUndefined());
            if (!counts) continue;
            refused = true;
            // Only the first non-empty list supplies the detail. With `rejected` holding an empty
            // "items" and a "sales" list whose first entry has just id "7", the error ends in
            // "failed. 7 - Record rejected". Without any list the culprit stays undefined and the
            // general sentence is used.
            if (!haveListCulprit && v.isArray()) {
                culprit = v;
                haveListCulprit = true;
            }
        }
    }
    if (!refused) return;
    throw AppError::format(what + QStringLiteral(" failed. ") + failureMessage(culprit));
}

}  // namespace qpos::SyncPushRequest
