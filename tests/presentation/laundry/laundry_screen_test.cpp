/*
 * Runs the whole laundry screen against a real repository, with the printer, the system print
 * dialog, the clock, the questions and the routes replaced by fakes that record what reached them.
 * A test stores its orders first, adjusts the fixture's fields, and then calls open(), which
 * builds the screen and loads it. The wide board paints its cards instead of giving each one
 * widgets, so the helpers find an order through the stage models and click at the painted button's
 * place. Changes made by SQL bypass the view model and need a load before the screen shows them.
 * Checks then go to the message bar, the recorded lists and the stored rows.
 */
#include "presentation/screens/laundry/laundry_screen.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "presentation/screens/laundry/laundry_board_list.h"
#include "presentation/screens/laundry/laundry_history_section.h"
#include "presentation/screens/laundry/laundry_order_details.h"
#include "presentation/screens/laundry/laundry_order_screens.h"
#include "presentation/shifts/shift_test_support.h"
#include "repositories/laundry_fixture.h"
#include "services/thermal_printer_service.h"
#include "support/event_loop.h"
#include "support/fake_printing.h"
#include "support/theme_scope.h"
#include "utils/app_theme.h"
#include "utils/background.h"
#include "utils/clock.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/laundry_history_list.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/elided_label.h"
#include "widgets/state_views.h"

using namespace qpos;
using namespace qpos::test;

namespace {

// The repository fixture is a base class, so it is built before the members and vm can take the
// repository from it. The screen is a plain pointer that open() sets and TearDown() deletes.
struct LaundryScreenTest : ::testing::Test, LaundryFixture {
    DrawerUser clerk;
    LaundryViewModel vm{*laundry, &clerk};
    CashierShiftViewModel shifts{repo};
    FakeClock screenClock{QDateTime(QDate(2026, 3, 2), QTime(10, 0))};
    FakePrinterLink link;
    BluetoothPrinterService printer{{link}};
    FakePrintService office;  // the system print dialog, given to the screen when useOffice is set
    // Read once inside open(), so it must be set before that call. The store, the user and the
    // answer are read by callbacks when they are needed and can change while the screen is open.
    bool useOffice = false;
    StoreSettings store;
    std::optional<User> user;
    QStringList asked;
    // The index of the button that each question gets as its answer. On the unpaid balance
    // question 0 is Cancel, 1 completes anyway and 2 settles the payment first.
    int answer = 1;
    QStringList routes;
    QStringList detailsOpened;
    // Starts at a value that no test stores, so a comparison with the expected minutes also shows
    // that a save took place.
    int savedMinutes = -100;
    QWidget host;
    LaundryScreen* screen = nullptr;
    LaundryService service;

    // The same person is set up twice: clerk is who the view model sees, while user is who the
    // register asks for. Tests can therefore change the role or sign out one without the other.
    void SetUp() override {
        AppMessenger::reset();
        AppMessenger::attachHost(&host);
        clerk.id = "u-ana";
        clerk.name = "Ana";
        clerk.role = "laundry_cashier";
        User u;
        u.id = "u-ana";
        u.name = "Ana";
        u.role = "laundry_cashier";
        user = u;
        store.storeName = "Suds";
        store.printerMacAddress = "AA:BB:CC:DD:EE:FF";
        // Each kilo uses 30 ml of the detergent below, of which there are 1000 ml. An order of 2
        // kilos needs 60 ml and can start washing; one of 50 kilos needs 1500 ml and cannot.
        service = addService("s1", 30);
        addSupply("det", "Liquid Detergent", "ml", 1000);
    }
    // The screen goes first, while the view models, the clock and the host it uses are still
    // there. Deleting a null pointer is harmless, so a test may delete the screen itself as long
    // as it sets the pointer to null.
    void TearDown() override {
        delete screen;
        AppMessenger::reset();
    }

