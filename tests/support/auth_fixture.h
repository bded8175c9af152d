#pragma once

// A fresh database with the tables of users, roles, permissions, the audit
// trail and compliance settings (created here when the schema steps have not
// made them), the services of sign-in built over it, and fakes for the remote
// sign-in clients.

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "local_db/app_database.h"
#include "models/user.h"
#include "repositories/auth_session_store.h"
#include "repositories/user_repository.h"
#include "services/audit_trail_service.h"
#include "services/remote_login_clients.h"
#include "services/role_permission_service.h"
#include "support/event_loop.h"
#include "support/temp_app_data.h"
#include "utils/credentials.h"

namespace qpos::test {

// Creates the auth, role, audit and compliance tables when missing.
void ensureAuthTables(AppDatabase& db);
// Adds a settings row (filling the columns the table requires).
void addSettingsRow(AppDatabase& db, const QString& id, const QString& endpoint, bool syncOn,
                    const QString& syncGroupKey = {});
// Writes one settings row with the backend endpoint and sync switch.
void setBackendSettings(AppDatabase& db, const QString& endpoint, bool syncOn, const QString& syncGroupKey = {});
// Inserts (or overwrites) a role and its grants.
void putRole(AppDatabase& db, const QString& code, const QStringList& allowed, const QStringList& refused = {});
// Counts rows of a table (with an optional WHERE clause).
int countRows(AppDatabase& db, const QString& table, const QString& where = {}, const QVariantList& args = {});

// A record of a user as the user editor would hand it over.
User makeUser(const QString& name, const QString& username, const QString& role, const QString& pin = {});

struct AuthFixture {
    static constexpr const char* kAdminPassword = "admin-initial-1";

    explicit AuthFixture(QString initialAdminPassword = QString::fromLatin1(kAdminPassword));

    FreshDatabase fresh;
    AppDatabase& db;
    CredentialHasher hasher{2};  // cheap derivations for tests; verification honours stored counts
    AuditTrailService audit;
    InMemoryAuthSessionStore session;
    std::unique_ptr<UserRepository> users;
    RolePermissionService roles;

    // Saves a user directly (no validation) and answers the stored row.
    User addUser(const QString& name, const QString& username, const QString& role, const QString& password,
                 const QString& pin = {}, bool active = true);
    QList<QVariantMap> auditRows(const QString& action = {});
};

class FakeLocalHost : public LocalHostLoginClient {
public:
    std::optional<Result<User>> passwordAnswer;
    std::optional<Result<User>> pinAnswer;
    int passwordCalls = 0;
    int pinCalls = 0;
    int closeCalls = 0;
    int heartbeats = 0;
    // A client of a host while it has an answer of either kind.
    bool isLocalHostClient() override { return passwordAnswer || pinAnswer; }
    std::optional<QFuture<Result<User>>> tryLocalHostLogin(const QString&, const QString&, QObject*) override {
        ++passwordCalls;
        if (!passwordAnswer) return std::nullopt;
        return QtFuture::makeReadyFuture(*passwordAnswer);
    }
    std::optional<QFuture<Result<User>>> tryLocalHostPinLogin(const QString&, QObject*) override {
        ++pinCalls;
        if (!pinAnswer) return std::nullopt;
        return QtFuture::makeReadyFuture(*pinAnswer);
    }
    void closeLocalHostSession(const User&) override { ++closeCalls; }
    QFuture<bool> sendHeartbeat(const User&) override {
        ++heartbeats;
        QPromise<bool> p;
        p.start();
        p.addResult(true);
        p.finish();
        return p.future();
    }
    QFuture<Result<void>> syncCatalogFromConfiguredLocalHost(QObject*) override {
        return QtFuture::makeReadyFuture(Result<void>::success());
    }
};

class FakeBackend : public BackendLoginClient {
public:
    // Throws AppError::http(throwText) when set; else answers loginAnswer.
    QString throwText;
    std::optional<Result<User>> loginAnswer;
    Result<void> sessionAnswer = Result<void>::success();
    int loginCalls = 0;
    int sessionCalls = 0;
    int logoutCalls = 0;
    int heartbeatCalls = 0;
    // Heartbeats stay open until answerHeartbeat() when holdHeartbeats is set.
    bool holdHeartbeats = false;
    bool heartbeatOk = true;
    std::shared_ptr<QPromise<bool>> openHeartbeat;

    QFuture<Result<User>> loginAsync(const QString&, const QString&, const QString&,
                                     std::shared_ptr<const CredentialHasher>) override;
    QFuture<Result<void>> openDeviceSession(const QString&, const QString&, const QString&, const QString&,
                                            const QString&) override {
        ++sessionCalls;
        return QtFuture::makeReadyFuture(sessionAnswer);
    }
    bool isSyncGroupSetupPending(const QString&) const override { return false; }
    void logout(const QString&, const QString&, const QString&, const QString&, const QString&,
                const QString&) override {
        ++logoutCalls;
    }
    QFuture<bool> sendDeviceHeartbeat(const User&) override;
    void answerHeartbeat(bool ok);
    QFuture<Result<int>> syncBackendUsers(bool) override;
    QFuture<Result<int>> connectBackendWithSyncCode(const QString&) override {
        return QtFuture::makeReadyFuture(Result<int>::success(1));
    }
};

class FakeTerminal : public TerminalAccess {
public:
    bool allows = true;
    QStringList modules;
    QString terminalId;
    QString deviceType;
    bool currentTerminalAllows(const User&) override { return allows; }
    QStringList currentTerminalModules() override { return modules; }
    QString currentTerminalId() override { return terminalId; }
    QString currentTerminalDeviceType() override { return deviceType; }
};

}  // namespace qpos::test
