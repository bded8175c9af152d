/*
 * Shows the supplies as a list and carries out the actions on them: add, edit, stock movement and
 * delete. The panel keeps the records behind its rows, so a row number from the menu leads to the
 * record that a dialog or question then works on. Saving a supply takes two stages: save() checks
 * the entries and opens the branch stock editor, and finish() writes the record together with the
 * editor's answer. The stock dialog writes in one step. Each dialog has a saving_ flag that turns
 * away cancel and a second save while work is under way.
 */
#include "presentation/screens/laundry/laundry_supplies_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/screens/inventory/branch_stock_editor.h"
#include "presentation/screens/laundry/laundry_setup_parts.h"
#include "utils/app_error.h"
#include "viewmodels/branch_stock_editor_rules.h"
#include "viewmodels/laundry_setup_rules.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_text_field.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace rules = laundry_setup;
namespace ui = laundry_setup_ui;

namespace {

constexpr int kSupplyDialogWidth = 420;
constexpr int kStockDialogWidth = 380;

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    return themedLabel(text, TextStyle::bodyMedium, 600, false, parent);
}

}  // namespace

// ---- panel ------------------------------------------------------------------------

LaundrySuppliesPanel::LaundrySuppliesPanel(LaundryViewModel& model, SettingsViewModel* settings, QWidget* parent)
    : LaundrySetupListPanel(model, settings,
                            {.name = QStringLiteral("laundrySuppliesPanel"),
                             .listName = QStringLiteral("laundrySuppliesList"),
                             .emptyTitle = QStringLiteral("No supplies"),
                             .emptyText = QStringLiteral("Add detergent, fabcon, bags, tags, and packaging."),
                             .emptyName = QStringLiteral("laundrySuppliesEmpty"),
                             .addName = QStringLiteral("laundryAddSupplyButton"),
                             .addLabel = QStringLiteral("Supply"),
                             .cardTitle = QStringLiteral("Supplies / Consumables"),
                             .menuName = QStringLiteral("laundrySupplyMenu"),
                             .menuTip = QStringLiteral("Supply actions")},
                            parent) {
    // Called from this constructor because the overrides of this class cannot be reached while the
    // base class is still being constructed.
    rebuild();
}

QList<ui::Row> LaundrySuppliesPanel::readRows() {
    // The records are kept in the same order as the rows returned, so row 2 of the list is
    // shown_.at(2). The actions below depend on this; filtering or sorting only one of the two
    // would make them act on the wrong supply.
    shown_ = model_.supplies();
    QList<ui::Row> rows;
    rows.reserve(shown_.size());
    // A supply with id "7" that is low on stock gets the key "laundry_supply_7", the "alert" icon
    // and the warning colour; otherwise it gets "package-variant" in the normal colour.
    for (const LaundrySupply& s : shown_)
        rows.append({QStringLiteral("laundry_supply_") + s.id, rules::isLowStock(s) ? "alert" : "package-variant",
                     rules::isLowStock(s), s.name, rules::supplySubtitle(s), rules::supplyStockText(s)});
    return rows;
}

// The actions receive the row number when they are chosen and look the record up only then. Each
// one makes its own check through mayActOn(), so the menu does not have to.
QList<LaundrySetupListPanel::MenuEntry> LaundrySuppliesPanel::menuEntries() {
    return {{QStringLiteral("Edit Supply"), QStringLiteral("editSupplyAction"), [this](int row) { openEdit(row); }},
            {QStringLiteral("Stock In / Adjust Stock"), QStringLiteral("adjustSupplyAction"),
             [this](int row) { openStockUpdate(row); }},
            {QStringLiteral("Delete Supply"), QStringLiteral("deleteSupplyAction"),
             [this](int row) { confirmDelete(row); }}};
}

ModalPanel* LaundrySuppliesPanel::openAdd() {
    if (!canManage()) return nullptr;
    // The empty optional makes the dialog start with a blank record, and later decides its title
    // and closing notice.
    return openInPanel(new LaundrySupplyDialog(model_, std::nullopt), QStringLiteral("laundrySupplyPanel"),
                       kSupplyDialogWidth);
}

