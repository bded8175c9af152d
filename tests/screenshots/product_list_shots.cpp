/*
 * Fills a catalogue with twelve sample products and pictures the product list in its view modes,
 * its dialogs, a running import, the delete question and the category and brand lists. One view
 * model over one database serves all the list screens, so steps that could change the data are
 * kept apart: the import writes to a second database. Within a round the same screen is used for
 * picture after picture, and open panels are closed in between so that they don't pile up.
 */
#include "product_list_shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <memory>

#include "presentation/screens/products/product_catalog_dialogs.h"
#include "presentation/screens/products/product_list_screen.h"
#include "services/product_csv_service.h"
#include "shot_support.h"
#include "support/catalog_fixture.h"
#include "viewmodels/product_import_job.h"
#include "viewmodels/product_viewmodel.h"
#include "widgets/modal_panel.h"
#include "widgets/question_box.h"

using namespace qpos;

namespace {

// One pass over the events can post more of them, for example layout requests, so four passes are
// made.
void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// Writes base-WIDTHxHEIGHT plus the suffix as a PNG, such as product-list-grid-800x600. The size
// is used only for the name; the caller has to resize the widget.
void save(QWidget& w, const QString& folder, const QString& base, QSize size, const QString& suffix) {
    settle();
    w.grab().save(QDir(folder).filePath(QStringLiteral("%1-%2x%3").arg(base).arg(size.width()).arg(size.height()) +
                                        suffix + QStringLiteral(".png")));
}

// Panels already closed can still be children of the screen until their deletion is handled, so
// they are skipped. Settling afterwards lets the closing finish before the next picture.
void closePanels(QWidget& w) {
    for (ModalPanel* p : w.findChildren<ModalPanel*>())
        if (!p->isClosed()) p->reject();
    settle();
}

}  // namespace

