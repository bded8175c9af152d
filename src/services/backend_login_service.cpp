/*
 * Signs a user in at the backend, pairs a terminal by sync code, refreshes an account's access,
 * and stores the outcome in the local users and settings tables and the session. The flows are
 * chains of futures whose continuations run on context_, so a step starts after the one before it
 * has stored its part. Sign-in saves the tokens, the user row, the sync context, the modules, the
 * device session, the snapshot and at last the user id; pairing shares many of these steps. The
 * order matters, since later steps read the saved token, settings and user row.
 */
#include "services/backend_login_service.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>

#include "local_db/app_database.h"
#include "models/store_settings.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"
#include "services/backend_user_sync.h"
#include "services/login_service.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_login_replies.h"
#include "utils/app_constants.h"
#include "utils/app_error.h"
#include "utils/json_util.h"
#include "utils/log_categories.h"
#include "utils/transport_error.h"
#include "utils/worker.h"

namespace qpos {

namespace R = BackendReplies;

// Goes out as app_version with the device registrations and the sync-code request, and into the
// saved device configuration.
const QString BackendLoginService::kAppVersion = QStringLiteral("Quorvel POS");
const QString BackendLoginService::kPlatform = QStringLiteral("windows");

namespace {

const QString kUsers = QStringLiteral("users");
// Sent as store_code with both login requests. It is not the sync group, which openDeviceSession()
// takes from the settings.
const QString kStoreCode = QStringLiteral("MAIN");
const QString kNotAuthorized = QStringLiteral("This device is not authorized. Please contact your administrator.");

// Finishes once `done` has, from a later turn of `context`'s event loop
// (never, once `context` is gone): what follows does not add up with the
// step that finished `done` into one long turn. A failure is handed on.
QFuture<void> onLaterTurn(QFuture<void> done, QObject* context) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> handed = promise->future();
    QPointer<QObject> guard(context);
    // This continuation runs wherever `done` finishes; the queued call moves the rest to the
    // thread of `context` and to a later turn. The promise is held by a shared pointer because a
    // QPromise cannot be copied, and it has to live until the queued call has run.
    done.then([promise, guard](QFuture<void> finished) {
        if (!guard) return;
        QMetaObject::invokeMethod(
            guard.data(),
            [promise, finished]() mutable {
                try {
                    finished.waitForFinished();  // rethrows its failure
                } catch (...) {
                    promise->setException(std::current_exception());
                }
                // Needed after a failure too: setException() stores the error, but the
                // continuations on `handed` start only with finish().
                promise->finish();
            },
            Qt::QueuedConnection);
    });
    return handed;
}

template <typename T>
QFuture<T> ready(T value) {
    return QtFuture::makeReadyFuture(std::move(value));
}

// The future of `start()`: a failure it throws at once arrives as the future's failure.
template <typename T, typename Start>
QFuture<T> started(Start&& start) {
    // Without this, an exception thrown before any future exists would leave the caller's chain
    // and miss the continuation that handles failures.
    try {
        return start();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<T>(std::current_exception());
    }
}

QByteArray ordered(const JsonFields& fields) { return writeOrdered(fields).toUtf8(); }

QVariantList permissionsList(const QJsonValue& v) {
    // A single object becomes a list with one entry; text, a number or a missing value gives an
    // empty list.
    if (v.isArray()) return v.toArray().toVariantList();
    if (v.isObject()) return {v.toObject().toVariantMap()};
    return {};
}

QString jsonText(const QJsonValue& v, const QString& fallback) {
    // Only lists and objects are turned into text. Anything else gives the fallback, which is "[]"
    // for a copy made at sign-in or pairing and the text already stored in applyAccountAccess().
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    return fallback;
}

QString roleOf(const QJsonObject& user) {
    const QString text = R::firstText(user, {QStringLiteral("role")});
    // A user without a role counts as a cashier. A role that is present but unknown passes through
    // here and is refused by the callers, when mapRole() answers with an empty text.
    return text.isEmpty() ? QStringLiteral("cashier") : text;
}

bool containsBoth(const QString& t, const char* a, const char* b) {
    return t.contains(QLatin1String(a)) && t.contains(QLatin1String(b));
}

}  // namespace

BackendLoginService::BackendLoginService(Dependencies deps) : deps_(std::move(deps)) {
    // An absent clock or id source gets the real one, so the other methods can use them without a
    // check.
    if (!deps_.now) deps_.now = systemNow;
    if (!deps_.uuid) deps_.uuid = newUuidV4;
}

BackendLoginService::~BackendLoginService() = default;

QString BackendLoginService::normalizeApiEndpoint(const QString& raw) const {
    return AppConstants::normalizeApiEndpoint(raw);
}

// ---------------------------------------------------------------- tokens

void BackendLoginService::saveTokens(const QJsonObject& reply) {
    const QString access = R::findToken(reply);
    // Without an access token nothing is saved, not even a refresh token. A reply that lacks a
    // refresh token leaves the saved one in place; sign-in and pairing therefore clear the old
    // tokens before they come here.
    if (access.isEmpty()) return;
    deps_.session.saveBackendAuthToken(access);
    const QString refresh = R::findRefreshToken(reply);
    if (!refresh.isEmpty()) deps_.session.saveBackendRefreshToken(refresh);
}

QFuture<Result<void>> BackendLoginService::ensureBackendAuthToken(const QString& endpoint, const QString& password,
                                                                  const QString& username) {
    // A saved token is taken as it is, without asking the backend whether it is still accepted.
    if (!deps_.session.getBackendAuthToken().value_or(QString()).trimmed().isEmpty())
        return ready(Result<void>::success());
    auto failed = [](const std::exception& e) {
        return Result<void>::failure(QStringLiteral("Backend token login failed: ") +
                                     LoginService::cleanBackendError(errorText(e)));
    };
    // Both ways to fail, a throw at once and a failed future, end in the same kind of failure
    // text, so a caller tests the Result and needs no catch for them. The continuation takes the
    // QFuture and not the reply, because one that takes the value is skipped when the future has
    // failed.
    try {
        return deps_.api
            .postJsonText(endpoint, QStringLiteral("api/auth/login"),
                          ordered({{QStringLiteral("username"), username.trimmed()},
                                   {QStringLiteral("password"), password.trimmed()},
                                   {QStringLiteral("store_code"), kStoreCode}}))
            .then(&context_, [this, failed](QFuture<QJsonObject> done) {
                try {
                    const QJsonObject reply = done.result();
                    if (R::findToken(reply).isEmpty())
                        return Result<void>::failure(QStringLiteral("Backend login did not return a bearer token."));
                    saveTokens(reply);
                    return Result<void>::success();
                } catch (const std::exception& e) {
                    return failed(e);
                }
            });
    } catch (const std::exception& e) {
        return ready(failed(e));
    }
}

