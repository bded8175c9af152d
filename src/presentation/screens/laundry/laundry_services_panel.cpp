/*
 * Lists the laundry services and lets staff add, edit or delete them, with a dialog that edits one
 * service and its supply recipe. The panel keeps a copy of the listed services, and its menu
 * actions refer to them by row index. The dialog holds its state in one form value: field signals
 * write into it, the preview is computed from it, and saving checks it before anything reaches the
 * view model. Recipe blocks are thrown away and rebuilt from the form whenever an entry is added,
 * removed or given another supply, whereas other edits refresh just the cost lines and the
 * preview.
 */
#include "presentation/screens/laundry/laundry_services_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/screens/laundry/laundry_setup_parts.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_text_field.h"
#include "widgets/choice_field.h"
#include "widgets/form_row.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/modal_panel.h"
#include "widgets/surface.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace rules = laundry_setup;
namespace ui = laundry_setup_ui;

namespace {

constexpr int kServiceDialogWidth = 560;
const QString kUnavailable = QStringLiteral("Unavailable - choose again");

// The combo box belongs to the parent, so it outlives the temporary ChoiceField that fills it.
// Callers read the stored value with currentData(), not the visible text.
QComboBox* choiceBox(const QList<DropDownChoice>& choices, const QString& current, const QString& name,
                     QWidget* parent) {
    return ChoiceField(new GlyphComboBox(parent, 24, true), name, {}, 0).choices(choices, current).box();
}

// Points into the given list, so the result holds only while that list is unchanged; null when no
// supply has the id.
const LaundrySupply* supplyFor(const QList<LaundrySupply>& supplies, const QString& id) {
    for (const LaundrySupply& s : supplies)
        if (s.id == id) return &s;
    return nullptr;
}

}  // namespace

// ---- panel ---------------------------------------------------------------------------

LaundryServicesPanel::LaundryServicesPanel(LaundryViewModel& model, SettingsViewModel* settings, QWidget* parent)
    : LaundrySetupListPanel(model, settings,
                            {.name = QStringLiteral("laundryServicesPanel"),
                             .listName = QStringLiteral("laundryServicesList"),
                             .emptyTitle = QStringLiteral("No services"),
                             .emptyText = QStringLiteral("Add laundry services such as Wash & Dry or Ironing."),
                             .emptyName = QStringLiteral("laundryServicesEmpty"),
                             .addName = QStringLiteral("laundryAddServiceButton"),
                             .addLabel = QStringLiteral("Service"),
                             .cardTitle = QStringLiteral("Services"),
                             .menuName = QStringLiteral("laundryServiceMenu"),
                             .menuTip = QStringLiteral("Service actions")},
                            parent) {
    // Called here because, while the base constructor runs, this class's members and overrides are
    // not in place yet.
    rebuild();
}

// Refreshes shown_ and builds the rows in the same order, so row 2 of the list is shown_.at(2).
// The edit and delete actions rely on that match; filtering or sorting the rows alone would make
// them act on the wrong service.
QList<ui::Row> LaundryServicesPanel::readRows() {
    shown_ = model_.services();
    QList<ui::Row> rows;
    rows.reserve(shown_.size());
    for (const LaundryService& s : shown_)
        rows.append({QStringLiteral("laundry_service_") + s.id, "tshirt-crew", false, s.name, rules::serviceSubtitle(s),
                     QString()});
    return rows;
}

QList<LaundrySetupListPanel::MenuEntry> LaundryServicesPanel::menuEntries() {
    return {{QStringLiteral("Edit Service"), QStringLiteral("editServiceAction"), [this](int row) { openEdit(row); }},
            {QStringLiteral("Delete Service"), QStringLiteral("deleteServiceAction"),
             [this](int row) { confirmDelete(row); }}};
}

ModalPanel* LaundryServicesPanel::openDialog(const std::optional<LaundryService>& service,
                                             const QList<LaundryRecipeItem>& recipe) {
    return openInPanel(new LaundryServiceDialog(model_, service, recipe), QStringLiteral("laundryServicePanel"),
                       kServiceDialogWidth);
}

ModalPanel* LaundryServicesPanel::openAdd() {
    // Null tells the caller that no dialog was opened.
    if (!canManage()) return nullptr;
    return openDialog(std::nullopt, {});
}

