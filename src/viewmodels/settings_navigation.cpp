/*
 * Holds the navigation rules of the settings screen: which categories a viewer gets, which hub
 * cards and search results appear, and how widths turn into columns. viewerFor reduces the role to
 * two flags, categories builds the list from them, and shownCategory keeps a wanted key inside
 * that list. Cards and search entries point back to categories by key, and entryRoute adds a route
 * where one exists. The tables are fixed, so a renamed key must be changed in each table that uses
 * it.
 */
#include "viewmodels/settings_navigation.h"

#include <algorithm>

#include "viewmodels/route_catalog.h"

namespace qpos::settings_nav {

namespace {

// Used for roles and queries, which are then compared with lower-case text.
QString lowerTrimmed(const QString& text) { return text.trimmed().toLower(); }

}  // namespace

// The two flags are set independently, so an admin whose role is "cashier" gets both. " Cashier "
// counts as cashier because the role is trimmed and lowered first. A role such as "manager"
// without the admin flag sets neither.
Viewer viewerFor(bool isAdmin, const QString& role) {
    const QString r = lowerTrimmed(role);
    Viewer v;
    v.adminView = isAdmin || r == QLatin1String("owner");
    v.limitedView = r == QLatin1String("cashier") || r == QLatin1String("staff") || r == QLatin1String("kitchen");
    return v;
}

QList<Category> categories(const Viewer& viewer) {
    // Tested before adminView, so the limited list wins when both flags are set. Its key is
    // "printer" rather than "printer_drawer"; categoryRoute sends both to the same screen.
    if (viewer.limitedView) return {{QStringLiteral("printer"), QStringLiteral("Printer Setup"), "printer"}};
    QList<Category> out = {
        {QStringLiteral("overview"), QStringLiteral("Overview"), "view-dashboard"},
        {QStringLiteral("store"), QStringLiteral("Store Settings"), "store"},
        {QStringLiteral("receipt"), QStringLiteral("Receipt"), "receipt"},
        {QStringLiteral("users_permissions"), QStringLiteral("Users & Permissions"), "security"},
        {QStringLiteral("modules"), QStringLiteral("Modules"), "puzzle"},
        {QStringLiteral("payment_methods"), QStringLiteral("Payment Methods"), "cash-multiple"},
        {QStringLiteral("printer_drawer"), QStringLiteral("Printer & Cash Drawer"), "printer"},
        {QStringLiteral("devices_terminals"), QStringLiteral("Devices & Terminals"), "cellphone-link"},
        {QStringLiteral("sync_backend"), QStringLiteral("Sync & Backend"), "cloud-sync"},
        {QStringLiteral("backup"), QStringLiteral("Backup & Restore"), "backup-restore"},
    };
    // Appended at this point so that Compliance sits between Backup & Restore and Appearance / UI.
    if (viewer.adminView) out.append({QStringLiteral("compliance"), QStringLiteral("Compliance"), "clipboard-check"});
    out.append({QStringLiteral("appearance_notifications"), QStringLiteral("Appearance / UI"), "pot"});
    out.append({QStringLiteral("advanced"), QStringLiteral("Advanced"), "tune"});
    return out;
}

std::optional<Category> findCategory(const QString& key, const QList<Category>& list) {
    for (const Category& c : list)
        if (c.key == key) return c;
    return std::nullopt;
}

// Keeps a remembered or linked key from opening a category the viewer does not have. With the
// limited list, "store" falls back to "printer"; with the full list an unknown key falls back to
// "overview". An empty list gives an empty key.
QString shownCategory(const QString& wanted, const QList<Category>& list) {
    if (findCategory(wanted, list)) return wanted;
    return list.isEmpty() ? QString() : list.first().key;
}

// Only the device-bound keys are listed; any other key, even an unknown one, counts as an account
// setting. A new local category must be added here to get the right label.
Scope categoryScope(const QString& key) {
    static const QStringList kLocal = {QStringLiteral("printer"), QStringLiteral("printer_drawer"),
                                       QStringLiteral("appearance_notifications"), QStringLiteral("backup"),
                                       QStringLiteral("advanced")};
    return kLocal.contains(key) ? Scope::localDevice : Scope::accountCloud;
}

QString scopeLabel(Scope scope) {
    return scope == Scope::localDevice ? QStringLiteral("Local Device Setting")
                                       : QStringLiteral("Account / Cloud Setting");
}

QString scopeBadge(Scope scope) {
    return scope == Scope::localDevice ? QStringLiteral("Local Device") : QStringLiteral("Account / Cloud");
}

bool behindAdvancedGate(const QString& key) { return key == QLatin1String("advanced"); }

// An empty result means the category has no route of its own.
QString categoryRoute(const QString& key) {
    if (key == QLatin1String("printer") || key == QLatin1String("printer_drawer")) return QString(routes::printerSetup);
    return {};
}

// Several cards share a category key, "modules" most of all, so a card is identified by its title:
// the filter below and hubStatus both compare titles. The scope is given per card and may differ
// from categoryScope, as with POS Behavior, which is local although "modules" counts as an account
// setting. The last text holds extra search words for hubCardsFor.
QList<HubCard> hubCards(bool adminView) {
    const Scope cloud = Scope::accountCloud;
    const Scope local = Scope::localDevice;
    QList<HubCard> out = {
        {"store", "Store", "Business name, address, contact details, logo, and branch identity.", "store", cloud,
         "business name address contact logo branch receipt display name"},
        {"receipt", "Receipt", "Header, footer, paper size, preview, auto print, and reprint rules.", "receipt", cloud,
         "receipt 58mm 80mm a4 preview auto print reprint"},
        {"printer_drawer", "Printer", "Bluetooth, USB, test printing, and cash drawer behavior.", "printer", local,
         "printer bluetooth usb mac cash drawer test print"},
        {"payment_methods", "Payment Methods", "Cash, e-wallet, card, bank, credit, and reference requirements.",
         "cash-multiple", cloud, "payment cash gcash maya card bank credit utang reference"},
        {"modules", "POS Behavior", "Open bills, retail, wholesale, delivery, shortcuts, and selling behavior.",
         "keyboard", local, "pos behavior open bills retail wholesale delivery shortcuts cashier"},
        {"modules", "Inventory", "Inventory access, labels, stock alerts, and product operations.", "package-variant",
         cloud, "inventory stock product labels low stock alerts"},
        {"payment_methods", "Customer Ledger",
         "Credit and Utang availability, payment follow-up, and customer balances.", "book-open", cloud,
         "customer ledger utang credit balance collection"},
        {"modules", "Laundry", "Laundry module access and operational feature availability.", "tshirt-crew", cloud,
         "laundry service supplies sms stages"},
        {"modules", "Restaurant", "Restaurant module access, recipes, ingredients, and production tools.", "coffee",
         cloud, "coffee recipe ingredient cup kds"},
        {"appearance_notifications", "KDS / Display",
         "Kitchen host, order display, sounds, timing, and local display behavior.", "monitor", local,
         "kds kitchen display order display host ip sound timer"},
        // Queueing is switched on by the store type "Queueing System" of the
        // compliance configuration, not by a module switch.
        {"compliance", "Queueing", "Queue counter, customer display, kiosk, and ticketing access.", "ticket", cloud,
         "queue queueing counter kiosk ticket customer display", QString(kStoreTypeControl)},
        {"users_permissions", "Users & Security", "Users, roles, permissions, approvals, sessions, and access control.",
         "security", cloud, "users roles security permission pin session approval"},
        {"devices_terminals", "Devices", "Branches, terminals, device assignment, and device monitoring.",
         "cellphone-link", cloud, "device devices terminal terminals branch binding machine"},
        {"modules", "Modules", "Review which business capabilities are enabled or disabled.", "puzzle", cloud,
         "module modules access enabled disabled"},
        {"backup", "Backup & Restore", "Create backups, review history, restore safely, and manage retention.",
         "backup-restore", local, "backup restore history schedule path cloud encryption"},
        {"compliance", "Compliance", "BIR-Ready Mode, invoices, readings, reprints, audit, and exports.",
         "clipboard-check", cloud, "bir invoice x reading z reading reprint audit export compliance"},
        {"advanced", "Advanced", "Backend, sync, diagnostics, storage maintenance, and reset actions.", "tune", local,
         "advanced api endpoint backend sync debug logs cache reset storage"},
    };
    // Matching by title removes just the Compliance card; Queueing shares its key and stays.
    // remove_if moves the kept cards forward in their order, and erase then drops the leftover
    // tail.
    if (!adminView)
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [](const HubCard& c) { return c.title == QLatin1String("Compliance"); }),
                  out.end());
    return out;
}

