/*
 * Pictures the owner's mobile view over a seeded database, for an owner, for a manager and with
 * nothing loaded. Each block builds its own rig, so data, sign-in and period do not leak from one
 * to the next. Within a block one view model serves both sizes, while the screen is built anew for
 * each. Sales are dated to match the rig's fixed clock, so the month's figures are the same on
 * every run.
 */
#include "mobile_owner_shots.h"

#include <QScrollArea>
#include <QUuid>

#include "models/product.h"
#include "presentation/screens/owner/mobile_owner_screen.h"
#include "repositories/dashboard_repository.h"
#include "shot_support.h"
#include "support/shell_fixture.h"
#include "utils/clock.h"
#include "viewmodels/dashboard_viewmodel.h"

using namespace qpos;
using namespace qpos::shots;

namespace {

// Writes 40 sales over ten days, 12 products, one item for each sale and one open shift. Names,
// branches and methods are picked by counting, not at random; only the sale ids differ between
// runs.
void seed(AppDatabase& db) {
    const char* methods[] = {"Cash", "GCash", "Cash", "Maya", "Card"};
    const char* cashiers[] = {"Ana Reyes", "Ben Cruz", "Carla Diaz"};
    const char* branches[] = {"", "Makati", ""};
    int invoice = 0;
    for (int day = 1; day <= 10; ++day)
        for (int i = 0; i < 4; ++i) {
            PosTransaction t;
            t.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            t.invoiceNumber = QStringLiteral("SI-%1").arg(++invoice, 6, 10, QLatin1Char('0'));
            t.cashierName = QString::fromLatin1(cashiers[(day + i) % 3]);
            // Only index 1 names a branch, the others leave branchId unset. Cashiers use the same
            // index, so the Makati sales are exactly those of Ben Cruz, starting with day 1, i =
            // 0.
            if (*branches[(day + i) % 3]) t.branchId = QString::fromLatin1(branches[(day + i) % 3]);
            t.paymentMethod = QString::fromLatin1(methods[(day + i) % 5]);
            // Runs from 150 + 37.5 = 187.50 on day 1 to 600 + 375 = 975.00 for the last sale of
            // day 10.
            t.subtotal = t.grandTotal = 150.0 * (i + 1) + day * 37.5;
            // The four sales of a day fall at 09:15, 11:15, 13:15 and 15:15, so even the last one
            // on day 10 lies before the rig's clock, 17:30.
            t.createdAt = QStringLiteral("2025-03-%1T%2:15:00.000")
                              .arg(day, 2, 10, QLatin1Char('0'))
                              .arg(9 + i * 2, 2, 10, QLatin1Char('0'));
            db.insert(QStringLiteral("transactions"), t.toMap(), AppDatabase::Conflict::Abort);
        }
    for (int i = 0; i < 12; ++i) {
        Product p{.id = QStringLiteral("p-%1").arg(i), .name = QStringLiteral("Product %1").arg(i)};
        p.costPrice = 35.0 + i * 4;
        p.sellingPrice = 60.0 + i * 6;
        // Against a low level of 5, p-0 and p-1 are low with 2 left, p-2 is out of stock and the
        // rest are well stocked, from 29 up to 53.
        p.stockQty = i < 2 ? 2 : i == 2 ? 0 : 20.0 + i * 3;
        p.lowStockLevel = 5;
        db.insert(QStringLiteral("products"), p.toMap(), AppDatabase::Conflict::Abort);
    }
    // Has to run after the sales are inserted, since it makes one item from each of them. The cost
    // is 62 percent of the total: a sale of 187.50 costs 116.25 and leaves 71.25 profit.
    db.execute(
        QStringLiteral("INSERT INTO transaction_items (id, transaction_id, product_id, product_name, quantity, "
                       "price, discount, total, unit_cost_snapshot) SELECT id || '-1', id, 'p-1', 'Product 1', "
                       "1, grand_total, 0, grand_total, round(grand_total * 0.62, 2) FROM transactions"));
    db.execute(QStringLiteral(
        "INSERT INTO cashier_shifts (id, cashier_user_id, cashier_name, device_id, device_name, status, opened_at, "
        "opening_cash, expected_cash, created_at, updated_at) VALUES ('shift-1', 'u-1', 'Ana Reyes', 'd-1', "
        "'Counter 1', 'open', '2025-03-10T08:00:00.000', 1000, 4850.5, '2025-03-10T08:00:00.000', "
        "'2025-03-10T08:00:00.000')"));
}

// Members are built in the order they are declared, and the repository and view model take
// references or pointers to those above them, so the order must stay. The connection passes a
// later sign-in on to the view model.
struct Rig {
    Rig() {
        vm.setViewerRights([this](const QString& key) { return s.auth.can(key); });
        QObject::connect(&s.auth, &AuthViewModel::changed, &vm, &DashboardViewModel::viewerChanged);
    }
    test::ShellFixture s;
    FakeClock clock{QDateTime(QDate(2025, 3, 10), QTime(17, 30))};
    DashboardRepository repository{s.f.db, &clock};
    DashboardViewModel vm{repository, &clock};