    // Builds the screen at the given width, shows it and loads the board. The width decides
    // between the board and the tabs. Without a worker database the load is finished on return, so
    // tests can check the cards straight away.
    LaundryScreen& open(int width = 1366) {
        LaundryScreen::Dependencies deps;
        deps.laundry = &vm;
        deps.registerContext = {&shifts, [this] { return user; }};
        deps.printing.settings = [this] { return std::optional<StoreSettings>(store); };
        deps.printing.printer = &printer;
        deps.printing.visitCount = [this](const QString& id) { return laundry->customerOrderCount(id); };
        if (useOffice) deps.printing.office = &office;
        // Opens the real settle dialog in place of a fake, tied to this screen's record of which
        // orders are moving, so that the dialog and the board block each other on the same order.
        deps.hooks.settlePayment = [this](LaundryScreen& shown, const LaundryOrder& o) {
            LaundryOrderScreenContext c;
            c.laundry = &vm;
            c.clock = &screenClock;
            // The dialog's hooks can be called after the screen is gone. The guarded pointer then
            // turns null, isMoving answers false and setMoving does nothing.
            QPointer<LaundryScreen> alive(&shown);
            c.hooks.isMoving = [alive](const QString& id) { return alive && alive->isMoving(id); };
            c.hooks.setMoving = [alive](const QString& id, bool running) {
                if (alive) alive->setMoving(id, running);
            };
            return showLaundrySettlePayment(&shown, c, o);
        };
        // Notes the minutes, stores them and loads again, because the view model would otherwise
        // keep working with the old settings.
        deps.saveSmsSettings = [this](const LaundrySmsSettings& s) {
            savedMinutes = s.completedAutoRemoveMinutes;
            laundry->saveSmsSettings(s);
            vm.load();
        };
        deps.clock = &screenClock;
        deps.ask = [this](QWidget*, const QString& title, const QString&, const QStringList&) {
            asked << title;
            return answer;
        };
        deps.openRoute = [this](const QString& r) { routes << r; };
        deps.hooks.openOrderDetails = [this](LaundryScreen&, const LaundryOrder& o) { detailsOpened << o.id; };
        screen = new LaundryScreen(std::move(deps), &host);
        host.resize(width, 768);
        screen->resize(width, 768);
        host.show();
        screen->show();
        // Lets the pending show and resize events run, so the layout is chosen for the real width
        // before the board is loaded.
        QCoreApplication::processEvents();
        screen->reload();
        return *screen;
    }
    template <typename T = QWidget>
    T* find(const QString& name) {
        // Gives null once a test has deleted the screen and cleared the pointer.
        return screen ? screen->findChild<T*>(name) : nullptr;
    }
    bool shown(const QString& name) {
        QWidget* w = find(name);
        return w && !w->isHidden();
    }
    QString id(const QString& number) {
        return sql().scalar("SELECT id FROM laundry_orders WHERE order_number = ?", {number}).toString();
    }
    // Writes the row directly, so no stock is taken, no sale is stored and no message appears.
    // Leaving out completedAt clears the column to NULL. An open screen shows the change only
    // after vm.load().
    void setStatus(const QString& number, const QString& status, const QString& completedAt = {}) {
        sql().exec("UPDATE laundry_orders SET status = ?, completed_at = ? WHERE order_number = ?",
                   {status, completedAt.isEmpty() ? QVariant() : QVariant(completedAt), number});
    }
    // Counts back from the fake clock that the screen also uses, so an order's age is exact to the
    // second.
    QString completedAgo(qint64 seconds) { return screenClock.now().addSecs(-seconds).toIso(); }
    // The stage column whose painted list holds the order's card; empty when none does.
    QString stageOf(const QString& orderId) {
        // A stage without orders has no list, so the pointer is tested before its model is asked
        // for the row.
        for (const QString& stage : laundry_board::boardStages())
            if (LaundryStageList* list = screen->stageList(stage); list && list->stageModel()->rowOf(orderId) >= 0)
                return stage;
        return {};
    }
    // The order's card on the board, as its list paints it.
    std::optional<LaundryBoardCard> card(const QString& orderId) {
        const QString stage = stageOf(orderId);
        if (stage.isEmpty()) return std::nullopt;
        LaundryStageModel* model = screen->stageList(stage)->stageModel();
        return model->cardAt(model->rowOf(orderId));
    }
    QString buttonLabel(const QString& orderId, const QString& key) {
        // The card is kept in a local because the action pointer below points into it. An empty
        // label means that there is no card or no such button.
        const auto c = card(orderId);
        const LaundryBoardCard::Action* a = c ? c->action(key) : nullptr;
        return a ? a->label : QString();
    }
    // A click on the painted button of the order's card; false when the card
    // has no such button or it is disabled.
    bool press(const QString& orderId, const QString& key) {
        const QString stage = stageOf(orderId);
        if (stage.isEmpty()) return false;
        LaundryStageList* list = screen->stageList(stage);
        const int row = list->stageModel()->rowOf(orderId);
        const LaundryBoardCard::Action* a = list->stageModel()->cardAt(row).action(key);
        if (!a || !a->enabled) return false;
        // The row must be in view before its button's rectangle is taken, since the click is sent
        // in viewport coordinates. The true returned below means that the click was sent, not that
        // the action succeeded.
        list->scrollTo(list->stageModel()->index(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->actionRect(row, key).center());
        return true;
    }
    // The settle-payment dialog now open over the window; none when none is.
    LaundrySettlePaymentDialog* openSettleDialog() {
        // A dialog that was closed can still be a child of the host, so only one whose panel is
        // open counts.
        for (auto* d : host.findChildren<LaundrySettlePaymentDialog*>())
            if (ModalPanel* p = ModalPanel::enclosing(d); p && !p->isClosed()) return d;
        return nullptr;
    }
    bool errorBar() {
        QWidget* bar = AppMessenger::currentBar();
        return bar && bar->property("barStyle").toString() == "error";
    }
};

}  // namespace

// Checks the width limit from both sides, 700 and 699, and that crossing it on an open screen
// swaps the body each way.
TEST_F(LaundryScreenTest, TheBoardFromSevenHundredAndTheTabsBelow) {
    order(service, 2, 100, 100, "L-1");
    // Has no WHERE clause, so it must run before L-2 is stored. It gives L-1 the received status,
    // which the board places in the New column.
    sql().exec("UPDATE laundry_orders SET status = 'received'");
    order(service, 1, 50, 50, "L-2");
    // Claimed a minute ago, so the order is recent enough to stay on the board. It sits in the
    // Completed column and offers a reprint, but no further stage and no cancel.
    setStatus("L-2", "claimed", completedAgo(60));
    LaundryScreen& s = open(700);
    ASSERT_EQ(s.shownBody(), "board");
    const QString received = id("L-1");
    EXPECT_EQ(stageOf(received), "new");
    EXPECT_EQ(card(received)->stageLabel, "New");
    EXPECT_EQ(buttonLabel(received, "stage"), "Start Washing");
    const QString claimed = id("L-2");
    EXPECT_EQ(stageOf(claimed), "completed");
    EXPECT_FALSE(card(claimed)->action("stage"));
    EXPECT_FALSE(card(claimed)->action("cancel"));
    EXPECT_EQ(buttonLabel(claimed, "print"), "Reprint");
    EXPECT_EQ(find<QLabel>("laundryColumnEmpty-ready")->text(), "No ready for pickup orders");
    EXPECT_EQ(find<QLabel>("laundryColumnCount-completed")->text(), "1");

    screen->resize(699, 768);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.shownBody(), "tabs");
    for (const char* tab : {"new", "processing", "ready", "completed", "unpaid"})
        EXPECT_TRUE(find(QStringLiteral("laundryTab-") + tab)) << tab;
    screen->resize(700, 768);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.shownBody(), "board");
}

