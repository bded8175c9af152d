#pragma once

#include <QList>
#include <QString>

namespace qpos {

class AccessContext;

enum class GateKind { SignedIn, Permission, Module, Feature, Queueing, Compliance };
enum class FeatureRoute { coffee, laundry, kitchen, orderDisplay };

struct RouteGate {
    GateKind kind;
    QString key;  // permission, module or compliance key; feature name for Feature
    FeatureRoute feature = FeatureRoute::coffee;

    static RouteGate signedIn() { return {GateKind::SignedIn, {}}; }
    static RouteGate permission(const QString& k) { return {GateKind::Permission, k}; }
    static RouteGate module(const QString& k) { return {GateKind::Module, k}; }
    static RouteGate featureRoute(FeatureRoute f) { return {GateKind::Feature, {}, f}; }
    static RouteGate queueing() { return {GateKind::Queueing, {}}; }
    static RouteGate compliance(const QString& k) { return {GateKind::Compliance, k}; }
};

enum class Refusal { None, SignInRequired, PermissionDenied, ModuleUnavailable };

// Decides one gate against the current state.
Refusal decideGate(const RouteGate& gate, const AccessContext& access);
// Gates nest: the outermost refusing gate decides what the user sees.
Refusal decideGates(const QList<RouteGate>& gates, const AccessContext& access);

// One named route: its gates, outermost first, and the screen it builds.
struct RouteDefinition {
    QString name;
    QList<RouteGate> gates;
    QString screen;  // the screen's class name
};

// The 48 named routes of the application.
const QList<RouteDefinition>& routeTable();
const RouteDefinition* findRoute(const QString& name);

}  // namespace qpos
