/*
 * Draws the kitchen board and the customer-facing order display from one prepared shop.
 * KitchenShop saves the settings, inserts five orders with their items and loads them into the
 * kitchen view model; the screens then share that view model, the settings and the test clock. The
 * board is drawn at three sizes, then one card and its details sheet, and last the order display
 * in three layouts with the settings edited before each.
 */
#include "kitchen_shots.h"

#include <QPushButton>
#include <memory>

#include "presentation/screens/kitchen/kitchen_display_screen.h"
#include "presentation/screens/kitchen/order_display_screen.h"
#include "repositories/transaction_repository.h"
#include "services/local_host_control.h"
#include "shot_support.h"
#include "support/fake_video_player.h"
#include "support/settings_env.h"
#include "support/table_rows.h"
#include "utils/iso_time.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"

using namespace qpos;
using namespace qpos::shots;

namespace {

// The constructor's order matters: settings first, then the repository and the view model that
// refers to it, then the rows, and the load last so that it finds them.
struct KitchenShop {
    KitchenShop() {
        // Starts from the stored settings and changes two fields, so the others keep their values.
        // Saving alone does not refresh the settings view model, hence the reload.
        StoreSettings s = env.repository.getSettings();
        s.enableKitchenDisplay = true;
        s.storeName = QStringLiteral("Kape Uno");
        env.repository.saveSettings(s);
        settings.loadSettings();
        transactions = std::make_unique<TransactionRepository>(
            TransactionRepository::Dependencies{.db = env.db(), .clock = &env.clock});
        // Settings are read from the repository at each call, so a later edit is seen without
        // building the view model again. With timers set to false, the orders come from the
        // explicit load below.
        kitchen = std::make_unique<KitchenViewModel>(
            KitchenViewModel::Dependencies{.transactions = *transactions,
                                           .settings = [this] { return env.repository.getSettings(); },
                                           .clock = env.clock,
                                           .timers = false});
        struct Row {
            const char* id;
            const char* status;
            const char* notes;
            const char* type;
            const char* customer;
            int minutesAgo;
            QStringList items;
        };
        // Two orders are new, two preparing and one ready. Order 000118 is the heavy case, with
        // seven items, a rush note and an age of 17 minutes.
        const Row rows[] = {
            {"000121", "new", "VIP table 4", "dine_in", "Ana", 3, {"Iced Spanish Latte", "Ube Cheesecake Slice"}},
            {"000122", "new", "", "take_out", "", 1, {"Chicken Adobo Rice Meal", "Hot Americano", "Leche Flan"}},
            {"000118",
             "preparing",
             "rush - no onions",
             "delivery",
             "Ben",
             17,
             {"Pork Sisig Rice Meal", "Barbecue Ribs", "Garlic Rice", "Iced Tea", "Halo-Halo", "Turon", "Water"}},
            {"000119", "preparing", "", "dine_in", "", 9, {"Caramel Macchiato"}},
            {"000117", "ready", "", "take_out", "Carla", 12, {"Wintermelon Milk Tea", "Okinawa Milk Tea"}},
        };
        // Counts across all orders, not per order, so the fifteen items get the distinct ids
        // line-1 to line-15.
        int line = 0;
        for (const Row& r : rows) {
            // An empty customer or note is stored as a null value, not as empty text: the test
            // looks at the first character, which is the terminator when the text is empty. The
            // creation time is counted back from the test clock, so 17 minutes becomes -1020
            // seconds, and the screens measure against that same clock.
            test::insertRow(env.sql(), QStringLiteral("transactions"),
                            {{"id", QString::fromLatin1(r.id)},
                             {"invoice_number", QStringLiteral("SI-2025-") + QString::fromLatin1(r.id)},
                             {"cashier_name", "Carla"},
                             {"status", "completed"},
                             {"order_type", QString::fromLatin1(r.type)},
                             {"customer_name", *r.customer ? QVariant(QString::fromLatin1(r.customer)) : QVariant()},
                             {"kitchen_status", QString::fromLatin1(r.status)},
                             {"notes", *r.notes ? QVariant(QString::fromLatin1(r.notes)) : QVariant()},
                             {"created_at", isoTimestamp(env.clock.nowDateTime().addSecs(-60 * r.minutesAgo))},
                             {"sync_status", "local"}});
            // Details and quantity follow from the name. Iced Spanish Latte contains "Latte" and
            // gets the size and milk text with quantity 1; Garlic Rice contains "Rice" and gets
            // quantity 2 with no details.
            for (const QString& name : r.items)
                test::insertRow(env.sql(), QStringLiteral("transaction_items"),
                                {{"id", QStringLiteral("line-%1").arg(++line)},
                                 {"transaction_id", QString::fromLatin1(r.id)},
                                 {"product_name", name},
                                 {"variant_details",
                                  name.contains(QLatin1String("Latte")) ? QVariant("Large | Oat milk") : QVariant()},
                                 {"quantity", name.contains(QLatin1String("Rice")) ? 2.0 : 1.0}});
        }
        // The load finishes later, so the constructor waits for it and then lets queued calls run;
        // the orders are in place before any screen is built.
        QFuture<void> load = kitchen->loadOrders(true);
        test::waitUntil([&] { return load.isFinished(); });
        test::drainQueuedCalls();
    }
    // Writes the change to both places it is read from: the repository, which the kitchen view
    // model asks, and the settings view model, which the screens hold.
    void edit(const std::function<void(StoreSettings&)>& change) {
        StoreSettings s = env.repository.getSettings();
        change(s);
        env.repository.saveSettings(s);
        settings.loadSettings();
    }
    // The result points into this shop and its clock function captures this, so a screen must not
    // outlive the shop. Messages and sounds go to empty functions.
    KitchenDisplayScreen::Dependencies kitchenDeps() {
        KitchenDisplayScreen::Dependencies deps;
        deps.kitchen = kitchen.get();
        deps.settings = &settings;
        deps.notify = [](const QString&) {};
        deps.playSound = [](KitchenSound) {};
        deps.now = [this] { return env.clock.nowDateTime(); };
        return deps;
    }

