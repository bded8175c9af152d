#pragma once

#include <QObject>
#include <QString>

#include "models/module_visibility.h"

namespace qpos {

// What route gates, start routing and menus ask about the signed-in user and
// the store. The application implements it over the authentication, settings
// and compliance view models; changed() fires whenever any of them changes.
class AccessContext : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isSignedIn() const = 0;
    // The signed-in user's role as a canonical role key ("" when signed out).
    virtual QString role() const = 0;
    virtual bool can(const QString& permission) const = 0;
    virtual bool isModuleEnabled(const QString& moduleKey) const = 0;
    // Null while no store settings are loaded (every flag off).
    virtual const ModuleFlags* moduleFlags() const = 0;
    virtual bool enableKitchenDisplay() const = 0;
    virtual bool enableOrderDisplay() const = 0;
    virtual QString kitchenOutputMode() const = 0;  // "" when absent
    virtual bool complianceLoaded() const = 0;
    virtual bool complianceFeatureEnabled(const QString& key) const = 0;
    virtual bool complianceVisible(const QString& key) const = 0;
    virtual QString complianceStoreType() const = 0;

signals:
    void changed();
};

}  // namespace qpos
