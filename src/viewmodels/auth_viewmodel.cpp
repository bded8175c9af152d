/*
 * Keeps the signed-in user, that user's module and permission maps and the user list, and emits
 * changed so that screens read them again. A sign-in by password or PIN, blocking or not, ends in
 * attemptLogin, which asks the throttle, runs the attempt, audits it and fills the shared state.
 * The *Async forms first work out credential derivations on a worker, then run the ordinary method
 * over those results on this object's thread. Refresh revisions reload access only after
 * restoreSession has run. For a remote user a heartbeat timer reports to the backend, and a
 * withdrawn device loses its modules and, for some statuses, its session.
 */
#include "viewmodels/auth_viewmodel.h"

#include "services/user_management_service.h"

#include <QDebug>
#include <QFuture>
#include <QGuiApplication>
#include <QPointer>
#include <QPromise>

#include "models/role_registry.h"
#include "repositories/user_repository.h"
#include "services/failed_attempt_throttle.h"
#include "services/login_service.h"
#include "services/remote_login_clients.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/credentials.h"
#include "utils/iso_time.h"
#include "utils/log_categories.h"
#include "utils/transport_error.h"
#include "utils/worker.h"
#include "viewmodels/session_restore_rules.h"

namespace qpos {

namespace {

// The outcome of `future` handed on from a later turn of `context`'s event
// loop, and dropped once `context` is gone: what follows it does not add up
// with the step that finished the future into one long turn.
template <typename T>
QFuture<T> onLaterTurn(QFuture<T> future, QObject* context) {
    // Shared because the continuation and the queued call both hold it. If the last holder goes
    // away without finish(), the promise cancels `handed`, which is how a dead context drops
    // whatever was chained to it.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> handed = promise->future();
    QPointer<QObject> guard(context);
    // Takes the finished future rather than its value, so a failed future gets here too instead of
    // skipping the hand-over.
    future.then([promise, guard](QFuture<T> done) {
        if (!guard) return;
        // The queued connection makes this a new event even when the future finishes on the
        // context's own thread. If the context is destroyed before delivery, Qt discards the event
        // and the promise with it.
        QMetaObject::invokeMethod(
            guard.data(),
            [promise, done]() mutable {
                try {
                    // result() rethrows a stored exception, so a failure is copied to the new
                    // future by the catch below.
                    promise->addResult(done.result());
                } catch (...) {
                    promise->setException(std::current_exception());
                }
                promise->finish();
            },
            Qt::QueuedConnection);
    });
    return handed;
}

// `prepare` run on a worker over a fresh PrecomputedCredentials (writing
// with `iterations`), which is handed on on `guard`'s thread while the guard
// lives; once it is gone the future is canceled and what follows is dropped.
QFuture<std::shared_ptr<PrecomputedCredentials>> preparedOnWorker(
    QObject* guard, int iterations, std::function<void(PrecomputedCredentials&)> prepare) {
    using Prepared = std::shared_ptr<PrecomputedCredentials>;
    auto promise = std::make_shared<QPromise<Prepared>>();
    promise->start();
    QFuture<Prepared> future = promise->future();
    runOnWorker(
        guard, QStringLiteral("Sign-in credentials"),
        [iterations, prepare = std::move(prepare)] {
            // Built and filled on the worker, then handed over as a shared pointer: the two
            // threads use it one after the other, not at the same time.
            auto prepared = std::make_shared<PrecomputedCredentials>(iterations);
            prepare(*prepared);
            return prepared;
        },
        [promise](Prepared ready) {
            promise->addResult(std::move(ready));
            promise->finish();
        },
        [promise](const QString& text) {
            // The worker reports a failure as text. It becomes an exception again here, so a
            // then() that takes the prepared value is skipped and the error travels down the
            // chain.
            promise->setException(std::make_exception_ptr(AppError::plain(text)));
            promise->finish();
        });
    return future;
}

const QString kNotAssigned = QStringLiteral("This user is not assigned to this branch or terminal.");
const QString kConnectionInterrupted =
    QStringLiteral("Connection interrupted. Offline mode is active and sync will resume automatically.");

// Compares identity, role, status and permissions, not credentials: a user whose stored password
// or PIN hash alone changed counts as the same, so that change does not cause a repaint. A field
// that screens come to depend on has to be added here, or reloadCurrentAccessSnapshot will miss
// its changes.
bool sameUser(const std::optional<User>& a, const std::optional<User>& b) {
    if (!a && !b) return true;
    if (!a || !b) return false;
    return a->id == b->id && a->username == b->username && a->name == b->name && a->role == b->role &&
           a->isActive == b->isActive && a->source == b->source && a->syncStatus == b->syncStatus &&
           a->modulePermissionsJson == b->modulePermissionsJson && a->permissionsJson == b->permissionsJson &&
           a->offlineLoginAllowed == b->offlineLoginAllowed;
}

// Compares position by position, so the same users in another order count as a different list.
bool sameUserList(const QList<User>& a, const QList<User>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameUser(a.at(i), b.at(i))) return false;
    return true;
}

}  // namespace

