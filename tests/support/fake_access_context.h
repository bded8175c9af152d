/*
 * Stands in for the access context with plain public fields that a test sets directly. The
 * overrides compute their answers from those fields on every call, so a change is visible at once,
 * but listeners hear of it only through notify(). Signing in gates role, permissions and modules;
 * the display switches depend on the flags being set instead.
 */
#pragma once

#include <QSet>
#include <optional>
#include "support/qt_printers.h"

#include "viewmodels/access_context.h"

namespace qpos::test {

// A settable AccessContext; call notify() after changing fields.
class FakeAccessContext : public AccessContext {
public:
    bool signedIn = false;
    QString roleKey;
    bool allPermissions = false;
    QSet<QString> permissions;
    QSet<QString> modules;
    std::optional<ModuleFlags> flags;
    bool kitchenDisplay = false;
    bool orderDisplay = false;
    QString outputMode;
    bool compliance = false;
    QSet<QString> complianceOff;
    QString storeType;

    // Replaces allPermissions each time, so going from owner to another role withdraws the blanket
    // grant, while the permissions set stays as it was. Emits nothing.
    void signInAs(const QString& role) {
        signedIn = true;
        roleKey = role;
        allPermissions = role == QLatin1String("owner") || role == QLatin1String("admin");
    }
    void notify() { emit changed(); }

    bool isSignedIn() const override { return signedIn; }
    QString role() const override { return signedIn ? roleKey : QString(); }
    bool can(const QString& p) const override { return signedIn && (allPermissions || permissions.contains(p)); }
    bool isModuleEnabled(const QString& m) const override { return signedIn && modules.contains(m); }
    // Points into this object: resetting flags invalidates the pointer.
    const ModuleFlags* moduleFlags() const override { return flags ? &*flags : nullptr; }
    bool enableKitchenDisplay() const override { return flags && kitchenDisplay; }
    bool enableOrderDisplay() const override { return flags && orderDisplay; }
    QString kitchenOutputMode() const override { return outputMode; }
    bool complianceLoaded() const override { return compliance; }
    // Until compliance is true every feature counts as enabled and complianceOff has no effect.
    bool complianceFeatureEnabled(const QString& k) const override { return !compliance || !complianceOff.contains(k); }
    bool complianceVisible(const QString& k) const override { return !compliance || !complianceOff.contains(k); }
    QString complianceStoreType() const override { return storeType; }
};

}  // namespace qpos::test
