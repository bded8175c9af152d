#include "viewmodels/route_gates.h"

#include "utils/module_visibility.h"
#include "viewmodels/access_context.h"

namespace qpos {

namespace {

bool restaurantActive(const AccessContext& a) {
    const ModuleFlags* flags = a.moduleFlags();
    return a.isModuleEnabled(QStringLiteral("restaurant_features")) && flags && flags->enableRestaurantFeatures;
}

bool moduleGate(const QString& key, const AccessContext& a) {
    const ModuleFlags* flags = a.moduleFlags();
    if (key == QLatin1String("open_bills")) {
        return ModuleVisibility::openBills(restaurantActive(a), a.isModuleEnabled(key), flags && flags->enablePayLater,
                                           a.isModuleEnabled(QStringLiteral("pos_sales")), a.role());
    }
    if (key == QLatin1String("electronics_appliances")) return ModuleVisibility::electronics(a.isModuleEnabled(key), flags);
    return ModuleVisibility::feature(key, a.isModuleEnabled(key), flags);
}

bool featureGate(FeatureRoute f, const AccessContext& a) {
    const ModuleFlags* flags = a.moduleFlags();
    switch (f) {
    case FeatureRoute::coffee:
        return a.isModuleEnabled(QStringLiteral("coffee_shop")) && flags && flags->enableCoffeeShop;
    case FeatureRoute::laundry:
        return a.isModuleEnabled(QStringLiteral("laundry_shop")) && flags && flags->enableLaundryShop;
    case FeatureRoute::kitchen: {
        // The role is the canonical key, so an alias such as "kds" is a kitchen user
        // here exactly as it is for the start routing.
        const QString mode = a.kitchenOutputMode().isEmpty() ? QStringLiteral("kitchen_device") : a.kitchenOutputMode();
        return a.isModuleEnabled(QStringLiteral("kitchen_display")) && a.role() == QLatin1String("kitchen") &&
               restaurantActive(a) && a.enableKitchenDisplay() && mode != QLatin1String("print_kot");
    }
    case FeatureRoute::orderDisplay:
        return restaurantActive(a) && a.isModuleEnabled(QStringLiteral("order_display")) && a.enableOrderDisplay();
    }
    return false;
}

}  // namespace

Refusal decideGate(const RouteGate& gate, const AccessContext& a) {
    switch (gate.kind) {
    case GateKind::SignedIn:
        return a.isSignedIn() ? Refusal::None : Refusal::SignInRequired;
    case GateKind::Permission:
        return a.can(gate.key) ? Refusal::None : Refusal::PermissionDenied;
    case GateKind::Module:
        return moduleGate(gate.key, a) ? Refusal::None : Refusal::ModuleUnavailable;
    case GateKind::Feature:
        return featureGate(gate.feature, a) ? Refusal::None : Refusal::ModuleUnavailable;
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

const QList<RouteDefinition>& routeTable() {
    using G = RouteGate;
    static const QList<RouteDefinition> table = [] {
        const auto S = G::signedIn();
        const auto P = [](const char* k) { return G::permission(QString::fromLatin1(k)); };
        const auto M = [](const char* k) { return G::module(QString::fromLatin1(k)); };
        const auto C = [](const char* k) { return G::compliance(QString::fromLatin1(k)); };
        const auto F = [](FeatureRoute f) { return G::featureRoute(f); };
        auto r = [](const char* name, QList<RouteGate> gates, const char* screen) {
            return RouteDefinition{QString::fromLatin1(name), std::move(gates), QString::fromLatin1(screen)};
        };
        // Every route but "/" and "/login" needs a signed-in user; the gate sits outermost.
        return QList<RouteDefinition>{
            r("/", {}, "SplashScreen"),
            r("/login", {}, "LoginScreen"),
            r("/home", {S}, "HomeShellScreen"),
            r("/dashboard", {S}, "HomeShellScreen"),
            r("/compliance-command-center", {S, P("financial.view_sales"), M("reports")}, "ComplianceCommandCenterScreen"),
            r("/products", {S, M("products")}, "ProductListScreen"),
            r("/product-form", {S, M("products")}, "ProductFormScreen"),
            r("/categories", {S, M("products")}, "CategoryListScreen"),
            r("/brands", {S, M("products")}, "BrandListScreen"),
            r("/pos", {S, M("pos_sales")}, "PosScreen"),
            r("/payment", {S, M("pos_sales")}, "PaymentScreen"),
            r("/open-bills", {S, M("open_bills")}, "OpenBillsScreen"),
            r("/receipt-preview", {S}, "ReceiptPreviewScreen"),
            r("/sales-history", {S, M("sales_history")}, "SalesHistoryScreen"),
            r("/reports-center", {S, P("financial.view_sales"), M("reports")}, "ReportsCenterScreen"),
            r("/x-reading", {S, C("x_reading"), P("compliance.x_reading"), M("sales_history")}, "XReadingScreen"),
            r("/z-reading", {S, C("z_reading"), P("compliance.z_reading"), M("sales_history")}, "ZReadingScreen"),
            r("/audit-trail", {S, C("audit_trail"), P("compliance.view_audit"), M("reports")}, "AuditTrailScreen"),
            r("/reprint-history", {S, C("reprint_tracking"), P("compliance.view_audit"), M("reports")}, "ReprintHistoryScreen"),
            r("/shift-history", {S, P("financial.view_sales"), M("reports")}, "ShiftHistoryScreen"),
            r("/cash-drawer-logs", {S, P("financial.view_cash_drawer"), M("reports")}, "CashDrawerLogsScreen"),
            r("/compliance-reports", {S, P("financial.view_sales"), M("reports")}, "ComplianceReportPackScreen"),
            r("/e-invoice-center", {S, P("financial.view_sales"), M("reports")}, "EInvoiceCenterScreen"),
            r("/inspection-mode", {S, P("financial.view_sales"), M("reports")}, "InspectionModeScreen"),
            r("/sync-center", {S, P("financial.view_sales"), M("reports")}, "SyncCenterScreen"),
            r("/transaction-details", {S, P("financial.view_sales")}, "TransactionDetailsScreen"),
            r("/inventory", {S, M("inventory")}, "InventoryScreen"),
            r("/stock-transfers", {S, M("inventory")}, "StockTransferScreen"),
            r("/expiry-tracking", {S, M("inventory")}, "ExpiryTrackingScreen"),
            r("/purchase-orders", {S, M("inventory")}, "PurchaseOrdersScreen"),
            r("/receiving", {S, M("inventory")}, "ReceivingScreen"),
            r("/supplier-ledger", {S, M("inventory")}, "SupplierLedgerScreen"),
            r("/customers", {S, M("customers")}, "CustomerListScreen"),
            r("/customer-form", {S, M("customers")}, "CustomerFormScreen"),
            r("/coffee-shop", {S, F(FeatureRoute::coffee)}, "CoffeeShopScreen"),
            r("/laundry-shop", {S, F(FeatureRoute::laundry)}, "LaundryScreen"),
            r("/electronics", {S, M("electronics_appliances")}, "ElectronicsScreen"),
            r("/kitchen-display", {S, F(FeatureRoute::kitchen)}, "KitchenDisplayScreen"),
            r("/order-display", {S, F(FeatureRoute::orderDisplay)}, "OrderDisplayScreen"),
            r("/queueing-system", {S, G::queueing()}, "QueueingSystemScreen"),
            r("/self-service-kiosk", {S, M("self_service_kiosk")}, "SelfServiceKioskScreen"),
            r("/mobile-owner", {S, P("financial.view_sales")}, "MobileOwnerScreen"),
            r("/user-management", {S, M("user_management"), P("admin.manage_users")}, "UserManagementScreen"),
            r("/role-permissions", {S, M("user_management"), P("admin.manage_roles")}, "RolePermissionsScreen"),
            r("/branch-terminals", {S, M("settings"), P("admin.manage_settings")}, "BranchTerminalScreen"),
            r("/shortcut-settings", {S, M("settings")}, "ShortcutSettingsScreen"),
            r("/settings", {S, M("settings"), P("admin.manage_settings")}, "SettingsScreen"),
            r("/printer-setup", {S, M("receipt_printer"), P("printer.setup")}, "SettingsScreen"),
        };
    }();
    return table;
}

const RouteDefinition* findRoute(const QString& name) {
    for (const auto& r : routeTable())
        if (r.name == name) return &r;
    return nullptr;
}

}  // namespace qpos
