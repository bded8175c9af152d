#pragma once

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/user.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace qpos {

class BranchTerminalService;
class EmptyState;
class ModalPanel;
class PageScaffold;

// "/branch-terminals": the store's branches and terminals on two tabs
// ("Branches", "Devices / Terminals"), the panel of this device with its
// registration and repair, the branch and terminal editors and the actions
// of each terminal. What it shows and offers comes from
// viewmodels/branch_terminal_rules; the service refuses what the signed-in
// user may not do. A failed load shows its error with "Retry".
class BranchTerminalScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        BranchTerminalService* service = nullptr;
        // The signed-in user, the actor of every change.
        std::function<std::optional<User>()> actor;
        // The users the terminal editor offers as its assigned cashier.
        std::function<QList<User>()> users;
    };

    explicit BranchTerminalScreen(Dependencies deps, QWidget* parent = nullptr);

    enum class State { loading, failed, shown };
    State state() const { return state_; }
    int currentTab() const;
    void setCurrentTab(int tab);
    QString addButtonText() const;

    // Reads everything again; a failure shows the error with "Retry".
    void load();
    // The dialogs (as the buttons open them); null when nothing opens.
    ModalPanel* editBranch(const std::optional<QVariantMap>& branch);
    ModalPanel* editTerminal(const std::optional<QVariantMap>& terminal);
    ModalPanel* registerThisDevice();
    void repairRegistration();
    // A terminal action; disabling and resetting ask first (the panel asking
    // is returned), the others run at once.
    ModalPanel* runTerminalAction(const QString& terminalId, const QString& action);

    const QList<QVariantMap>& branchRows() const { return branches_; }
    const QList<QVariantMap>& terminalRows() const { return terminals_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void rebuildBranches();
    void rebuildTerminals();
    QWidget* devicePanelWidget(QWidget* parent);
    void doAction(const QString& terminalId, const QString& action);
    void showFailure(const QString& error);
    // Runs a save of an editor dialog: a refusal shows why and keeps the
    // dialog; success closes it and reloads the lists.
    void saveThenReload(const QPointer<ModalPanel>& dialog, const std::function<void()>& save);
    std::optional<User> actorNow() const;
    std::optional<QVariantMap> terminalById(const QString& id) const;

    Dependencies deps_;
    PageScaffold* page_;
    QBoxLayout* header_;
    QTabBar* tabs_;
    QPushButton* addButton_;
    QStackedWidget* states_;
    EmptyState* error_;
    QStackedWidget* pages_;
    QVBoxLayout* branchList_;
    QVBoxLayout* terminalList_;
    State state_ = State::loading;
    bool busy_ = false;
    QList<QVariantMap> branches_;
    QList<QVariantMap> terminals_;
    QList<QVariantMap> series_;
    QVariantMap registration_;
};

}  // namespace qpos
