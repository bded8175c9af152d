/*
 * Drives the laundry supply, service, sample-loading and reset dialogs through their real widgets,
 * on top of a fixture that holds a database, a view model, a user and an audit stub. Tests seed
 * rows first and then call `f.vm.load()`, because the panels show what the view model holds and
 * not the tables themselves. They then open a sheet on the shared host window, set fields and
 * click buttons. Results are checked in the message bar text, in whether the sheet closed, and in
 * queries against the tables.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include "presentation/screens/inventory/branch_stock_editor.h"
#include "presentation/screens/laundry/laundry_reset_dialog.h"
#include "presentation/screens/laundry/laundry_services_panel.h"
#include "presentation/screens/laundry/laundry_setup_parts.h"
#include "presentation/screens/laundry/laundry_setup_tools.h"
#include "presentation/screens/laundry/laundry_supplies_panel.h"
#include "support/event_loop.h"
#include "support/laundry_setup_fixture.h"
#include "support/message_bar.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"

using namespace qpos;
using laundry_setup_ui::RowModel;

namespace {

class LaundrySetupPanels : public ::testing::Test {
protected:
    // The host has to be shown because `isVisible()` is true only when every ancestor is visible
    // too; the add button check in the first test depends on it. The messenger is reset before it
    // gets the new host, so no message from an earlier test is read here.
    void SetUp() override {
        AppMessenger::reset();
        host.resize(1366, 768);
        host.show();
        AppMessenger::attachHost(&host);
    }
    // Runs before the fixture's members are destroyed, so the messenger lets go of `host` while it
    // still exists, and events still queued are delivered while both `host` and `f` are alive.
    void TearDown() override {
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }
    // Makes three passes because handling one event can post another, which a later pass then
    // picks up. It waits for no condition; where a result has to be awaited, the tests use
    // `test::waitUntil`.
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // The panel inside a sheet opened by its entry point.
    template <typename Panel>
    Panel* panelOf(ModalPanel* sheet) {
        // A null sheet, which is what an entry point returns when it refuses, passes through as
        // null, and so does a sheet without such a child. Callers therefore assert on the result
        // before using it.
        return sheet ? sheet->findChild<Panel*>() : nullptr;
    }
    template <typename Dialog>
    Dialog* dialogOf(ModalPanel* panel) {
        return panel ? panel->findChild<Dialog*>() : nullptr;
    }
    QString message() { return test::messageBarText(); }

    // Members are destroyed in reverse order, so `host` and the widgets under it go first, while
    // the view model and database in `f` still exist. Keep `f` declared before `host`.
    test::LaundrySetupFixture f;
    QWidget host;
};

}  // namespace

TEST_F(LaundrySetupPanels, SupplyRowsWarnAtTheirAlertLevel) {
    // The numbers after the unit are stock, alert level and cost. The bag has 25 at an alert level
    // of 25 and must warn, while the tag has 26 at 25 and must not, so the limit itself counts as
    // low.
    f.addSupply("bag", "Plastic Bag", "pcs", 25, 25, 1.5);
    f.addSupply("tag", "Tag", "pcs", 26, 25);
    f.vm.load();
    auto* panel = panelOf<LaundrySuppliesPanel>(openLaundrySuppliesPanel(&host, f.vm));
    ASSERT_NE(panel, nullptr);
    // The same model pointer is used again after the second load below, so a reload has to refill
    // this model and not swap in another one.
    RowModel* rows = panel->list()->model();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->row(0).key, "laundry_supply_bag");
    EXPECT_TRUE(rows->data(rows->index(0), RowModel::kWarningRole).toBool());
    EXPECT_FALSE(rows->data(rows->index(1), RowModel::kWarningRole).toBool());
    EXPECT_EQ(rows->row(0).subtitle, "Alert 25 pcs | Cost PHP 1.50/pcs");
    EXPECT_EQ(rows->row(0).trailing, "25 pcs");
    EXPECT_TRUE(panel->addButton()->isVisible());
    // The panel follows the view model.
    f.addSupply("det", "Detergent", "ml", 0);
    f.vm.load();
    EXPECT_EQ(rows->rowCount(), 3);
}

TEST_F(LaundrySetupPanels, OnlyManagersGetTheActions) {
    // The role is set before any panel opens. A cashier can still open both panels to look, but
    // the add buttons are hidden, and the calls behind the actions return null by themselves, so
    // the restriction does not rest on the hidden buttons.
    f.user.role = "cashier";
    f.addSupply("bag", "Plastic Bag", "pcs", 25, 25);
    f.addService("s1", "Wash", "per_kilo", 70);
    f.vm.load();
    auto* supplies = panelOf<LaundrySuppliesPanel>(openLaundrySuppliesPanel(&host, f.vm));
    ASSERT_NE(supplies, nullptr);
    EXPECT_FALSE(supplies->addButton()->isVisible());
    EXPECT_EQ(supplies->openStockUpdate(0), nullptr);
    EXPECT_EQ(supplies->openAdd(), nullptr);
    auto* services = panelOf<LaundryServicesPanel>(openLaundryServicesPanel(&host, f.vm));
    ASSERT_NE(services, nullptr);
    EXPECT_FALSE(services->addButton()->isVisible());
    EXPECT_EQ(services->openEdit(0), nullptr);
    EXPECT_EQ(showResetSetupDialog(&host, f.vm), nullptr);
    EXPECT_EQ(confirmLoadSampleSetup(&host, f.vm), nullptr);
}

TEST_F(LaundrySetupPanels, AddingASupplyChecksNameAndUnit) {
    f.addSupply("fab", "Fabcon", "mL", 0);
    f.addSupply("old", "Bleach", "ml", 0);
    // Switched off directly in the table, so it has to happen before the load for the view model
    // to see it.
    f.db.execute("UPDATE laundry_supplies SET is_active = 0 WHERE id = 'old'");
    f.vm.load();
    auto* panel = panelOf<LaundrySuppliesPanel>(openLaundrySuppliesPanel(&host, f.vm));
    ModalPanel* add = panel->openAdd();
    auto* dialog = dialogOf<LaundrySupplyDialog>(add);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->unitBox()->currentText(), "mL");
    // `isVisibleTo(dialog)` asks whether the label would show if the dialog did, so the result
    // does not depend on the windows above it. The warning shows while no cost is entered and goes
    // once 0.25 is typed.
    EXPECT_TRUE(dialog->costWarning()->isVisibleTo(dialog));
    dialog->costField()->setText("0.25");
    EXPECT_FALSE(dialog->costWarning()->isVisibleTo(dialog));
    // Blanks around the name and its letter case do not count: " fabcon " in mL collides with the
    // active "Fabcon" in mL, and the sheet stays open for a correction.
    dialog->nameField()->setText(" fabcon ");
    dialog->unitBox()->setCurrentText("mL");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_EQ(message(), "A supply with this name and unit already exists.");
    EXPECT_FALSE(add->isClosed());

    // The inactive supply of that name and unit comes back with the values entered.
    AppMessenger::reset();
    // "BLEACH" in mL matches the inactive "Bleach" in ml, so case is ignored in the unit as well.
    // The save revives row `old` instead of inserting one: the count stays at 2 and the cost of
    // 0.25 typed earlier replaces the stored one.
    dialog->nameField()->setText("BLEACH");
    dialog->stockField()->setText("40");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(add->isClosed());
    EXPECT_EQ(message(), "Supply saved.");
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM laundry_supplies"), 2);
    EXPECT_EQ(f.count("SELECT is_active FROM laundry_supplies WHERE id = 'old'"), 1);
    EXPECT_EQ(f.number("SELECT cost_per_unit FROM laundry_supplies WHERE id = 'old'"), 0.25);
}

TEST_F(LaundrySetupPanels, CancellingTheBranchEditorKeepsTheDialogAndWritesNothing) {
    // With two branches present, saving a new supply first asks for the stock of each branch in a
    // `BranchStockEditor`, and nothing is written until that is applied.
    f.addBranch("b1", "Main");
    f.addBranch("b2", "North");
    f.vm.load();
    auto* panel = panelOf<LaundrySuppliesPanel>(openLaundrySuppliesPanel(&host, f.vm));
    ModalPanel* add = panel->openAdd();
    auto* dialog = dialogOf<LaundrySupplyDialog>(add);
    dialog->nameField()->setText("Softener");
    // The editor open now (a closed one goes later).
    const auto openEditor = [&]() -> BranchStockEditor* {
        // Skipping closed panels matters on the second save, when the cancelled editor may still
        // be a child of `host` and would otherwise be found first.
        for (auto* e : host.findChildren<BranchStockEditor*>())
            if (ModalPanel* p = ModalPanel::enclosing(e); p && !p->isClosed()) return e;
        return nullptr;
    };
    dialog->saveButton()->click();
    settle();
    auto* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // Save is disabled while the editor is open, so a second click cannot start another save on
    // top of the pending one.
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    editor->cancelButton()->click();
    // The dialog may learn of the cancel only once events have run, so its state is checked after
    // `isSaving()` has turned false.
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->isSaving(); }));
    EXPECT_FALSE(add->isClosed());
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM laundry_supplies"), 0);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM module_branch_inventory_balances"), 0);
    // Applied this time: both branches carry it.
    dialog->saveButton()->click();
    settle();
    editor = openEditor();
    ASSERT_NE(editor, nullptr);
    editor->quantityField(0)->setText("5");
    editor->quantityField(1)->setText("7");
    editor->applyButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return add->isClosed(); }));
    // The supply's own stock is the sum over its branches: 5 + 7 = 12.
    EXPECT_EQ(f.number("SELECT stock_qty FROM laundry_supplies"), 12);
}

TEST_F(LaundrySetupPanels, StockUpdatesAndTheirRefusals) {
    f.addBranch("b1", "Main");
    f.addSupply("soap", "Soap", "mL", 4, 1);
    // The balance at the branch matches the supply's stock of 4, which is the starting point for
    // the cases below.
    f.addBalance("soap", "b1", 4);
    f.vm.load();
    auto* panel = panelOf<LaundrySuppliesPanel>(openLaundrySuppliesPanel(&host, f.vm));
    struct Case {
        int mode;  // 0 stock in, 1 stock out
        const char* quantity;
        bool ok;
        double wantBalance;
    };
    // The cases share one balance and depend on their order. Taking 5 out of 4 is refused, as are
    // an empty, a zero and a non-numeric quantity, so the balance stays at 4. Then 4 + 2.5 = 6.5,
    // and taking out 6.5 leaves exactly 0, which is allowed.
    const Case cases[] = {{1, "5", false, 4},   {0, "", false, 4},     {0, "0", false, 4},
                          {0, "abc", false, 4}, {0, "2.5", true, 6.5}, {1, "6.5", true, 0}};
    for (const Case& c : cases) {
        // Several cases in a row expect the same refusal text, so without this reset a message
        // left by the previous case could satisfy the check.
        AppMessenger::reset();
        ModalPanel* open = panel->openStockUpdate(0);
        auto* dialog = dialogOf<LaundryStockDialog>(open);
        ASSERT_NE(dialog, nullptr);
        dialog->modeBox()->setCurrentIndex(c.mode);
        dialog->quantityField()->setText(c.quantity);
        dialog->saveButton()->click();
        EXPECT_EQ(message(),
                  c.ok ? "Supply updated." : "Cannot update supply stock right now. Check the quantity and try again.")
            << c.quantity;
        EXPECT_EQ(open->isClosed(), c.ok) << c.quantity;
        // A refused update leaves its sheet open; it is dismissed here so that the next case
        // starts with a fresh one.
        if (!open->isClosed()) open->reject();
        settle();
        EXPECT_EQ(f.number("SELECT quantity FROM module_branch_inventory_balances"), c.wantBalance) << c.quantity;
    }
    // Only the two accepted updates leave a log row; the four refusals write none.
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM laundry_supply_logs"), 2);
}

TEST_F(LaundrySetupPanels, FailedSavesAndDeletesSaySo) {
    f.addSupply("soap", "Soap", "mL", 4);
    f.vm.load();
    auto* panel = panelOf<LaundrySuppliesPanel>(openLaundrySuppliesPanel(&host, f.vm));
    ModalPanel* edit = panel->openEdit(0);
    auto* dialog = dialogOf<LaundrySupplyDialog>(edit);
    ASSERT_NE(dialog, nullptr);
    // Dropping the table after the dialog has opened makes the write itself fail. The panel still
    // shows the row loaded earlier, which is why `confirmDelete(0)` below can still open for it.
    f.db.execute("DROP TABLE laundry_supplies");
    dialog->saveButton()->click();
    EXPECT_EQ(message(), "Cannot save laundry supply right now. Check the supply details and try again.");
    EXPECT_FALSE(edit->isClosed());
    edit->reject();
    settle();
    AppMessenger::reset();
    ModalPanel* ask = panel->confirmDelete(0);
    ASSERT_NE(ask, nullptr);
    ask->findChild<AppButton*>("deleteSupplyConfirmButton")->click();
    EXPECT_EQ(message(), "Unable to delete. Please try again.");
}

TEST_F(LaundrySetupPanels, AFixedServiceStartsItsSuppliesPerOrder) {
    f.addSupply("bag", "Plastic Bag", "pcs", 25, 0, 2);
    f.addSupply("tag", "Tag", "pcs", 25, 0, 0);
    f.vm.load();
    auto* panel = panelOf<LaundryServicesPanel>(openLaundryServicesPanel(&host, f.vm));
    ModalPanel* add = panel->openAdd();
    auto* dialog = dialogOf<LaundryServiceDialog>(add);
    ASSERT_NE(dialog, nullptr);
    dialog->nameField()->setText("Comforter");
    // Selected by the stored value and not by the visible label. Fixed pricing also hides the
    // billing box.
    dialog->pricingBox()->setCurrentIndex(dialog->pricingBox()->findData("fixed"));
    dialog->rateField()->setText("250");
    EXPECT_FALSE(dialog->billingBox()->isVisibleTo(dialog));
    dialog->addSupplyButton()->click();
    dialog->addSupplyButton()->click();
    settle();
    ASSERT_EQ(dialog->form().entries.size(), 2);
    EXPECT_EQ(dialog->entryBasisBox(0)->currentData().toString(), "per_order");
    EXPECT_EQ(dialog->previewBox()->findChild<QLabel*>("servicePreviewTitle")->text(), "Pricing Preview (per order)");
    QStringList labels;
    for (QLabel* l : dialog->previewBox()->findChildren<QLabel*>()) labels << l->text();
    EXPECT_FALSE(labels.contains("Minimum Charge"));
    // The rate of 250 plus the bag's cost of 2 gives 252; the tag has a cost of 0 and adds
    // nothing.
    EXPECT_TRUE(labels.contains("PHP 252.00"));
    // The supply without a cost raises its own warning and the preview's.
    EXPECT_NE(dialog->previewBox()->findChild<QWidget*>("servicePreviewWarning"), nullptr);
    EXPECT_TRUE(dialog->findChild<QWidget*>("recipeCostWarning1")->isVisibleTo(dialog));
    // A quantity of 0 does not block the save. That entry is left out, so only the bag becomes a
    // recipe row, with its basis and stage joined by a bar in `variant_name`.
    dialog->entryQuantityField(1)->setText("0");
    dialog->saveButton()->click();
    EXPECT_TRUE(add->isClosed());
    EXPECT_EQ(message(), "Service saved.");
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM laundry_recipes"), 1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM laundry_recipes WHERE variant_name = 'per_order|washing'"), 1);

    // A name differing only in case and blanks is refused.
    AppMessenger::reset();
    ModalPanel* again = panel->openAdd();
    auto* second = dialogOf<LaundryServiceDialog>(again);
    second->nameField()->setText("  comforter ");
    second->saveButton()->click();
    EXPECT_EQ(message(), "A service with this name already exists.");
    EXPECT_FALSE(again->isClosed());
}

TEST_F(LaundrySetupPanels, EditingKeepsFlaggedEntriesUntilChosenAgain) {
    f.addSupply("bag", "Plastic Bag", "pcs", 25, 0, 2);
    f.addSupply("old", "Old Soap", "mL", 25, 0, 1);
    f.addService("s1", "Wash", "per_kilo", 70);
    // Ties the service to the supply that is switched off just below, so the dialog opens on an
    // entry whose supply can no longer be used.
    test::insertRow(f.db.instance(), "laundry_recipes",
                    {{"id", "r1"},
                     {"product_id", "s1"},
                     {"supply_id", "old"},
                     {"quantity_per_unit", 10},
                     {"variant_name", "per_kilo|washing"},
                     {"usage_basis", "per_kilo"},
                     {"usage_stage", "washing"}});
    f.db.execute("UPDATE laundry_supplies SET is_active = 0 WHERE id = 'old'");
    f.vm.load();
    auto* panel = panelOf<LaundryServicesPanel>(openLaundryServicesPanel(&host, f.vm));
    ModalPanel* edit = panel->openEdit(0);
    auto* dialog = dialogOf<LaundryServiceDialog>(edit);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->form().entries.size(), 1);
    // The entry is kept and flagged, not silently dropped, and it blocks saving until an active
    // supply is chosen.
    EXPECT_EQ(dialog->entrySupplyBox(0)->currentText(), "Unavailable - choose again");
    dialog->saveButton()->click();
    EXPECT_EQ(message(), "Choose an active supply for every supply used.");
    EXPECT_FALSE(edit->isClosed());
    dialog->entrySupplyBox(0)->setCurrentIndex(dialog->entrySupplyBox(0)->findData("bag"));
    settle();
    dialog->saveButton()->click();
    EXPECT_TRUE(edit->isClosed());
    // The new choice replaces the old recipe row: one row for the bag, and one row in total.
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM laundry_recipes WHERE supply_id = 'bag'"), 1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM laundry_recipes"), 1);
}

TEST_F(LaundrySetupPanels, DeletingAUsedServiceMarksItInactive) {
    f.addService("s1", "Wash", "per_kilo", 70);
    // An order that refers to `s1` is what turns the delete into a deactivation. The question
    // already says so before anything is confirmed.
    test::insertRow(f.db.instance(), "laundry_orders",
                    {{"id", "o1"},
                     {"order_number", "L-1"},
                     {"customer_name", "Bea"},
                     {"contact_number", ""},
                     {"service_id", "s1"},
                     {"service_name", "Wash"},
                     {"created_at", "2026-03-02T08:00:00.000"}});
    f.vm.load();
    auto* panel = panelOf<LaundryServicesPanel>(openLaundryServicesPanel(&host, f.vm));
    ModalPanel* ask = panel->confirmDelete(0);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->findChild<QLabel*>("deleteServiceText")->text(),
              "This service is used by existing orders. It will be marked inactive instead.");
    ask->findChild<AppButton*>("deleteServiceConfirmButton")->click();
    EXPECT_EQ(message(), "Service marked inactive.");
    // The inactive service leaves the list, while the order keeps its row and the service name
    // stored in it.
    EXPECT_EQ(panel->list()->model()->rowCount(), 0);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM laundry_orders WHERE service_name = 'Wash'"), 1);
}

TEST_F(LaundrySetupPanels, SamplesLoadOnlyWhereNothingIsActive) {
    f.addService("s1", "Wash", "per_kilo", 70);
    f.addSupply("bag", "Plastic Bag", "pcs", 25);
    f.vm.load();
    ModalPanel* ask = confirmLoadSampleSetup(&host, f.vm);
    ASSERT_NE(ask, nullptr);
    ask->findChild<AppButton*>("loadSamplesConfirmButton")->click();
    EXPECT_EQ(message(), "Sample laundry setup loaded.");
    // One service and one supply are already active, so loading reports success but adds nothing:
    // 1 + 1 is still 2.
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM laundry_services") + f.count("SELECT COUNT(*) FROM laundry_supplies"), 2);
    // With no active supply left, the next load brings in sample supplies. Services are judged
    // separately, and the one still active keeps sample services out.
    f.db.execute("UPDATE laundry_supplies SET is_active = 0");
    AppMessenger::reset();
    confirmLoadSampleSetup(&host, f.vm)->findChild<AppButton*>("loadSamplesConfirmButton")->click();
    EXPECT_EQ(f.vm.supplies().size(), 5);
    EXPECT_EQ(f.vm.services().size(), 1);
}

TEST_F(LaundrySetupPanels, TheResetWantsThePhraseAndAChoice) {
    f.addService("s1", "Wash", "per_kilo", 70);
    f.addSupply("bag", "Plastic Bag", "pcs", 25);
    f.vm.load();
    ModalPanel* open = showResetSetupDialog(&host, f.vm);
    auto* dialog = dialogOf<LaundryResetDialog>(open);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->servicesBox()->isChecked());
    EXPECT_TRUE(dialog->suppliesBox()->isChecked());
    EXPECT_FALSE(dialog->resetButton()->isEnabled());
    // The phrase is accepted in lower case and with blanks around it.
    dialog->confirmField()->setText(" reset laundry setup ");
    EXPECT_TRUE(dialog->resetButton()->isEnabled());
    dialog->servicesBox()->setChecked(false);
    dialog->suppliesBox()->setChecked(false);
    // The phrase is still in the field here, so it is the lack of a ticked box that disables the
    // button.
    EXPECT_FALSE(dialog->resetButton()->isEnabled());
    dialog->servicesBox()->setChecked(true);

    // A failure changes nothing and keeps the dialog.
    f.audit.fail = true;
    dialog->resetButton()->click();
    EXPECT_EQ(message(), "Cannot reset laundry setup right now. Check the selected reset option and try again.");
    EXPECT_FALSE(open->isClosed());
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM laundry_services WHERE is_active = 1"), 1);
    EXPECT_TRUE(dialog->resetButton()->isEnabled());

    f.audit.fail = false;
    AppMessenger::reset();
    dialog->resetButton()->click();
    EXPECT_TRUE(open->isClosed());
    EXPECT_EQ(message(), "Laundry setup reset.");
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM laundry_services WHERE is_active = 1"), 0);
    // Only the services box was ticked again, so the supply stays active.
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM laundry_supplies WHERE is_active = 1"), 1);
}
