#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "presentation/screens/kitchen/kitchen_display_screen.h"
#include "presentation/screens/kitchen/order_display_screen.h"
#include "repositories/transaction_repository.h"
#include "services/local_host_control.h"
#include "services/thermal_printer_service.h"
#include "support/event_loop.h"
#include "support/fake_printing.h"
#include "support/fake_video_player.h"
#include "support/settings_env.h"
#include "support/table_rows.h"
#include "support/theme_scope.h"
#include "app/quorvel_pos_app.h"
#include "utils/app_error.h"
#include "utils/app_theme.h"
#include "viewmodels/kitchen_order_rules.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"

using namespace qpos;
using qpos::test::waitUntil;

namespace {

// A kitchen terminal over a fresh database: the kitchen display on, the
// kitchen view model without timers (the test runs its ticks), the clock
// fixed at 2025-02-03 09:05.
struct KitchenScreens {
    // The kitchen view model gets its settings through a callback that reads the repository
    // afresh, so edits made later by change() reach it without building it again. The transaction
    // repository has to be created first because it is dereferenced for the view model.
    KitchenScreens() {
        StoreSettings s = env.repository.getSettings();
        s.enableKitchenDisplay = true;
        s.storeName = "Kape Uno";
        env.repository.saveSettings(s);
        // Reloads after the save, so that the settings view model starts with the kitchen display
        // on.
        settings.loadSettings();
        transactions = std::make_unique<TransactionRepository>(
            TransactionRepository::Dependencies{.db = env.db(), .clock = &env.clock});
        kitchen = std::make_unique<KitchenViewModel>(
            KitchenViewModel::Dependencies{.transactions = *transactions,
                                           .settings = [this] { return env.repository.getSettings(); },
                                           .clock = env.clock,
                                           .timers = false});
    }
    // Edits a copy of the stored settings, saves it and reloads. Both steps matter: the kitchen
    // view model reads the repository, while the screens are given the settings view model, which
    // would otherwise keep its old values.
    void change(const std::function<void(StoreSettings&)>& edit) {
        StoreSettings s = env.repository.getSettings();
        edit(s);
        env.repository.saveSettings(s);
        settings.loadSettings();
    }
    // Writes a completed sale directly to the tables, so a view model learns of it only at the
    // next load(). The creation time is counted back from the fixed clock: the default 2 minutes
    // gives 09:03, and 20 minutes gives 08:45.
    void sale(const QString& id, const QString& status, const QString& notes = {}, const QStringList& items = {},
              int minutesAgo = 2) {
        test::insertRow(env.sql(), "transactions",
                        {{"id", id},
                         {"invoice_number", "SI-2025-" + id},
                         {"cashier_name", "Carla"},
                         {"status", "completed"},
                         {"kitchen_status", status},
                         {"notes", notes.isEmpty() ? QVariant() : QVariant(notes)},
                         {"created_at", isoTimestamp(env.clock.nowDateTime().addSecs(-60 * minutesAgo))},
                         {"sync_status", "local"}});
        // Numbers the items within the sale to give each row its own id: seven items of "big"
        // become "big1" to "big7".
        int n = 0;
        for (const QString& name : items)
            test::insertRow(
                env.sql(), "transaction_items",
                {{"id", id + QString::number(++n)}, {"transaction_id", id}, {"product_name", name}, {"quantity", 1.0}});
    }
    // Runs the event loop until the load ends, then delivers the signals it queued. ASSERT_TRUE
    // leaves only this helper when it fails, so the calling test carries on after a timeout.
    void load() {
        QFuture<void> f = kitchen->loadOrders(true);
        ASSERT_TRUE(waitUntil([&] { return f.isFinished(); }));
        test::drainQueuedCalls();
    }
    // Builds the board with callbacks that record what it does, and returns it with its first
    // update done. The fixture owns the screen, so a second call destroys the earlier one and
    // leaves old references dangling. Orders loaded before this call count as already present.
    KitchenDisplayScreen& openKitchen() {
        KitchenDisplayScreen::Dependencies deps;
        deps.kitchen = kitchen.get();
        deps.settings = &settings;
        deps.printer = &printer;
        deps.playSound = [this](KitchenSound s) { sounds << (s == KitchenSound::alert ? "alert" : "click"); };
        deps.notify = [this](const QString& m) { messages << m; };
        // Answers a prompt at once with the preset choice, so no dialog blocks the test, and keeps
        // the title for checking.
        deps.ask = [this](QWidget*, const QString& title, const QString&, const QStringList&) {
            asked << title;
            return answer;
        };
        deps.openRoute = [this](const QString& r) { routes << r; };
        // Elapsed times and countdowns follow the fixture's clock, not the real one.
        deps.now = [this] { return env.clock.nowDateTime(); };
        kds = std::make_unique<KitchenDisplayScreen>(std::move(deps));
        kds->resize(1366, 768);
        kds->flush();
        test::drainQueuedCalls();
        return *kds;
    }
    // Lists the order ids of a column's cards in display order. The result is empty both for a
    // column without cards and for a column that is not on the board, so check column() where the
    // difference matters.
    QStringList cardIds(const QString& stage) {
        QStringList out;
        if (KdsStageColumn* c = kds->column(stage))
            for (KdsOrderCard* card : c->cards()) out << card->order().transaction.id;
        return out;
    }
    // Lets a change reach the widgets: queued signals are delivered first, flush() applies the
    // update they ask for, and the second drain delivers what the flush itself queued. The screen
    // must be open, because kds is dereferenced.
    void settle() {
        test::drainQueuedCalls();
        kds->flush();
        test::drainQueuedCalls();
    }