    // Members are built in this order and destroyed in reverse. The environment comes first
    // because the settings view model is built from its repository, and the kitchen view model
    // comes last because it refers to the transactions.
    test::SettingsEnv env;
    NoLocalHostControl host;
    SettingsViewModel settings{env.repository, host};
    std::unique_ptr<TransactionRepository> transactions;
    std::unique_ptr<KitchenViewModel> kitchen;
};

}  // namespace

void renderKitchenShots(const QString& folder, const QString& suffix) {
    KitchenShop shop;
    for (QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(390, 844)}) {
        KitchenDisplayScreen screen(shop.kitchenDeps());
        // The size is set before flush, so what flush brings up to date is already laid out for
        // the final width.
        screen.resize(size);
        screen.flush();
        grabSettled(screen, folder, sized("kitchen-board", size, suffix), size);
    }
    {
        KitchenDisplayScreen screen(shop.kitchenDeps());
        screen.resize(QSize(1366, 768));
        screen.flush();
        screen.show();
        test::drainQueuedCalls();
        // The object name carries the order id. If the card is not found, its picture is skipped.
        if (auto* card = screen.findChild<KdsOrderCard*>(QStringLiteral("kdsOrderCard_000118")))
            card->grab().save(QDir(folder).filePath(QStringLiteral("kitchen-card") + suffix + QStringLiteral(".png")));
        // Opens the details through the card's own button; the queued calls are drained afterwards
        // so the sheet is there to be saved.
        if (auto* view = screen.findChild<QPushButton*>(QStringLiteral("kdsView_000118"))) view->click();
        test::drainQueuedCalls();
        saveWithDialog(screen, nullptr, folder, QStringLiteral("kitchen-details-sheet") + suffix);
    }
    const QSize size(1366, 768);
    // Each pair holds the layout mode written to the settings and the name of its picture.
    const std::pair<const char*, const char*> layouts[] = {{"orders_only", "order-display-boards"},
                                                           {"split", "order-display-split"},
                                                           {"fullscreen_ticker", "order-display-promotion"}};
    for (const auto& [mode, name] : layouts) {
        // mode = mode copies the structured binding into an ordinary variable, since older C++
        // standards do not allow a binding to be captured directly. The edit comes before the
        // screen is built, so the screen starts in that layout.
        shop.edit([mode = mode](StoreSettings& s) {
            s.orderDisplayPromotionsEnabled = true;
            s.orderDisplayLayoutMode = QString::fromLatin1(mode);
            s.orderDisplayFallbackMessage = QStringLiteral("Try our new Ube Cheesecake!");
        });
        OrderDisplayScreen::Dependencies deps;
        deps.kitchen = shop.kitchen.get();
        deps.settings = &shop.settings;
        deps.now = [&shop] { return shop.env.clock.nowDateTime(); };
        // The first function ignores its argument and the second always answers false, so the
        // screen cannot change a real window.
        deps.window = {[](bool) {}, [] { return false; }};
        // The slideshow gets a test timer with its own state for each layout, so no timing carries
        // over from one picture to the next.
        deps.slideshow.timer = std::make_unique<test::FakeSlideTimer>(std::make_shared<test::FakeSlideTimer::State>());
        // The dependencies are moved because they hold a unique_ptr and cannot be copied; deps is
        // not used after this.
        OrderDisplayScreen screen(std::move(deps));
        screen.resize(size);
        screen.flush();
        grabSettled(screen, folder, sized(name, size, suffix), size);
    }
}
