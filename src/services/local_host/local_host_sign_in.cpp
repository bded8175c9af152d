/*
 * Signs a user of this terminal in through another terminal acting as host and keeps a local copy
 * of that user. A login answer passes through these steps in order: the session token is saved,
 * the terminal code is taken or asked for, the catalogue is downloaded and stored, and last the
 * user is saved. The token has to be saved first, because the registration and the catalogue
 * request read it back from the session service. Requests carry the pinned certificate
 * fingerprint, and with none pinned nothing is sent. Heartbeat and logout use the stored host even
 * when the connection mode no longer makes this terminal a client.
 */
#include "services/local_host/local_host_sign_in.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QUuid>

#include "local_db/app_database.h"
#include "models/module_permissions.h"
#include "platform/heap_limits.h"
#include "repositories/user_repository.h"
#include "services/local_host/local_host_protocol.h"
#include "services/login_service.h"
#include "services/session_service.h"
#include "services/sync/backend_login_replies.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

// The host answered with a JSON object, but no user could be read from it.
const QString kInvalidReply = QStringLiteral("Connected to Host but login response was invalid.");
const QString& kUnreachable = LocalHostLoginClient::kUnreachable;
const QString kNotTrusted =
    QStringLiteral("The Local Host's certificate has changed. Join the Local Host again on this device.");
const QString kNotJoined = QStringLiteral("Join the Local Host from the login screen before signing in through it.");