ModalPanel* LaundryServicesPanel::openEdit(int row) {
    // The check has to come before shown_.at(row), which needs a valid index.
    if (!mayActOn(row)) return nullptr;
    // A copy, so the dialog does not depend on shown_, which readRows replaces.
    const LaundryService service = shown_.at(row);
    QList<LaundryRecipeItem> recipe;
    // Without its recipe the service is not opened at all: a dialog with an empty recipe would
    // look complete, and saving it would pass that empty recipe on to the view model.
    try {
        recipe = model_.getRecipe(service.id);
    } catch (const std::exception&) {
        ui::showNotice(QString::fromLatin1(rules::kServiceSaveFailed), true);
        return nullptr;
    }
    return openDialog(service, recipe);
}

ModalPanel* LaundryServicesPanel::confirmDelete(int row) {
    if (!mayActOn(row)) return nullptr;
    const LaundryService service = shown_.at(row);
    bool used = true;  // when unknown, say what the safe outcome is
    // A failed lookup does not stop the deletion; the question then appears with the wording for a
    // service in use.
    try {
        used = model_.isServiceUsed(service.id);
    } catch (const std::exception&) {}
    // The callback runs after this method has returned, so it captures the model's address and a
    // copy of the service instead of the panel or a row index. The model must outlive the
    // confirmation.
    LaundryViewModel* model = &model_;
    return ui::openConfirm(
        this, QStringLiteral("Delete this service?"), rules::deleteServiceText(used), QStringLiteral("Delete"),
        [model, service] {
            try {
                // The closing notice is chosen from what deleteService returns, not from the
                // earlier lookup, which was only a forecast for the question.
                ui::showNotice(rules::deleteServiceDone(model->deleteService(service)));
            } catch (const std::exception&) {
                ui::showNotice(QString::fromLatin1(rules::kDeleteFailed), true);
            }
        },
        QStringLiteral("deleteService"), settings_);
}

// ---- service dialog -------------------------------------------------------------------------

