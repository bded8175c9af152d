/*
 * Works out which groups and entries the navigation drawer offers for the given shell inputs.
 * drawerFlags() boils the inputs down to role and module flags, and buildDrawerGroups() turns
 * those into groups, leaving out the empty ones. The filter functions narrow such a list to a
 * search text, while activeGroupIds() and drawerRailTarget() look the current route up in it.
 * Results depend on the arguments alone; nothing is kept between calls but the constant group
 * order.
 */
#include "widgets/drawer_groups.h"

#include <algorithm>

#include "utils/module_visibility.h"
#include "widgets/shell_environment.h"

namespace qpos {

namespace {

// Without store settings there are no flags at all, which callers pass on as a null pointer,
// distinct from flags that are all off.
std::optional<ModuleFlags> moduleFlagsOf(const ShellInputs& in) {
    if (!in.settings) return std::nullopt;
    const StoreSettings& s = *in.settings;
    return ModuleFlags::of(s);
}

DrawerItemData item(const char* icon, const char* label, const char* route, bool enabled = true) {
    return {QString::fromLatin1(icon), QString::fromUtf8(label), QString::fromLatin1(route), enabled};
}

}  // namespace

// Matches the whole route, so "/pos" does not find "/pos/1". The pointer leads into `items` and
// holds only while the group lives and its list is unchanged.
const DrawerItemData* DrawerGroupData::find(const QString& route) const {
    for (const DrawerItemData& i : items)
        if (i.route == route) return &i;
    return nullptr;
}

DrawerFlags drawerFlags(const ShellInputs& in) {
    DrawerFlags f;
    // Trimmed as well, so a role stored with blanks around it is not taken for
    // a back-office role.
    f.role = in.signedIn ? in.roleText.trimmed().toLower() : QString();
    // Signed out, the role is empty and isAdmin is ignored, so neither test can succeed.
    f.ownerOrAdmin = f.role == QLatin1String("owner") || (in.signedIn && in.isAdmin);
    f.counterUser = f.role == QLatin1String("cashier") || f.role == QLatin1String("staff");
    f.kitchen = f.role == QLatin1String("kitchen");
    f.orderDisplayRole = f.role == QLatin1String("order display") || f.role == QLatin1String("order_display");
    // Decided by exclusion: a role not named above, such as "manager", counts as back office, and
    // so does an empty one.
    f.backOffice = !f.counterUser && !f.kitchen && !f.orderDisplayRole;

    const std::optional<ModuleFlags> flags = moduleFlagsOf(in);
    // Points into the local `flags`, so it must not outlive this function.
    const ModuleFlags* fp = flags ? &*flags : nullptr;
    const StoreSettings* s = in.settings ? &*in.settings : nullptr;
    f.payLater = s && s->enablePayLater;
    // Needs the module, loaded settings and the store's own switch together. Open bills and the
    // order display below build on this value, so it has to be set before them.
    f.restaurantOn = in.module(QStringLiteral("restaurant_features")) && s && s->enableRestaurantFeatures;
    f.openBillsAllowed = ModuleVisibility::openBills(f.restaurantOn, in.module(QStringLiteral("open_bills")), f.payLater,
                                                     in.module(QStringLiteral("pos_sales")), f.role);
    f.coffeeOn = ModuleVisibility::feature(QStringLiteral("coffee_shop"), in.module(QStringLiteral("coffee_shop")), fp);
    f.laundryOn = ModuleVisibility::feature(QStringLiteral("laundry_shop"), in.module(QStringLiteral("laundry_shop")), fp);
    f.electronicsOn = ModuleVisibility::electronics(in.module(QStringLiteral("electronics_appliances")), fp);
    f.orderDisplayOn = s && s->enableOrderDisplay && f.restaurantOn && in.module(QStringLiteral("order_display"));
    f.queueingOn = in.module(QStringLiteral("queueing_system")) && in.complianceStoreType &&
                   *in.complianceStoreType == QLatin1String("queueing_system");
    // Advanced mode is enough even without settings; otherwise the device role only has to contain
    // "kiosk" in any case, so "Front-Kiosk" matches.
    f.kioskOn = in.module(QStringLiteral("self_service_kiosk")) &&
                (in.advancedMode || (s && s->syncDeviceRole.toLower().contains(QLatin1String("kiosk"))));
    f.printerAllowed = in.module(QStringLiteral("receipt_printer")) && in.allowed(QStringLiteral("printer.setup"));
    f.reportsAllowed = in.module(QStringLiteral("reports")) && in.allowed(QStringLiteral("financial.view_sales"));
    return f;
}

// The keys must equal those given to add() in buildDrawerGroups(); filterDrawerGroups() ranks
// groups by their position here.
const QStringList& drawerGroupOrder() {
    static const QStringList order = {QStringLiteral("dashboard"), QStringLiteral("operations"),
                                      QStringLiteral("inventory"), QStringLiteral("business"),
                                      QStringLiteral("reports"),   QStringLiteral("management"),
                                      QStringLiteral("settings")};
    return order;
}

QList<DrawerGroupData> buildDrawerGroups(const ShellInputs& in) {
    const DrawerFlags f = drawerFlags(in);
    auto mod = [&in](const char* key) { return in.module(QString::fromLatin1(key)); };
    // True for counter and back-office users. Kitchen and order display users fail this test and
    // backOffice alike, so the Settings group is the only one they can get.
    const bool frontRoles = !f.kitchen && !f.orderDisplayRole;

    QList<DrawerGroupData> groups;
    auto add = [&groups](const char* key, const char* title, const char* icon, QList<DrawerItemData> items) {
        // A group whose entries were all held back by role or module gets no heading.
        if (items.isEmpty()) return;
        groups.append({QString::fromLatin1(key), QString::fromUtf8(title), QString::fromLatin1(icon), std::move(items)});
    };

    QList<DrawerItemData> dashboard;
    // Counter users still see the entry, but disabled. Elsewhere too, a condition around item()
    // hides an entry, while the `enabled` argument only greys it out.
    if (frontRoles) dashboard << item("view-dashboard", "Dashboard", "/home", !f.counterUser);
    add("dashboard", "Dashboard", "view-dashboard", dashboard);

    QList<DrawerItemData> operations;
    if (frontRoles) {
        operations << item("cart-outline", "POS", "/pos", mod("pos_sales"));
        // Two steps: without pay-later the entry is absent; with it, the entry is listed but
        // disabled when open bills are not allowed.
        if (f.payLater) operations << item("shopping", "Open Bills", "/open-bills", f.openBillsAllowed);
        operations << item("account-multiple-outline", "Customers", "/customers", mod("customers"));
    }
    add("operations", "Operations", "cart-outline", operations);

    QList<DrawerItemData> inventory;
    if (f.backOffice) {
        const bool products = mod("products");
        const bool stock = mod("inventory");
        inventory << item("package-variant-closed", "Products", "/products", products)
                  << item("tag-multiple", "Categories", "/categories", products)
                  << item("package-variant", "Stock & Low Stock", "/inventory", stock)
                  << item("swap-horizontal", "Stock Transfers", "/stock-transfers", stock)
                  << item("calendar-remove", "Expiry Tracking", "/expiry-tracking", stock)
                  << item("clipboard-text", "Purchase Orders", "/purchase-orders", stock)
                  << item("truck-delivery", "Receiving", "/receiving", stock)
                  << item("wallet", "Supplier Ledger", "/supplier-ledger", stock);
    }
    add("inventory", "Inventory", "package-variant-closed", inventory);

    QList<DrawerItemData> business;
    if (f.backOffice) {
        if (f.coffeeOn) business << item("coffee", "Coffee Shop", "/coffee-shop");
        if (f.laundryOn) business << item("tshirt-crew", "Laundry Shop", "/laundry-shop");
        if (f.electronicsOn) business << item("cellphone-link", "Electronics", "/electronics");
        if (f.orderDisplayOn) business << item("television", "Order Display", "/order-display", mod("order_display"));
        if (f.queueingOn) business << item("ticket-confirmation", "Queueing System", "/queueing-system");
        if (f.kioskOn) business << item("cursor-pointer", "Self-Service Kiosk", "/self-service-kiosk");
    }
    add("business", "Business Modules", "apps", business);

    QList<DrawerItemData> reports;
    if (f.backOffice) reports << item("chart-bar", "Reports Center", "/reports-center", f.reportsAllowed);
    add("reports", "Reports", "chart-bar", reports);

    QList<DrawerItemData> management;
    // Both tests count: a cashier with the admin flag is ownerOrAdmin but not backOffice, and so
    // gets no Management group.
    if (f.backOffice && f.ownerOrAdmin) {
        const bool settings = mod("settings");
        management << item("account-multiple-outline", "Users", "/user-management", settings)
                   << item("security", "Roles & Permissions", "/role-permissions", settings)
                   << item("monitor-multiple", "Devices, Branches & Terminals", "/branch-terminals", settings);
    }
    add("management", "Management", "account-key", management);

    QList<DrawerItemData> settings;
    // Back-office users do not get this entry, whatever their printer permission.
    if ((f.counterUser || f.kitchen || f.orderDisplayRole) && f.printerAllowed)
        settings << item("printer", "Printer Setup", "/printer-setup");
    // A counter user without the settings module sees no entry. Everyone else sees one, and for an
    // owner or admin it stays enabled even with the module off.
    if (!f.counterUser || mod("settings"))
        settings << item("settings", "Settings", "/settings", mod("settings") || f.ownerOrAdmin);
    add("settings", "Settings", "settings", settings);

    return groups;
}

std::optional<DrawerGroupData> filterDrawerGroup(const DrawerGroupData& group, const QString& query) {
    const QString q = query.trimmed().toLower();
    // A match in the title keeps the whole group: "inv" returns Inventory with all its entries.
    // "transfer" is not in that title, so only Stock Transfers is kept from it.
    if (q.isEmpty() || group.title.toLower().contains(q)) return group;
    DrawerGroupData kept = group;
    kept.items.clear();
    for (const DrawerItemData& i : group.items)
        if (i.label.toLower().contains(q)) kept.items.append(i);
    if (kept.items.isEmpty()) return std::nullopt;
    return kept;
}

QList<DrawerGroupData> filterDrawerGroups(const QList<DrawerGroupData>& groups, const QString& query) {
    // A blank search returns the groups in the order given, without the sorting below.
    if (query.trimmed().isEmpty()) return groups;
    QList<DrawerGroupData> out;
    for (const DrawerGroupData& g : groups)
        if (auto kept = filterDrawerGroup(g, query)) out.append(*kept);
    const QStringList& order = drawerGroupOrder();
    // An unknown key ranks as order.size(), here 7, behind "settings" at 6. The sort is stable, so
    // several unknown groups keep their order among themselves.
    std::stable_sort(out.begin(), out.end(), [&order](const DrawerGroupData& a, const DrawerGroupData& b) {
        auto rank = [&order](const QString& key) {
            const qsizetype i = order.indexOf(key);
            return i < 0 ? order.size() : i;
        };
        return rank(a.key) < rank(b.key);
    });
    return out;
}

QSet<QString> activeGroupIds(const QList<DrawerGroupData>& groups, const QString& currentRoute) {
    QSet<QString> ids;
    for (const DrawerGroupData& g : groups)
        if (g.find(currentRoute)) ids.insert(g.key);
    return ids;
}

QString drawerItemCountText(int count) {
    return QString::number(count) + QStringLiteral(" item") + (count == 1 ? QString() : QStringLiteral("s"));
}

// The current page wins, so choosing the group one is already in does not lead away from it.
// Otherwise the first entry is returned even if disabled, so the caller has to look at `enabled`;
// null means an empty group. The pointer leads into `group`.
const DrawerItemData* drawerRailTarget(const DrawerGroupData& group, const QString& currentRoute) {
    if (const DrawerItemData* current = group.find(currentRoute)) return current;
    return group.items.isEmpty() ? nullptr : &group.items.first();
}

QString drawerNotAvailableMessage() { return QStringLiteral("This feature is not available for your account."); }

}  // namespace qpos
