#pragma once

#include <QStringList>
#include <functional>

#include "viewmodels/mobile_owner_rules.h"
#include "widgets/page_scaffold.h"

class QScrollArea;
class QToolButton;

namespace qpos {

class AuthViewModel;
class BackendSyncViewModel;
class ComplianceConfigurationViewModel;
class DashboardViewModel;

// "/mobile-owner", the owner's executive home: one scrolling page of the
// dashboard's figures as large cards, the sales bars, the alerts, branch and
// cashier monitoring, stock, customers and ledger, a compliance summary,
// quick links and the security labels. Built for a phone and widened from a
// 768 wide window (the paired panels side by side). It reads the shared
// dashboard view model (loading it once when it holds no figures yet; the
// app bar's refresh button reloads), the connection state and the compliance
// configuration, and writes nothing. Profit ("Today's Profit", the bars'
// profit) shows only to a user holding the profit right: the view model
// hands no profit to anyone else, the page's data step leaves it out, and
// the layout asks the signed-in user again. Every notification schedules one
// rebuild for the next turn of the event loop, as does a resize across a
// breakpoint; the chosen range chip only names the fall-back bar.
class MobileOwnerScreen : public PageScaffold {
    Q_OBJECT
public:
    struct Dependencies {
        DashboardViewModel* dashboard = nullptr;
        AuthViewModel* auth = nullptr;                           // null: nobody signed in (no profit, no cost)
        BackendSyncViewModel* sync = nullptr;                    // null: offline
        ComplianceConfigurationViewModel* compliance = nullptr;  // null: not loaded
        // Opens a named route ("/sales-history", …).
        std::function<void(const QString& route)> openRoute;
    };

    explicit MobileOwnerScreen(Dependencies deps, QWidget* parent = nullptr);

    struct Layout {
        mobile_owner::Body body = mobile_owner::Body::empty;
        bool sideBySide = false;
        int kpiColumns = 0;
        int actionColumns = 0;
        bool operator==(const Layout&) const = default;
    };
    const Layout& currentLayout() const { return layout_; }
    // The figure cards shown, by key, in order.
    const QStringList& kpiKeys() const { return kpiKeys_; }
    const QString& selectedRange() const { return range_; }
    // Rebuilds now (the first show builds the page; notifications and
    // resizes schedule a rebuild).
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Layout layoutNow() const;
    int windowWidth() const;
    int contentWidth() const;
    void scheduleRebuild();
    QWidget* buildContent(const Layout& layout);
    void open(const QString& route);

    Dependencies deps_;
    QToolButton* refresh_;
    QScrollArea* scroll_;
    Layout layout_;
    QStringList kpiKeys_;
    QString range_ = QStringLiteral("Today");
    bool built_ = false;
    bool rebuildScheduled_ = false;
    bool dark_ = false;
};

}  // namespace qpos
