#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "services/local_host/local_host_address.h"
#include "services/local_host/local_host_catalog_receiver.h"
#include "services/local_host/local_host_http.h"
#include "services/remote_login_clients.h"

namespace qpos {

class AppDatabase;
class SessionService;
class UserRepository;

// Sign-in through the local host for a terminal joined to one: the host
// checks the credentials against its users and opens a session for this
// device; this terminal keeps a local copy of the host's user (source
// "local_host"), the host's session token, a heartbeat and the closing call.
// Every call goes to the host pinned at join and to no other: users, roles
// and modules come from that host only.
class LocalHostSignIn : public LocalHostLoginClient {
public:
    // The preference key of the pinned host certificate (SHA-256, hex).
    static constexpr const char* kPinKey = "local_host_certificate_sha256";
    // How long the catalogue download may go without a byte, once connected.
    static constexpr int kCatalogReplyIdleMs = 60000;

    struct Dependencies {
        AppDatabase& db;
        UserRepository& users;
        SessionService& session;
        const LocalHostHttp& http;
        // Stores the host's catalog snapshot; absent: a download is only fetched.
        std::function<void(const QJsonObject&)> storeCatalog;
        // A receiver that stores the sales as the reply arrives; storeCatalog
        // then gets the snapshot without them. Absent: the reply is read whole.
        std::function<std::shared_ptr<LocalHostCatalogReceiver>()> receiveCatalog = {};
        // Registers this device under the terminal code the host handed it
        // at sign-in (branch code, terminal code); absent: the code is not taken.
        std::function<void(const QString&, const QString&)> adoptTerminal = {};
        // Fetches the media of a snapshot before storeCatalog writes it (a
        // failure arrives as the future's exception); absent: none fetched.
        std::function<QFuture<void>(const QJsonObject&, QObject* guard)> fetchCatalogMedia = {};
        // Told once a sign-in's catalogue is stored, before the sign-in ends,
        // so the terminal can say what the import left out; absent: nothing.
        std::function<void()> catalogStoredAtSignIn = {};
    };
    explicit LocalHostSignIn(Dependencies deps) : deps_(std::move(deps)) {}

    bool isLocalHostClient() override;
    std::optional<QFuture<Result<User>>> tryLocalHostLogin(const QString& username, const QString& password,
                                                           QObject* guard) override;
    std::optional<QFuture<Result<User>>> tryLocalHostPinLogin(const QString& pin, QObject* guard) override;
    void closeLocalHostSession(const User& user) override;
    QFuture<bool> sendHeartbeat(const User& user) override;
    QFuture<Result<void>> syncCatalogFromConfiguredLocalHost(QObject* guard) override;

    // The message of a sign-in the host did not accept.
    static QString failureMessage(const LocalHostAnswer& answer);
    // The local copy of a host's user map; a PIN sign-in passes no password.
    static User userFromHostMap(const QJsonObject& map);
    // The user map of a sign-in reply: `user`, or `user` inside `data`.
    static std::optional<QJsonObject> userMap(const QJsonObject& reply);

    static QString pinnedFingerprint(SessionService& session);
    static void pinFingerprint(SessionService& session, const QString& fingerprint);

private:
    // The sign-in request of either kind; nullopt when this terminal is no client.
    std::optional<QFuture<Result<User>>> signIn(
        const QList<std::pair<const char*, QString>>& credentials, const std::optional<QString>& password,
        QObject* guard);
    QFuture<Result<User>> finishSignIn(const LocalHostAnswer& answer, const std::optional<QString>& password,
                                       QObject* guard);
    bool hasCachedProducts();
    // Calls catalogStoredAtSignIn; what it throws is logged, the sign-in stands.
    void tellCatalogStored();
    // Takes the terminal code of a host's reply; whether it held one.
    bool adoptTerminal(const QJsonObject& terminal);
    // Registers this signed-in device as a counter of the host, which hands
    // it its terminal code; finishes (never fails) once that is done or not.
    QFuture<void> registerAsCounter(QObject* guard);
    // The catalogue download; its failures start with `prefix`.
    QFuture<Result<void>> catalogFromHost(const QString& prefix, QObject* guard);
    // The snapshot of a whole reply, its media fetched first, handed to storeCatalog.
    QFuture<Result<void>> storeSnapshot(const QString& prefix, const QJsonObject& snapshot, QObject* guard);

    Dependencies deps_;
};

}  // namespace qpos
