/*
 * Fills an in-memory style purchasing store once, then photographs three screens over it at a
 * desktop and a phone size. The store's constructor drives orders, deliveries and a supplier
 * payment through the fixture's repositories, and the view models read that same data. Each screen
 * lives in its own block, so it is destroyed before the next one is built and before the store
 * goes. Within a block the order is fixed: grab the bare screen, open a panel, grab again, close
 * the panel.
 */
#include "purchasing_shots.h"

#include <QCoreApplication>
#include <QDir>

#include "shot_support.h"
#include "presentation/screens/purchasing/purchase_orders_screen.h"
#include "presentation/screens/purchasing/receiving_screen.h"
#include "presentation/screens/purchasing/supplier_ledger_screen.h"
#include "repositories/permission_checker.h"
#include "repositories/purchasing_fixture.h"
#include "support/event_loop.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "viewmodels/receiving_viewmodel.h"
#include "viewmodels/supplier_ledger_viewmodel.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// Accepts null, so a caller can pass on an opener's result unchecked. Draining after reject() runs
// the calls it queued, so they don't land in the next picture.
void closePanel(ModalPanel* panel) {
    if (panel) panel->reject();
    qpos::test::drainQueuedCalls();
}

// A store with orders in every state, two deliveries and a part payment.
struct PurchasingStore : test::PurchasingFixture {
    PurchasingStore() {
        user.rights.insert(permission_keys::kViewCost);
        product("rice", 12, 1250);
        product("cooking oil", 4, 98.5);
        product("sugar", 0, 62);
        product("coffee", 2, 310);
        orders.save(input({{"rice", 10, 1250}, {"sugar", 25, 62}}, "Bayanihan Rice Traders"));
        PurchaseOrder pending = orders.save(input({{"coffee", 6, 310}}, "Kape Batangas Co."));
        orders.submitForApproval(pending, "Mara Manager");
        PurchaseOrder partial = approvedOrder({{"cooking oil", 24, 98.5, "Case", 12}}, "Golden Oil Distributors");
        // Counts in 10 of the 24 ordered, which leaves 14 outstanding and keeps this order apart
        // from the full delivery below.
        receive(partial, {counted(partial.items[0], 10, 98.5)}, 150);
        PurchaseOrder full = approvedOrder({{"sugar", 40, 61}}, "Sweet Cane Trading");
        // All 40 are counted in, 2 of them as damaged with a reason, so the receipts include one
        // with damage.
        ReceivingItemDraft d = counted(full.items[0], 40, 61);
        d.damagedQty = 2;
        d.reason = QStringLiteral("Torn sacks");
        receive(full, {d});
        approvedOrder({{"rice", 5, 1240}}, "Bayanihan Rice Traders");
        PurchaseOrder cancelled = orders.save(input({{"coffee", 2, 300}}, "Old Roasters"));
        orders.cancel(cancelled, "Mara Manager");
        SupplierPaymentInput pay;
        // Runs after the deliveries, so the supplier from the partial order can be found by name.
        // value(0) yields a default supplier rather than asserting when the search is empty.
        pay.supplier = ledger.getSuppliers(QStringLiteral("Golden")).value(0);
        pay.amount = 500;
        pay.paymentMethod = QStringLiteral("Cash");
        pay.paymentDate = QStringLiteral("2026-03-01");
        pay.userName = QStringLiteral("Mara Manager");
        ledger.addPayment(pay);
        // The lambdas capture this and read the user at call time, so later changes to it show
        // through. A copied or moved store would leave them pointing at the old object.
        actor = {[this] { return user.userName; }, [this] { return user.role; },
                 [this](const QString& key) { return user.can(key); }};
    }
    PurchasingUser actor;
    // The view models are built from the base fixture's members, which exist before them and are
    // destroyed after them. They are also ready before the constructor body saves its first order.
    ProductViewModel productVm{*repo, &user};
    PurchaseOrderViewModel orderVm{orders};
    ReceivingViewModel receivingVm{receiving};
    SupplierLedgerViewModel ledgerVm{ledger};
};

}  // namespace

void renderPurchasingShots(const QString& folder, const QString& suffix) {
    PurchasingStore store;
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        {
            PurchaseOrdersScreen screen({&store.orderVm, &store.productVm, store.actor});
            shots::grabSettled(screen, folder, shots::sized("purchase-orders", size, suffix), size);
            ModalPanel* fresh = screen.openEditor(std::nullopt);
            shots::grabSettled(screen, folder, shots::sized("purchase-order-new", size, suffix), size);
            closePanel(fresh);
            // last() here and first() below need a non-empty list, which the orders saved in the
            // store's constructor provide.
            ModalPanel* edit = screen.openEditor(store.orderVm.allOrders().last());
            shots::grabSettled(screen, folder, shots::sized("purchase-order-edit", size, suffix), size);
            closePanel(edit);
            ModalPanel* preview = screen.runAction(store.orderVm.allOrders().first().id, purchasing::PoAction::print);
            shots::grabSettled(screen, folder, shots::sized("purchase-order-preview", size, suffix), size);
            closePanel(preview);
        }
        {
            ReceivingScreen screen({&store.receivingVm, store.actor});
            shots::grabSettled(screen, folder, shots::sized("receiving", size, suffix), size);
            ModalPanel* receive = screen.openReceiveSheet();
            shots::grabSettled(screen, folder, shots::sized("receive-sheet", size, suffix), size);
            closePanel(receive);
            ModalPanel* back = screen.openReturnSheet(store.receivingVm.receipts().first());
            shots::grabSettled(screen, folder, shots::sized("return-sheet", size, suffix), size);
            closePanel(back);
        }
        {
            SupplierLedgerScreen::Dependencies deps;
            deps.ledger = &store.ledgerVm;
            deps.user = store.actor;
            deps.clock = &store.clock;
            SupplierLedgerScreen screen(deps);
            shots::grabSettled(screen, folder, shots::sized("supplier-ledger", size, suffix), size);
            ModalPanel* pay = nullptr;
            // Opens the sheet for the first supplier who is still owed money; the !pay test stops
            // later ones from opening a second sheet. With no such supplier pay stays null, and
            // the grab shows the ledger without a sheet.
            for (const SupplierProfile& s : store.ledgerVm.suppliers())
                if (!pay && s.currentPayableBalance > 0) pay = screen.openPaymentSheet(s);
            shots::grabSettled(screen, folder, shots::sized("supplier-payment", size, suffix), size);
            closePanel(pay);
        }
    }
}
