#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qpos::settings_nav {

// Who looks at the settings screen. The admin view adds the Compliance
// category and card; the limited view (a cashier, staff or kitchen user)
// has the printer setup only.
struct Viewer {
    bool adminView = false;
    bool limitedView = false;
};
// isAdmin: the signed-in user is an owner or administrator; role: theirs.
Viewer viewerFor(bool isAdmin, const QString& role);

// One category of the navigation: its key, title and icon-font glyph.
struct Category {
    QString key;
    QString title;
    const char* icon;
};
// The categories in navigation order: the limited view's one "printer"
// entry, or the full list (Compliance in the admin view only).
QList<Category> categories(const Viewer& viewer);
// The category shown: the wanted one when the list has it, else the list's first.
QString shownCategory(const QString& wanted, const QList<Category>& list);
std::optional<Category> findCategory(const QString& key, const QList<Category>& list);

// "Local Device Setting" for the categories that belong to this terminal
// (printer, appearance, backup, advanced), else "Account / Cloud Setting".
enum class Scope { localDevice, accountCloud };
Scope categoryScope(const QString& key);
QString scopeLabel(Scope scope);  // the category header's line
QString scopeBadge(Scope scope);  // a card's badge: "Local Device", "Account / Cloud"

// The categories whose sections stand behind the Advanced Settings gate
// (developer, sync, storage maintenance and destructive actions): the gate
// is closed whenever the category is opened, so they show only when asked for.
bool behindAdvancedGate(const QString& key);
inline const QString kAdvancedGateTitle = QStringLiteral("Advanced Settings");
inline const QString kAdvancedGateSubtitle =
    QStringLiteral("Developer, sync, storage maintenance, and destructive actions");

// The route a category leads to instead of content of its own: the printer
// categories open "/printer-setup", the one printer screen.
QString categoryRoute(const QString& key);

// The compliance configuration's store type drop-down: the store type
// "Queueing System" is what switches queueing on.
inline constexpr const char* kStoreTypeControl = "complianceStoreTypeCombo";

// One card of the settings hub.
struct HubCard {
    QString category;
    QString title;
    QString description;
    const char* icon;
    Scope scope;
    QString keywords;
    // The control the card's setting is (an objectName in its category),
    // shown and focused when the card opens; empty: the category's top.
    QString focus = {};
};
// The cards in hub order (Compliance in the admin view only).
QList<HubCard> hubCards(bool adminView);
// The cards the query keeps: all for a blank query, else those whose title,
// description and keywords contain it (any case).
QList<HubCard> hubCardsFor(const QList<HubCard>& cards, const QString& query);

// What the card statuses read.
struct HubFacts {
    bool printerConnected = false;
    int enabledPaymentMethods = 0;
    int enabledModules = 0;
    bool laundryOn = false;
};
struct HubStatus {
    QString text;            // empty: no badge
    bool attention = false;  // amber, else green
};
HubStatus hubStatus(const QString& cardTitle, const HubFacts& facts);

// One entry of the settings search index.
struct SearchEntry {
    QString title;
    QString section;
    QString description;
    QString category;
    QString route;  // empty: the entry selects its category
    // As a hub card's focus: the control the entry's setting is.
    QString focus = {};
};
const QList<SearchEntry>& searchIndex();
// The entries whose title, section or description contains the trimmed query
// (any case), the first six in index order; none for a blank query ("ash"
// finds "Cash drawer").
QList<SearchEntry> searchResults(const QString& query);
// "No settings found for "query"."
QString noResultText(const QString& query);
// Where choosing a search entry leads: its own route, else the route of its
// category (the printer entries), else none (the category is selected).
QString entryRoute(const SearchEntry& entry);

// The title of the section card a category opens on a phone, or none.
std::optional<QString> phoneSectionTitle(const QString& key);

// ---- layout -------------------------------------------------------------

inline constexpr int kPhoneWidth = 768;  // below: the phone layout
// Hub cards per row for the width the grid has: 4 from 1180, 2 from 760, else 1.
int hubColumns(int availableWidth);
// Two panels of a panel grid sit side by side from 920.
bool panelsSideBySide(int availableWidth);
// The business modules' tile columns: 3 from 1180; 2 from 760 in a tablet
// window (768 to 1199 wide), from 680 otherwise; else 1.
int moduleColumns(int sectionWidth, int windowWidth);
// The two-pane layout: the navigation panel's width and the margins.
struct TwoPaneMetrics {
    int navWidth;
    int margin;
    int gap;
};
TwoPaneMetrics twoPaneMetrics(int windowWidth);
// Fields side by side in a section from a body 1120 wide; never on a phone.
bool twoColumnFields(int bodyWidth, bool phone);

}  // namespace qpos::settings_nav
