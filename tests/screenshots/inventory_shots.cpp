/*
 * Draws the inventory and expiry screens from one seeded fixture at three sizes. For each size a
 * screen is built and saved, and then its dialogs are opened one after another, each saved and
 * rejected before the next. Because nothing is confirmed, the data stays the same for the
 * following size. The stock report printout is made once, after the sizes, in the light pass.
 */
#include "inventory_shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>

#include "shot_support.h"
#include "presentation/screens/inventory/expiry_tracking_screen.h"
#include "presentation/screens/inventory/inventory_screen.h"
#include "services/documents/stock_report_document.h"
#include "support/inventory_fixture.h"
#include "viewmodels/stock_report_actions.h"
#include "widgets/modal_panel.h"
#include "widgets/section_card.h"

using namespace qpos;

namespace {

// Several rounds, since handling one event can queue further layout or paint work.
void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

void save(QWidget& w, const QString& folder, const QString& name) {
    settle();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace

void renderInventoryShots(const QString& folder, const QString& suffix) {
    test::InventoryFixture f;
    f.seedShop();
    // Loading comes after seeding: the screens below get pointers to these view models and show
    // what was read here.
    f.products.loadProducts();
    f.inventory.load();

    for (QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(390, 844)}) {
        // The dependencies are pointers into the fixture, which is declared outside the loop and
        // so outlives every screen.
        InventoryScreen::Dependencies deps;
        deps.inventory = &f.inventory;
        deps.products = &f.products;
        deps.settings = &f.settings;
        deps.clock = &f.clock;
        deps.coffeeShopEnabled = [] { return true; };
        InventoryScreen screen(deps);
        screen.resize(size);
        screen.show();
        save(screen, folder, shots::sized("inventory", size, suffix));
        // Of the three widths only 390 takes this branch; 1024 and 1366 take the one that saves
        // the whole page.
        if (size.width() < 600) {
            // Indexed by tab number: the loop saves tab 1 as "low", 2 as "moves" and 3 as
            // "report".
            const char* tabs[] = {"inventory-tab-products", "inventory-tab-low", "inventory-tab-moves",
                                  "inventory-tab-report"};
            for (int tab = 1; tab < 4; ++tab) {
                screen.setMobileTab(tab);
                settle();
                // Scrolls to the card that belongs to the tab: 3 the report, 1 the low stock,
                // otherwise the movements. The casts give the branches of the conditional one
                // common pointer type.
                if (auto* scroll = screen.findChild<QScrollArea*>(QStringLiteral("inventoryScroll")))
                    scroll->ensureWidgetVisible(tab == 3   ? static_cast<QWidget*>(screen.reportCard())
                                                : tab == 1 ? static_cast<QWidget*>(screen.lowStockCard())
                                                           : static_cast<QWidget*>(screen.movementCard()));
                save(screen, folder, shots::sized(tabs[tab], size, suffix));
            }
            // Goes back to the first tab, so the dialogs below are drawn over it.
            screen.setMobileTab(0);
        } else {
            // The whole page, every section, as one tall window.
            if (auto* scroll = screen.findChild<QScrollArea*>(QStringLiteral("inventoryScroll"))) {
                settle();
                // Measured after settle, when the layout has its final size hint. A content height
                // of 2000 gives a window 2080 pixels high, in which the list need not scroll.
                const int tall = scroll->widget()->sizeHint().height() + 80;
                screen.resize(size.width(), tall);
                save(screen, folder, shots::sized("inventory-full", size, suffix));
                // The dialogs are pictured at the nominal size, not over the tall window.
                screen.resize(size);
                settle();
            }
        }
        // An opener may return null; the picture is saved either way and only an existing panel is
        // closed.
        ModalPanel* adjust = screen.openAdjustStock();
        save(screen, folder, shots::sized("inventory-adjust-dialog", size, suffix));
        if (adjust) adjust->reject();
        ModalPanel* alerts = screen.openAlertSettings();
        save(screen, folder, shots::sized("inventory-alert-settings", size, suffix));
        if (alerts) alerts->reject();
        // first() needs a non-empty list, which the seeded shop provides. Rejecting the dialog
        // keeps the product for the next size.
        ModalPanel* del = screen.confirmDelete(f.products.products().first());
        save(screen, folder, shots::sized("inventory-delete-dialog", size, suffix));
        if (del) del->reject();
        settle();

        ExpiryTrackingScreen::Dependencies edeps;
        edeps.expiry = &f.expiry;
        edeps.settings = &f.settings;
        ExpiryTrackingScreen expiry(edeps);
        expiry.resize(size);
        expiry.show();
        save(expiry, folder, shots::sized("expiry-tracking", size, suffix));
        expiry.setFilter(QStringLiteral("Expired"));
        save(expiry, folder, shots::sized("expiry-tracking-expired", size, suffix));
        // Row 0 is counted within the current filter, so this is the first expired batch. At least
        // one must exist.
        ModalPanel* dispose = expiry.openAction(expiry.model()->batchAt(0), expiry_view::Action::dispose);
        save(expiry, folder, shots::sized("expiry-dispose-dialog", size, suffix));
        if (dispose) dispose->reject();
        settle();
        // Changing the filter changes what row 0 means: the return dialog is opened for an active
        // batch.
        expiry.setFilter(QStringLiteral("Active"));
        ModalPanel* back = expiry.openAction(expiry.model()->batchAt(0), expiry_view::Action::returnToSupplier);
        save(expiry, folder, shots::sized("expiry-return-dialog", size, suffix));
        if (back) back->reject();
        settle();
    }

    // The printout's file name has no suffix, so a dark pass would write the same file again.
    if (suffix.endsWith(QLatin1String("light"))) {
        const auto page =
            stock_report::buildPage({.products = &f.products.products(),
                                     .productTotals = &f.inventory.productTotals(stock_report::Range::today),
                                     .ingredients = f.inventory.ingredients(),
                                     .ingredientTotals = &f.inventory.ingredientTotals(stock_report::Range::today)});
        const auto doc = StockReportDocument::build(stock_report::printout(
            QStringLiteral("Sari-Sari Central"), stock_report::Range::today, f.clock.nowDateTime(), page.reportRows));
        const auto images = doc.toImages(110);
        // Only the first page is saved, and no file is written when there are no pages.
        if (!images.isEmpty())
            images.first().save(QDir(folder).filePath(QStringLiteral("inventory-report-printout.png")));
    }
}
