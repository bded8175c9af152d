#pragma once

#include <QMap>
#include <QString>

#include "repositories/permission_checker.h"
#include "services/privileged_pin_verifier.h"

namespace qpos::test {

// A signed-in user with a fixed role ("" id: nobody signed in).
class FakeSignedIn : public PermissionChecker {
public:
    QString id, name, role;
    bool can(const QString&) const override { return false; }
    QString currentUserId() const override { return id; }
    QString currentUserName() const override { return name; }
    QString currentUserRole() const override { return role; }
    void signIn(const QString& userId, const QString& userName, const QString& userRole) {
        id = userId;
        name = userName;
        role = userRole;
    }
};

// PINs known by value; every lookup is counted.
class FakePinVerifier : public PrivilegedPinVerifier {
public:
    QMap<QString, PrivilegedApprover> approvers;
    int lookups = 0;
    std::optional<PrivilegedApprover> approverForPin(const QString& pin) override {
        ++lookups;
        const auto it = approvers.constFind(pin.trimmed());
        if (it == approvers.constEnd()) return std::nullopt;
        return it.value();
    }
    // Keyed by user id; the PIN must be that user's.
    QMap<QString, QString> pinsById;
    std::optional<PrivilegedApprover> approverForUserPin(const QString& userId, const QString& pin,
                                                         const QStringList& roles) override {
        ++lookups;
        if (pinsById.value(userId) != pin.trimmed() || pin.trimmed().isEmpty()) return std::nullopt;
        for (const auto& a : approvers)
            if (a.id == userId && roles.contains(a.role)) return a;
        return std::nullopt;
    }
};

}  // namespace qpos::test
