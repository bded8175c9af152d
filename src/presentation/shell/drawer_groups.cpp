/*
 * Turns the shell's inputs (role, modules, rights, store settings) into the navigation drawer's
 * grouped entries and narrows them by a search text. drawerFlags reduces the inputs to yes/no
 * answers, and buildDrawerGroups reads those to decide which entries appear and which appear
 * locked. A search runs on that finished list; drawerScreensBeyond supplies the open screens the
 * list lacks, which filterDrawerGroups uses when nothing in the menu holds the text. Nothing here
 * keeps state between calls apart from constant tables, so a change of user, module or setting
 * shows only after the groups are built again.
 */
#include "presentation/shell/drawer_groups.h"

#include <algorithm>

#include "presentation/shell/screen_search.h"
#include "presentation/shell/shell_environment.h"
#include "utils/role_groups.h"
#include "viewmodels/route_catalog.h"

namespace qpos {

namespace {

// An entry for a catalogued route: the catalogue's icon and label unless the
// drawer words it its own way.
DrawerItemData item(QLatin1String route, bool enabled = true, const char* label = nullptr) {
    const RouteDefinition& r = catalogRoute(QString(route));
    return {QString::fromLatin1(r.icon), label ? QString::fromUtf8(label) : r.label, r.name, enabled};
}

// Stricter than the module test alone: the user must also hold the route's rights. Entries that
// depend on this are mostly left out when it fails, while those that test only the module are
// usually listed with a lock.
bool routeOpen(const ShellInputs& in, QLatin1String route) {
    const QString name(route);
    return routeModuleOn(in, name) && routePermissionsHeld(in, name);
}

}  // namespace

// The pointer leads into this group's own list, so it is valid only while the group lives and its
// items stay unchanged. A locked entry is found like any other.
const DrawerItemData* DrawerGroupData::find(const QString& route) const {
    for (const DrawerItemData& i : items)
        if (i.route == route) return &i;
    return nullptr;
}

DrawerFlags drawerFlags(const ShellInputs& in) {
    DrawerFlags f;
    // The shared role reading (trimmed and lower-cased), so a role stored with
    // blanks around it is not taken for a back-office role.
    f.role = in.signedIn ? normalizedRoleText(in.roleText) : QString();
    const ShellRoleGroup group = shellRoleGroup(f.role);
    // A signed-out user already has an empty role, which fails the owner test, but isAdmin comes
    // straight from the inputs and so needs its own signed-in check.
    f.ownerOrAdmin = f.role == QLatin1String("owner") || (in.signedIn && in.isAdmin);
    f.counterUser = group == ShellRoleGroup::cashierLike;
    f.kitchen = group == ShellRoleGroup::kitchen;
    f.orderDisplayRole = isOrderDisplayRoleText(f.role);
    // Defined by exclusion: a role text that none of the three tests matches counts as back
    // office.
    f.backOffice = !f.counterUser && !f.kitchen && !f.orderDisplayRole;

    // Null while no settings are present. Each flag below tests the pointer before reading through
    // it, so flags that need a setting are then off.
    const StoreSettings* s = in.settings ? &*in.settings : nullptr;
    f.payLater = s && s->enablePayLater;
    f.restaurantOn = in.module(QStringLiteral("restaurant_features")) && s && s->enableRestaurantFeatures;
    f.openBillsAllowed = routeModuleOn(in, routes::openBills);
    f.coffeeOn = routeModuleOn(in, routes::coffeeShop);
    f.laundryOn = routeModuleOn(in, routes::laundryShop);
    f.electronicsOn = routeModuleOn(in, routes::electronics);
    // The order display follows the store's restaurant switch and its own module, as its route does.
    f.orderDisplayOn = s && s->enableOrderDisplay && s->enableRestaurantFeatures &&
                       in.module(QStringLiteral("order_display"));
    // The store type is optional, so its presence is tested before it is read. The comparison is
    // exact, including case.
    f.queueingOn = in.module(QStringLiteral("queueing_system")) && in.complianceStoreType &&
                   *in.complianceStoreType == QLatin1String("queueing_system");
    // With the module on, advanced mode is enough by itself. Otherwise the device role must
    // contain "kiosk" in any case, so "Kiosk-2" counts, and without settings the answer is no.
    f.kioskOn = in.module(QStringLiteral("self_service_kiosk")) &&
                (in.advancedMode || (s && s->syncDeviceRole.toLower().contains(QLatin1String("kiosk"))));
    f.printerAllowed = routeOpen(in, routes::printerSetup);
    f.reportsAllowed = routeOpen(in, routes::reportsCenter);
    return f;
}

RecordScreensListed recordScreensListed(const ShellInputs& in) {
    return {routeOpen(in, routes::salesHistory), routeOpen(in, routes::cashDrawerLogs)};
}

const QStringList& drawerGroupOrder() {
    static const QStringList order = {QStringLiteral("dashboard"), QStringLiteral("operations"),
                                      QStringLiteral("inventory"), QStringLiteral("business"),
                                      QStringLiteral("reports"),   QStringLiteral("management"),
                                      QStringLiteral("settings")};
    return order;
}

// Groups come out in the order of the add calls below, which has to match drawerGroupOrder because
// nothing sorts them here. An entry is withheld in one of two ways: left out by its if, or listed
// with enabled false so that it shows locked.
QList<DrawerGroupData> buildDrawerGroups(const ShellInputs& in) {
    const DrawerFlags f = drawerFlags(in);
    const RecordScreensListed records = recordScreensListed(in);
    auto on = [&in](QLatin1String route) { return routeModuleOn(in, QString(route)); };
    const bool frontRoles = !f.kitchen && !f.orderDisplayRole;

    QList<DrawerGroupData> groups;
    auto add = [&groups](const char* key, QList<DrawerItemData> items) {
        // This is what keeps a group without entries out of the drawer, so the sections below may
        // call add unconditionally.
        if (items.isEmpty()) return;
        // The key must be one that drawerGroupHeading knows; otherwise the entries would sit under
        // a blank key and title.
        DrawerGroupData group = drawerGroupHeading(QString::fromLatin1(key));
        group.items = std::move(items);
        groups.append(std::move(group));
    };

    QList<DrawerItemData> dashboard;
    // Cashiers and staff see this entry locked; kitchen and order display roles do not get it at
    // all.
    if (frontRoles) dashboard << item(routes::home, !f.counterUser);
    add("dashboard", dashboard);

    QList<DrawerItemData> operations;
    if (frontRoles) {
        operations << item(routes::pos, on(routes::pos));
        // Two separate conditions: with pay-later off the entry is missing, with pay-later on but
        // the route's module off it is listed and locked.
        if (f.payLater) operations << item(routes::openBills, f.openBillsAllowed);
    }
    // The cashier's way to reprints and past sales.
    if (records.salesHistory) operations << item(routes::salesHistory);
    if (frontRoles) operations << item(routes::customers, on(routes::customers));
    add("operations", operations);

    QList<DrawerItemData> inventory;
    if (f.backOffice) {
        inventory << item(routes::products, on(routes::products)) << item(routes::categories, on(routes::categories))
                  << item(routes::inventory, on(routes::inventory), "Stock & Low Stock")
                  << item(routes::stockTransfers, on(routes::stockTransfers))
                  << item(routes::expiryTracking, on(routes::expiryTracking))
                  << item(routes::purchaseOrders, on(routes::purchaseOrders)) << item(routes::receiving, on(routes::receiving))
                  << item(routes::supplierLedger, on(routes::supplierLedger));
    }
    add("inventory", inventory);

    QList<DrawerItemData> business;
    if (f.backOffice) {
        if (f.coffeeOn) business << item(routes::coffeeShop);
        if (f.laundryOn) business << item(routes::laundryShop);
        if (f.electronicsOn) business << item(routes::electronics);
        if (f.orderDisplayOn) business << item(routes::orderDisplay, on(routes::orderDisplay));
        if (f.queueingOn) business << item(routes::queueingSystem);
        if (f.kioskOn) business << item(routes::selfServiceKiosk);
    }
    add("business", business);

    QList<DrawerItemData> reports;
    // The reports centre stays visible but locked without its rights, whereas the entries after it
    // disappear. Cash drawer logs do not depend on the back-office flag, so a cashier who holds
    // the right gets a Reports group with just that entry.
    if (f.backOffice) reports << item(routes::reportsCenter, f.reportsAllowed);
    if (records.cashDrawerLogs) reports << item(routes::cashDrawerLogs);
    if (f.backOffice && routeOpen(in, routes::reprintHistory)) reports << item(routes::reprintHistory);
    if (f.backOffice && routeOpen(in, routes::complianceReports)) reports << item(routes::complianceReports);
    if (f.backOffice && routeOpen(in, routes::eInvoiceCenter)) reports << item(routes::eInvoiceCenter);
    if (f.backOffice && routeOpen(in, routes::inspectionMode)) reports << item(routes::inspectionMode);
    if (f.backOffice && routeOpen(in, routes::syncCenter)) reports << item(routes::syncCenter);
    add("reports", reports);

    // The management entries follow the settings module, not their routes' own.
    QList<DrawerItemData> management;
    // Both flags are needed: a user with the role "cashier" and isAdmin set has ownerOrAdmin true
    // but backOffice false, and gets no management group.
    if (f.backOffice && f.ownerOrAdmin) {
        const bool settings = in.module(QStringLiteral("settings"));
        management << item(routes::userManagement, settings) << item(routes::rolePermissions, settings)
                   << item(routes::branchTerminals, settings);
    }
    add("management", management);

    QList<DrawerItemData> settings;
    // Back-office users get no printer entry here. If the screen is open to them,
    // drawerScreensBeyond still offers it to the search.
    if ((f.counterUser || f.kitchen || f.orderDisplayRole) && f.printerAllowed) settings << item(routes::printerSetup);
    const bool settingsModule = in.module(QStringLiteral("settings"));
    // Cashiers and staff see Settings only with the module on, and then unlocked. Everyone else
    // always sees it; with the module off it is locked unless the user is an owner or admin.
    if (!f.counterUser || settingsModule) settings << item(routes::settings, settingsModule || f.ownerOrAdmin);
    add("settings", settings);

    return groups;
}

DrawerGroupData drawerGroupHeading(const QString& key) {
    struct Heading {
        const char* key;
        const char* title;
        const char* icon;
    };
    static const Heading headings[] = {
        {"dashboard", "Dashboard", "view-dashboard"}, {"operations", "Operations", "cart-outline"},
        {"inventory", "Inventory", "package-variant-closed"}, {"business", "Business Modules", "apps"},
        {"reports", "Reports", "chart-bar"},         {"management", "Management", "account-key"},
        {"settings", "Settings", "settings"},
    };
    for (const Heading& h : headings)
        if (key == QLatin1String(h.key))
            return {QString::fromLatin1(h.key), QString::fromUtf8(h.title), QString::fromLatin1(h.icon), {}};
    return {};
}

// Covers more routes than the menu lists, such as the payment and product form screens, so that a
// search can file them. A route missing from the table falls through to reports, so a new screen
// for another group must be added here.
QString drawerGroupOfScreen(const QString& route) {
    static const QList<std::pair<const char*, QList<QLatin1String>>> groupsOf = {
        {"dashboard", {routes::home, routes::dashboard, routes::mobileOwner}},
        {"operations",
         {routes::pos, routes::payment, routes::openBills, routes::receiptPreview, routes::salesHistory,
          routes::transactionDetails, routes::customers, routes::customerForm}},
        {"inventory",
         {routes::products, routes::productForm, routes::categories, routes::brands, routes::productLabelPreview,
          routes::inventory, routes::stockTransfers, routes::expiryTracking, routes::purchaseOrders,
          routes::receiving, routes::supplierLedger}},
        {"business",
         {routes::coffeeShop, routes::laundryShop, routes::electronics, routes::kitchenDisplay, routes::orderDisplay,
          routes::queueingSystem, routes::selfServiceKiosk}},
        {"management", {routes::userManagement, routes::rolePermissions, routes::branchTerminals}},
        {"settings", {routes::settings, routes::printerSetup, routes::shortcutSettings}},
    };
    for (const auto& [key, members] : groupsOf)
        for (QLatin1String member : members)
            if (route == member) return QString::fromLatin1(key);
    // The reports, the compliance screens and the records of shifts and drawers.
    return QStringLiteral("reports");
}

// Locked entries count as listed, because find ignores the enabled state. The entries added here
// are always enabled, since they come from the screens open now.
QList<DrawerItemData> drawerScreensBeyond(const QList<DrawerGroupData>& groups, const ShellInputs& in) {
    QList<DrawerItemData> out;
    for (const QString& route : screensOpenNow(in)) {
        const bool listed = std::any_of(groups.begin(), groups.end(),
                                        [&route](const DrawerGroupData& g) { return g.find(route) != nullptr; });
        if (listed) continue;
        const RouteDefinition& r = catalogRoute(route);
        out.append({QString::fromLatin1(r.icon), r.label, r.name, true});
    }
    return out;
}

// A title match keeps entries that do not hold the text themselves: "report" matches the title
// "Reports" and returns that whole group. A blank query returns the group even if it has no
// entries.
std::optional<DrawerGroupData> filterDrawerGroup(const DrawerGroupData& group, const QString& query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty() || group.title.toLower().contains(q)) return group;
    DrawerGroupData kept = group;
    kept.items.clear();
    for (const DrawerItemData& i : group.items)
        if (i.label.toLower().contains(q)) kept.items.append(i);
    if (kept.items.isEmpty()) return std::nullopt;
    return kept;
}