// One order has enough detergent to start washing and the other has not. The refused one must stay
// in its column, with the reason in an error bar.
TEST_F(LaundryScreenTest, MovesShowTheirMessageAndARefusalStaysPut) {
    order(service, 2, 100, 100, "L-1");
    order(service, 50, 2500, 0, "L-2");  // needs 1500 ml of a 1000 ml stock
    LaundryScreen& s = open();
    const QString first = id("L-1");
    ASSERT_TRUE(press(first, "stage"));
    EXPECT_EQ(messageBarText(), "Order moved to Washing.");
    EXPECT_FALSE(errorBar());
    EXPECT_EQ(stageOf(first), "washing");
    // The mark that blocks a second move must be cleared once the move is done, or the card would
    // stay busy.
    EXPECT_FALSE(s.isMoving(first));

    const QString big = id("L-2");
    ASSERT_TRUE(press(big, "stage"));
    EXPECT_TRUE(messageBarText().startsWith("Not enough stock for")) << messageBarText().toStdString();
    EXPECT_TRUE(errorBar());
    EXPECT_EQ(stageOf(big), "new");

    // Completing with a balance asks first; "Cancel" keeps the order where it is.
    setStatus("L-2", "ready");
    vm.load();
    answer = 0;
    ASSERT_TRUE(press(big, "stage"));
    EXPECT_EQ(asked, QStringList{"Unpaid Balance"});
    EXPECT_EQ(laundry->getOrder(big)->status, "ready");
    // Cancelling asks "Cancel Laundry Order".
    answer = 1;
    ASSERT_TRUE(press(big, "cancel"));
    EXPECT_EQ(asked.last(), "Cancel Laundry Order");
    EXPECT_EQ(laundry->getOrder(big)->status, "cancelled");
    EXPECT_EQ(messageBarText(), "Order cancelled.");
}

// A viewer's card has one button, which opens the details. The other actions are absent from the
// card, not merely disabled.
TEST_F(LaundryScreenTest, ViewersSeeTheBoardAndDetailsOnly) {
    order(service, 2, 100, 0, "L-1");
    clerk.role = "viewer";
    LaundryScreen& s = open();
    const QString o = id("L-1");
    ASSERT_TRUE(card(o));
    EXPECT_EQ(card(o)->texts().last(), "View Details");
    for (const char* key : {"stage", "cancel", "print", "details"}) EXPECT_FALSE(card(o)->action(key)) << key;
    ASSERT_TRUE(press(o, "viewDetails"));
    EXPECT_EQ(detailsOpened, QStringList{o});
    EXPECT_FALSE(s.newOrderButton()->isEnabled());
    EXPECT_FALSE(s.floatingNewOrder()->isEnabled());
    EXPECT_FALSE(find("laundryHeaderNewOrder"));
    // Calls the move directly, past the missing buttons, to show that the move itself also refuses
    // this role.
    s.moveOrder(*laundry->getOrder(o), "washing");
    EXPECT_EQ(laundry->getOrder(o)->status, "new");
}