    MobileOwnerScreen::Dependencies deps() {
        return {&vm, &s.auth, &s.sync, nullptr, [](const QString&) {}};
    }
};

// Scrolls only as far as needed to bring the named panel into view. A panel that is not on the
// screen leaves the position as it was.
void scrolledTo(MobileOwnerScreen& screen, const char* panel) {
    auto* scroll = screen.findChild<QScrollArea*>(QStringLiteral("mobileOwnerScroll"));
    if (QWidget* target = screen.findChild<QWidget*>(QString::fromLatin1(panel)))
        scroll->ensureWidgetVisible(target, 0, 0);
}

}  // namespace

void renderMobileOwnerShots(const QString& folder, const QString& suffix) {
    const QSize sizes[] = {QSize(1366, 768), QSize(390, 844)};
    {
        Rig rig;
        // Seeded before sign-in and the choice of period, so that whatever the view model loads
        // from then on finds the sales.
        seed(rig.s.f.db);
        rig.s.signIn(QStringLiteral("owner"), {"inventory", "customers", "reports", "pos_sales", "products"});
        rig.vm.setPeriod(QStringLiteral("Month"));
        for (QSize size : sizes) {
            MobileOwnerScreen screen(rig.deps());
            grabSettled(screen, folder, sized("mobile-owner-owner", size, suffix), size);
            scrolledTo(screen, "mobileOwnerBranches");
            grabScreen(screen, folder, sized("mobile-owner-owner-monitoring", size, suffix), size);
            scrolledTo(screen, "mobileOwnerSecurity");
            grabScreen(screen, folder, sized("mobile-owner-owner-links", size, suffix), size);
        }
    }
    {
        Rig rig;
        seed(rig.s.f.db);
        // The module list is the same as the owner's, so it does not account for what the
        // manager's page leaves out.
        rig.s.signIn(QStringLiteral("manager"), {"inventory", "customers", "reports", "pos_sales", "products"});
        rig.s.sync.setOnline(true);
        rig.vm.setPeriod(QStringLiteral("Month"));
        for (QSize size : sizes) {
            MobileOwnerScreen screen(rig.deps());
            grabSettled(screen, folder, sized("mobile-owner-manager-no-profit", size, suffix), size);
            scrolledTo(screen, "mobileOwnerSalesOverview");
            grabScreen(screen, folder, sized("mobile-owner-manager-no-profit-overview", size, suffix), size);
        }
    }
    {
        Rig rig;
        rig.s.signIn(QStringLiteral("owner"), {"pos_sales"});
        MobileOwnerScreen screen(rig.deps());
        rig.vm.dispose();  // no load: the empty panel
        grabScreen(screen, folder, sized("mobile-owner-empty", QSize(390, 844), suffix), {390, 844});
    }
}