// A blank query returns all the cards, unlike searchResults, which returns none.
QList<HubCard> hubCardsFor(const QList<HubCard>& cards, const QString& query) {
    const QString q = lowerTrimmed(query);
    if (q.isEmpty()) return cards;
    QList<HubCard> out;
    for (const HubCard& c : cards)
        if ((c.title + QLatin1Char(' ') + c.description + QLatin1Char(' ') + c.keywords).toLower().contains(q))
            out.append(c);
    return out;
}

// Looks up by card title, so renaming a card in hubCards without changing it here loses its
// status. The second value is true for the states that stand out, "Setup required" and "Disabled".
// Titles not listed get a default status.
HubStatus hubStatus(const QString& title, const HubFacts& facts) {
    if (title == QLatin1String("Printer"))
        return facts.printerConnected ? HubStatus{QStringLiteral("Connected"), false}
                                      : HubStatus{QStringLiteral("Setup required"), true};
    if (title == QLatin1String("Payment Methods"))
        return {QStringLiteral("%1 enabled").arg(facts.enabledPaymentMethods), false};
    if (title == QLatin1String("Modules")) return {QStringLiteral("%1 enabled").arg(facts.enabledModules), false};
    if (title == QLatin1String("Laundry"))
        return facts.laundryOn ? HubStatus{QStringLiteral("Enabled"), false}
                               : HubStatus{QStringLiteral("Disabled"), true};
    if (title == QLatin1String("Queueing")) return {QStringLiteral("Available"), false};
    return {};
}

