/*
 * Pulls the backend's user list and merges it into the local users table. syncBackendUsers checks
 * settings and session before any request, then runs a chain of continuations on context_: the
 * list request, finishPull, an optional module refresh, the acknowledgement, and last the result.
 * upsertBackendUsers does the merging: for each user it finds the row to reuse, prefers received
 * values to stored ones and has credentialStatus name the offline sign-in state. The last-sync
 * time in the session links one pull to the next: it is saved once the rows are written, and a
 * pull that is not forced sends it as "since".
 */
#include "services/backend_user_sync.h"

#include <QDebug>
#include <QJsonDocument>
#include <QUrl>

#include "local_db/app_database.h"
#include "models/module_permissions.h"
#include "services/login_service.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_login_replies.h"
#include "utils/app_error.h"
#include "utils/json_util.h"
#include "utils/log_categories.h"
#include "utils/transport_error.h"

namespace qpos {

namespace R = BackendReplies;

namespace {

// Reserved for the built-in administrator: existingRow leaves this id out of its name lookup, and
// upsertBackendUsers skips a received user that carries it.
const QString kAdminId = QStringLiteral("offline-quorvel-admin");
// Compared with a lower-cased user name, so it must itself stay in lower case.
const QString kAdminName = QStringLiteral("quorveladmin");

bool blank(const QString& s) { return s.trimmed().isEmpty(); }

// Anything but an array or object becomes "[]", so the permissions column holds a JSON container
// whatever was sent; a plain string such as "sales" is dropped.
QString jsonText(const QJsonValue& v) {
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    return QStringLiteral("[]");
}

// Turns an empty text into no value, so a date the backend left out is not kept as an empty
// string.
std::optional<QString> optionalText(const QString& t) {
    if (t.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace

BackendUserSync::BackendUserSync(Dependencies deps) : deps_(std::move(deps)) {
    // The struct's defaults do not help when a caller passes an empty function, and both are
    // called later without a check.
    if (!deps_.now) deps_.now = systemNow;
    if (!deps_.uuid) deps_.uuid = newUuidV4;
}

QString BackendUserSync::credentialStatus(const QJsonObject& user, bool active, bool syncEnabled, bool offlineAllowed,
                                          const QString& offlinePassword, const QString& pinHash,
                                          const std::optional<User>& existing) {
    // A stated status wins before any other check, so even an inactive user gets exactly what the
    // backend said.
    const QString stated = R::statedCredentialStatus(user);
    if (!stated.isEmpty()) return stated;
    if (!active || !syncEnabled || !offlineAllowed) return QStringLiteral("online_only");
    if (!offlinePassword.isEmpty()) return QStringLiteral("password_ready");
    if (!pinHash.isEmpty()) return QStringLiteral("pin_ready");
    // Nothing was received, but upsertBackendUsers carries stored hashes over, so they still
    // count. Only a stored "pin_ready" is kept as such: a user who was "online_only" and is
    // allowed again with a stored password becomes "password_ready".
    if (existing && (!blank(existing->password) || !blank(existing->offlineCredentialHash)))
        return existing->credentialStatus == QLatin1String("pin_ready") ? QStringLiteral("pin_ready")
                                                                        : QStringLiteral("password_ready");
    if (existing && !blank(existing->pinHash)) return QStringLiteral("pin_ready");
    return QStringLiteral("missing");
}

// Finds the row a received user should reuse. With a remote id it matches either id column,
// because a row created by an earlier pull uses the remote id as its own id; without one it looks
// for a synced row of that name.
std::optional<User> BackendUserSync::existingRow(const QString& remoteId, const QString& username) {
    auto first = [this](const QString& where, const QVariantList& args) -> std::optional<User> {
        const auto rows = deps_.db.query(QStringLiteral("users"), {}, where, args, {}, 1);
        if (rows.isEmpty()) return std::nullopt;
        return User::fromMap(rows.first());
    };
    const QString lowered = username.toLower();
    std::optional<User> found;
    if (!remoteId.isEmpty())
        found = first(QStringLiteral("remote_user_id = ? OR id = ?"), {remoteId, remoteId});
    else
        found = first(QStringLiteral("LOWER(username) = ? AND source = 'synced'"), {lowered});
    // The fallback by name takes rows of any source. It lets the caller notice a user created on
    // this terminal, and lets a backend user who returns under a new remote id take over the old
    // row.
    if (!found) found = first(QStringLiteral("LOWER(username) = ? AND id <> ?"), {lowered, kAdminId});
    return found;
}

// Merges each user in turn and counts only rows really written; skipped users do not add to the
// answer.
int BackendUserSync::upsertBackendUsers(const QList<QJsonObject>& list) {
    if (list.isEmpty()) return 0;
    // Taken once, so all rows of one batch carry the same sync and update time.
    const QString stamp = isoLocal(deps_.now());
    const QString tenant = deps_.session.getBackendTenantId().value_or(QString());
    const QString store = deps_.session.getBackendStoreId().value_or(QString());

    // Column names, placeholders and later the bound values all follow User::columns(), so a new
    // column needs no change here, but the order must stay the same in all three.
    QStringList cols, marks, updates;
    for (const QString& c : User::columns()) {
        const QString q = SqlRunner::quoteIdentifier(c);
        cols << q;
        marks << QStringLiteral("?");
        // The id is the conflict key and is left out of the update. With columns id and name the
        // statement ends in "DO UPDATE SET name = excluded.name", where excluded is the row that
        // could not be inserted.
        if (c != QLatin1String("id")) updates << QStringLiteral("%1 = excluded.%1").arg(q);
    }
    const QString upsert =
        QStringLiteral("INSERT INTO users (%1) VALUES (%2) ON CONFLICT(id) DO UPDATE SET %3")
            .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), updates.join(QStringLiteral(", ")));

    return deps_.db.transaction([&] {
        int written = 0;
        for (const QJsonObject& u : list) {
            const QString username = R::userName(u);
            const QString remoteId = R::remoteUserId(u);
            // Runs before any lookup, so a received user can reach the administrator neither by
            // name nor by id.
            if (username.isEmpty() || username.toLower() == kAdminName || remoteId == kAdminId) continue;
            const auto existing = existingRow(remoteId, username);
            // A user created on this terminal keeps its row.
            if (existing && existing->source == QLatin1String("local") && blank(existing->remoteUserId)) continue;

            const bool active = R::isUserActive(u);
            const bool syncOn = R::syncEnabled(u);
            const QString roleText = R::firstText(u, {QStringLiteral("role")});
            const QString role = R::mapRole(roleText);
            // The received flag comes first, then the stored one; a user new to this terminal who
            // has no flag is allowed.
            const bool offlineAllowed =
                R::offlineLoginAllowed(u).value_or(existing ? existing->offlineLoginAllowed : true);
            const QString offlinePassword = R::offlinePassword(u);
            const QString pinHash = R::pinHash(u);
            // A role that maps to nothing makes the row inactive, but it is still written, so a
            // user who loses a known role is switched off here as well.
            const bool rowActive = active && syncOn && !role.isEmpty();

            User row;
            // Keeping the existing id makes the upsert hit that row: a row with id "a1" found for
            // remote user "77" stays "a1" and only records "77" as its remote id.
            row.id = existing ? existing->id : (!remoteId.isEmpty() ? remoteId : deps_.uuid());
            const QString name = R::firstText(u, {QStringLiteral("name"), QStringLiteral("full_name")});
            row.name = name.isEmpty() ? username : name;
            row.username = username;
            // A reply without a password hash leaves the stored one in place, so a pull that
            // carries no credentials does not take offline sign-in away. The PIN hash and the
            // offline credential hash below follow the same rule.
            row.password = !offlinePassword.isEmpty() ? offlinePassword : (existing ? existing->password : QString());
            row.role = role;
            // Not read from the backend; only carried over from the existing row.
            row.pin = existing ? existing->pin : std::nullopt;
            row.pinHash = !pinHash.isEmpty() ? pinHash : (existing ? existing->pinHash : QString());
            row.isActive = rowActive;
            row.source = QStringLiteral("synced");
            row.syncStatus = QStringLiteral("synced");
            row.remoteUserId = remoteId;
            const QString ownTenant = R::firstText(u, {QStringLiteral("tenant_id")});
            const QString ownStore = R::firstText(u, {QStringLiteral("store_id")});
            row.tenantId = ownTenant.isEmpty() ? tenant : ownTenant;
            row.storeId = ownStore.isEmpty() ? store : ownStore;
            row.backendRole = roleText;
            // Missing or null permissions reset to "[]"; unlike the modules below, the stored
            // value is not kept.
            row.permissionsJson =
                u.contains(QStringLiteral("permissions")) && !u.value(QStringLiteral("permissions")).isNull()
                    ? jsonText(u.value(QStringLiteral("permissions")))
                    : QStringLiteral("[]");
            // An undefined value means none of the three spellings was sent. Then the stored
            // modules are normalized again, or the defaults are used for a new row.
            const QJsonValue modules = R::firstValue(
                u,
                {QStringLiteral("modules"), QStringLiteral("module_permissions"), QStringLiteral("modulePermissions")});
            row.modulePermissionsJson =
                ModulePermissions::encode(!modules.isUndefined() ? ModulePermissions::normalize(modules.toVariant())
                                          : existing ? ModulePermissions::normalize(existing->modulePermissionsJson)
                                                     : ModulePermissions::defaults());
            row.backendStatus = R::userStatus(u);
            row.syncEnabled = syncOn;
            row.disabledAt = optionalText(R::firstText(u, {QStringLiteral("disabled_at"), QStringLiteral("disabledAt"),
                                                           QStringLiteral("deleted_at"), QStringLiteral("deletedAt")}));
            row.lastSyncedAt = stamp;
            row.backendUpdatedAt = R::updatedAt(u);
            row.offlineLoginAllowed = offlineAllowed;
            // Passes rowActive and not active, so a user without a usable role also ends as
            // "online_only" unless the backend states a status.
            row.credentialStatus =
                credentialStatus(u, rowActive, syncOn, offlineAllowed, offlinePassword, pinHash, existing);
            row.offlineCredentialHash =
                !offlinePassword.isEmpty() ? offlinePassword : (existing ? existing->offlineCredentialHash : QString());
            // The first creation date known for the row stays; the backend's is used only while
            // there is none.
            row.createdAt = existing && existing->createdAt
                                ? existing->createdAt
                                : optionalText(R::firstText(u, {QStringLiteral("created_at")}));
            row.updatedAt = stamp;

            // The user name belongs to one user: a clash with another row skips this one.
            const auto clash =
                deps_.db.query(QStringLiteral("users"), {QStringLiteral("id")},
                               QStringLiteral("LOWER(username) = ? AND id <> ?"), {username.toLower(), row.id}, {}, 1);
            // Can happen when the backend renames a user: the row is found by remote id, but the
            // new name already sits on a row with another id. Only this user is left out and the
            // loop goes on.
            if (!clash.isEmpty()) {
                qCDebug(lcAuth).noquote() << "Backend user skipped: the user name is taken by another local user";
                continue;
            }
            const QVariantMap map = row.toMap();
            QVariantList args;
            args.reserve(User::columns().size());
            for (const QString& c : User::columns()) args << map.value(c);
            deps_.db.execute(upsert, bindableList(args));
            ++written;
        }
        return written;
    });
}

// Unmet conditions are answered with a finished future and no request. Once a request is sent, the
// result arrives through the promise.
QFuture<Result<int>> BackendUserSync::syncBackendUsers(bool forceFull) {
    // A missing backendSyncEnabled function counts as enabled, while a missing endpoint function
    // counts as not configured.
    if (deps_.backendSyncEnabled && !deps_.backendSyncEnabled())
        return QtFuture::makeReadyFuture(
            Result<int>::failure(QStringLiteral("Backend sync is disabled. Enable SaaS Sync in Settings first.")));
    const auto endpoint = deps_.endpoint ? deps_.endpoint() : std::nullopt;
    if (!endpoint) return QtFuture::makeReadyFuture(Result<int>::failure(QStringLiteral("Backend is not configured.")));
    const QString token = deps_.session.getBackendAuthToken().value_or(QString()).trimmed();
    if (token.isEmpty())
        return QtFuture::makeReadyFuture(Result<int>::failure(QStringLiteral("Login required before syncing users.")));

    const QString all = QStringLiteral("api/pos-users");
    QString path = all;
    if (!forceFull) {
        const QString since = deps_.session.getBackendUserLastSyncAt().value_or(QString()).trimmed();
        // The time goes into a query string, so characters such as ":" must be escaped (to "%3A").
        if (!since.isEmpty())
            path = QStringLiteral("api/pos-users/sync?since=") + QString::fromLatin1(QUrl::toPercentEncoding(since));
    }

    // QPromise cannot be copied, but several lambdas need it, so they share it. Each path must add
    // one result and then finish, or the caller's future gets no answer.
    auto promise = std::make_shared<QPromise<Result<int>>>();
    promise->start();
    QFuture<Result<int>> answer = promise->future();
    const QString url = *endpoint;
    auto fail = [promise](const std::exception& e) {
        promise->addResult(
            Result<int>::failure(QStringLiteral("User sync failed: ") + LoginService::cleanBackendError(errorText(e))));
        promise->finish();
    };
    // Handles the reply of either request. The try covers the request's own error, rethrown by
    // result(), and anything finishPull throws while writing rows.
    auto handle = [this, url, token, forceFull, promise, fail](QFuture<QJsonObject> done) {
        try {
            finishPull(url, token, forceFull, done.result(), promise);
        } catch (const std::exception& e) {
            fail(e);
        }
    };
    // Using context_ runs the continuation in that object's thread and drops it once this object
    // is gone, which is what makes capturing "this" possible. Taking the QFuture itself means it
    // also runs after a failed request.
    deps_.api.getJson(url, path, token).then(&context_, [=, this](QFuture<QJsonObject> done) {
        try {
            // Rethrows the request's error, if there was one, so the 404 case can be told apart
            // before the reply is used.
            done.waitForFinished();
        } catch (const std::exception& e) {
            // A backend without the incremental route answers the full list.
            if (path != all && classifyFailure(e).httpStatus() == 404) {
                // Tried only when the first path was the incremental one, and its answer goes to
                // handle, which does not retry, so a pull sends at most two list requests.
                deps_.api.getJson(url, all, token).then(&context_, handle);
                return;
            }
            fail(e);
            return;
        }
        handle(done);
    });
    return answer;
}

void BackendUserSync::finishPull(const QString& endpoint, const QString& token, bool forceFull,
                                 const QJsonObject& reply, const std::shared_ptr<QPromise<Result<int>>>& promise) {
    const int written = upsertBackendUsers(R::userList(reply));
    // Comes after the rows are written: if the upsert throws, the old time stays and the next pull
    // asks for the same changes again.
    deps_.session.saveBackendUserLastSyncAt(isoLocal(deps_.now()));
    // Already finished, so the acknowledgement below takes the same path with or without a module
    // refresh.
    QFuture<void> refreshed = QtFuture::makeReadyFuture();
    if (deps_.refreshModules) {
        try {
            refreshed = deps_.refreshModules(endpoint, token);
        } catch (const std::exception& e) {
            // A throw here leaves the finished future in place, so the pull goes on to its
            // acknowledgement.
            qCDebug(lcAuth).noquote() << "Module refresh failed: " + errorText(e);
        }
    }
    // Takes the future and does not read it, so a failed refresh still leads to the
    // acknowledgement.
    refreshed.then(&context_, [this, endpoint, token, forceFull, promise, written](QFuture<void>) {
        // The members in the order the backend's contract lists them.
        const QByteArray ack =
            writeOrdered(JsonFields{{QStringLiteral("synced_count"), written},
                                    {QStringLiteral("full_sync"), forceFull},
                                    {QStringLiteral("synced_at"), isoLocal(deps_.now())},
                                    {QStringLiteral("device_id"), deps_.session.getOrCreateDeviceId()}})
                .toUtf8();
        // The acknowledgement never fails the pull.
        deps_.api.postJsonText(endpoint, QStringLiteral("api/pos-users/sync-ack"), ack, token)
            .then(&context_, [promise, written](QFuture<QJsonObject> done) {
                try {
                    done.waitForFinished();
                } catch (const std::exception& e) {
                    qCDebug(lcAuth).noquote() << "User sync acknowledgement failed: " + errorText(e);
                }
                // The caller gets its answer only here, after refresh and acknowledgement,
                // although the rows were written long before.
                promise->addResult(Result<int>::success(written));
                promise->finish();
            });
    });
}

}  // namespace qpos