// Takes the user repository from the login service, so both work on the same one. `terminal` may
// be null, and the terminal checks in this class are then skipped.
AuthViewModel::AuthViewModel(LoginService& login, RolePermissionService& roles, TerminalAccess* terminal,
                             Options options, QObject* parent)
    : QObject(parent),
      login_(login),
      repo_(login.users()),
      roles_(roles),
      terminal_(terminal),
      options_(std::move(options)),
      moduleMap_(ModulePermissions::defaults()) {
    // Options may carry an empty clock. It is replaced before the throttle is built, because the
    // throttle takes its time from it.
    if (!options_.now) options_.now = systemNow;
    throttle_ = options_.throttle;
    if (!throttle_) {
        // throttle_ is the pointer used everywhere else; ownThrottle_ only holds the lifetime of
        // one made here. A throttle passed in stays owned by the caller and has to outlive this
        // object.
        ownThrottle_ = std::make_unique<FailedAttemptThrottle>(options_.now);
        throttle_ = ownThrottle_.get();
    }
    // Before the session's restore there is no signed-in access to reload.
    revisions_.setWantsReload([this] { return restored_; });
    heartbeat_.setInterval(options_.heartbeatIntervalMs);
    connect(&heartbeat_, &QTimer::timeout, this, [this] { sendHeartbeatOnce(); });
    // Without a GUI application object there is no application state to follow, and the heartbeat
    // then depends on its timer alone.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &AuthViewModel::didChangeAppLifecycleState);
}

AuthViewModel::AuthViewModel(LoginService& login, RolePermissionService& roles, TerminalAccess* terminal,
                             QObject* parent)
    : AuthViewModel(login, roles, terminal, Options{}, parent) {}

AuthViewModel::~AuthViewModel() { heartbeat_.stop(); }

// Normalised on each call, so the comparisons in can and isAdmin work on canonical keys whatever
// spelling the stored user carries.
QString AuthViewModel::role() const { return currentUser_ ? RoleRegistry::normalize(currentUser_->role) : QString(); }

// Emits changed even when the flag keeps its value. Callers therefore set the message and the user
// first, so that listeners see the finished state together with the cleared flag.
void AuthViewModel::setLoading(bool loading) {
    loading_ = loading;
    emit changed();
}

QString AuthViewModel::friendlyLoginError(const std::exception& error) {
    using T = AppError::Transport;
    // Four transport failures mean the backend could not be reached and give the offline notice.
    // Other errors, such as a refusal from the backend, show their own cleaned text.
    switch (classifyFailure(error).transportFailure()) {
    case T::Socket:
    case T::ConnectionRefused:
    case T::HostLookup:
    case T::Timeout:
        return QStringLiteral("Offline mode: using locally saved users. Sync this account on this device first.");
    default: return LoginService::cleanBackendError(errorText(error)).trimmed();
    }
}

// ---------------------------------------------------------------- access maps

void AuthViewModel::reloadAccessMaps() {
    // Starts from the cached modules and then only narrows them: first by the terminal's
    // assignment, then by a withdrawn device. The result depends on currentUser_ at this moment,
    // so it has to be run again after the user changes.
    ModuleMap modules = login_.getCachedModulePermissions();
    if (terminal_) {
        const QStringList assigned = terminal_->currentTerminalModules();
        // An empty assignment means no restriction, not no modules. With modules A and B on and C
        // off, and A and C assigned, A stays on, B goes off and C stays off: an assignment cannot
        // switch a module on.
        if (!assigned.isEmpty())
            for (auto it = modules.begin(); it != modules.end(); ++it)
                it.value() = it.value() && assigned.contains(it.key());
    }
    // A device the backend withdrew keeps no module for a remote session.
    if (remoteUser() && options_.withdrawnDeviceStatus) {
        try {
            // Tests whether a status is present, not its text, so an empty status also counts as
            // withdrawn. If the read throws, the modules worked out above are kept.
            if (options_.withdrawnDeviceStatus()) modules = ModulePermissions::defaults();
        } catch (const std::exception& e) {
            qCDebug(lcAuth).noquote() << "Device status read failed: " + errorText(e);
        }
    }
    // Replaced in one step after the narrowing, so listeners do not see a half-narrowed map.
    moduleMap_ = modules;
    permissionMap_ = roles_.effectivePermissions(currentUser_);
}

// Owners and administrators pass without a look at the map. For other roles an unknown key is
// refused, and signed out the role is empty, so the map alone decides.
bool AuthViewModel::can(const QString& permissionKey) const {
    const QString r = role();
    if (r == QLatin1String("owner") || r == QLatin1String("admin")) return true;
    return permissionMap_.value(permissionKey, false);
}

bool AuthViewModel::isAdmin() const {
    const QString r = role();
    return r == QLatin1String("admin") || r == QLatin1String("owner");
}

// Unlike can, this has no exception by role: a module switched off by the terminal or a withdrawal
// is off for an owner too.
bool AuthViewModel::isModuleEnabled(const QString& moduleKey) const {
    return ModulePermissions::isEnabled(moduleMap_, moduleKey);
}

