#pragma once

#include <QFrame>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

#include "presentation/shell/drawer_groups.h"
#include "presentation/shell/shell_environment.h"

class QVariantAnimation;
class QVBoxLayout;
class QWidget;

namespace qpos {

class WindowWidthWatch;

// The grouped navigation of the back-office shell: a search field, one card
// per group of entries the signed-in user may reach, the signed-in user and a
// logout tile; or, collapsed, a narrow rail of group buttons.
//
// It reads the view models of the environment (null ones count as nothing
// loaded) and rebuilds whenever one of them emits changed(). Apart from
// logging out it never navigates: a chosen entry's route goes to the route
// callback.
class AppDrawer : public QFrame {
    Q_OBJECT
public:
    using RouteCallback = std::function<void(const QString&)>;

    static constexpr int kFullWidth = 280;
    static constexpr int kRailWidth = 72;
    static constexpr int kGroupAnimationMs = 160;

    AppDrawer(const ShellEnvironment& environment, const QString& currentRoute, RouteCallback onRouteSelected,
              QWidget* parent = nullptr);
    ~AppDrawer() override;

    QString currentRoute() const { return currentRoute_; }
    void setCurrentRoute(const QString& route);

    // The rail instead of the full drawer.
    bool isCollapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);

    // When given, the full drawer shows a toolbar with a collapse button and
    // the rail's expand button works; pass an empty function to remove it.
    void setOnToggleCollapsed(std::function<void()> onToggle);
    bool hasToggle() const { return bool(onToggle_); }

    // Called after a logout from the drawer, only while the drawer still
    // exists (the home shell opens "/login" with every other route removed).
    void setOnLoggedOut(std::function<void()> onLoggedOut);

    // Reads the inputs from this provider instead of the environment (previews
    // and tests); the environment still drives rebuilds and logout.
    void setInputsProvider(std::function<ShellInputs()> provider);

    QString searchQuery() const { return searchQuery_; }
    void setSearchQuery(const QString& query);

    QSet<QString> expandedGroupIds() const { return expanded_; }
    bool isGroupExpanded(const QString& key) const { return expanded_.contains(key); }
    // What a tap on a group header does: opens or closes it.
    void toggleGroup(const QString& key);

    // The groups before and after the search.
    QList<DrawerGroupData> allGroups() const { return groups_; }
    QList<DrawerGroupData> visibleGroups() const;

    // A tap on an entry: the route callback for an enabled entry, the
    // not-available message for a disabled one.
    void activateItem(const DrawerItemData& item);
    // A tap on a rail button (the group's target entry).
    void activateRailGroup(const QString& key);
    void selectRoute(const QString& route);
    // AuthViewModel::logout(), then the logged-out callback while the drawer
    // still exists.
    void logout();

    // Reads the inputs again, adds the active groups to the expanded set and
    // redraws.
    void refresh();

    QSize sizeHint() const override;

signals:
    void collapseToggled();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Leaving the menu without choosing ends its search as choosing does:
    // it opens next time whole. A minimised window is no leaving.
    void hideEvent(QHideEvent* event) override;

private:
    struct Parts;
    ShellInputs inputs() const;
    void buildScaffold();
    void applyColors();
    void rebuild();
    void onWindowResized();

    ShellEnvironment env_;
    QString currentRoute_;
    RouteCallback onRouteSelected_;
    std::function<void()> onToggle_;
    std::function<void()> onLoggedOut_;
    std::function<ShellInputs()> provider_;
    bool collapsed_ = false;
    bool dark_ = false;
    bool roomy_ = false;
    QString searchQuery_;
    QSet<QString> expanded_;
    QList<DrawerGroupData> groups_;
    QList<DrawerItemData> beyond_;  // the screens a search finds beyond the groups
    QString userName_;
    QString roleText_;
    bool signedIn_ = false;

    std::unique_ptr<Parts> parts_;
    QVBoxLayout* root_;
    WindowWidthWatch* watch_;
};

// A persistent side panel holding an AppDrawer that the user may fold into
// the rail and back when collapsible. The width animates between 280 and 72
// over 180 ms (ease-out).
class CollapsibleAppSidebar : public QFrame {
    Q_OBJECT
public:
    static constexpr int kExpandedWidth = 280;
    static constexpr int kCollapsedWidth = 72;
    static constexpr int kAnimationMs = 180;

    CollapsibleAppSidebar(const ShellEnvironment& environment, const QString& currentRoute,
                          AppDrawer::RouteCallback onRouteSelected, bool collapsible, QWidget* parent = nullptr);

    AppDrawer* drawer() const { return drawer_; }

    bool isCollapsible() const { return collapsible_; }
    void setCollapsible(bool collapsible);
    // The effective state: never collapsed while not collapsible.
    bool isCollapsed() const { return collapsible_ && collapsed_; }
    void setCollapsed(bool collapsed);
    void toggleCollapsed();
    // The width the sidebar is heading to.
    int targetWidth() const { return isCollapsed() ? kCollapsedWidth : kExpandedWidth; }
    bool isAnimating() const;

    void setOnLoggedOut(std::function<void()> onLoggedOut);

signals:
    void collapsedChanged(bool collapsed);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void apply(bool animate);
    void placeDrawer();

    AppDrawer* drawer_;
    bool collapsible_;
    bool collapsed_ = false;
    QVariantAnimation* animation_;
};

// The drawer as the home shell's slide-in drawer: never collapsed.
class DrawerMenu : public AppDrawer {
    Q_OBJECT
public:
    DrawerMenu(const ShellEnvironment& environment, const QString& currentRoute, RouteCallback onRouteSelected,
               QWidget* parent = nullptr);
};

// The sidebar beside the home shell's body; collapsible on desktop widths.
class SidebarMenu : public CollapsibleAppSidebar {
    Q_OBJECT
public:
    SidebarMenu(const ShellEnvironment& environment, const QString& currentRoute,
                AppDrawer::RouteCallback onRouteSelected, bool collapsible, QWidget* parent = nullptr);
};

}  // namespace qpos
