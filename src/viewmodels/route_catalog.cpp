#include "viewmodels/route_catalog.h"

namespace qpos {

QString featureModuleKey(FeatureRoute feature) {
    switch (feature) {
    case FeatureRoute::coffee: return QStringLiteral("coffee_shop");
    case FeatureRoute::laundry: return QStringLiteral("laundry_shop");
    case FeatureRoute::kitchen: return QStringLiteral("kitchen_display");
    case FeatureRoute::orderDisplay: return QStringLiteral("order_display");
    }
    return {};
}

QString featureRequiredRole(FeatureRoute feature) {
    return feature == FeatureRoute::kitchen ? QStringLiteral("kitchen") : QString();
}

QString RouteDefinition::moduleKey() const {
    for (const RouteGate& g : gates) {
        switch (g.kind) {
        case GateKind::Module: return g.key;
        case GateKind::Feature: return featureModuleKey(g.feature);
        case GateKind::Queueing: return QStringLiteral("queueing_system");
        default: break;
        }
    }
    return {};
}

QStringList RouteDefinition::permissionKeys() const {
    QStringList keys;
    for (const RouteGate& g : gates)
        if (g.kind == GateKind::Permission) keys << g.key;
    return keys;
}

QString RouteDefinition::requiredRole() const {
    for (const RouteGate& g : gates)
        if (g.kind == GateKind::Feature) return featureRequiredRole(g.feature);
    return {};
}

const QList<RouteDefinition>& routeTable() {
    using G = RouteGate;
    static const QList<RouteDefinition> table = [] {
        const auto S = G::signedIn();
        const auto P = [](const char* k) { return G::permission(QString::fromLatin1(k)); };
        const auto M = [](const char* k) { return G::module(QString::fromLatin1(k)); };
        const auto C = [](const char* k) { return G::compliance(QString::fromLatin1(k)); };
        const auto F = [](FeatureRoute f) { return G::featureRoute(f); };
        auto r = [](const char* name, QList<RouteGate> gates, const char* screen, const char* label, const char* icon) {
            return RouteDefinition{QString::fromLatin1(name), std::move(gates), QString::fromLatin1(screen),
                                   QString::fromUtf8(label), icon};
        };
        // Every route but "/" and "/login" needs a signed-in user; the gate sits outermost.
        return QList<RouteDefinition>{
            r("/", {}, "SplashScreen", "Quorvel POS", "store"),
            r("/login", {}, "LoginScreen", "Sign In", "login"),
            r("/home", {S}, "HomeShellScreen", "Dashboard", "view-dashboard"),
            r("/dashboard", {S}, "HomeShellScreen", "Dashboard", "view-dashboard"),
            r("/compliance-command-center", {S, P("financial.view_sales"), M("reports")},
              "ComplianceCommandCenterScreen", "Compliance Center", "verified"),
            r("/products", {S, M("products")}, "ProductListScreen", "Products", "package-variant-closed"),
            r("/product-form", {S, M("products")}, "ProductFormScreen", "New Product", "plus-box"),
            r("/categories", {S, M("products")}, "CategoryListScreen", "Categories", "tag-multiple"),
            r("/brands", {S, M("products")}, "BrandListScreen", "Brands", "tag"),
            r("/product-label-preview", {S, M("products")}, "ProductLabelPreviewScreen", "Product Label Preview",
              "label-outline"),
            r("/pos", {S, M("pos_sales")}, "PosScreen", "POS", "cart-outline"),
            r("/payment", {S, M("pos_sales")}, "PaymentScreen", "Payment", "cash"),
            r("/open-bills", {S, M("open_bills")}, "OpenBillsScreen", "Open Bills", "shopping"),
            r("/receipt-preview", {S}, "ReceiptPreviewScreen", "Receipt Preview", "receipt"),
            r("/sales-history", {S, M("sales_history")}, "SalesHistoryScreen", "Sales History", "history"),
            r("/reports-center", {S, P("financial.view_sales"), M("reports")}, "ReportsCenterScreen", "Reports Center",
              "chart-bar"),
            r("/x-reading", {S, C("x_reading"), P("compliance.x_reading"), M("sales_history")}, "XReadingScreen",
              "X Reading", "file-document"),
            r("/z-reading", {S, C("z_reading"), P("compliance.z_reading"), M("sales_history")}, "ZReadingScreen",
              "Z Reading", "file-check"),
            r("/audit-trail", {S, C("audit_trail"), P("compliance.view_audit"), M("reports")}, "AuditTrailScreen",
              "Audit Trail", "clipboard-check"),
            r("/reprint-history", {S, C("reprint_tracking"), P("compliance.view_audit"), M("reports")},
              "ReprintHistoryScreen", "Reprint History", "file-multiple"),
            r("/shift-history", {S, P("financial.view_sales"), M("reports")}, "ShiftHistoryScreen", "Shift History",
              "clock"),
            r("/cash-drawer-logs", {S, P("financial.view_cash_drawer"), M("reports")}, "CashDrawerLogsScreen",
              "Cash Drawer Logs", "cash-multiple"),
            r("/compliance-reports", {S, P("financial.view_sales"), M("reports")}, "ComplianceReportPackScreen",
              "Compliance Reports", "file-chart"),
            r("/e-invoice-center", {S, P("financial.view_sales"), M("reports")}, "EInvoiceCenterScreen",
              "E-Invoice Center", "file-send"),
            r("/inspection-mode", {S, P("financial.view_sales"), M("reports")}, "InspectionModeScreen",
              "Inspection Mode", "file-find"),
            r("/sync-center", {S, P("financial.view_sales"), M("reports")}, "SyncCenterScreen", "Sync Center", "sync"),
            r("/transaction-details", {S, P("financial.view_sales")}, "TransactionDetailsScreen", "Transaction Details",
              "receipt"),
            r("/inventory", {S, M("inventory")}, "InventoryScreen", "Inventory", "package-variant"),
            r("/stock-transfers", {S, M("inventory")}, "StockTransferScreen", "Stock Transfers", "swap-horizontal"),
            r("/expiry-tracking", {S, M("inventory")}, "ExpiryTrackingScreen", "Expiry Tracking", "calendar-remove"),
            r("/purchase-orders", {S, M("inventory")}, "PurchaseOrdersScreen", "Purchase Orders", "clipboard-text"),
            r("/receiving", {S, M("inventory")}, "ReceivingScreen", "Receiving", "truck-delivery"),
            r("/supplier-ledger", {S, M("inventory")}, "SupplierLedgerScreen", "Supplier Ledger", "wallet"),
            r("/customers", {S, M("customers")}, "CustomerListScreen", "Customers", "account-multiple-outline"),
            r("/customer-form", {S, M("customers")}, "CustomerFormScreen", "New Customer", "account-plus"),
            r("/coffee-shop", {S, F(FeatureRoute::coffee)}, "CoffeeShopScreen", "Coffee Shop", "coffee"),
            r("/laundry-shop", {S, F(FeatureRoute::laundry)}, "LaundryScreen", "Laundry Shop", "tshirt-crew"),
            r("/electronics", {S, M("electronics_appliances")}, "ElectronicsScreen", "Electronics", "cellphone-link"),
            r("/kitchen-display", {S, F(FeatureRoute::kitchen)}, "KitchenDisplayScreen", "Kitchen Display",
              "silverware-variant"),
            r("/order-display", {S, F(FeatureRoute::orderDisplay)}, "OrderDisplayScreen", "Order Display",
              "television"),
            r("/queueing-system", {S, G::queueing()}, "QueueingSystemScreen", "Queueing System", "ticket-confirmation"),
            r("/self-service-kiosk", {S, M("self_service_kiosk")}, "SelfServiceKioskScreen", "Self-Service Kiosk",
              "cursor-pointer"),
            r("/mobile-owner", {S, P("financial.view_sales")}, "MobileOwnerScreen", "Owner Mobile", "cellphone"),
            r("/user-management", {S, M("user_management"), P("admin.manage_users")}, "UserManagementScreen", "Users",
              "account-multiple"),
            r("/role-permissions", {S, M("user_management"), P("admin.manage_roles")}, "RolePermissionsScreen",
              "Roles & Permissions", "security"),
            r("/branch-terminals", {S, M("settings"), P("admin.manage_settings")}, "BranchTerminalScreen",
              "Devices, Branches & Terminals", "monitor-multiple"),
            r("/shortcut-settings", {S, M("settings")}, "ShortcutSettingsScreen", "Shortcut Settings", "keyboard"),
            r("/settings", {S, M("settings"), P("admin.manage_settings")}, "SettingsScreen", "Settings", "settings"),
            r("/printer-setup", {S, M("receipt_printer"), P("printer.setup")}, "SettingsScreen", "Printer Setup",
              "printer"),
        };
    }();
    return table;
}

const RouteDefinition* findRoute(const QString& name) {
    for (const auto& r : routeTable())
        if (r.name == name) return &r;
    return nullptr;
}

const RouteDefinition& catalogRoute(const QString& name) {
    if (const RouteDefinition* r = findRoute(name)) return *r;
    Q_ASSERT_X(false, "catalogRoute", qPrintable(name));
    static const RouteDefinition none;
    return none;
}

}  // namespace qpos
