/*
 * Photographs the sales history, its sheets, its profit section and the transaction details at
 * three sizes, then the drawer that leads there. SalesStore makes the sales through the cart and
 * the corrections service, and the pictures pick them by their place in ids, so the order of the
 * carts matters. One store and its view model serve the whole run, which is why filters are set
 * again before the screens that need them. The drawer pictures use a separate shell fixture with
 * its own settings and user.
 */
#include "sales_history_shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include <QTest>

#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/sales/sales_history_screen.h"
#include "presentation/screens/sales/sales_profit_section.h"
#include "presentation/screens/sales/transaction_details_screen.h"
#include "presentation/shell/app_drawer.h"
#include "presentation/shell/app_shell.h"
#include "shot_support.h"
#include "support/event_loop.h"
#include "support/shell_fixture.h"
#include "viewmodels/checkout_fixture.h"
#include "viewmodels/sales_viewmodel.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// Skips panels that are already closed but still children of the screen, so none is rejected
// twice. The drain then runs what the rejects queued before the next panel opens.
void closePanels(QWidget& screen) {
    for (ModalPanel* panel : screen.findChildren<ModalPanel*>())
        if (!panel->isClosed()) panel->reject();
    qpos::test::drainQueuedCalls();
}

// A morning at the counter: sales of three categories, one voided, one
// partly refunded, one to a named customer.
struct SalesStore : test::CheckoutFixture {
    SalesStore() {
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
        insertProduct(Product{.id = "soap",
                              .name = "Laundry Soap",
                              .categoryName = "Household",
                              .costPrice = 21.5,
                              .sellingPrice = 32,
                              .stockQty = 80});
        // The position of a cart is its index in ids: 0 is later offered for voiding, 1 is voided,
        // 2 has the named customer and 4 is partly refunded. The largest comes to 6 * 85 = 510, so
        // 1000 in cash covers each.
        const QList<QList<std::pair<const char*, int>>> carts = {
            {{"cola", 2}, {"chips", 3}}, {{"soap", 4}}, {{"cola", 1}},
            {{"chips", 2}, {"soap", 1}}, {{"cola", 6}}, {{"chips", 1}},
            {{"soap", 2}, {"cola", 2}}};
        for (int i = 0; i < carts.size(); ++i) {
            for (const auto& [id, qty] : carts[i]) pos->addToCartWithQuantity(repo->getProductById(id).value(), qty);
            // The customer is chosen before checkout, while the cart is still open, so that the
            // sale can carry the name.
            if (i == 2) {
                Customer c = customer("c1");
                c.name = "Ana Reyes";
                pos->selectCustomer(c);
            }
            clock.advance(std::chrono::minutes(17));
            ids << checkoutCash(1000);
        }
        corrections->voidSale(bundle(ids[1]), {}, "Wrong Item", kCashier, "Carla");
        // Returns the price of one cola out of six, so 510 - 85 = 425 is still refundable when the
        // refund sheet is opened on this sale.
        corrections->refundSale(bundle(ids[4]), {}, "Damaged Product", "Cash", 85, kCashier, "Carla");
        // A sale on credit to Ben Cruz, collected in full since.
        addCustomer("c2", 5000);
        Customer ben = customer("c2");
        ben.name = "Ben Cruz";
        // Three soaps at 32 make 96, exactly the amount collected below, so nothing stays due.
        pos->addToCartWithQuantity(repo->getProductById("soap").value(), 3);
        pos->selectCustomer(ben);
        clock.advance(std::chrono::minutes(9));
        // Kept outside ids, so the indexes used for the cash sales don't shift.
        creditSale = checkoutCredit(QStringLiteral("2025-02-05"));
        ledger.recordCollection(kCashier, "c2", {}, "Cash", {}, 96, "Carla");
        // Loads once the sales, corrections and collection are all in, so the view model starts
        // from their final state.
        sales.loadTransactions();
    }
    // Hands out pointers into this store, so it must outlive the screens. The user is a cashier
    // with the same id as the sales, but can() grants every permission, so the void and refund
    // sheets are not refused for lack of rights. Printing is a stub that does nothing.
    SalesHistoryScreen::Dependencies deps() {
        SalesHistoryScreen::Dependencies d;
        d.sales = &sales;
        d.currentUser = [] {
            User u;
            u.id = kCashier;
            u.name = "Carla";
            u.role = "cashier";
            return std::optional<User>(u);
        };
        d.can = [](const QString&) { return true; };
        d.corrections = corrections.get();
        d.approvers = [](const QString&) { return QList<CorrectionApprover>{{"m1", "Mara Manager"}}; };
        d.printTodaySales = [](QWidget*) {};
        d.salesRecords = &salesTables;
        d.storeName = [] { return QStringLiteral("Sari-Sari Corner"); };
        return d;
    }
    QStringList ids;
    QString creditSale;
    // Built from the fixture's tables and clock, which exist before it and outlast it.
    SalesViewModel sales{salesTables, &clock};
};

