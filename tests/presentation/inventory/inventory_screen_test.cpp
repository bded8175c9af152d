#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "local_db/app_database.h"
#include "presentation/screens/inventory/inventory_alert_settings_sheet.h"
#include "presentation/screens/inventory/inventory_center_nav.h"
#include "presentation/screens/inventory/inventory_lists.h"
#include "presentation/screens/inventory/inventory_screen.h"
#include "presentation/screens/inventory/stock_adjustment_dialog.h"
#include "presentation/screens/inventory/stock_report_section.h"
#include "support/fake_printing.h"
#include "support/inventory_fixture.h"
#include "support/message_bar.h"
#include "support/theme_scope.h"
#include "app/quorvel_pos_app.h"
#include "utils/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/item_limit_dropdown.h"
#include "widgets/modal_panel.h"
#include "widgets/responsive_data_view.h"
#include "widgets/search_field.h"
#include "widgets/section_card.h"
#include "widgets/switch_button.h"

using namespace qpos;

namespace {

// Answers the export's question for a file name without opening a dialog. It ignores the
// suggestions it is given and returns path, which is empty until a test sets it.
class Chooser : public stock_report::SaveFileChooser {
public:
    std::optional<QString> chooseSavePath(const QString&, const QString&, const QString&) override { return path; }
    std::optional<QString> path;
};

class InventoryScreenFlow : public ::testing::Test {
protected:
    void SetUp() override { AppMessenger::reset(); }
    void TearDown() override {
        // The screen is destroyed before the messenger's host is cleared and before f, whose
        // repositories it holds pointers to.
        screen.reset();
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }
    // Loads products and inventory before the screen is made, so data seeded earlier is there when
    // it is first shown. It may be called again in one test: the new screen replaces the old one
    // and becomes the messenger's host.
    void build(QSize size = {1366, 768}, bool coffee = false) {
        f.products.loadProducts();
        f.inventory.load();
        InventoryScreen::Dependencies deps;
        deps.inventory = &f.inventory;
        deps.products = &f.products;
        deps.settings = &f.settings;
        deps.files = &chooser;
        // Only the second printer is given, so a printed report can be checked through office.
        deps.printers = {nullptr, &office};
        deps.openRoute = [this](const QString& route) { routes << route; };
        deps.editProduct = [this](const Product& p) { edited << p.id; };
        deps.clock = &f.clock;
        // Captured by value, because the screen keeps the callback after build() has returned and
        // its parameter is gone.
        deps.coffeeShopEnabled = [coffee] { return coffee; };
        screen = std::make_unique<InventoryScreen>(std::move(deps));
        screen->resize(size);
        screen->show();
        AppMessenger::attachHost(screen.get());
        QCoreApplication::processEvents();
    }
    StockAdjustmentForm* adjustForm(ModalPanel* panel) {
        // A panel that did not open gives a null form, so a test can assert on the form alone.
        return panel ? panel->findChild<StockAdjustmentForm*>(QStringLiteral("stockAdjustmentForm")) : nullptr;
    }
    // Renders each logged movement as "type quantity note", for example "stock_out 5 Manual
    // inventory update", oldest first. Rows with the same created_at have no fixed order.
    QStringList movementNotes() {
        QStringList out;
        for (const auto& row : f.db().rawQuery("SELECT type, quantity, note FROM stock_movements ORDER BY created_at"))
            out << QStringLiteral("%1 %2 %3")
                       .arg(row.value("type").toString(), row.value("quantity").toString(),
                            row.value("note").toString());
        return out;
    }

    test::InventoryFixture f;
    Chooser chooser;
    test::FakePrintService office;
    QStringList routes, edited;
    // Declared last, so it is also the first member to be destroyed, ahead of the fixture, the
    // chooser and the printer it refers to.
    std::unique_ptr<InventoryScreen> screen;
};

}  // namespace

