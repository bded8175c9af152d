#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "models/user.h"
#include "repositories/audit_recorder.h"
#include "utils/credentials.h"
#include "utils/result.h"
#include "utils/service_support.h"

namespace qpos {

class AppDatabase;
class AuthSessionStore;

// The named details of an authentication audit event.
struct AuthEventDetails {
    QString userId;
    QString userName;
    QString role;
    QString reason;
    QString status = QStringLiteral("success");
    bool securityEvent = false;
};

// The answer of a PIN look-up among the active users.
struct PinLookup {
    // The one active user that holds the PIN; none when nobody or more than one does.
    std::optional<User> user;
    // More than one active user holds the PIN: it identifies nobody.
    bool ambiguous = false;
};

// The local store of users and everything that signs a user in or out
// without the network: the user list and its edits, password changes, the
// built-in offline administrator, sign-in against locally saved credentials
// (password or PIN), the saved session and the authentication audit events.
class UserRepository {
public:
    static constexpr const char* kAdminId = "offline-quorvel-admin";
    static constexpr const char* kAdminUsername = "quorveladmin";
    // The environment variable that supplies the initial administrator
    // password at the first start of a terminal that has none.
    static constexpr const char* kInitialAdminPasswordVariable = "QUORVEL_INITIAL_ADMIN_PASSWORD";

    struct Options {
        NowFn now = systemNow;
        UuidFn uuid = newUuidV4;
        // Reads the installation's initial administrator password ("" when none).
        std::function<QString()> initialAdminPassword;
        // The credential of that password, derived ahead on a worker so the UI
        // thread does not derive it at the first start; "" (or no function):
        // derived when needed. Given the password it is asked for.
        std::function<QString(const QString& password)> precomputedAdminCredential;
    };

    // Whether the built-in administrator exists, is active and has a derived
    // credential (a cheap read: nothing is derived or written).
    bool adminHasCredential();

    UserRepository(AppDatabase& db, AuditRecorder& audit, AuthSessionStore& session, const CredentialHasher& hasher,
                   Options options);
    UserRepository(AppDatabase& db, AuditRecorder& audit, AuthSessionStore& session, const CredentialHasher& hasher);

    // ---- user store
    // Every user except the offline administrator, by name.
    QList<User> getUsers();
    std::optional<User> findById(const QString& id);
    // The local edit of a user: validates, refuses a user name another user
    // holds (any letter case), and refuses a saved user that would be active
    // with a PIN another active user holds (whether the PIN is new, kept, or
    // the user is being activated), then saves. Answers the saved user.
    Result<User> saveUser(const User& user, const std::optional<QString>& plainPassword = std::nullopt);
    Result<void> deleteUser(const QString& userId);
    Result<void> resetUserPassword(const QString& newPassword, const QString& userId);
    Result<void> changePassword(const QString& currentPassword, const QString& newPassword, const QString& userId);
    // Writes one user row (merging into the existing row found by id, else by
    // user name, never into the administrator). Also used by the backend user
    // sync, which stores rows as they come: no PIN check here.
    User saveUserLocally(const User& user, const std::optional<QString>& plainPassword = std::nullopt);

    // ---- the built-in administrator
    // Creates the administrator when missing, reactivates it, and hashes a plain
    // stored password. False when it is missing and no initial password is known.
    bool ensureOfflineAdminUser();
    bool needsInitialAdminPassword();
    // First-run set-up of the administrator's initial password.
    Result<void> setInitialAdminPassword(const QString& password);
    // The same with the credential derived on a worker: `answered` runs on
    // `guard`'s thread while the guard lives (at once for a refusal that
    // needs no derivation), and nothing is stored once the guard is gone.
    void setInitialAdminPasswordWhileAlive(QObject* guard, const QString& password,
                                           std::function<void(const Result<void>&)> answered);

