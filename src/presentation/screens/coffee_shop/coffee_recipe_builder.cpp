/*
 * Edits the recipe of one product as a list of rows and shows the cost figures that follow from
 * them. rows_ holds the truth, and cards_ holds one card per row in the same order. Adding or
 * removing a row, or choosing in a card's box, changes rows_ and calls rebuild(), which replaces
 * all cards; typing changes rows_ and refreshes just the figures. Card handlers know their row by
 * its index, so a change in the number of rows must be followed by rebuild(). Nothing is stored
 * until save() hands the rows to the view model.
 */
#include "presentation/screens/coffee_shop/coffee_recipe_builder.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "utils/coffee_unit_converter.h"
#include "utils/shown_text.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/form_row.h"
#include "widgets/info_chip.h"
#include "widgets/modal_panel.h"
#include "widgets/surface.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace {

// The order is fixed by updateChips(), which fills the chips by position, so a new or moved label
// needs the same change there. The label also becomes the end of the chip's object name, as in
// coffeeBuilderProfit.
const QStringList kChipLabels{QStringLiteral("Cost"), QStringLiteral("Selling"), QStringLiteral("Profit"),
                              QStringLiteral("Margin")};

}  // namespace

CoffeeRecipeBuilder::CoffeeRecipeBuilder(CoffeeShopViewModel& coffee, QList<CoffeeIngredient> ingredients,
                                         QList<Product> products, QWidget* parent)
    : QWidget(parent), coffee_(coffee), ingredients_(std::move(ingredients)), products_(std::move(products)) {
    setObjectName(QStringLiteral("coffeeRecipeBuilder"));
    if (!products_.isEmpty()) selectedId_ = products_.first().id;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(themedLabel(QStringLiteral("Recipe Costing"), TextStyle::titleLarge, 800, false, this));

    product_ = new QComboBox(this);
    product_->setObjectName(QStringLiteral("coffeeBuilderProduct"));
    for (const Product& p : products_) product_->addItem(p.name, p.id);
    v->addWidget(new FormRow(QStringLiteral("Coffee Product"), product_, this));
    // activated answers to the user alone, so rebuild() can set the current product in this box
    // without loading the recipe a second time.
    connect(product_, &QComboBox::activated, this, [this](int i) { loadRecipe(product_->itemData(i).toString()); });

    auto* chips = new QWidget(this);
    auto* wrap = new WrapLayout(8, 8, chips);
    for (const QString& label : kChipLabels) {
        auto* chip = new InfoFigureChip(label, QStringLiteral("coffeeBuilder") + label, chips);
        wrap->addWidget(chip);
        // Appended in label order, which is what lets chipValue() use a label's position as the
        // index here: "Profit" is at 2, so its value is chips_.at(2).
        chips_.append(chip->valueLabel());
    }
    v->addWidget(chips);

    rowsBox_ = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(10);
    v->addWidget(rowsBox_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    addRow_ = new AppButton(AppButton::Role::outlined, QStringLiteral("coffeeBuilderAddRow"), QStringLiteral("Add Row"),
                            "plus", this);
    save_ = new AppButton(AppButton::Role::filled, QStringLiteral("coffeeBuilderSave"), QStringLiteral("Save Recipe"),
                          "content-save", this);
    buttons->addWidget(addRow_, 1);
    buttons->addWidget(save_, 1);
    v->addLayout(buttons);
    connect(addRow_, &QPushButton::clicked, this, [this] { addRow(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });

    // Comes last because loading ends in rebuild(), which needs the product box, the chips and the
    // row layout. With no product selected there is nothing to load and the builder starts without
    // rows.
    if (!selectedId_.isEmpty()) loadRecipe(selectedId_);
}

// Can be null, so callers in this class test the result before they use the product's options or
// save.
const Product* CoffeeRecipeBuilder::shownProduct() const { return coffee_screen::shownProduct(products_, selectedId_); }

QLabel* CoffeeRecipeBuilder::chipValue(const QString& label) const {
    const auto i = kChipLabels.indexOf(label);
    // An unknown label gives index -1 and so a null pointer instead of a read outside the list.
    return i < 0 ? nullptr : chips_.at(i);
}

QWidget* CoffeeRecipeBuilder::rowCard(int row) const {
    // The range check serves all the per-row lookups below: with two cards, rows 0 and 1 are
    // found, while -1 and 2 give null.
    return row >= 0 && row < cards_.size() ? cards_.at(row) : nullptr;
}

QComboBox* CoffeeRecipeBuilder::ingredientBox(int row) const {
    // The widgets in different cards share the same object names, so the search has to start from
    // the row's own card; from the builder it would find some row's box, not necessarily this one.
    return rowCard(row) ? rowCard(row)->findChild<QComboBox*>(QStringLiteral("coffeeBuilderIngredient")) : nullptr;
}
AppTextField* CoffeeRecipeBuilder::quantityField(int row) const {
    return rowCard(row) ? rowCard(row)->findChild<AppTextField*>(QStringLiteral("coffeeBuilderQuantityField"))
                        : nullptr;
}
QComboBox* CoffeeRecipeBuilder::unitBox(int row) const {
    return rowCard(row) ? rowCard(row)->findChild<QComboBox*>(QStringLiteral("coffeeBuilderUnit")) : nullptr;
}
AppTextField* CoffeeRecipeBuilder::customUnitField(int row) const {
    // Also null for an existing row whose unit is not the custom one, because buildRow() creates
    // this field for that unit alone.
    return rowCard(row) ? rowCard(row)->findChild<AppTextField*>(QStringLiteral("coffeeBuilderCustomUnitField"))
                        : nullptr;
}
QComboBox* CoffeeRecipeBuilder::targetBox(int row) const {
    return rowCard(row) ? rowCard(row)->findChild<QComboBox*>(QStringLiteral("coffeeBuilderTarget")) : nullptr;
}
AppButton* CoffeeRecipeBuilder::removeButton(int row) const {
    return rowCard(row) ? rowCard(row)->findChild<AppButton*>(QStringLiteral("coffeeBuilderRemoveRow")) : nullptr;
}

void CoffeeRecipeBuilder::loadRecipe(const QString& productId) {
    QList<CoffeeRecipeItem> stored;
    try {
        // Read into a local first. If this throws, the message is shown and both selectedId_ and
        // rows_ keep their values, so the rows on hand are not lost.
        stored = coffee_.getRecipe(productId);
    } catch (const std::exception& e) {
        AppMessenger::showMessage(shownErrorText(e), true);
        return;
    }
    selectedId_ = productId;
    rows_ = coffee_screen::rowsFromRecipe(stored, ingredients_);
    rebuild();
}

void CoffeeRecipeBuilder::addRow() {
    const Product* p = shownProduct();
    // The new row aims at the product's first target option. value(0) gives an empty string for an
    // empty list, the same as when no product is shown.
    rows_.append(
        coffee_screen::defaultRow(ingredients_, p ? coffee_screen::recipeTargetOptions(*p).value(0) : QString()));
    rebuild();
}

void CoffeeRecipeBuilder::removeRow(int row) {
    // The index comes from a card and may be out of date, so one that no longer fits is ignored.
    if (row < 0 || row >= rows_.size()) return;
    rows_.removeAt(row);
    // Rows after the removed one move up by one. Of rows 0, 1 and 2, removing 1 turns row 2 into
    // row 1, and its new card gets handlers with the new index.
    rebuild();
    // An empty recipe cannot be saved from here: the stored one comes back.
    if (rows_.isEmpty() && !reloadScheduled_) {
        // The reload waits for the event loop, so the click that removed the row is finished
        // first. The flag keeps a second reload from being queued meanwhile, and passing `this` to
        // the timer drops the call if the builder is gone by then.
        reloadScheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            reloadScheduled_ = false;
            // Asked again because a row may have been added before the timer fired; loading then
            // would wipe it out.
            if (rows_.isEmpty()) loadRecipe(selectedId_);
        });
    }
}