// Places three completed orders around the 15 minute limit: L-1 one second before it, L-2 with a
// time that cannot be read, and L-3 an hour old but marked to be kept. Only L-1 may leave.
TEST_F(LaundryScreenTest, CompletedOrdersLeaveTheBoardOnTheMinuteTick) {
    order(service, 2, 100, 100, "L-1");
    setStatus("L-1", "completed", completedAgo(14 * 60 + 59));
    order(service, 2, 100, 100, "L-2");
    setStatus("L-2", "completed", "not a time");
    order(service, 2, 100, 100, "L-3");
    setStatus("L-3", "completed", completedAgo(3600));
    sql().exec("UPDATE laundry_orders SET keep_on_board = 1 WHERE order_number = 'L-3'");
    LaundryScreen& s = open();
    const QString soon = id("L-1");
    EXPECT_EQ(stageOf(soon), "completed");
    // Building the board again is costly and would disturb the user, so a tick that changes
    // nothing must leave this count alone.
    const int builds = s.buildCount();
    s.minuteTick();
    EXPECT_EQ(s.buildCount(), builds);  // nothing changed: nothing built

    // 14 minutes 59 seconds plus this second make 15 minutes, and the order leaves at exactly that
    // age. Advancing the clock alone does nothing until minuteTick() runs.
    screenClock.advance(std::chrono::seconds(1));
    s.minuteTick();
    QCoreApplication::processEvents();
    EXPECT_EQ(stageOf(soon), "");
    EXPECT_EQ(stageOf(id("L-2")), "completed");
    EXPECT_EQ(stageOf(id("L-3")), "completed");
    EXPECT_EQ(find<QLabel>("laundryColumnCount-completed")->text(), "2");

    // The narrow "Completed" tab follows the same rule; the history still lists it.
    screen->resize(500, 768);
    QCoreApplication::processEvents();
    ASSERT_TRUE(clickButton(&s, "laundryTab-completed"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(find(QStringLiteral("laundryCompactCard-") + soon));
    EXPECT_TRUE(find(QStringLiteral("laundryCompactCard-") + id("L-2")));
    ModalPanel* history = s.openHistorySheet();
    ASSERT_TRUE(history);
    auto* done = history->findChild<LaundryHistorySection*>("laundryHistoryCompleted");
    ASSERT_TRUE(done);
    QStringList listed;
    for (const LaundryOrder& o : done->model()->orders()) listed << o.id;
    // Leaving the board only hides the order there; its row is still completed and listed in the
    // history.
    EXPECT_TRUE(listed.contains(soon));
    EXPECT_FALSE(history->findChild<QWidget*>("laundryHistory-Cancelled"));
}

// The history reaches past the board: every completed and cancelled order,
// newest first, a page at a time, each painted (no widget per order) and
// opening the order's menu when chosen.
TEST_F(LaundryScreenTest, TheHistoryPagesThroughEveryOrder) {
    // The creation minute grows with the number, so H-059 is the newest and H-000 the oldest. All
    // share one completion time, which therefore cannot decide their order. Odd numbers are
    // completed and even ones claimed, and both belong in the Completed section.
    for (int i = 0; i < 60; ++i) {
        const QString n = QStringLiteral("H-%1").arg(i, 3, 10, QLatin1Char('0'));
        row("laundry_orders",
            {{"id", "h" + n},
             {"order_number", n},
             {"customer_name", "Bea"},
             {"service_name", "Wash"},
             {"created_at", QStringLiteral("2026-01-01T08:%1:00.000").arg(i, 2, 10, QLatin1Char('0'))},
             {"completed_at", "2026-01-02T08:00:00.000"},
             {"status", i % 2 ? "completed" : "claimed"},
             {"payment_status", "paid"},
             {"total", 100},
             {"paid_amount", 100}});
    }
    row("laundry_orders", {{"id", "gone"},
                           {"order_number", "C-1"},
                           {"created_at", "2026-01-03T08:00:00.000"},
                           {"status", "cancelled"},
                           {"balance", 100}});
    order(service, 2, 100, 0, "L-1");
    LaundryScreen& s = open();
    ASSERT_TRUE(vm.orders().size() == 1);  // the board holds none of the old ones

    ModalPanel* history = s.openHistorySheet();
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->findChild<QWidget*>(QStringLiteral("laundryCompactCard-") + id("L-1")));
    auto* done = history->findChild<LaundryHistorySection*>("laundryHistoryCompleted");
    ASSERT_TRUE(done);
    // The first page is full but short of the 60 rows, and one more page brings the rest, after
    // which the button for more is hidden.
    EXPECT_EQ(done->model()->rowCount(), LaundryHistoryListModel::kPageSize);
    EXPECT_EQ(done->model()->orderAt(0).orderNumber, "H-059");
    EXPECT_FALSE(history->findChild<QWidget*>(QStringLiteral("laundryCompactCard-hH-059")));
    ASSERT_TRUE(done->loadMoreButton()->isVisibleTo(history));
    done->loadMoreButton()->click();
    EXPECT_EQ(done->model()->rowCount(), 60);
    EXPECT_EQ(done->model()->orderAt(59).orderNumber, "H-000");
    EXPECT_FALSE(done->loadMoreButton()->isVisibleTo(history));
    // The list is as tall as all its cards plus the frame at top and bottom, so it has no
    // scrolling of its own inside the sheet.
    EXPECT_EQ(done->list()->height(), done->list()->cardsHeight() + 2 * done->list()->frameWidth());
    auto* cancelled = history->findChild<LaundryHistorySection*>("laundryHistoryCancelled");
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->model()->orderAt(0).id, "gone");
    EXPECT_FALSE(cancelled->loadMoreButton()->isVisibleTo(history));

    // A click opens the order's menu; "View Details" opens its details.
    QCoreApplication::processEvents();
    MobileCardList* list = done->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    auto* menu = screen->findChild<QMenu*>("laundryOrderMenu-hH-059");
    ASSERT_TRUE(menu);
    QStringList entries;
    for (QAction* a : menu->actions()) entries << a->text();
    EXPECT_EQ(entries, (QStringList{"View Details", "Keep on Board", "Print Claim Stub", "Print Receipt"}));
    menu->findChild<QAction*>("laundryOrderMenu-details")->trigger();
    EXPECT_EQ(detailsOpened, QStringList{"hH-059"});
    menu->close();

    // Enter on the current card does the same; its print goes to the printer.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    menu = screen->findChild<QMenu*>("laundryOrderMenu-hH-058");
    ASSERT_TRUE(menu);
    menu->findChild<QAction*>("laundryOrderMenu-receipt")->trigger();
    EXPECT_EQ(messageBarText(), "Laundry receipt printed.");
    menu->close();

    // Without the operate key only the details are offered.
    clerk.revoked.insert(permission_keys::kOperateLaundry);
    EXPECT_EQ(s.orderMenuEntries(done->model()->orderAt(0)).size(), 1);
}

// A cancelled order with an open balance does not count as unpaid, so the tab starts empty.
TEST_F(LaundryScreenTest, TheTabsListUnpaidAndSayWhenEmpty) {
    order(service, 2, 100, 0, "L-1");
    setStatus("L-1", "cancelled");
    LaundryScreen& s = open(390);
    ASSERT_EQ(s.shownBody(), "tabs");
    ASSERT_TRUE(clickButton(&s, "laundryTab-unpaid"));
    QCoreApplication::processEvents();
    auto* empty = find<EmptyState>("laundryTabEmpty-unpaid");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->titleLabel()->text(), "No unpaid / partial orders");
    // Paid 99.98 of 100: the 0.02 still owed is enough to list the order under unpaid.
    order(service, 2, 100, 99.98, "L-2");
    vm.load();
    QCoreApplication::processEvents();
    EXPECT_TRUE(find(QStringLiteral("laundryCompactCard-") + id("L-2")));
}

