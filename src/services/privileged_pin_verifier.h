#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QObject;

namespace qpos {

class UserRepository;

// A user who approved a guarded change, as the audit trail names them.
struct PrivilegedApprover {
    QString id;
    QString name;
    QString role;  // normalised ("owner", "admin", "manager")
};

// Finds the active owner or administrator whose PIN this is. Services that
// guard a change ask it themselves; a PIN that is merely present proves nothing.
class PrivilegedPinVerifier {
public:
    virtual ~PrivilegedPinVerifier() = default;
    // None for a blank PIN, an unknown PIN or a user of another role.
    virtual std::optional<PrivilegedApprover> approverForPin(const QString& pin) = 0;
    // The one chosen user, when active, of a role that normalises to one of
    // roles, and the PIN is theirs. Nobody else's PIN is looked at.
    virtual std::optional<PrivilegedApprover> approverForUserPin(const QString& userId, const QString& pin,
                                                                 const QStringList& roles) = 0;
    // Runs `check` (which asks approverForPin(pin) itself) on `guard`'s
    // thread while the guard lives, once the derivations that lookup makes
    // have been worked out elsewhere; nothing runs once the guard is gone.
    // This default has nothing to work out and runs it at once.
    virtual void whenPreparedForPin(QObject* guard, const QString& pin, std::function<void()> check);
    // The same for a `check` that asks approverForUserPin(userId, pin, ...).
    virtual void whenPreparedForUserPin(QObject* guard, const QString& userId, const QString& pin,
                                        std::function<void()> check);
};

// The verifier over the stored users and their PIN hashes.
class UserPinVerifier : public PrivilegedPinVerifier {
public:
    explicit UserPinVerifier(UserRepository& users) : users_(users) {}
    std::optional<PrivilegedApprover> approverForPin(const QString& pin) override;
    std::optional<PrivilegedApprover> approverForUserPin(const QString& userId, const QString& pin,
                                                         const QStringList& roles) override;
    // The PIN lookup's derivations on a worker (those of a PIN sign-in).
    void whenPreparedForPin(QObject* guard, const QString& pin, std::function<void()> check) override;
    // The one user's PIN check on a worker, with the fresh credential and
    // the fingerprint a match of a legacy PIN form writes.
    void whenPreparedForUserPin(QObject* guard, const QString& userId, const QString& pin,
                                std::function<void()> check) override;

private:
    UserRepository& users_;
};

// True for a role that normalises to "owner" or "admin".
bool isOwnerOrAdminRole(const QString& role);

}  // namespace qpos