LaundryServiceDialog::LaundryServiceDialog(LaundryViewModel& model, std::optional<LaundryService> service,
                                           const QList<LaundryRecipeItem>& recipe, QWidget* parent)
    : QWidget(parent), model_(model), service_(std::move(service)) {
    setObjectName(QStringLiteral("laundryServiceDialog"));
    // The form must exist before the fields are made, since each takes its first text or choice
    // from it. It reads service_, because the constructor's parameter has already been moved from.
    form_ = rules::serviceFormFor(service_, recipe, model_.supplies());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 20, 22, 18);
    outer->setSpacing(12);
    outer->addWidget(
        ui::dialogTitle(service_ ? QStringLiteral("Edit Service") : QStringLiteral("Laundry Service"), this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("serviceDialogScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 8, 0);
    v->setSpacing(10);
    scroll->setWidget(content);

    // Makes a field of the scrolled content and fills it. The signals are connected further down,
    // so this first text does not come back as an edit.
    const auto field = [&](const QString& label, const QString& name, const QString& text, KeyboardType keyboard) {
        auto* f = new AppTextField(label, {.keyboard = keyboard, .name = name}, content);
        f->setText(text);
        return f;
    };
    name_ = field(QStringLiteral("Service Name"), QStringLiteral("serviceNameField"), form_.name, KeyboardType::text);
    v->addWidget(name_);
    pricing_ = choiceBox(rules::pricingModes(), form_.pricingType, QStringLiteral("servicePricingBox"), content);
    v->addWidget(new FormRow(QStringLiteral("Pricing Mode"), pricing_, content));
    rate_ =
        field(QStringLiteral("Default Rate"), QStringLiteral("serviceRateField"), form_.rate, KeyboardType::decimal);
    v->addWidget(rate_);

    // Everything that applies to weight pricing sits in this one widget, so updatePricingMode can
    // show or hide it in a single step.
    billingBlock_ = new QWidget(content);
    billingBlock_->setObjectName(QStringLiteral("serviceBillingBlock"));
    auto* bv = new QVBoxLayout(billingBlock_);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(8);
    billing_ = choiceBox(rules::billingModes(), form_.billingMode, QStringLiteral("serviceBillingBox"), billingBlock_);
    bv->addWidget(new FormRow(QStringLiteral("Weight Billing"), billing_, billingBlock_));
    bv->addWidget(themedLabel(QStringLiteral("Actual uses decimal weight. Round Up bills the next whole kilo."),
                              TextStyle::bodySmall, 400, true, billingBlock_));
    auto* minimums = new QHBoxLayout;
    minimums->setSpacing(12);
    minWeight_ = new AppTextField(QStringLiteral("Minimum Billable Weight (kg)"),
                                  {.keyboard = KeyboardType::decimal, .name = QStringLiteral("serviceMinWeightField")},
                                  billingBlock_);
    minWeight_->setText(form_.minimumWeight);
    minCharge_ = new AppTextField(QStringLiteral("Minimum Charge"),
                                  {.keyboard = KeyboardType::decimal, .name = QStringLiteral("serviceMinChargeField")},
                                  billingBlock_);
    minCharge_->setText(form_.minimumCharge);
    minimums->addWidget(minWeight_, 1);
    minimums->addWidget(minCharge_, 1);
    bv->addLayout(minimums);
    v->addWidget(billingBlock_);

    turnaround_ = field(QStringLiteral("Default Turnaround Hours"), QStringLiteral("serviceTurnaroundField"),
                        form_.turnaround, KeyboardType::number);
    v->addWidget(turnaround_);

    auto* suppliesHead = new QHBoxLayout;
    suppliesHead->addWidget(themedLabel(QStringLiteral("Supplies Used"), TextStyle::titleSmall, 700, false, content),
                            1);
    addSupply_ = new AppButton(AppButton::Role::tonal, QStringLiteral("serviceAddSupplyButton"), QStringLiteral("Add"),
                               "plus", content);
    suppliesHead->addWidget(addSupply_);
    v->addLayout(suppliesHead);
    // Holds the recipe blocks. Their widgets are found again by object name inside this container,
    // so the names must carry the entry's index.
    entries_ = new QWidget(content);
    entries_->setObjectName(QStringLiteral("serviceRecipeEntries"));
    entriesLayout_ = new QVBoxLayout(entries_);
    entriesLayout_->setContentsMargins(0, 0, 0, 0);
    entriesLayout_->setSpacing(10);
    v->addWidget(entries_);

    preview_ = new QFrame(content);
    preview_->setObjectName(QStringLiteral("servicePreview"));
    setSurface(preview_, Surface::tinted(StatusTone::primary));
    previewLayout_ = new QVBoxLayout(preview_);
    previewLayout_->setContentsMargins(14, 12, 14, 12);
    previewLayout_->setSpacing(6);
    v->addWidget(preview_);
    v->addStretch(1);
    outer->addWidget(scroll, 1);

    // Made without a parent; the dialog adopts both buttons when their row is added to the outer
    // layout.
    cancel_ = new AppButton(AppButton::Role::text, QStringLiteral("serviceCancelButton"), QStringLiteral("Cancel"));
    save_ = new AppButton(AppButton::Role::filled, QStringLiteral("serviceSaveButton"), QStringLiteral("Save"));
    outer->addLayout(ui::buttonRow(cancel_, save_));

    // Connected after all the widgets are built and filled, because the handlers write to the form
    // and redraw the preview, whose layout must exist by then.
    connect(cancel_, &QPushButton::clicked, this, &LaundryServiceDialog::cancel);
    connect(save_, &QPushButton::clicked, this, &LaundryServiceDialog::save);
    connect(addSupply_, &QPushButton::clicked, this, &LaundryServiceDialog::addEntry);
    // The name goes into the form without a preview refresh, as does the turnaround below; the
    // rate and the two minimums also rebuild the preview.
    connect(name_, &AppTextField::textChanged, this, [this](const QString& text) { form_.name = text; });
    connect(rate_, &AppTextField::textChanged, this, [this](const QString& text) {
        form_.rate = text;
        rebuildPreview();
    });
    connect(minWeight_, &AppTextField::textChanged, this, [this](const QString& text) {
        form_.minimumWeight = text;
        rebuildPreview();
    });
    connect(minCharge_, &AppTextField::textChanged, this, [this](const QString& text) {
        form_.minimumCharge = text;
        rebuildPreview();
    });
    connect(turnaround_, &AppTextField::textChanged, this, [this](const QString& text) { form_.turnaround = text; });
    // The form stores the item's data value, which is what updatePricingMode compares, not the
    // label the user reads.
    connect(pricing_, &QComboBox::currentIndexChanged, this, [this] {
        form_.pricingType = pricing_->currentData().toString();
        updatePricingMode();
    });
    connect(billing_, &QComboBox::currentIndexChanged, this, [this] {
        form_.billingMode = billing_->currentData().toString();
        rebuildPreview();
    });
    addSupply_->setEnabled(!model_.supplies().isEmpty());
    // At this point there are no recipe blocks, so the preview refresh inside finds no cost lines
    // and skips them. rebuildEntries then creates the blocks and refreshes once more.
    updatePricingMode();
    rebuildEntries();
}

// Hiding the block leaves its values in the form, so going back to per-kilo pricing shows the same
// billing mode and minimums again.
void LaundryServiceDialog::updatePricingMode() {
    billingBlock_->setVisible(form_.pricingType == laundry_vocab::perKilo());
    rebuildPreview();
}

// This and the four lookups below return null when entry i has no block. A returned pointer is
// good only until the next rebuildEntries, which deletes the blocks and makes new ones.
QComboBox* LaundryServiceDialog::entrySupplyBox(int i) const {
    return entries_->findChild<QComboBox*>(QStringLiteral("recipeSupplyBox%1").arg(i));
}
AppTextField* LaundryServiceDialog::entryQuantityField(int i) const {
    return entries_->findChild<AppTextField*>(QStringLiteral("recipeQuantity%1Field").arg(i));
}
QComboBox* LaundryServiceDialog::entryBasisBox(int i) const {
    return entries_->findChild<QComboBox*>(QStringLiteral("recipeBasisBox%1").arg(i));
}
QComboBox* LaundryServiceDialog::entryStageBox(int i) const {
    return entries_->findChild<QComboBox*>(QStringLiteral("recipeStageBox%1").arg(i));
}
AppButton* LaundryServiceDialog::entryRemoveButton(int i) const {
    return entries_->findChild<AppButton*>(QStringLiteral("recipeRemoveButton%1").arg(i));
}

// The blocks are rebuilt only if the rule reports that it added an entry to the form.
void LaundryServiceDialog::addEntry() {
    if (rules::addEntry(form_, model_.supplies())) rebuildEntries();
}

void LaundryServiceDialog::removeEntry(int i) {
    // The index was fixed when the block was built and arrives queued, so it may be out of date.
    // With two entries, a second request to remove entry 1 finds a size of 1 and is dropped.
    if (i < 0 || i >= form_.entries.size()) return;
    form_.entries.removeAt(i);
    // Later entries move up: after entry 0 of three is removed, old entries 1 and 2 become 0 and
    // 1. The rebuild gives their blocks names and handlers with the new indexes.
    rebuildEntries();
}

// Makes one block per form entry, or a note when there is nothing to list, then has rebuildPreview
// fill in the costs. Unsaved edits survive because they are already in the form, which is the only
// source read here.
void LaundryServiceDialog::rebuildEntries() {
    // Every caller runs outside the entries' own signals (the removal and the
    // supply choice come back queued), so the old blocks can go at once.
    while (QLayoutItem* item = entriesLayout_->takeAt(0)) {
        // A layout item does not own its widget, so both have to be deleted.
        delete item->widget();
        delete item;
    }
    const QList<LaundrySupply>& supplies = model_.supplies();
    if (supplies.isEmpty() || form_.entries.isEmpty()) {
        auto* note = themedLabel(supplies.isEmpty() ? QStringLiteral("No supplies found. Add supplies first.")
                                                    : QStringLiteral("No supplies selected."),
                                 TextStyle::bodyMedium, 400, true, entries_);
        note->setObjectName(QStringLiteral("serviceRecipeNote"));
        entriesLayout_->addWidget(note);
    }
    // Without supplies no block is built, even if the form has entries; those entries stay in the
    // form untouched.
    for (int i = 0; !supplies.isEmpty() && i < form_.entries.size(); ++i) {
        const rules::RecipeEntry& entry = form_.entries.at(i);
        auto* block = new QFrame(entries_);
        block->setObjectName(QStringLiteral("recipeEntry%1").arg(i));
        auto* grid = new QGridLayout(block);
        grid->setContentsMargins(0, 4, 0, 4);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(6);
        auto* supplyBox = new GlyphComboBox(block, 24, true);
        supplyBox->setObjectName(QStringLiteral("recipeSupplyBox%1").arg(i));
        // The placeholder carries the entry's old supply id as its data and takes index 0, which
        // shifts the real supplies to start at 1.
        if (entry.unavailable) supplyBox->addItem(kUnavailable, entry.supplyId);
        for (const LaundrySupply& s : supplies)
            supplyBox->addItem(s.name + QStringLiteral(" (") + s.unit + QLatin1Char(')'), s.id);
        // Set before the signal is connected, so the initial selection does not count as a choice
        // and cannot trigger another rebuild.
        supplyBox->setCurrentIndex(entry.unavailable ? 0 : std::max(0, supplyBox->findData(entry.supplyId)));
        const LaundrySupply* supply = supplyFor(supplies, entry.supplyId);
        // The unit comes from the chosen supply, so a supply measured in ml gives "Qty (ml)"; an
        // unavailable one leaves the brackets empty.
        auto* quantity = new AppTextField(
            QStringLiteral("Qty (") + (supply && !entry.unavailable ? supply->unit : QString()) + QLatin1Char(')'),
            {.keyboard = KeyboardType::decimal, .name = QStringLiteral("recipeQuantity%1Field").arg(i)}, block);
        quantity->setText(entry.quantity);
        quantity->setFixedWidth(130);
        auto* basis =
            choiceBox(rules::usageBases(), entry.usageBasis, QStringLiteral("recipeBasisBox%1").arg(i), block);
        basis->setFixedWidth(150);
        auto* stage = choiceBox(rules::stages(), entry.stage, QStringLiteral("recipeStageBox%1").arg(i), block);
        stage->setFixedWidth(170);
        auto* remove = new AppButton(AppButton::Role::icon, QStringLiteral("recipeRemoveButton%1").arg(i),
                                     QStringLiteral("Remove supply"), "delete", block);
        // Four columns: the supply spans three with the remove button in the fourth, then
        // quantity, basis and a stage two columns wide. The cost and warning lines below span all
        // four.
        grid->addWidget(new FormRow(QStringLiteral("Select Supply"), supplyBox, block), 0, 0, 1, 3);
        grid->addWidget(remove, 0, 3, Qt::AlignBottom);
        grid->addWidget(quantity, 1, 0, Qt::AlignBottom);
        grid->addWidget(new FormRow(QStringLiteral("Usage Basis"), basis, block), 1, 1);
        grid->addWidget(new FormRow(QStringLiteral("Deduct At"), stage, block), 1, 2, 1, 2);
        // Left empty here; rebuildPreview finds this label and the warning by their object names
        // and sets the texts, so a renamed label would stay blank.
        auto* cost = themedLabel({}, TextStyle::bodySmall, 400, true, block);
        cost->setObjectName(QStringLiteral("recipeCostLine%1").arg(i));
        grid->addWidget(cost, 2, 0, 1, 4);
        auto* warning = ui::warningLine({}, QStringLiteral("recipeCostWarning%1").arg(i), block);
        grid->addWidget(warning, 3, 0, 1, 4);
        entriesLayout_->addWidget(block);

        connect(supplyBox, &QComboBox::currentIndexChanged, this, [this, i, supplyBox] {
            // Guards against an index past the end, should the form have become shorter than when
            // this block was built; the other handlers do the same.
            if (i >= form_.entries.size()) return;
            rules::chooseSupply(form_.entries[i], supplyBox->currentData().toString(), model_.supplies());
            // The unit in the quantity label and the flag follow the choice.
            QMetaObject::invokeMethod(this, &LaundryServiceDialog::rebuildEntries, Qt::QueuedConnection);
        });
        // Typing refreshes the preview but not the blocks. A rebuild would delete the field being
        // typed in, and with it the focus and cursor position.
        connect(quantity, &AppTextField::textChanged, this, [this, i](const QString& text) {
            if (i >= form_.entries.size()) return;
            form_.entries[i].quantity = text;
            rebuildPreview();
        });
        connect(basis, &QComboBox::currentIndexChanged, this, [this, i, basis] {
            if (i >= form_.entries.size()) return;
            form_.entries[i].usageBasis = basis->currentData().toString();
            rebuildPreview();
        });
        connect(stage, &QComboBox::currentIndexChanged, this, [this, i, stage] {
            if (i >= form_.entries.size()) return;
            form_.entries[i].stage = stage->currentData().toString();
            rebuildPreview();
        });
        // Removal deletes this very button, so it is queued until the click has been fully
        // handled. With the dialog as its context, the call is dropped if the dialog goes first.
        connect(remove, &QPushButton::clicked, this, [this, i] {
            QMetaObject::invokeMethod(
                this, [this, i] { removeEntry(i); }, Qt::QueuedConnection);
        });
    }
    // Has to follow the loop, since the cost and warning labels it fills were only just created.
    rebuildPreview();
    // Adding or removing blocks changes the height of the content, so a surrounding panel has to
    // lay itself out again.
    if (panel_) panel_->relayout();
}

// Updates the cost lines inside the existing recipe blocks, then clears the preview box and builds
// it anew from the form. It leaves the input fields alone, which is why their change signals can
// call it directly.
void LaundryServiceDialog::rebuildPreview() {
    const QList<LaundrySupply>& supplies = model_.supplies();
    for (int i = 0; i < form_.entries.size(); ++i) {
        // The lookup gives null when the entry has no block, as when there are no supplies or the
        // dialog is still being built.
        if (auto* cost = entries_->findChild<QLabel*>(QStringLiteral("recipeCostLine%1").arg(i)))
            cost->setText(rules::entryCostLine(form_.entries.at(i), supplies));
        if (auto* warning = entries_->findChild<QWidget*>(QStringLiteral("recipeCostWarning%1").arg(i))) {
            // No value means nothing to warn about: the line is hidden and its text emptied.
            const auto text = rules::entryCostWarning(form_.entries.at(i), supplies);
            warning->setVisible(text.has_value());
            if (auto* label = warning->findChild<QLabel*>(QStringLiteral("recipeCostWarning%1Text").arg(i)))
                label->setText(text.value_or(QString()));
        }
    }
    while (QLayoutItem* item = previewLayout_->takeAt(0)) {
        delete item->widget();
        // A value row is a nested layout, not a widget. Its labels are children of preview_, so
        // deleting the layout alone would leave them on screen; they go first. Here l and item are
        // the same object, freed once by the final delete.
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item;
    }
    // Worked out from the unsaved form, so the figures follow each edit that refreshes the
    // preview.
    const rules::PricingPreview p = rules::pricingPreview(form_, supplies);
    auto* title = themedLabel(p.title, TextStyle::titleSmall, 700, false, preview_);
    title->setObjectName(QStringLiteral("servicePreviewTitle"));
    previewLayout_->addWidget(title);
    for (int i = 0; i < p.lines.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->addWidget(themedLabel(p.lines.at(i).label, TextStyle::bodyMedium, 400, false, preview_), 1);
        auto* value = themedLabel(p.lines.at(i).value, TextStyle::bodyMedium, 700, false, preview_);
        value->setObjectName(QStringLiteral("servicePreviewValue%1").arg(i));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The amount stays on one line, while the label beside it has the stretch and takes the
        // remaining width.
        value->setWordWrap(false);
        row->addWidget(value);
        previewLayout_->addLayout(row);
    }
    if (p.missingCost)
        previewLayout_->addWidget(ui::warningLine(QString::fromLatin1(rules::kMissingCostWarning),
                                                  QStringLiteral("servicePreviewWarning"), preview_));
}

void LaundryServiceDialog::cancel() {
    // A save in progress must finish first, otherwise the panel could be dismissed as cancelled
    // while the service is being stored.
    if (saving_) return;
    if (panel_) panel_->reject();
}

void LaundryServiceDialog::save() {
    if (saving_) return;
    // The check gets the form, the service as it was opened (empty for a new one) and the current
    // services. Only its resulting service and recipe are saved, never the raw field texts.
    const rules::ServiceCheck check = rules::checkService(form_, service_, model_.services());
    // Returns without a message and leaves the dialog open; a refusal also keeps it open but shows
    // the reason.
    if (check.outcome == rules::Outcome::ignore) return;
    if (check.outcome == rules::Outcome::refuse) {
        ui::showNotice(check.message, true);
        return;
    }
    // Set before the view model is called, so another save or cancel arriving meanwhile returns at
    // once. It is cleared only on failure, because success closes the panel.
    saving_ = true;
    save_->setEnabled(false);
    cancel_->setEnabled(false);
    try {
        model_.saveService(check.service, check.recipe);
    } catch (const std::exception&) {
        // The form still holds everything entered, so unlocking the buttons is enough for another
        // try.
        saving_ = false;
        save_->setEnabled(true);
        cancel_->setEnabled(true);
        ui::showNotice(QString::fromLatin1(rules::kServiceSaveFailed), true);
        return;
    }
    // Read before the panel is accepted, so the notice needs nothing from the dialog once it has
    // closed.
    const bool added = !service_;
    if (panel_) panel_->accept();
    ui::showNotice(added ? QStringLiteral("Service saved.") : QStringLiteral("Service updated."));
}

}  // namespace qpos
