/*
 * Runs the electronics screen through its tabs, search, dialogs, printing and theme colours, with
 * a fixture that supplies the repository, settings, printer and product catalogue. The flow tests
 * seed data first where they need it, then open the screen, act through its dialogs, and read the
 * result back from the tiles, the view model or the repository. Refusals are read from the message
 * bar, which is shared by the whole process and therefore reset around each flow test. Loads and
 * saves may finish on a later turn, hence the calls to settle() and waitUntil(). One separate test
 * goes through the complete admin app to check the route itself.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include "app/app_services.h"
#include "app/core_wiring.h"
#include "app/quorvel_pos_app.h"
#include "local_db/app_database.h"
#include "presentation/screens/electronics/electronics_bundles.h"
#include "presentation/screens/electronics/electronics_dialogs.h"
#include "presentation/screens/electronics/electronics_record_list.h"
#include "presentation/shell/navigator.h"
#include "support/admin_app.h"
#include "support/electronics_fixture.h"
#include "support/event_loop.h"
#include "support/message_bar.h"
#include "support/theme_scope.h"
#include "utils/app_error.h"
#include "utils/app_theme.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/modal_panel.h"
#include "widgets/state_views.h"
#include "widgets/switch_button.h"

using namespace qpos;
using Tab = ElectronicsScreen::Tab;

namespace {

class ElectronicsScreenFlow : public ::testing::Test {
protected:
    void SetUp() override { AppMessenger::reset(); }
    void TearDown() override {
        // The screen goes first, while the rest of the fixture still exists. The messenger is then
        // detached and reset so that no message reaches the next test, and queued events run
        // before f itself is destroyed.
        f.screen.reset();
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }
    QStringList titles(Tab tab) {
        QStringList out;
        for (const auto& t : f.screen->recordList(tab)->view()->tileModel()->tiles()) out << t.title;
        return out;
    }
    // The open dialog of that name (a closed one may wait for its deletion).
    template <typename D = ElectronicsFormDialog>
    D* openDialog(const QString& name) {
        // A match with no enclosing panel is skipped like one whose panel is closed, so null means
        // that no open dialog has this name.
        for (D* d : f.screen->findChildren<D*>(name))
            if (auto* panel = ModalPanel::enclosing(d); panel && !panel->isClosed()) return d;
        return nullptr;
    }
    template <typename T>
    T* inDialog(const QString& dialog, const QString& name) {
        // Returns null both for a closed dialog and for an unknown field. Tests that dereference
        // the result directly rely on having opened the dialog first.
        auto* d = openDialog(dialog);
        return d ? d->findChild<T*>(name) : nullptr;
    }
    void type(const QString& dialog, const QString& field, const QString& text) {
        auto* input = inDialog<AppTextField>(dialog, field);
        // A failed ASSERT leaves this helper but not the calling test, so the field name is
        // printed to tell which input was missing.
        ASSERT_NE(input, nullptr) << field.toStdString();
        input->setText(text);
    }
    // False stands for a refused save and also for a dialog that is not open. A test that means
    // the refusal checks the message or dialogOpen() as well.
    bool saveDialog(const QString& dialog) {
        auto* d = openDialog(dialog);
        return d && d->save();
    }
    bool dialogOpen(const QString& dialog) { return openDialog(dialog) != nullptr; }

    test::ElectronicsScreenFixture f;
};

}  // namespace

TEST_F(ElectronicsScreenFlow, SearchFiltersTheRecordTabsAndLeavesTheSummary) {
    f.seedRecords();
    f.open();
    EXPECT_EQ(f.screen->summaryValue("inStock"), "1");
    EXPECT_EQ(f.screen->summaryValue("repairBalance"), "1600.00");
    struct Case {
        const char* typed;
        int serials, repairs, tradeIns;
    };
    // The query is trimmed and compared without case, so " IPHONE " finds one serial and one
    // trade-in. A status is matched in its stored spelling: "waiting_parts" finds the repair,
    // "waiting parts" finds nothing, although the repair dialog shows it with a space. The empty
    // query brings back all 2, 1 and 1 records.
    const Case cases[] = {{" IPHONE ", 1, 0, 1},
                          {"waiting_parts", 0, 1, 0},
                          {"waiting parts", 0, 0, 0},
                          {"sold", 1, 0, 1},
                          {"", 2, 1, 1}};
    for (const Case& c : cases) {
        f.screen->searchField()->setText(c.typed);
        EXPECT_EQ(titles(Tab::serials).size(), c.serials) << c.typed;
        EXPECT_EQ(titles(Tab::repairs).size(), c.repairs) << c.typed;
        EXPECT_EQ(titles(Tab::tradeIns).size(), c.tradeIns) << c.typed;
    }
    f.screen->searchField()->setText("nothing matches this");
    // isHidden() asks for the button's own hide flag, so the answer does not depend on whether its
    // parents are on screen.
    EXPECT_FALSE(f.screen->clearButton()->isHidden());
    for (Tab tab : {Tab::serials, Tab::warranty, Tab::repairs, Tab::tradeIns}) {
        EXPECT_TRUE(f.screen->recordList(tab)->showsEmptyState());
        EXPECT_NE(f.screen->recordList(tab)->hintCard(), nullptr);
    }
    // The summary still counts the whole stock while all four record tabs are empty, because the
    // query filters the lists and not the figures.
    EXPECT_EQ(f.screen->summaryValue("inStock"), "1");
    EXPECT_EQ(titles(Tab::forms).size(), 3) << "the A4 Forms tab ignores the query";
    f.screen->clearButton()->click();
    EXPECT_TRUE(f.screen->searchField()->text().isEmpty());
    EXPECT_EQ(titles(Tab::serials).size(), 2);
}

// The empty card and the tiles take turns in the same place of the list, and
// a tab shows its own page alone over the whole page area.
TEST_F(ElectronicsScreenFlow, ASearchSwapsTilesAndTheEmptyCardInPlaceAndTabsShowOnePage) {
    f.seedRecords();
    f.open();
    ElectronicsRecordList* serials = f.screen->recordList(Tab::serials);
    QWidget* tiles = serials->view();
    QWidget* place = tiles->parentWidget();
    // The page that takes turns with the tiles sits two levels above the empty card. The assertion
    // below pins this nesting; if a wrapper is added or removed, this line has to follow.
    QWidget* emptyPage = serials->emptyState()->parentWidget()->parentWidget();
    ASSERT_EQ(emptyPage->parentWidget(), place);
    // Going through the swap twice shows that the second change works like the first and leaves
    // neither page behind.
    for (const char* typed : {"nothing matches this", "", "nothing matches this", ""}) {
        f.screen->searchField()->setText(typed);
        // True for a non-empty string, and the one non-empty query here matches no record.
        const bool none = *typed != 0;
        EXPECT_EQ(serials->showsEmptyState(), none) << typed;
        EXPECT_EQ(emptyPage->isVisible(), none) << typed;
        EXPECT_EQ(tiles->isVisible(), !none) << typed;
        // The visible page must fill its parent exactly. If the hidden one still took up room, the
        // geometry would be smaller than the parent's rectangle.
        EXPECT_EQ((none ? emptyPage : tiles)->geometry(), place->rect()) << typed;
    }
    QWidget* pages = f.screen->findChild<QWidget*>("electronicsPages");
    ASSERT_NE(pages, nullptr);
    // Serials is the tab showing after open(), so the round starts elsewhere and ends there, which
    // makes each step a real change of tab.
    for (Tab tab : {Tab::repairs, Tab::forms, Tab::serials}) {
        f.screen->selectTab(tab);
        for (Tab other : {Tab::serials, Tab::warranty, Tab::repairs, Tab::tradeIns, Tab::forms})
            EXPECT_EQ(f.screen->recordList(other)->isVisible(), other == tab) << int(tab) << int(other);
        EXPECT_EQ(f.screen->recordList(tab)->parentWidget()->geometry(), pages->rect());
    }
}

TEST_F(ElectronicsScreenFlow, AFailedLoadShowsTheErrorCardAndRetryLoadsAgain) {
    bool fail = true;
    auto deps = f.deps();
    // The loader captures fail by reference, so one flag decides each call anew: the first load
    // throws, and the load behind the retry button reads the repository.
    deps.load = [&]() -> ElectronicsSnapshot {
        if (fail) throw AppError::state("Database has not been initialized");
        return f.repo.load();
    };
    f.open({1366, 768}, deps);
    // Chosen while the load has failed, so that the last assertion can tell a kept tab from the
    // default one.
    f.screen->selectTab(Tab::repairs);
    // Body 1 is the page with the load error; body 2, expected after the retry, is the loaded
    // content.
    EXPECT_EQ(f.screen->bodyIndex(), 1);
    EXPECT_EQ(f.screen->loadErrorLabel()->text(), "Database has not been initialized");
    fail = false;
    f.screen->retryButton()->click();
    f.settle();
    EXPECT_EQ(f.screen->bodyIndex(), 2);
    EXPECT_EQ(f.screen->currentTab(), Tab::repairs) << "the tab survives the reload";
}

TEST_F(ElectronicsScreenFlow, TheSerialDialogChecksItsFieldsAndKeepsInputOnRefusal) {
    f.open();
    f.screen->add(Tab::serials);
    ASSERT_TRUE(dialogOpen("serialDialog"));
    type("serialDialog", "productNameField", "Apple iPhone 15");
    // The name alone is not enough. One message covers both required fields, so it also names the
    // one already filled in.
    EXPECT_FALSE(saveDialog("serialDialog"));
    EXPECT_EQ(test::messageBarText(), "Product name and Serial or IMEI are required.");
    type("serialDialog", "imeiNumberField", "356789");
    // A comma is not taken as a decimal sign: "1,5" is refused rather than read as 1.5 or 15.
    type("serialDialog", "costField", "1,5");
    EXPECT_FALSE(saveDialog("serialDialog"));
    EXPECT_EQ(test::messageBarText(), "Enter a valid cost.");
    EXPECT_EQ(inDialog<AppTextField>("serialDialog", "productNameField")->text(), "Apple iPhone 15");
    type("serialDialog", "costField", "1500");
    EXPECT_TRUE(saveDialog("serialDialog"));
    f.settle();
    ASSERT_EQ(titles(Tab::serials), QStringList{"Apple iPhone 15"});

    f.screen->edit(Tab::serials, 0);
    ASSERT_TRUE(dialogOpen("serialDialog"));
    // Amounts come back with two decimals, so the "1500" typed above reads "1500.00". The selling
    // price was left blank and must reopen blank, not as a zero.
    EXPECT_EQ(inDialog<AppTextField>("serialDialog", "costField")->text(), "1500.00");
    EXPECT_EQ(inDialog<AppTextField>("serialDialog", "sellingPriceField")->text(), "");
    EXPECT_EQ(openDialog("serialDialog")->title(), "Edit Serial / IMEI");
}

TEST_F(ElectronicsScreenFlow, ARepairJobsStatusShowsWithASpaceAndAFailedSaveKeepsTheDialog) {
    f.open();
    f.screen->add(Tab::repairs);
    type("repairDialog", "customerNameField", "Jose");
    type("repairDialog", "deviceNameField", "Laptop");
    type("repairDialog", "reportedIssueField", "No power");
    type("repairDialog", "diagnosticField", "100");
    type("repairDialog", "laborField", "200");
    type("repairDialog", "partsField", "50");
    // The charges add up to 100 + 200 + 50 = 350, less than the 400 paid. The balance checked at
    // the end is 0, not -50: an overpaid job does not go negative.
    type("repairDialog", "paidField", "400");
    auto* status = inDialog<QComboBox>("repairDialog", "statusDropdown");
    ASSERT_NE(status, nullptr);
    // The list shows the status with a space, while the saved job checked below holds
    // "waiting_parts". Index 2 is therefore tied to this text before it is selected.
    EXPECT_EQ(status->itemText(2), "waiting parts");
    status->setCurrentIndex(2);
    f.moduleOn = false;  // the save is refused: the dialog stays with its input
    EXPECT_FALSE(saveDialog("repairDialog"));
    EXPECT_TRUE(dialogOpen("repairDialog"));
    EXPECT_EQ(test::messageBarText(), ElectronicsViewModel::kAccessRefused);
    // Saving again without retyping works because the refused attempt left the input in place.
    f.moduleOn = true;
    EXPECT_TRUE(saveDialog("repairDialog"));
    f.settle();
    ASSERT_EQ(f.vm->repairJobs().size(), 1);
    EXPECT_EQ(f.vm->repairJobs().first().status, "waiting_parts");
    EXPECT_DOUBLE_EQ(f.vm->repairJobs().first().balance, 0);
}

TEST_F(ElectronicsScreenFlow, TheTemplateDialogEditsTheFirstTemplateAndNeverItsKey) {
    f.open();
    f.screen->add(Tab::forms);
    ASSERT_TRUE(dialogOpen("printTemplateDialog"));
    auto* key = inDialog<AppTextField>("printTemplateDialog", "templateTypeField");
    // Adding on the forms tab opens an existing template instead of a blank one. Its key is what
    // the repository looks it up by, so the field is shown but disabled.
    EXPECT_EQ(key->text(), "claim_release_form");
    EXPECT_FALSE(key->isEnabled());
    // One click flips the switch, and the stored false below shows that it stood on when the
    // dialog opened.
    inDialog<SwitchButton>("printTemplateDialog", "showQrSwitch")->click();
    type("printTemplateDialog", "displayNameField", "Claim Release");
    EXPECT_TRUE(saveDialog("printTemplateDialog"));
    const auto stored = f.repo.printTemplate("claim_release_form");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "Claim Release");
    EXPECT_FALSE(stored->showQr);
    // Still three templates after the save: the edit replaced the row under its key and did not
    // add a fourth.
    EXPECT_EQ(f.repo.load().printTemplates.size(), 3);
}

TEST_F(ElectronicsScreenFlow, PrintingFromATileNamesTheDocumentOrExplainsWhy) {
    f.seedRecords();
    f.open();
    // Emptying the settings stands for a store whose record has not arrived. Printing must then
    // stop with a message before a job reaches the printer.
    f.settings.reset();
    f.screen->print(Tab::serials, 0);
    EXPECT_EQ(test::messageBarText(), "Store settings are not loaded yet.");
    EXPECT_TRUE(f.printer.jobNames.isEmpty());
    f.settings = StoreSettings{};
    // Found by title, so the test does not depend on the order in which the seeded serials are
    // listed.
    const int sold = titles(Tab::serials).indexOf("Samsung Galaxy A54");
    f.screen->print(Tab::serials, sold);
    f.screen->print(Tab::repairs, 0);
    // The list holds exactly these two, as the refused print added none. Each name joins the kind
    // of document and the record's own number.
    EXPECT_EQ(f.printer.jobNames, (QStringList{"warranty_351234567890123.pdf", "repair_RJ-20261216090507.pdf"}));
}

TEST_F(ElectronicsScreenFlow, CreatingABundleNeedsRegularProducts) {
    f.open();
    f.screen->selectTab(Tab::bundles);
    // With no products to choose from, add() returns null and opens no dialog; the reason appears
    // in the message bar.
    EXPECT_EQ(f.screen->add(Tab::bundles), nullptr);
    EXPECT_EQ(test::messageBarText(), "Add regular products first before creating a bundle.");
}

TEST_F(ElectronicsScreenFlow, TheBundleDialogPricesItsComponentsAndSavesACombo) {
    // With false the catalogue holds products but no bundle, so the first bundle listed later is
    // the one saved here.
    f.seedCatalogue(false);
    f.open();
    f.screen->selectTab(Tab::bundles);
    ASSERT_NE(f.screen->add(Tab::bundles), nullptr);
    auto* d = openDialog<ElectronicsBundleDialog>("bundleDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title(), "Create Bundle");
    EXPECT_FALSE(d->removeButton(0)->isEnabled()) << "the only row cannot be removed";
    d->nameField()->setText("Starter Kit");
    d->codeField()->setText("KIT-1");
    d->priceField()->setText("3500");
    // Products are picked by their id through findData(), which keeps the test free of the order
    // of the box.
    d->productBox(0)->setCurrentIndex(d->productBox(0)->findData("cpu"));
    d->quantityField(0)->setText("2");
    d->addRow();
    d->productBox(1)->setCurrentIndex(d->productBox(1)->findData("fan"));
    EXPECT_TRUE(d->removeButton(0)->isEnabled());
    // The cost is two cpu units plus the fan row at its initial quantity, 3250 in all. The margin
    // is the price less that cost: 3500 - 3250 = 250.
    EXPECT_EQ(d->costLabel()->text(), "Cost 3250.00");
    EXPECT_EQ(d->marginLabel()->text(), "Margin 250.00");
    d->priceField()->setText("0");
    // A zero price is refused at once, so the return value can be checked here. The save that
    // succeeds is confirmed below by waiting for the list instead.
    EXPECT_FALSE(d->save());
    EXPECT_EQ(test::messageBarText(), "Selling price must be greater than zero.");
    d->priceField()->setText("3500");
    d->save();
    ASSERT_TRUE(test::waitUntil([&] { return f.screen->bundleTab()->shownBundles().size() == 1; }));
    const Product saved = f.screen->bundleTab()->shownBundles().first();
    EXPECT_EQ(saved.sku, "KIT-1");
    // The one code field fills both the SKU and the barcode, which is why a repeated code is
    // reported for the pair.
    EXPECT_EQ(saved.barcode, "KIT-1");
    EXPECT_EQ(saved.comboComponents.size(), 2);

    // A second bundle with the same code is refused and the dialog stays.
    ASSERT_NE(f.screen->add(Tab::bundles), nullptr);
    // A QPointer, because the dialog could be deleted while the test waits for the refusal; the
    // assertion after the wait would then see null instead of a dangling pointer.
    QPointer<ElectronicsBundleDialog> again = openDialog<ElectronicsBundleDialog>("bundleDialog");
    ASSERT_TRUE(again);
    again->nameField()->setText("Other Kit");
    // Differs from "KIT-1" in case alone and must still count as the same code.
    again->codeField()->setText("kit-1");
    again->priceField()->setText("100");
    again->productBox(0)->setCurrentIndex(again->productBox(0)->findData("fan"));
    again->save();
    ASSERT_TRUE(test::waitUntil([&] { return test::messageBarText().startsWith("Barcode/SKU already exists"); }))
        << test::messageBarText().toStdString();
    ASSERT_TRUE(again);
    EXPECT_FALSE(ModalPanel::enclosing(again)->isClosed());
    // The button has to be usable again after the refusal, or the user could not correct the code
    // and save.
    EXPECT_TRUE(again->saveButton()->isEnabled());
}

TEST_F(ElectronicsScreenFlow, AnEditedBundleReopensItsQuantitiesAndBecomesActive) {
    f.seedCatalogue(true);
    f.open();
    f.screen->selectTab(Tab::bundles);
    ASSERT_EQ(f.screen->bundleTab()->shownBundles().size(), 1);
    // The bundle is changed through the product store, not the dialog, to get an inactive one with
    // a fractional quantity. waitResult() holds the test until that save is through.
    Product stored = f.screen->bundleTab()->shownBundles().first();
    stored.isActive = false;
    for (auto& line : stored.comboComponents)
        if (line.componentProductId == "cpu") line.qtyUsed = 1.5;
    test::waitResult(f.products.saveProduct(stored));
    ASSERT_FALSE(f.screen->bundleTab()->shownBundles().first().isActive) << "an inactive bundle is still listed";
    ASSERT_NE(f.screen->edit(Tab::bundles, 0), nullptr);
    auto* d = openDialog<ElectronicsBundleDialog>("bundleDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title(), "Edit Bundle");
    ASSERT_EQ(d->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        // The rows are recognised by product id, not position. A fractional quantity reopens with
        // two decimals, 1.5 as "1.50", and a whole one without any, as "1".
        const QString id = d->productBox(row)->currentData().toString();
        EXPECT_EQ(d->quantityField(row)->text(), id == "cpu" ? "1.50" : "1") << id.toStdString();
    }
    d->save();
    // Nothing in the dialog was touched: saving alone turns the inactive bundle active again.
    ASSERT_TRUE(test::waitUntil([&] { return f.screen->bundleTab()->shownBundles().first().isActive; }));
}

TEST_F(ElectronicsScreenFlow, BundlesNeedTheProductRightsAndHideCostsWithoutThem) {
    f.seedCatalogue(true);
    // Both rights are taken away before the screen opens. Without the first, add() is refused;
    // without the second, the tile's subtitle must leave out the margin too, since the cost could
    // be worked out from it and the price.
    f.catalog.user.rights.remove(permission_keys::kAddProduct);
    f.catalog.user.rights.remove(permission_keys::kViewCost);
    f.open();
    EXPECT_EQ(f.screen->add(Tab::bundles), nullptr);
    EXPECT_EQ(test::messageBarText(), "You do not have permission to add products.");
    const auto tiles = f.screen->recordList(Tab::bundles)->view()->tileModel()->tiles();
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_FALSE(tiles.first().subtitle.contains("Cost"));
    EXPECT_FALSE(tiles.first().subtitle.contains("Margin"));
}

// "/electronics" shows the electronics screen once the store turns the module
// on, and the module-not-available page while it is off.
TEST(ElectronicsRoute, TheRouteOpensTheScreenOnlyWithTheStoresSwitch) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    // The route is registered even while the module is off, and what it shows is decided when it
    // is opened.
    ASSERT_TRUE(admin.nav().hasScreen("/electronics"));
    admin.nav().push("/electronics");
    test::drainQueuedCalls();
    EXPECT_NE(admin.app()->findChild<QWidget*>(QStringLiteral("moduleUnavailablePage")), nullptr);
    EXPECT_EQ(admin.app()->findChild<ElectronicsScreen*>(), nullptr);
    admin.nav().pop();

    AppServices& services = *admin.started.services;
    // Written straight to the table, so the settings object does not know of it until
    // loadSettings() reads the row again. The route is pushed after that.
    services.database().execute(QStringLiteral("UPDATE settings SET enable_electronics_appliances = 1"));
    services.core().settings().loadSettings();
    test::drainQueuedCalls();
    admin.nav().push("/electronics");
    // The screen may exist before its data does, so the wait asks for the loaded body and not just
    // for the widget.
    ASSERT_TRUE(test::waitUntil([&] {
        auto* screen = admin.app()->findChild<ElectronicsScreen*>();
        return screen && screen->bodyIndex() == 2;
    }));
    auto* screen = admin.app()->findChild<ElectronicsScreen*>();
    EXPECT_EQ(screen->recordList(ElectronicsScreen::Tab::forms)->view()->tileModel()->tiles().size(), 3)
        << "the default A4 templates";
    EXPECT_EQ(screen->summaryValue("inStock"), "0");
}

TEST_F(ElectronicsScreenFlow, ASwitchOfThemeRecoloursTheSummaryIconsTheHintAndTheTiles) {
    test::ThemeScope theme(false);
    f.seedRecords();
    f.open();
    ElectronicsRecordList* serials = f.screen->recordList(Tab::serials);
    const auto icons = f.screen->findChildren<IconTile*>();
    // The strip's second tile is in the success tone (the first, primary, is
    // the same blue in both themes).
    IconTile* sold = nullptr;
    for (IconTile* icon : icons)
        if (icon->iconColor() == AppTheme::statusColor(AppTheme::tokens(false), StatusTone::success)) sold = icon;
    ASSERT_NE(sold, nullptr);
    auto* hintTitle = serials->findChild<QLabel*>("serialsHintTitle");
    ASSERT_NE(hintTitle, nullptr);
    ElectronicsTileView* tiles = serials->view();
    ASSERT_GT(tiles->tileModel()->rowCount(), 0);
    // The same widgets are checked before and after the switch. They are not looked up again, so
    // an icon or label that kept its old colour fails the second round.
    auto expect = [&](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        EXPECT_EQ(sold->iconColor(), AppTheme::statusColor(t, StatusTone::success));
        EXPECT_EQ(test::textColorOf(*hintTitle), dark ? t.onSurface : t.primary);
        const QRect first = tiles->visualRect(tiles->tileModel()->index(0, 0));
        // Samples the shown pixel halfway along the tile and three pixels below its top edge, and
        // compares it with the card colour of the theme.
        const QColor card = test::shownPixel(*tiles->viewport(), first.topLeft() + QPoint(first.width() / 2, 3));
        EXPECT_TRUE(test::nearColor(card, t.card)) << card.name().toStdString();
    };
    expect(false);
    applyTheme(true);
    QCoreApplication::processEvents();
    expect(true);
}

// The tab strip is drawn by the theme as the rest of the kit is, not in the
// platform's grey bevels: the tabs lie on the page's own ground, the current
// one is marked by a bar in the primary colour, in both themes.
TEST_F(ElectronicsScreenFlow, TheTabStripIsDrawnInTheThemesColours) {
    test::ThemeScope theme(false);
    f.open();
    auto* tabs = f.screen->findChild<QTabBar*>("electronicsTabs");
    ASSERT_NE(tabs, nullptr);
    // Makes repairs the current tab, which leaves serials as the unselected one to compare with.
    f.screen->selectTab(Tab::repairs);
    QCoreApplication::processEvents();
    auto expect = [&](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        const QRect current = tabs->tabRect(int(Tab::repairs));
        const QRect other = tabs->tabRect(int(Tab::serials));
        // QRect's bottom() is the last row inside the tab, so one less is the row above it, within
        // the bar that marks the current tab.
        const QColor bar = test::shownPixel(*tabs, QPoint(current.center().x(), current.bottom() - 1));
        // In the dark theme the bar is a lighter shade of the primary colour, as lighter(125)
        // makes it 25 percent brighter.
        const QColor mark = dark ? t.primary.lighter(125) : t.primary;
        EXPECT_TRUE(test::nearColor(bar, mark)) << bar.name().toStdString();
        const QColor inside = test::shownPixel(*tabs, other.topLeft() + QPoint(3, 3));
        // The ground is taken from the screen itself, four pixels above the strip's top left
        // corner. An unselected tab must match that pixel, whatever the theme's value for it is.
        const QColor ground = test::shownPixel(*f.screen, tabs->mapTo(f.screen.get(), QPoint(0, 0)) - QPoint(0, 4));
        EXPECT_TRUE(test::nearColor(inside, ground)) << inside.name().toStdString() << " " << ground.name().toStdString();
    };
    expect(false);
    applyTheme(true);
    QCoreApplication::processEvents();
    expect(true);
}