// ---------------------------------------------------------------- sign-in

bool AuthViewModel::finishLogin(bool byPin, const QString& username, const std::function<Result<User>()>& attempt) {
    setLoading(true);
    errorMessage_.reset();
    // Whatever throws on the way (an audit write, the database), the loading
    // flag does not stay set: it is cleared and the error goes on.
    try {
        // attemptLogin clears the loading flag on its own returns, so only an exception leaves it
        // for the catch below.
        return attemptLogin(byPin, username, attempt);
    } catch (...) {
        // The test avoids a second changed signal when the flag was already cleared before the
        // throw.
        if (loading_) setLoading(false);
        throw;
    }
}

// Judges one sign-in, whichever form started it. `attempt` is the only part that differs: a real
// check for the blocking forms, or the handing over of an answer already received for the *Async
// forms. The outcomes are locked, thrown, wrong terminal, accepted and refused, and only the last
// two reach the throttle.
bool AuthViewModel::attemptLogin(bool byPin, const QString& username, const std::function<Result<User>()>& attempt) {
    // Filled in advance for the failing exits. A PIN attempt names no user, since a PIN that
    // matched nobody does not tell whose it was meant to be.
    AuthEventDetails failure;
    failure.userName = byPin ? QString() : username;
    failure.status = QStringLiteral("failed");
    failure.securityEvent = true;
    const QString failedAction = byPin ? QStringLiteral("INVALID_PIN") : QStringLiteral("LOGIN_FAILED");

    // Answered before `attempt` runs, so no credential is checked while locked. The try is audited
    // but not counted as a further failure.
    if (throttle_->isLocked()) {
        const QString message = throttle_->lockMessage();
        failure.reason = message;
        repo_.recordAuthEvent(failedAction, failure);
        errorMessage_ = message;
        emit changed();
        setLoading(false);
        return false;
    }

    std::optional<Result<User>> result;
    bool allowed = true;
    try {
        // The terminal check belongs in the same try, so an error in it is reported like a failed
        // sign-in instead of escaping to the caller.
        result = attempt();
        if (result->isSuccess() && result->data() && terminal_)
            allowed = terminal_->currentTerminalAllows(*result->data());
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        // An exception is not a wrong credential: it does not count towards the throttle, so an
        // unreachable backend cannot lock the user out. For a PIN it is not audited either.
        if (!byPin) {
            failure.reason = text;
            repo_.recordAuthEvent(failedAction, failure);
        }
        errorMessage_ = friendlyLoginError(e);
        emit changed();
        setLoading(false);
        return false;
    }

    if (result->isSuccess() && result->data()) {
        if (!allowed) {
            // The credentials were right, so the login service has a sign-in to end. The throttle
            // is left as it was: this is neither a success nor a wrong guess.
            login_.logout();
            currentUser_.reset();
            errorMessage_ = kNotAssigned;
            emit changed();
            setLoading(false);
            return false;
        }
        throttle_->recordSuccess();
        // Has to come before the audit details, reloadAccessMaps and startHeartbeat, which read
        // currentUser_. With no user set, the maps would be worked out for nobody and the
        // heartbeat would not start.
        currentUser_ = *result->data();
        recordSignInContext();
        AuthEventDetails ok;
        ok.userId = currentUser_->id;
        ok.userName = currentUser_->name;
        ok.role = currentUser_->role;
        if (byPin) ok.reason = QStringLiteral("PIN login");
        repo_.recordAuthEvent(QStringLiteral("LOGIN_SUCCESS"), ok);
        reloadAccessMaps();
        users_ = repo_.getUsers();
        startHeartbeat();
        emit changed();
        setLoading(false);
        return true;
    }

    // Reached only when the attempt answered and refused, which is the one case that counts
    // towards a lock.
    throttle_->recordFailure();
    const QString fallback = byPin ? QStringLiteral("PIN login failed.") : QStringLiteral("Invalid login.");
    failure.reason = result->message().isEmpty() ? fallback : result->message();
    repo_.recordAuthEvent(failedAction, failure);
    errorMessage_ = result->message().isEmpty() ? fallback : result->message();
    emit changed();
    setLoading(false);
    return false;
}

// Goes through finishLogin like the PIN form, so lock, audit and messages are the same for both.
bool AuthViewModel::login(const QString& username, const QString& password) {
    return finishLogin(false, username, [&] { return login_.login(username, password); });
}

bool AuthViewModel::loginWithPin(const QString& pin) {
    return finishLogin(true, QString(), [&] { return login_.loginWithPin(pin); });
}

