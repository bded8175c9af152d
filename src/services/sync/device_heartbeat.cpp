/*
 * Posts this device's presence to the backend and decides from the answer, or from the way the
 * request failed, what happens next. Both heartbeats gather settings, ids and a token, then chain
 * their requests as continuations on `guard_`, with one promise settled at the end of the chain. A
 * failed request is reduced to a `Failure`, and the small tests on it choose between registering,
 * refreshing the token, withdrawing and giving up. The sync cycle's path changes nothing in the
 * session's account data, while the signed-in path also saves the session's expiry and, through
 * `withdraw`, writes an account access entry.
 */
#include "services/sync/device_heartbeat.h"

#include <QJsonValue>
#include <QObject>
#include <QPromise>

#include "local_db/app_database.h"
#include "models/module_permissions.h"
#include "models/store_settings.h"
#include "repositories/settings_repository.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/sync_context.h"
#include "services/sync/sync_push_request.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

const QString kHeartbeatPath = QStringLiteral("api/devices/heartbeat");
const QString kRegisterPath = QStringLiteral("api/devices/register");
const QString kPlatform = QStringLiteral("windows");
const QString kAppVersion = QStringLiteral("Quorvel POS");

void line(const QString& text) { qCDebug(lcSync).noquote() << QStringLiteral("[heartbeat] ") + text; }

// `lowered` must already be in lower case, as the needles are and the comparison is exact. A
// needle counts wherever it stands in the text, so "device not" matches "this device not
// registered".
bool containsAny(const QString& lowered, std::initializer_list<const char*> needles) {
    for (const char* n : needles)
        if (lowered.contains(QLatin1String(n))) return true;
    return false;
}

// What a failed request says, for the decisions below: its status and, in
// lower case, what its answer said (the shown message replaces a 401's own
// words, "revoked" among them), else the error's message.
struct Failure {
    // Stays 0 when the failure was not an `AppError`; then only `text` can match in the tests
    // below.
    int status = 0;
    QString text;
    // The wording for the log lines. `text` is only matched against and is not written out.
    QString safe;
};

// Meant for an answer already found to hold no result: asking for the result rethrows the stored
// exception, which is taken apart here. That is why callers check `resultCount()` first.
Failure failureOf(const QFuture<QJsonObject>& answer) {
    Failure f;
    try {
        answer.result();
    } catch (const AppError& e) {
        f.status = e.httpStatus();
        f.text = (e.answerReason().isEmpty() ? e.message() : e.answerReason()).toLower();
        f.safe = SyncPushRequest::safeMessage(e);
    } catch (const std::exception& e) {
        f.text = errorText(e).toLower();
        f.safe = SyncPushRequest::safeMessage(e);
    }
    return f;
}

// The sync cycle accepts two more phrases than the sign-in path. An error without a status that
// says "token expired" therefore leads to a refresh in the cycle, but does not count as an
// authentication failure for the signed-in user's heartbeat.
bool isAuthFailure(const Failure& f, bool syncCycle) {
    if (f.status == 401) return true;
    if (syncCycle)
        return containsAny(f.text, {"401", "unauthenticated", "unauthorized", "missing bearer token", "login required",
                                    "token expired"});
    return containsAny(f.text, {"401", "unauthenticated", "unauthorized", "login required"});
}

// Either sign is enough: status 404, or words to that effect under another status, such as 400
// with "Device not registered", which `failureOf` has already put in lower case.
bool isUnknownDevice(const Failure& f) {
    return f.status == 404 || containsAny(f.text, {"404", "not found", "device not"});
}

// Can hold together with `isAuthFailure`: a 401 whose reason is "Device revoked" passes this test
// by its text and the other by its status. The order in which a caller asks therefore decides the
// outcome.
bool isWithdrawalFailure(const Failure& f) {
    return f.status == 403 || containsAny(f.text, {"403", "revoked", "disabled", "suspended", "blocked"});
}

// absent or null: none; a boolean as it is; a number true unless 0; the
// texts "true"/"1"/"yes" true, "false"/"0"/"no" false; anything else false.
std::optional<bool> authorisationFlag(const QJsonValue& v) {
    // No value is kept apart from false because the caller withdraws the device on an explicit no.
    // Read as false, a missing flag would withdraw the device on every answer that leaves it out.
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() != 0;
    if (v.isString()) {
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes")) return true;
        return false;
    }
    return false;
}