// 45 is not one of the fixed choices, so the box shows the custom entry with the number in its
// field. A stored 0 is shown as Off.
TEST_F(LaundryScreenTest, BoardSettingsOpenOnTheStoredMinutes) {
    clerk.role = "manager";
    LaundrySmsSettings sms = laundry->getSmsSettings();
    sms.completedAutoRemoveMinutes = 45;
    laundry->saveSmsSettings(sms);
    LaundryScreen& s = open();
    ModalPanel* panel = s.openBoardSettings();
    ASSERT_TRUE(panel);
    auto* combo = panel->findChild<QComboBox*>("laundryAutoRemoveCombo");
    EXPECT_EQ(combo->currentText(), "Custom minutes");
    EXPECT_EQ(fieldEdit(panel, "laundryCustomMinutesField")->text(), "45");
    // Saving with the field empty must fall back to the stored 45, and not to 0, which would turn
    // the removal off.
    fieldEdit(panel, "laundryCustomMinutesField")->clear();
    ASSERT_TRUE(clickButton(panel, "laundryBoardSettingsSave"));
    EXPECT_EQ(savedMinutes, 45);

    sms.completedAutoRemoveMinutes = 0;
    laundry->saveSmsSettings(sms);
    vm.load();
    panel = s.openBoardSettings();
    EXPECT_EQ(panel->findChild<QComboBox*>("laundryAutoRemoveCombo")->currentText(), "Off");

    clerk.role = "cashier";
    // A cashier gets no panel even when it is opened directly, and the tools list leaves the
    // administrative entries out.
    EXPECT_FALSE(s.openBoardSettings());
    QStringList labels;
    for (const auto& e : s.toolEntries()) labels << e.label;
    for (const char* hidden : {"Services", "Supplies", "Board Settings", "SMS Settings", "Reset Laundry Setup"})
        EXPECT_FALSE(labels.contains(hidden)) << hidden;
}

// Goes through three outcomes on the same order: a print that works, a write that fails while
// connected, and a printer that cannot be reached.
TEST_F(LaundryScreenTest, PrintingReportsItsOutcome) {
    order(service, 2, 100, 0, "L-1");
    LaundryScreen& s = open();
    const QString o = id("L-1");
    ASSERT_TRUE(press(o, "print"));
    EXPECT_EQ(messageBarText(), "Laundry claim stub printed.");
    ASSERT_EQ(link.writes.size(), 1);
    link.writeSucceeds = false;
    // Clears the success message, so the next check cannot pass on old text. The host is attached
    // again so that the new message has a place to show.
    AppMessenger::reset();
    AppMessenger::attachHost(&host);
    ASSERT_TRUE(press(o, "print"));
    EXPECT_EQ(messageBarText(), "Unable to print. Please check printer connection.");
    // No printer that connects: the prompt, and "Set Up Printer" opens its screen.
    link.connected = false;
    link.nextConnect = LinkConnectOutcome::refused();
    ASSERT_TRUE(press(o, "print"));
    EXPECT_EQ(asked.last(), "Printer Setup");
    EXPECT_EQ(routes, QStringList{"/printer-setup"});
}