TEST_F(InventoryScreenFlow, StockOutBelowZeroStoresZeroAndLogsTheQuantityAsEntered) {
    f.addProduct("rice", "Rice", 3, 1);
    build();
    ModalPanel* panel = screen->openAdjustStock();
    StockAdjustmentForm* form = adjustForm(panel);
    ASSERT_NE(form, nullptr);
    form->actionBox()->setCurrentIndex(1);  // "Stock Out"
    // The spaces around the number are accepted. Taking 5 from a stock of 3 would give -2: the
    // stock stops at 0, while the movement keeps the 5 that was typed.
    form->quantityField()->setText(" 5 ");
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(f.stockOf("rice"), 0);
    EXPECT_EQ(movementNotes(), QStringList{"stock_out 5 Manual inventory update"});
    EXPECT_TRUE(panel == nullptr || !panel->isVisible() || panel->isClosed());
    // The screen shows the change: the product is out of stock now.
    EXPECT_EQ(screen->tileValue(3)->text(), "1");
}

TEST_F(InventoryScreenFlow, AnEmptyAdjustmentCountsZeroAndADoubleClickAppliesOnce) {
    f.addProduct("rice", "Rice", 7, 1);
    build();
    StockAdjustmentForm* form = adjustForm(screen->openAdjustStock());
    ASSERT_NE(form, nullptr);
    // In this mode the number is the final stock and not a difference, so the quantity left empty
    // sets the 7 to 0.
    form->actionBox()->setCurrentIndex(2);  // "Adjustment"
    auto* label = form->quantityField()->findChild<QLabel*>(QStringLiteral("stockAdjustQuantityLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Set Final Stock");
    // Saving may close the dialog and destroy its button, so a guarded pointer is used: it turns
    // null then, and the extra click is skipped. However many clicks arrive, one movement is
    // logged.
    QPointer<QAbstractButton> save = form->saveButton();
    QTest::mouseDClick(save, Qt::LeftButton);
    if (save) save->click();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(f.stockOf("rice"), 0);
    EXPECT_EQ(movementNotes(), QStringList{"adjustment 0 Manual inventory update"});
}

TEST_F(InventoryScreenFlow, ARefusedChangeKeepsTheDialogOpenWithItsInputsAndSaysWhy) {
    // The right is taken away before the save, which must then leave the stock at 7, the typed 4
    // in place and the button enabled, so the user can try again.
    f.user.rights.remove(permission_keys::kAdjustInventory);
    f.addProduct("rice", "Rice", 7, 1);
    build();
    ModalPanel* panel = screen->openAdjustStock();
    StockAdjustmentForm* form = adjustForm(panel);
    ASSERT_NE(form, nullptr);
    form->quantityField()->setText("4");
    EXPECT_FALSE(form->save());
    EXPECT_EQ(test::messageBarText(), "You do not have permission to adjust stock.");
    EXPECT_TRUE(form->saveButton()->isEnabled());
    EXPECT_EQ(form->quantityField()->text(), "4");
    EXPECT_FALSE(panel->isClosed());
    EXPECT_DOUBLE_EQ(f.stockOf("rice"), 7);
}

TEST_F(InventoryScreenFlow, ApprovalAsksForAManagerPinInTheDialog) {
    // Set before the dialog opens, since the form is expected to have its PIN field from the
    // start.
    f.approvalNeeded = true;
    f.addProduct("rice", "Rice", 7, 1);
    build();
    StockAdjustmentForm* form = adjustForm(screen->openAdjustStock());
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->pinField(), nullptr);
    form->quantityField()->setText("2");
    form->pinField()->setText("0000");
    EXPECT_FALSE(form->save());
    EXPECT_EQ(test::messageBarText(), "Manager approval failed. Check the PIN.");
    // The same form is used after the wrong PIN, which shows that a failed approval does not lock
    // it. The quantity 2 is still there and is added once: 7 + 2 = 9.
    form->pinField()->setText("4321");
    EXPECT_TRUE(form->save());
    EXPECT_DOUBLE_EQ(f.stockOf("rice"), 9);
}

