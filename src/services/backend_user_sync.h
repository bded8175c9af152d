#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "models/user.h"
#include "utils/result.h"
#include "utils/service_support.h"

namespace qpos {

class AppDatabase;
class ApiService;
class SessionService;

// The terminal's copy of the store's backend users, so they can sign in
// while the backend cannot be reached. A pull asks for the users changed
// since the last pull (or all of them), writes each one with the
// credentials that allow offline sign-in, and acknowledges the pull.
//
// Rows are written as the backend sends them: password and PIN hashes are
// stored in the hashed form received (nothing is derived here), a user
// created on this terminal is never overwritten by a backend user of the
// same name, the built-in administrator is never written, and a user whose
// name another local user already holds is skipped with a debug line.
class BackendUserSync {
public:
    struct Dependencies {
        AppDatabase& db;
        ApiService& api;
        SessionService& session;
        // The store's settings: backend sync on, and the cleaned endpoint (none when not configured).
        std::function<bool()> backendSyncEnabled;
        std::function<std::optional<QString>()> endpoint;
        // Refreshes the signed-in user's module map from the backend after a
        // pull (errors stay inside); the acknowledgement follows once it
        // finished. Absent: no refresh.
        std::function<QFuture<void>(const QString& endpoint, const QString& token)> refreshModules{};
        NowFn now = systemNow;
        UuidFn uuid = newUuidV4;
    };

    explicit BackendUserSync(Dependencies deps);

    // The pull: a failure carries the message to show ("User sync failed: "
    // and the cleaned error for a failed request). Success: rows written.
    QFuture<Result<int>> syncBackendUsers(bool forceFull = false);
    // Writes received user maps in one transaction; answers the rows written.
    int upsertBackendUsers(const QList<QJsonObject>& users);

    // The credential state of a received user, first rule that applies: what
    // the backend states; "online_only" for a user who may not sign in
    // offline; "password_ready" / "pin_ready" for a received hash; the
    // existing row's readiness; "missing".
    static QString credentialStatus(const QJsonObject& user, bool active, bool syncEnabled, bool offlineAllowed,
                                    const QString& offlinePassword, const QString& pinHash,
                                    const std::optional<User>& existing);

private:
    void finishPull(const QString& endpoint, const QString& token, bool forceFull, const QJsonObject& reply,
                    const std::shared_ptr<QPromise<Result<int>>>& promise);
    std::optional<User> existingRow(const QString& remoteId, const QString& username);

    Dependencies deps_;
    QObject context_;
};

}  // namespace qpos