// Each member is serialized as an object of its own and loses its outer braces, since a single
// QJsonObject would sort its keys. The pair pin and 12 becomes {"pin":"12"}, then "pin":"12", and
// Qt still does the escaping of quotes and control characters.
QByteArray jsonText(const QList<std::pair<const char*, QString>>& members) {
    // The members keep the order the host's readers expect.
    QByteArray out("{");
    bool first = true;
    for (const auto& [key, value] : members) {
        if (!first) out += ',';
        first = false;
        out += QJsonDocument(QJsonObject{{QLatin1String(key), value}}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }
    return out + '}';
}

// Reads a scalar as text whatever JSON type the host chose, so an id sent as 42 and one sent as
// "42" both give "42". Null, missing values, arrays and objects give an empty string, which
// callers treat as absent.
QString text(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    // Seventeen significant digits tell any two doubles apart and keep whole ids out of exponent
    // form: 1234567 stays "1234567", where the default of six digits would give "1.23457e+06".
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// The socket's own words for a request that got no answer.
QString transportText(AppError::Transport t) {
    using T = AppError::Transport;
    switch (t) {
    case T::Timeout: return QStringLiteral("Connection timed out");
    case T::HostLookup: return QStringLiteral("Host not found");
    case T::ConnectionRefused: return QStringLiteral("Connection refused");
    case T::ConnectionClosed: return QStringLiteral("Connection closed before the answer");
    case T::NetworkUnreachable: return QStringLiteral("Network is unreachable");
    default: return QStringLiteral("Socket error");
    }
}

// Wraps an outcome that is already known in a finished future, so early exits return the same type
// as the paths that wait for the host.
template <typename T>
QFuture<T> ready(T value) {
    return QtFuture::makeReadyFuture(std::move(value));
}

// Accepts a flag as a boolean, a number or text: true, 1, "1" and " TRUE " are on. Other text such
// as "yes" is off, and so are null, arrays and objects.
bool onFlag(const QJsonValue& v) {
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() != 0;
    if (v.isString()) {
        const QString t = v.toString().trimmed().toLower();
        return t == QLatin1String("1") || t == QLatin1String("true");
    }
    return false;
}

}  // namespace

// Gives an empty string when nothing is pinned, which the request methods take as not joined.
// Trimming and lower case match what pinFingerprint stores, so a value written with other casing
// still compares equal.
QString LocalHostSignIn::pinnedFingerprint(SessionService& session) {
    return session.value(QString::fromLatin1(kPinKey)).value_or(QString()).trimmed().toLower();
}

void LocalHostSignIn::pinFingerprint(SessionService& session, const QString& fingerprint) {
    // A blank fingerprint removes the pin rather than storing an empty one. From then on signIn
    // refuses with the request to join the host first.
    if (fingerprint.trimmed().isEmpty())
        session.removeValue(QString::fromLatin1(kPinKey));
    else
        session.setValue(QString::fromLatin1(kPinKey), fingerprint.trimmed().toLower());
}

// Turns a failed login answer into the text shown to the user. The order of the tests matters: a
// refused certificate comes before the general unreachable case, and an account already in use
// comes before the plain 401, so a 401 carrying the code account_already_active still names the
// other device.
QString LocalHostSignIn::failureMessage(const LocalHostAnswer& a) {
    if (a.pinRefused) return kNotTrusted;
    if (!a.answered()) return kUnreachable;
    const QString code = text(a.object.value(QLatin1String("code"))).toLower();
    const QString message = text(a.object.value(QLatin1String("message")));
    if (a.status == 409 || code == QLatin1String("account_already_active") ||
        message.toLower().contains(QLatin1String("already logged in")))
        return QStringLiteral("This account is already logged in on another device.");
    if (a.status == 401) return QStringLiteral("Connected to Host but Host rejected login.");
    if (a.status == 404) return QStringLiteral("Host is reachable but local login service is not available.");
    // The host's own message comes first. Without one, a JSON object answered with status 500
    // gives "Request failed with status 500", and a body that is no object is reported as an
    // invalid format.
    const QString detail = !message.trimmed().isEmpty() ? message.trimmed()
                           : a.bodyIsObject             ? QStringLiteral("Request failed with status %1").arg(a.status)
                                                        : QStringLiteral("Invalid API response format");
    return QStringLiteral("Local Host login failed: ") + LoginService::cleanBackendError(detail);
}

std::optional<QJsonObject> LocalHostSignIn::userMap(const QJsonObject& reply) {
    return BackendReplies::extractUserMap(reply);
}

// Builds the local copy of a host user from a reply whose members may be missing or null. The
// password is left unset here; finishSignIn supplies the credential when it saves the copy.
User LocalHostSignIn::userFromHostMap(const QJsonObject& map) {
    User u;
    // Only a missing or null id gets a new UUID, a different one on each call.
    u.id = map.contains(QLatin1String("id")) && !map.value(QLatin1String("id")).isNull()
               ? text(map.value(QLatin1String("id")))
               : QUuid::createUuid().toString(QUuid::WithoutBraces);
    u.username = text(map.value(QLatin1String("username"))).trimmed();
    const QJsonValue name = map.value(QLatin1String("name"));
    // The fallbacks apply to a missing or null name, not to an empty one: "" stays "". Without a
    // name the username is used, and without both "POS User".
    u.name = !name.isUndefined() && !name.isNull() ? text(name)
             : !u.username.isEmpty()               ? u.username
                                                   : QStringLiteral("POS User");
    const QJsonValue role = map.value(QLatin1String("role"));
    u.role = !role.isUndefined() && !role.isNull() ? text(role) : QStringLiteral("Cashier");
    u.pin = std::nullopt;
    u.pinHash = QString(QLatin1String(""));
    // A reply that leaves out is_active means an active user, while a member that is present but
    // null reads as off through onFlag.
    u.isActive = !map.contains(QLatin1String("is_active")) || onFlag(map.value(QLatin1String("is_active")));
    u.source = QStringLiteral("local_host");
    u.syncStatus = QStringLiteral("synced");
    u.permissionsJson = QStringLiteral("[]");
    // The permissions may come under three keys, and the first one with a value that is not null
    // wins. With module_permissions null and modules filled, modules is taken; with none of them,
    // normalize gets an invalid QVariant.
    QJsonValue modules;
    for (const char* key : {"module_permissions", "modulePermissions", "modules"})
        if (map.contains(QLatin1String(key)) && !map.value(QLatin1String(key)).isNull()) {
            modules = map.value(QLatin1String(key));
            break;
        }
    u.modulePermissionsJson = ModulePermissions::encode(ModulePermissions::normalize(modules.toVariant()));
    u.backendStatus = QStringLiteral("active");
    u.syncEnabled = true;
    u.offlineLoginAllowed = true;
    u.credentialStatus = QStringLiteral("unknown");
    return u;
}

// Asks for one row only, since it matters just whether there is any product. A query that throws
// counts as none, so finishSignIn then lets a failed download fail the sign-in too.
bool LocalHostSignIn::hasCachedProducts() {
    try {
        return !deps_.db.query(QStringLiteral("products"), {QStringLiteral("id")}, {}, {}, {}, 1).isEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

// Keeps an exception of the callback here. It is called inside the try block of finishSignIn,
// where it would otherwise turn a sign-in with a stored catalogue into a failed one. The caller
// checks that the callback is set.
void LocalHostSignIn::tellCatalogStored() {
    try {
        deps_.catalogStoredAtSignIn();
    } catch (const std::exception& e) {
        qCWarning(lcSync).noquote() << "What the sign-in's catalogue left out was not told:" << errorText(e);
    }
}

// Carries an answered login through to the saved user. The steps are chained futures with guard as
// their context, so they run on its thread and do not run once it is gone. Exceptions at any step
// come back as a failed Result rather than through the future.
QFuture<Result<User>> LocalHostSignIn::finishSignIn(const LocalHostAnswer& a, const std::optional<QString>& password,
                                                   QObject* guard) {
    const auto failed = [](const std::exception& e) {
        return Result<User>::failure(QStringLiteral("Local Host login failed: ") +
                                     LoginService::cleanBackendError(errorText(e)));
    };
    try {
        if (!a.answered() || a.status >= 400 || !a.bodyIsObject) return ready(Result<User>::failure(failureMessage(a)));
        const auto map = userMap(a.object);
        if (!map) return ready(Result<User>::failure(kInvalidReply));
        const QJsonObject session = a.object.value(QLatin1String("session")).toObject();
        const QString token = text(session.value(QLatin1String("session_token"))).trimmed();
        // Must come before registerAsCounter and catalogFromHost, which both take the token from
        // the session service for their headers. A reply without a token leaves the stored session
        // as it was.
        if (!token.isEmpty()) deps_.session.saveBackendSession(token, text(session.value(QLatin1String("expires_at"))));
        // True when the reply already brought a terminal code, in which case the separate
        // registration request is skipped.
        const bool numbered = adoptTerminal(a.object.value(QLatin1String("terminal")).toObject());
        const User copy = userFromHostMap(*map);
        // A PIN sign-in leaves the copy a random password nobody types.
        const QString stored = password ? *password : QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The copy's credential is derived on a worker while the catalogue
        // downloads: the derivation is slow and the UI thread never waits on it.
        std::optional<QFuture<QString>> credential;
        // Started here, ahead of the network steps, so that both run side by side. A blank
        // password starts no derivation, and the copy is then saved through the overload that
        // takes the text itself.
        if (!stored.trimmed().isEmpty()) credential = deps_.users.hasher().hashPasswordWhileAlive(guard, stored);
        // A device the host has not numbered yet registers as its counter
        // first: its sales then carry its own code from the first one on.
        QFuture<void> registered = numbered ? QtFuture::makeReadyFuture() : registerAsCounter(guard);
        // The download waits for the registration to end, whatever its outcome. The next step
        // takes the future and not its value, so an exception from either of them is thrown again
        // at result(), inside the try block.
        return registered
            .then(guard,
                  [this, guard] {
                      return catalogFromHost(
                          QStringLiteral("Login successful, but products could not be loaded from Host. "), guard);
                  })
            .unwrap()
            .then(guard,
                  [this, copy, stored, credential, failed, guard](QFuture<Result<void>> loaded) -> QFuture<Result<User>> {
                      try {
                          const Result<void> catalog = loaded.result();
                          // A failed download ends the sign-in only when the terminal has no
                          // products at all. With products from an earlier download the user gets
                          // in and works with those.
                          if (!catalog.isSuccess() && !hasCachedProducts())
                              return ready(Result<User>::failure(catalog.message()));
                          if (catalog.isSuccess() && deps_.catalogStoredAtSignIn) tellCatalogStored();
                          if (!credential) return ready(Result<User>::success(deps_.users.saveUserLocally(copy, stored)));
                      } catch (const std::exception& e) {
                          return ready(failed(e));
                      }
                      // The captured optional is const inside this lambda and then() is not, so a
                      // copy is made. Copies of a QFuture share one result, and nothing is derived
                      // twice.
                      QFuture<QString> derivation = *credential;
                      // Runs at once if the worker has finished by now, else when it does. Taking
                      // the future lets a failed derivation surface at result() and become a
                      // failed sign-in instead of an exception for the caller.
                      return derivation.then(guard, [this, copy, failed](QFuture<QString> made) {
                          try {
                              User derived = copy;
                              derived.password = made.result();
                              return Result<User>::success(deps_.users.saveUserLocally(derived));
                          } catch (const std::exception& e) {
                              return failed(e);
                          }
                      });
                  })
            .unwrap();
    } catch (const std::exception& e) {
        return ready(failed(e));
    }
}

// Tells whether the host named a code, not whether this terminal took it. Only a blank code gives
// false. A callback that is unset or throws still gives true, so finishSignIn does not go on to
// register a device the host has numbered already.
bool LocalHostSignIn::adoptTerminal(const QJsonObject& terminal) {
    const QString code = text(terminal.value(QLatin1String("terminal_code"))).trimmed();
    if (code.isEmpty()) return false;
    if (!deps_.adoptTerminal) return true;
    try {
        deps_.adoptTerminal(text(terminal.value(QLatin1String("branch_code"))).trimmed(), code);
    } catch (const std::exception& e) {
        // The sign-in stands; the terminal keeps numbering as before and the
        // host answers a clash of numbers as a conflict.
        qCWarning(lcSync).noquote() << "The terminal code" << code << "from the host was not taken:" << errorText(e);
    }
    return true;
}

// Asks the host for a terminal code with the token just saved. Nobody learns the outcome from the
// returned future: a missing callback, target, token, device id or pin, and a refusal by the host,
// all end it normally, and the sign-in goes on.
QFuture<void> LocalHostSignIn::registerAsCounter(QObject* guard) {
    const auto target = LocalHostAddress::clientTarget(deps_.users.localSettings());
    const QString token = deps_.session.getBackendSessionToken().value_or(QString()).trimmed();
    const QString device = deps_.session.getOrCreateDeviceId().trimmed();
    if (!deps_.adoptTerminal || !target || token.isEmpty() || device.isEmpty()) return QtFuture::makeReadyFuture();
    LocalHostHttp::Request r;
    r.method = "POST";
    r.host = target->host;
    r.port = target->port;
    r.path = QStringLiteral("local/terminals/register");
    r.pin = pinnedFingerprint(deps_.session);
    r.timeoutMs = 8000;
    r.headers << std::pair{QByteArray(LocalHostProtocol::kSessionHeader), token.toUtf8()}
              << std::pair{QByteArray(LocalHostProtocol::kDeviceHeader), device.toUtf8()};
    r.jsonBody = jsonText({{"device_id", device}, {"device_name", deps_.session.getDeviceName()}});
    if (r.pin.isEmpty()) return QtFuture::makeReadyFuture();
    return deps_.http.send(r).then(guard, [this](const LocalHostAnswer& a) {
        // A host that registers no counters (an older one, an account that
        // does not sell) leaves this terminal numbering as it did.
        if (!a.ok() || !adoptTerminal(a.object.value(QLatin1String("terminal")).toObject()))
            qCInfo(lcSync).noquote() << "This device was not registered as a counter of the host (HTTP" << a.status
                                     << ")";
    });
}

bool LocalHostSignIn::isLocalHostClient() {
    // Reads the settings on each call, so a changed connection mode takes effect without a
    // restart.
    return LocalHostAddress::clientTarget(deps_.users.localSettings()).has_value();
}

// Sends the credentials with this device's id and name, and hands the answer to finishSignIn. No
// value at all means this terminal has no host to sign in through; a future with a failure means
// the host path applies and did not succeed. The password is what the local copy is saved with,
// and is absent for a PIN.
std::optional<QFuture<Result<User>>> LocalHostSignIn::signIn(
    const QList<std::pair<const char*, QString>>& credentials, const std::optional<QString>& password,
    QObject* guard) {
    const auto target = LocalHostAddress::clientTarget(deps_.users.localSettings());
    if (!target) return std::nullopt;
    const QString pin = pinnedFingerprint(deps_.session);
    // Checked before the request is built, so neither password nor PIN leaves this terminal until
    // a certificate has been pinned.
    if (pin.isEmpty()) return ready(Result<User>::failure(kNotJoined));
    LocalHostHttp::Request r;
    r.method = "POST";
    r.host = target->host;
    r.port = target->port;
    r.path = QStringLiteral("local/auth/login");
    r.pin = pin;
    r.timeoutMs = 8000;
    QList<std::pair<const char*, QString>> members = credentials;
    members << std::pair{"device_id", deps_.session.getOrCreateDeviceId()}
            << std::pair{"device_name", deps_.session.getDeviceName()};
    r.jsonBody = jsonText(members);
    return deps_.http.send(r)
        .then(guard, [this, password, guard](const LocalHostAnswer& a) { return finishSignIn(a, password, guard); })
        .unwrap();
}

std::optional<QFuture<Result<User>>> LocalHostSignIn::tryLocalHostLogin(const QString& username,
                                                                        const QString& password, QObject* guard) {
    // The host and the local copy get the same trimmed password. Entered as " abc ", it is sent as
    // "abc" and derived from "abc", so the two agree on what the user must type.
    return signIn({{"username", username.trimmed()}, {"password", password.trimmed()}}, password.trimmed(), guard);
}

std::optional<QFuture<Result<User>>> LocalHostSignIn::tryLocalHostPinLogin(const QString& entered, QObject* guard) {
    // Without a password to pass on, finishSignIn gives the local copy a random one.
    return signIn({{"pin", entered.trimmed()}}, std::nullopt, guard);
}

namespace {

// The host of a terminal that has one stored, whatever its connection mode:
// heartbeat and closing reach the host a session was opened on.
std::optional<LocalHostTarget> storedHost(const QVariantMap& row) {
    const QString host = row.value(QStringLiteral("kds_host_ip")).toString().trimmed();
    // The stored text "null" counts as no host, just like a blank field.
    if (host.isEmpty() || host == QLatin1String("null")) return std::nullopt;
    return LocalHostTarget{host, LocalHostAddress::readPort(row.value(QStringLiteral("kds_port")))};
}

}  // namespace

// Tells the host that the user's session has ended, without waiting for the answer or reporting a
// failure. The token is read during this call, so it has to be made while the session is still
// stored; clearing the session afterwards does not affect the request.
void LocalHostSignIn::closeLocalHostSession(const User& user) {
    const auto target = storedHost(deps_.users.localSettings());
    if (!target) return;
    LocalHostHttp::Request r;
    r.method = "POST";
    r.host = target->host;
    r.port = target->port;
    r.path = QStringLiteral("local/auth/logout");
    r.pin = pinnedFingerprint(deps_.session);
    if (r.pin.isEmpty()) return;
    r.jsonBody = jsonText({{"username", user.username},
                           {"device_id", deps_.session.getOrCreateDeviceId()},
                           {"session_token", deps_.session.getBackendSessionToken().value_or(QString()).trimmed()}});
    // The continuation captures nothing, so it needs no context object and may run after this one
    // is gone.
    deps_.http.send(r).then([](const LocalHostAnswer& a) {
        if (!a.ok()) qCDebug(lcAuth) << "Local host logout was not confirmed";
    });
}

// The result says whether the session still stands. With no host, token or pin there is nothing to
// ask, and the answer is true.
QFuture<bool> LocalHostSignIn::sendHeartbeat(const User& user) {
    const auto target = storedHost(deps_.users.localSettings());
    const QString token = deps_.session.getBackendSessionToken().value_or(QString()).trimmed();
    const QString pin = pinnedFingerprint(deps_.session);
    if (!target || token.isEmpty() || pin.isEmpty()) return QtFuture::makeReadyFuture(true);
    LocalHostHttp::Request r;
    r.method = "POST";
    r.host = target->host;
    r.port = target->port;
    r.path = QStringLiteral("local/auth/heartbeat");
    r.pin = pin;
    r.jsonBody = jsonText(
        {{"username", user.username}, {"device_id", deps_.session.getOrCreateDeviceId()}, {"session_token", token}});
    // The continuation holds the session service and not this object, so the service has to live
    // until the reply is in.
    SessionService* session = &deps_.session;
    return deps_.http.send(r).then([session, token](const LocalHostAnswer& a) {
        if (a.ok()) {
            // Saves the same token again with the new expiry the host answered with.
            session->saveBackendSession(token, text(a.object.value(QLatin1String("expires_at"))));
            return true;
        }
        const QString message = text(a.object.value(QLatin1String("message"))).toLower();
        // A 401 ends the session whatever its text. Other refusals end it only if the message
        // speaks of an expired or invalid one: "Session expired" clears it, "Server busy" does
        // not. An unanswered request never gets to the text.
        if (a.status == 401 || (a.answered() && (message.contains(QLatin1String("expired")) ||
                                                 message.contains(QLatin1String("invalid"))))) {
            session->clearSession();
            return false;
        }
        // A host out of reach does not end the session; the host expires it.
        return true;
    });
}

// Shares the whole download with the sign-in and differs in the wording of failures. The callback
// for a catalogue stored at sign-in belongs to finishSignIn and is not called on this path.
QFuture<Result<void>> LocalHostSignIn::syncCatalogFromConfiguredLocalHost(QObject* guard) {
    // A reload or a sync: nobody has just signed in.
    return catalogFromHost(QStringLiteral("Products could not be loaded from Host. "), guard);
}

namespace {

// Once a streamed catalogue is in, the free pages of the heap go back to
// the system, once: its reply of hundreds of megabytes was read and parsed
// on many threads, each in a heap of its own, and their pages would stay
// with the process until those threads asked for as much again. It waits
// for the next turn of the event loop, by which the steps of the import
// have let their copies of the catalogue go, and is done on the pool behind
// the work queued there.
Result<void> releasingFreeHeap(Result<void> result) {
    // Without an application object there is no event loop to wait for, and the step is skipped.
    // The result passes through unchanged, be it a success or a failure.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { workerPool().start([] { returnFreeHeap(); }, -1); }, Qt::QueuedConnection);
    return result;
}

}  // namespace

// Downloads the catalogue and stores it, by one of two routes. A streamed reply is judged by the
// receiver's outcome, a whole one by its JSON and status; both end in storeSnapshot. The prefix
// opens the failure messages from the pin check onwards, so the user sees whether a sign-in or a
// reload failed.
QFuture<Result<void>> LocalHostSignIn::catalogFromHost(const QString& prefix, QObject* guard) {
    const auto target = LocalHostAddress::clientTarget(deps_.users.localSettings());
    if (!target) return ready(Result<void>::failure(QStringLiteral("This device is not connected to a Local Host.")));
    LocalHostHttp::Request r;
    r.host = target->host;
    r.port = target->port;
    r.path = QStringLiteral("local/catalog/bootstrap");
    r.pin = pinnedFingerprint(deps_.session);
    // The connection has 8 s; the reply then only has to keep coming. A host
    // with a year of sales writes its catalogue for many seconds before the
    // first byte, and a fixed total limit failed every such import.
    r.connectTimeoutMs = 8000;
    r.timeoutMs = kCatalogReplyIdleMs;
    r.idleTimeout = true;
    const QString device = deps_.session.getOrCreateDeviceId().trimmed();
    const QString token = deps_.session.getBackendSessionToken().value_or(QString()).trimmed();
    if (!token.isEmpty()) r.headers << std::pair{QByteArray("X-Quorvel-Local-Session"), token.toUtf8()};
    if (!device.isEmpty()) r.headers << std::pair{QByteArray("X-Quorvel-Device-Id"), device.toUtf8()};
    if (r.pin.isEmpty()) return ready(Result<void>::failure(prefix + kNotJoined));
    const QString address =
        LocalHostHttp::baseUrl(target->host, target->port) + QStringLiteral("/local/catalog/bootstrap");
    qCInfo(lcSync).noquote() << "LocalHost catalog request: GET " + address;
    // With a receiver the sales are stored as the reply arrives; without
    // one the reply is read whole.
    const std::shared_ptr<LocalHostCatalogReceiver> receiver = deps_.receiveCatalog ? deps_.receiveCatalog() : nullptr;
    r.sink = receiver;
    return deps_.http.send(r)
        .then(guard,
              [this, prefix, address, receiver, guard](const LocalHostAnswer& a) -> QFuture<Result<void>> {
                  if (!a.answered()) {
                      if (a.pinRefused) return ready(Result<void>::failure(prefix + kNotTrusted));
                      return ready(Result<void>::failure(prefix + QStringLiteral("GET ") + address +
                                                         QStringLiteral(" failed. Host unreachable: ") +
                                                         transportText(a.transport)));
                  }
                  // Has a fixed text of its own, ahead of the general status check, because the
                  // remedy is a new sign-in and not another try.
                  if (a.status == 401)
                      return ready(
                          Result<void>::failure(prefix + QLatin1String(LocalHostProtocol::kSessionRefusedByHost)));
                  // Only the start is decoded: a catalogue with every sale runs to hundreds
                  // of megabytes. 723 bytes hold at least 241 characters.
                  const QString head = QString::fromUtf8((a.streamed ? receiver->head() : a.body).left(723));
                  const QString preview = head.size() <= 240 ? head : head.left(240) + QStringLiteral("...");
                  qCInfo(lcSync).noquote() << QStringLiteral("LocalHost catalog response: GET %1 -> HTTP %2 %3")
                                                  .arg(address)
                                                  .arg(a.status)
                                                  .arg(preview);
                  if (a.streamed) {
                      // The outcome comes from the receiver's thread. The
                      // receiver lives until it is in, and is let go on this
                      // thread (never on its own), whether or not the guard
                      // still lives. The receiver's future keeps copies of
                      // the continuation: one holding the receiver itself
                      // would keep the receiver, and the whole catalogue it
                      // told, for the rest of the run.
                      auto held = std::make_shared<std::shared_ptr<LocalHostCatalogReceiver>>(receiver);
                      return receiver->outcome()
                          .then(QCoreApplication::instance(),
                                [held](const LocalHostCatalogReceiver::Outcome& received) {
                                    LocalHostCatalogReceiver::Outcome outcome = received;
                                    held->reset();
                                    return outcome;
                                })
                          .then(guard,
                                [this, prefix, address, guard](
                                    LocalHostCatalogReceiver::Outcome received) -> QFuture<Result<void>> {
                                    // Only errors from storing go through cleanBackendError; other
                                    // messages of the receiver are shown as they are. A reply that
                                    // was no JSON object gets the same text as on the route that
                                    // reads it whole.
                                    if (!received.ok) {
                                        if (received.notObject)
                                            return ready(Result<void>::failure(prefix + QStringLiteral("GET ") +
                                                                               address +
                                                                               QStringLiteral(" returned invalid JSON.")));
                                        return ready(Result<void>::failure(
                                            prefix + (received.storeFailed
                                                          ? LoginService::cleanBackendError(received.message)
                                                          : received.message)));
                                    }
                                    // What the receiver did not store itself still has to go
                                    // through the media and storing steps.
                                    return storeSnapshot(prefix, received.rest, guard);
                                })
                          .unwrap()
                          .then(releasingFreeHeap);
                  }
                  // The body is read before the status: an error page that is not
                  // JSON fails as such.
                  if (!a.bodyIsJson) {
                      // The answer only says that the body is not JSON, so it is parsed once more
                      // to obtain the parser's wording for the message.
                      QJsonParseError parse{};
                      QJsonDocument::fromJson(a.body, &parse);
                      return ready(Result<void>::failure(prefix + parse.errorString()));
                  }
                  if (a.status > 399)
                      return ready(Result<void>::failure(
                          prefix + QStringLiteral("GET %1 returned HTTP %2. Response: %3")
                                       .arg(address)
                                       .arg(a.status)
                                       .arg(preview)));
                  if (!a.bodyIsObject)
                      return ready(Result<void>::failure(prefix + QStringLiteral("GET ") + address +
                                                         QStringLiteral(" returned invalid JSON.")));
                  return storeSnapshot(prefix, a.object, guard);
              })
        .unwrap();
}

// Fetches the media first and stores the catalogue after that. If the media step fails, at once or
// later, nothing is stored here and the earlier catalogue stays in place.
QFuture<Result<void>> LocalHostSignIn::storeSnapshot(const QString& prefix, const QJsonObject& snapshot,
                                                     QObject* guard) {
    const auto failed = [prefix](const std::exception& e) {
        return Result<void>::failure(prefix + LoginService::cleanBackendError(errorText(e)));
    };
    // Holds the snapshot by value, since the reference passed in may be gone when the media
    // arrive. Copying a QJsonObject is cheap because Qt shares its data. With no storeCatalog set
    // it reports success without storing.
    const auto store = [this, snapshot, failed] {
        try {
            if (deps_.storeCatalog) deps_.storeCatalog(snapshot);
        } catch (const std::exception& e) {
            return failed(e);
        }
        return Result<void>::success();
    };
    if (!deps_.storeCatalog || !deps_.fetchCatalogMedia) return ready(store());
    QFuture<void> media;
    try {
        media = deps_.fetchCatalogMedia(snapshot, guard);
    } catch (const std::exception& e) {
        return ready(failed(e));
    }
    return media.then(guard, [store, failed](QFuture<void> fetched) {
        try {
            // The future has finished by the time this runs, so the call does not block. It is
            // there to throw again whatever the download threw.
            fetched.waitForFinished();
        } catch (const std::exception& e) {
            return failed(e);
        }
        return store();
    });
}

}  // namespace qpos