TEST_F(InventoryScreenFlow, LayoutSwitchesBetween599And600) {
    f.seedShop();
    // One pixel on either side of the limit: at 599 the tabs show and only the products card is
    // visible, at 600 the tabs go and all four cards are visible together.
    for (int width : {599, 600}) {
        build({width, 800});
        const bool wide = width >= 600;
        EXPECT_EQ(screen->isWide(), wide) << width;
        EXPECT_EQ(screen->tabRow()->isVisible(), !wide) << width;
        EXPECT_TRUE(screen->productsCard()->isVisible()) << width;
        EXPECT_EQ(screen->reportCard()->isVisible(), wide) << width;
        EXPECT_EQ(screen->lowStockCard()->isVisible(), wide) << width;
        EXPECT_EQ(screen->movementCard()->isVisible(), wide) << width;
    }
    // Narrow: "Low Stock" in the strip shows the low-stock list, "Stock" the grid again.
    build({390, 844});
    screen->nav()->choose(InventoryCenterSection::lowStock);
    EXPECT_TRUE(screen->lowStockCard()->isVisible());
    EXPECT_FALSE(screen->productsCard()->isVisible());
    EXPECT_EQ(screen->nav()->selected(), InventoryCenterSection::lowStock);
    screen->nav()->choose(InventoryCenterSection::stock);
    EXPECT_TRUE(screen->productsCard()->isVisible());
    // The tab survives a width change.
    screen->setMobileTab(3);
    // The wide layout has no tabs, so the chosen one must be remembered through it: back at 390
    // the report is shown again and not the products.
    screen->resize(1000, 800);
    QCoreApplication::processEvents();
    screen->resize(390, 844);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->reportCard()->isVisible());
    EXPECT_FALSE(screen->productsCard()->isVisible());
}