ModalPanel* LaundrySuppliesPanel::openEdit(int row) {
    // The check has to come before shown_.at(row), which requires an index inside the list. The
    // dialog receives its own copy of the record.
    if (!mayActOn(row)) return nullptr;
    return openInPanel(new LaundrySupplyDialog(model_, shown_.at(row)), QStringLiteral("laundrySupplyPanel"),
                       kSupplyDialogWidth);
}

ModalPanel* LaundrySuppliesPanel::openStockUpdate(int row) {
    if (!mayActOn(row)) return nullptr;
    auto* dialog = new LaundryStockDialog(model_, shown_.at(row));
    ModalPanel* panel = openInPanel(dialog, QStringLiteral("laundryStockPanel"), kStockDialogWidth);
    // The focus is set after the dialog has been placed in its panel, so that the quantity can be
    // typed at once.
    dialog->quantityField()->lineEdit()->setFocus();
    return panel;
}

ModalPanel* LaundrySuppliesPanel::confirmDelete(int row) {
    if (!mayActOn(row)) return nullptr;
    // The record is copied because a rebuild can replace shown_ while the question is open. The
    // action captures the copy and the view model's address but not this panel, so it does not
    // depend on the panel; the view model must still exist when it runs.
    const LaundrySupply supply = shown_.at(row);
    LaundryViewModel* model = &model_;
    return ui::openConfirm(
        this, QStringLiteral("Delete this supply?"), QString::fromLatin1(rules::kDeleteSupplyText),
        QStringLiteral("Delete"),
        [model, supply] {
            try {
                model->deleteSupply(supply);
                ui::showNotice(QStringLiteral("Supply deleted."));
            } catch (const std::exception&) {
                // The user sees a fixed text here; the details of the exception are dropped.
                ui::showNotice(QString::fromLatin1(rules::kDeleteFailed), true);
            }
        },
        QStringLiteral("deleteSupply"), settings_);
}

// ---- supply dialog -----------------------------------------------------------------