// Built on the first call and shared by reference afterwards. The order matters, because
// searchResults keeps the first matches and has no ranking. An entry with an empty route relies on
// its category, which entryRoute resolves.
const QList<SearchEntry>& searchIndex() {
    static const QList<SearchEntry> kIndex = {
        {"Store name and contact", "Store Settings", "Business name, address, contact, receipt header.", "store", {}},
        {"Users", "Users & Permissions", "Manage users, cashier access, and admin accounts.", "users_permissions",
         QString(routes::userManagement)},
        {"Roles and permissions", "Users & Permissions", "Role restrictions, manager approvals, and access rules.",
         "users_permissions", QString(routes::rolePermissions)},
        {"Payment methods", "Payment Methods", "Cash, GCash, Maya, bank transfer, references.", "payment_methods", {}},
        {"Printer setup", "Printer & Cash Drawer", "Bluetooth, USB, paper size, test print.", "printer_drawer", {}},
        {"Cash drawer", "Printer & Cash Drawer", "Drawer open rules, manager PIN, no-sale logs.", "printer_drawer", {}},
        {"Business modules",
         "Modules",
         "Restaurant, laundry, KDS, Order Display, retail, and wholesale.",
         "modules",
         {}},
        {"Backend sync", "Sync & Backend", "Live/local backend, endpoint, sales sync behavior.", "sync_backend", {}},
        {"Backup and restore", "Backup & Restore", "Create backup, restore backup, schedule, history.", "backup", {}},
        {"BIR profile and invoice",
         "Compliance",
         "BIR-Ready Mode, TIN and BIR profile (shown in BIR-Ready mode), invoice series, reprints.",
         "compliance",
         {}},
        {"Tax and invoice readings",
         "Compliance",
         "Tax mode, invoice series, X Reading, and Z Reading.",
         "compliance",
         {}},
        {"Customer ledger and credit",
         "Payment Methods",
         "Utang, credit payment, references, and customer balance.",
         "payment_methods",
         {}},
        {"Laundry and Restaurant modules",
         "Modules",
         "Laundry, restaurant supplies, recipes, and module access.",
         "modules",
         {}},
        {"Queueing and kiosk",
         "Compliance",
         "Queue counter and ticket display: Store Type \"Queueing System\" in Compliance Configuration.",
         "compliance",
         {},
         QString(kStoreTypeControl)},
        {"Order Display and KDS",
         "Appearance / UI",
         "Kitchen display, order display, screen behavior.",
         "appearance_notifications",
         {}},
        {"Device terminals", "Devices & Terminals", "Branches, terminals, device assignment.", "devices_terminals",
         QString(routes::branchTerminals)},
        {"Advanced actions", "Advanced", "Danger zone, data reset, debug/test utilities.", "advanced", {}},
        {"Self-service kiosk",
         "Devices & Terminals",
         "A terminal whose Device Type is Kiosk (Edit Terminal) runs the self-service kiosk.",
         "devices_terminals",
         QString(routes::branchTerminals)},
    };
    return kIndex;
}