TEST_F(InventoryScreenFlow, OneItemLimitCoversGridReportAndLowStockAndCsvAndPrintUseTheRowsShown) {
    f.seedShop();
    build({1366, 768}, true);
    // The limit of 20 applies to each list separately. The report counts 29 rows, 4 more than the
    // 25 products, because the coffee shop option brings in ingredients. Its first 20 rows are all
    // products, so the ingredient table stays hidden. The tile still counts all 25 products.
    EXPECT_EQ(screen->showingLabel()->text(), "Showing 20 of 25 products");
    EXPECT_EQ(screen->grid()->model()->rowCount(), 20);
    EXPECT_EQ(screen->report()->showingLabel()->text(), "Showing 20 of 29 report rows");
    // isVisibleTo() tells whether the table itself is hidden, whatever the state of the window
    // around the screen.
    EXPECT_FALSE(screen->report()->ingredientTable()->isVisibleTo(screen.get()));
    EXPECT_EQ(screen->tileValue(0)->text(), "25");

    QTemporaryDir dir;
    chooser.path = dir.filePath("report.csv");
    screen->report()->exportButton()->click();
    EXPECT_EQ(test::messageBarText(), "Inventory report exported.");
    QFile file(*chooser.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Splitting 21 lines gives 21 pieces only if the file does not end with a line break; a final
    // one would add an empty piece.
    EXPECT_EQ(file.readAll().split('\n').size(), 21);  // header and the 20 rows shown

    QAction* print =
        screen->report()->moreButton()->menu()->findChild<QAction*>(QStringLiteral("stockReportPrintAction"));
    ASSERT_NE(print, nullptr);
    print->trigger();
    EXPECT_EQ(office.jobNames, QStringList{"Inventory Report"});
    // Clears the bar so that the text read next can only come from the second print. The job names
    // are compared before it, while there is just one.
    AppMessenger::reset();
    print->trigger();
    EXPECT_EQ(test::messageBarText(), "Inventory report printed.");

    // "All" items: every row, the ingredients included.
    screen->limitDropdown()->setLimit(std::nullopt);
    // The test announces the new limit itself, in place of a user's pick. An empty optional means
    // no limit.
    emit screen->limitDropdown()->limitChanged(std::nullopt);
    EXPECT_EQ(screen->report()->showingLabel()->text(), "Showing 29 of 29 report rows");
    EXPECT_TRUE(screen->report()->ingredientTable()->isVisibleTo(screen.get()));
    // "Out of Stock" keeps the out rows only.
    screen->report()->filterChips()->chip(2)->click();
    for (const auto& row : screen->report()->shownRows()) EXPECT_TRUE(row.out) << row.name.toStdString();
}

TEST_F(InventoryScreenFlow, SearchNarrowsEveryListAndAnEmptyResultDisablesAdjustStock) {
    f.seedShop();
    build();
    QTest::keyClicks(screen->searchField(), "sauce");
    EXPECT_EQ(screen->showingLabel()->text(), "Showing 3 of 3 products");
    EXPECT_TRUE(screen->adjustButton()->isEnabled());
    // The keys are added to what is already typed, so the search is now "saucezzz" and matches
    // nothing.
    QTest::keyClicks(screen->searchField(), "zzz");
    EXPECT_EQ(screen->showingLabel()->text(), "Showing 0 of 0 products");
    EXPECT_FALSE(screen->adjustButton()->isEnabled());
    // With no product to adjust, the direct call returns null, and choosing "adjustments" in the
    // strip must not open a panel either.
    EXPECT_EQ(screen->openAdjustStock(), nullptr);
    screen->nav()->choose(InventoryCenterSection::adjustments);
    EXPECT_EQ(screen->findChild<ModalPanel*>(), nullptr);
}

TEST_F(InventoryScreenFlow, StripOpensTheOtherRoutesAndTheSelectedSegmentDoesNothing) {
    build();
    for (auto s :
         {InventoryCenterSection::products, InventoryCenterSection::transfers, InventoryCenterSection::receiving,
          InventoryCenterSection::suppliers, InventoryCenterSection::expiry, InventoryCenterSection::stock})
        screen->nav()->choose(s);
    // Six sections are chosen but five routes arrive: stock is the section already selected here,
    // so it asks for none.
    EXPECT_EQ(routes,
              (QStringList{"/products", "/stock-transfers", "/receiving", "/supplier-ledger", "/expiry-tracking"}));
    QStringList fromExpiry;
    InventoryCenterNav nav(InventoryCenterSection::expiry, nullptr, [&](const QString& r) { fromExpiry << r; });
    for (auto s : {InventoryCenterSection::stock, InventoryCenterSection::lowStock, InventoryCenterSection::adjustments,
                   InventoryCenterSection::expiry})
        nav.choose(s);
    // Seen from another screen, stock, low stock and adjustments all live on the inventory route,
    // so each asks for it. Expiry is the selected section and adds nothing.
    EXPECT_EQ(fromExpiry, (QStringList{"/inventory", "/inventory", "/inventory"}));
}

TEST_F(InventoryScreenFlow, CardButtonsAdjustEditAndDeleteThroughTheConfirmation) {
    f.addProduct("rice", "Rice", 7, 1);
    f.addProduct("salt", "Salt", 7, 1);
    build();
    ProductGridView* grid = screen->grid();
    const QModelIndex first = grid->model()->index(0, 0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->buttonRect(first, ProductCardAction::adjust).center());
    ModalPanel* adjust = screen->findChild<ModalPanel*>(QStringLiteral("stockAdjustmentDialog"));
    ASSERT_NE(adjust, nullptr);
    // Opened from a card, the dialog offers only that card's product, although two exist.
    EXPECT_EQ(adjustForm(adjust)->productBox()->count(), 1);
    // Closed before the next click, so that the edit and delete steps start from the screen
    // without a dialog.
    adjust->reject();
    QCoreApplication::processEvents();

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->buttonRect(first, ProductCardAction::edit).center());
    EXPECT_EQ(edited, QStringList{"rice"});

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->buttonRect(first, ProductCardAction::remove).center());
    // The card's button only opens the question; the product is deleted by the button inside this
    // panel.
    ModalPanel* confirm = screen->findChild<ModalPanel*>(QStringLiteral("deleteProductDialog"));
    ASSERT_NE(confirm, nullptr);
    confirm->findChild<QAbstractButton*>(QStringLiteral("deleteProductConfirm"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(test::messageBarText(), "Rice deleted");
    EXPECT_EQ(f.count("products", "id = 'rice'"), 0);

    // Without the right the product stays and the refusal is shown.
    f.user.rights.remove(permission_keys::kDeleteProduct);
    // Rice is gone by now, so the first product is salt. The right is checked when the deletion is
    // confirmed: the panel still opens, and the row must survive.
    ModalPanel* again = screen->confirmDelete(f.products.products().first());
    again->findChild<QAbstractButton*>(QStringLiteral("deleteProductConfirm"))->click();
    QCoreApplication::processEvents();
    // Only the end is compared, as the message may put other words before the reason.
    EXPECT_TRUE(test::messageBarText().endsWith("You do not have permission to delete products."))
        << test::messageBarText().toStdString();
    EXPECT_EQ(f.count("products", "id = 'salt'"), 1);
}

TEST_F(InventoryScreenFlow, AFailedLoadShowsTheErrorWithARetry) {
    f.addProduct("rice", "Rice", 7, 1);
    build();
    EXPECT_FALSE(screen->errorBanner()->isVisible());
    // With the table renamed, the load's query on it fails, which produces a real database error
    // without changing any data.
    f.db().execute("ALTER TABLE stock_movements RENAME TO stock_movements_away");
    screen->refresh();
    EXPECT_TRUE(screen->errorBanner()->isVisible());
    // The loading flag has to be cleared after a failure too, or the inventory would look busy for
    // good.
    EXPECT_FALSE(f.inventory.isLoading());
    f.db().execute("ALTER TABLE stock_movements_away RENAME TO stock_movements");
    // The table is back under its name, so the retry loads normally and the banner must disappear.
    screen->errorBanner()->findChild<QAbstractButton*>(QStringLiteral("inventoryRetryButton"))->click();
    EXPECT_FALSE(screen->errorBanner()->isVisible());
}

TEST_F(InventoryScreenFlow, AlertSettingsSaveOnlyTheFiveSwitchesAndCancelSavesNothing) {
    build();
    const int revision = f.refresh.revision();
    ModalPanel* sheet = screen->openAlertSettings();
    ASSERT_NE(sheet, nullptr);
    sheet->reject();
    QCoreApplication::processEvents();
    // Cancelling must not announce a change: the revision is the same as before the sheet was
    // opened.
    EXPECT_EQ(f.refresh.revision(), revision);

    // A copy taken before the sheet opens, later saved with another store name to play the part of
    // a second writer.
    StoreSettings changedElsewhere = *f.settings.settings();
    sheet = screen->openAlertSettings();
    auto* form = sheet->findChild<InventoryAlertSettingsForm*>();
    ASSERT_NE(form, nullptr);
    // "Save" carries the save icon.
    auto* saveButton = qobject_cast<AppButton*>(form->saveButton());
    ASSERT_NE(saveButton, nullptr);
    EXPECT_STREQ(saveButton->glyph(), "content-save");
    EXPECT_FALSE(saveButton->icon().isNull());
    // A change saved by another path while the sheet is open is kept.
    changedElsewhere.storeName = "Renamed Meanwhile";
    f.settings.save(changedElsewhere);
    // Only the first switch is turned, so low-stock notices go from 1 to 0 and the others keep
    // their 1. The new store name survives only if the form writes its switches over the current
    // settings, not over those it saw when it opened.
    form->switchAt(0)->click();
    form->saveButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(test::messageBarText(), "Inventory alert settings saved.");
    // Read from the table itself, so the check covers what was stored and not just what the
    // repository holds in memory.
    const auto row = f.db().rawQuery("SELECT * FROM settings").first();
    EXPECT_EQ(row.value("enable_low_stock_notifications").toInt(), 0);
    EXPECT_EQ(row.value("enable_out_of_stock_notifications").toInt(), 1);
    EXPECT_EQ(row.value("inventory_alert_once_until_restocked").toInt(), 1);
    EXPECT_EQ(row.value("store_name").toString(), "Renamed Meanwhile");
}

TEST_F(InventoryScreenFlow, MovementListShowsTheWholeLogThroughItsModel) {
    f.addProduct("rice", "Rice", 7, 1);
    for (int i = 0; i < 250; ++i) f.addMovement("rice", i % 2 ? "stock_in" : "stock_out", 1, f.isoAt(0, 7));
    build();
    QListView* list = screen->movementList();
    // The model starts with one page and gives more rows on request. Scrolling down may already
    // fetch some, and the loop then asks until none are left, ending at all 250.
    EXPECT_EQ(list->model()->rowCount(), StockMovementListModel::kPageSize);
    list->scrollToBottom();
    QCoreApplication::processEvents();
    while (list->model()->canFetchMore({})) list->model()->fetchMore({});
    EXPECT_EQ(list->model()->rowCount(), 250);
    EXPECT_EQ(movementLabel("stock_in"), "Stock In");
    // A type without a label of its own is shown as "Adjustment".
    EXPECT_EQ(movementLabel("recount"), "Adjustment");
}

TEST_F(InventoryScreenFlow, WithShortcutsOnEnterInTheNoteSavesAndSIsText) {
    StoreSettings s = *f.settings.settings();
    s.enableKeyboardShortcuts = true;
    // Saved before build(), so the dialog is made with shortcuts on and its buttons name their
    // keys.
    f.settings.save(s);
    f.addProduct("rice", "Rice", 2, 1);
    build();
    ModalPanel* panel = screen->openAdjustStock();
    StockAdjustmentForm* form = adjustForm(panel);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->saveButton()->text(), "Save (S)");
    EXPECT_EQ(form->cancelButton()->text(), "Cancel (Esc)");
    form->quantityField()->setText("3");
    QLineEdit* note = form->noteField()->lineEdit();
    note->setFocus();
    // S is also the save shortcut. While the note has the focus it must arrive as a letter, and
    // the movement count of 0 shows that nothing was saved.
    QTest::keyClicks(note, "S");
    EXPECT_EQ(note->text(), "S");
    EXPECT_EQ(f.count("stock_movements"), 0);
    QTest::keyClick(note, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(f.stockOf("rice"), 5);
    // The typed note takes the place of the default "Manual inventory update", and 2 + 3 gives the
    // stock of 5.
    EXPECT_EQ(movementNotes(), QStringList{"stock_in 3 S"});
}

TEST_F(InventoryScreenFlow, ReportActionsStackBelow560) {
    f.addProduct("rice", "Rice", 2, 1);
    build({390, 844});
    screen->setMobileTab(3);
    QCoreApplication::processEvents();
    StockReportSection* report = screen->report();
    // The report's own width decides the arrangement, not the window's, so it is checked before
    // the positions are compared. Below 560 the "more" button lies under the export button; from
    // 560 on it lies to its right.
    ASSERT_LT(report->width(), 560);
    EXPECT_GT(report->moreButton()->geometry().top(), report->exportButton()->geometry().bottom());
    screen->resize(1366, 768);
    QCoreApplication::processEvents();
    ASSERT_GE(report->width(), 560);
    EXPECT_GT(report->moreButton()->geometry().left(), report->exportButton()->geometry().right());
    // On a wide screen the row of buttons does not stretch with the card but stays within 620.
    EXPECT_LE(report->exportButton()->parentWidget()->width(), 620);
}

// A theme switch recolours the overview tiles (their values and surfaces)
// with nothing rebuilt.
TEST_F(InventoryScreenFlow, ASwitchOfThemeRecoloursTheTiles) {
    test::ThemeScope theme(false);
    build();
    // Both pointers are taken before the switch and used again after it, so the test follows the
    // same widgets through the change of colours.
    auto* tile = screen->findChild<QWidget*>("inventoryTile0");
    auto* value = screen->findChild<QLabel*>("inventoryTileValue0");
    ASSERT_NE(tile, nullptr);
    ASSERT_NE(value, nullptr);
    auto expect = [&](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        EXPECT_EQ(test::textColorOf(*value), AppTheme::statusTextColor(t, StatusTone::primary));
        // A point 6 pixels from the right edge at half height, chosen to hit the tile's surface
        // and not its text. The colour is compared with some tolerance, as it comes from a drawn
        // pixel.
        const QPoint inside(tile->width() - 6, tile->height() / 2);
        EXPECT_TRUE(test::nearColor(test::shownPixel(*tile, inside), t.card))
            << test::shownPixel(*tile, inside).name().toStdString();
    };
    expect(false);
    applyTheme(true);
    // Lets the style and paint events caused by the switch run before the colours are read again.
    QCoreApplication::processEvents();
    expect(true);
}
