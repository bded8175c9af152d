#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "models/laundry_models.h"
#include "presentation/screens/laundry/laundry_order_actions.h"
#include "presentation/screens/laundry/laundry_register_sheet.h"
#include "presentation/screens/laundry/laundry_tool_sheet.h"
#include "viewmodels/laundry_board_rules.h"
#include "viewmodels/laundry_order_rules.h"
#include "viewmodels/laundry_ticket.h"
#include "widgets/page_scaffold.h"

class QLabel;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace qpos {

class AppButton;
class ChipRow;
class Clock;
class ElidedLabel;
class LaundryStageList;
class LaundryViewModel;
class ModalPanel;

// "/laundry-shop": the workplace of a laundry shop. From a body 700 wide the
// stage board (header figures, one column per stage with its order cards);
// narrower, five tabs of order lists. Staff move orders stage by stage or
// cancel them, print claim stubs and receipts, and open the laundry tools.
// Who may operate and who may manage the set-up is the view model's answer
// (the "laundry.operate" and "laundry.manage_setup" keys); anyone without the
// first (by default viewers and auditors) sees the board and the details only.
//
// The screen loads once shown (on a worker when the view model reads there)
// and builds once per load, not on each of the load's own notifications; it
// rebuilds once a minute (minuteTick), so a completed order leaves the board
// at its auto-remove time without a reload. Each stage column is one painted
// list of the column's cards (LaundryStageList), whatever the number of orders.
// What is done to an order is its LaundryOrderActions'; the tool sheets are
// each their own file (laundry_*_sheet.h) over what the screen lends them.
class LaundryScreen : public PageScaffold {
    Q_OBJECT
public:
    // What other laundry views lend the screen; each may be left empty (the
    // entry does nothing, the compact card is the screen's own).
    struct Hooks {
        std::function<void(LaundryScreen& screen, const std::optional<LaundryOrder>& order)> openOrderDialog{};
        std::function<void(LaundryScreen& screen, const LaundryOrder& order)> openOrderDetails{};
        // The compact card of the tab pages and the history sheet.
        std::function<QWidget*(LaundryScreen& screen, const LaundryOrder& order, QWidget* parent)> compactCard{};
        std::function<void(LaundryScreen& screen)> openSmsSettings{};
        std::function<void(LaundryScreen& screen)> openServices{};
        std::function<void(LaundryScreen& screen)> openSupplies{};
        std::function<void(LaundryScreen& screen)> openResetSetup{};
        std::function<void(LaundryScreen& screen)> loadSampleSetup{};
        // Runs an entry of an order's "More" menu for the history's painted
        // cards (handleLaundryOrderMenu). Empty: the screen's own details,
        // printing and cancelling, and nothing for the other entries.
        std::function<void(LaundryScreen& screen, const LaundryOrder& order, const QString& key)> orderMenu{};
        // Whether the signed-in user may send laundry SMS (the menu's SMS
        // entries); empty: no.
        std::function<bool()> canSendSms{};
        // Opens "Payment • <order number>" for the order (null when it does
        // not open); the panel is accepted once the payment was saved.
        std::function<ModalPanel*(LaundryScreen& screen, const LaundryOrder& order)> settlePayment{};
    };
    struct Dependencies {
        LaundryViewModel* laundry = nullptr;
        LaundryRegisterContext registerContext{};
        LaundryTicketPrinter::Dependencies printing{};
        // Stores the SMS settings row (the board setting lives there).
        std::function<void(const LaundrySmsSettings& settings)> saveSmsSettings{};
        const Clock* clock = nullptr;  // default: Clock::system()
        // Asks and waits: the index of the button chosen, -1 when dismissed
        // (default: a question box).
        std::function<int(QWidget*, const QString& title, const QString& text, const QStringList& buttons)> ask{};
        std::function<void(const QString& route)> openRoute{};
        std::function<void()> logout{};
        Hooks hooks{};
    };
    explicit LaundryScreen(Dependencies deps, QWidget* parent = nullptr);
    ~LaundryScreen() override;

    LaundryViewModel& laundry() const { return *deps_.laundry; }
    // Loads everything; a failure shows the error view with "Retry".
    void reload();
    // The painted list of a board column; none while the tabs or another
    // view are shown, or when the column is empty.
    LaundryStageList* stageList(const QString& stage) const;
    // Runs a board card's button ("stage", "pay", "cancel", "print",
    // "details" or "viewDetails") on the order of the board with that id.
    void runCardAction(const QString& orderId, const QString& key);
    // The once-a-minute rebuild.
    void minuteTick();
    QTimer* minuteTimer() const { return timer_; }