    // The order of these members matters. The settings and printer initialisers use env, host and
    // link, which must therefore come before them, and the reverse order of destruction removes
    // the screen before the view models and printer it points to.
    test::SettingsEnv env;
    NoLocalHostControl host;
    SettingsViewModel settings{env.repository, host};
    std::unique_ptr<TransactionRepository> transactions;
    std::unique_ptr<KitchenViewModel> kitchen;
    test::FakePrinterLink link;
    BluetoothPrinterService printer{{link}};
    std::unique_ptr<KitchenDisplayScreen> kds;
    QStringList sounds, messages, asked, routes;
    int answer = 0;
};

}  // namespace

// Four orders meet three filters. The stage filter changes which columns exist, while station and
// priority leave the columns in place and remove cards from them.
TEST(KitchenDisplayScreen, TheStageFilterChoosesTheColumnsAndTheOthersFilterTheCards) {
    KitchenScreens f;
    f.sale("ribs", "new", {}, {"Barbecue Ribs"});
    f.sale("vip", "ready", "VIP rush", {"Iced Coffee"});
    f.sale("rush", "ready", "rush please", {"Bar Nuts"});
    f.sale("odd", "cooking", {}, {"Soup"}, 20);
    f.load();
    auto& screen = f.openKitchen();
    EXPECT_EQ(screen.columns().size(), 4);
    EXPECT_EQ(screen.findChild<QLabel*>("kdsMetricActiveValue")->text(), "4");  // odd counts, in no column
    // Only "odd" is late: it is 20 minutes old and the other three are 2 minutes old.
    EXPECT_EQ(screen.findChild<QLabel*>("kdsMetricOverdueValue")->text(), "1");

    f.kitchen->setStatusFilter("ready");
    f.settle();
    ASSERT_EQ(screen.columns().size(), 1);
    EXPECT_EQ(screen.columns().first()->key(), "ready");
    EXPECT_EQ(screen.findChild<QLabel*>("kdsMetricActiveValue")->text(), "4");  // counts cover every stage
    f.kitchen->setStatusFilter("All");
    f.settle();

    screen.findChild<QComboBox*>("kdsStationFilter")->setCurrentText("Bar");
    // Setting the text from code does not emit textActivated, which Qt keeps for a choice made by
    // the user, so the signal is sent by hand.
    emit screen.findChild<QComboBox*>("kdsStationFilter")->textActivated("Bar");
    f.settle();
    // "Barbecue Ribs" passes the Bar station just as "Bar Nuts" does, while the "Iced Coffee" of
    // the "vip" order does not.
    EXPECT_EQ(f.cardIds("new"), QStringList({"ribs"}));
    EXPECT_EQ(f.cardIds("ready"), QStringList({"rush"}));
    // The station goes back to all first, so that priority alone decides what is left.
    screen.setStationFilter("All Stations");
    screen.setPriorityFilter("Rush");
    f.settle();
    EXPECT_EQ(f.cardIds("ready"), QStringList({"rush"}));  // "vip" wins over "rush"
    EXPECT_TRUE(f.cardIds("new").isEmpty());
    // A column emptied by a filter stays on the board and shows a placeholder label.
    EXPECT_TRUE(screen.findChild<QLabel*>("kdsEmpty_new"));
}

