#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

#include "utils/role_groups.h"

namespace qpos {

// The names of the routes, for the code that opens, compares or wires one;
// each is written only here. routeTable() holds one definition per name.
namespace routes {
inline constexpr QLatin1String splash{"/"};
inline constexpr QLatin1String login{"/login"};
inline constexpr QLatin1String home{"/home"};
inline constexpr QLatin1String dashboard{"/dashboard"};
inline constexpr QLatin1String complianceCommandCenter{"/compliance-command-center"};
inline constexpr QLatin1String products{"/products"};
inline constexpr QLatin1String productForm{"/product-form"};
inline constexpr QLatin1String categories{"/categories"};
inline constexpr QLatin1String brands{"/brands"};
inline constexpr QLatin1String productLabelPreview{"/product-label-preview"};
inline constexpr QLatin1String pos{"/pos"};
inline constexpr QLatin1String payment{"/payment"};
inline constexpr QLatin1String openBills{"/open-bills"};
inline constexpr QLatin1String receiptPreview{"/receipt-preview"};
inline constexpr QLatin1String salesHistory{"/sales-history"};
inline constexpr QLatin1String reportsCenter{"/reports-center"};
inline constexpr QLatin1String xReading{"/x-reading"};
inline constexpr QLatin1String zReading{"/z-reading"};
inline constexpr QLatin1String auditTrail{"/audit-trail"};
inline constexpr QLatin1String reprintHistory{"/reprint-history"};
inline constexpr QLatin1String shiftHistory{"/shift-history"};
inline constexpr QLatin1String cashDrawerLogs{"/cash-drawer-logs"};
inline constexpr QLatin1String complianceReports{"/compliance-reports"};
inline constexpr QLatin1String eInvoiceCenter{"/e-invoice-center"};
inline constexpr QLatin1String inspectionMode{"/inspection-mode"};
inline constexpr QLatin1String syncCenter{"/sync-center"};
inline constexpr QLatin1String transactionDetails{"/transaction-details"};
inline constexpr QLatin1String inventory{"/inventory"};
inline constexpr QLatin1String stockTransfers{"/stock-transfers"};
inline constexpr QLatin1String expiryTracking{"/expiry-tracking"};
inline constexpr QLatin1String purchaseOrders{"/purchase-orders"};
inline constexpr QLatin1String receiving{"/receiving"};
inline constexpr QLatin1String supplierLedger{"/supplier-ledger"};
inline constexpr QLatin1String customers{"/customers"};
inline constexpr QLatin1String customerForm{"/customer-form"};
inline constexpr QLatin1String coffeeShop{"/coffee-shop"};
inline constexpr QLatin1String laundryShop{"/laundry-shop"};
inline constexpr QLatin1String electronics{"/electronics"};
inline constexpr QLatin1String kitchenDisplay{"/kitchen-display"};
inline constexpr QLatin1String orderDisplay{"/order-display"};
inline constexpr QLatin1String queueingSystem{"/queueing-system"};
inline constexpr QLatin1String selfServiceKiosk{"/self-service-kiosk"};
inline constexpr QLatin1String mobileOwner{"/mobile-owner"};
inline constexpr QLatin1String userManagement{"/user-management"};
inline constexpr QLatin1String rolePermissions{"/role-permissions"};
inline constexpr QLatin1String branchTerminals{"/branch-terminals"};
inline constexpr QLatin1String shortcutSettings{"/shortcut-settings"};
inline constexpr QLatin1String settings{"/settings"};
inline constexpr QLatin1String printerSetup{"/printer-setup"};
}  // namespace routes

// The named routes of the application as data: for each route its screen,
// the label and icon that menus show for it, and its access rules as the
// gates that guard it. Route gates decide from this table; the drawer, the
// More sheet, global search, the admin tools and the home layout take their
// labels, icons and access facts from it, each keeping its own rule over
// those facts (search asks only the module, the More sheet also the
// permission, …).

enum class GateKind { SignedIn, Permission, Module, Feature, Queueing, Compliance };
enum class FeatureRoute { coffee, laundry, kitchen, orderDisplay };

struct RouteGate {
    GateKind kind;
    QString key;  // permission, module or compliance key
    FeatureRoute feature = FeatureRoute::coffee;

    static RouteGate signedIn() { return {GateKind::SignedIn, {}}; }
    static RouteGate permission(const QString& k) { return {GateKind::Permission, k}; }
    static RouteGate module(const QString& k) { return {GateKind::Module, k}; }
    static RouteGate featureRoute(FeatureRoute f) { return {GateKind::Feature, {}, f}; }
    static RouteGate queueing() { return {GateKind::Queueing, {}}; }
    static RouteGate compliance(const QString& k) { return {GateKind::Compliance, k}; }
};

// The module switch a feature route stands on ("coffee_shop" for coffee, …).
QString featureModuleKey(FeatureRoute feature);
// The canonical role a feature route is reserved for ("kitchen" for the
// kitchen display); "" for every role.
QString featureRequiredRole(FeatureRoute feature);

// One named route.
struct RouteDefinition {
    QString name;
    QList<RouteGate> gates;  // outermost first
    QString screen;          // the screen's class name
    QString label;           // what menus call it, unless a menu words it its own way
    const char* icon = "";   // icon-font glyph name

    // The module switch the route stands on: its module gate's key, else the
    // feature route's or the queueing module; "" when it has none.
    QString moduleKey() const;
    // The permission keys its gates ask, outermost first.
    QStringList permissionKeys() const;
    // The canonical role the route is reserved for; "" for every role.
    // "/kitchen-display" is for "kitchen" users only.
    QString requiredRole() const;
};

// The 49 named routes of the application.
const QList<RouteDefinition>& routeTable();
// The route of that name, or null.
const RouteDefinition* findRoute(const QString& name);
// The route of a name the system itself uses; a name missing from the table
// is a programming fault (asserted) and gives an empty entry.
const RouteDefinition& catalogRoute(const QString& name);

}  // namespace qpos