QFuture<std::optional<QJsonObject>> BackendLoginService::userMapOrMe(const QString& endpoint, const QJsonObject& reply,
                                                                     const QString& token) {
    // A user in the reply saves a request. With neither a user nor a token there is nothing to
    // look up with, and the empty answer makes the caller refuse the account.
    if (auto user = R::extractUserMap(reply)) return ready(user);
    if (token.isEmpty()) return ready(std::optional<QJsonObject>());
    auto lookedUp = [](QFuture<QJsonObject> done) -> std::optional<QJsonObject> {
        try {
            const QJsonObject me = done.result();
            // The answer is tried from the most to the least specific form: the map that
            // extractUserMap() finds, then the object under "data", then the whole object as the
            // user itself. A failed look-up gives the same empty answer as having no token.
            if (auto user = R::extractUserMap(me)) return user;
            const QJsonValue data = me.value(QStringLiteral("data"));
            if (data.isObject()) return data.toObject();
            return me;
        } catch (const std::exception& e) {
            qCDebug(lcAuth).noquote() << "Backend user look-up failed: " + errorText(e);
            return std::nullopt;
        }
    };
    return started<QJsonObject>([&] { return deps_.api.getJson(endpoint, QStringLiteral("api/auth/me"), token); })
        .then(&context_, lookedUp);
}

// ---------------------------------------------------------------- users

std::optional<User> BackendLoginService::findExistingBackendUser(const QString& remoteId, const QString& username) {
    auto first = [this](const QString& where, const QVariantList& args) -> std::optional<User> {
        const auto rows = deps_.db.query(kUsers, {}, where, args, {}, 1);
        if (rows.isEmpty()) return std::nullopt;
        return User::fromMap(rows.first());
    };
    std::optional<User> found;
    // The remote id is compared with id as well, because a copy made without an earlier local row
    // uses the remote id as its own. It goes before the name, so a user who was renamed at the
    // backend keeps the same local row.
    if (!remoteId.isEmpty()) found = first(QStringLiteral("remote_user_id = ? OR id = ?"), {remoteId, remoteId});
    // The name look-up leaves out the row with kAdminId, so a backend account of the same name is
    // not merged into it. Such an account then gets an id of its own, and writeUser() refuses it
    // because the name is taken.
    if (!found)
        found = first(QStringLiteral("LOWER(username) = ? AND id <> ?"),
                      {username.trimmed().toLower(), QString::fromLatin1(UserRepository::kAdminId)});
    return found;
}

void BackendLoginService::writeUser(const User& user) {
    // The user name belongs to one user: another row holding it refuses this one.
    const auto clash = deps_.db.query(kUsers, {QStringLiteral("id")}, QStringLiteral("LOWER(username) = ? AND id <> ?"),
                                      {user.username.trimmed().toLower(), user.id}, {}, 1);
    if (!clash.isEmpty())
        throw AppError::state(QStringLiteral("This user name belongs to another user on this terminal."));
    QStringList cols, marks, updates;
    QVariantList args;
    const QVariantMap row = user.toMap();
    // One loop fills the names, the marks and the values, so they stay in step. The id is left out
    // of the updates because it is the key on which the conflict is found.
    for (const QString& c : User::columns()) {
        const QString q = SqlRunner::quoteIdentifier(c);
        cols << q;
        marks << QStringLiteral("?");
        if (c != QLatin1String("id")) updates << QStringLiteral("%1 = excluded.%1").arg(q);
        args << row.value(c);
    }
    // An existing row is changed in place and not deleted and inserted again. Every column but id
    // is overwritten, so the caller must pass a complete User: a field left at its default
    // replaces the stored value.
    deps_.db.transaction([&] {
        deps_.db.execute(QStringLiteral("INSERT INTO users (%1) VALUES (%2) ON CONFLICT(id) DO UPDATE SET %3")
                             .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                                  updates.join(QStringLiteral(", "))),
                         bindableList(args));
    });
}

// ---------------------------------------------------------------- sign-in

QFuture<QJsonObject> BackendLoginService::postSignIn(const QString& endpoint, const QString& username,
                                                     const QString& password) {
    // Another account's tokens never outlive a new sign-in.
    deps_.session.clearBackendAuthState();
    // The old tokens are gone before the request leaves, so a sign-in that is refused or gets no
    // answer ends without saved tokens.
    return deps_.api.postJsonText(endpoint, QStringLiteral("api/auth/login"),
                                  ordered({{QStringLiteral("username"), username.trimmed()},
                                           {QStringLiteral("password"), password.trimmed()},
                                           {QStringLiteral("store_code"), kStoreCode}}));
}

QFuture<BackendLoginService::Credentials> BackendLoginService::freshCredentials(const QString& password) {
    auto promise = std::make_shared<QPromise<Credentials>>();
    promise->start();
    QFuture<Credentials> future = promise->future();
    // Read on the caller's thread, so the worker gets a plain number and a copy of the password
    // and touches neither deps_ nor this object.
    const int iterations = deps_.users.hasher().writeIterations();
    runOnWorker(
        &context_, QStringLiteral("Backend sign-in credentials"),
        [password, iterations] {
            const CredentialHasher hasher(iterations);
            return Credentials{hasher.hashPassword(password), hasher.hashPassword(password)};
        },
        [promise](Credentials made) {
            promise->addResult(std::move(made));
            promise->finish();
        },
        [promise](const QString& text) {
            // The worker reports a failure as text. It is made an exception again so that the
            // sign-in's future fails in the same way as for a failed request.
            promise->setException(std::make_exception_ptr(AppError::plain(text)));
            promise->finish();
        });
    return future;
}

QFuture<Result<User>> BackendLoginService::loginAsync(const QString& endpoint, const QString& username,
                                                      const QString& password,
                                                      std::shared_ptr<const CredentialHasher> hasher) {
    // The saved copy's two fresh credentials: prepared beforehand, else
    // worked out on a worker while the request is on its way.
    QFuture<Credentials> credentials =
        hasher ? ready(Credentials{hasher->hashPassword(password), hasher->hashPassword(password)})
               : freshCredentials(password);
    // Hashing on the worker and the request overlap, and the inner then() waits for whichever ends
    // last. Both continuations take plain values: if the request or the hashing fails,
    // signInWithReply() does not run and the failure passes through unwrap() to the caller.
    return postSignIn(endpoint, username, password)
        .then(&context_,
              [this, endpoint, username, password, credentials](const QJsonObject& reply) mutable {
                  return credentials
                      .then(&context_,
                            [this, endpoint, username, password, reply](const Credentials& made) {
                                return signInWithReply(endpoint, username, password, reply, made);
                            })
                      .unwrap();
              })
        .unwrap();
}

