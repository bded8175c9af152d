#include "dashboard_shots.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUuid>

#include "models/product.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "repositories/dashboard_repository.h"
#include "shot_support.h"
#include "support/shell_fixture.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "viewmodels/dashboard_viewmodel.h"

using namespace qpos;
using namespace qpos::shots;

namespace {

void seed(AppDatabase& db) {
    const char* methods[] = {"Cash", "GCash", "Cash", "Maya", "Card"};
    const char* customers[] = {"", "Bea Santos", "", "Carlo Dizon", "Dana Lim"};
    int invoice = 0;
    for (int day = 1; day <= 10; ++day)
        for (int i = 0; i < 4; ++i) {
            PosTransaction t;
            t.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            t.invoiceNumber = QStringLiteral("SI-%1").arg(++invoice, 6, 10, QLatin1Char('0'));
            t.cashierName = i % 2 ? QStringLiteral("Ana Reyes") : QStringLiteral("Ben Cruz");
            t.paymentMethod = QString::fromLatin1(methods[(day + i) % 5]);
            if (*customers[(day + i) % 5]) t.customerName = QString::fromLatin1(customers[(day + i) % 5]);
            t.subtotal = t.grandTotal = 150.0 * (i + 1) + day * 37.5;
            t.createdAt = QStringLiteral("2025-03-%1T%2:15:00.000")
                              .arg(day, 2, 10, QLatin1Char('0'))
                              .arg(9 + i * 2, 2, 10, QLatin1Char('0'));
            if (i == 3 && day == 10) t.status = QStringLiteral("voided");
            db.insert(QStringLiteral("transactions"), t.toMap(), AppDatabase::Conflict::Abort);
        }
    for (int i = 0; i < 12; ++i) {
        Product p{.id = QStringLiteral("p-%1").arg(i), .name = QStringLiteral("Product %1").arg(i)};
        p.costPrice = 35.0 + i * 4;
        p.sellingPrice = 60.0 + i * 6;
        p.stockQty = i < 2 ? 2 : 20.0 + i * 3;
        p.lowStockLevel = 5;
        db.insert(QStringLiteral("products"), p.toMap(), AppDatabase::Conflict::Abort);
    }
    db.execute(
        QStringLiteral("INSERT INTO transaction_items (id, transaction_id, product_id, product_name, quantity, "
                       "price, discount, total, unit_cost_snapshot) SELECT id || '-1', id, 'p-1', 'Product 1', "
                       "1, grand_total, 0, grand_total, round(grand_total * 0.62, 2) FROM transactions"));
}

// The figures, or a read that fails when `fail` is set.
class ShotRepository : public DashboardRepository {
public:
    using DashboardRepository::DashboardRepository;
    DashboardMetrics getMetrics(const QString& period) const override {
        if (fail) throw AppError::plain(QStringLiteral("database disk image is malformed"));
        return DashboardRepository::getMetrics(period);
    }
    bool fail = false;
};

struct Rig {
    Rig() {
        // As the application wires it: the signed-in user's rights decide the figures.
        vm.setViewerRights([this](const QString& key) { return s.auth.can(key); });
        QObject::connect(&s.auth, &AuthViewModel::changed, &vm, &DashboardViewModel::viewerChanged);
    }
    test::ShellFixture s;
    FakeClock clock{QDateTime(QDate(2025, 3, 10), QTime(17, 30))};
    ShotRepository repository{s.f.db, &clock};
    DashboardViewModel vm{repository, &clock};

    DashboardScreen::Dependencies deps() {
        return {&vm, &s.auth, &s.settings, &s.sync, [](const QString&) {}};
    }
};

const QSize kSizes[] = {QSize(1366, 768), QSize(1024, 768), QSize(390, 844)};

}  // namespace

void renderDashboardShots(const QString& folder, const QString& suffix) {
    {
        Rig rig;
        seed(rig.s.f.db);
        rig.s.signIn(QStringLiteral("owner"), {"inventory", "customers", "reports", "pos_sales", "products"});
        rig.s.changeSettings([](StoreSettings& st) { st.storeName = QStringLiteral("Kape Uno - Makati"); });
        rig.vm.setPeriod(QStringLiteral("Month"));
        for (QSize size : kSizes) {
            DashboardScreen screen(rig.deps());
            grabScreen(screen, folder, sized("dashboard-owner", size, suffix), size);
            auto* scroll = screen.findChild<QScrollArea*>(QStringLiteral("dashboardScroll"));
            scroll->ensureWidgetVisible(screen.findChild<QWidget*>(QStringLiteral("dashboardRecentTransactions")), 0,
                                        0);
            grabScreen(screen, folder, sized("dashboard-owner-activity", size, suffix), size);
        }
        {
            DashboardScreen screen(rig.deps());
            screen.resize(1366, 768);
            screen.show();
            screen.showPeriodPicker();
            grabScreen(screen, folder, sized("dashboard-period-sheet", QSize(1366, 768), suffix), {1366, 768});
        }
        // As the owner lands on it: the home shell's body.
        rig.s.bodies.dashboard = [&rig]() -> QWidget* { return new DashboardScreen(rig.deps()); };
        for (QSize size : kSizes) {
            rig.s.openHome(size);
            QCoreApplication::processEvents();
            grabScreen(rig.s.stack, folder, sized("dashboard-home", size, suffix), size);
        }
    }
    {
        Rig rig;
        rig.s.signIn(QStringLiteral("cashier"), {"pos_sales", "open_bills"});
        rig.s.sync.setOnline(true);
        rig.vm.load();
        for (QSize size : kSizes) {
            DashboardScreen screen(rig.deps());
            grabScreen(screen, folder, sized("dashboard-cashier-quiet", size, suffix), size);
        }
    }
    {
        // A manager with the default grants: the owner's dashboard without profit.
        Rig rig;
        seed(rig.s.f.db);
        rig.s.signIn(QStringLiteral("manager"), {"inventory", "customers", "reports", "pos_sales", "products"});
        rig.vm.setPeriod(QStringLiteral("Month"));
        for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
            DashboardScreen screen(rig.deps());
            grabScreen(screen, folder, sized("dashboard-manager-no-profit", size, suffix), size);
        }
    }
    {
        // The first load failed; then a reload failed over the figures from before.
        Rig rig;
        seed(rig.s.f.db);
        rig.s.signIn(QStringLiteral("owner"), {"inventory", "customers", "reports", "pos_sales", "products"});
        rig.repository.fail = true;
        rig.vm.load();
        for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
            DashboardScreen screen(rig.deps());
            grabScreen(screen, folder, sized("dashboard-load-failed", size, suffix), size);
        }
        rig.repository.fail = false;
        rig.vm.setPeriod(QStringLiteral("Month"));
        rig.repository.fail = true;
        rig.vm.load();
        for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
            DashboardScreen screen(rig.deps());
            grabScreen(screen, folder, sized("dashboard-reload-failed", size, suffix), size);
        }
    }
    {
        Rig rig;
        rig.s.signIn(QStringLiteral("owner"), {"reports", "products", "pos_sales"});
        DashboardScreen empty(rig.deps());
        grabScreen(empty, folder, sized("dashboard-empty", QSize(1366, 768), suffix), {1366, 768});
        rig.vm.load();
        for (QSize size : kSizes) {
            DashboardScreen screen(rig.deps());
            grabScreen(screen, folder, sized("dashboard-owner-new-store", size, suffix), size);
        }
    }
}