// A joined kitchen whose host refuses its session (a restart lost it, or it
// ended there) says so on the board and asks for a sign-in, instead of
// showing an empty kitchen; a host that answers again brings the orders back.
TEST(KitchenDisplayScreen, ARefusedHostSessionSaysSoAndAsksForASignIn) {
    KitchenScreens f;
    // Makes this terminal a client: it takes orders from a host on the network and is not a host
    // itself.
    f.change([](StoreSettings& s) {
        s.kdsConnectionMode = QStringLiteral("local_network");
        s.kdsLocalHostEnabled = false;
        s.kdsHostIp = QStringLiteral("192.168.1.10");
    });
    // The fetch callback captures this by reference, so changing it later changes how the host
    // answers the next fetch: an error while it is set, one order once it is empty.
    std::optional<AppError> refusal = AppError::http(QStringLiteral("Unauthorized"), 401);
    int fetches = 0;
    KitchenViewModel::Remote remote;
    remote.fetchOrders = [&](const QString&, int) {
        ++fetches;
        if (refusal) return QtFuture::makeExceptionalFuture<QList<TransactionBundle>>(std::make_exception_ptr(*refusal));
        TransactionBundle b;
        b.transaction.id = QStringLiteral("h1");
        b.transaction.kitchenStatus = QStringLiteral("new");
        b.transaction.createdAt = QStringLiteral("2025-02-03T09:00:00.000");
        return QtFuture::makeReadyFuture(QList<TransactionBundle>{b});
    };
    // Replaces the fixture's view model before a screen is built, since a screen keeps a plain
    // pointer to the one it was given.
    f.kitchen = std::make_unique<KitchenViewModel>(
        KitchenViewModel::Dependencies{.transactions = *f.transactions,
                                       .settings = [&f] { return f.env.repository.getSettings(); },
                                       .remote = remote,
                                       .clock = f.env.clock,
                                       .timers = false});
    f.load();
    int signOuts = 0;
    KitchenDisplayScreen::Dependencies deps;
    deps.kitchen = f.kitchen.get();
    deps.settings = &f.settings;
    deps.printer = &f.printer;
    deps.playSound = [](KitchenSound) {};
    deps.notify = [](const QString&) {};
    deps.now = [&f] { return f.env.clock.nowDateTime(); };
    // Counts sign-in requests. The fixture's openKitchen() sets no logout callback, which is why
    // this test wires its own screen.
    deps.logout = [&] { ++signOuts; };
    KitchenDisplayScreen screen(std::move(deps));
    screen.resize(1366, 768);
    // The screen has to be shown, because isVisible() on the sign-in button is false while a
    // parent is hidden.
    screen.show();
    screen.flush();
    test::drainQueuedCalls();

    EXPECT_TRUE(f.kitchen->sessionRefused());
    auto* problem = screen.findChild<QLabel*>("kdsHostProblemText");
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem->text(), KitchenDisplayScreen::kSessionRefusedText);
    auto* signIn = screen.findChild<QPushButton*>("kdsSignIn");
    ASSERT_NE(signIn, nullptr);
    EXPECT_TRUE(signIn->isVisible());
    // "Refresh" asks again and keeps saying so while the host refuses.
    const int before = fetches;
    screen.findChild<QPushButton*>("kdsRefresh")->click();
    // The click hands back no future to wait on, so the end of the fetch is read from the view
    // model's loading flag.
    ASSERT_TRUE(waitUntil([&] { return !f.kitchen->isLoading(); }));
    screen.flush();
    // Asks only for more fetches than before, so the test does not depend on how many one refresh
    // makes.
    EXPECT_GT(fetches, before);
    ASSERT_NE(screen.findChild<QLabel*>("kdsHostProblemText"), nullptr);
    // The button is looked up again instead of using signIn, as the refresh may have rebuilt the
    // notice and deleted the earlier button.
    QTest::mouseClick(screen.findChild<QPushButton*>("kdsSignIn"), Qt::LeftButton);
    EXPECT_EQ(signOuts, 1);

    // A host that cannot be reached is not a sign-in matter.
    refusal = AppError::transport(AppError::Transport::ConnectionRefused, QStringLiteral("refused"));
    f.load();
    screen.flush();
    // A transport error replaces the 401 state: the notice stays with another text, and the
    // sign-in button is gone from the widget tree, not merely hidden.
    EXPECT_FALSE(f.kitchen->sessionRefused());
    EXPECT_EQ(screen.findChild<QLabel*>("kdsHostProblemText")->text(), KitchenViewModel::kHostUnreachable);
    EXPECT_EQ(screen.findChild<QPushButton*>("kdsSignIn"), nullptr);

    // With no error set, the host returns its single order "h1", so the notice disappears and the
    // active count becomes 1.
    refusal.reset();
    f.load();
    screen.flush();
    EXPECT_EQ(screen.findChild<QLabel*>("kdsHostProblemText"), nullptr);
    EXPECT_EQ(screen.findChild<QLabel*>("kdsMetricActiveValue")->text(), "1");
}

