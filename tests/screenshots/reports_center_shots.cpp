/*
 * Builds one day of sales and photographs the reports center for a user with reports and for one
 * without. Store rings up a few sales through the cart, adds many rows straight to the table,
 * corrects two sales and only then loads the view model that the screens read. deps() decides what
 * the viewer may open. The store is shared by both sizes, while each screen is built anew.
 */
#include "reports_center_shots.h"

#include <QCoreApplication>
#include <QDir>

#include "presentation/screens/reports/reports_center_screen.h"
#include "support/event_loop.h"
#include "support/table_rows.h"
#include "utils/iso_time.h"
#include "viewmodels/checkout_fixture.h"
#include "viewmodels/sales_viewmodel.h"

using namespace qpos;
using namespace qpos::reports_center;

namespace {

// Sizes and shows the widget before running pending calls and events, so the layout is done when
// it is grabbed. The suffix is added after the arg() calls, so a percent sign in it can't be taken
// for a placeholder.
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
        // Odd quantities buy cola and even ones chips, so ids[0] is 2 chips for 90 and ids[1] is 5
        // colas for 425. The 1000 in cash covers the largest of them.
        for (int qty : {2, 5, 1, 3}) {
            pos->addToCartWithQuantity(repo->getProductById(qty % 2 ? "cola" : "chips").value(), qty);
            // Moving the clock gives each sale its own time.
            clock.advance(std::chrono::minutes(13));
            ids << checkoutCash(1000);
        }
        // A busy day: more sales than the history's first page, paid four ways.
        const char* const methods[] = {"Cash", "GCash", "Cash", "Maya", "Card", "Cash"};
        // One transaction around the 140 inserts avoids a commit for each row. The rows bypass the
        // cart, so they have no sale items.
        db().transaction([&] {
            for (int i = 0; i < 140; ++i) {
                clock.advance(std::chrono::minutes(2));
                // Totals cycle through nine values from 45 to 205. The tax below is the 12%
                // contained in the total: a total of 45 holds 45 * 12 / 112 = 4.82.
                const double total = 45 + (i % 9) * 20;
                test::insertRow(db().instance(), "transactions",
                                {{"id", QStringLiteral("busy-%1").arg(i)},
                                 {"invoice_number", QStringLiteral("SI-B%1").arg(i, 4, 10, QLatin1Char('0'))},
                                 {"cashier_id", kCashier},
                                 {"cashier_name", "Carla"},
                                 {"subtotal", total},
                                 {"discount_total", i % 5 == 0 ? 5.0 : 0.0},
                                 {"tax_total", total * 12 / 112},
                                 {"grand_total", total},
                                 {"payment_method", methods[i % 6]},
                                 {"cash_received", total},
                                 {"change_amount", 0.0},
                                 {"status", "completed"},
                                 {"created_at", isoTimestamp(clock.nowDateTime())},
                                 {"sync_status", "local"}});
            }
        });
        // One voided and one partly refunded: no tax from the first, a share from the second.
        corrections->voidSale(bundle(ids[0]), {}, "Wrong Item", kCashier, "Carla");
        // Refunds 85, the price of one of the five colas, so 425 - 85 = 340 of the sale remains.
        corrections->refundSale(bundle(ids[1]), {}, "Damaged Product", "Cash", 85, kCashier, "Carla");
        // Comes last, since the rows above were inserted behind the view model's back and the
        // corrections change sales already made.
        sales.loadTransactions();
    }
    // Captures the flag by value, so the callbacks stay valid after this returns. With false both
    // checks refuse; with true the viewer gets everything except the laundry module. The result
    // points at this store's view model, so the store must outlive the screen.
    ReportsCenterScreen::Dependencies deps(bool reports) {
        ReportsCenterScreen::Dependencies d;
        d.access = [reports] {
            return Access{[reports](const QString&) { return reports; },
                          [reports](const QString& m) { return reports && m != "laundry_shop"; }, false};
        };
        d.sales = &sales;
        return d;
    }
    QStringList ids;
    // Declared in the derived struct, so the fixture's tables and clock already exist. It holds
    // the clock's address and therefore follows the time as the constructor advances it.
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