// The home shell with its drawer open on the Operations group.
void grabDrawer(const QString& role, QSize size, const QString& folder, const QString& name) {
    // The settings and the sign-in come before the home screen opens, so the drawer is built for
    // this role and these features.
    test::ShellFixture s;
    s.changeSettings([](StoreSettings& st) {
        st.storeName = QStringLiteral("Sari-Sari ni Aling Nena");
        st.enablePayLater = true;
        st.enableRestaurantFeatures = true;
    });
    // The cashier's default grants; the manager's with the history.
    s.signIn(role,
             {QStringLiteral("pos_sales"), QStringLiteral("sales_history"), QStringLiteral("customers"),
              QStringLiteral("open_bills"), QStringLiteral("receipt_printer"), QStringLiteral("restaurant_features")});
    s.setActiveShift(true);
    HomeShellScreen* shell = s.openHome(size);
    // Without a home screen or a drawer it returns quietly and no file is written.
    if (!shell || !shell->appShell()->drawer()) return;
    shell->appShell()->openDrawer();
    // toggleGroup() flips the state, so it is called just for a collapsed group; otherwise it
    // would close one that is already open.
    if (auto* drawer = qobject_cast<AppDrawer*>(shell->appShell()->drawer()))
        if (!drawer->isGroupExpanded(QStringLiteral("operations"))) drawer->toggleGroup(QStringLiteral("operations"));
    // The drawer slides in over time, so draining events is not enough; the extra 100 ms lets the
    // animation end before the grab.
    QTest::qWait(AppShell::kDrawerAnimationMs + 100);
    QCoreApplication::processEvents();
    s.stack.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    // Closes the drawer and waits again, so no animation is running when the fixture is destroyed.
    shell->appShell()->closeDrawer();
    QTest::qWait(AppShell::kDrawerAnimationMs + 100);
}

}  // namespace