// Each text is tested separately, so a query cannot span title and description as it can in
// hubCardsFor. Results keep the index order.
QList<SearchEntry> searchResults(const QString& query) {
    const QString q = lowerTrimmed(query);
    if (q.isEmpty()) return {};
    QList<SearchEntry> out;
    for (const SearchEntry& e : searchIndex()) {
        const auto has = [&q](const QString& text) { return text.toLower().contains(q); };
        if (!has(e.title) && !has(e.section) && !has(e.description)) continue;
        out.append(e);
        // Checked after the append, so the sixth match is kept and the rest are not examined. The
        // query "e" matches the first six entries and stops at "Cash drawer".
        if (out.size() == 6) break;
    }
    return out;
}

// Shows the query trimmed but in its typed case. A "%1" inside the query stays as it is, since the
// text is filled in only once.
QString noResultText(const QString& query) {
    return QStringLiteral("No settings found for \"%1\".").arg(query.trimmed());
}

// The entry's own route comes first: "Users" opens user management. "Cash drawer" has none and
// gets the printer setup route from its category, while "Backend sync" ends with an empty route.
QString entryRoute(const SearchEntry& entry) {
    return entry.route.isEmpty() ? categoryRoute(entry.category) : entry.route;
}

// Keys without a phone section, such as "overview" or "users_permissions", give nothing. Both
// printer keys are listed, so the limited and the full category lists reach the same title.
std::optional<QString> phoneSectionTitle(const QString& key) {
    static const QList<QPair<QString, QString>> kTitles = {
        {"store", "Store Details"},
        {"receipt", "Receipt"},
        {"compliance", "Compliance"},
        {"modules", "Business Modules"},
        {"printer", "Printer & Cash Drawer"},
        {"printer_drawer", "Printer & Cash Drawer"},
        {"payment_methods", "Payment Methods"},
        {"sync_backend", "Sync & Backend"},
        {"backup", "Backup & Restore"},
        {"appearance_notifications", "Kitchen & Display"},
        {"advanced", "Advanced Actions"},
    };
    for (const auto& [k, title] : kTitles)
        if (k == key) return title;
    return std::nullopt;
}

// Goes from two columns straight to four: 1179 still gives two, 1180 gives four.
int hubColumns(int width) {
    if (width >= 1180) return 4;
    if (width >= 760) return 2;
    return 1;
}

bool panelsSideBySide(int width) { return width >= 920; }

// The section's width decides the columns, while the window's width only decides whether the
// tablet limit applies. A section 700 wide gets one column in a window of 1000, where the limit is
// 760, but two in a window of 1300, where it is 680. From 1180 on there are three columns in
// either case.
int moduleColumns(int sectionWidth, int windowWidth) {
    if (sectionWidth >= 1180) return 3;
    const bool tablet = windowWidth >= 768 && windowWidth < 1200;
    if (sectionWidth >= (tablet ? 760 : 680)) return 2;
    return 1;
}

TwoPaneMetrics twoPaneMetrics(int windowWidth) {
    // The same tablet range as in moduleColumns: 768 is inside, 1200 is not. Change both together,
    // or the panes and the module grid would switch at different widths.
    const bool compactTablet = windowWidth >= 768 && windowWidth < 1200;
    return compactTablet ? TwoPaneMetrics{224, 12, 12} : TwoPaneMetrics{252, 18, 18};
}

// A phone keeps one column however wide its body is, for instance when turned sideways.
bool twoColumnFields(int bodyWidth, bool phone) { return !phone && bodyWidth >= 1120; }

}  // namespace qpos::settings_nav
