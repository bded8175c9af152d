#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "viewmodels/route_catalog.h"

namespace qpos {

class AccessContext;
struct ModuleFlags;

enum class Refusal { None, SignInRequired, PermissionDenied, ModuleUnavailable };

// Decides one gate against the current state.
Refusal decideGate(const RouteGate& gate, const AccessContext& access);
// Gates nest: the outermost refusing gate decides what the user sees.
Refusal decideGates(const QList<RouteGate>& gates, const AccessContext& access);

// The module rule of a module gate: "open_bills" and "electronics_appliances"
// have their own rules; every other key follows ModuleVisibility::feature.
// `moduleOn` gives a module switch; the role is the user's role text.
bool moduleRuleHolds(const QString& key, const std::function<bool(const QString&)>& moduleOn, const ModuleFlags* flags,
                     const QString& role);

}  // namespace qpos
