#include "reports_center_shots.h"

#include <QCoreApplication>
#include <QDir>

#include "presentation/screens/reports/reports_center_screen.h"
#include "support/event_loop.h"
#include "viewmodels/checkout_fixture.h"
#include "viewmodels/sales_viewmodel.h"

using namespace qpos;
using namespace qpos::reports_center;

namespace {

void grab(QWidget& w, const QString& folder, const char* base, QSize size, const QString& suffix) {
    w.resize(size);
    w.show();
    qpos::test::drainQueuedCalls();
    QCoreApplication::processEvents();
    const QString name =
        QStringLiteral("%1-%2x%3").arg(QString::fromLatin1(base)).arg(size.width()).arg(size.height()) + suffix;
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// A few sales of the day for the figures.
struct Store : test::CheckoutFixture {
    Store() {
        openShift();
        insertProduct(Product{.id = "cola",
                              .name = "Cola 1.5L",
                              .categoryName = "Drinks",
                              .costPrice = 60,
                              .sellingPrice = 85,
                              .stockQty = 80});
        insertProduct(Product{.id = "chips",
                              .name = "Potato Chips",
                              .categoryName = "Snacks",
                              .costPrice = 30,
                              .sellingPrice = 45,
                              .stockQty = 80});
        for (int qty : {2, 5, 1, 3}) {
            pos->addToCartWithQuantity(repo->getProductById(qty % 2 ? "cola" : "chips").value(), qty);
            clock.advance(std::chrono::minutes(13));
            checkoutCash(1000);
        }
        sales.loadTransactions();
    }
    ReportsCenterScreen::Dependencies deps(bool reports) {
        ReportsCenterScreen::Dependencies d;
        d.access = [reports] {
            return Access{[reports](const QString&) { return reports; },
                          [reports](const QString& m) { return reports && m != "laundry_shop"; }, false};
        };
        d.sales = &sales;
        return d;
    }
    SalesViewModel sales{salesTables, &clock};
};

}  // namespace

void renderReportsCenterShots(const QString& folder, const QString& suffix) {
    Store store;
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        {
            ReportsCenterScreen screen(store.deps(true));
            grab(screen, folder, "reports-center", size, suffix);
            screen.select(ReportArea::payments);
            grab(screen, folder, "reports-center-payments", size, suffix);
            screen.select(ReportArea::audit);
            grab(screen, folder, "reports-center-audit", size, suffix);
        }
        {
            ReportsCenterScreen screen(store.deps(false));
            grab(screen, folder, "reports-center-empty", size, suffix);
        }
    }
}