// Runs in three steps: the derivations on a worker, then the login service's own asynchronous
// sign-in, then finishLogin with its answer. Each continuation is bound to this object and is
// dropped once it is gone.
QFuture<bool> AuthViewModel::loginAsync(const QString& username, const QString& password) {
    // A locked throttle refuses before anyone is asked.
    if (throttle_->isLocked()) return QtFuture::makeReadyFuture(login(username, password));
    // Set here because finishLogin, which sets it again, runs only after the worker and the
    // backend are done.
    setLoading(true);
    CredentialPlan plan;
    bool backendMayAnswer = false;
    try {
        plan = repo_.planPasswordLogin(username);
        backendMayAnswer = repo_.isBackendSyncEnabled();
    } catch (const std::exception& e) {
        // Unplanned checks are still answered (the sign-in reports what failed).
        qCDebug(lcAuth).noquote() << "Sign-in plan failed: " + errorText(e);
    }
    // The saved copy's check and the fresh credentials a backend sign-in
    // saves are worked out on the worker; the backend's reply is waited for
    // by a continuation, never inside this call.
    return preparedOnWorker(this, repo_.hasher().writeIterations(),
                            [plan, password, backendMayAnswer](PrecomputedCredentials& prepared) {
                                // The plan was read beforehand on this object's thread, so the
                                // worker only derives and does not touch the repository.
                                prepared.prepare(plan, password);
                                // A backend sign-in saves two fresh credentials of the password.
                                if (backendMayAnswer) prepared.prepareHashes({password, password});
                            })
        .then(this,
              [this, username, password](std::shared_ptr<PrecomputedCredentials> ready) -> QFuture<bool> {
                  // Asked a second time because the throttle may have locked while the worker ran,
                  // for example through another sign-in sharing it. login() then refuses without
                  // deriving anything.
                  if (throttle_->isLocked()) return QtFuture::makeReadyFuture(login(username, password));
                  // Capturing by reference is sound here: finishWhenAnswered calls `start` before
                  // it returns and does not keep it.
                  return finishWhenAnswered(false, username, ready,
                                            [&] { return login_.loginAsync(username, password, this, ready); });
              })
        .unwrap();
}

// Runs two stretches under the prepared credentials, the start of the sign-in and its finish. The
// answer arrives in a later turn, so withHasher has to wrap them separately, and `ready` is
// captured to live until the second one.
QFuture<bool> AuthViewModel::finishWhenAnswered(bool byPin, const QString& username,
                                                const std::shared_ptr<PrecomputedCredentials>& ready,
                                                const std::function<QFuture<Result<User>>()>& start) {
    QFuture<Result<User>> pending;
    try {
        pending = repo_.withHasher(*ready, start);
    } catch (...) {
        // A start that throws at once becomes a failed future and takes the same way as a late
        // failure, so both are reported by attemptLogin.
        pending = QtFuture::makeExceptionalFuture<Result<User>>(std::current_exception());
    }
    // The answer is taken on a turn of its own, after the sign-in's last step.
    return onLaterTurn(pending, this).then(
        this, [this, byPin, username, ready](QFuture<Result<User>> done) {
            // The attempt only hands over the received answer. If that was an error, result()
            // rethrows it inside attemptLogin's try, where it turns into the message shown.
            const bool ok =
                repo_.withHasher(*ready, [&] { return finishLogin(byPin, username, [&] { return done.result(); }); });
            // Every slow check of this sign-in was meant for the worker.
            if (const int unprepared = ready->unpreparedDerivations())
                qCWarning(lcAuth).noquote()
                    << QStringLiteral("Sign-in worked out %1 credential(s) on the UI thread").arg(unprepared);
            return ok;
        });
}

// Follows the steps of loginAsync, but the plan is made from the PIN alone, because there is no
// username to narrow it to one user.
QFuture<bool> AuthViewModel::loginWithPinAsync(const QString& pin) {
    if (throttle_->isLocked()) return QtFuture::makeReadyFuture(loginWithPin(pin));
    setLoading(true);
    CredentialPlan plan;
    try {
        plan = repo_.planPinLogin(pin);
    } catch (const std::exception& e) {
        qCDebug(lcAuth).noquote() << "PIN sign-in plan failed: " + errorText(e);
    }
    return preparedOnWorker(this, repo_.hasher().writeIterations(),
                            [plan, pin](PrecomputedCredentials& prepared) { prepared.prepareSignIn(plan, pin, true); })
        .then(this,
              [this, pin](std::shared_ptr<PrecomputedCredentials> ready) -> QFuture<bool> {
                  // The same second look at the throttle as in loginAsync, since time passed on
                  // the worker.
                  if (throttle_->isLocked()) return QtFuture::makeReadyFuture(loginWithPin(pin));
                  return finishWhenAnswered(true, QString(), ready,
                                            [&] { return login_.loginWithPinAsync(pin, this); });
              })
        .unwrap();
}