// Moves orders in both ways the board offers, by dropping a card on a column and by its advance
// button, and checks the message and the sound of each.
TEST(KitchenDisplayScreen, DropsMoveOrdersAndOnlyAMoveToReadyClicks) {
    KitchenScreens f;
    f.sale("r1", "ready");
    f.sale("p1", "preparing");
    f.load();
    auto& screen = f.openKitchen();
    EXPECT_FALSE(screen.column("ready")->dropOrder("r1"));  // its own column
    // Delivers anything a rejected drop might have queued, so that the empty message list below
    // means something.
    test::drainQueuedCalls();
    EXPECT_TRUE(f.messages.isEmpty());

    // An order may go backwards, here from ready to new. That move is announced in a message but
    // makes no sound.
    EXPECT_TRUE(screen.column("new")->dropOrder("r1"));
    ASSERT_TRUE(waitUntil([&] { return f.messages.contains("Order moved to New."); }));
    EXPECT_TRUE(f.sounds.isEmpty());
    f.settle();
    EXPECT_EQ(f.cardIds("new"), QStringList({"r1"}));

    auto* advance = screen.findChild<QPushButton*>("kdsAdvance_p1");
    ASSERT_NE(advance, nullptr);
    // The button names the stage the order goes to, not the one it is in: a preparing card says
    // "Ready".
    EXPECT_EQ(advance->text(), "Ready");
    advance->click();
    ASSERT_TRUE(waitUntil([&] { return f.messages.contains("Order moved to Ready."); }));
    // The list covers both moves, so the single click belongs to the move to ready.
    EXPECT_EQ(f.sounds, QStringList({"click"}));
}

// Runs once with the new-order sound on and once with it off. The setting governs the message as
// well as the sound.
TEST(KitchenDisplayScreen, NewOrdersAreAnnouncedOnceWithOneSound) {
    for (bool sound : {true, false}) {
        KitchenScreens f;
        if (!sound) f.change([](StoreSettings& s) { s.kdsNewOrderSound = false; });
        f.sale("a", "new");
        f.load();
        f.openKitchen();
        test::drainQueuedCalls();
        EXPECT_TRUE(f.sounds.isEmpty());  // present at opening
        // Three orders arrive in a single load, which must give one alert and one message with the
        // count 3, not three of each.
        f.sale("b", "new");
        f.sale("c", "new");
        f.sale("d", "new");
        f.load();
        f.settle();
        if (sound) {
            EXPECT_EQ(f.sounds, QStringList({"alert"}));
            EXPECT_EQ(f.messages, QStringList({"3 new kitchen orders received."}));
        } else {
            EXPECT_TRUE(f.sounds.isEmpty());
            EXPECT_TRUE(f.messages.isEmpty());
            // The three orders were noted as seen while the setting was off, so turning it on must
            // not announce them late.
            f.change([](StoreSettings& s) { s.kdsNewOrderSound = true; });
            f.settle();
            EXPECT_TRUE(f.messages.isEmpty());  // seen stays seen
        }
    }
}