void renderSalesHistoryShots(const QString& folder, const QString& suffix) {
    SalesStore store;
    for (QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(390, 844)}) {
        // The filter lives in the shared view model, not in the screen, so each size sets its own
        // starting point.
        store.sales.setFilter("Today");
        {
            SalesHistoryScreen screen(store.deps());
            shots::grabSettled(screen, folder, shots::sized("sales-history", size, suffix), size);
            QScrollBar* bar = screen.findChild<QScrollArea*>("salesHistoryScroll")->verticalScrollBar();
            // Jumps to the end of the page, where the receipts are.
            bar->setValue(bar->maximum());
            shots::grabSettled(screen, folder, shots::sized("sales-history-receipts", size, suffix), size);
            // The Sales & Profit section (expanded on narrow pages).
            if (SalesProfitSection* profit = screen.profitSection()) {
                if (profit->detailsToggle()->isVisible()) profit->detailsToggle()->setChecked(true);
                // Expanding the details changes the page's height, so the layout must catch up
                // before the section's position is measured.
                qpos::test::drainQueuedCalls();
                QCoreApplication::processEvents();
                auto* area = screen.findChild<QScrollArea*>("salesHistoryScroll");
                // Measured against the scrolled content rather than the viewport, so the current
                // scroll position doesn't matter. The page then stops 24 pixels above the section:
                // a top of 900 scrolls to 876, and a top of 10 to 0 instead of a negative value.
                const QPoint top = profit->mapTo(area->widget(), QPoint(0, 0));
                bar->setValue(std::max(0, top.y() - 24));
                shots::grabSettled(screen, folder, shots::sized("sales-history-profit", size, suffix), size);
                // Collapses the details again, so the later pictures show the page in its usual
                // form.
                if (profit->detailsToggle()->isVisible()) profit->detailsToggle()->setChecked(false);
            }
            bar->setValue(0);
            // Uses the first sale because it is neither voided nor refunded. The panel is only
            // opened and rejected, so the sale is still whole for the next size.
            screen.runAction(store.ids[0], "void");
            shots::grabSettled(screen, folder, shots::sized("sales-history-void", size, suffix), size);
            closePanels(screen);
            screen.runAction(store.ids[4], "refund");
            shots::grabSettled(screen, folder, shots::sized("sales-history-refund", size, suffix), size);
            closePanels(screen);
            // The sheets are taken just below the wide width, so a window at or above it gets no
            // such pictures.
            if (size.width() < SalesHistoryScreen::kWideWidth) {
                screen.openSale(store.ids[2]);
                shots::grabSettled(screen, folder, shots::sized("sales-history-sheet", size, suffix), size);
                closePanels(screen);
                // A credit sale collected in full: nothing is due.
                screen.openSale(store.creditSale);
                shots::grabSettled(screen, folder, shots::sized("sales-history-sheet-credit", size, suffix), size);
                closePanels(screen);
            }
            store.sales.setFilter("Custom");
            shots::grabSettled(screen, folder, shots::sized("sales-history-custom", size, suffix), size);
        }
        {
            // A Sales & Profit build that failed: its error line and "Retry".
            store.sales.setFilter("Today");
            SalesHistoryScreen::Dependencies deps = store.deps();
            // Replaces the report builder with one that fails at once, before it returns, so the
            // error state needs no real database fault.
            deps.buildProfitReport = [](const SalesHistoryQuery&, std::function<void(Result<FinancialReport>)> done) {
                done(Result<FinancialReport>::failure(QStringLiteral("database is locked")));
            };
            SalesHistoryScreen screen(std::move(deps));
            if (SalesProfitSection* profit = screen.profitSection()) {
                // The screen must be shown before the toggle is checked: isVisible() is false for
                // a child as long as its window is hidden, and the details would stay collapsed.
                // Above, the first grab had already shown the screen.
                screen.resize(size);
                screen.show();
                qpos::test::drainQueuedCalls();
                QCoreApplication::processEvents();
                if (profit->detailsToggle()->isVisible()) profit->detailsToggle()->setChecked(true);
                QCoreApplication::processEvents();
                auto* area = screen.findChild<QScrollArea*>("salesHistoryScroll");
                const QPoint top = profit->mapTo(area->widget(), QPoint(0, 0));
                area->verticalScrollBar()->setValue(std::max(0, top.y() - 24));
                shots::grabSettled(screen, folder, shots::sized("sales-history-profit-failed", size, suffix), size);
            }
        }
        {
            // Selects the sale in the view model before the details screen is built on it; this is
            // the sale with the named customer.
            store.sales.selectTransaction(store.ids[2]);
            TransactionDetailsScreen screen({&store.sales, store.ids[2], {}});
            shots::grabSettled(screen, folder, shots::sized("transaction-details", size, suffix), size);
        }
    }
    // The way into the history: the cashier's drawer on the desktop, a manager's on a phone.
    grabDrawer(QStringLiteral("cashier"), {1366, 768}, folder,
               QStringLiteral("sales-history-drawer-cashier-1366x768") + suffix);
    // Stands outside the loop, as each role is taken at one size, and the size is therefore
    // written into the file name by hand.
    grabDrawer(QStringLiteral("manager"), {390, 844}, folder,
               QStringLiteral("sales-history-drawer-manager-390x844") + suffix);
}