// Foresees which derivations saveUser will need and works them out on a worker. The cases are a
// new PIN, a stored plain PIN and a kept PIN hash. It decides nothing itself: saveUser makes the
// checks again and finds their slow parts ready.
QFuture<std::optional<QString>> AuthViewModel::saveUserAsync(const User& user,
                                                             const std::optional<QString>& plainPassword) {
    QStringList texts;
    // A blank password adds no text to hash. The password goes in untrimmed, the PIN below
    // trimmed; a text prepared in another form than the one saved would not spare its derivation.
    if (plainPassword && !plainPassword->trimmed().isEmpty()) texts << *plainPassword;
    const QString pin = user.pin.value_or(QString()).trimmed();
    CredentialPlan taken;
    QString salt;
    // A user kept with an older plain-text PIN has that PIN checked against
    // the other active users' on activation.
    QString checkedPin = pin;
    // A kept hashed PIN is checked against the other active users' legacy
    // plain PINs, one derivation each.
    QString keptHash;
    QStringList othersLegacy;
    try {
        if (!pin.isEmpty()) {
            texts << pin;
            // Only an active user's PIN is compared with those of others, so saving an inactive
            // one needs no such plan.
            if (user.isActive) taken = repo_.planPinTaken(user.id);
            salt = repo_.pinFingerprintSalt();
        } else if (user.isActive && !user.id.isEmpty() && user.pinHash.trimmed().isEmpty()) {
            // The given user has an id but no PIN and no hash, so the stored record decides: a
            // plain PIN there is checked like a new one, and a hash there is treated as kept.
            const auto existing = repo_.findById(user.id);
            if (existing && existing->pinHash.trimmed().isEmpty() && !existing->pin.value_or(QString()).trimmed().isEmpty()) {
                checkedPin = existing->pin->trimmed();
                taken = repo_.planPinTaken(user.id);
            } else if (existing && !existing->pinHash.trimmed().isEmpty()) {
                keptHash = existing->pinHash.trimmed();
            }
        } else if (user.isActive) {
            // Reached with no new PIN. A user passed in without a hash, such as a new one with no
            // id, leaves keptHash empty and adds no checks.
            keptHash = user.pinHash.trimmed();
        }
        if (!keptHash.isEmpty())
            for (const auto& c : repo_.planPinTaken(user.id).candidates)
                if (!c.legacy.trimmed().isEmpty()) othersLegacy << c.legacy;
    } catch (const std::exception&) {
        // If planning fails, the plain saveUser runs at once and gives the answer itself, at the
        // price of deriving on this thread.
        return QtFuture::makeReadyFuture(saveUser(user, plainPassword));
    }
    return preparedOnWorker(this, repo_.hasher().writeIterations(),
                            [taken, texts, pin, checkedPin, salt, keptHash,
                             othersLegacy](PrecomputedCredentials& prepared) {
                                if (!taken.candidates.isEmpty()) prepared.prepare(taken, checkedPin);
                                // Here the roles are swapped: the one candidate is this user's own
                                // hash, and the others' plain PINs are tried against it. With
                                // three such PINs the loop runs three times. With no kept hash the
                                // list is empty, so the candidate with an empty hash is not used.
                                CredentialPlan kept;
                                kept.candidates.append({keptHash, QString(), false});
                                for (const QString& legacy : othersLegacy) prepared.prepare(kept, legacy);
                                prepared.prepareHashes(texts);
                                prepared.prepareSalted(pin, salt);
                            })
        .then(this, [this, user, plainPassword](std::shared_ptr<PrecomputedCredentials> ready) {
            // `user` was captured by value, so later edits by the caller do not reach the save.
            // The acting user is whoever is signed in when this runs, not when the save was asked
            // for.
            return repo_.withHasher(*ready, [&] { return saveUser(user, plainPassword); });
        });
}

QFuture<std::optional<QString>> AuthViewModel::resetUserPasswordAsync(const QString& userId,
                                                                      const QString& newPassword) {
    // The two fresh credentials a reset writes (the password and the offline copy).
    return preparedOnWorker(this, repo_.hasher().writeIterations(),
                            [newPassword](PrecomputedCredentials& prepared) {
                                prepared.prepareHashes({newPassword, newPassword});
                            })
        .then(this, [this, userId, newPassword](std::shared_ptr<PrecomputedCredentials> ready) {
            // The reset is judged by the user signed in at this moment, as in saveUserAsync.
            return repo_.withHasher(*ready, [&] { return resetUserPassword(userId, newPassword); });
        });
}

QFuture<std::optional<QString>> AuthViewModel::changePasswordAsync(const QString& currentPassword,
                                                                   const QString& newPassword) {
    if (!currentUser_) return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("No active user")));
    // The check of the current password against the stored credential and
    // the new credential.
    CredentialPlan current;
    // A failed read or a missing record leaves the plan empty and the call goes on: changePassword
    // then gives the answer.
    try {
        if (const auto stored = repo_.findById(currentUser_->id))
            current.candidates << CredentialPlan::Candidate{stored->password, QString(), false};
    } catch (const std::exception& e) {
        qCDebug(lcAuth).noquote() << "Password change plan failed: " + errorText(e);
    }
    return preparedOnWorker(this, repo_.hasher().writeIterations(),
                            [current, currentPassword, newPassword](PrecomputedCredentials& prepared) {
                                prepared.prepare(current, currentPassword);
                                prepared.prepareHashes({newPassword});
                            })
        .then(this, [this, currentPassword, newPassword](std::shared_ptr<PrecomputedCredentials> ready) {
            // changePassword looks at currentUser_ again, so a logout while the worker ran ends in
            // "No active user" and not in a write.
            return repo_.withHasher(*ready, [&] { return changePassword(currentPassword, newPassword); });
        });
}