TEST(KitchenDisplayScreen, CardsShowFiveItemsAndCompletedCardsCannotAdvance) {
    KitchenScreens f;
    // Seven items against a limit of five lines leave 7 - 5 = 2 for the closing "+2 more items"
    // line.
    f.sale("big", "new", {}, {"A", "B", "C", "D", "E", "F", "G"});
    f.load();
    auto& screen = f.openKitchen();
    auto* card = screen.findChild<KdsOrderCard*>("kdsOrderCard_big");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->property("itemLines").toStringList(),
              QStringList({"1x A", "1x B", "1x C", "1x D", "1x E", "+2 more items"}));
    EXPECT_EQ(card->elapsedText(), "2m");
    TransactionBundle done = card->order();
    done.transaction.kitchenStatus = "completed";
    // Builds a card directly from a copy of the order marked completed. It keeps its view button
    // but has no advance button, and it lists three items, so the last line counts 7 - 3 = 4 more.
    KdsOrderCard completed(done, {[] {}, [] {}, {}}, true, f.env.clock.nowDateTime());
    EXPECT_EQ(completed.findChild<QPushButton*>("kdsAdvance_big"), nullptr);
    EXPECT_NE(completed.findChild<QPushButton*>("kdsView_big"), nullptr);
    EXPECT_EQ(completed.property("itemLines").toStringList().last(), "+4 more items");
}

TEST(KitchenDisplayScreen, TheCountdownRetextsOnlyTheCardsThatChanged) {
    KitchenScreens f;
    // Orders o0 to o4 are ready and the other 45 are new, so exactly five cards carry a countdown.
    for (int i = 0; i < 50; ++i) f.sale(QStringLiteral("o%1").arg(i), i < 5 ? "ready" : "new");
    f.load();
    auto& screen = f.openKitchen();
    // Both counters are read after opening, so that the checks measure the tick alone.
    const int builds = screen.boardBuilds();
    const int refreshes = screen.cardRefreshes();
    f.env.clock.advance(std::chrono::seconds(1));
    // The view model was made without timers, so the tick is called by hand. One second takes the
    // new cards from 120 to 121 seconds of age, which still reads "2m", so their text need not
    // change.
    f.kitchen->countdownTick();
    test::drainQueuedCalls();
    EXPECT_EQ(screen.boardBuilds(), builds);
    EXPECT_EQ(screen.cardRefreshes(), refreshes + 5);  // the ready cards' countdowns
    // The order was created two minutes ago yet still has 9 seconds left, so the countdown does
    // not run from the creation time.
    EXPECT_EQ(screen.findChild<QLabel*>("kdsCountdown_o0")->text(), "Completes in 9s");
}