// Falls back to `b` only when `a` is absent or null. An empty string, 0 or false under `a` is a
// value and wins, so {"device_authorized": false, "deviceAuthorized": true} gives false.
QJsonValue firstOf(const QJsonObject& o, const char* a, const char* b) {
    const QJsonValue v = o.value(QLatin1String(a));
    if (!v.isUndefined() && !v.isNull()) return v;
    return o.value(QLatin1String(b));
}

// A part of the account cache key from the answer: top level, then "data".
QString answerPart(const QJsonObject& answer, const char* snake, const char* camel) {
    // Blank text at the top level counts as missing, so {"tenant_id": " ", "data": {"tenantId":
    // "t1"}} gives "t1". Empty when neither level has it.
    QString t = jsonValueText(firstOf(answer, snake, camel)).trimmed();
    if (!t.isEmpty()) return t;
    const QJsonValue data = answer.value(QStringLiteral("data"));
    if (data.isObject()) t = jsonValueText(firstOf(data.toObject(), snake, camel)).trimmed();
    return t;
}

// Blankness is judged on the trimmed text, but the chosen text is returned as it came: (" ", "7")
// gives "7" and (" a ", "7") gives " a ". `second` is not checked and may itself be blank.
QString orElse(const QString& first, const QString& second) { return first.trimmed().isEmpty() ? second : first; }

}  // namespace

// `guard_` is the context object of every continuation below. They run in its thread, and once it
// is destroyed with this object the pending ones no longer run, which matters because they capture
// `this`.
DeviceHeartbeat::DeviceHeartbeat(Dependencies deps) : deps_(deps), guard_(std::make_unique<QObject>()) {}

// Defined here because the header only forward-declares `QObject`, and destroying `guard_` needs
// the complete type.
DeviceHeartbeat::~DeviceHeartbeat() = default;

QString DeviceHeartbeat::nowText() const { return (deps_.clock ? *deps_.clock : Clock::system()).now().toIso(); }

// Narrower than the list that makes `sendSignInHeartbeat` withdraw: "disabled" and "unauthorized"
// empty the account access but give false here. Case and outer spaces do not matter, so " Blocked
// " gives true.
bool DeviceHeartbeat::signsOut(const QString& deviceStatus) {
    const QString s = deviceStatus.trimmed().toLower();
    return s == QLatin1String("revoked") || s == QLatin1String("blocked");
}

// Builds the body from the settings, the session and the local row of the session's user. Optional
// keys are left out, not sent blank, and without a user row the body carries no user keys at all.
JsonFields DeviceHeartbeat::presencePayload(const StoreSettings& settings) {
    std::optional<QVariantMap> user;
    const QString userId = deps_.session.getUserId().value_or(QString()).trimmed();
    if (!userId.isEmpty()) {
        const auto rows = deps_.db.rawQuery(
            QStringLiteral("SELECT id, username, role, remote_user_id, backend_role FROM users WHERE id = ? LIMIT 1"),
            {userId});
        if (!rows.isEmpty()) user = rows.first();
    }
    const QString role = settings.syncDeviceRole.trimmed();
    // The configured device role wins and keeps its case; a user's role is put in lower case. A
    // setting of "Kitchen" gives "Kitchen", a blank setting with the user role "Manager" gives
    // "manager", and no user row gives "cashier".
    const QString deviceType =
        !role.isEmpty() ? role
                        : (user ? readText(user->value(QStringLiteral("role"))).toLower() : QStringLiteral("cashier"));
    JsonFields body{{QStringLiteral("device_id"), deps_.session.getOrCreateDeviceId()},
                    {QStringLiteral("device_name"), deps_.session.getDeviceName()},
                    {QStringLiteral("device_type"), deviceType},
                    {QStringLiteral("device_role"), deviceType},
                    {QStringLiteral("platform"), kPlatform},
                    {QStringLiteral("app_version"), kAppVersion},
                    {QStringLiteral("local_timestamp"), nowText()}};
    // Normalised the same way as in `sendSignInHeartbeat`, so both heartbeats name the same group:
    // " shop1 " is sent as "SHOP1".
    const QString group = settings.syncGroupKey.trimmed().toUpper();
    if (!group.isEmpty()) body.append({QStringLiteral("sync_group_key"), group});
    const QString tenant = deps_.session.getBackendTenantId().value_or(QString()).trimmed();
    if (!tenant.isEmpty()) body.append({QStringLiteral("tenant_id"), tenant});
    const QString store = deps_.session.getBackendStoreId().value_or(QString()).trimmed();
    if (!store.isEmpty()) body.append({QStringLiteral("store_id"), store});
    if (user) {
        const QString id = readText(user->value(QStringLiteral("id")));
        // The remote id is preferred and the local one is the fallback: a blank `remote_user_id`
        // with `id` "u7" sends "u7". The role below is chosen the same way, `backend_role` before
        // the local `role`.
        body.append(
            {QStringLiteral("current_user_id"), orElse(readText(user->value(QStringLiteral("remote_user_id"))), id)});
        body.append({QStringLiteral("username"), readText(user->value(QStringLiteral("username")))});
        body.append({QStringLiteral("role"), orElse(readText(user->value(QStringLiteral("backend_role"))),
                                                    readText(user->value(QStringLiteral("role"))))});
    }
    return body;
}