LaundrySupplyDialog::LaundrySupplyDialog(LaundryViewModel& model, std::optional<LaundrySupply> supply, QWidget* parent)
    : QWidget(parent), model_(model), supply_(std::move(supply)) {
    setObjectName(QStringLiteral("laundrySupplyDialog"));
    // One form structure supplies the start values for both cases, so the fields below need not
    // tell adding from editing.
    const rules::SupplyForm start = rules::supplyFormFor(supply_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 20, 22, 18);
    outer->setSpacing(12);
    outer->addWidget(ui::dialogTitle(supply_ ? QStringLiteral("Edit Supply") : QStringLiteral("Add Supply"), this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 6, 0);
    v->setSpacing(10);
    scroll->setWidget(content);

    name_ = new AppTextField(QStringLiteral("Supply Name"), {.name = QStringLiteral("supplyNameField")}, content);
    name_->setText(start.name);
    v->addWidget(name_);
    v->addWidget(fieldLabel(QStringLiteral("Unit"), content));
    unit_ = new GlyphComboBox(content);
    unit_->setObjectName(QStringLiteral("supplyUnitBox"));
    // The choices are built with the start unit as input, and setCurrentText() on a box that is
    // not editable selects only a text found in the list. The items therefore have to be added
    // first.
    unit_->addItems(rules::unitChoices(start.unit));
    unit_->setCurrentText(start.unit);
    v->addWidget(unit_);
    // Adds a number field and returns it. Its content stays text throughout the dialog; save()
    // passes it on unparsed to checkSupply().
    const auto decimal = [&](const QString& label, const QString& name, const QString& text) {
        auto* f = new AppTextField(label, {.keyboard = KeyboardType::decimal, .name = name}, content);
        f->setText(text);
        v->addWidget(f);
        return f;
    };
    stock_ = decimal(QStringLiteral("Current Stock"), QStringLiteral("supplyStockField"), start.stock);
    low_ = decimal(QStringLiteral("Low Stock Alert"), QStringLiteral("supplyLowStockField"), start.lowStock);
    cost_ = decimal(QStringLiteral("Cost per Unit"), QStringLiteral("supplyCostField"), start.cost);
    costWarning_ =
        ui::warningLine(QString::fromLatin1(rules::kCostWarning), QStringLiteral("supplyCostWarning"), content);
    v->addWidget(costWarning_);
    auto* activeRow = new QHBoxLayout;
    activeRow->addWidget(fieldLabel(QStringLiteral("Active"), content), 1);
    active_ = new SwitchButton(content);
    active_->setObjectName(QStringLiteral("supplyActiveSwitch"));
    active_->setCheckable(true);
    active_->setChecked(start.active);
    activeRow->addWidget(active_);
    v->addLayout(activeRow);
    v->addStretch(1);
    outer->addWidget(scroll, 1);

    // Created without a parent: the dialog becomes their parent when the row is added to the outer
    // layout. They stand outside the scroll area, so they stay in view when the fields are
    // scrolled.
    cancel_ = new AppButton(AppButton::Role::text, QStringLiteral("supplyCancelButton"), QStringLiteral("Cancel"));
    save_ = new AppButton(AppButton::Role::filled, QStringLiteral("supplySaveButton"), QStringLiteral("Save"));
    outer->addLayout(ui::buttonRow(cancel_, save_));
    connect(cancel_, &QPushButton::clicked, this, &LaundrySupplyDialog::cancel);
    connect(save_, &QPushButton::clicked, this, &LaundrySupplyDialog::save);
    // Only the cost is filled in, since the warning is decided while typing and the other entries
    // are not collected for it.
    const auto updateWarning = [this] {
        rules::SupplyForm f;
        f.cost = cost_->text();
        costWarning_->setVisible(rules::showsCostWarning(f));
    };
    connect(cost_, &AppTextField::textChanged, this, updateWarning);
    // The start cost was set before the connection existed, so the first state of the warning has
    // to be worked out here.
    updateWarning();
}

// Keeps the flag, both buttons and the label in step. The flag is needed besides the disabled
// buttons because save() and cancel() can also be called directly.
void LaundrySupplyDialog::setSaving(bool saving) {
    saving_ = saving;
    save_->setEnabled(!saving);
    cancel_->setEnabled(!saving);
    save_->setLabel(saving ? QStringLiteral("Saving...") : QStringLiteral("Save"));
}

void LaundrySupplyDialog::cancel() {
    if (saving_) return;
    if (panel_) panel_->reject();
}

// First stage of saving: collects the entries, has them checked and asks for the branch stock.
// Nothing is stored here; that happens in finish().
void LaundrySupplyDialog::save() {
    if (saving_) return;
    rules::SupplyForm form;
    form.name = name_->text();
    form.unit = unit_->currentText();
    form.stock = stock_->text();
    form.lowStock = low_->text();
    form.cost = cost_->text();
    form.active = active_->isChecked();
    // The check receives the record being edited, if there is one, and the current supplies.
    // "ignore" ends without a word, "refuse" shows the reason and leaves the entries, and
    // otherwise check.record is the supply to store.
    const rules::SupplyCheck check = rules::checkSupply(form, supply_, model_.supplies());
    if (check.outcome == rules::Outcome::ignore) return;
    if (check.outcome == rules::Outcome::refuse) {
        ui::showNotice(check.message, true);
        return;
    }
    // Stays on while the branch editor is open and is cleared in finish() on cancel or failure, or
    // below if the assignments cannot be read.
    setSaving(true);
    QList<QVariantMap> assignments;
    try {
        assignments = model_.supplyBranchAssignments(check.record);
    } catch (const std::exception&) {
        setSaving(false);
        ui::showNotice(QString::fromLatin1(rules::kSupplySaveFailed), true);
        return;
    }
    // The answer comes through a callback, by which time this dialog may be gone. The guard then
    // drops it, and nothing is stored.
    QPointer<LaundrySupplyDialog> guard(this);
    // Copied so that the callback owns the record and does not refer to a local variable of this
    // method.
    const LaundrySupply record = check.record;
    showBranchStockEditor(this, assignments, branch_stock_editor::kLaundrySupplyTitle, record.unit,
                          [guard, record](BranchStockAnswer answer) {
                              if (guard) guard->finish(record, answer);
                          });
}

// Second stage of saving, run with the editor's answer. An empty optional means the editor was
// cancelled, which is different from an answer holding an empty list: that one is stored.
void LaundrySupplyDialog::finish(const LaundrySupply& record, const std::optional<QList<QVariantMap>>& answer) {
    if (!answer) {
        // Cancelled: nothing is written and the entries stay.
        setSaving(false);
        return;
    }
    try {
        model_.saveSupply(record, *answer);
    } catch (const std::exception&) {
        // Unlocks the dialog with its entries intact, so the user can try again. The branch editor
        // is opened anew on the next save.
        setSaving(false);
        ui::showNotice(QString::fromLatin1(rules::kSupplySaveFailed), true);
        return;
    }
    // Read before accept(), because the dialog may not outlive its panel. After that call only
    // this local value is used.
    const bool added = !supply_;
    if (panel_) panel_->accept();
    ui::showNotice(added ? QStringLiteral("Supply saved.") : QStringLiteral("Supply updated."));
}

// ---- stock dialog -----------------------------------------------------------------------

LaundryStockDialog::LaundryStockDialog(LaundryViewModel& model, LaundrySupply supply, QWidget* parent)
    : QWidget(parent), model_(model), supply_(std::move(supply)) {
    setObjectName(QStringLiteral("laundryStockDialog"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(22, 20, 22, 18);
    v->setSpacing(12);
    v->addWidget(ui::dialogTitle(QStringLiteral("Update ") + supply_.name, this));
    mode_ = new GlyphComboBox(this);
    mode_->setObjectName(QStringLiteral("stockModeBox"));
    // The label is what the user sees; the value is kept as item data and is what save() passes to
    // the view model.
    for (const DropDownChoice& c : rules::stockModes()) mode_->addItem(c.label, c.value);
    v->addWidget(mode_);
    // The unit stands in the label, so a supply counted in "kg" shows "Quantity (kg)".
    quantity_ =
        new AppTextField(QStringLiteral("Quantity (") + supply_.unit + QLatin1Char(')'),
                         {.keyboard = KeyboardType::decimal, .name = QStringLiteral("stockQuantityField")}, this);
    v->addWidget(quantity_);
    cancel_ = new AppButton(AppButton::Role::text, QStringLiteral("stockCancelButton"), QStringLiteral("Cancel"));
    save_ = new AppButton(AppButton::Role::filled, QStringLiteral("stockSaveButton"), QStringLiteral("Save"));
    v->addLayout(ui::buttonRow(cancel_, save_));
    connect(cancel_, &QPushButton::clicked, this, &LaundryStockDialog::cancel);
    connect(save_, &QPushButton::clicked, this, &LaundryStockDialog::save);
}

// Does nothing during a save, so the panel cannot be closed this way before the outcome is known.
void LaundryStockDialog::cancel() {
    if (saving_) return;
    if (panel_) panel_->reject();
}

void LaundryStockDialog::save() {
    if (saving_) return;
    // Text that gives no usable quantity ends here with the same notice as a failed write, before
    // anything is locked.
    const auto quantity = rules::stockQuantity(quantity_->text());
    if (!quantity) {
        ui::showNotice(QString::fromLatin1(LaundryViewModel::kStockUpdateFailed), true);
        return;
    }
    // Locked before the write, so that a second Enter or click cannot record the same movement
    // twice. Only a failure unlocks the dialog; after success it closes.
    saving_ = true;
    save_->setEnabled(false);
    cancel_->setEnabled(false);
    try {
        // Passes the supply as it was when the dialog opened, with the mode's stored value and the
        // parsed quantity.
        model_.recordSupplyStock(supply_, mode_->currentData().toString(), *quantity);
    } catch (const std::exception&) {
        saving_ = false;
        save_->setEnabled(true);
        cancel_->setEnabled(true);
        ui::showNotice(QString::fromLatin1(LaundryViewModel::kStockUpdateFailed), true);
        return;
    }
    if (panel_) panel_->accept();
    ui::showNotice(QStringLiteral("Supply updated."));
}

}  // namespace qpos
