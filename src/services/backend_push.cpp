/*
 * Turns one local change into one JSON request and boils every outcome down to a bool. The four
 * verb methods funnel into send, which asks target for endpoint and token on each call, so a
 * changed switch or token takes effect at the next push. It then picks the client call and folds
 * failure or cancellation into false. inOrder is independent of that state: it chains arbitrary
 * steps, and because send answers false instead of failing, a refused push does not stop those
 * behind it.
 */
#include "services/backend_push.h"

#include <QObject>
#include <QPromise>
#include <QUrl>
#include <memory>

#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "utils/app_constants.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"

namespace qpos {

BackendPush::BackendPush(Dependencies deps) : deps_(std::move(deps)) {}

std::optional<BackendPush::Target> BackendPush::target() const {
    if (!deps_.access.isBackendSyncEnabled()) return std::nullopt;
    // An unset endpoint function counts as an empty endpoint; calling an empty std::function would
    // throw.
    const QString endpoint =
        AppConstants::normalizeApiEndpoint(deps_.endpoint ? deps_.endpoint().trimmed() : QString());
    if (endpoint.isEmpty()) return std::nullopt;
    const QString token = deps_.access.storedAuthToken().value_or(QString());
    if (token.isEmpty()) return std::nullopt;
    return Target{endpoint, token};
}

// An id "a/b?c" becomes "a%2Fb%3Fc". The encoded bytes are plain ASCII, so fromLatin1 loses
// nothing. send passes paths on unchanged, so callers must encode ids themselves.
QString BackendPush::segment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

QFuture<bool> BackendPush::post(const QString& path, const QJsonObject& body, const QString& what) const {
    return send(Method::Post, path, body, what);
}

QFuture<bool> BackendPush::put(const QString& path, const QJsonObject& body, const QString& what) const {
    return send(Method::Put, path, body, what);
}

QFuture<bool> BackendPush::patch(const QString& path, const QJsonObject& body, const QString& what) const {
    return send(Method::Patch, path, body, what);
}

QFuture<bool> BackendPush::remove(const QString& path, const QString& what) const {
    // The empty body only fills the shared signature; the Delete case does not read it.
    return send(Method::Delete, path, {}, what);
}

QFuture<bool> BackendPush::send(Method method, const QString& path, const QJsonObject& body,
                                const QString& what) const {
    std::optional<Target> to;
    try {
        // A throw while reading the settings leaves `to` empty, so it ends in the same false as a
        // switched-off sync.
        to = target();
    } catch (const std::exception& e) {
        qCDebug(lcSync).noquote() << what << "push skipped:" << errorText(e);
    }
    if (!to) return QtFuture::makeReadyFuture(false);
    QFuture<QJsonObject> request;
    switch (method) {
    case Method::Post: request = deps_.api.postJson(to->endpoint, path, body, to->token); break;
    case Method::Put: request = deps_.api.putJson(to->endpoint, path, body, to->token); break;
    case Method::Patch: request = deps_.api.patchJson(to->endpoint, path, body, to->token); break;
    case Method::Delete: request = deps_.api.deleteJson(to->endpoint, path, to->token); break;
    }
    // One continuation that takes the future, and no failure handler: a
    // request dropped unanswered (the network manager ending at shutdown) is
    // cancelled without a result, which a failure handler would try to read.
    // It answers no, like a failure.
    return request
        .then([what](QFuture<QJsonObject> answer) {
            try {
                // Rethrows the request's stored exception, which is how a failed request reaches
                // the catch. The lambdas capture `what` by copy and not `this`, since the answer
                // can come after this call has returned.
                answer.waitForFinished();
                return true;
            } catch (const std::exception& e) {
                qCDebug(lcSync).noquote() << what << "push failed:"
                                          << AppConstants::safeBackendErrorMessage(errorText(e));
                return false;
            }
        })
        .onCanceled([what] {
            qCDebug(lcSync).noquote() << what << "push dropped before an answer";
            return false;
        });
}

QFuture<void> BackendPush::inOrder(QObject* context, QList<std::function<QFuture<bool>()>> steps) {
    struct Run {
        QPromise<void> promise;
        QList<std::function<QFuture<bool>()>> steps;
    };
    // Shared because QPromise cannot be copied while std::function needs copyable captures. If the
    // last holder goes before finish(), the promise's destructor cancels the future.
    auto run = std::make_shared<Run>();
    run->steps = std::move(steps);
    run->promise.start();
    QFuture<void> done = run->promise.future();
    // Each waiting continuation holds the run; the step function itself only
    // a weak reference, so nothing is kept once the chain ends.
    auto next = std::make_shared<std::function<void(std::shared_ptr<Run>)>>();
    // A strong self-reference would form a cycle and never be freed.
    std::weak_ptr<std::function<void(std::shared_ptr<Run>)>> weakNext = next;
    *next = [context, weakNext](std::shared_ptr<Run> r) {
        if (r->steps.isEmpty()) {
            r->promise.finish();
            return;
        }
        const auto step = r->steps.takeFirst();
        QFuture<bool> answer;
        try {
            // The first step starts inside the inOrder call itself, on the caller's thread; later
            // ones start on the context's thread.
            answer = step();
        } catch (const std::exception& e) {
            qCDebug(lcSync).noquote() << "push step failed:" << errorText(e);
            answer = QtFuture::makeReadyFuture(false);
        }
        auto again = weakNext.lock();
        answer.then(context, [r, again](QFuture<bool> done) {
            try {
                // Only waits out a failure; the bool is not read. With three steps where the
                // second answers false, the third still runs.
                done.waitForFinished();
            } catch (const std::exception&) {}
            if (again) (*again)(r);
        });
    };
    (*next)(run);
    return done;
}

}  // namespace qpos