// Reading settings or the database can throw, and that becomes a failed future. Once the requests
// have started, failures end in false. Along the chain an unknown device is registered, a rejected
// token is refreshed once, and anything else gives up.
QFuture<bool> DeviceHeartbeat::sendDeviceHeartbeat(const QString& override) {
    QString endpoint;
    QByteArray body;
    QString deviceId;
    try {
        const StoreSettings settings = deps_.settings.getSettings();
        if (!settings.enableBackendSync) return QtFuture::makeReadyFuture(false);
        endpoint = SyncContextReader::usableEndpoint(override.trimmed().isEmpty() ? settings.apiEndpoint : override);
        if (endpoint.isEmpty()) return QtFuture::makeReadyFuture(false);
        // Serialised once, so the first post, the post after a refresh and the registration all
        // send the same bytes, `local_timestamp` included.
        body = writeOrdered(presencePayload(settings)).toUtf8();
        deviceId = deps_.session.getOrCreateDeviceId();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<bool>(std::current_exception());
    }
    // Shared because a `QPromise` cannot be copied, while the lambdas holding it are copied into
    // several continuations. Each path through the chain has to call `settle` once, or the
    // caller's future stays unfinished.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    auto settle = [promise](bool ok) {
        promise->addResult(ok);
        promise->finish();
    };
    auto settleWith = [settle](QFuture<bool> f) {
        bool ok = false;
        try {
            ok = f.result();
        } catch (...) {}
        settle(ok);
    };

    // A failed token request counts as no token. Nothing is posted then.
    deps_.access.ensureBackendAuthToken(endpoint).then(guard_.get(), [=, this](QFuture<std::optional<QString>> t) {
        std::optional<QString> token;
        try {
            token = t.result();
        } catch (...) {}
        if (!token || token->trimmed().isEmpty()) {
            settle(false);
            return;
        }
        line(QStringLiteral("POST api/devices/heartbeat device_id=") + deviceId);
        deps_.api.postJsonText(endpoint, kHeartbeatPath, body, *token)
            .then(guard_.get(), [=, this](QFuture<QJsonObject> answer) {
                if (!answer.isCanceled() && answer.resultCount() > 0) {
                    line(QStringLiteral("success device_id=") + deviceId);
                    settle(true);
                    return;
                }
                const Failure f = failureOf(answer);
                line(QStringLiteral("failed ") + f.safe);
                // Asked before the authentication test, so an answer that matches both, such as a
                // 401 saying "device not found", is registered with the current token and no
                // refresh is tried.
                if (isUnknownDevice(f)) {
                    registerThenHeartbeat(*token, endpoint, body, deviceId).then(guard_.get(), settleWith);
                    return;
                }
                if (!isAuthFailure(f, true)) {
                    settle(false);
                    return;
                }
                // The refresh answers only yes or no, so the new token is read back from the store
                // afterwards. A yes with no stored token is treated like a no.
                deps_.access.refreshRejectedToken(endpoint, *token)
                    .then(guard_.get(), [=, this](QFuture<bool> refreshed) {
                        bool ok = false;
                        try {
                            ok = refreshed.result();
                        } catch (...) {}
                        const QString fresh = ok ? deps_.access.storedAuthToken().value_or(QString()) : QString();
                        if (fresh.isEmpty()) {
                            settle(false);
                            return;
                        }
                        // The last attempt: whatever this failure says, it leads neither to
                        // registration nor to another refresh.
                        deps_.api.postJsonText(endpoint, kHeartbeatPath, body, fresh)
                            .then(guard_.get(), [=](QFuture<QJsonObject> again) {
                                if (!again.isCanceled() && again.resultCount() > 0) {
                                    line(QStringLiteral("success after token refresh"));
                                    settle(true);
                                    return;
                                }
                                line(QStringLiteral("retry failed ") + failureOf(again).safe);
                                settle(false);
                            });
                    });
            });
    });
    return future;
}

