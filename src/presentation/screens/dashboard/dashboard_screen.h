#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "viewmodels/dashboard_rules.h"

class QAbstractButton;
class QScrollArea;

namespace qpos {

class AuthViewModel;
class BackendSyncViewModel;
class DashboardViewModel;
class ModalPanel;
class SettingsViewModel;

// The home page of the administration layout: the figures of
// DashboardViewModel for the chosen period, with the header controls
// (period, store, refresh), the KPI cards the user's role and modules call
// for, getting-started cards, the analytics area and the recent activity.
// Profit figures show only to a user with the profit right, asked of the
// signed-in user here as well as by the view model. A failed load shows its
// message with "Retry" (over the figures kept from before, when there are
// any). It keeps no state of its own: every notification of the view models
// schedules one rebuild for the next turn of the event loop (never inside a
// click of a part it replaces), and so does a resize that crosses one of
// its breakpoints. F5 reloads.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        DashboardViewModel* dashboard = nullptr;
        AuthViewModel* auth = nullptr;          // null: nobody signed in
        SettingsViewModel* settings = nullptr;  // null: no settings loaded
        BackendSyncViewModel* sync = nullptr;   // null: offline
        // Opens a named route ("/pos", "/inventory", …).
        std::function<void(const QString& route)> openRoute;
    };

    explicit DashboardScreen(Dependencies deps, QWidget* parent = nullptr);
    ~DashboardScreen() override;

    dashboard::Body currentBody() const { return body_; }
    const dashboard::PageLayout& currentLayout() const { return layout_; }
    // The KPI keys shown, in order.
    const QStringList& kpiKeys() const { return keys_; }
    int kpiColumnCount() const { return kpiColumns_; }

    // Rebuilds now (notifications and resizes schedule it).
    void rebuild();
    // The period sheet: the five periods with the current one marked; a
    // choice closes it and applies the period.
    ModalPanel* showPeriodPicker();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Shape {
        bool phone = false;
        bool desktop = false;
        bool activityRow = false;
        int kpiColumns = 1;
        int skeletonColumns = 1;
        bool operator==(const Shape&) const = default;
    };
    Shape shapeNow() const;
    int windowWidth() const;
    int contentWidth(bool phone) const;
    void scheduleRebuild();
    QWidget* buildSkeleton(const Shape& shape);
    QWidget* buildEmpty();
    // The failed first load: its message and "Retry".
    QWidget* buildError();
    // Over the figures kept from before: the reload that failed, with "Retry".
    QWidget* reloadFailedBanner();
    QAbstractButton* retryButton(const char* name);
    QWidget* buildPage(const Shape& shape);
    QList<QWidget*> headerActions(bool owner, bool phone);
    QWidget* kpiGrid(const QList<dashboard::KpiCardContent>& cards, int columns);
    QWidget* gettingStartedCard(const char* name, const char* icon, const QString& title, const QString& text,
                                const char* buttonName, const QString& button, QLatin1String route);
    QWidget* refreshingPill();
    void open(const QString& route);

    Dependencies deps_;
    QScrollArea* scroll_;
    dashboard::Body body_ = dashboard::Body::empty;
    dashboard::PageLayout layout_;
    Shape shape_;
    QStringList keys_;
    int kpiColumns_ = 0;
    QList<int> shownBars_;
    bool built_ = false;
    bool rebuildScheduled_ = false;
};

}  // namespace qpos