void renderProductListShots(const QString& folder, const QString& suffix) {
    test::CatalogFixture fx;
    fx.user.grantAll();
    const char* names[] = {"Cola 1.5L",     "Potato Chips", "Instant Noodles", "Rice 5kg",
                           "Soap Bar",      "Milk Tea",     "Bottled Water",   "Canned Tuna",
                           "Coffee 3-in-1", "Bread Loaf",   "Eggs (dozen)",    "Sugar 1kg"};
    int i = 0;
    for (const char* n : names) {
        // The remainders spread the cases over the rows. Every fourth product has no barcode, and
        // the stock runs 0, 3, 6, 9, 12 and starts again, so with a low-stock level of 4 some rows
        // are out, some low and some well stocked. Only number 7 is inactive.
        fx.insertProduct(Product{.id = QStringLiteral("p%1").arg(i),
                                 .name = n,
                                 .barcode = i % 4 ? QStringLiteral("48000%1").arg(i) : QString(),
                                 .sku = QStringLiteral("SKU-%1").arg(i),
                                 .categoryName = i % 3 ? "Grocery" : "Drinks",
                                 .brandName = "Acme",
                                 .costPrice = 10.0 + i,
                                 .sellingPrice = 15.5 + i * 3,
                                 .stockQty = double(i % 5 * 3),
                                 .lowStockLevel = 4,
                                 .isActive = i != 7});
        ++i;
    }
    // The category and brand names match those on the products. They are stored as records as
    // well, for the two lookup lists pictured at the end.
    fx.repo->saveCategory(Category{.name = "Drinks"});
    fx.repo->saveCategory(Category{.name = "Grocery"});
    fx.repo->saveBrand(Brand{.name = "Acme"});
    ProductViewModel vm(*fx.repo, &fx.user);
    vm.loadProducts();
    ProductListHooks hooks;
    // Navigation does nothing here, and the date and time are fixed so that the pictures do not
    // depend on the day of the run.
    hooks.navigate = [](const QString&, const QVariant&) {};
    hooks.today = [] { return QDate(2026, 12, 15); };
    hooks.nowMsecs = [] { return qint64(1765800000000); };
    // The smaller desktop windows: how much of the height the list keeps.
    for (QSize size : {QSize(1024, 768), QSize(800, 600)}) {
        ProductListScreen screen(vm, *fx.repo, &fx.user, hooks);
        screen.resize(size);
        screen.show();
        save(screen, folder, "product-list-grid", size, suffix);
        screen.setViewMode(product_list_rules::ViewMode::list);
        save(screen, folder, "product-list-list", size, suffix);
    }
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        ProductListScreen screen(vm, *fx.repo, &fx.user, hooks);
        screen.resize(size);
        screen.show();
        save(screen, folder, "product-list-grid", size, suffix);
        // Selected after the grid picture, so that one shows no selection. Ids start at p0, so
        // these are the second and third products, the chips and the noodles.
        screen.toggleSelected("p1");
        screen.toggleSelected("p2");
        screen.setViewMode(product_list_rules::ViewMode::list);
        save(screen, folder, "product-list-list", size, suffix);
        screen.setViewMode(product_list_rules::ViewMode::compact);
        save(screen, folder, "product-list-compact", size, suffix);
        screen.openToolsSheet();
        save(screen, folder, "product-tools-sheet", size, suffix);
        closePanels(screen);
        screen.printLabels(screen.filtered(), QStringLiteral("Print Filtered Labels"), true);
        save(screen, folder, "product-label-dialog", size, suffix);
        closePanels(screen);
        screen.openMarkupDialog(true);
        save(screen, folder, "product-markup-dialog", size, suffix);
        closePanels(screen);
        screen.openMarkupHistory();
        save(screen, folder, "product-markup-history", size, suffix);
        closePanels(screen);
        // A long import part way, over its progress panel with Cancel.
        {
            QList<Product> rows;
            // The import has to be still running when its picture is taken, which is why there are
            // this many rows. Prices run from 20 to 69 and then repeat.
            for (int n = 0; n < 2000; ++n)
                rows << Product{.name = QStringLiteral("Imported item %1").arg(n),
                                .sku = QStringLiteral("IMP-%1").arg(n),
                                .sellingPrice = 20.0 + n % 50,
                                .stockQty = 12};
            // Its rows go to a database of their own, so the pictures after it show the sample list.
            test::CatalogFixture scratch;
            // This user gets the import right alone, unlike the main fixture's user, who is
            // granted everything.
            scratch.user.rights << permission_keys::kImportProducts;
            // A QPointer turns null when the job is deleted elsewhere, so the delete below does no
            // harm in that case.
            QPointer<ProductImportJob> job = new ProductImportJob(
                *scratch.repo, &scratch.user,
                product_csv::readImportFile(product_csv::exportCsv(rows, false, true), "import.csv"), vm.products(),
                ProductImportRun::Options{}, &screen);
            runImportWithProgress(&screen, job, [] {});
            save(screen, folder, "product-import-progress", size, suffix);
            // The job works on the second database, so it has to be gone before that fixture is
            // destroyed at the end of this block.
            delete job.data();  // stops the worker; its end is never shown
            closePanels(screen);
        }
        // Deleting asks first: the question as the application shows it.
        {
            // The hooks are copied, so the question is replaced for this one screen only.
            ProductListHooks asking = hooks;
            const QString deleteName = shots::sized("product-delete-confirm", size, suffix);
            // The hook must exist before the screen that it draws over, so it captures this
            // pointer by reference. The pointer is set once the screen is made, before the delete
            // action asks anything.
            QWidget* over = nullptr;
            asking.ask = [&over, &folder, deleteName](const QString& title, const QString& text,
                                                      const QStringList& buttons) {
                // The box is shown without exec(), which would wait for a click that never comes.
                // It is pictured together with the screen and destroyed when the hook returns its
                // answer.
                std::unique_ptr<QMessageBox> box(newQuestionBox(over, title, text, buttons));
                box->show();
                shots::saveWithDialog(*over, box.get(), folder, deleteName);
                return 0;
            };
            ProductListScreen deleting(vm, *fx.repo, &fx.user, asking);
            deleting.resize(size);
            deleting.show();
            over = &deleting;
            settle();
            // first() needs at least one row; the sample products provide it.
            deleting.runRowAction(deleting.shown().first(), QStringLiteral("delete"));
        }
        // The inactive filter leaves the one product that was stored with isActive off.
        screen.setQuickFilter(product_list_rules::kInactive);
        save(screen, folder, "product-list-inactive", size, suffix);
        for (auto kind : {LookupListScreen::Kind::categories, LookupListScreen::Kind::brands}) {
            LookupListScreen lookup(kind, vm, hooks);
            lookup.resize(size);
            lookup.show();
            save(lookup, folder, kind == LookupListScreen::Kind::categories ? "category-list" : "brand-list", size,
                 suffix);
        }
    }
}