// Takes one register from closed to open and back. A refused entry must leave the shift as it was,
// which is why hasActiveShift() is checked after the refusals.
TEST_F(LaundryScreenTest, TheRegisterOpensCountsAndCloses) {
    LaundryScreen& s = open();
    ModalPanel* sheet = s.openRegisterSheet();
    ASSERT_TRUE(sheet);
    // Looks the label up on each call, so no pointer is kept across the sheet's updates.
    auto status = [&] { return sheet->findChild<QLabel*>("laundryRegisterStatus")->text(); };
    EXPECT_EQ(status(), "Register Closed");

    ASSERT_TRUE(clickButton(sheet, "laundryOpenRegisterButton"));
    ModalPanel* dialog = openPanel("laundryOpenRegister");
    ASSERT_TRUE(dialog);
    // A comma that does not group thousands makes the amount invalid; it is not read as 1.0 or 10.
    fieldEdit(dialog, "laundryOpeningCashField")->setText("1,0");
    ASSERT_TRUE(clickButton(dialog, "laundryOpenRegisterConfirm"));
    EXPECT_EQ(messageBarText(), "Enter a valid opening cash amount.");
    EXPECT_FALSE(shifts.hasActiveShift());
    // An empty opening amount is accepted and stored as 0.
    fieldEdit(dialog, "laundryOpeningCashField")->clear();
    ASSERT_TRUE(clickButton(dialog, "laundryOpenRegisterConfirm"));
    EXPECT_EQ(messageBarText(), "Register opened.");
    ASSERT_TRUE(shifts.hasActiveShift());
    EXPECT_EQ(shifts.activeShift()->openingCash, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(status(), "Register Open");
    EXPECT_EQ(sheet->findChild<QLabel*>("laundryRegisterLine-Opening Cash")->text(), "PHP 0.00");

    ASSERT_TRUE(clickButton(sheet, "laundryCashInButton"));
    dialog = openPanel("laundryCashMovement");
    ASSERT_TRUE(dialog);
    fieldEdit(dialog, "laundryCashAmountField")->setText("0");
    ASSERT_TRUE(clickButton(dialog, "laundryCashMovementConfirm"));
    EXPECT_EQ(messageBarText(), "Amount must be greater than zero.");

    ASSERT_TRUE(clickButton(sheet, "laundryCloseRegisterButton"));
    dialog = openPanel("laundryCloseRegister");
    ASSERT_TRUE(dialog);
    // No count was typed. Unlike the opening amount, an empty closing amount is refused instead of
    // being taken as 0, so the shift stays open until the 0 is typed below.
    ASSERT_TRUE(clickButton(dialog, "laundryCloseRegisterConfirm"));
    EXPECT_EQ(messageBarText(), "Closing cash cannot be negative.");
    EXPECT_TRUE(shifts.hasActiveShift());

    ASSERT_TRUE(clickButton(sheet, "laundryCloseRegisterButton"));
    dialog = openPanel("laundryCloseRegister");
    fieldEdit(dialog, "laundryActualCashField")->setText("0");
    ASSERT_TRUE(clickButton(dialog, "laundryCloseRegisterConfirm"));
    EXPECT_EQ(messageBarText(), "Register closed.");
    QCoreApplication::processEvents();
    EXPECT_EQ(status(), "Register Closed");

    // With nobody signed in "Open Register" opens nothing.
    user.reset();
    ASSERT_TRUE(clickButton(sheet, "laundryOpenRegisterButton"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(openPanel("laundryOpenRegister"));
}

TEST_F(LaundryScreenTest, AFailedLoadShowsAnErrorWithARetry) {
    order(service, 2, 100, 0, "L-1");
    // Renaming a table that the load reads makes the load fail. Renaming it back later lets the
    // retry button succeed on the same screen.
    sql().exec("ALTER TABLE laundry_supply_logs RENAME TO laundry_supply_logs_gone");
    LaundryScreen& s = open();
    EXPECT_EQ(s.shownBody(), "error");
    // The dashboard says so instead of waiting for ever.
    ModalPanel* dash = s.openDashboardSheet();
    ASSERT_TRUE(dash);
    EXPECT_TRUE(dash->findChild<QWidget*>("laundryDashboardError"));
    EXPECT_FALSE(dash->findChild<QWidget*>("laundryDashboardProgress"));
    dash->reject();

    sql().exec("ALTER TABLE laundry_supply_logs_gone RENAME TO laundry_supply_logs");
    ASSERT_TRUE(clickButton(&s, "laundryRetryButton"));
    EXPECT_EQ(s.shownBody(), "board");
    dash = s.openDashboardSheet();
    EXPECT_TRUE(dash->findChild<QWidget*>("laundryDashboardTiles"));
}

// Each stage column is one painted list: a card per order of the stage in the
// board's order (newest first), every text of the card from its model, and
// no widget per card. Its buttons run from a click and, through the card's
// menu, from the keyboard.
TEST_F(LaundryScreenTest, EachStageIsOnePaintedListOfItsCards) {
    order(service, 2, 100, 40, "L-1");
    order(service, 3, 150, 150, "L-2");
    // Both creation times are set by hand, L-2 half an hour later, so that newest first puts it at
    // row 0 whatever time the orders were stored.
    sql().exec("UPDATE laundry_orders SET notes = 'Handle with care', created_at = '2026-03-02T09:00:00.000' "
               "WHERE order_number = 'L-1'");
    sql().exec("UPDATE laundry_orders SET contact_number = '', created_at = '2026-03-02T09:30:00.000' "
               "WHERE order_number = 'L-2'");
    LaundryScreen& s = open();
    LaundryStageList* fresh = s.stageList("new");
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->stageModel()->rowCount(), 2);
    EXPECT_EQ(fresh->stageModel()->cardAt(0).order.orderNumber, "L-2");
    EXPECT_EQ(fresh->stageModel()->cardAt(1).order.orderNumber, "L-1");
    EXPECT_EQ(find<QLabel>("laundryColumnCount-new")->text(), "2");
    EXPECT_EQ(card(id("L-1"))->texts(),
              (QStringList{"L-1", "New", "Bea", "09170000000", "Wash s1", "Kilos: 2 \u2022 PHP 100.00", "Partial",
                           "Balance PHP 60.00", "Store Drop-off", "Note: Handle with care", "Start Washing",
                           "Pay Now / Settle Payment", "Cancel", "Print Stub", "Details"}));
    EXPECT_EQ(card(id("L-2"))->texts(),
              (QStringList{"L-2", "New", "Bea", "Wash s1", "Kilos: 3 \u2022 PHP 150.00", "Paid", "Store Drop-off",
                           "Start Washing", "Cancel", "Print Stub", "Details"}));
    EXPECT_EQ(fresh->stageModel()->index(1).data(LaundryStageModel::TextsRole).toStringList(),
              card(id("L-1"))->texts());
    // The buttons are painted, so no button widget of the old kind of name may exist under the
    // screen.
    EXPECT_TRUE(screen->findChildren<AppButton*>(QRegularExpression("^laundry(Stage|Cancel|Print|Details)")).isEmpty());
    for (const char* stage : {"washing", "drying", "folding", "ready", "completed"})
        EXPECT_FALSE(s.stageList(stage)) << stage;

    // The keyboard: Enter on the current card opens its buttons as a menu.
    const QString second = id("L-2");
    // Key events go to the list, and Enter acts on its current row, so the focus and the row are
    // set first.
    fresh->setFocus();
    fresh->setCurrentIndex(fresh->stageModel()->index(0));
    QTest::keyClick(fresh, Qt::Key_Return);
    auto* menu = screen->findChild<QMenu*>(QStringLiteral("laundryCardMenu-") + second);
    ASSERT_TRUE(menu);
    QStringList entries;
    for (QAction* a : menu->actions()) entries << a->text();
    EXPECT_EQ(entries, (QStringList{"Start Washing", "Cancel", "Print Stub", "Details"}));
    menu->findChild<QAction*>("laundryCardAction-details")->trigger();
    EXPECT_EQ(detailsOpened, QStringList{second});
    menu->close();
    // Row 0 is still L-2, as viewing its details moved nothing. The stage entry then runs the same
    // move as the painted button.
    menu = fresh->openActionMenu(0);
    menu->findChild<QAction*>("laundryCardAction-stage")->trigger();
    EXPECT_EQ(messageBarText(), "Order moved to Washing.");
    EXPECT_EQ(stageOf(second), "washing");

    // A click on a card's body, away from its buttons, runs nothing.
    LaundryStageList* washing = s.stageList("washing");
    ASSERT_TRUE(washing);
    const QRect body = washing->visualRect(washing->stageModel()->index(0));
    // 12 pixels in from the card's corner is on the card but clear of its buttons.
    QTest::mouseClick(washing->viewport(), Qt::LeftButton, {}, body.topLeft() + QPoint(12, 12));
    EXPECT_EQ(stageOf(second), "washing");
}

// With a worker database the screen shows at once and the board is read on
// a worker: built once for the load, and a screen closed before the answer
// drops it.
TEST_F(LaundryScreenTest, TheBoardLoadsOnAWorkerAndAClosedScreenDropsIt) {
    order(service, 2, 100, 100, "L-1");
    vm.setWorkerDatabase(db.databasePath());
    LaundryScreen& s = open();
    EXPECT_EQ(s.shownBody(), "loading");  // nothing was read on this thread
    EXPECT_TRUE(vm.orders().isEmpty());
    const int builds = s.buildCount();
    ASSERT_TRUE(waitUntil([&] { return s.shownBody() == "board"; }));
    EXPECT_EQ(stageOf(id("L-1")), "new");
    // Gives a second, unwanted build the chance to happen before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(s.buildCount(), builds + 1);
    EXPECT_FALSE(vm.isLoading());

    // A second screen asks and is closed before the answer: the view model
    // keeps what it had and is not left loading.
    order(service, 3, 150, 150, "L-2");
    delete screen;
    // Set to null so that TearDown() does not delete the screen a second time.
    screen = nullptr;
    LaundryScreen::Dependencies deps;
    deps.laundry = &vm;
    auto* closing = new LaundryScreen(std::move(deps));
    closing->reload();
    // Deleted right after asking and before any events run, so the answer cannot have been
    // delivered yet.
    delete closing;
    // First the worker finishes, then the event loop delivers whatever it posted. Only after both
    // does a dropped answer show.
    workerPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(vm.isLoading());
    // Two orders are stored by now. Still having one shows that the late answer was not taken
    // over.
    EXPECT_EQ(vm.orders().size(), 1);
}

// Starts from the light theme, so that the change to dark is a real one whatever theme was set
// before.
TEST_F(LaundryScreenTest, ASwitchOfThemeRecoloursTheColumnsTheirCountsAndTheCards) {
    ThemeScope theme(false);
    order(service, 2, 100, 100, "L-1");
    sql().exec("UPDATE laundry_orders SET status = 'washing'");
    open();
    // Finds the widgets again on each call, since a change of theme may replace them. A failed
    // ASSERT inside leaves only this lambda, not the test.
    auto expect = [&](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        auto* count = find<QLabel>("laundryColumnCount-washing");
        auto* column = find<QWidget>("laundryColumn-washing");
        ASSERT_NE(count, nullptr);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(count->text(), "1");
        EXPECT_EQ(textColorOf(*count), AppTheme::statusTextColor(t, StatusTone::primary));
        // Samples a painted pixel near the column's top edge, so the check covers what is really
        // drawn and not just the palette. The comparison allows a small difference in colour.
        const QColor inside = shownPixel(*column, QPoint(column->width() / 2, 4));
        EXPECT_TRUE(nearColor(inside, t.card)) << inside.name().toStdString();
        const auto shown = card(id("L-1"));
        ASSERT_TRUE(shown);
        // The card holds a tone and not a colour, so this value is the same in both themes and the
        // colour is chosen when painting.
        EXPECT_EQ(shown->stageTone, StatusTone::primary);
    };
    expect(false);
    applyTheme(true);
    QCoreApplication::processEvents();
    expect(true);
}

// The wide board takes the money: an owing order's card offers "Pay Now /
// Settle Payment", and "To Complete" on it offers to settle first. A payment
// in full completes the order (its sale is stored then); a part payment
// leaves it ready, owing the rest. Paid in cash, the dialog shows what was
// received and the change.
TEST_F(LaundryScreenTest, TheWideCardTakesThePaymentAndCompletingOffersToSettleFirst) {
    order(service, 2, 690, 0, "L-1");
    order(service, 2, 100, 100, "L-2");
    order(service, 2, 300, 0, "L-3");
    for (const char* number : {"L-1", "L-2", "L-3"}) setStatus(number, "ready");
    LaundryScreen& s = open(1366);
    ASSERT_EQ(s.shownBody(), "board");
    const QString owing = id("L-1");
    EXPECT_EQ(buttonLabel(owing, "pay"), "Pay Now / Settle Payment");
    EXPECT_EQ(buttonLabel(id("L-2"), "pay"), QString());  // paid: nothing to settle

    // From the card: the dialog with the cash received and the change.
    ASSERT_TRUE(press(owing, "pay"));
    auto* dialog = openSettleDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->amountField()->text(), "690.00");
    ASSERT_TRUE(dialog->payment().takesCash());
    EXPECT_TRUE(dialog->cashField()->isVisibleTo(dialog));
    // 1000 received for 690 gives 310 in change. Closing the panel without confirming must store
    // nothing.
    dialog->cashField()->setText("1000");
    EXPECT_EQ(dialog->changeLabel()->text(), "PHP 310.00");
    auto* panel = ModalPanel::enclosing(dialog);
    ASSERT_TRUE(panel);
    panel->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(laundry->getOrder(owing)->paidAmount, 0);

    // "To Complete" on the unpaid order: "Settle Payment", paid in full, completes it.
    answer = 2;
    ASSERT_TRUE(press(owing, "stage"));
    EXPECT_EQ(asked, QStringList{"Unpaid Balance"});
    dialog = openSettleDialog();
    ASSERT_TRUE(dialog);
    // 500 does not cover 690. The change is shown as 0 and not as a negative amount, and confirm()
    // refuses. 700 covers it and leaves 10.
    dialog->cashField()->setText("500");
    EXPECT_EQ(dialog->changeLabel()->text(), "PHP 0.00");
    EXPECT_FALSE(dialog->confirm());  // less cash than the payment
    EXPECT_EQ(messageBarText(), "Cash received is less than the paid amount.");
    dialog->cashField()->setText("700");
    EXPECT_EQ(dialog->changeLabel()->text(), "PHP 10.00");
    EXPECT_TRUE(dialog->confirm());
    // The order is completed after the payment is confirmed, so pending events are run before the
    // stored status is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(laundry->getOrder(owing)->status, "completed");
    EXPECT_EQ(laundry->getOrder(owing)->paymentStatus, "paid");
    EXPECT_EQ(messageBarText(), "Laundry order completed.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
    EXPECT_DOUBLE_EQ(number("SELECT grand_total FROM transactions"), 690);

    // A part payment leaves the order ready.
    const QString part = id("L-3");
    ASSERT_TRUE(press(part, "stage"));
    dialog = openSettleDialog();
    ASSERT_TRUE(dialog);
    // Pays 100 of the 300. The cash field is left alone, which confirm() accepts. The order owes
    // 200 and is not completed, as only a full payment carries the move on.
    dialog->amountField()->setText("100");
    EXPECT_TRUE(dialog->confirm());
    QCoreApplication::processEvents();
    EXPECT_EQ(laundry->getOrder(part)->status, "ready");
    EXPECT_DOUBLE_EQ(laundry->getOrder(part)->balance, 200);
    // "Complete Anyway" still completes it owing, with no sale yet.
    answer = 1;
    ASSERT_TRUE(press(part, "stage"));
    EXPECT_EQ(laundry->getOrder(part)->status, "completed");
    // Still the one sale from L-1: an order completed while it owes money stores none at that
    // point.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
}

// Without an ESC/POS printer ("System Printer Mode") the claim stub prints
// through the system print dialog; closing the dialog prints nothing and says
// nothing.
TEST_F(LaundryScreenTest, WithoutAThermalPrinterTheStubPrintsThroughTheSystemDialog) {
    order(service, 2, 100, 0, "L-1");
    // Both changes come before open(): no address means no thermal printer, and useOffice hands
    // the system print dialog to the screen.
    store.printerMacAddress.clear();
    useOffice = true;
    open();
    const QString o = id("L-1");
    ASSERT_TRUE(press(o, "print"));
    EXPECT_EQ(office.jobNames, QStringList{"laundry_claim_stub_L-1.pdf"});
    EXPECT_EQ(office.pageCounts, QList<int>{1});
    EXPECT_EQ(messageBarText(), "Laundry claim stub printed.");
    // With the system dialog available, the question about setting up a printer must not appear,
    // and nothing may be written to the thermal link.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(link.writes.isEmpty());
    EXPECT_EQ(buttonLabel(o, "print"), "Print Stub");

    // Removes the success message of the first print, so that the missing bar below shows the
    // closed dialog reported nothing.
    AppMessenger::reset();
    AppMessenger::attachHost(&host);
    office.answer = false;
    ASSERT_TRUE(press(o, "print"));
    // The second job did reach the print dialog. It was the answer false that ended it, not an
    // earlier refusal.
    EXPECT_EQ(office.jobNames.size(), 2);
    EXPECT_FALSE(AppMessenger::currentBar());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(routes.isEmpty());
}

// At 1024 wide the last columns lie past the right edge: a bar at the top of
// the board scrolls across as the one at its bottom does, and a move brings
// the column the order went to into view. No dashboard tile cuts its label.
TEST_F(LaundryScreenTest, TheBoardScrollsAcrossFromItsTopAndNoTileCutsItsLabel) {
    ThemeScope theme(false);  // the sheet's type sizes, as users see them
    order(service, 2, 100, 100, "L-1");
    setStatus("L-1", "ready");
    LaundryScreen& s = open(1024);
    ASSERT_EQ(s.shownBody(), "board");
    QCoreApplication::processEvents();
    auto* top = find<QScrollBar>("laundryStageBoardTopBar");
    auto* board = find<QScrollArea>("laundryStageBoard");
    ASSERT_TRUE(top);
    ASSERT_TRUE(board);
    QScrollBar* bottom = board->horizontalScrollBar();
    // Without anything to scroll, the checks below would pass without showing anything.
    ASSERT_GT(bottom->maximum(), 0);
    EXPECT_FALSE(top->isHidden());
    EXPECT_EQ(top->maximum(), bottom->maximum());
    EXPECT_LT(top->mapTo(screen, QPoint()).y(), board->mapTo(screen, QPoint()).y());
    top->setValue(top->maximum());
    EXPECT_EQ(bottom->value(), bottom->maximum());
    QWidget* ready = find("laundryColumn-ready");
    ASSERT_TRUE(ready);
    // The column and the viewport are both mapped to the screen's coordinates so they can be
    // compared. The whole column has to fit, not just an edge of it.
    const QRect inView(board->viewport()->mapTo(screen, QPoint()), board->viewport()->size());
    EXPECT_TRUE(inView.contains(QRect(ready->mapTo(screen, QPoint()), ready->size())));
    bottom->setValue(0);
    EXPECT_EQ(top->value(), 0);
    // A move brings the column the order went to into view.
    order(service, 2, 100, 100, "L-2");
    // Placed in drying, so that folding is the next stage and the move below takes no step through
    // washing.
    setStatus("L-2", "drying");
    vm.load();
    QCoreApplication::processEvents();
    // Goes back to the left edge, where folding is out of view. The assertion below confirms it,
    // so that only the move can bring the column in.
    bottom->setValue(0);
    QWidget* folding = find("laundryColumn-folding");
    ASSERT_TRUE(folding);
    auto shows = [&](QWidget* column) {
        // Worked out on every call, because scrolling changes where the column lies.
        const QRect view(board->viewport()->mapTo(screen, QPoint()), board->viewport()->size());
        return view.contains(QRect(column->mapTo(screen, QPoint()), column->size()));
    };
    ASSERT_FALSE(shows(folding));
    s.moveOrder(*laundry->getOrder(id("L-2")), "folding");
    EXPECT_EQ(stageOf(id("L-2")), "folding");
    EXPECT_TRUE(shows(folding));
    EXPECT_EQ(top->value(), bottom->value());

    ModalPanel* dash = s.openDashboardSheet();
    ASSERT_TRUE(dash);
    QCoreApplication::processEvents();
    const auto tiles = dash->findChildren<QWidget*>("laundryMetricTile");
    // Fixes the number of tiles, so the loop below cannot pass by finding none.
    ASSERT_EQ(tiles.size(), 9);
    for (QWidget* tile : tiles)
        for (auto* label : tile->findChildren<ElidedLabel*>())
            EXPECT_FALSE(label->isElided()) << label->text().toStdString();
    dash->reject();
}