QFuture<Result<User>> BackendLoginService::signInWithReply(const QString& endpoint, const QString& username,
                                                           const QString& password, const QJsonObject& reply,
                                                           const Credentials& credentials) {
    const QString token = R::findToken(reply);
    // Saved before the user is looked up, because later steps read the token from the session:
    // ensureBackendAuthToken() finds it there and sends no second login.
    deps_.session.inOneWrite([&] { saveTokens(reply); });
    return userMapOrMe(endpoint, reply, token)
        .then(&context_,
              [this, endpoint, username, password, reply, credentials,
               token](const std::optional<QJsonObject>& userMap) -> QFuture<Result<User>> {
                  if (!userMap) return ready(Result<User>::failure(QStringLiteral("Invalid backend login response")));
                  // Two roles are kept. This one is the backend's own word and stays empty when
                  // the user map has none; `role` is the local role mapped from it. Since a
                  // missing role becomes "cashier" before the mapping, an empty `role` means one
                  // that this terminal does not support.
                  const QString backendRoleText = R::firstText(*userMap, {QStringLiteral("role")});
                  const QString role = R::mapRole(roleOf(*userMap));
                  if (role.isEmpty())
                      return ready(Result<User>::failure(
                          QStringLiteral("Backend user role is not supported on this POS device.")));
                  if (!R::isUserActive(*userMap))
                      return ready(Result<User>::failure(QStringLiteral("This backend user is disabled by admin.")));

                  const QString remoteId = R::remoteUserId(*userMap);
                  const auto existing = findExistingBackendUser(remoteId, username);
                  const QString entered = username.trimmed();
                  const QString stamp = now();

                  User copy;
                  // An existing row keeps its id, so whatever refers to it still fits. A new row
                  // takes the remote id, and a generated one only if the backend sent none. A user
                  // with local id "a1" and remote id "42" stays "a1"; without a local row the id
                  // becomes "42".
                  copy.id = existing ? existing->id : (!remoteId.isEmpty() ? remoteId : deps_.uuid());
                  const QString name = R::firstText(*userMap, {QStringLiteral("name")});
                  const QString ownName = R::firstText(*userMap, {QStringLiteral("username")});
                  copy.name = name.isEmpty() ? entered : name;
                  // The backend's spelling wins over the typed one: a sign-in as "ann" that is
                  // answered with "Ann" is stored as "Ann". The typed name fills in when the user
                  // map has no username.
                  copy.username = ownName.isEmpty() ? entered : ownName;
                  copy.password = credentials.password;
                  copy.role = role;
                  // No PIN is taken from the reply here, so the PIN and its hash carry over from
                  // the existing row. Left unset, they would be wiped, because writeUser()
                  // overwrites the stored columns.
                  copy.pin = existing ? existing->pin : std::nullopt;
                  copy.pinHash = existing ? existing->pinHash : QString();
                  copy.isActive = true;
                  copy.source = QStringLiteral("synced");
                  copy.syncStatus = QStringLiteral("synced");
                  copy.remoteUserId = remoteId;
                  copy.tenantId = R::extractString(reply, {QStringLiteral("tenant_id"), QStringLiteral("tenant.id"),
                                                           QStringLiteral("data.tenant_id")});
                  copy.storeId = R::extractString(
                      reply, {QStringLiteral("store_id"), QStringLiteral("store.id"), QStringLiteral("data.store_id")});
                  copy.backendRole = backendRoleText;
                  // The user's own permissions go before those at the top level of the reply. If
                  // the value chosen is neither a list nor an object, the stored text is "[]".
                  const QJsonValue ownPermissions = R::firstValue(*userMap, {QStringLiteral("permissions")});
                  copy.permissionsJson = jsonText(
                      ownPermissions.isUndefined() ? reply.value(QStringLiteral("permissions")) : ownPermissions,
                      QStringLiteral("[]"));
                  copy.modulePermissionsJson = ModulePermissions::encode(
                      R::modulePermissions(reply, userMap, existing ? existing->modulePermissionsJson : QString()));
                  copy.backendStatus = R::userStatus(*userMap);
                  copy.syncEnabled = true;
                  copy.lastSyncedAt = stamp;
                  copy.backendUpdatedAt = R::updatedAt(*userMap);
                  // Three levels decide: what the backend says now, else what the existing row
                  // allows, else true for a user who is new on this terminal.
                  copy.offlineLoginAllowed =
                      R::offlineLoginAllowed(*userMap).value_or(existing ? existing->offlineLoginAllowed : true);
                  copy.credentialStatus = QStringLiteral("password_ready");
                  copy.offlineCredentialHash = credentials.offline;
                  // A repeated sign-in keeps the first time; the stamp is used for a new row or
                  // for an old one without a time.
                  copy.createdAt =
                      existing && existing->createdAt ? existing->createdAt : std::optional<QString>(stamp);
                  copy.updatedAt = stamp;
                  writeUser(copy);

                  // Has to come before openDeviceSession(), which reads its sync group from the
                  // settings that this step writes. The tokens were saved earlier, so this call
                  // deals with the context, the modules and the account state.
                  deps_.session.inOneWrite([&] { applyBackendSyncContext(endpoint, token, reply, copy); });
                  const QString storeName = R::firstText(*userMap, {QStringLiteral("store_name")});
                  // The refresh updates the user's row in place, so it must follow writeUser(). It
                  // logs a failed request and finishes normally, so the device session is opened
                  // whether or not newer modules arrived.
                  return refreshModulePermissionsFromBackend(endpoint, token, copy)
                      .then(&context_, [this, endpoint, password, role, username,
                                        token] { return openDeviceSession(endpoint, password, role, username, token); })
                      .unwrap()
                      .then(&context_,
                            [this, endpoint, token, existing, copy,
                             storeName](const Result<void>& session) -> QFuture<Result<User>> {
                                // The user's row has already been changed by now, so it must be
                                // undone by hand: an existing user gets the row read before this
                                // sign-in, and a newly created one is deleted.
                                if (!session.isSuccess()) {
                                    // A refused device session leaves no trace of this sign-in.
                                    if (existing)
                                        writeUser(*existing);
                                    else
                                        deps_.db.remove(kUsers, QStringLiteral("id = ?"), {copy.id});
                                    deps_.session.clearSession();
                                    return ready(Result<User>::failure(session.message()));
                                }
                                // Without an importer the chain goes on from a finished future. An
                                // importer that throws at once is turned into a failed one; either
                                // kind of failure skips the last step, so the user id is not saved
                                // and the sign-in's future fails.
                                QFuture<void> imported = QtFuture::makeReadyFuture();
                                if (deps_.importSnapshot)
                                    imported = started<void>([&] {
                                        return deps_.importSnapshot(
                                            endpoint, token,
                                            storeName.isEmpty() ? std::nullopt : std::optional<QString>(storeName));
                                    });
                                // The snapshot is stored on a turn of its own.
                                return onLaterTurn(imported, &context_).then(&context_, [this, copy] {
                                    // The user list follows in the background; its answer changes nothing here.
                                    syncBackendUsers(false);
                                    deps_.session.saveUserId(copy.id);
                                    // Read again because the module refresh may have written newer
                                    // modules and a newer sync time to the row than `copy` holds.
                                    // If the row is not found, `copy` is the answer.
                                    const auto stored = deps_.users.findById(copy.id);
                                    return Result<User>::success(stored ? *stored : copy);
                                });
                            })
                      .unwrap();
              })
        .unwrap();
}

bool BackendLoginService::isSyncGroupSetupPending(const QString& message) const {
    // Such answers mean that the sync group, or the device's place in it, is not set up yet.
    // openDeviceSession() counts them as success, so they do not block a sign-in. The phrases are
    // lower case because they are compared with the lowered message; "Sync group ABC not found"
    // matches through its two parts.
    const QString t = message.toLower();
    return t.contains(QLatin1String("invalid sync_group_key")) || t.contains(QLatin1String("invalid_sync_group_key")) ||
           containsBoth(t, "sync group", "not found") || containsBoth(t, "device", "not joined") ||
           containsBoth(t, "device", "not registered");
}

