#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>

class QObject;

namespace qpos {

class BackendAccess;

// The pieces every push on the generic sync path shares.
namespace SyncPushRequest {

// A request sent with `token`; when the backend answers 401 the token is
// refreshed (once, shared with any other push refused at the same time) and
// the request repeated once with the new token. Fails with the first
// request's error when no new token comes, else with the repeat's error.
// `send` is called on `context`'s thread.
QFuture<QJsonObject> withOneRefresh(BackendAccess& access, QObject* context, const QString& endpoint,
                                    const QString& token,
                                    std::function<QFuture<QJsonObject>(const QString& token)> send);

// Whether the backend took every record of a push: the answer (or its
// `data` object) has no entry in `failed_records` and no value of `rejected`
// that is a non-empty list or any other non-null value. Otherwise fails
// with a format error "<what> failed. <detail>".
void assertAccepted(const QJsonObject& answer, const QString& what);

// The detail of a refused record: a list gives its first entry's; an object
// joins its `table`, `id` (each when not empty) and trimmed `message`
// ("Record rejected" when blank) with " - "; anything else is "Backend
// rejected one or more records.".
QString failureMessage(const QJsonValue& detail);

// The user message of a failure (AppConstants::safeBackendErrorMessage).
QString safeMessage(const std::exception& e);
// The HTTP status of a failure, 0 when it had none.
int statusOf(const std::exception& e);

}  // namespace SyncPushRequest

}  // namespace qpos