// The order matters: the audit entry takes its details from currentUser_, so it is written before
// the user is cleared. errorMessage_ is left alone, and applyWithdrawal sets its own text
// afterwards.
void AuthViewModel::logout() {
    stopHeartbeat();
    AuthEventDetails d;
    d.userId = currentUser_ ? currentUser_->id : QString();
    d.userName = currentUser_ ? currentUser_->name : QStringLiteral("Unknown User");
    d.role = currentUser_ ? currentUser_->role : QString();
    repo_.recordAuthEvent(QStringLiteral("LOGOUT"), d);
    login_.logout();
    currentUser_.reset();
    users_.clear();
    // Nobody is signed in: no module and no permission stays granted.
    moduleMap_ = ModulePermissions::defaults();
    // Cleared together with the user, because can falls back on this map once the role is empty.
    permissionMap_ = RolePermissionService::emptyMap();
    emit changed();
}

// Stores when and on which terminal the sign-in took place; restoreAllowed reads it back at the
// next start. Without a terminal object the id keeps its default.
void AuthViewModel::recordSignInContext() {
    SignInContext context;
    context.signedInAt = LocalTimestamp(options_.now()).toIso();
    if (terminal_) context.terminalId = terminal_->currentTerminalId();
    repo_.session().saveSignInContext(context);
}

// Gathers the facts and leaves the decision to decideSessionRestore. It also sets restoredRoute_,
// so it is more than a query: a refusal empties the route.
bool AuthViewModel::restoreAllowed(const User& user) {
    AuthSessionStore& session = repo_.session();
    SessionRestoreInput in;
    in.role = RoleRegistry::normalize(user.role);
    in.source = user.source;
    in.context = session.signInContext();
    in.hostSessionExpiresAt = session.getBackendSessionExpiresAt();
    in.now = options_.now();
    if (terminal_) {
        in.currentTerminalId = terminal_->currentTerminalId();
        in.terminalDeviceType = terminal_->currentTerminalDeviceType();
    }
    // A source that was not supplied leaves its field at the default, and the rules decide with
    // that.
    if (options_.deviceRole) in.syncDeviceRole = options_.deviceRole();
    const SessionRestoreDecision decision = decideSessionRestore(in);
    restoredRoute_ = decision.restore ? decision.route : QString();
    return decision.restore;
}

// With neither a terminal nor a device role reader, both texts are empty and isKioskTerminal
// decides on that.
bool AuthViewModel::onKioskTerminal() const {
    const QString deviceType = terminal_ ? terminal_->currentTerminalDeviceType() : QString();
    const QString deviceRole = options_.deviceRole ? options_.deviceRole() : QString();
    return isKioskTerminal(deviceType, deviceRole);
}

void AuthViewModel::restoreSession() {
    // Runs once. restored_ is set near the end, so a call that threw on the way can be repeated.
    if (restored_) return;
    restoredRoute_.clear();
    currentUser_ = repo_.restoreUser();
    // A user this terminal does not admit is dropped before the restore rules are asked. Both
    // refusals go straight to login_.logout(), so this class writes no LOGOUT event for a session
    // that was not resumed.
    if (currentUser_ && terminal_ && !terminal_->currentTerminalAllows(*currentUser_)) {
        login_.logout();
        currentUser_.reset();
    }
    if (currentUser_ && !restoreAllowed(*currentUser_)) {
        login_.logout();
        currentUser_.reset();
    }
    // Comes after both refusals, so the maps are built for the user who really stays, or for
    // nobody.
    reloadAccessMaps();
    users_ = repo_.getUsers();
    if (remoteUser()) {
        refreshBackendUsersQuietly();
        startHeartbeat();
    }
    // From here on revisions_ may reload access. Set earlier, a revision could bring back a user
    // while the checks above were still running.
    restored_ = true;
    emit changed();
}

void AuthViewModel::refreshBackendUsersQuietly() {
    // Works in the background after a restore: the locally stored users are shown at once and
    // replaced if the backend answers. A refusal or an error leaves them as they are and shows no
    // message.
    login_.syncBackendUsers(false)
        .then(this,
              [this](const Result<int>& result) {
                  if (!result.isSuccess()) return;
                  users_ = repo_.getUsers();
                  reloadAccessMaps();
                  emit changed();
              })
        .onFailed(this, [](const std::exception& e) {
            qCDebug(lcAuth).noquote() << "Quiet user refresh failed: " + errorText(e);
        });
}

// ---------------------------------------------------------------- heartbeat

bool AuthViewModel::remoteUser() const { return currentUser_ && LoginService::userUsesRemoteSession(*currentUser_); }