QFuture<Result<void>> BackendLoginService::openDeviceSession(const QString& endpoint, const QString& storedPassword,
                                                             const QString& role, const QString& username,
                                                             const QString& accessToken) {
    const QString group =
        UserRepository::stringValue(deps_.users.localSettings().value(QStringLiteral("sync_group_key")))
            .trimmed()
            .toUpper();
    // A terminal without a sync group has no device session to open, and the sign-in goes on
    // without a request.
    if (group.isEmpty()) return ready(Result<void>::success());
    auto registered = [this](QFuture<QJsonObject> done) {
        try {
            const QJsonObject reply = done.result();
            const QJsonValue session = reply.value(QStringLiteral("session"));
            // A registration that is answered without a "session" object still counts as a
            // success; the saved backend session is then left as it is.
            if (session.isObject()) {
                const QJsonObject s = session.toObject();
                deps_.session.saveBackendSession(R::text(s.value(QStringLiteral("session_token"))),
                                                 R::text(s.value(QStringLiteral("expires_at"))));
            }
            return Result<void>::success();
        } catch (const std::exception& e) {
            const QString t = errorText(e);
            const QString lower = t.toLower();
            // Tested before the set-up answers, which count as success: an account in use on
            // another device must not slip through as one of them. The code in capitals is looked
            // for in the untouched text, the phrases in the lowered copy.
            if (lower.contains(QLatin1String("already logged in")) || lower.contains(QLatin1String("already active")) ||
                t.contains(QLatin1String("ACCOUNT_ALREADY_ACTIVE")))
                return Result<void>::failure(QStringLiteral(
                    "This account is already registered to another device. Contact your administrator."));
            if (isSyncGroupSetupPending(lower)) return Result<void>::success();
            return Result<void>::failure(QStringLiteral("Device session failed: ") +
                                         LoginService::cleanBackendError(t));
        }
    };
    // After signInWithReply() has saved a token this answers at once. The extra login is for a
    // reply that carried a user but no token.
    return ensureBackendAuthToken(endpoint, storedPassword, username)
        .then(&context_,
              [this, endpoint, storedPassword, role, username, accessToken, group,
               registered](const Result<void>& token) -> QFuture<Result<void>> {
                  if (!token.isSuccess()) return ready(token);
                  // The token of the current sign-in goes before the saved one. The saved one
                  // serves when the reply had none and ensureBackendAuthToken() has just fetched
                  // it.
                  const QString bearer = !accessToken.trimmed().isEmpty()
                                             ? accessToken
                                             : deps_.session.getBackendAuthToken().value_or(QString());
                  const QString deviceRole = role.toLower();
                  return started<QJsonObject>([&] {
                             return deps_.api.postJsonText(
                                 endpoint, QStringLiteral("api/devices/register"),
                                 ordered({{QStringLiteral("sync_group_key"), group},
                                          {QStringLiteral("username"), username.trimmed()},
                                          {QStringLiteral("password"), storedPassword.trimmed()},
                                          {QStringLiteral("device_id"), deps_.session.getOrCreateDeviceId()},
                                          {QStringLiteral("device_name"), deps_.session.getDeviceName()},
                                          {QStringLiteral("device_role"), deviceRole},
                                          {QStringLiteral("device_type"), deviceRole},
                                          {QStringLiteral("platform"), kPlatform},
                                          {QStringLiteral("app_version"), kAppVersion}}),
                                 bearer);
                         })
                      .then(&context_, registered);
              })
        .unwrap();
}

void BackendLoginService::logout(const QString& endpoint, const QString& syncGroupKey, const QString& username,
                                 const QString& deviceId, const QString& sessionToken, const QString& accessToken) {
    // Told without waiting: the local session ends whatever the backend says.
    deps_.api
        .postJsonText(endpoint, QStringLiteral("api/auth/logout"),
                      ordered({{QStringLiteral("sync_group_key"), syncGroupKey},
                               {QStringLiteral("username"), username},
                               {QStringLiteral("device_id"), deviceId},
                               {QStringLiteral("session_token"), sessionToken}}),
                      accessToken)
        .then(&context_, [](QFuture<QJsonObject> done) {
            try {
                // Does not block, since the future has finished by the time a continuation runs.
                // It is called to rethrow a stored failure, which would otherwise go unseen.
                done.waitForFinished();
            } catch (const std::exception& e) {
                qCDebug(lcAuth).noquote() << "Backend logout failed: " + errorText(e);
            }
        });
}

QFuture<bool> BackendLoginService::sendDeviceHeartbeat(const User& user) {
    // Without a heartbeat hook the answer is true, so a setup that sends no heartbeat does not
    // look like one that fails.
    if (deps_.heartbeat) return deps_.heartbeat(user);
    return QtFuture::makeReadyFuture(true);
}

QFuture<Result<int>> BackendLoginService::syncBackendUsers(bool forceFull) {
    return deps_.userSync.syncBackendUsers(forceFull);
}

// ---------------------------------------------------------------- account access

QString BackendLoginService::accountCacheKey(const std::optional<User>& user, const QJsonObject& reply) {
    // The stored user's value wins; the reply fills in when that value is blank.
    auto part = [](const QString& own, const QString& fromReply) {
        return own.trimmed().isEmpty() ? fromReply.trimmed() : own.trimmed();
    };
    const QString tenant = part(user ? user->tenantId : QString(),
                                R::extractString(reply, {QStringLiteral("tenant_id"), QStringLiteral("tenantId")}));
    const QString store = part(user ? user->storeId : QString(),
                               R::extractString(reply, {QStringLiteral("store_id"), QStringLiteral("storeId")}));
    // The user part is the remote id, else the local id, else the id named in the reply.
    QString userPart = user ? user->remoteUserId.trimmed() : QString();
    if (userPart.isEmpty() && user) userPart = user->id.trimmed();
    if (userPart.isEmpty()) userPart = R::extractString(reply, {QStringLiteral("user_id"), QStringLiteral("userId")});
    QStringList parts;
    // Blank parts are dropped together with their separator: tenant "t1", store "s2" and user "42"
    // give "t1|s2|42", and without a store the key is "t1|42". If nothing is known, the key is
    // empty.
    for (const QString& p : {tenant, store, userPart})
        if (!p.isEmpty()) parts << p;
    return parts.join(QLatin1Char('|'));
}

void BackendLoginService::saveAccountAccessMetadata(const std::optional<User>& user,
                                                    std::optional<bool> deviceAuthorized, const ModuleMap& modules,
                                                    const QJsonObject& reply) {
    AccountAccessCacheEntry entry;
    entry.cacheKey = accountCacheKey(user, reply);
    // The test asks whether a value was given, not whether it is true, so a caller's explicit
    // false is kept and not looked up again. If the reply holds no flag either, the entry stays
    // without one, which is different from a refusal.
    entry.deviceAuthorized =
        deviceAuthorized ? deviceAuthorized
                         : R::optionalFlag(R::extractValue(
                               reply, {QStringLiteral("device_authorized"), QStringLiteral("deviceAuthorized")}));
    entry.deviceStatus = R::extractString(reply, {QStringLiteral("device_status"), QStringLiteral("deviceStatus")});
    entry.moduleMapJson = ModulePermissions::encode(modules);
    // The time is set on each call, also for a reply that refuses the device. Call this only once
    // an answer has arrived, or the cache will show a sync that did not happen.
    entry.lastSuccessfulSyncAt = now();
    entry.backendUserRole = R::backendRole(reply, R::extractUserMap(reply));
    entry.modulesVersion =
        R::extractString(reply, {QStringLiteral("modules_version"), QStringLiteral("modulesVersion")});
    entry.modulesUpdatedAt =
        R::extractString(reply, {QStringLiteral("modules_updated_at"), QStringLiteral("modulesUpdatedAt"),
                                 QStringLiteral("updated_at"), QStringLiteral("updatedAt")});
    entry.serverTime = R::extractString(reply, {QStringLiteral("server_time"), QStringLiteral("serverTime")});
    deps_.session.saveAccountAccessCache(entry);
}

