#include "viewmodels/route_gates.h"

#include "models/module_visibility.h"
#include "viewmodels/access_context.h"

namespace qpos {

namespace {

// The displays follow the store's restaurant switch, not a restaurant module of
// their user: a kitchen or order-display user holds only the module of the
// display (and the printer), so asking for "restaurant_features" as well would
// shut the default user of those roles out of the one screen they are for.
bool restaurantOn(const AccessContext& a) {
    const ModuleFlags* flags = a.moduleFlags();
    return flags && flags->enableRestaurantFeatures;
}

bool moduleGate(const QString& key, const AccessContext& a) {
    return moduleRuleHolds(
        key, [&a](const QString& k) { return a.isModuleEnabled(k); }, a.moduleFlags(), a.role());
}

bool featureGate(FeatureRoute f, const AccessContext& a) {
    const ModuleFlags* flags = a.moduleFlags();
    const bool moduleOn = a.isModuleEnabled(featureModuleKey(f));
    switch (f) {
    case FeatureRoute::coffee: return moduleOn && flags && flags->enableCoffeeShop;
    case FeatureRoute::laundry: return moduleOn && flags && flags->enableLaundryShop;
    case FeatureRoute::kitchen: {
        // The role is the canonical key, so an alias such as "kds" is a kitchen user
        // here exactly as it is for the start routing.
        const QString mode = a.kitchenOutputMode().isEmpty() ? QStringLiteral("kitchen_device") : a.kitchenOutputMode();
        return moduleOn && a.role() == featureRequiredRole(f) && restaurantOn(a) && a.enableKitchenDisplay() &&
               mode != QLatin1String("print_kot");
    }
    case FeatureRoute::orderDisplay: return restaurantOn(a) && moduleOn && a.enableOrderDisplay();
    }
    return false;
}

}  // namespace

bool moduleRuleHolds(const QString& key, const std::function<bool(const QString&)>& moduleOn, const ModuleFlags* flags,
                     const QString& role) {
    auto on = [&moduleOn](const QString& k) { return moduleOn && moduleOn(k); };
    if (key == QLatin1String("open_bills")) {
        const bool restaurant = on(QStringLiteral("restaurant_features")) && flags && flags->enableRestaurantFeatures;
        return ModuleVisibility::openBills(restaurant, on(key), flags && flags->enablePayLater,
                                           on(QStringLiteral("pos_sales")), role);
    }
    if (key == QLatin1String("electronics_appliances")) return ModuleVisibility::electronics(on(key), flags);
    return ModuleVisibility::feature(key, on(key), flags);
}

Refusal decideGate(const RouteGate& gate, const AccessContext& a) {
    switch (gate.kind) {
    case GateKind::SignedIn: return a.isSignedIn() ? Refusal::None : Refusal::SignInRequired;
    case GateKind::Permission: return a.can(gate.key) ? Refusal::None : Refusal::PermissionDenied;
    case GateKind::Module: return moduleGate(gate.key, a) ? Refusal::None : Refusal::ModuleUnavailable;
    case GateKind::Feature: return featureGate(gate.feature, a) ? Refusal::None : Refusal::ModuleUnavailable;
    case GateKind::Queueing:
        return a.isModuleEnabled(QStringLiteral("queueing_system")) && a.complianceLoaded() &&
                       a.complianceStoreType() == QLatin1String("queueing_system")
                   ? Refusal::None
                   : Refusal::ModuleUnavailable;
    case GateKind::Compliance:
        return a.complianceFeatureEnabled(gate.key) && a.complianceVisible(gate.key) ? Refusal::None
                                                                                     : Refusal::ModuleUnavailable;
    }
    return Refusal::None;
}

Refusal decideGates(const QList<RouteGate>& gates, const AccessContext& access) {
    for (const auto& g : gates) {
        const Refusal r = decideGate(g, access);
        if (r != Refusal::None) return r;
    }
    return Refusal::None;
}

}  // namespace qpos