    // ---- local sign-in and session
    // nullopt: no active user of that name, or a local user whose password does not match.
    std::optional<Result<User>> tryLocalLogin(const QString& username, const QString& password);
    // The active user of a PIN, upgrading a legacy PIN form on a match. A PIN
    // that more than one active user holds is ambiguous: no user, no write.
    PinLookup lookupActiveUserByPin(const QString& pin);
    // The user of lookupActiveUserByPin; none also when the PIN is ambiguous.
    std::optional<User> findActiveUserByPin(const QString& pin);
    // The active user of this id when the PIN is theirs: the stored hash, a
    // "sha256:" digest or a legacy plain PIN, each compared in constant time;
    // a legacy form is upgraded to the current form on the match. Checks one
    // chosen user only, so a PIN another user also holds proves nothing here.
    std::optional<User> verifyPinOfUser(const QString& userId, const QString& pin);
    static QString cachedBackendLoginBlockReason(const User& user);
    // The active owner or administrator whose PIN this is; none for a blank
    // PIN, an unknown one or a user of another role. Every check of an
    // owner/admin PIN asks this.
    std::optional<User> privilegedUserForPin(const QString& pin);
    // The PIN belongs to an active owner or administrator.
    bool verifyPrivilegedPin(const QString& pin) { return privilegedUserForPin(pin).has_value(); }
    std::optional<User> restoreUser();
    void clearSession();
    AuthSessionStore& session() { return session_; }
    void recordAuthEvent(const QString& action, const AuthEventDetails& details = {});

    // The checks a password / PIN sign-in will make (for PrecomputedCredentials).
    CredentialPlan planPasswordLogin(const QString& username);
    CredentialPlan planPinLogin(const QString& pin);
    // The checks saving a user with a new PIN makes against the other active
    // users' PINs, and the salt of the PIN fingerprints (created when missing).
    CredentialPlan planPinTaken(const QString& exceptId);
    QString pinFingerprintSalt();
    // Runs fn with `hasher` answering every credential question.
    template <typename F>
    auto withHasher(const CredentialHasher& hasher, F&& fn) {
        const CredentialHasher* previous = hasher_;
        hasher_ = &hasher;
        struct Restore {
            UserRepository* self;
            const CredentialHasher* previous;
            ~Restore() { self->hasher_ = previous; }
        } restore{this, previous};
        return fn();
    }
    const CredentialHasher& hasher() const { return *hasher_; }

    // ---- settings and converters shared by the sign-in code
    QVariantMap localSettings();
    // The backend endpoint, when one is configured (normalizer cleans the stored text).
    std::optional<QString> apiBaseUrl(const std::function<QString(const QString&)>& normalizer = {});
    bool isBackendSyncEnabled();
    static bool isBackendSyncedUser(const User& user);
    static QString mapBackendRole(const QString& role);
    static QString stringValue(const QVariant& value, const QString& fallback = {});
    static bool toBool(const QVariant& value, bool fallback);
    static Result<void> validatePassword(const QString& password);

private:
    std::optional<User> userRow(const QString& where, const QVariantList& args);
    void writeRow(const User& user);
    std::optional<QString> initialAdminCredential();
    QString now() const { return isoLocal(options_.now()); }
    QString localCredentialStatusForSave(const std::optional<User>& existing,
                                         const std::optional<QString>& plainPassword, const User& record) const;
    // A good PIN check of user: upgrades a legacy PIN form and keeps the fingerprint current.
    User acceptPinMatch(User user, const QString& entry);
    bool pinTakenByOtherActiveUser(const QString& pin, const QString& exceptId);
    // Whether another active user is known to hold the PIN behind pinHash (by
    // fingerprint, or by another user's legacy plain PIN). A clash that neither
    // shows cannot be seen without the plain PIN; the PIN sign-in refuses it.
    bool storedPinTakenByOtherActiveUser(const QString& userId, const QString& pinHash, const QString& exceptId);
    // The fingerprint of a plain PIN under this database's salt.
    QString pinFingerprint(const QString& pin);
    void recordPinFingerprint(const QString& userId, const QString& pinHash, const QString& pin);
    std::optional<QString> validPinFingerprint(const QString& userId, const QString& pinHash);

    AppDatabase& db_;
    AuditRecorder& audit_;
    AuthSessionStore& session_;
    const CredentialHasher* hasher_;
    Options options_;
};

}  // namespace qpos