QFuture<void> BackendLoginService::refreshModulePermissionsFromBackend(const QString& endpoint, const QString& token,
                                                                       const std::optional<User>& fallbackUser) {
    if (token.trimmed().isEmpty()) return QtFuture::makeReadyFuture();
    return started<QJsonObject>(
               [&] { return deps_.api.getJson(endpoint, QStringLiteral("api/account/modules"), token); })
        .then(&context_, [this, fallbackUser](QFuture<QJsonObject> done) {
            // Reading and storing the reply both sit inside the try, so an answer that cannot be
            // stored is logged like a request that failed. The returned future then finishes
            // normally, and the chains built on it go on.
            try {
                const QJsonObject reply = done.result();
                deps_.session.inOneWrite([&] { saveModules(reply, fallbackUser); });
            } catch (const std::exception& e) {
                qCDebug(lcAuth).noquote() << "Module refresh failed: " + errorText(e);
            }
        });
}

void BackendLoginService::saveModules(const QJsonObject& reply, const std::optional<User>& fallbackUser) {
    const auto userMap = R::extractUserMap(reply);
    // The caller's user goes first because during a sign-in the session may not name that user
    // yet: saveUserId() is called at the very end.
    const std::optional<User> user = fallbackUser ? fallbackUser : deps_.users.restoreUser();
    const ModuleMap modules = R::modulePermissions(reply, userMap, user ? user->modulePermissionsJson : QString());
    const QString encoded = ModulePermissions::encode(modules);
    deps_.session.saveModulePermissionsJson(encoded);
    // Only the two columns change. Writing the whole user would put back the other fields as they
    // were when `user` was read or passed in.
    if (user)
        deps_.db.update(
            kUsers, {{QStringLiteral("module_permissions_json"), encoded}, {QStringLiteral("last_synced_at"), now()}},
            QStringLiteral("id = ?"), {user->id});
    saveAccountAccessMetadata(user, R::optionalFlag(R::firstValue(reply, {QStringLiteral("device_authorized")})),
                              modules, reply);
}

void BackendLoginService::applyBackendSyncContext(const QString& endpoint, const QString& token,
                                                  const QJsonObject& reply, const User& user) {
    const QVariantMap settings = deps_.users.localSettings();
    const auto store = R::storeMap(reply);
    const auto sync = R::syncMap(reply);
    const auto device = R::deviceMap(reply);
    const QJsonObject syncObj = sync.value_or(QJsonObject());
    const QJsonObject storeObj = store.value_or(QJsonObject());

    // The reply is searched first and its sync map last; the store id also tries the store map's
    // own id in between. An id that is found nowhere stays empty and is saved that way in the
    // login context.
    QString tenant = R::extractString(reply, {QStringLiteral("tenant_id"), QStringLiteral("tenantId")});
    if (tenant.isEmpty()) tenant = R::firstText(syncObj, {QStringLiteral("tenant_id"), QStringLiteral("tenantId")});
    QString storeId = R::extractString(reply, {QStringLiteral("store_id"), QStringLiteral("storeId")});
    if (storeId.isEmpty()) storeId = R::firstText(storeObj, {QStringLiteral("id")});
    if (storeId.isEmpty()) storeId = R::firstText(syncObj, {QStringLiteral("store_id"), QStringLiteral("storeId")});
    QJsonValue permissions = R::extractValue(reply, {QStringLiteral("permissions")});
    if (permissions.isUndefined()) permissions = R::firstValue(syncObj, {QStringLiteral("permissions")});
    const auto userMap = R::extractUserMap(reply);
    const ModuleMap modules = R::modulePermissions(reply, userMap, user.modulePermissionsJson);

    // The backend's device map is the base, and this terminal's own id, name, platform and version
    // text are written over it, so a differing value in the reply does not stick. A reply that
    // does not mention device_authorized counts as authorized.
    QVariantMap deviceConfig = device ? device->toVariantMap() : QVariantMap();
    deviceConfig.insert(QStringLiteral("device_authorized"),
                        R::flag(reply.value(QStringLiteral("device_authorized")), true));
    deviceConfig.insert(QStringLiteral("device_id"), deps_.session.getOrCreateDeviceId());
    deviceConfig.insert(QStringLiteral("device_name"), deps_.session.getDeviceName());
    deviceConfig.insert(QStringLiteral("platform"), kPlatform);
    deviceConfig.insert(QStringLiteral("app_version"), kAppVersion);

    // The group comes from the reply's sync map, else from the saved settings, else from the
    // store's code. The saved group stands before the store code, so a reply that names no group
    // does not move the terminal to another one. After trimming and raising, " main " becomes
    // "MAIN".
    QString group = R::firstText(syncObj, {QStringLiteral("sync_group_key")});
    if (group.isEmpty())
        group = UserRepository::stringValue(settings.value(QStringLiteral("sync_group_key"))).trimmed();
    if (group.isEmpty()) group = R::firstText(storeObj, {QStringLiteral("code")});
    group = group.trimmed().toUpper();
    QString deviceRole = R::firstText(syncObj, {QStringLiteral("device_role")});
    if (deviceRole.isEmpty()) deviceRole = user.role;
    // Trimmed and lowered first, then each white-space character becomes one underscore: "Store
    // Manager" ends as "store_manager", and two spaces in a row give two underscores.
    deviceRole = deviceRole.trimmed().toLower().replace(QRegularExpression(QStringLiteral("\\s")), QStringLiteral("_"));

    const QVariantMap backendUser = userMap ? userMap->toVariantMap() : user.toMap();
    deps_.session.saveBackendLoginContext(backendUser, tenant, storeId, deviceRole,
                                          permissions.isUndefined() ? QVariantList() : permissionsList(permissions),
                                          deviceConfig);
    deps_.session.saveModulePermissionsJson(ModulePermissions::encode(modules));
    saveAccountAccessMetadata(user, R::optionalFlag(R::firstValue(reply, {QStringLiteral("device_authorized")})),
                              modules, reply);
    deps_.session.saveSaasAccountState(
        R::accountValue(reply,
                        {QStringLiteral("active_promos"), QStringLiteral("promos"), QStringLiteral("promotions")})
            .toVariant(),
        R::accountMap(reply, {QStringLiteral("alerts"), QStringLiteral("alert_status"), QStringLiteral("alertStatus"),
                              QStringLiteral("alert_settings"), QStringLiteral("alertSettings")})
            .toVariantMap(),
        R::accountMap(reply, {QStringLiteral("loyalty_points"), QStringLiteral("loyalty"),
                              QStringLiteral("loyalty_settings"), QStringLiteral("loyaltySettings")})
            .toVariantMap());

    // Without a group there is nothing to register for. The session has its context by now, while
    // the settings table stays untouched and no request is sent.
    if (group.isEmpty()) return;
    saveSyncSettings(endpoint, deviceRole, group, R::firstText(storeObj, {QStringLiteral("name")}));
    // The backend's view of the user is preferred: current_user_id is the remote id and role the
    // backend's own word, each with the local value as the fallback. The local id alone may be
    // unknown to the backend.
    JsonFields body{{QStringLiteral("sync_group_key"), group},
                    {QStringLiteral("username"), user.username},
                    {QStringLiteral("device_id"), deps_.session.getOrCreateDeviceId()},
                    {QStringLiteral("device_name"), deps_.session.getDeviceName()},
                    {QStringLiteral("device_role"), deviceRole},
                    {QStringLiteral("device_type"), deviceRole},
                    {QStringLiteral("platform"), kPlatform},
                    {QStringLiteral("app_version"), kAppVersion},
                    {QStringLiteral("current_user_id"), user.remoteUserId.isEmpty() ? user.id : user.remoteUserId},
                    {QStringLiteral("role"), user.backendRole.isEmpty() ? user.role : user.backendRole}};
    // A blank tenant or store is left out of the request and not sent as an empty text.
    if (!user.tenantId.trimmed().isEmpty()) body.append({QStringLiteral("tenant_id"), user.tenantId});
    if (!user.storeId.trimmed().isEmpty()) body.append({QStringLiteral("store_id"), user.storeId});
    // Best effort: the registration's answer is not read and its failure is ignored.
    deps_.api.postJsonText(endpoint, QStringLiteral("api/devices/register"), ordered(body), token)
        .then(&context_, [](QFuture<QJsonObject> done) {
            try {
                done.waitForFinished();
            } catch (const std::exception& e) {
                qCDebug(lcAuth).noquote() << "Device registration failed: " + errorText(e);
            }
        });
}

