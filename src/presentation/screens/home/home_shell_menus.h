#pragma once

// The home shell's menus: the bottom navigation and its More sheet, the
// global search, the screen help, the administrator's header actions and the
// admin tools sheet.
//
// Two layers. The rules are plain functions of a ShellInputs snapshot (and a
// window width): which entries exist, which are locked, what a tap does.
// The widgets build on the rules and run every effect through
// HomeShellContext. Functions that take a HomeShellContext and no inputs
// read the snapshot afresh (snapshotShellInputs(context.environment())).

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <vector>

#include "presentation/shell/shell_environment.h"
#include "utils/role_groups.h"
#include "widgets/modal_panel.h"

class QWidget;

namespace qpos {

class HomeShellContext;

// ---------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------

// One menu entry. An entry that is not visible is left out; one that is not
// enabled stays listed, locked, and explains that it is not available.
struct MoreMenuAction {
    const char* icon = "";  // glyph name of the icon font
    QString label;
    QString route;                // a named route; empty for none
    std::function<void()> onTap;  // runs instead of opening the route
    bool enabled = true;
    bool visible = true;
};

struct MoreMenuSection {
    QString title;
    std::vector<MoreMenuAction> actions;
};

// The optional values of moreAction.
struct MoreActionOptions {
    QString route{};
    std::function<void()> onTap{};
    bool enabled = true;
    bool visible = true;
};
// moreAction("settings", "Settings", {.route = "/settings", .enabled = on})
MoreMenuAction moreAction(const char* icon, const QString& label, MoreActionOptions options = {});
// An entry for a catalogued route: the catalogue's icon and label (unless
// `label` words it otherwise), opening that route.
MoreMenuAction routeAction(const QString& route, MoreActionOptions options = {}, const QString& label = {});

// The shell operations that menu entries run besides opening a route. Any
// may be empty (the entry then has no onTap).
struct ShellMenuEffects {
    std::function<void()> showGeneralHelp;
    std::function<void()> showAdminShiftReport;
    std::function<void()> showDrawerClosing;
    std::function<void()> showAdminTools;
};
// The effects bound to the context: help sheet with "dashboard", the shift
// report and drawer closing hooks, the admin tools sheet.
ShellMenuEffects shellMenuEffects(HomeShellContext& context);

// The notice of a locked entry.
QString moduleUnavailableNotice();  // "This module is not enabled for this store. It can be enabled in Settings."
// The toast of the cashier's "Bills" tab while open bills are hidden.
QString openBillsDisabledToast();  // "Open Bills is not enabled."

// Open bills offered to this user now (module and store switches and role).
bool openBillsVisible(const ShellInputs& in);

// The More sheet: sections in order, invisible entries and empty sections
// already dropped.
std::vector<MoreMenuSection> moreMenuSections(const ShellInputs& in, const ShellMenuEffects& effects = {});

// Bottom navigation: five destinations; the first is the one shown selected.
struct BottomNavDestination {
    const char* icon;
    QString label;
};
std::vector<BottomNavDestination> bottomNavDestinations(bool cashierLike);

enum class BottomNavEffect { none, openRoute, toast, openShiftDialog, closeShiftDialog, moreMenu };
struct BottomNavTap {
    BottomNavEffect effect = BottomNavEffect::none;
    QString value;  // the route or the toast text
};
// What tapping destination `index` does at this moment.
BottomNavTap bottomNavTap(bool cashierLike, int index, const ShellInputs& in, bool hasActiveShift);

// Global search: the entries (invisible ones dropped) and the matching.
std::vector<MoreMenuAction> searchEntries(const ShellInputs& in);
// The screens search looks up when its own entries find nothing: every other
// screen the user may open now (screen_search.h), under its catalogue label
// and icon, in catalogue order.
std::vector<MoreMenuAction> moreSearchEntries(const ShellInputs& in);
QString normalizedSearchQuery(const QString& fieldText);  // trimmed, lower-cased
// The entries whose lower-cased label contains the normalised query, in
// order; an empty query keeps every entry.
std::vector<MoreMenuAction> matchSearchEntries(const std::vector<MoreMenuAction>& entries, const QString& fieldText);
// What the search dialog lists for the field's text: the matching entries
// (matchSearchEntries); when the text is not blank and none of them matches,
// the entries and then the screens of `more` that screenMatches finds, so
// that "Z-Reading" finds the Z Reading and "Compliance Center" its screen.
std::vector<MoreMenuAction> searchResults(const std::vector<MoreMenuAction>& entries,
                                          const std::vector<MoreMenuAction>& more, const QString& fieldText);

// Screen help: "pos" gives the cashier's help, any other topic the general.
struct HelpTopic {
    QString title;
    QStringList lines;
};
HelpTopic helpTopic(const QString& topic);

// Admin header actions: six labelled ones at a window width of at least
// 1400 when not on mobile, else "Help" and "Admin tools".
constexpr int kWideAdminActionsWidth = 1400;
bool showsLabelledAdminActions(int windowWidth, bool mobile);
std::vector<MoreMenuAction> adminHeaderActions(int windowWidth, bool mobile, const ShellMenuEffects& effects = {});

// The admin tools sheet: "Operations" and "Business", every entry shown.
std::vector<MoreMenuSection> adminToolsSections(const ShellInputs& in, const ShellMenuEffects& effects = {});

// A time of day on the 12-hour clock: "12:05 AM", "09:30 AM", "01:07 PM".
QString formatShortTime(const QTime& time);

// ---------------------------------------------------------------------------
// Widgets
// ---------------------------------------------------------------------------

// The objectName of a menu widget: prefix, "-" and the label lower-cased
// with every run of other characters as one "-" ("moreEntry-reports-center").
QString menuObjectName(const QString& prefix, const QString& label);

// The sheets of the shell (More, admin tools, help) are at most 640 wide.
constexpr int kShellSheetMaxWidth = 640;

// The bottom navigation bar (objectName "bottomNavigation"), 76 high, five
// destinations ("bottomNav-pos", …); the first is shown selected and its tap
// does nothing. Taps decide at the moment of the tap (bottomNavTap).
constexpr int kBottomNavigationHeight = 76;
QWidget* buildBottomNavigation(HomeShellContext& context, bool cashierLike, QWidget* parent = nullptr);
// Runs a tap's effect through the context.
void runBottomNavTap(HomeShellContext& context, const BottomNavTap& tap);

// Opens the More sheet (objectName "moreMenuSheet") over hostWidget() and
// returns it; it emits finished() when it closes.
ModalPanel* showMoreMenu(HomeShellContext& context);
ModalPanel* showMoreMenu(HomeShellContext& context, const ShellInputs& in);

// One section card (objectName "moreSection-<title>") with its entry
// buttons, 150 wide, wrapped with gaps of 10.
QWidget* buildMoreSectionCard(const MoreMenuSection& section,
                              const std::function<void(const MoreMenuAction&)>& onSelected, QWidget* parent = nullptr);
// One entry button (objectName "moreEntry-<label>"): icon, label, chevron or
// lock. `onSelected` receives the entry whatever its state; use
// selectMenuEntry to act on it.
QWidget* buildMoreActionButton(const MoreMenuAction& action,
                               const std::function<void(const MoreMenuAction&)>& onSelected, QWidget* parent = nullptr);
// The common tap of an entry inside `panel`: a locked entry shows the notice
// and leaves the panel open; an enabled one closes the panel, then runs its
// onTap, else opens its route through openGuardedRoute.
void selectMenuEntry(HomeShellContext& context, ModalPanel* panel, const MoreMenuAction& action);

// The search dialog ("Search navigation", objectName "globalSearchDialog"):
// field "globalSearchField" (hint "Search screens", focused), tiles
// "searchEntry-<label>", button "globalSearchClose". Returns at once.
ModalPanel* showGlobalSearch(HomeShellContext& context);
ModalPanel* showGlobalSearch(HomeShellContext& context, const ShellInputs& in);

// The help sheet (objectName "screenHelpSheet") of a topic.
ModalPanel* showScreenHelp(HomeShellContext& context, const QString& topic);

// The administrator's header actions for the width and mobile flag: six
// labelled buttons ("adminAction-help", …, each in a holder with a gap of 8
// before it) or the "Help" and "Admin tools" icon buttons of
// headerActionButton. Parented to `parent`.
QList<QWidget*> buildAdminHeaderActions(HomeShellContext& context, int windowWidth, bool mobile,
                                        QWidget* parent = nullptr);
// An outlined labelled header button: 18-size icon and label, at least 42
// high, the label as tooltip.
QWidget* wideHeaderAction(const char* icon, const QString& label, const std::function<void()>& callback,
                          QWidget* parent = nullptr);
// An icon-only header button: a square of 42 (38 on mobile), icon 21 (19),
// the tooltip, a gap of 6 (4) before it. Without a callback it is disabled
// with a muted background. The returned widget holds the gap and the button
// (objectName "headerAction-<tooltip>").
QWidget* headerActionButton(const char* icon, const std::function<void()>& callback, const QString& tooltip,
                            bool mobile = false, QWidget* parent = nullptr);

// The admin tools sheet (objectName "adminToolsSheet").
ModalPanel* showAdminToolsMenu(HomeShellContext& context);
ModalPanel* showAdminToolsMenu(HomeShellContext& context, const ShellInputs& in);

}  // namespace qpos
