// The kitchen board's 1 s countdown with 50 cards on it, 10 of them ready
// and counting down: one tick of the view model's countdown until the board
// has re-texted what changed (target under 5 ms; only the cards whose times
// changed are touched, the board is not laid out again). Part of qpos_ui_bench
// (its main is the cashier screen bench's): it needs widgets.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "local_db/app_database.h"
#include "presentation/screens/kitchen/kitchen_display_screen.h"
#include "repositories/transaction_repository.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "viewmodels/kitchen_viewmodel.h"

using namespace qpos;

namespace {

constexpr int kCards = 50;

// Seeds the orders, then builds the repository, view model and shown screen over them. The lambdas
// handed to the view model and the screen capture this, so the object must stay at one address;
// g_board holds it by pointer.
struct KitchenBoard {
    KitchenBoard() {
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("kitchen-board.db")));
        db->initialize();
        for (int i = 0; i < kCards; ++i) {
            const QString id = QStringLiteral("o%1").arg(i);
            // Order i is created i minutes before the fake clock's time, so o49 is 49 minutes old.
            // Orders 0 to 9 are ready; of the other 40, the odd ones are new and the even ones
            // preparing, 20 each.
            db->execute(
                QStringLiteral("INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, "
                               "subtotal, discount_total, tax_total, grand_total, payment_method, "
                               "cash_received, change_amount, status, created_at, sync_status, kitchen_status) "
                               "VALUES (?, ?, 'c', 'Carla', 0, 0, 0, 0, 'Cash', 0, 0, 'completed', ?, "
                               "'local', ?)"),
                {id, QStringLiteral("SI-2025-%1").arg(i), isoTimestamp(clock.nowDateTime().addSecs(-60 * i)),
                 i < 10 ? QStringLiteral("ready") : (i % 2 ? QStringLiteral("new") : QStringLiteral("preparing"))});
            db->execute(QStringLiteral("INSERT INTO transaction_items (id, transaction_id, product_id, product_name, "
                                       "quantity, price, discount, total) VALUES (?, ?, 'p', 'Latte', 2, 0, 0, 0)"),
                        {id + QStringLiteral("-1"), id});
        }
        transactions =
            std::make_unique<TransactionRepository>(TransactionRepository::Dependencies{.db = *db, .clock = &clock});
        settings.enableKitchenDisplay = true;
        // An hour's countdown, against a clock that moves one second per tick: 600 ticks use up
        // ten minutes of it.
        settings.kdsReadyAutoCompleteSeconds = 3600;
        // With timers off, the ticks come from the benchmark loop's own calls. The repository,
        // view model and screen all read the same fake clock, so one advance moves time for all
        // three.
        kitchen = std::make_unique<KitchenViewModel>(KitchenViewModel::Dependencies{
            .transactions = *transactions, .settings = [this] { return settings; }, .clock = clock, .timers = false});
        kitchen->loadOrders(true).waitForFinished();
        QCoreApplication::processEvents();
        KitchenDisplayScreen::Dependencies deps;
        deps.kitchen = kitchen.get();
        deps.notify = [](const QString&) {};
        deps.playSound = [](KitchenSound) {};
        deps.now = [this] { return clock.nowDateTime(); };
        screen = std::make_unique<KitchenDisplayScreen>(std::move(deps));
        screen->resize(1366, 768);
        screen->flush();
        screen->show();
        QCoreApplication::processEvents();
    }
    // Members are destroyed in reverse order: the screen goes before the view model it points to,
    // then the repository, the database, and last the clock and the directory holding the database
    // file.
    QTemporaryDir dir;
    FakeClock clock;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<TransactionRepository> transactions;
    StoreSettings settings;
    std::unique_ptr<KitchenViewModel> kitchen;
    std::unique_ptr<KitchenDisplayScreen> screen;
};

std::unique_ptr<KitchenBoard> g_board;
// Runs as the application object is destroyed, because a widget must not outlive QApplication, as
// a plain static would.
void dropKitchenBoard() { g_board.reset(); }

}  // namespace

static void BM_KitchenCountdownTick50Cards(benchmark::State& state) {
    if (!g_board) {
        g_board = std::make_unique<KitchenBoard>();
        qAddPostRoutine(dropKitchenBoard);
    }
    // Read after the fixture's own builds, so the check after the loop counts only layouts caused
    // by ticks.
    const int builds = g_board->screen->boardBuilds();
    for (auto _ : state) {
        // Time moves before the tick; otherwise the countdown would find the same second and have
        // no new text to show.
        g_board->clock.advance(std::chrono::seconds(1));
        g_board->kitchen->countdownTick();
        QCoreApplication::processEvents();  // the repaint of the re-texted cards
    }
    if (g_board->screen->boardBuilds() != builds) state.SkipWithError("the board was laid out again");
}
BENCHMARK(BM_KitchenCountdownTick50Cards)->Unit(benchmark::kMillisecond);