QString BackendLoginService::backendModeForEndpoint(const QString& endpoint) {
    QString e = endpoint.trimmed();
    while (e.endsWith(QLatin1Char('/'))) e.chop(1);
    // Slashes at the end are gone by now, and a known base is accepted with or without /api, so
    // BASE, BASE/ and BASE/api// all give the same mode. Otherwise the comparison is exact: a
    // difference in case alone already yields "custom".
    auto matches = [&e](const QString& base) { return e == base || e == base + QStringLiteral("/api"); };
    if (matches(AppConstants::kLocalDevelopmentApiEndpoint)) return QStringLiteral("local");
    if (matches(AppConstants::kDefaultApiEndpoint)) return QStringLiteral("live");
    return QStringLiteral("custom");
}

void BackendLoginService::saveSyncSettings(const QString& endpoint, const QString& deviceRole,
                                           const QString& syncGroupKey, const QString& storeName) {
    if (!deps_.db.isOpen()) throw AppError::state(QStringLiteral("Database has not been initialized"));
    deps_.db.transaction([&] {
        // The table ends with a single row: the preferred one of those present, or a row of
        // defaults, with the sync fields replaced. Reading, deleting and inserting share one
        // transaction, so a failing insert brings the old settings back.
        const auto rows = deps_.db.query(QStringLiteral("settings"));
        QVariantMap row;
        if (rows.isEmpty()) {
            for (const auto& [key, value] : StoreSettings{}.toMap()) row.insert(key, value);
            row.insert(QStringLiteral("tax_rate"), 0.12);
            row.insert(QStringLiteral("enable_backend_sync"), 0);
        } else {
            row = SettingsRepository::pickPreferredSettingsRow(rows);
        }
        const QString id = UserRepository::stringValue(row.value(QStringLiteral("id")));
        row.insert(QStringLiteral("id"), id.isEmpty() ? QStringLiteral("default") : id);
        QString name = storeName.trimmed();
        // The name from the reply wins, then the saved one, then a default, so a reply without a
        // store name does not blank the name on this terminal.
        if (name.isEmpty()) name = UserRepository::stringValue(row.value(QStringLiteral("store_name"))).trimmed();
        row.insert(QStringLiteral("store_name"), name.isEmpty() ? QStringLiteral("Quorvel POS") : name);
        row.insert(QStringLiteral("api_endpoint"), endpoint);
        row.insert(QStringLiteral("backend_mode"), backendModeForEndpoint(endpoint));
        row.insert(QStringLiteral("enable_backend_sync"), 1);
        row.insert(QStringLiteral("sync_group_key"), syncGroupKey);
        row.insert(QStringLiteral("sync_device_role"), deviceRole);
        // The row may hold keys for which the table has no column, and naming one in the insert
        // would make it fail. Only the columns that exist are carried over.
        const QStringList columns = deps_.db.instance().columnNames(QStringLiteral("settings"));
        QVariantMap kept;
        for (const QString& c : columns)
            if (row.contains(c)) kept.insert(c, row.value(c));
        deps_.db.execute(QStringLiteral("DELETE FROM settings"));
        deps_.db.insert(QStringLiteral("settings"), bindableMap(kept), AppDatabase::Conflict::Abort);
    });
}

// ---------------------------------------------------------------- pairing

QString BackendLoginService::syncCodeErrorMessage(const std::exception& error) {
    // The backend answers an unknown or expired code with 404.
    if (classifyFailure(error).httpStatus() == 404) return QStringLiteral("Invalid or expired sync code.");
    // From here on the text decides, and the first match wins, so the order of the tests matters:
    // "device already registered, account disabled" gives the message about the other device and
    // not the one about an inactive account. The words to look for must be lower case, as the text
    // is lowered.
    const QString t = LoginService::cleanBackendError(errorText(error)).toLower();
    auto any = [&t](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (t.contains(QLatin1String(w))) return true;
        return false;
    };
    if (any({"invalid_sync_code", "invalid or expired sync code", "http 404"}))
        return QStringLiteral("Invalid or expired sync code.");
    if (t.contains(QLatin1String("device_revoked")) || containsBoth(t, "device", "revoked"))
        return QStringLiteral("This device has been revoked. Contact your administrator.");
    if (t.contains(QLatin1String("device_already_registered")) || containsBoth(t, "already registered", "device"))
        return QStringLiteral(
            "This account is already registered to another device. If this is the same phone after "
            "reinstall/reset, ask the admin to reset or approve this device in Backend > "
            "Users/Devices.");
    if (any({"inactive", "disabled"})) return QStringLiteral("This account is inactive. Contact your administrator.");
    if (any({"timeout", "socket", "network", "connection refused", "failed host lookup"}))
        return QStringLiteral("Unable to connect to backend. Check your internet connection and try again.");
    return QStringLiteral(
        "Device sync failed. Check the sync code and the backend connection, and whether this "
        "account is already bound to another device.");
}