void AuthViewModel::startHeartbeat() {
    // Stopped first, so a call after a change to a local user also ends the old user's beats. For
    // a remote user one beat goes out at once and the interval starts anew: at the default 120000
    // ms, a restart 90 seconds into an interval puts the next timer beat two minutes from now.
    heartbeat_.stop();
    if (!remoteUser()) return;
    sendHeartbeatOnce();
    heartbeat_.start(options_.heartbeatIntervalMs);
}

void AuthViewModel::stopHeartbeat() { heartbeat_.stop(); }

void AuthViewModel::sendHeartbeatOnce() {
    // One beat at a time. If a reply takes longer than the interval, the next tick is skipped
    // instead of piling up requests. remoteUser() also guarantees that currentUser_ holds a value
    // below.
    if (heartbeatInFlight_ || !remoteUser()) return;
    heartbeatInFlight_ = true;
    QFuture<bool> reply;
    try {
        reply = login_.sendDeviceHeartbeat(*currentUser_);
    } catch (const std::exception& e) {
        // The flag has to be cleared on this path too, or no later beat would be sent.
        heartbeatInFlight_ = false;
        qCDebug(lcAuth).noquote() << "Device heartbeat failed: " + errorText(e);
        return;
    }
    reply
        .then(this,
              [this](bool ok) {
                  heartbeatInFlight_ = false;
                  // A false reply shows the interruption and then asks whether the device was
                  // withdrawn; changed is emitted after both, so listeners see them together. A
                  // reply that throws is only logged and leaves message and access untouched.
                  if (!ok) {
                      errorMessage_ = kConnectionInterrupted;
                      applyWithdrawal();
                      emit changed();
                  }
              })
        .onFailed(this, [this](const std::exception& e) {
            heartbeatInFlight_ = false;
            qCDebug(lcAuth).noquote() << "Device heartbeat failed: " + errorText(e);
        });
}

// The status is trimmed and put in lower case to fit the sentence: " Revoked " gives "This device
// was revoked by the store's backend".
QString AuthViewModel::deviceWithdrawnMessage(const QString& status) {
    return QStringLiteral(
               "This device was %1 by the store's backend, so you have been signed out. Ask the owner "
               "to approve the device, then sign in again.")
        .arg(status.trimmed().toLower());
}

// Works in two degrees. Any reported status takes the modules away, but only "revoked" and
// "blocked" also sign the user out. An empty status therefore leaves the user signed in without
// modules.
void AuthViewModel::applyWithdrawal() {
    if (!options_.withdrawnDeviceStatus) return;
    std::optional<QString> status;
    try {
        status = options_.withdrawnDeviceStatus();
    } catch (const std::exception& e) {
        qCDebug(lcAuth).noquote() << "Device status read failed: " + errorText(e);
        return;
    }
    // No status means the device is still authorised, so the false heartbeat was only an
    // interruption.
    if (!status) return;
    // The gates re-decide at once: the withdrawn device keeps no module.
    moduleMap_ = ModulePermissions::defaults();
    // Compared without case and outer spaces, so "Blocked " counts as blocked.
    const QString s = status->trimmed().toLower();
    if (s != QLatin1String("revoked") && s != QLatin1String("blocked")) return;
    // Signed out on the next turn of the event loop: whatever is being
    // stored right now (a sale) completes first.
    const QString message = deviceWithdrawnMessage(s);
    // Bound to this object, so the call is dropped if it is destroyed first.
    QTimer::singleShot(0, this, [this, message] {
        // The user may have logged out before this turn; there is then nothing to end and no
        // message to show.
        if (!currentUser_) return;
        logout();
        // Set after logout(), replacing the interruption text from the heartbeat. The second
        // changed signal brings it to the sign-in screen.
        errorMessage_ = message;
        emit changed();
    });
}

void AuthViewModel::didChangeAppLifecycleState(Qt::ApplicationState state) {
    // Coming back to the foreground sends a beat at once instead of waiting for the timer. Leaving
    // it does not stop the timer here, and for a local user startHeartbeat merely stops.
    if (state == Qt::ApplicationActive && currentUser_) startHeartbeat();
}

// ---------------------------------------------------------------- user management

void AuthViewModel::loadUsers() {
    users_ = repo_.getUsers();
    emit changed();
}

// The service gets currentUser_ as the one who acts, next to the user to be saved. On a refusal
// its message is returned and the list stays as it was; on success the list is read again and
// changed is emitted.
std::optional<QString> AuthViewModel::saveUser(const User& user, const std::optional<QString>& plainPassword) {
    const auto result = UserManagementService(repo_, roles_).saveUser(currentUser_, user, plainPassword);
    if (!result.isSuccess()) return result.message();
    loadUsers();
    return std::nullopt;
}

// Returns the service's refusal as text, like saveUser, and does not touch currentUser_.
std::optional<QString> AuthViewModel::deleteUser(const QString& userId) {
    const auto result = UserManagementService(repo_, roles_).deleteUser(currentUser_, userId);
    if (!result.isSuccess()) return result.message();
    loadUsers();
    return std::nullopt;
}