// Posts the same body twice with the same token, first to register and then as the heartbeat. The
// second post waits for the first to succeed, as the backend has just said it does not know the
// device. A failure in either gives false without a token refresh.
QFuture<bool> DeviceHeartbeat::registerThenHeartbeat(const QString& token, const QString& endpoint,
                                                     const QByteArray& body, const QString& deviceId) {
    line(QStringLiteral("registering missing device_id=") + deviceId);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    auto settle = [promise](bool ok) {
        promise->addResult(ok);
        promise->finish();
    };
    deps_.api.postJsonText(endpoint, kRegisterPath, body, token)
        .then(guard_.get(), [=, this](QFuture<QJsonObject> registered) {
            if (registered.isCanceled() || registered.resultCount() == 0) {
                line(QStringLiteral("register fallback failed ") + failureOf(registered).safe);
                settle(false);
                return;
            }
            deps_.api.postJsonText(endpoint, kHeartbeatPath, body, token)
                .then(guard_.get(), [=](QFuture<QJsonObject> beat) {
                    if (beat.isCanceled() || beat.resultCount() == 0) {
                        line(QStringLiteral("register fallback failed ") + failureOf(beat).safe);
                        settle(false);
                        return;
                    }
                    line(QStringLiteral("success after register"));
                    settle(true);
                });
        });
    return future;
}

// ---------------------------------------------------------------- signed-in user

struct DeviceHeartbeat::SignInRun {
    // A copy, since the caller's `User` may be gone when the answers arrive. The continuations
    // share the whole run through one shared pointer.
    User user;
    QString endpoint;
    QString token;
    // Empty when the session has none; then the heartbeat carries no `session_token` and no expiry
    // is saved from the answer.
    QString sessionToken;
    JsonFields registration;  // the first eight keys
    JsonFields heartbeat;     // the whole body
    // `heartbeat` without `session_token`, `tenant_id` and `store_id`; sent once the fallback
    // registration has succeeded.
    JsonFields afterRegister;
};