namespace {

void orderGroups(QList<DrawerGroupData>& groups) {
    const QStringList& order = drawerGroupOrder();
    std::stable_sort(groups.begin(), groups.end(), [&order](const DrawerGroupData& a, const DrawerGroupData& b) {
        auto rank = [&order](const QString& key) {
            const qsizetype i = order.indexOf(key);
            // A key outside the fixed order ranks as 7, the size of the list, and so goes after
            // the known ones at 0 to 6. The stable sort keeps such groups in their incoming order.
            return i < 0 ? order.size() : i;
        };
        return rank(a.key) < rank(b.key);
    });
}

}  // namespace

// The title lookup is a fallback only: a single group kept by the plain filter is enough to skip
// it, and `beyond` is then not consulted.
QList<DrawerGroupData> filterDrawerGroups(const QList<DrawerGroupData>& groups, const QString& query,
                                          const QList<DrawerItemData>& beyond) {
    if (query.trimmed().isEmpty()) return groups;
    QList<DrawerGroupData> out;
    for (const DrawerGroupData& g : groups)
        if (auto kept = filterDrawerGroup(g, query)) out.append(*kept);
    if (out.isEmpty()) {
        // Nothing in the menu holds the text: every screen the user may open
        // is looked up by its titles, however the text is written.
        const QString q = query.trimmed().toLower();
        // Group titles play no part in this pass; each entry has to match by itself.
        for (const DrawerGroupData& g : groups) {
            DrawerGroupData kept = g;
            kept.items.clear();
            for (const DrawerItemData& i : g.items)
                if (screenMatches(i.route, i.label, q)) kept.items.append(i);
            if (!kept.items.isEmpty()) out.append(kept);
        }
        for (const DrawerItemData& screen : beyond) {
            if (!screenMatches(screen.route, screen.label, q)) continue;
            const QString key = drawerGroupOfScreen(screen.route);
            auto group =
                std::find_if(out.begin(), out.end(), [&key](const DrawerGroupData& g) { return g.key == key; });
            if (group == out.end()) {
                out.append(drawerGroupHeading(key));
                // Appending may move the list's storage and invalidate the earlier iterator, so it
                // is taken again from the new end.
                group = out.end() - 1;
            }
            // Keeps a screen from appearing twice when `beyond` repeats it or overlaps with the
            // entries already kept.
            if (!group->find(screen.route)) group->items.append(screen);
        }
    }
    // A group added from `beyond` lands at the end, so with "settings" kept (rank 6) and "reports"
    // added after it (rank 4), the sort puts reports first.
    orderGroups(out);
    return out;
}

// The result is empty when the current screen has no entry of its own, as with the product form,
// since only listed routes are compared.
QSet<QString> activeGroupIds(const QList<DrawerGroupData>& groups, const QString& currentRoute) {
    QSet<QString> ids;
    for (const DrawerGroupData& g : groups)
        if (g.find(currentRoute)) ids.insert(g.key);
    return ids;
}

// The user's own expanded state is only read, so clearing the search brings back the cards as they
// were.
bool drawerGroupShownOpen(bool expanded, const QString& query) { return expanded || !query.trimmed().isEmpty(); }

QString drawerItemCountText(int count) {
    return QString::number(count) + QStringLiteral(" item") + (count == 1 ? QString() : QStringLiteral("s"));
}

// The entry may be locked, for instance Home for a cashier, so the caller has to check enabled
// before navigating. The pointer leads into the given group and must not outlive it.
const DrawerItemData* drawerRailTarget(const DrawerGroupData& group, const QString& currentRoute) {
    if (const DrawerItemData* current = group.find(currentRoute)) return current;
    return group.items.isEmpty() ? nullptr : &group.items.first();
}

QString drawerNotAvailableMessage() { return QStringLiteral("This feature is not available for your account."); }

}  // namespace qpos
