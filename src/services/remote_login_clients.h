#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>

#include "models/user.h"
#include "utils/result.h"

class QObject;

namespace qpos {

class CredentialHasher;

// Sign-in through the local host terminal. Implemented by the local-network
// client; absent (nullptr) on a terminal that is not a local-host client.
// Nothing here waits: every answer of the host arrives through a future, on
// the thread of the `guard` given (the caller's), and only while that guard
// exists; once it is gone the answer is dropped (the future is cancelled).
class LocalHostLoginClient {
public:
    // The answer of a host that could not be reached.
    static inline const QString kUnreachable = QStringLiteral("Host unreachable. Check Wi-Fi, Host IP, and port.");

    virtual ~LocalHostLoginClient() = default;
    // Whether this terminal signs in through a local host; asks nobody.
    virtual bool isLocalHostClient() = 0;
    // nullopt: this terminal is not a local-host client (the host is not
    // asked). A success may carry no user.
    virtual std::optional<QFuture<Result<User>>> tryLocalHostLogin(const QString& username, const QString& password,
                                                                   QObject* guard) = 0;
    virtual std::optional<QFuture<Result<User>>> tryLocalHostPinLogin(const QString& pin, QObject* guard) = 0;
    // Closes the user's session on the host: the request is written from
    // what is stored now and its answer is not waited for; errors are
    // swallowed by the implementation.
    virtual void closeLocalHostSession(const User& user) = 0;
    virtual QFuture<bool> sendHeartbeat(const User& user) = 0;
    virtual QFuture<Result<void>> syncCatalogFromConfiguredLocalHost(QObject* guard) = 0;
};

// Sign-in and session calls to the cloud backend. Implemented over the
// backend client; absent (nullptr) until one is configured. Every call that
// asks the backend answers through a future (within the client's
// time-outs); none waits inside itself.
class BackendLoginClient {
public:
    virtual ~BackendLoginClient() = default;
    // Cleans a stored endpoint (local, private and legacy hosts replaced by the cloud one).
    virtual QString normalizeApiEndpoint(const QString& raw) const { return raw.trimmed(); }
    // The password sign-in. A failure carries the message to show; a failed
    // request arrives as the future's AppError of kind http carrying its
    // transport failure or HTTP status (utils/transport_error.h makes it; its
    // text starts with "HttpException: "). A success has already recorded
    // the user as signed in. `hasher`, when given, answers the credential
    // questions asked once the reply is in (credentials worked out on a
    // worker beforehand).
    virtual QFuture<Result<User>> loginAsync(const QString& endpoint, const QString& username, const QString& password,
                                             std::shared_ptr<const CredentialHasher> hasher = nullptr) = 0;
    virtual QFuture<Result<void>> openDeviceSession(const QString& endpoint, const QString& storedPassword,
                                                    const QString& role, const QString& username,
                                                    const QString& accessToken) = 0;
    virtual bool isSyncGroupSetupPending(const QString& message) const = 0;
    // POST api/auth/logout; errors are ignored by the caller.
    virtual void logout(const QString& endpoint, const QString& syncGroupKey, const QString& username,
                        const QString& deviceId, const QString& sessionToken, const QString& accessToken) = 0;
    virtual QFuture<bool> sendDeviceHeartbeat(const User& user) = 0;
    virtual QFuture<Result<int>> syncBackendUsers(bool forceFull) = 0;
    virtual QFuture<Result<int>> connectBackendWithSyncCode(const QString& code) = 0;
};

// This device's terminal assignment (branch and terminal binding).
class TerminalAccess {
public:
    virtual ~TerminalAccess() = default;
    virtual bool currentTerminalAllows(const User& user) = 0;
    // Module keys assigned to this terminal; empty: no restriction.
    virtual QStringList currentTerminalModules() = 0;
    // This device's terminal id and its device type ("kiosk", "kds", ...);
    // empty texts for a device without a terminal.
    virtual QString currentTerminalId() { return {}; }
    virtual QString currentTerminalDeviceType() { return {}; }
};

}  // namespace qpos