// True is the answer for everything that is not a clear withdrawal, so an unreachable backend does
// not end a session. Errors while reading settings or the session before the request give a failed
// future instead.
QFuture<bool> DeviceHeartbeat::sendSignInHeartbeat(const User& user, bool allowTokenRefresh) {
    // A local host user's heartbeat goes to the host, not here.
    if (user.source == QLatin1String("local_host")) return QtFuture::makeReadyFuture(true);
    auto run = std::make_shared<SignInRun>();
    run->user = user;
    try {
        const StoreSettings settings = deps_.settings.getSettings();
        // Switched-off sync is turned into an empty endpoint, so the one check below covers sync
        // off, an unusable endpoint and a missing token.
        run->endpoint =
            settings.enableBackendSync ? SyncContextReader::usableEndpoint(settings.apiEndpoint) : QString();
        run->token = deps_.access.storedAuthToken().value_or(QString());
        if (run->endpoint.isEmpty() || run->token.isEmpty()) return QtFuture::makeReadyFuture(true);
        run->sessionToken = deps_.session.getBackendSessionToken().value_or(QString()).trimmed();
        const QString group = settings.syncGroupKey.trimmed().toUpper();
        const QString role = settings.syncDeviceRole.trimmed();
        const QString deviceType = role.isEmpty() ? user.role.toLower() : role;
        JsonFields first;
        if (!group.isEmpty()) first.append({QStringLiteral("sync_group_key"), group});
        first.append({QStringLiteral("username"), user.username});
        first.append({QStringLiteral("device_id"), deps_.session.getOrCreateDeviceId()});
        first.append({QStringLiteral("device_name"), deps_.session.getDeviceName()});
        first.append({QStringLiteral("device_type"), deviceType});
        first.append({QStringLiteral("device_role"), deviceType});
        first.append({QStringLiteral("platform"), kPlatform});
        first.append({QStringLiteral("app_version"), kAppVersion});
        // Copied before the presence keys are added. The three bodies grow from one another, so a
        // key appended to `first` reaches all of them.
        run->registration = first;
        JsonFields presence = first;
        presence.append({QStringLiteral("local_timestamp"), nowText()});
        presence.append({QStringLiteral("current_user_id"), orElse(user.remoteUserId, user.id)});
        presence.append({QStringLiteral("role"), orElse(user.backendRole, user.role)});
        run->afterRegister = presence;
        run->heartbeat = presence;
        if (!run->sessionToken.isEmpty()) run->heartbeat.append({QStringLiteral("session_token"), run->sessionToken});
        if (!user.tenantId.trimmed().isEmpty()) run->heartbeat.append({QStringLiteral("tenant_id"), user.tenantId});
        if (!user.storeId.trimmed().isEmpty()) run->heartbeat.append({QStringLiteral("store_id"), user.storeId});
    } catch (...) {
        return QtFuture::makeExceptionalFuture<bool>(std::current_exception());
    }

    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    auto settle = [promise](bool ok) {
        promise->addResult(ok);
        promise->finish();
    };

    deps_.api.postJsonText(run->endpoint, kHeartbeatPath, writeOrdered(run->heartbeat).toUtf8(), run->token)
        .then(guard_.get(), [this, run, settle, allowTokenRefresh](QFuture<QJsonObject> answer) {
            if (!answer.isCanceled() && answer.resultCount() > 0) {
                const QJsonObject a = answer.result();
                try {
                    if (!run->sessionToken.isEmpty()) {
                        // A missing or null `expires_at`, or the word "null" as text, is saved as
                        // an empty expiry.
                        const QJsonValue expires = a.value(QStringLiteral("expires_at"));
                        QString text = expires.isNull() || expires.isUndefined() ? QString() : jsonValueText(expires);
                        if (text.trimmed() == QLatin1String("null")) text.clear();
                        deps_.session.saveBackendSession(run->sessionToken, text);
                    }
                    const std::optional<bool> authorised =
                        authorisationFlag(firstOf(a, "device_authorized", "deviceAuthorized"));
                    const QString status =
                        jsonValueText(firstOf(a, "device_status", "deviceStatus")).trimmed().toLower();
                    // Either sign withdraws: a flag of "no" without a status does, and so does the
                    // status "disabled" with a flag of true. No flag and the status "active"
                    // leaves the session as it is.
                    const bool withdrawn = (authorised && !*authorised) || status == QLatin1String("revoked") ||
                                           status == QLatin1String("unauthorized") ||
                                           status == QLatin1String("disabled") || status == QLatin1String("blocked");
                    if (!withdrawn) {
                        line(QStringLiteral("auth heartbeat success"));
                        settle(true);
                        return;
                    }
                    // The status stored is the backend's word in lower case, empty when only the
                    // flag said no.
                    withdraw(run->user, status, a);
                } catch (const std::exception& e) {
                    line(QStringLiteral("auth heartbeat failed ") + errorText(e));
                    settle(true);
                    return;
                }
                settle(false);
                return;
            }
            const Failure f = failureOf(answer);
            line(QStringLiteral("auth heartbeat failed ") + f.safe);
            // Runs when no refresh is possible or the refresh did not help. Withdrawal is tested
            // first, so a 401 with the reason "revoked" withdraws the device and is not passed
            // over as a mere token problem. A plain authentication failure then ends in true
            // without registering, since the same token would be used for that.
            auto decideRest = [this, run, settle, f] {
                if (isWithdrawalFailure(f)) {
                    try {
                        withdraw(run->user, QStringLiteral("revoked"), {});
                    } catch (const std::exception& e) {
                        line(QStringLiteral("auth heartbeat failed ") + errorText(e));
                    }
                    settle(false);
                    return;
                }
                if (isAuthFailure(f, false)) {
                    settle(true);
                    return;
                }
                if (isUnknownDevice(f)) {
                    // Best effort: the answer decides nothing.
                    deps_.api
                        .postJsonText(run->endpoint, kRegisterPath, writeOrdered(run->registration).toUtf8(),
                                      run->token)
                        .then(guard_.get(), [this, run](QFuture<QJsonObject> registered) {
                            if (registered.isCanceled() || registered.resultCount() == 0) {
                                line(QStringLiteral("auth register fallback failed ") + failureOf(registered).safe);
                                return;
                            }
                            deps_.api
                                .postJsonText(run->endpoint, kHeartbeatPath, writeOrdered(run->afterRegister).toUtf8(),
                                              run->token)
                                .then(guard_.get(), [](QFuture<QJsonObject> beat) {
                                    if (beat.isCanceled() || beat.resultCount() == 0)
                                        line(QStringLiteral("auth register fallback failed ") + failureOf(beat).safe);
                                });
                        });
                }
                // Reached without waiting for the registration started above, whose two requests
                // carry on and only write log lines.
                settle(true);
            };
            // The refresh comes before any withdrawal, even for a 401 that says "revoked".
            if (isAuthFailure(f, false) && allowTokenRefresh) {
                deps_.access.refreshRejectedToken(run->endpoint, run->token)
                    .then(guard_.get(), [this, run, settle, decideRest](QFuture<bool> refreshed) {
                        bool ok = false;
                        try {
                            ok = refreshed.result();
                        } catch (...) {}
                        if (!ok || deps_.access.storedAuthToken().value_or(QString()).isEmpty()) {
                            decideRest();
                            return;
                        }
                        // The whole heartbeat is run again so that it picks up the new token from
                        // the store. Passing false ends the recursion: a second authentication
                        // failure goes straight to `decideRest`. If the repeat itself fails, the
                        // result stays true.
                        sendSignInHeartbeat(run->user, false).then(guard_.get(), [settle](QFuture<bool> again) {
                            bool result = true;
                            try {
                                result = again.result();
                            } catch (...) {}
                            settle(result);
                        });
                    });
                return;
            }
            decideRest();
        });
    return future;
}

