/*
 * Walks the self-service kiosk through an order and saves a picture at each step, both on its own
 * and embedded, at three sizes. The steps are driven through the screen's view model, not by
 * clicks, and every run uses the same seeded database. Two further screens follow: one on a
 * database without products and one whose menu loader throws.
 */
#include "kiosk_shots.h"

#include <QDateTime>

#include "local_db/app_database.h"
#include "models/product.h"
#include "repositories/kiosk_repository.h"
#include "presentation/screens/kiosk/self_service_kiosk_screen.h"
#include "shot_support.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"

using namespace qpos;
using namespace qpos::shots;

namespace {

// Clears the table first, so the menu consists of exactly the eleven rows below.
void seedKioskMenu(AppDatabase& db) {
    db.execute(QStringLiteral("DELETE FROM products"));
    struct Row {
        const char* name;
        const char* category;
        double price;
        const char* sku;
        double stock;
        bool tracks;
    };
    // The rows cover the stock cases: plenty, untracked with 0 (Cold Brew, Leche Flan), tracked
    // with 0 (Matcha Latte) and tracked below zero (Pork Sisig at -3).
    const Row rows[] = {
        {"Iced Spanish Latte", "Coffee", 145, "CF-01", 24, true},
        {"Caramel Macchiato", "Coffee", 155, "CF-02", 18, true},
        {"Hot Americano", "Coffee", 95, "CF-03", 40, true},
        {"Cold Brew 16 oz", "Coffee", 130, "", 0, false},
        {"Matcha Latte", "Coffee", 150, "CF-05", 0, true},
        {"Wintermelon Milk Tea", "Milk Tea", 115, "MT-01", 30, true},
        {"Okinawa Milk Tea", "Milk Tea", 120, "MT-02", 12, true},
        {"Chicken Adobo Rice Meal", "Meal Deals", 189, "MD-01", 15, true},
        {"Pork Sisig Rice Meal", "Meal Deals", 199, "MD-02", -3, true},
        {"Ube Cheesecake Slice", "Desserts", 110, "DS-01", 8, true},
        {"Leche Flan", "Desserts", 75, "", 0, false},
    };
    int i = 0;
    for (const Row& r : rows) {
        // The counter goes up before use, so the ids run from kiosk-shot-1 to kiosk-shot-11 and
        // stay unique.
        Product p{.id = QStringLiteral("kiosk-shot-%1").arg(++i), .name = QString::fromLatin1(r.name)};
        p.categoryName = QString::fromLatin1(r.category);
        p.sellingPrice = r.price;
        p.sku = QString::fromLatin1(r.sku);
        p.stockQty = r.stock;
        p.trackStockQuantity = r.tracks;
        db.insert(QStringLiteral("products"), p.toMap(), AppDatabase::Conflict::Abort);
    }
}

// Works with menus of different length. With eleven products it adds two of index 0, one of index
// 5 and three of index 8; with three products it adds index 0 and index 1 only. On an empty list
// value() gives a default product where an index would be out of range.
void fillCart(KioskViewModel& vm) {
    vm.startOrder(QStringLiteral("Dine In"));
    const QList<kiosk::Product>& products = vm.products();
    vm.addToCart(products.value(0), 2);
    vm.addToCart(products.value(products.size() > 5 ? 5 : 1));
    if (products.size() > 8) vm.addToCart(products.value(8), 3);
}

}  // namespace

void renderKioskShots(const QString& folder, const QString& suffix) {
    const QSize sizes[] = {QSize(1366, 768), QSize(1024, 768), QSize(390, 844)};
    test::FreshDatabase fresh;
    seedKioskMenu(fresh.db());
    KioskRepository repository({.db = fresh.db()});
    for (bool embedded : {false, true}) {
        const QString base = embedded ? QStringLiteral("kiosk-embedded") : QStringLiteral("kiosk");
        for (QSize size : sizes) {
            auto name = [&](const char* step) {
                // The Latin-1 copy is a temporary that lives until the end of this statement, so
                // the pointer stays valid during the call to sized.
                return sized((base + QLatin1Char('-') + step).toLatin1().constData(), size, suffix);
            };
            // Each size and mode gets a new screen, so the home picture is taken before any order
            // is begun.
            std::unique_ptr<SelfServiceKioskScreen> screen(SelfServiceKioskScreen::create(repository, embedded));
            grabSettled(*screen, folder, name("home"), size);
            KioskViewModel& vm = screen->viewModel();
            fillCart(vm);
            // The menu is left and entered again once the cart has been filled, before its picture
            // is taken.
            vm.back();
            vm.startOrder(QStringLiteral("Dine In"));
            grabScreen(*screen, folder, name("menu"), size);
            vm.openCart();
            vm.setCustomer(QStringLiteral("Ana Reyes"), QStringLiteral("0917 123 4567"), QStringLiteral("12"),
                           QStringLiteral("Less ice, please"));
            // Leaves the cart and enters it again, so the step is opened with the customer's
            // details already set.
            vm.back();
            vm.openCart();
            grabScreen(*screen, folder, name("cart"), size);
            // Stored in a throw-away copy: the picture shows the first number of the day.
            fresh.db().execute(QStringLiteral("DELETE FROM kiosk_order_items"));
            // Six runs, two modes at three sizes, share this database; orders left by an earlier
            // run would raise the number shown.
            fresh.db().execute(QStringLiteral("DELETE FROM kiosk_orders"));
            // Places the order before the confirm and tracking pictures, which both show its
            // result.
            vm.placeOrder();
            grabScreen(*screen, folder, name("confirm"), size);
            vm.trackOrder();
            grabScreen(*screen, folder, name("tracking"), size);
            // The details sheet is pictured only for the kiosk on its own. It needs a new order,
            // because the last one has just been placed and tracked.
            if (!embedded) {
                vm.back();
                vm.newOrder();
                vm.startOrder(QStringLiteral("Take Out"));
                screen->showProductDetails(vm.products().value(0));
                grabScreen(*screen, folder, name("details"), size);
            }
        }
    }
    // The demo menu of a store without active products, and a failed read.
    test::FreshDatabase empty;
    empty.db().execute(QStringLiteral("DELETE FROM products"));
    KioskRepository emptyRepository({.db = empty.db()});
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        std::unique_ptr<SelfServiceKioskScreen> screen(SelfServiceKioskScreen::create(emptyRepository, false));
        grabSettled(*screen, folder, sized("kiosk-demo-home", size, suffix), size);
        screen->viewModel().startOrder(QStringLiteral("Dine In"));
        grabScreen(*screen, folder, sized("kiosk-demo-menu", size, suffix), size);
        // Built from two functions in place of a repository: the first throws whenever the menu is
        // read, the second only completes the pair. The return type is spelled out because a
        // lambda that does nothing but throw would otherwise be deduced as void.
        SelfServiceKioskScreen failed({[]() -> QList<KioskCatalogItem> { throw AppError::plain("disk I/O error"); },
                                       [](const KioskOrderInput&) { return QString(); }},
                                      false);
        grabSettled(failed, folder, sized("kiosk-load-failed", size, suffix), size);
    }
}
