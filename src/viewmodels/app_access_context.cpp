/*
 * Answers questions about the user, the store and compliance by forwarding them to three view
 * models, held by reference, which must outlive this object. The answers are read from those
 * models on each call, except the module flags, which are a kept copy rebuilt from the settings.
 * Change signals from all three models end in the one changed() signal.
 */
#include "viewmodels/app_access_context.h"

#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

AppAccessContext::AppAccessContext(AuthViewModel& auth, SettingsViewModel& settings,
                                   ComplianceConfigurationViewModel& compliance, QObject* parent)
    : AccessContext(parent), auth_(auth), settings_(settings), compliance_(compliance) {
    // Settings may already be loaded by now, and no signal would announce them again, so the flags
    // are filled once here.
    refreshFlags();
    connect(&auth_, &AuthViewModel::changed, this, &AccessContext::changed);
    connect(&settings_, &SettingsViewModel::changed, this, [this] {
        // The rebuild comes before changed(), so a listener that calls moduleFlags() in its slot
        // gets the new flags.
        refreshFlags();
        emit changed();
    });
    connect(&compliance_, &ComplianceConfigurationViewModel::changed, this, &AccessContext::changed);
}

void AppAccessContext::refreshFlags() {
    const auto& s = settings_.settings();
    if (!s) {
        flags_.reset();
        return;
    }
    flags_ = ModuleFlags::of(*s);
}

bool AppAccessContext::isSignedIn() const { return auth_.currentUser().has_value(); }
QString AppAccessContext::role() const { return auth_.role(); }
bool AppAccessContext::can(const QString& permission) const { return auth_.can(permission); }
bool AppAccessContext::isModuleEnabled(const QString& moduleKey) const { return auth_.isModuleEnabled(moduleKey); }
// The pointer aims into flags_, so it dies when the settings go away; ask again after changed()
// instead of keeping it.
const ModuleFlags* AppAccessContext::moduleFlags() const { return flags_ ? &*flags_ : nullptr; }

bool AppAccessContext::enableKitchenDisplay() const {
    const auto& s = settings_.settings();
    return s && s->enableKitchenDisplay;
}

bool AppAccessContext::enableOrderDisplay() const {
    const auto& s = settings_.settings();
    return s && s->enableOrderDisplay;
}

QString AppAccessContext::kitchenOutputMode() const {
    const auto& s = settings_.settings();
    return s ? s->kitchenOutputMode : QString();
}

bool AppAccessContext::complianceLoaded() const { return compliance_.configuration().has_value(); }
bool AppAccessContext::complianceFeatureEnabled(const QString& key) const { return compliance_.featureEnabled(key); }
bool AppAccessContext::complianceVisible(const QString& key) const { return compliance_.visible(key); }
QString AppAccessContext::complianceStoreType() const { return compliance_.storeType(); }

}  // namespace qpos