// Stores an entry that denies the device. The ids come from the user first and from the answer
// only where the user has none; after a failed request the answer is an empty object, so the user
// alone supplies them.
void DeviceHeartbeat::withdraw(const User& user, const QString& status, const QJsonObject& answer) {
    const QString tenant = orElse(user.tenantId.trimmed(), answerPart(answer, "tenant_id", "tenantId"));
    const QString store = orElse(user.storeId.trimmed(), answerPart(answer, "store_id", "storeId"));
    const QString userId =
        orElse(orElse(user.remoteUserId.trimmed(), user.id.trimmed()), answerPart(answer, "user_id", "userId"));
    QStringList parts;
    // Blank parts are dropped with their separator: tenant "t1", no store and user "u7" give the
    // key "t1|u7".
    for (const QString& p : {tenant, store, userId})
        if (!p.trimmed().isEmpty()) parts << p.trimmed();
    AccountAccessCacheEntry entry;
    entry.cacheKey = parts.join(QLatin1Char('|'));
    entry.deviceAuthorized = false;
    entry.deviceStatus = status;
    entry.moduleMapJson = ModulePermissions::encode(ModulePermissions::defaults());
    entry.lastSuccessfulSyncAt = nowText();
    entry.backendUserRole = orElse(user.backendRole, user.role);
    deps_.session.saveAccountAccessCache(entry);
}

}  // namespace qpos
