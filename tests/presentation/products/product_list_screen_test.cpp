/*
 * Runs the product list screen against a fixture catalogue and a real view model, with navigation,
 * dialogs, file choice and the clock replaced by hooks that record or answer. A test usually
 * inserts products, calls open(), acts through widgets found by object name, and then checks the
 * repository, the recorded routes and questions, or the message bar. The view model belongs to the
 * fixture and outlives a screen, so state can carry over from one open() to the next. Layout tests
 * repeat the same checks over several window sizes.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "presentation/screens/inventory/inventory_center_nav.h"
#include "presentation/screens/products/product_list_screen.h"
#include "services/product_csv_service.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/message_bar.h"
#include "support/theme_scope.h"
#include "viewmodels/product_label_preview_rules.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/chip_row.h"
#include "widgets/modal_panel.h"
#include "widgets/page_scaffold.h"

using namespace qpos;

namespace {

// Shared set-up for the list tests. The hooks capture the fixture, so changing a member such as
// answer in the middle of a test affects the next question a screen asks.
class ProductListFlow : public ::testing::Test {
protected:
    void SetUp() override {
        AppMessenger::reset();
        fx.user.grantAll();
        // Import and export are added to the granted rights here, since the export and import
        // tests go through both actions.
        fx.user.rights << permission_keys::kImportProducts << permission_keys::kExportProducts;
        // Routes and arguments are appended together, so the same index in both lists belongs to
        // one navigation.
        hooks.navigate = [this](const QString& route, const QVariant& arg) {
            routes << route;
            routeArgs << arg;
        };
        // The fixed date shows up in expected texts: products_export_2026-03-07.csv for the export
        // and "Price Markup 3/7" for the markup title.
        hooks.today = [] { return QDate(2026, 3, 7); };
        // The fixed time is the stem of generated barcodes, which makes them predictable in the
        // label dialog test.
        hooks.nowMsecs = [] { return qint64(1700000000000); };
        hooks.chooseSavePath = [this](const QString&, const QString& suggested) {
            suggestedNames << suggested;
            return dir.filePath(suggested);
        };
        // The returned number is the choice made in the dialog: the delete tests use 0 to decline
        // and 1 to confirm, and the import test uses 2 for updating existing products.
        hooks.ask = [this](const QString& title, const QString& text, const QStringList&) {
            questions << title + QStringLiteral(": ") + text;
            return answer;
        };
    }
    void TearDown() override {
        // The screens are locals of the test bodies and already destroyed, so the messenger must
        // let go of its host before the next test.
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
    }
    std::unique_ptr<ProductListScreen> open(QSize size = {1366, 768}) {
        // Products inserted straight into the database are unknown to the view model until it
        // loads them, so insert before calling open().
        vm.loadProducts();
        auto screen = std::make_unique<ProductListScreen>(vm, *fx.repo, &fx.user, hooks);
        screen->resize(size);
        screen->show();
        AppMessenger::attachHost(screen.get());
        // Work the screen has queued for the event loop is run here, so a test starts from a
        // settled screen.
        test::drainQueuedCalls();
        return screen;
    }
    // Ids and names are padded to two digits, p00 and Item 00 onwards, so text order matches
    // number order for up to 100 products.
    void addProducts(int n) {
        for (int i = 0; i < n; ++i)
            fx.insertProduct(Product{.id = QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')),
                                     .name = QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')),
                                     .sku = QStringLiteral("S%1").arg(i),
                                     .sellingPrice = 10});
    }

    test::CatalogFixture fx;
    // Declared after fx because its initialiser uses the repository and user in fx; it is also
    // destroyed before them.
    ProductViewModel vm{*fx.repo, &fx.user};
    ProductListHooks hooks;
    QTemporaryDir dir;
    QStringList routes, suggestedNames, questions;
    QVariantList routeArgs;
    int answer = 1;
};

}  // namespace

TEST_F(ProductListFlow, LimitSelectAllAndExportWorkOnTheirOwnLists) {
    addProducts(25);
    auto screen = open();
    EXPECT_EQ(screen->countLine(), "Showing 20 of 25 products");
    screen->findChild<QPushButton*>("productSelectAllButton")->click();
    // Selecting covers the 20 rows shown under the default limit, while the export below takes the
    // 25 matching products.
    EXPECT_EQ(screen->selection().size(), 20);
    EXPECT_EQ(screen->findChild<QLabel*>("productSelectedCount")->text(), "✓ 20 selected");
    screen->findChild<QPushButton*>("productExportButton")->click();
    EXPECT_EQ(test::messageBarText(), "Exported 25 products.");
    EXPECT_EQ(suggestedNames.value(0), "products_export_2026-03-07.csv");
    QFile file(dir.filePath(suggestedNames.value(0)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The parsed file has one header row and 25 product rows, 26 in total.
    EXPECT_EQ(product_csv::parseCsv(QString::fromUtf8(file.readAll())).size(), 26);

    // 30 is not among the standard choices, so it is put in front of them instead of being lost.
    screen->setItemLimit(30);
    auto* limit = screen->findChild<QComboBox*>("productItemLimit");
    QStringList items;
    for (int i = 0; i < limit->count(); ++i) items << limit->itemText(i);
    EXPECT_EQ(items, (QStringList{"30", "10", "20", "50", "100", "500", "All"}));
}

TEST_F(ProductListFlow, QuickFiltersExpiringAndTheRetainedSearch) {
    fx.insertProduct(Product{.id = "a", .name = "Active", .barcode = "1", .sellingPrice = 1});
    fx.insertProduct(Product{.id = "b", .name = "Sleeping", .barcode = "2", .sellingPrice = 1, .isActive = false});
    auto screen = open();
    screen->findChild<QPushButton*>("productQuickFilter_Inactive")->click();
    ASSERT_EQ(screen->filtered().size(), 1);
    EXPECT_EQ(screen->filtered().front().id, "b");
    // Expiring sits among the filters but opens another screen, so the Inactive filter and its
    // single result must survive the click.
    screen->findChild<QPushButton*>("productQuickFilter_Expiring")->click();
    EXPECT_EQ(routes.value(0), "/expiry-tracking");
    EXPECT_EQ(screen->filtered().size(), 1) << "the active filter stays";
    EXPECT_EQ(screen->findChild<QPushButton*>("productQuickFilter_Wholesale"), nullptr);

    screen->findChild<QLineEdit*>("productSearchField")->setText("Act");
    // The first screen is destroyed before the second is made, so the search text has to be kept
    // outside the screen.
    screen.reset();
    auto reopened = open();
    EXPECT_EQ(reopened->findChild<QLineEdit*>("productSearchField")->text(), "Act");
    // "Act" is part of "Active" and not of "Sleeping". A hit on the active product also means that
    // the Inactive filter chosen earlier is no longer applied.
    EXPECT_EQ(reopened->filtered().size(), 1);
}

// The inventory centre strip leads the list with "Products" marked: that
// segment opens nothing, every other one its section's route, and the strip
// stays on "Products".
TEST_F(ProductListFlow, TheInventoryCentreStripOpensTheOtherSections) {
    auto screen = open();
    InventoryCenterNav* nav = screen->nav();
    ASSERT_NE(nav, nullptr);
    ASSERT_TRUE(nav->isVisible());
    EXPECT_EQ(nav->selected(), InventoryCenterSection::products);
    EXPECT_EQ(nav->selectedIndex(), 0);
    // Positions match the chips from left to right. Three sections share /inventory, so the route
    // alone does not tell which of them was clicked.
    const QStringList expected{"", "/inventory", "/stock-transfers", "/receiving", "/supplier-ledger",
                               "/expiry-tracking", "/inventory", "/inventory"};
    ASSERT_EQ(nav->count(), expected.size());
    for (int i = 0; i < nav->count(); ++i) {
        SCOPED_TRACE(nav->chip(i)->text().toStdString());
        // Clearing the record lets the comparison below catch a second navigation as well as a
        // wrong one.
        routes.clear();
        QTest::mouseClick(nav->chip(i), Qt::LeftButton);
        EXPECT_EQ(routes, expected[i].isEmpty() ? QStringList{} : QStringList{expected[i]});
        EXPECT_EQ(nav->selectedIndex(), 0);
        EXPECT_TRUE(nav->chip(0)->isChecked());
    }
    EXPECT_EQ(nav->chip(0)->text(), "Products");
}

// The strip stands under the title line, above the quick filters, whole
// inside the window at the desktop sizes (the header's actions move into
// the app bar where the strip would not show whole beside them), and after
// the view toggle on a phone; the title line gives way only in a short window.
TEST_F(ProductListFlow, TheStripStandsBetweenTheHeaderAndTheQuickFilters) {
    const test::ThemeScope theme;
    addProducts(8);
    // The expected layout for one window size: whether the strip gets its full preferred width,
    // whether the title line is visible, and whether the header's actions sit in the app bar.
    struct Case {
        QSize size;
        bool whole, titleShown, actionsInAppBar;
    };
    const Case cases[] = {{{1920, 1080}, true, true, false},
                          {{1366, 768}, true, true, true},
                          {{1024, 768}, true, true, true},
                          {{800, 600}, false, false, true},
                          {{480, 800}, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        auto screen = open(c.size);
        auto* nav = screen->nav();
        auto* title = screen->findChild<QWidget*>("productTitleLine");
        auto* filters = screen->findChild<QWidget*>("productQuickFilters");
        auto* actions = screen->findChild<QWidget*>("productHeaderActions");
        auto* bar = screen->findChild<AppBar*>();
        ASSERT_TRUE(nav && title && filters && actions && bar);
        // The widgets may have different parents, so their rectangles are brought into the
        // screen's coordinates before they are compared.
        auto at = [&](QWidget* w) { return QRect(w->mapTo(screen.get(), QPoint()), w->size()); };
        ASSERT_TRUE(nav->isVisible());
        EXPECT_EQ(title->isVisible(), c.titleShown);
        EXPECT_LT(at(nav).bottom(), at(filters).top());
        if (c.titleShown) EXPECT_LT(at(title).bottom(), at(nav).top());
        // This holds for the narrow cases too: the strip may get less than its preferred width
        // there, but it must not run out of the window.
        EXPECT_TRUE(screen->rect().contains(at(nav)));
        if (c.whole) EXPECT_GE(nav->width(), nav->sizeHint().width());
        EXPECT_EQ(bar->isAncestorOf(actions), c.actionsInAppBar);
        // Beside the strip or over it, never overlapping it.
        EXPECT_FALSE(at(actions).intersects(at(nav)));
        if (c.size.width() < 600) EXPECT_LT(at(actions).bottom(), at(nav).top()) << "the toggle, then the strip";
    }
}

TEST_F(ProductListFlow, LabelsRefuseInactiveAndDisabledPrinting) {
    fx.insertProduct(Product{.id = "off", .name = "Off", .sellingPrice = 1, .isActive = false});
    auto screen = open();
    // The row action bypasses the list's filters, so the inactive product reaches the label code
    // and has to be dropped there. With nothing left, a message appears in place of the dialog.
    screen->runRowAction(*fx.repo->getProductById("off"), "print_label");
    EXPECT_EQ(test::messageBarText(), "No products available for labels.");
    EXPECT_EQ(screen->findChild<ModalPanel*>(), nullptr);

    // Without the reset, the message from the first half could still be in the bar when the second
    // one is checked.
    AppMessenger::reset();
    hooks.settings = [] {
        StoreSettings s;
        s.enableLabelPrinting = false;
        return std::optional<StoreSettings>(s);
    };
    // An active product is needed here: with the inactive one, the refusal could come from its
    // state and not from the setting.
    fx.insertProduct(Product{.id = "on", .name = "On", .sellingPrice = 1});
    auto disabled = open();
    disabled->runRowAction(*fx.repo->getProductById("on"), "print_label");
    EXPECT_EQ(test::messageBarText(), "Label printing is disabled in Settings.");
    EXPECT_FALSE(disabled->findChild<QPushButton*>("productPrintFilteredButton")->isEnabled());
}

TEST_F(ProductListFlow, LabelDialogHoldsCopiesAndSavesGeneratedCodes) {
    // Neither product has a barcode or SKU, so codes must be generated for both before labels can
    // be made.
    fx.insertProduct(Product{.id = "a", .name = "Alpha", .sellingPrice = 1});
    fx.insertProduct(Product{.id = "b", .name = "Beta", .sellingPrice = 1});
    auto screen = open();
    screen->printLabels(vm.products(), "Bulk Print Labels", false);
    auto* copies = screen->findChild<QLineEdit*>("labelCopiesInput");
    ASSERT_NE(copies, nullptr);
    auto* preview = screen->findChild<QPushButton*>("labelPreviewButton");
    auto* copiesError = screen->findChild<QLabel*>("labelCopiesError");
    ASSERT_NE(copiesError, nullptr);
    // Unreadable copies are refused under the field and hold the preview back.
    for (const char* refused : {"abc", "", "2.5"}) {
        copies->setText(QString::fromLatin1(refused));
        EXPECT_FALSE(preview->isEnabled()) << refused;
        EXPECT_FALSE(copiesError->isHidden()) << refused;
        EXPECT_EQ(copiesError->text(), product_label_rules::kCopiesError) << refused;
    }
    // A readable number that is too large is accepted and capped, so 5000 becomes 999 and the
    // preview stays available. The request checked below carries the same 999.
    copies->setText("5000");
    EXPECT_TRUE(preview->isEnabled());
    EXPECT_TRUE(copiesError->isHidden());
    EXPECT_TRUE(screen->findChild<QLabel*>("labelSummaryChips")->text().contains("999 copy each"));
    preview->click();
    // The navigation may arrive after click() has returned, so the test waits for the route before
    // it reads the saved barcodes.
    ASSERT_TRUE(test::waitFor([&] { return routes.contains(routes::productLabelPreview); }));
    // The code is QV, the fixed time 1700000000000 and the product's position: 0 for Alpha and 1
    // for Beta. The position keeps codes made in the same millisecond apart.
    EXPECT_EQ(fx.repo->getProductById("a")->barcode, "QV17000000000000");
    EXPECT_EQ(fx.repo->getProductById("b")->barcode, "QV17000000000001");
    // The preview opens with the saved codes and the chosen options; nothing is saved to a file yet.
    const QVariant arg = routeArgs.value(routes.indexOf(routes::productLabelPreview));
    ASSERT_TRUE(arg.canConvert<LabelPreviewRequest>());
    const LabelPreviewRequest request = arg.value<LabelPreviewRequest>();
    ASSERT_EQ(request.products.size(), 2);
    EXPECT_EQ(labelCodeForProduct(request.products[0]), "QV17000000000000");
    EXPECT_EQ(labelCodeForProduct(request.products[1]), "QV17000000000001");
    EXPECT_EQ(request.options.copies, 999);
    EXPECT_TRUE(suggestedNames.isEmpty());
}

TEST_F(ProductListFlow, MarkupPreviewAppliesToActiveSelectionOnly) {
    fx.insertProduct(Product{.id = "a", .name = "A", .sellingPrice = 99.99});
    fx.insertProduct(Product{.id = "b", .name = "B", .sellingPrice = 10});
    fx.insertProduct(Product{.id = "c", .name = "C", .sellingPrice = 10, .isActive = false});
    auto screen = open();
    // The inactive product is selected on purpose, so the dialog must leave it out by itself: 3
    // selected, 2 affected.
    for (const char* id : {"a", "b", "c"}) screen->toggleSelected(id);
    screen->openMarkupDialog(true);
    EXPECT_EQ(screen->findChild<QLineEdit*>("markupTitleField")->text(), "Price Markup 3/7");
    screen->findChild<QLineEdit*>("markupValueField")->setText("10");
    EXPECT_EQ(screen->findChild<QLabel*>("markupPreviewHeading")->text(), "Preview (2 affected, showing first 2)");
    // The label holds HTML, so the arrow's greater-than sign appears escaped in its text.
    EXPECT_TRUE(screen->findChild<QLabel*>("markupPreviewRows")->text().contains("PHP 99.99 -&gt; PHP 109.99"));
    // A blank title does not block the markup. The batch is stored as "Price Markup", without the
    // date that the suggested title had.
    screen->findChild<QLineEdit*>("markupTitleField")->setText("  ");
    screen->findChild<QPushButton*>("markupApplyButton")->click();
    EXPECT_EQ(test::messageBarText(), "Markup applied to 2 product(s).");
    EXPECT_TRUE(screen->selection().isEmpty());
    // The inactive product keeps its price of 10 although it was part of the selection.
    EXPECT_EQ(fx.repo->getProductById("c")->sellingPrice, 10);
    const auto batches = vm.getMarkupBatches();
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batches.front().value("title").toString(), "Price Markup");
}

// The import runs on a worker behind its progress panel: the bar follows the
// saved records while the interface thread is free, Cancel stops the run
// between steps, and the summary counts exactly the products that stay saved.
TEST_F(ProductListFlow, ImportRunsBehindItsProgressPanelAndCancelKeepsWhatWasSaved) {
    // The run must be long enough for Cancel to arrive while rows are still waiting; with a small
    // file the import could finish first.
    constexpr int kRows = 20000;
    QStringList lines{"sku,barcode,name,retail_price"};
    // arg() replaces each %1 in the line, so row 7 reads I7,777,Imported 7,5 and no two rows share
    // a SKU or barcode.
    for (int i = 0; i < kRows; ++i) lines << QStringLiteral("I%1,77%1,Imported %1,5").arg(i);
    QFile file(dir.filePath("import.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines.join('\n').toUtf8());
    file.close();
    hooks.chooseImportFile = [&] { return file.fileName(); };
    answer = 2;  // "Update Existing"
    auto screen = open();
    screen->importProducts();
    auto* bar = screen->findChild<QProgressBar*>("productImportProgressBar");
    auto* cancel = screen->findChild<QPushButton*>("productImportCancelButton");
    ASSERT_TRUE(bar && cancel);
    EXPECT_EQ(bar->maximum(), kRows);
    // Cancelling after the first progress means some records are already saved, which the check
    // for a count above zero relies on.
    ASSERT_TRUE(test::waitUntil([&] { return bar->value() > 0; }, 20000));
    cancel->click();
    ASSERT_TRUE(test::waitUntil([&] { return test::messageBarText().startsWith("Import complete."); }, 60000));
    // The database is counted directly, so the summary is compared with what was really stored and
    // not with the screen's own tally.
    const int stored = fx.count("products", "name LIKE 'Imported %'");
    EXPECT_EQ(test::messageBarText(), QStringLiteral("Import complete. Created %1, updated 0, skipped 0.").arg(stored));
    EXPECT_GT(stored, 0);
    // Records are saved 50 to a step and a started step is completed, so a cancelled run leaves a
    // multiple of 50.
    EXPECT_EQ(stored % 50, 0) << "the run stops between steps";
    EXPECT_LT(stored, kRows) << "Cancel reached the run";
    EXPECT_EQ(vm.products().size(), stored) << "the list reloads once the run ends";
}

TEST_F(ProductListFlow, DeleteAsksFirstAndRefusalsShow) {
    fx.insertProduct(Product{.id = "a", .name = "A", .sellingPrice = 1});
    auto screen = open();
    // Declining leaves the product in place, and the recorded question shows that the user was
    // asked.
    answer = 0;
    screen->runRowAction(*fx.repo->getProductById("a"), "delete");
    EXPECT_TRUE(fx.repo->getProductById("a"));
    EXPECT_TRUE(questions.value(0).startsWith("Delete product?"));
    // The answer is now yes, so what stops the deletion is the missing right, and its reason must
    // reach the message bar.
    fx.user.rights.remove(permission_keys::kDeleteProduct);
    answer = 1;
    screen->runRowAction(*fx.repo->getProductById("a"), "delete");
    EXPECT_EQ(test::messageBarText(), "Unable to delete product: You do not have permission to delete products.");
    // With the right restored and the same answer, the third attempt goes through. The product is
    // read back before the call because afterwards there is nothing to dereference.
    fx.user.grantAll();
    screen->runRowAction(*fx.repo->getProductById("a"), "delete");
    EXPECT_FALSE(fx.repo->getProductById("a"));
}

TEST_F(ProductListFlow, CategoriesRenameReachesProductsAndDeleteAsks) {
    const Category drinks = fx.repo->saveCategory(Category{.name = "Drinks"});
    fx.insertProduct(
        Product{.id = "a", .name = "Cola", .categoryId = drinks.id, .categoryName = "Drinks", .sellingPrice = 1});
    // This test builds its screen directly and not through open(), so it has to load the view
    // model itself.
    vm.loadProducts();
    LookupListScreen screen(LookupListScreen::Kind::categories, vm, hooks);
    // saveName() hands back the error text for the caller to show. A name of spaces counts as
    // missing, and the rename below is stored without its outer spaces.
    EXPECT_EQ(screen.saveName({}, "   "), "Category name is required.");
    EXPECT_EQ(screen.saveName(drinks.id, "  Beverages "), "");
    // Products keep a copy of the category name beside its id, so a rename must update that copy
    // too.
    EXPECT_EQ(fx.repo->getProductById("a")->categoryName, "Beverages");
    answer = 0;
    screen.deleteEntry(drinks.id, "Beverages");
    EXPECT_EQ(fx.repo->getCategories().size(), 1);
    // Cola still belongs to the category at this point; the confirmed deletion goes ahead all the
    // same.
    answer = 1;
    screen.deleteEntry(drinks.id, "Beverages");
    EXPECT_TRUE(fx.repo->getCategories().isEmpty());
}

// The list keeps most of the window's height at the desktop sizes and in a
// small window: the heading, filters and tools above it share less than half
// of it, measured with the theme that sets the controls' heights.
TEST_F(ProductListFlow, TheListKeepsMostOfTheHeight) {
    const test::ThemeScope theme;
    addProducts(30);
    for (QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        auto screen = open(size);
        auto* list = screen->findChild<QWidget*>("productResults");
        ASSERT_TRUE(list && list->isVisible());
        // The limits are 384 pixels for the two 768 high windows and 300 for the 600 high one.
        EXPECT_GT(list->height(), size.height() / 2);
        // The tools stay reachable: shown in their row, or behind a Tools button.
        int ways = 0;
        for (const char* name : {"productImportButton", "productToolsButton", "productToolsWideButton"})
            if (auto* b = screen->findChild<QPushButton*>(name); b && b->isVisible()) ++ways;
        // Exactly one way must be visible: zero would hide the tools from the user and two would
        // show them twice.
        EXPECT_EQ(ways, 1);
        // So do the view toggle and "+ Add Product", whole inside the window.
        for (const char* name : {"productViewToggle", "productAddButton"}) {
            auto* w = screen->findChild<QWidget*>(name);
            ASSERT_TRUE(w && w->isVisible()) << name;
            EXPECT_TRUE(screen->rect().contains(QRect(w->mapTo(screen.get(), QPoint()), w->size()))) << name;
        }
    }
}

// The view toggle is one chip row: the current view's chip alone is
// selected, by click or by keys, and each names its view in its tooltip.
// One primary (filled) button on the screen: "+ Add Product"; the tools and
// the selection buttons are tonal.
TEST_F(ProductListFlow, AddProductIsTheOnePrimaryAction) {
    auto screen = open();
    QStringList filled;
    for (auto* b : screen->findChildren<AppButton*>())
        if (b->isVisible() && b->role() == AppButton::Role::filled) filled << b->objectName();
    EXPECT_EQ(filled, QStringList{"productAddButton"});
    for (const char* name : {"productImportButton", "productRefreshButton", "productSelectAllButton"}) {
        auto* b = screen->findChild<AppButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->role(), AppButton::Role::tonal) << name;
    }
    // "Select All" stands level with the count line beside it.
    auto* count = screen->findChild<QLabel*>("productCountLine");
    auto* selectAll = screen->findChild<AppButton*>("productSelectAllButton");
    ASSERT_TRUE(count && selectAll);
    // geometry() is relative to the parent widget, so this comparison needs the label and the
    // button to share one. One pixel is allowed for rounding.
    EXPECT_NEAR(count->geometry().center().y(), selectAll->geometry().center().y(), 1);
}

TEST_F(ProductListFlow, TheViewToggleSelectsOneViewAtATime) {
    addProducts(3);
    auto screen = open();
    auto* toggle = screen->findChild<ChipRow*>("productViewToggle");
    ASSERT_NE(toggle, nullptr);
    auto* results = screen->findChild<QListView*>("productResults");
    struct View {
        const char* chip;
        const char* tip;
        QListView::ViewMode shown;
    };
    // The array index is also the chip's index in the row, which the loop below uses for both.
    const View views[] = {{"productViewGrid", "Grid view", QListView::IconMode},
                          {"productViewList", "List view", QListView::ListMode},
                          {"productViewCompact", "Compact view", QListView::ListMode}};
    EXPECT_EQ(toggle->selectedIndex(), 0);
    // The row starts on view 0, so going 2, 1, 0 makes each click a real change.
    for (int i : {2, 1, 0}) {
        auto* chip = toggle->findChild<QPushButton*>(views[i].chip);
        ASSERT_NE(chip, nullptr) << views[i].chip;
        EXPECT_EQ(chip->toolTip(), views[i].tip);
        QTest::mouseClick(chip, Qt::LeftButton);
        EXPECT_EQ(toggle->selectedIndex(), i);
        EXPECT_EQ(toggle->selectedIndexes(), QList<int>{i});
        // List and compact share ListMode, so the view mode cannot tell them apart; the selected
        // index above does that.
        EXPECT_EQ(results->viewMode(), views[i].shown);
    }
    // The loop ended on the grid, so the space key has to move the selection to the list view by
    // itself.
    QTest::keyClick(toggle->chip(1), Qt::Key_Space);
    EXPECT_EQ(toggle->selectedIndex(), 1);
    EXPECT_EQ(results->viewMode(), QListView::ListMode);
}

// The wide header names its grouped tools, the meta bar's pill the category
// filter ("All categories" for "All", and only from 900 wide), and the markup
// dialog's price field drop-down has its caption.
TEST_F(ProductListFlow, TheWideHeaderCaptionsTheToolsAndThePillNamesTheCategory) {
    const Category drinks = fx.repo->saveCategory(Category{.name = "Drinks"});
    fx.insertProduct(
        Product{.id = "a", .name = "Cola", .categoryId = drinks.id, .categoryName = "Drinks", .sellingPrice = 1});
    auto screen = open({1600, 900});
    auto* caption = screen->findChild<QLabel*>("productToolsCaption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), "Catalog tools are grouped for faster desktop and tablet management.");
    EXPECT_TRUE(caption->isVisibleTo(screen.get()));
    auto* pill = screen->findChild<QLabel*>("productCategoryPill");
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->text(), "All categories");
    EXPECT_TRUE(pill->isVisibleTo(screen.get()));
    // The category is changed in the view model and not on the screen, so the pill has to follow
    // its notification once queued calls have run.
    vm.setCategory("Drinks");
    test::drainQueuedCalls();
    EXPECT_EQ(pill->text(), "Drinks");
    // One pixel below the 900 limit is enough to hide the pill.
    screen->resize(899, 700);
    test::drainQueuedCalls();
    EXPECT_FALSE(pill->isVisibleTo(screen.get()));

    // The dialog opens here without a selection, unlike in the markup test, which passes true
    // after selecting products.
    screen->openMarkupDialog(false);
    QStringList captions;
    for (QLabel* l : screen->findChild<QWidget*>("productMarkupDialog")->findChildren<QLabel*>()) captions << l->text();
    EXPECT_TRUE(captions.contains("Price field"));
    EXPECT_TRUE(captions.contains("Rounding"));
}
