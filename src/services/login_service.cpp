/*
 * Signs users in by password or PIN, choosing between locally saved users, a local host and the
 * backend. The begin methods do the part that needs no waiting and end in an answer, a pending
 * host reply or a step for the backend; the synchronous and asynchronous methods share them and
 * differ in what they do with the rest. When the backend cannot be reached, a user already
 * verified here is signed in locally. The signed-in user is the id saved in the session store,
 * which logout reads before clearing it.
 */
#include "services/login_service.h"

#include <QDebug>
#include <QFuture>
#include <QObject>

#include "models/role_registry.h"
#include "repositories/auth_session_store.h"
#include "repositories/offline_credential.h"
#include "repositories/user_repository.h"
#include "services/remote_login_clients.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"
#include "utils/transport_error.h"

namespace qpos {

namespace {

// beginLogin compares the local refusal with this text. A refusal worded exactly so may still be
// put to the backend, while most other wordings are final, so changing it changes who gets asked.
const QString kInvalidCredentials = QStringLiteral("Invalid username or password.");
// A terminal signing in on its own says the same for a wrong password and an
// unknown name, so user names cannot be probed from the login screen.
const QString kIncorrectCredentials = QStringLiteral("Incorrect user name or password.");
const QString kBackendNotConfigured = QStringLiteral("Backend is not configured.");
const QString kBackendNotAsked = QStringLiteral("The synchronous sign-in does not ask the backend.");
const QString kSharedPin =
    QStringLiteral("This PIN belongs to more than one user. Sign in with your user name and password.");

// The search is case-sensitive; the caller lower-cases the text and passes lower-case needles.
bool containsAny(const QString& text, std::initializer_list<const char*> needles) {
    for (const char* n : needles)
        if (text.contains(QLatin1String(n))) return true;
    return false;
}

}  // namespace

LoginService::LoginService(UserRepository& users, LocalHostLoginClient* localHost, BackendLoginClient* backend)
    : users_(users), localHost_(localHost), backend_(backend) {}

// With a backend client its own rule normalises the stored address; without one the repository's
// default handling applies. Empty means there is no address to ask.
std::optional<QString> LoginService::endpoint() {
    if (backend_) return users_.apiBaseUrl([this](const QString& raw) { return backend_->normalizeApiEndpoint(raw); });
    return users_.apiBaseUrl();
}

// clearBackend drops the backend state along with the sign-in, for users who work without it.
// Passing false keeps that state for a user whose backend is configured.
void LoginService::signInLocally(const User& user, bool clearBackend) {
    if (clearBackend) users_.session().clearBackendAuthState();
    users_.session().saveUserId(user.id);
}

bool LoginService::userUsesRemoteSession(const User& user) {
    const QString source = user.source.trimmed().toLower();
    return source == QLatin1String("synced") || source == QLatin1String("local_host");
}

bool LoginService::currentSessionUsesRemoteSession() {
    const auto user = users_.restoreUser();
    return user && userUsesRemoteSession(*user);
}

// A 404 counts like an unreachable backend, so a server that answers without knowing the sign-in
// address does not keep saved users out. Other HTTP errors, such as 401, are real refusals unless
// classified as transport failures.
bool LoginService::shouldFallbackToLocalLogin(const std::exception& error) {
    const AppError failure = classifyFailure(error);
    return failure.isTransportFailure() || failure.httpStatus() == 404;
}

namespace {

// The transport failures after which a device session is not insisted on.
bool sessionUnreachable(const AppError& failure) {
    using T = AppError::Transport;
    switch (failure.transportFailure()) {
    case T::Timeout:
    case T::ConnectionRefused:
    case T::HostLookup:
    case T::Socket: return true;
    default: return false;
    }
}

}  // namespace

// The needles are compared in lower case, but the backend client gets the message as it came.
bool LoginService::backendRefusedSession(const QString& message) const {
    const QString t = message.toLower();
    if (containsAny(t, {"backend token login failed", "device session failed", "missing bearer token"})) return true;
    return backend_ && backend_->isSyncGroupSetupPending(message);
}

// For a failure known only by its text, as in a Result; the overload below takes a thrown error
// and can classify the error itself.
bool LoginService::shouldFallbackToLocalSession(const QString& message) const {
    return backendRefusedSession(message) || sessionUnreachable(classifyFailureText(message));
}

bool LoginService::shouldFallbackToLocalSession(const std::exception& error) const {
    return sessionUnreachable(classifyFailure(error)) || backendRefusedSession(errorText(error));
}

QString LoginService::cleanBackendError(const QString& errorText) {
    QString t = errorText;
    // The longer prefix must go first because it contains the shorter one. "HttpException: Bad
    // gateway" becomes "Bad gateway"; the other order would leave "HttpBad gateway". The lengths
    // 15 and 11 are those of the two prefixes with their trailing space.
    const int http = t.indexOf(QLatin1String("HttpException: "));
    if (http >= 0) t.remove(http, 15);
    const int plain = t.indexOf(QLatin1String("Exception: "));
    if (plain >= 0) t.remove(plain, 11);
    return t;
}

// With nothing pending, hosted stays empty, which tells the begin methods that the host was not
// asked and they should go on.
void LoginService::askHost(std::optional<QFuture<Result<User>>> pending,
                           std::optional<QFuture<Result<User>>>& hosted, QObject* hostGuard) {
    if (!pending) return;
    hosted = pending->then(hostGuard, [this](const Result<User>& answer) {
        // Saved within the continuation, so the session already names the user when the caller
        // receives the answer. A refusal leaves the session untouched.
        if (answer.isSuccess() && answer.data()) users_.session().saveUserId(answer.data()->id);
        return answer;
    });
}

// There are three ways out. A returned value is the final answer; an empty one with hosted set
// means the host will answer; an empty one without it means step is filled in for the backend.
// Callers must test them in that order.
std::optional<Result<User>> LoginService::beginLogin(const QString& username, const QString& password,
                                                    BackendStep& step, QObject* hostGuard,
                                                    std::optional<QFuture<Result<User>>>& hosted) {
    users_.ensureOfflineAdminUser();
    const auto local = users_.tryLocalLogin(username, password);
    // A backend user without a credential here is checked by the backend
    // when it is reachable; unreachable, the refusal below stands.
    const bool noCredential = local && !local->isSuccess() && local->message() == QLatin1String(kNoOfflineCredential);
    // A refusal with its own reason ends the sign-in here. Three kinds go on: one without text,
    // the general wrong-credentials text and the missing offline credential.
    if (local && !local->isSuccess() && !local->message().isEmpty() && local->message() != kInvalidCredentials &&
        !noCredential)
        return *local;
    // Set only when the password was verified locally, so a saved user may later be signed in
    // without asking anyone else.
    std::optional<User> L;
    if (local && local->isSuccess() && local->data()) L = *local->data();

    // The administrator and users kept only on this terminal have nobody else to confirm them, so
    // they are signed in at once, without any network call.
    if (L && (L->id == QLatin1String(UserRepository::kAdminId) ||
              (L->source != QLatin1String("synced") && L->source != QLatin1String("local_host")))) {
        signInLocally(*L, true);
        return Result<User>::success(*L);
    }

    // The host is asked when there was no local result at all, or when the verified user
    // originally came from a host. A local refusal is not taken to the host.
    if ((!local || (L && L->source == QLatin1String("local_host"))) && localHost_) {
        // No guard means the synchronous call, which cannot wait for a reply: a terminal set up as
        // a host's client reports the host as unreachable, any other goes on below.
        if (!hostGuard) {
            if (localHost_->isLocalHostClient()) return Result<User>::failure(LocalHostLoginClient::kUnreachable);
        } else {
            askHost(localHost_->tryLocalHostLogin(username, password, hostGuard), hosted, hostGuard);
            // If the client started no request, hosted is still empty and the backend gets its
            // turn.
            if (hosted) return std::nullopt;
        }
    }

    const auto url = endpoint();
    // Without an address or with sync switched off, the local result decides. A missing credential
    // keeps its own message, no verified user gives the general refusal, and a verified user is
    // signed in.
    if (!url || !users_.isBackendSyncEnabled()) {
        if (noCredential) return *local;
        if (!L) return Result<User>::failure(kIncorrectCredentials);
        signInLocally(*L, true);
        return Result<User>::success(*L);
    }
    step.local = local;
    step.saved = L;
    step.endpoint = *url;
    return std::nullopt;
}

// Turns a backend failure into the final answer. Only an error that permits the local fallback can
// still sign the user in, and only with a user verified earlier; a backend that refused is
// reported with its reason.
Result<User> LoginService::backendLoginFailed(const BackendStep& step, const std::exception& e) {
    const QString error = errorText(e);
    qCDebug(lcAuth).noquote() << "Backend login failed: " + error;
    if (shouldFallbackToLocalLogin(e)) {
        if (step.saved) {
            signInLocally(*step.saved, true);
            return Result<User>::success(*step.saved);
        }
        // The local refusal says more than the offline text below, for instance that no offline
        // credential exists.
        if (step.local && !step.local->isSuccess()) return *step.local;
        return Result<User>::failure(
            QStringLiteral("Offline mode: using locally saved users. Sync this account on this device first."));
    }
    return Result<User>::failure(QStringLiteral("Backend login failed: ") + cleanBackendError(error));
}

Result<User> LoginService::login(const QString& username, const QString& password) {
    BackendStep step;
    std::optional<QFuture<Result<User>>> hosted;
    // With a null guard the host is never pending, so an empty answer here can only mean that the
    // backend would be next.
    if (auto answer = beginLogin(username, password, step, nullptr, hosted)) return *answer;
    // Never waits on the network: the backend's answer is loginAsync's.
    return backendLoginFailed(step, AppError(AppError::Kind::Plain, backend_ ? kBackendNotAsked : kBackendNotConfigured,
                                             0, AppError::Transport::NotConfigured));
}

QFuture<Result<User>> LoginService::loginAsync(const QString& username, const QString& password, QObject* context,
                                               std::shared_ptr<const CredentialHasher> hasher) {
    BackendStep step;
    std::optional<QFuture<Result<User>>> hosted;
    // The local part has run by now, in the caller's thread; just the host or backend reply is
    // left to wait for.
    if (auto answer = beginLogin(username, password, step, context, hosted)) return QtFuture::makeReadyFuture(*answer);
    if (hosted) return *hosted;
    if (!backend_)
        return QtFuture::makeReadyFuture(backendLoginFailed(
            step, AppError(AppError::Kind::Plain, kBackendNotConfigured, 0, AppError::Transport::NotConfigured)));
    QFuture<Result<User>> pending;
    // An exception thrown while starting the request is put into the future, so it reaches the
    // same handler as one that arrives later.
    try {
        pending = backend_->loginAsync(step.endpoint, username, password, std::move(hasher));
    } catch (...) {
        pending = QtFuture::makeExceptionalFuture<Result<User>>(std::current_exception());
    }
    // Taking the future instead of its value lets the handler run on failure too, as result()
    // rethrows the stored exception. The step is captured by value because this method has
    // returned by then.
    return pending.then(context, [this, step](QFuture<Result<User>> done) {
        try {
            return done.result();
        } catch (const std::exception& e) {
            return backendLoginFailed(step, e);
        }
    });
}

// Ends in the same three ways as beginLogin, with step set only when a device session is to be
// opened first. A PIN found locally is settled without asking the host.
std::optional<Result<User>> LoginService::beginPinLogin(const QString& pin, std::optional<PinStep>& step,
                                                       QObject* hostGuard,
                                                       std::optional<QFuture<Result<User>>>& hosted) {
    users_.ensureOfflineAdminUser();
    const auto url = endpoint();
    const PinLookup lookup = users_.lookupActiveUserByPin(pin);
    // With a shared PIN no one is picked, since the sign-in could land on the wrong user's
    // account.
    if (lookup.ambiguous) return Result<User>::failure(kSharedPin);
    const auto& user = lookup.user;
    if (!user) {
        // A synchronous call cannot ask the host, so a client terminal says the host is
        // unreachable instead of claiming that the PIN does not exist.
        if (localHost_ && !hostGuard && localHost_->isLocalHostClient())
            return Result<User>::failure(LocalHostLoginClient::kUnreachable);
        if (localHost_ && hostGuard) askHost(localHost_->tryLocalHostPinLogin(pin, hostGuard), hosted, hostGuard);
        if (hosted) return std::nullopt;
        return Result<User>::failure(QStringLiteral("PIN not found or the user is inactive."));
    }
    // A synced user may carry a reason that bars the sign-in. It is checked before anything is
    // saved, so a blocked user leaves the session unchanged.
    if (UserRepository::isBackendSyncedUser(*user)) {
        const QString reason = UserRepository::cachedBackendLoginBlockReason(*user);
        if (!reason.isEmpty()) return Result<User>::failure(reason);
    }
    if (url && users_.isBackendSyncEnabled()) {
        const QString stored = user->password.trimmed();
        // The device session is opened with the stored password, which a hash cannot stand in for.
        // With a hash, an empty value or no backend client, the user signs in locally and the
        // backend state is kept.
        if (backend_ && !stored.isEmpty() && !CredentialHasher::looksHashed(stored)) {
            step = PinStep{*user, *url};
            return std::nullopt;
        }
        signInLocally(*user, false);
        return Result<User>::success(*user);
    }
    signInLocally(*user, true);
    return Result<User>::success(*user);
}

Result<User> LoginService::loginWithPin(const QString& pin) {
    std::optional<PinStep> step;
    std::optional<QFuture<Result<User>>> hosted;
    if (auto answer = beginPinLogin(pin, step, nullptr, hosted)) return *answer;
    // Never waits on the network: the device session is loginWithPinAsync's;
    // here the user signs in locally as when the backend cannot be reached.
    signInLocally(step->user, false);
    return Result<User>::success(step->user);
}

QFuture<Result<User>> LoginService::loginWithPinAsync(const QString& pin, QObject* context) {
    std::optional<PinStep> step;
    std::optional<QFuture<Result<User>>> hosted;
    if (auto answer = beginPinLogin(pin, step, context, hosted)) return QtFuture::makeReadyFuture(*answer);
    if (hosted) return *hosted;
    // Copied because the continuation outlives this method and its step.
    const User user = step->user;
    QFuture<Result<void>> session;
    try {
        session = backend_->openDeviceSession(step->endpoint, user.password, user.role, user.username,
                                              users_.session().getBackendAuthToken());
    } catch (...) {
        session = QtFuture::makeExceptionalFuture<Result<void>>(std::current_exception());
    }
    // An opened session and a tolerated failure both sign the user in; any other failure returns
    // its message and saves nothing. The tolerated ones are an unreachable backend and the
    // refusals known to backendRefusedSession, whether they come as a failed result or as an
    // exception.
    return session.then(context, [this, user](QFuture<Result<void>> done) {
        QString message;
        bool opened = false;
        bool fallback = false;
        try {
            const Result<void> answer = done.result();
            opened = answer.isSuccess();
            message = answer.message();
            fallback = !opened && shouldFallbackToLocalSession(message);
        } catch (const std::exception& e) {
            message = errorText(e);
            fallback = shouldFallbackToLocalSession(e);
        }
        if (!opened && !fallback) return Result<User>::failure(message);
        signInLocally(user, false);
        return Result<User>::success(user);
    });
}

// The remote side is told first, because that needs the user, tokens and device id that clearing
// the session would take away. Nothing is sent for the administrator.
void LoginService::logout() {
    users_.ensureOfflineAdminUser();
    const auto user = users_.restoreUser();
    if (user && user->id != QLatin1String(UserRepository::kAdminId)) {
        if (user->source == QLatin1String("local_host")) {
            if (localHost_) {
                // A failure is only logged, so an absent host cannot keep the user signed in here.
                try {
                    localHost_->closeLocalHostSession(*user);
                } catch (const std::exception& e) {
                    qCDebug(lcAuth).noquote() << "Local host logout failed: " + errorText(e);
                }
            }
        } else if (backend_) {
            const auto url = endpoint();
            const QString group =
                UserRepository::stringValue(users_.localSettings().value(QStringLiteral("sync_group_key")))
                    .trimmed()
                    .toUpper();
            const QString token = users_.session().getBackendSessionToken();
            // The backend is told only when address, group and session token are all present. The
            // group key is trimmed and upper-cased first, so " ab1 " is sent as "AB1".
            if (url && !group.isEmpty() && !token.trimmed().isEmpty()) {
                try {
                    backend_->logout(*url, group, user->username, users_.session().getOrCreateDeviceId(), token,
                                     users_.session().getBackendAuthToken());
                } catch (const std::exception&) {
                    // A failed backend logout still ends the local session.
                }
            }
        }
    }
    users_.clearSession();
}

// The permissions saved with the user come first. A "local" user whose saved text has no explicit
// module map gets the role's defaults, and the session's copy serves when there is no user or the
// saved text is blank.
ModuleMap LoginService::getCachedModulePermissions() {
    const auto user = users_.restoreUser();
    if (user && !user->modulePermissionsJson.trimmed().isEmpty()) {
        if (user->source == QLatin1String("local") &&
            !ModulePermissions::hasExplicitModuleMap(user->modulePermissionsJson))
            return ModulePermissions::localRoleDefaults(user->role);
        return ModulePermissions::normalize(user->modulePermissionsJson);
    }
    return users_.session().getModulePermissions();
}

// Users from a host report to that host and never to the backend. For the others,
// backendHeartbeat_ takes precedence over the backend client when set; with no one to report to,
// the answer is false.
QFuture<bool> LoginService::sendDeviceHeartbeat(const User& user) {
    if (user.source.trimmed().toLower() == QLatin1String("local_host"))
        return localHost_ ? localHost_->sendHeartbeat(user) : QtFuture::makeReadyFuture(false);
    if (backendHeartbeat_) return backendHeartbeat_(user);
    return backend_ ? backend_->sendDeviceHeartbeat(user) : QtFuture::makeReadyFuture(false);
}

QFuture<Result<int>> LoginService::syncBackendUsers(bool forceFull) {
    if (!backend_) return QtFuture::makeReadyFuture(Result<int>::failure(kBackendNotConfigured));
    return backend_->syncBackendUsers(forceFull);
}

QFuture<Result<int>> LoginService::connectBackendWithSyncCode(const QString& code) {
    if (!backend_) return QtFuture::makeReadyFuture(Result<int>::failure(kBackendNotConfigured));
    // An exception thrown while starting becomes a failed future, so callers have one place to
    // handle errors.
    try {
        return backend_->connectBackendWithSyncCode(code);
    } catch (...) {
        return QtFuture::makeExceptionalFuture<Result<int>>(std::current_exception());
    }
}

QFuture<Result<void>> LoginService::syncCatalogFromConfiguredLocalHost(QObject* context) {
    // Without a host client the refusal is an ordinary failed result, ready at once, not an
    // exception.
    if (!localHost_)
        return QtFuture::makeReadyFuture(
            Result<void>::failure(QStringLiteral("This terminal is not connected to a local host.")));
    try {
        return localHost_->syncCatalogFromConfiguredLocalHost(context);
    } catch (...) {
        return QtFuture::makeExceptionalFuture<Result<void>>(std::current_exception());
    }
}

}  // namespace qpos