std::optional<QString> AuthViewModel::resetUserPassword(const QString& userId, const QString& newPassword) {
    const auto result = UserManagementService(repo_, roles_).resetUserPassword(currentUser_, userId, newPassword);
    if (!result.isSuccess()) return result.message();
    loadUsers();
    return std::nullopt;
}

// Goes to the repository directly, without UserManagementService, since users change their own
// password here and prove it with the current one.
std::optional<QString> AuthViewModel::changePassword(const QString& currentPassword, const QString& newPassword) {
    if (!currentUser_) return QStringLiteral("No active user");
    const auto result = repo_.changePassword(currentPassword, newPassword, currentUser_->id);
    if (!result.isSuccess()) return result.message();
    UserChanges touched;
    // Only the time of change is brought up to date in the copy held here; its other fields stay
    // as they were loaded.
    touched.updatedAt = isoLocal(options_.now());
    currentUser_ = currentUser_->copyWith(touched);
    loadUsers();
    return std::nullopt;
}

QFuture<std::optional<QString>> AuthViewModel::syncDeviceWithCode(const QString& code) {
    setLoading(true);
    errorMessage_.reset();
    QFuture<Result<int>> pending;
    try {
        pending = login_.connectBackendWithSyncCode(code);
    } catch (...) {
        // As in finishWhenAnswered, a call that throws at once is reported by the same
        // continuation as a late failure, which also clears the loading flag.
        pending = QtFuture::makeExceptionalFuture<Result<int>>(std::current_exception());
    }
    return pending.then(this, [this](QFuture<Result<int>> done) -> std::optional<QString> {
        try {
            // result() rethrows a failed pairing, and the catch below turns it into the message
            // returned and shown.
            const auto result = done.result();
            if (!result.isSuccess()) {
                errorMessage_ = result.message();
                emit changed();
                setLoading(false);
                return result.message();
            }
            users_ = repo_.getUsers();
            reloadAccessMaps();
            currentUser_ = repo_.restoreUser();
            // Pairing may leave a user signed in without passing attemptLogin, so the context for
            // the next restore is recorded here.
            if (currentUser_) recordSignInContext();
            // On success this is the one signal sent from here, after the user and the list are in
            // place.
            setLoading(false);
            return std::nullopt;
        } catch (const std::exception& e) {
            const QString message = friendlyLoginError(e);
            errorMessage_ = message;
            emit changed();
            setLoading(false);
            return message;
        }
    });
}

QFuture<bool> AuthViewModel::reloadProductsFromHost() {
    setLoading(true);
    errorMessage_.reset();
    QFuture<Result<void>> pending;
    try {
        pending = login_.syncCatalogFromConfiguredLocalHost(this);
    } catch (...) {
        // Turned into a failed future for the same reason as in syncDeviceWithCode.
        pending = QtFuture::makeExceptionalFuture<Result<void>>(std::current_exception());
    }
    return pending.then(this, [this](QFuture<Result<void>> done) {
        try {
            // A refusal and an exception both end in false with the text in errorMessage_. The
            // users and the access maps are not touched, since only the catalogue was loaded.
            const auto result = done.result();
            if (!result.isSuccess()) errorMessage_ = result.message();
            emit changed();
            setLoading(false);
            return result.isSuccess();
        } catch (const std::exception& e) {
            errorMessage_ = friendlyLoginError(e);
            emit changed();
            setLoading(false);
            return false;
        }
    });
}

// ---------------------------------------------------------------- refresh per revision

void AuthViewModel::reloadAccessQuietly() {
    // The form revisions_ calls. A failed reload is logged and the previous state may stay in
    // place until a later revision tries again.
    try {
        reloadCurrentAccessSnapshot();
    } catch (const std::exception& e) {
        qCDebug(lcAuth).noquote() << "Access snapshot reload failed: " + errorText(e);
    }
}

void AuthViewModel::reloadCurrentAccessSnapshot() {
    // A reload asked for while one is running is skipped, so the copies taken for the comparison
    // are not mixed up.
    if (reloading_) return;
    reloading_ = true;
    try {
        // Copies from before the reload, compared further down. The reload overwrites the members
        // directly, so they have to be taken first.
        const auto previousUser = currentUser_;
        const ModuleMap previousModules = moduleMap_;
        const PermissionMap previousPermissions = permissionMap_;
        const QList<User> previousUsers = users_;
        // Read from the repository again, so a changed role or an ended session shows up without a
        // new sign-in.
        currentUser_ = repo_.restoreUser();
        reloadAccessMaps();
        users_ = repo_.getUsers();
        // Emits changed only when something differs, so a revision that did not concern this
        // user's access or the list causes no repaint.
        const bool changedState = !sameUser(previousUser, currentUser_) || previousModules != moduleMap_ ||
                                  previousPermissions != permissionMap_ || !sameUserList(previousUsers, users_);
        // Cleared before the signal, so a listener that asks for another reload is not turned away
        // by the guard above.
        reloading_ = false;
        if (changedState) emit changed();
    } catch (...) {
        reloading_ = false;
        throw;
    }
}

}  // namespace qpos