QFuture<Result<int>> BackendLoginService::connectBackendWithSyncCode(const QString& code) {
    // Anything but 0 to 9 is dropped, so "1234-5678" and "1234 5678" both pass as 12345678, while
    // seven or nine digits are refused without a request.
    QString digits;
    for (const QChar c : code)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    // The code is checked before anything is saved: a refused code changes nothing.
    if (digits.size() != 8) return ready(Result<int>::failure(QStringLiteral("Enter the 8-digit sync code.")));
    const auto configured =
        deps_.users.apiBaseUrl([](const QString& raw) { return AppConstants::normalizeApiEndpoint(raw); });
    // A terminal may have no saved address before its first pairing, so the default one is used
    // and does not count as an error.
    const QString endpoint = configured ? *configured : AppConstants::kDefaultApiEndpoint;
    // Read before the request, so the handling of the answer goes by the state in which the
    // pairing began.
    const bool syncWasOn = deps_.users.isBackendSyncEnabled();

    auto refused = [](const std::exception& e) {
        qCDebug(lcAuth).noquote() << "Sync-code bootstrap failed: " + errorText(e);
        return Result<int>::failure(syncCodeErrorMessage(e));
    };
    return started<QJsonObject>([&] {
               return deps_.api.postJsonText(
                   endpoint, QStringLiteral("api/account/sync-code"),
                   ordered({{QStringLiteral("sync_code"), digits},
                            {QStringLiteral("device_id"), deps_.session.getOrCreateDeviceId()},
                            {QStringLiteral("device_name"), deps_.session.getDeviceName()},
                            {QStringLiteral("platform"), kPlatform},
                            {QStringLiteral("app_version"), kAppVersion}}));
           })
        .then(&context_,
              [this, endpoint, syncWasOn, refused](QFuture<QJsonObject> done) -> QFuture<Result<int>> {
                  QJsonObject reply;
                  QString token;
                  try {
                      reply = done.result();
                      // A missing flag counts as allowed. An explicit refusal ends here, before
                      // tokens, settings or users are touched.
                      if (!R::flag(reply.value(QStringLiteral("device_authorized")), true))
                          return ready(Result<int>::failure(QStringLiteral(
                              "This device is not allowed for this account. Contact your administrator.")));
                      token = R::findToken(reply);
                      if (token.isEmpty())
                          return ready(Result<int>::failure(QStringLiteral("Backend did not return token.")));
                      // The pairing belongs to the account that was just accepted.
                      deps_.session.inOneWrite([&] {
                          // In contrast to postSignIn(), the old tokens go only after a new one
                          // has been found, so a refused code leaves the tokens of the former
                          // account in place.
                          deps_.session.clearBackendAuthState();
                          saveTokens(reply);
                      });
                      if (!syncWasOn) {
                          // Backend sync is switched on for this account; the group the
                          // answer names (its sync map, else its store's code) is the group.
                          QString group = R::firstText(R::syncMap(reply).value_or(QJsonObject()),
                                                       {QStringLiteral("sync_group_key")});
                          if (group.isEmpty())
                              group =
                                  R::firstText(R::storeMap(reply).value_or(QJsonObject()), {QStringLiteral("code")});
                          // These values may be replaced soon: applyBackendSyncContext() finds
                          // this group in the settings if the reply's sync map names none, and it
                          // writes the device role from the reply or the user over "cashier".
                          // Saving "MAIN" gives it a group even when the reply has neither a group
                          // nor a store code.
                          saveSyncSettings(endpoint, QStringLiteral("cashier"),
                                           group.isEmpty() ? QStringLiteral("MAIN") : group.trimmed().toUpper());
                      }
                  } catch (const std::exception& e) {
                      return ready(refused(e));
                  }
                  return userMapOrMe(endpoint, reply, token)
                      .then(&context_,
                            [this, endpoint, reply, token,
                             refused](const std::optional<QJsonObject>& userMap) -> QFuture<Result<int>> {
                                User copy;
                                // storePairedUser() fills `copy` and returns nothing on success; a
                                // returned value is a refusal to hand on. An exception, such as
                                // the one for a user name that is already taken, goes through the
                                // same messages as a failed request.
                                try {
                                    if (auto refusal = storePairedUser(reply, userMap, copy)) return ready(*refusal);
                                } catch (const std::exception& e) {
                                    return ready(refused(e));
                                }
                                return finishPairing(endpoint, token, reply, copy);
                            })
                      .unwrap();
              })
        .unwrap();
}

std::optional<Result<int>> BackendLoginService::storePairedUser(const QJsonObject& reply,
                                                                const std::optional<QJsonObject>& userMap, User& copy) {
    // An account without a user map is handled as an empty one and refused for its missing
    // username. Pairing has no typed name to fall back on, as signInWithReply() does.
    const QJsonObject u = userMap.value_or(QJsonObject());
    const QString username = R::firstText(u, {QStringLiteral("username")});
    const QString role = R::mapRole(roleOf(u));
    if (username.isEmpty() || role.isEmpty())
        return Result<int>::failure(QStringLiteral("This account is not supported on this device."));
    if (!R::isUserActive(u))
        return Result<int>::failure(QStringLiteral("This account is inactive. Contact your administrator."));

    const QString remoteId = R::remoteUserId(u);
    const auto existing = findExistingBackendUser(remoteId, username);
    // The user has typed a code and no password, so there is nothing to hash here. Offline
    // credentials can come only from the reply or from an earlier local row.
    const QString offlinePassword = R::offlinePassword(u);
    const QString pinHash = R::pinHash(u);
    const bool offlineAllowed = R::offlineLoginAllowed(u).value_or(existing ? existing->offlineLoginAllowed : true);
    const QString stamp = now();

    // The same choice as in signInWithReply(), so a pairing and a later sign-in of the same
    // account meet in one row.
    copy.id = existing ? existing->id : (!remoteId.isEmpty() ? remoteId : deps_.uuid());
    const QString name = R::firstText(u, {QStringLiteral("name")});
    copy.name = name.isEmpty() ? username : name;
    copy.username = username;
    copy.role = role;
    copy.pin = existing ? existing->pin : std::nullopt;
    copy.isActive = true;
    copy.source = QStringLiteral("synced");
    copy.syncStatus = QStringLiteral("synced");
    copy.remoteUserId = remoteId;
    copy.backendRole = R::firstText(u, {QStringLiteral("role")});
    copy.syncEnabled = true;
    copy.lastSyncedAt = stamp;
    copy.backendUpdatedAt = R::updatedAt(u);
    copy.backendStatus = R::userStatus(u);
    const QJsonValue ownPermissions = R::firstValue(u, {QStringLiteral("permissions")});
    copy.permissionsJson =
        jsonText(ownPermissions.isUndefined() ? reply.value(QStringLiteral("permissions")) : ownPermissions,
                 QStringLiteral("[]"));
    copy.modulePermissionsJson = ModulePermissions::encode(
        R::modulePermissions(reply, userMap, existing ? existing->modulePermissionsJson : QString()));
    copy.offlineLoginAllowed = offlineAllowed;
    // The sync code pairs the terminal; it is never anyone's credential.
    copy.password = !offlinePassword.isEmpty() ? offlinePassword : (existing ? existing->password : QString());
    // As with the password, a value in the reply replaces the stored one and an absent value keeps
    // it. A new user for whom the reply has no credentials is stored with empty texts, which is
    // why the status below is worked out from the reply and the existing row.
    copy.offlineCredentialHash =
        !offlinePassword.isEmpty() ? offlinePassword : (existing ? existing->offlineCredentialHash : QString());
    copy.pinHash = !pinHash.isEmpty() ? pinHash : (existing ? existing->pinHash : QString());
    copy.credentialStatus =
        BackendUserSync::credentialStatus(u, true, true, offlineAllowed, offlinePassword, pinHash, existing);
    copy.createdAt = existing && existing->createdAt ? existing->createdAt : std::optional<QString>(stamp);
    copy.updatedAt = stamp;
    writeUser(copy);
    return std::nullopt;
}

