#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qpos {

struct ShellInputs;

// One entry of the navigation drawer. A disabled entry stays listed (with a
// lock) but never navigates.
struct DrawerItemData {
    QString icon;  // glyph name of the icon font
    QString label;
    QString route;
    bool enabled = true;

    bool operator==(const DrawerItemData& o) const {
        return icon == o.icon && label == o.label && route == o.route && enabled == o.enabled;
    }
};

// One group of the drawer: its key, title, icon and entries in order.
struct DrawerGroupData {
    QString key;
    QString title;
    QString icon;
    QList<DrawerItemData> items;

    const DrawerItemData* find(const QString& route) const;
};

// What the drawer's tree depends on, derived once from the shell inputs.
struct DrawerFlags {
    QString role;  // the user's role trimmed and lower-cased ("" with nobody signed in)
    bool ownerOrAdmin = false;
    bool counterUser = false;  // cashier or staff
    bool kitchen = false;
    bool orderDisplayRole = false;
    bool backOffice = false;  // none of cashier, staff, kitchen and order display
    bool restaurantOn = false;
    bool openBillsAllowed = false;
    bool payLater = false;
    bool coffeeOn = false;
    bool laundryOn = false;
    bool electronicsOn = false;
    bool orderDisplayOn = false;
    bool queueingOn = false;
    bool kioskOn = false;
    bool printerAllowed = false;
    bool reportsAllowed = false;
};

DrawerFlags drawerFlags(const ShellInputs& inputs);

// The screens of past sales and of drawer movements. Both menus (this drawer
// and the narrow layout's More sheet) list each for whoever may open it, its
// module on and its rights held, whatever the role, and leave it out for
// anyone else: Sales History with the operations, Cash Drawer Logs with the
// reports.
struct RecordScreensListed {
    bool salesHistory = false;
    bool cashDrawerLogs = false;
};
RecordScreensListed recordScreensListed(const ShellInputs& inputs);

// The fixed order of the group keys: dashboard, operations, inventory,
// business, reports, management, settings.
const QStringList& drawerGroupOrder();

// The non-empty groups the signed-in user may see, in the fixed order.
QList<DrawerGroupData> buildDrawerGroups(const ShellInputs& inputs);

// The title and icon of a group key (no entries); an unknown key gives an
// empty heading.
DrawerGroupData drawerGroupHeading(const QString& key);

// The group a screen belongs to when a search finds it outside the groups:
// the compliance and record screens under reports, the catalogue screens
// under inventory, and so on.
QString drawerGroupOfScreen(const QString& route);

// The screens the user may open now (screen_search.h) that the groups do not
// list, as entries under their catalogue label and icon, in catalogue order.
QList<DrawerItemData> drawerScreensBeyond(const QList<DrawerGroupData>& groups, const ShellInputs& inputs);

// Applies a search query (trimmed and lower-cased here): a group whose title
// contains it stays whole, any other keeps the entries whose label contains
// it; groups left empty are dropped. When that leaves no group, the screens
// are looked up by their titles instead (screenMatches, so "Z-Reading" and
// "Compliance Center" are found): the groups' entries that match, and each
// of `beyond` that matches under its group (drawerGroupOfScreen), the group
// added when none is left. An empty query changes nothing.
std::optional<DrawerGroupData> filterDrawerGroup(const DrawerGroupData& group, const QString& query);
QList<DrawerGroupData> filterDrawerGroups(const QList<DrawerGroupData>& groups, const QString& query,
                                          const QList<DrawerItemData>& beyond = {});

// The keys of the groups holding an entry for the route.
QSet<QString> activeGroupIds(const QList<DrawerGroupData>& groups, const QString& currentRoute);

// "1 item", "0 items", "8 items".
QString drawerItemCountText(int count);
// Whether a group's card shows its items: while a search filters the menu
// every group left holds a match and is open; otherwise as the user left it.
bool drawerGroupShownOpen(bool expanded, const QString& query);

// The entry a rail button opens: the current route's entry, else the group's
// first entry (null for a group without entries).
const DrawerItemData* drawerRailTarget(const DrawerGroupData& group, const QString& currentRoute);

// The message shown for a disabled entry, and how long it stays up.
QString drawerNotAvailableMessage();
constexpr int kDrawerNotAvailableMsecs = 4000;

}  // namespace qpos