TEST(KitchenDisplayScreen, PrintingATicketPromptsForAPrinterOrReportsTheOutcome) {
    // Each case sets the stored printer address, whether the link accepts the write and the answer
    // to a prompt, followed by the prompts, routes and messages expected in return.
    struct Case {
        const char* what;
        const char* address;
        bool writes;
        int answer;
        QStringList asked, routes, messages;
    };
    const std::vector<Case> cases = {
        {"no printer", "", true, 1, {"Printer Setup"}, {"/printer-setup"}, {}},
        {"printed", "AA:BB", true, 0, {}, {}, {"Kitchen order printed."}},
        {"write fails",
         "AA:BB",
         false,
         0,
         {},
         {},
         {"Unable to print receipt. Please check your printer and try again."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case starts with empty recordings, so the lists can be compared
        // whole.
        KitchenScreens f;
        f.change([&](StoreSettings& s) { s.printerMacAddress = c.address; });
        f.link.writeSucceeds = c.writes;
        f.answer = c.answer;
        f.sale("t1", "new", "rush", {"Latte"});
        f.load();
        auto& screen = f.openKitchen();
        screen.findChild<QPushButton*>("kdsPrint_t1")->click();
        // Nothing is awaited here: the prompt or the outcome is expected by the time click()
        // returns.
        EXPECT_EQ(f.asked, c.asked);
        EXPECT_EQ(f.routes, c.routes);
        EXPECT_EQ(f.messages, c.messages);
        // A failed write is still an attempt and is recorded by the link, so only the case that
        // prompts for a printer expects none.
        EXPECT_EQ(f.link.writes.size(), c.asked.isEmpty() ? 1 : 0);
    }
}

TEST(KitchenDisplayScreen, TheDetailsSheetPrintsAfterClosing) {
    KitchenScreens f;
    f.change([](StoreSettings& s) { s.printerMacAddress = "AA:BB"; });
    f.sale("d1", "preparing", "no ice", {"Latte"});
    f.load();
    auto& screen = f.openKitchen();
    screen.show();
    screen.findChild<QPushButton*>("kdsView_d1")->click();
    // The sheet is searched for from the top-level window, not among the screen's own children, so
    // the lookup holds even if the screen is placed inside a window.
    auto* sheet = screen.window()->findChild<QWidget*>("kdsOrderDetailsSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLabel*>("kdsDetail_Notes")->text(), "no ice");
    EXPECT_EQ(sheet->findChild<QLabel*>("kdsDetail_Status")->text(), "Preparing");
    sheet->findChild<QPushButton*>("kdsDetailsPrint")->click();
    EXPECT_EQ(f.messages, QStringList({"Kitchen order printed."}));
}

namespace {

// The order display over the same kitchen view model, with a window that
// does as it is told unless `refuse` is set, a fake slideshow timer and player,
// and the host's catalogue sync counted.
struct OrderDisplayRig : KitchenScreens {
    // Builds the order display on the fixture's kitchen view model, settings and clock, and
    // flushes it once. Set whatever must be in place at opening before calling this; later changes
    // need another flush() before the layout is read.
    OrderDisplayScreen& open() {
        OrderDisplayScreen::Dependencies deps;
        deps.kitchen = kitchen.get();
        deps.settings = &settings;
        deps.syncCatalogFromHost = [this](QObject*) {
            ++syncs;
            // The future is already finished, so a sync ends without waiting for a network.
            return QtFuture::makeReadyFuture(syncResult);
        };
        deps.notify = [this](const QString& m) { messages << m; };
        deps.now = [this] { return env.clock.nowDateTime(); };
        // Records each request, including refused ones. The window's state follows only while
        // refuse is false, which lets the screen and its window disagree.
        deps.window.setFullScreen = [this](bool on) {
            windowCalls << on;
            if (!refuse) windowFull = on;
        };
        deps.window.isFullScreen = [this] { return windowFull; };
        // The screen takes ownership of the timer, while the shared state behind it stays with the
        // rig.
        deps.slideshow.timer = std::make_unique<test::FakeSlideTimer>(timer);
        deps.slideshow.makePlayer = [this]() -> std::unique_ptr<VideoPlayer> {
            return std::make_unique<test::FakeVideoPlayer>(videoLog);
        };
        // Reports that no media file exists, so the slideshow does not depend on the disk.
        deps.slideshow.fileExists = [](const QString&) { return false; };
        display = std::make_unique<OrderDisplayScreen>(std::move(deps));
        display->resize(1366, 768);
        display->flush();
        return *display;
    }
    void promotions(const QString& mode) {
        change([&](StoreSettings& s) {
            s.orderDisplayPromotionsEnabled = true;
            s.orderDisplayLayoutMode = mode;
        });
    }
    void client() {
        change([](StoreSettings& s) {
            s.kdsConnectionMode = "local_network";
            s.kdsHostIp = "10.0.0.5";
        });
    }

    // A member of the derived struct is destroyed before those of the base, so this screen goes
    // before the kitchen view model and settings it points to.
    std::unique_ptr<OrderDisplayScreen> display;
    std::shared_ptr<test::FakeSlideTimer::State> timer = std::make_shared<test::FakeSlideTimer::State>();
    std::shared_ptr<test::FakeVideoLog> videoLog = std::make_shared<test::FakeVideoLog>();
    int syncs = 0;
    Result<void> syncResult = Result<void>::success();
    bool windowFull = false;
    bool refuse = false;
    QList<bool> windowCalls;
};

}  // namespace

TEST(OrderDisplayScreen, LayoutsFollowThePromotionSettingsAndTheBoards) {
    OrderDisplayRig f;
    // The split layout is requested while promotions are off. The switch wins over the mode, so
    // only the orders are shown.
    f.change([](StoreSettings& s) { s.orderDisplayLayoutMode = "split"; });
    auto& screen = f.open();
    EXPECT_EQ(screen.layout(), order_display_rules::Layout::ordersOnly);  // promotions off
    // Uses isVisibleTo() because the screen itself is never shown here; isVisible() would be false
    // in every layout and prove nothing.
    EXPECT_FALSE(screen.slideshow()->isVisibleTo(&screen));

    f.promotions("auto");
    screen.flush();
    // In auto mode two empty boards leave the full screen to promotions, and the ticker then
    // stands in for the boards.
    EXPECT_EQ(screen.layout(), order_display_rules::Layout::fullscreenPromotion);
    EXPECT_EQ(screen.tickerText(), "Ready for Pickup: None\nNow Preparing: None");
    EXPECT_EQ(screen.slideshow()->panelText(), "Welcome to Quorvel POS");

    f.sale("n1", "new");
    f.load();
    screen.flush();
    EXPECT_EQ(screen.layout(), order_display_rules::Layout::fullscreenPromotion);  // "new" is on neither board
    f.sale("p1", "preparing");
    f.load();
    screen.flush();
    // The first order on a board is enough to turn the automatic layout from full promotion into a
    // split.
    EXPECT_EQ(screen.layout(), order_display_rules::Layout::split);
    EXPECT_EQ(screen.boardNumbers("preparing"), QStringList({"p1"}));
    EXPECT_TRUE(screen.boardNumbers("ready").isEmpty());
}

TEST(OrderDisplayScreen, TheBoardsReadEveryOrderWhateverTheKitchenFilter) {
    OrderDisplayRig f;
    f.sale("p1", "preparing");
    f.sale("r1", "ready");
    f.load();
    // This filter matches neither order, so boards that read the filtered list would both be
    // empty.
    f.kitchen->setStatusFilter("new");
    auto& screen = f.open();
    EXPECT_EQ(screen.boardNumbers("preparing"), QStringList({"p1"}));
    EXPECT_EQ(screen.boardNumbers("ready"), QStringList({"r1"}));
}

TEST(OrderDisplayScreen, PromotionsResyncOnlyOnAClientOfAHost) {
    OrderDisplayRig f;
    auto& screen = f.open();
    screen.findChild<QPushButton*>("orderDisplaySync")->click();
    screen.syncPromotions(/*silent=*/true);  // what the 60 s timer runs
    EXPECT_EQ(f.syncs, 0);                   // on the host (or in backend mode) nothing happens
    EXPECT_TRUE(f.messages.isEmpty());
    // The timer runs on a host too, where its syncs do nothing, so a later switch to client mode
    // needs no restart of the timer.
    EXPECT_EQ(screen.syncTimer().interval(), 60000);
    EXPECT_TRUE(screen.syncTimer().isActive());

    f.client();
    screen.syncPromotions(/*silent=*/true);  // what the 60 s timer runs
    EXPECT_EQ(f.syncs, 1);
    EXPECT_TRUE(f.messages.isEmpty());  // the timer's sync is silent
    // Pressing the button is a sync the user asked for, so unlike the silent one it reports its
    // result.
    screen.findChild<QPushButton*>("orderDisplaySync")->click();
    EXPECT_EQ(f.messages, QStringList({"Promotion settings synced from Host."}));
    f.syncResult = Result<void>::failure("");
    screen.findChild<QPushButton*>("orderDisplaySync")->click();
    EXPECT_EQ(f.messages.last(), "Host unreachable. Using cached display.");
    // The busy flag is cleared after a failed sync as well as after a successful one.
    EXPECT_FALSE(screen.isSyncing());
}

TEST(OrderDisplayScreen, FullScreenFollowsTheWindowAndLeavingRestoresIt) {
    OrderDisplayRig f;
    auto& screen = f.open();
    screen.show();
    screen.toggleFullScreen();
    EXPECT_TRUE(screen.isFullScreen());
    // The whole list is compared, so one toggle must make exactly one request to the window.
    EXPECT_EQ(f.windowCalls, QList<bool>({true}));
    QTest::keyClick(&screen, Qt::Key_Escape);
    EXPECT_FALSE(screen.isFullScreen());

    f.refuse = true;  // a window manager that will not go full screen
    screen.toggleFullScreen();
    // The screen takes itself to be full as soon as it asks, and only later compares that with the
    // window and falls back. That is why the next check has to wait.
    EXPECT_TRUE(screen.isFullScreen());
    ASSERT_TRUE(waitUntil([&] { return !screen.isFullScreen(); }));
    f.refuse = false;
    screen.toggleFullScreen();
    // Makes sure the window really is full, as hiding the screen would otherwise have nothing to
    // restore.
    ASSERT_TRUE(f.windowFull);
    screen.hide();  // the screen is left
    EXPECT_FALSE(f.windowFull);
    EXPECT_FALSE(screen.isFullScreen());
}

// A theme switch recolours the stage counts, the metric tiles and the idle
// columns of the kitchen board, and the tiles of the order display.
TEST(KitchenDisplayScreen, ASwitchOfThemeRecoloursBadgesTilesAndColumns) {
    // Starts in the light theme. Declared before the fixture, it outlives the widgets that are
    // drawn under it.
    test::ThemeScope theme(false);
    KitchenScreens f;
    f.sale("ribs", "new", {}, {"Barbecue Ribs"});
    f.load();
    auto& screen = f.openKitchen();
    screen.show();
    f.settle();
    auto* count = screen.findChild<QLabel*>("kdsColumnCount_new");
    auto* ready = screen.findChild<QLabel*>("kdsMetricReadyValue");
    // The only order is new, so this column is empty and shows the idle background.
    KdsStageColumn* column = screen.column("preparing");
    ASSERT_NE(count, nullptr);
    ASSERT_NE(ready, nullptr);
    ASSERT_NE(column, nullptr);
    // Takes the expected colours from the tokens of the given theme, so the test holds no colour
    // values of its own. It runs for light first, so that passing for dark afterwards proves a
    // change.
    auto expect = [&](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        EXPECT_EQ(test::textColorOf(*count), AppTheme::statusTextColor(t, StatusTone::info));
        EXPECT_EQ(test::textColorOf(*ready), AppTheme::statusTextColor(t, StatusTone::ready));
        // Halfway across and 3 pixels below the top edge, where the column's own background shows.
        const QPoint inside(column->width() / 2, 3);
        EXPECT_TRUE(test::nearColor(test::shownPixel(*column, inside), t.surfaceHighest))
            << test::shownPixel(*column, inside).name().toStdString();
    };
    expect(false);
    applyTheme(true);
    // Lets the widgets handle the events that the theme switch posted before their colours are
    // read again.
    QCoreApplication::processEvents();
    expect(true);
}

TEST(OrderDisplayScreen, ASwitchOfThemeRecoloursTheBoardsAndTheirTiles) {
    test::ThemeScope theme(false);
    OrderDisplayRig f;
    f.sale("p1", "preparing");
    f.load();
    auto& screen = f.open();
    screen.show();
    screen.flush();
    QCoreApplication::processEvents();
    auto* board = screen.findChild<QWidget*>("preparingBoard");
    auto* number = screen.findChild<QLabel*>("orderTileNumber");
    ASSERT_NE(board, nullptr);
    ASSERT_NE(number, nullptr);
    auto expect = [&](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        EXPECT_EQ(test::textColorOf(*number), AppTheme::statusTextColor(t, StatusTone::info));
        // Six pixels above the bottom edge, so that with one order the pixel belongs to the
        // board's background and not to a tile.
        const QPoint inside(board->width() / 2, board->height() - 6);
        EXPECT_TRUE(test::nearColor(test::shownPixel(*board, inside), t.card))
            << test::shownPixel(*board, inside).name().toStdString();
    };
    expect(false);
    // The same widgets are checked before and after the switch, so they must be recoloured in
    // place: the pointers were taken once, above.
    applyTheme(true);
    QCoreApplication::processEvents();
    expect(true);
}