QFuture<Result<int>> BackendLoginService::finishPairing(const QString& endpoint, const QString& token,
                                                        const QJsonObject& reply, const User& copy) {
    // Each step after the pairing is best effort: its failure is a debug line.
    auto logged = [this](const char* what, QFuture<void> step) {
        // The failure ends in this continuation, so the step after a failed one still runs. `what`
        // is kept as a bare pointer until then, so pass string literals.
        return step.then(&context_, [what](QFuture<void> done) {
            try {
                done.waitForFinished();
            } catch (const std::exception& e) {
                qCDebug(lcAuth).noquote() << QString::fromLatin1(what) + errorText(e);
            }
        });
    };
    // The tokens and the user are stored by now, so trouble with the context is logged and the
    // pairing goes on. The try is needed because this call runs at once and not as part of a
    // future.
    try {
        applyBackendSyncContext(endpoint, token, reply, copy);
    } catch (const std::exception& e) {
        qCDebug(lcAuth).noquote() << "Sync-code context refresh failed: " + errorText(e);
    }
    return logged("Sync-code module refresh failed: ",
                  started<void>([&] { return refreshModulePermissionsFromBackend(endpoint, token, copy); }))
        .then(&context_,
              [this, endpoint, token, logged] {
                  // Without an importer the chain goes straight on to the user list. Wrapped in
                  // `logged`, a failed import does not stop the pairing, whereas in
                  // signInWithReply() it makes the sign-in fail.
                  if (!deps_.importSnapshot) return QtFuture::makeReadyFuture();
                  return logged("Sync-code catalog bootstrap failed: ",
                                started<void>([&] { return deps_.importSnapshot(endpoint, token, std::nullopt); }));
              })
        .unwrap()
        .then(&context_, [this] { return started<Result<int>>([this] { return syncBackendUsers(true); }); })
        .unwrap()
        .then(&context_, [](QFuture<Result<int>> pulled) {
            // The answer is the number that the full user pull reports; a reported 0 stays 0. If
            // the pull fails or brings no number, it is 1, and the pairing still counts as a
            // success.
            int answer = 1;
            try {
                const Result<int> result = pulled.result();
                if (result.isSuccess() && result.data()) answer = *result.data();
            } catch (const std::exception& e) {
                qCDebug(lcAuth).noquote() << "Sync-code user refresh failed: " + errorText(e);
            }
            return Result<int>::success(answer);
        });
}

QFuture<Result<std::optional<User>>> BackendLoginService::refreshCurrentAccountAccessFromBackend() {
    using Answer = Result<std::optional<User>>;
    // With sync switched off there is nothing to refresh. That is a success without a user, so a
    // caller must check for the user before using it.
    if (!deps_.users.isBackendSyncEnabled()) return ready(Answer::success(std::nullopt));
    const auto endpoint =
        deps_.users.apiBaseUrl([](const QString& raw) { return AppConstants::normalizeApiEndpoint(raw); });
    if (!endpoint) return ready(Answer::failure(QStringLiteral("Backend endpoint is not configured.")));
    // Checked before the request, so a user without a token is sent to the login screen and does
    // not get the general message for a failed sync.
    const QString token = deps_.session.getBackendAuthToken().value_or(QString()).trimmed();
    if (token.isEmpty())
        return ready(
            Answer::failure(QStringLiteral("Online - login required. Sync this account from the login screen.")));
    return started<QJsonObject>(
               [&] { return deps_.api.getJson(*endpoint, QStringLiteral("api/account/modules"), token); })
        .then(&context_, [this](QFuture<QJsonObject> done) {
            // The evaluation makes several session saves, so all of it runs inside one
            // inOneWrite() call. The future is passed on unread, because applyAccountAccess()
            // deals with a failed request too.
            return deps_.session.inOneWrite([&] { return applyAccountAccess(done); });
        });
}

Result<std::optional<User>> BackendLoginService::applyAccountAccess(QFuture<QJsonObject> done) {
    using Answer = Result<std::optional<User>>;
    bool revoked = false;
    Answer answer = Answer::success(std::nullopt);
    try {
        const QJsonObject reply = done.result();
        const auto authorized = R::optionalFlag(
            R::extractValue(reply, {QStringLiteral("device_authorized"), QStringLiteral("deviceAuthorized")}));
        const QString status =
            R::extractString(reply, {QStringLiteral("device_status"), QStringLiteral("deviceStatus")}).toLower();
        static const QStringList refused{QStringLiteral("revoked"), QStringLiteral("unauthorized"),
                                         QStringLiteral("disabled"), QStringLiteral("blocked")};
        const auto user = deps_.users.restoreUser();
        // An explicit false or one of the four statuses refuses the device. A reply that leaves
        // out both keeps the access, so a silent backend does not lock the terminal, while true
        // together with "revoked" is still refused.
        if (authorized != std::optional<bool>(false) && !refused.contains(status)) {
            const auto userMap = R::extractUserMap(reply);
            const ModuleMap modules =
                R::modulePermissions(reply, userMap, user ? user->modulePermissionsJson : QString());
            saveAccountAccessMetadata(user, authorized, modules, reply);
            deps_.session.saveModulePermissionsJson(ModulePermissions::encode(modules));
            // With nobody signed in, the access data and modules have been saved all the same, but
            // there is no row to update and the answer carries no user.
            if (!user) return Answer::success(std::nullopt);
            const QString backendRole = R::backendRole(reply, userMap);
            const QString mapped = R::mapRole(backendRole);
            // Starts from the stored user, so whatever the reply does not mention stays,
            // credentials included. A backend role that cannot be mapped leaves the local role
            // alone but is still noted in backendRole.
            User updated = *user;
            updated.role = mapped.isEmpty() ? user->role : mapped;
            if (!backendRole.isEmpty()) updated.backendRole = backendRole;
            const QJsonValue permissions = R::extractValue(reply, {QStringLiteral("permissions")});
            // Permissions that are present but neither a list nor an object keep the text already
            // stored.
            if (!permissions.isUndefined()) updated.permissionsJson = jsonText(permissions, user->permissionsJson);
            updated.modulePermissionsJson = ModulePermissions::encode(modules);
            if (userMap) updated.backendStatus = R::userStatus(*userMap);
            updated.lastSyncedAt = now();
            const QString changed =
                R::extractString(reply, {QStringLiteral("modules_updated_at"), QStringLiteral("modulesUpdatedAt"),
                                         QStringLiteral("updated_at"), QStringLiteral("updatedAt")});
            if (!changed.isEmpty()) updated.backendUpdatedAt = changed;
            updated.updatedAt = now();
            writeUser(updated);
            deps_.session.saveUserId(updated.id);
            return Answer::success(updated);
        }
        // A refusal replaces the modules in three places: the access cache, the session and the
        // user's row. All of them get ModulePermissions::defaults(), so the earlier modules cannot
        // come back from one that was passed over.
        saveAccountAccessMetadata(user, false, ModulePermissions::defaults(), reply);
        const QString off = ModulePermissions::encode(ModulePermissions::defaults());
        deps_.session.saveModulePermissionsJson(off);
        if (user)
            deps_.db.update(kUsers, {{QStringLiteral("module_permissions_json"), off}}, QStringLiteral("id = ?"),
                            {user->id});
        revoked = true;
        answer = Answer::failure(kNotAuthorized);
    } catch (const std::exception& e) {
        // A failed request is not a refusal: onDeviceRevoked is not called, and the message tells
        // the user that the last saved access is in use.
        qCDebug(lcAuth).noquote() << "Account access refresh failed: " + errorText(e);
        return Answer::failure(QStringLiteral("Unable to sync account. Using last saved access."));
    }
    // Called after the try, so an exception from the handler is not reported as a failed sync. The
    // replaced modules have been saved by then, and the handler already finds them.
    if (revoked && deps_.onDeviceRevoked) deps_.onDeviceRevoked();
    return answer;
}

}  // namespace qpos
