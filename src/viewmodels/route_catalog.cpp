/*
 * Holds the fixed table of the application's routes and answers which screen a name opens and
 * which module, permissions or role its gates ask for. The table is built on first use, and both
 * lookups search it by name, differing only in how they treat an unknown one. No user's access is
 * checked here: the three RouteDefinition methods only read the gate list, so changing the gates
 * in a table row changes their answers too.
 */
#include "viewmodels/route_catalog.h"

namespace qpos {

// Feature gates carry an enum value instead of a key, and this is where it becomes the module key
// that moduleKey returns. A new FeatureRoute value needs a case here, or it falls through to the
// empty string at the end.
QString featureModuleKey(FeatureRoute feature) {
    switch (feature) {
    case FeatureRoute::coffee: return QStringLiteral("coffee_shop");
    case FeatureRoute::laundry: return QStringLiteral("laundry_shop");
    case FeatureRoute::kitchen: return QStringLiteral("kitchen_display");
    case FeatureRoute::orderDisplay: return QStringLiteral("order_display");
    }
    return {};
}

// Only the kitchen feature asks for a role; for the other features the empty string means that no
// role is required.
QString featureRequiredRole(FeatureRoute feature) {
    return feature == FeatureRoute::kitchen ? QStringLiteral("kitchen") : QString();
}

// The first gate that names a module decides, whatever its position among the others. For the X
// Reading route the signed-in, compliance and permission gates are passed over and "sales_history"
// is returned. A route without such a gate, like Owner Mobile, gives an empty string.
QString RouteDefinition::moduleKey() const {
    for (const RouteGate& g : gates) {
        switch (g.kind) {
        case GateKind::Module: return g.key;
        case GateKind::Feature: return featureModuleKey(g.feature);
        // The queueing gate is created without arguments, so its module key is written here.
        case GateKind::Queueing: return QStringLiteral("queueing_system");
        default: break;
        }
    }
    return {};
}

// Keeps the order of the gates and leaves out keys of other kinds: X Reading gives only
// "compliance.x_reading", not the "x_reading" key of its compliance gate. The list is empty for
// routes without a permission gate.
QStringList RouteDefinition::permissionKeys() const {
    QStringList keys;
    for (const RouteGate& g : gates)
        if (g.kind == GateKind::Permission) keys << g.key;
    return keys;
}

// The first feature gate settles the answer, even when its role is empty: Kitchen Display gives
// "kitchen", Coffee Shop gives an empty string. Routes without a feature gate give an empty string
// as well.
QString RouteDefinition::requiredRole() const {
    for (const RouteGate& g : gates)
        if (g.kind == GateKind::Feature) return featureRequiredRole(g.feature);
    return {};
}

const QList<RouteDefinition>& routeTable() {
    using G = RouteGate;
    // The lambda runs once, on the first call, and the list is constant from then on. Callers may
    // therefore keep references and pointers to its entries, which findRoute and catalogRoute hand
    // out.
    static const QList<RouteDefinition> table = [] {
        // One-letter shorthands keep each row below short. P, M and C all take a key but make
        // different kinds of gate, so the same text means different things in each: only a key
        // given to P shows up in permissionKeys, and only one given to M is returned as it stands
        // by moduleKey.
        const auto S = G::signedIn();
        const auto P = [](const char* k) { return G::permission(QString::fromLatin1(k)); };
        const auto M = [](const char* k) { return G::module(QString::fromLatin1(k)); };
        const auto C = [](const char* k) { return G::compliance(QString::fromLatin1(k)); };
        const auto F = [](FeatureRoute f) { return G::featureRoute(f); };
        // Arguments come in the order name, gates, screen, label, icon. The last three are all
        // plain strings, so swapping them in a row still compiles.
        auto r = [](QLatin1String name, QList<RouteGate> gates, const char* screen, const char* label,
                    const char* icon) {
            return RouteDefinition{QString(name), std::move(gates), QString::fromLatin1(screen),
                                   QString::fromUtf8(label), icon};
        };
        // Every route but "/" and "/login" needs a signed-in user; the gate sits outermost.
        return QList<RouteDefinition>{
            r(routes::splash, {}, "SplashScreen", "Quorvel POS", "store"),
            r(routes::login, {}, "LoginScreen", "Sign In", "login"),
            r(routes::home, {S}, "HomeShellScreen", "Dashboard", "view-dashboard"),
            r(routes::dashboard, {S}, "HomeShellScreen", "Dashboard", "view-dashboard"),
            r(routes::complianceCommandCenter, {S, P("financial.view_sales"), M("reports")},
              "ComplianceCommandCenterScreen", "Compliance Center", "verified"),
            r(routes::products, {S, M("products")}, "ProductListScreen", "Products", "package-variant-closed"),
            r(routes::productForm, {S, M("products")}, "ProductFormScreen", "New Product", "plus-box"),
            r(routes::categories, {S, M("products")}, "CategoryListScreen", "Categories", "tag-multiple"),
            r(routes::brands, {S, M("products")}, "BrandListScreen", "Brands", "tag"),
            r(routes::productLabelPreview, {S, M("products")}, "ProductLabelPreviewScreen", "Product Label Preview",
              "label-outline"),
            r(routes::pos, {S, M("pos_sales")}, "PosScreen", "POS", "cart-outline"),
            r(routes::payment, {S, M("pos_sales")}, "PaymentScreen", "Payment", "cash"),
            r(routes::openBills, {S, M("open_bills")}, "OpenBillsScreen", "Open Bills", "shopping"),
            r(routes::receiptPreview, {S}, "ReceiptPreviewScreen", "Receipt Preview", "receipt"),
            r(routes::salesHistory, {S, M("sales_history")}, "SalesHistoryScreen", "Sales History", "history"),
            r(routes::reportsCenter, {S, P("financial.view_sales"), M("reports")}, "ReportsCenterScreen",
              "Reports Center", "chart-bar"),
            r(routes::xReading, {S, C("x_reading"), P("compliance.x_reading"), M("sales_history")}, "XReadingScreen",
              "X Reading", "file-document"),
            r(routes::zReading, {S, C("z_reading"), P("compliance.z_reading"), M("sales_history")}, "ZReadingScreen",
              "Z Reading", "file-check"),
            r(routes::auditTrail, {S, C("audit_trail"), P("compliance.view_audit"), M("reports")}, "AuditTrailScreen",
              "Audit Trail", "clipboard-check"),
            r(routes::reprintHistory, {S, C("reprint_tracking"), P("compliance.view_audit"), M("reports")},
              "ReprintHistoryScreen", "Reprint History", "file-multiple"),
            r(routes::shiftHistory, {S, P("financial.view_sales"), M("reports")}, "ShiftHistoryScreen", "Shift History",
              "clock"),
            r(routes::cashDrawerLogs, {S, P("financial.view_cash_drawer"), M("reports")}, "CashDrawerLogsScreen",
              "Cash Drawer Logs", "cash-multiple"),
            r(routes::complianceReports, {S, P("financial.view_sales"), M("reports")}, "ComplianceReportPackScreen",
              "Compliance Reports", "file-chart"),
            r(routes::eInvoiceCenter, {S, P("financial.view_sales"), M("reports")}, "EInvoiceCenterScreen",
              "E-Invoice Center", "file-send"),
            r(routes::inspectionMode, {S, P("financial.view_sales"), M("reports")}, "InspectionModeScreen",
              "Inspection Mode", "file-find"),
            r(routes::syncCenter, {S, P("financial.view_sales"), M("reports")}, "SyncCenterScreen", "Sync Center",
              "sync"),
            // Every screen that opens a sale's details has passed its own gate,
            // and the page shows no cost or profit.
            r(routes::transactionDetails, {S}, "TransactionDetailsScreen", "Transaction Details", "receipt"),
            r(routes::inventory, {S, M("inventory")}, "InventoryScreen", "Inventory", "package-variant"),
            r(routes::stockTransfers, {S, M("inventory")}, "StockTransferScreen", "Stock Transfers", "swap-horizontal"),
            r(routes::expiryTracking, {S, M("inventory")}, "ExpiryTrackingScreen", "Expiry Tracking",
              "calendar-remove"),
            r(routes::purchaseOrders, {S, M("inventory")}, "PurchaseOrdersScreen", "Purchase Orders", "clipboard-text"),
            r(routes::receiving, {S, M("inventory")}, "ReceivingScreen", "Receiving", "truck-delivery"),
            r(routes::supplierLedger, {S, M("inventory")}, "SupplierLedgerScreen", "Supplier Ledger", "wallet"),
            r(routes::customers, {S, M("customers")}, "CustomerListScreen", "Customers", "account-multiple-outline"),
            r(routes::customerForm, {S, M("customers")}, "CustomerFormScreen", "New Customer", "account-plus"),
            r(routes::coffeeShop, {S, F(FeatureRoute::coffee)}, "CoffeeShopScreen", "Coffee Shop", "coffee"),
            r(routes::laundryShop, {S, F(FeatureRoute::laundry)}, "LaundryScreen", "Laundry Shop", "tshirt-crew"),
            r(routes::electronics, {S, M("electronics_appliances")}, "ElectronicsScreen", "Electronics",
              "cellphone-link"),
            r(routes::kitchenDisplay, {S, F(FeatureRoute::kitchen)}, "KitchenDisplayScreen", "Kitchen Display",
              "silverware-variant"),
            r(routes::orderDisplay, {S, F(FeatureRoute::orderDisplay)}, "OrderDisplayScreen", "Order Display",
              "television"),
            r(routes::queueingSystem, {S, G::queueing()}, "QueueingSystemScreen", "Queueing System",
              "ticket-confirmation"),
            r(routes::selfServiceKiosk, {S, M("self_service_kiosk")}, "SelfServiceKioskScreen", "Self-Service Kiosk",
              "cursor-pointer"),
            r(routes::mobileOwner, {S, P("financial.view_sales")}, "MobileOwnerScreen", "Owner Mobile", "cellphone"),
            r(routes::userManagement, {S, M("user_management"), P("admin.manage_users")}, "UserManagementScreen",
              "Users", "account-multiple"),
            r(routes::rolePermissions, {S, M("user_management"), P("admin.manage_roles")}, "RolePermissionsScreen",
              "Roles & Permissions", "security"),
            r(routes::branchTerminals, {S, M("settings"), P("admin.manage_settings")}, "BranchTerminalScreen",
              "Devices, Branches & Terminals", "monitor-multiple"),
            r(routes::shortcutSettings, {S, M("settings")}, "ShortcutSettingsScreen", "Shortcut Settings", "keyboard"),
            r(routes::settings, {S, M("settings"), P("admin.manage_settings")}, "SettingsScreen", "Settings",
              "settings"),
            r(routes::printerSetup, {S, M("receipt_printer"), P("printer.setup")}, "SettingsScreen", "Printer Setup",
              "printer"),
        };
    }();
    return table;
}

// Names are compared exactly, from the top of the table, and an unknown name gives null, which the
// caller must check. Search by name and not by screen, because screens repeat: Settings and
// Printer Setup both open "SettingsScreen" but have different gates.
const RouteDefinition* findRoute(const QString& name) {
    // The loop variable must stay a reference: the address returned is that of the table's own
    // entry, and a copy would be gone once the function returns.
    for (const auto& r : routeTable())
        if (r.name == name) return &r;
    return nullptr;
}

// For names that are expected to be in the table, so callers get a reference and need no null
// check. Use findRoute where an unknown name is a normal case.
const RouteDefinition& catalogRoute(const QString& name) {
    if (const RouteDefinition* r = findRoute(name)) return *r;
    // In builds with Qt's assertions on, an unknown name stops the program here and the message
    // shows it. With QT_NO_DEBUG defined the check is compiled out and the lines below run
    // instead.
    Q_ASSERT_X(false, "catalogRoute", qPrintable(name));
    // Static so that the returned reference stays valid after the call; all unknown names share
    // this one default-built entry.
    static const RouteDefinition none;
    return none;
}

}  // namespace qpos