bool CoffeeRecipeBuilder::save() {
    const Product* p = shownProduct();
    if (!p) return false;
    try {
        // Saving and reloading share one try block, so the panel closes only if both went through.
        // Otherwise the dialog stays open with its rows unchanged.
        coffee_.saveRecipeKeepingDisabled(coffee_screen::itemsToSave(rows_, ingredients_, *p), selectedId_);
        coffee_.load();
    } catch (const std::exception& e) {
        AppMessenger::showMessage(shownErrorText(e), true);
        return false;
    }
    if (panel_) panel_->accept();
    return true;
}

void CoffeeRecipeBuilder::updateChips() {
    // Worked out from the rows as they stand in the dialog, not from the stored recipe, so the
    // figures follow unsaved edits.
    const coffee_screen::CostSummary s = coffee_screen::costSummary(rows_, ingredients_, shownProduct());
    chips_.at(0)->setText(s.costText);
    chips_.at(1)->setText(s.sellingText);
    chips_.at(2)->setText(s.profitText);
    chips_.at(3)->setText(s.marginText);
}

void CoffeeRecipeBuilder::rebuild() {
    // findData() gives -1 for an id that is not in the box, and the current choice is then left
    // alone.
    const int at = product_->findData(selectedId_);
    if (at >= 0) product_->setCurrentIndex(at);
    for (QWidget* card : cards_) {
        // rebuild() is often called from a signal of a widget inside one of these cards, so
        // deleting the card at once would destroy the sender while it is still emitting. Hiding it
        // takes it out of view until the event loop deletes it.
        card->hide();
        card->deleteLater();
    }
    // Emptied right away so that the lookups cannot return a card that is waiting to be deleted.
    cards_.clear();
    for (int i = 0; i < rows_.size(); ++i) {
        QWidget* card = buildRow(i);
        rowsLayout_->addWidget(card);
        cards_.append(card);
    }
    updateChips();
    if (panel_) panel_->relayout();
}