    // The order actions of the board, the tabs and the history.
    LaundryOrderActions& orderActions() { return actions_; }
    // The flows of a card (LaundryOrderActions). Completing an order that
    // still owes asks first: "Cancel", "Complete Anyway" or "Settle Payment",
    // which takes the payment and completes the order once it is paid in full.
    void moveOrder(const LaundryOrder& order, const QString& target);
    // Scrolls the stage board across until the stage's column is in view
    // (after a move, the column the order went to).
    void bringStageIntoView(const QString& stage);
    // "Payment • <order number>"; `paid` runs once the payment was saved.
    ModalPanel* settlePayment(const LaundryOrder& order, std::function<void()> paid = {});
    void confirmCancel(const LaundryOrder& order);
    void printOrder(const LaundryOrder& order, bool finalReceipt);
    void printed(LaundryTicketPrinter::Outcome outcome, bool finalReceipt);
    void runTool(const QString& key);
    bool isMoving(const QString& orderId) const { return actions_.isMoving(orderId); }
    // Marks a move or payment of the order as running (the card's buttons
    // wait) or done, for the order views that run one themselves.
    void setMoving(const QString& orderId, bool running);
    bool isPrinting(const QString& key) const { return actions_.isPrinting(key); }

    // The "More" menu of an order of the history's painted cards, and the
    // run of one of its entries.
    QList<laundry_rules::MenuEntry> orderMenuEntries(const LaundryOrder& order) const;
    void runOrderMenu(const LaundryOrder& order, const QString& key);
    // Opens that menu at the global position.
    QMenu* openOrderMenu(const LaundryOrder& order, const QPoint& at);

    // The tools menu's entries for the signed-in user.
    QList<laundry_board::ToolEntry> toolEntries() const;
    ModalPanel* openDashboardSheet();
    ModalPanel* openMonitoringSheet();
    ModalPanel* openHistorySheet();
    ModalPanel* openBoardSettings();
    ModalPanel* openRegisterSheet();

    // What is shown: "loading", "error", "board" or "tabs".
    QString shownBody() const;
    // How many times the board or the tabs were built (a tick that changes
    // nothing builds nothing).
    int buildCount() const { return builds_; }
    AppButton* toolsButton() const { return tools_; }
    AppButton* newOrderButton() const { return newOrder_; }
    AppButton* floatingNewOrder() const { return fab_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild(bool force = true);
    QStringList signature(int minutes, bool board) const;
    QWidget* buildBoard();
    QWidget* buildTabs();
    QWidget* buildHeader(const laundry_board::BoardModel& board, QWidget* parent);
    QWidget* buildColumn(const QString& stage, QWidget* parent);
    // The shown board's figures, counts and lists from the view model's orders.
    void fillBoard();
    void fillBoard(const laundry_board::BoardModel& model);
    QWidget* compactCard(const LaundryOrder& order, QWidget* parent);
    QWidget* tabPage(const QString& key, QWidget* parent);
    LaundryOrderActions::Dependencies actionDependencies();
    // What the tool sheets read from the screen.
    LaundryToolContext toolContext();
    void openNewOrder();
    void openDetails(const LaundryOrder& order);
    int ask(const QString& title, const QString& text, const QStringList& buttons);
    QDateTime now() const;
    int bodyWidth() const;

    Dependencies deps_;
    LaundryOrderActions actions_;
    QTimer* timer_;
    QStackedWidget* stack_;
    QWidget* loading_;
    QWidget* error_;
    QLabel* errorText_;
    QWidget* content_ = nullptr;
    AppButton* tools_;
    AppButton* newOrder_;
    AppButton* fab_;
    QString loadError_;
    bool loadedOnce_ = false;
    bool reloading_ = false;
    bool showingBoard_ = false;
    int currentTab_ = 0;
    int builds_ = 0;
    QStringList lastSignature_;
    // What the board's widgets depend on beyond its orders: while it stays
    // the same a change fills the board in place.
    struct BoardShape {
        bool operate = false;
        QString loadError;
        int margin = 0;
        bool phone = false;
        bool dark = false;
        bool operator==(const BoardShape&) const = default;
    };
    BoardShape boardShape_;
    struct Column {
        QLabel* count = nullptr;
        QLabel* empty = nullptr;
        LaundryStageList* list = nullptr;
    };
    QList<Column> columns_;
    QHash<QString, ElidedLabel*> metricValues_;
};

}  // namespace qpos