QWidget* CoffeeRecipeBuilder::buildRow(int index) {
    // This reference is good only while the card is being built. The handlers capture the index
    // instead, since rows_ may have been changed or replaced by the time they run.
    const coffee_screen::RecipeRow& row = rows_.at(index);
    auto* card = new QFrame(rowsBox_);
    // The object name counts from 0 and the heading from 1: the first card is coffeeBuilderRow0
    // and reads "Raw Material 1".
    card->setObjectName(QStringLiteral("coffeeBuilderRow%1").arg(index));
    setSurface(card, Surface::card);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(12, 10, 12, 12);
    v->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->addWidget(
        themedLabel(QStringLiteral("Raw Material %1").arg(index + 1), TextStyle::titleSmall, 700, false, card), 1);
    auto* remove = new AppButton(AppButton::Role::icon, QStringLiteral("coffeeBuilderRemoveRow"),
                                 QStringLiteral("Remove row"), "delete", card);
    head->addWidget(remove);
    v->addLayout(head);
    connect(remove, &QPushButton::clicked, this, [this, index] { removeRow(index); });

    auto* ingredient = new QComboBox(card);
    ingredient->setObjectName(QStringLiteral("coffeeBuilderIngredient"));
    for (const CoffeeIngredient& i : ingredients_)
        ingredient->addItem(i.name + QStringLiteral(" (") + i.costingUnit() + QLatin1Char(')'), i.id);
    const CoffeeIngredient* current = coffee_screen::rowIngredient(row, ingredients_);
    if (current) ingredient->setCurrentIndex(ingredient->findData(current->id));
    v->addWidget(new FormRow(QStringLiteral("Ingredient"), ingredient, card));
    connect(ingredient, &QComboBox::activated, this, [this, index, ingredient](int i) {
        // Guards against an index beyond the present rows, as do the other handlers of the card.
        if (index >= rows_.size()) return;
        const QString id = ingredient->itemData(i).toString();
        rows_[index].ingredientId = id;
        // Another ingredient brings its own costing unit, which replaces the unit chosen before.
        // The rebuild then shows it in the unit box.
        for (const CoffeeIngredient& c : ingredients_)
            if (c.id == id) rows_[index].unit = c.costingUnit();
        rebuild();
    });

    auto* fields = new QHBoxLayout;
    fields->setSpacing(10);
    AppTextFieldOptions q;
    q.name = QStringLiteral("coffeeBuilderQuantityField");
    q.keyboard = KeyboardType::decimal;
    auto* quantity = new AppTextField(QStringLiteral("Quantity"), q, card);
    quantity->setText(row.quantityText);
    fields->addWidget(quantity, 1);
    // Updates the figures without rebuild(), which would replace the very field being typed in and
    // take the cursor away with each key.
    connect(quantity, &AppTextField::textChanged, this, [this, index](const QString& text) {
        if (index >= rows_.size()) return;
        rows_[index].quantityText = text;
        updateChips();
    });
    auto* unit = new QComboBox(card);
    unit->setObjectName(QStringLiteral("coffeeBuilderUnit"));
    unit->addItems(CoffeeUnitConverter::unitChoices());
    unit->setCurrentText(coffee_screen::unitChoiceFor(row.unit));
    fields->addWidget(new FormRow(QStringLiteral("Unit"), unit, card), 1);
    v->addLayout(fields);
    // Needs a full rebuild because the custom unit field comes and goes with this choice. The
    // row's customUnit text is not cleared, so it is there again when the custom unit is chosen
    // once more.
    connect(unit, &QComboBox::activated, this, [this, index, unit](int i) {
        if (index >= rows_.size()) return;
        rows_[index].unit = unit->itemText(i);
        rebuild();
    });

    if (row.unit == CoffeeUnitConverter::kCustomUnit) {
        AppTextFieldOptions c;
        c.name = QStringLiteral("coffeeBuilderCustomUnitField");
        auto* custom = new AppTextField(QStringLiteral("Custom Unit"), c, card);
        custom->setText(row.customUnit);
        v->addWidget(custom);
        connect(custom, &AppTextField::textChanged, this, [this, index](const QString& text) {
            if (index >= rows_.size()) return;
            rows_[index].customUnit = text;
            updateChips();
        });
    }

    auto* target = new QComboBox(card);
    target->setObjectName(QStringLiteral("coffeeBuilderTarget"));
    if (const Product* p = shownProduct()) {
        // The row's present variant is passed along with the product, so the options can depend on
        // it, and each carries its raw value as item data beside the label shown.
        for (const QString& option : coffee_screen::recipeTargetOptions(*p, row.variantName))
            target->addItem(coffee_screen::targetLabel(*p, option), option);
    }
    // Looked up without surrounding spaces, so " Large " finds the option "Large". If nothing
    // matches, -1 becomes 0 and the box shows its first option.
    const int shown = target->findData(row.variantName.trimmed());
    target->setCurrentIndex(shown >= 0 ? shown : 0);
    auto* targetBox = new FormRow(QStringLiteral("Apply Recipe To"), target, card);
    targetBox->layout()->addWidget(themedLabel(QStringLiteral("Choose Base Product or a product variant option."),
                                               TextStyle::bodySmall, 400, true, targetBox));
    v->addWidget(targetBox);
    connect(target, &QComboBox::activated, this, [this, index, target](int i) {
        if (index >= rows_.size()) return;
        rows_[index].variantName = target->itemData(i).toString();
        rebuild();
    });
    return card;
}

}  // namespace qpos
