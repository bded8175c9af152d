/*
 * Lets the user add or edit a coffee ingredient, change its stock, or confirm its deletion. The
 * ingredient form copies what is typed or chosen into a draft, and the draft in turn decides which
 * labels and rows are shown. The stock form keeps no draft and reads its widgets when saving. Both
 * forms leave checking to the coffee_screen rules and stay open with messages under the fields
 * when no result comes back. On success, as on a confirmed deletion, the panel is accepted first
 * and the callback runs after it. The panel is set after construction, and without one the
 * callbacks still run.
 */
#include "presentation/screens/coffee_shop/coffee_ingredient_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "utils/coffee_unit_converter.h"
#include "widgets/app_button.h"
#include "widgets/app_text_field.h"
#include "widgets/choice_field.h"
#include "widgets/form_row.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

// Shows `message` under the field (none: clears it).
void showFieldError(AppTextField* field, const QString& message) {
    // An empty message means the field passed, so whatever an earlier attempt left under it goes
    // away.
    if (message.isEmpty()) {
        field->clearError();
        return;
    }
    // The check was already made on the whole form, so the validator ignores the field's text and
    // just returns the finished message, which validate() then picks up. The empty validator set
    // afterwards keeps this fixed answer from being given again once the text has changed.
    field->setValidator([message](const QString&) { return message; });
    field->validate();
    field->setValidator({});
}

// The field belongs to `parent`, so callers keep a plain pointer and never delete it. Without an
// icon the prefix stays null, and one line is the default; the notes field asks for 3.
AppTextField* field(const QString& label, const QString& name, KeyboardType keyboard, QWidget* parent,
                    const char* icon = nullptr, int maxLines = 1) {
    AppTextFieldOptions o;
    o.name = name;
    o.keyboard = keyboard;
    o.prefixIcon = icon;
    o.maxLines = maxLines;
    return new AppTextField(label, o, parent);
}

// The ChoiceField is a temporary that ends with this statement, while the combo box it sets up is
// created under `parent` and lives on.
QComboBox* choiceBox(const QString& name, const QStringList& choices, QWidget* parent) {
    return ChoiceField(new QComboBox(parent), name, {}, 0).items(choices).box();
}

// The layout is created without a parent, so the caller has to add it to its own layout, which
// then owns it. The stretch in front pushes both buttons to the far end.
QHBoxLayout* buttons(QPushButton* cancel, QPushButton* confirm) {
    auto* h = new QHBoxLayout;
    h->setSpacing(8);
    h->addStretch(1);
    h->addWidget(cancel);
    h->addWidget(confirm);
    return h;
}

}  // namespace

// ---------------------------------------------------------------- ingredient

CoffeeIngredientForm::CoffeeIngredientForm(const CoffeeIngredient* editing, std::function<QString()> now,
                                           std::function<void(const CoffeeIngredient&)> saved, QWidget* parent)
    : QWidget(parent), draft_(coffee_screen::ingredientDraft(editing)), now_(std::move(now)), saved_(std::move(saved)) {
    setObjectName(QStringLiteral("coffeeIngredientForm"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(themedLabel(draft_.title(), TextStyle::titleLarge, 800, false, this));

    name_ = field(QStringLiteral("Ingredient Name"), QStringLiteral("coffeeIngredientNameField"), KeyboardType::text,
                  this, "package-variant");
    // This and the other fields are filled before any signal is connected, so showing the draft
    // does not write back into it.
    name_->setText(draft_.name);
    v->addWidget(name_);

    const QStringList& units = CoffeeUnitConverter::unitChoices();
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    category_ = choiceBox(QStringLiteral("coffeeIngredientCategory"), coffee_screen::kCategories, this);
    category_->setCurrentText(draft_.category);
    stockUnit_ = choiceBox(QStringLiteral("coffeeIngredientStockUnit"), units, this);
    stockUnit_->setCurrentText(draft_.stockUnitChoice);
    row->addWidget(new FormRow(QStringLiteral("Category"), category_, this), 1);
    row->addWidget(new FormRow(QStringLiteral("Stock / Base Unit"), stockUnit_, this), 1);
    v->addLayout(row);

    customUnit_ = field(QStringLiteral("Custom Unit"), QStringLiteral("coffeeIngredientCustomUnitField"),
                        KeyboardType::text, this);
    customUnit_->setText(draft_.customUnit);
    v->addWidget(customUnit_);

    auto* purchase = new QHBoxLayout;
    purchase->setSpacing(10);
    purchaseQty_ = field(QStringLiteral("Purchase Qty"), QStringLiteral("coffeeIngredientPurchaseQtyField"),
                         KeyboardType::decimal, this);
    purchaseQty_->setText(draft_.purchaseQuantityText);
    purchaseUnit_ = choiceBox(QStringLiteral("coffeeIngredientPurchaseUnit"), units, this);
    // The purchase unit shown is asked of the draft through a method rather than read from
    // purchaseUnit, so the draft can answer with a unit the user did not pick here. refresh() asks
    // again after each change that calls it.
    purchaseUnit_->setCurrentText(draft_.purchaseUnitChoice());
    purchase->addWidget(purchaseQty_, 1);
    purchase->addWidget(new FormRow(QStringLiteral("Purchase Unit"), purchaseUnit_, this), 1);
    v->addLayout(purchase);

    purchaseCost_ = field(QStringLiteral("Purchase Cost"), QStringLiteral("coffeeIngredientPurchaseCostField"),
                          KeyboardType::decimal, this, "cash-multiple");
    purchaseCost_->setText(draft_.purchaseCostText);
    v->addWidget(purchaseCost_);

    auto* trackRow = new QHBoxLayout;
    auto* trackText = new QVBoxLayout;
    trackText->setSpacing(2);
    trackText->addWidget(themedLabel(QStringLiteral("Track ingredient stock"), TextStyle::bodyLarge, 600, false, this));
    trackText->addWidget(themedLabel(QStringLiteral("Enable this when recipes should deduct this ingredient."),
                                     TextStyle::bodySmall, 400, true, this));
    track_ = new SwitchButton(this);
    track_->setObjectName(QStringLiteral("coffeeIngredientTrackSwitch"));
    track_->setChecked(draft_.trackStock);
    trackRow->addLayout(trackText, 1);
    trackRow->addWidget(track_);
    v->addLayout(trackRow);

    // Both stock fields are children of this one widget, so refresh() hides or shows them together
    // with a single call.
    stockRow_ = new QWidget(this);
    auto* stockRow = new QHBoxLayout(stockRow_);
    stockRow->setContentsMargins(0, 0, 0, 0);
    stockRow->setSpacing(10);
    stock_ = field(draft_.stockLabel(), QStringLiteral("coffeeIngredientStockField"), KeyboardType::decimal, stockRow_);
    stock_->setText(draft_.stockText);
    low_ = field(draft_.lowStockLabel(), QStringLiteral("coffeeIngredientLowStockField"), KeyboardType::decimal,
                 stockRow_);
    low_->setText(draft_.lowStockText);
    stockRow->addWidget(stock_, 1);
    stockRow->addWidget(low_, 1);
    v->addWidget(stockRow_);

    notes_ = field(QStringLiteral("Notes"), QStringLiteral("coffeeIngredientNotesField"), KeyboardType::multiline, this,
                   nullptr, 3);
    notes_->setText(draft_.notes);
    v->addWidget(notes_);
    v->addWidget(themedLabel(draft_.hint(), TextStyle::bodySmall, 400, true, this));

    auto* cancelButton = new AppButton(AppButton::Role::text, QStringLiteral("coffeeIngredientCancel"),
                                       QStringLiteral("Cancel"), nullptr, this);
    save_ = new AppButton(AppButton::Role::filled, QStringLiteral("coffeeIngredientSave"), draft_.saveLabel(), nullptr,
                          this);
    v->addLayout(buttons(cancelButton, save_));

    connect(name_, &AppTextField::textChanged, this, [this](const QString& t) { draft_.name = t; });
    // Unlike the plain text fields, the custom unit can change the wording of other labels, so the
    // form is refreshed with each change of its text.
    connect(customUnit_, &AppTextField::textChanged, this, [this](const QString& t) {
        draft_.customUnit = t;
        refresh();
    });
    connect(purchaseQty_, &AppTextField::textChanged, this,
            [this](const QString& t) { draft_.purchaseQuantityText = t; });
    connect(purchaseCost_, &AppTextField::textChanged, this, [this](const QString& t) { draft_.purchaseCostText = t; });
    connect(stock_, &AppTextField::textChanged, this, [this](const QString& t) { draft_.stockText = t; });
    connect(low_, &AppTextField::textChanged, this, [this](const QString& t) { draft_.lowStockText = t; });
    connect(notes_, &AppTextField::textChanged, this, [this](const QString& t) { draft_.notes = t; });
    // refresh() never sets the category box, so this can listen to currentTextChanged, which also
    // reports a category set from code. The two unit boxes below must use activated instead.
    connect(category_, &QComboBox::currentTextChanged, this, [this](const QString& t) { draft_.category = t; });
    // activated fires for a choice by the user, not for setCurrentText(). That lets refresh()
    // write the unit boxes from the draft without coming back here. The draft goes first because
    // chooseStockUnit() may settle more than the one value, and refresh() then shows the outcome.
    connect(stockUnit_, &QComboBox::activated, this, [this](int i) {
        draft_.chooseStockUnit(stockUnit_->itemText(i));
        refresh();
    });
    connect(purchaseUnit_, &QComboBox::activated, this, [this](int i) {
        draft_.purchaseUnit = purchaseUnit_->itemText(i);
        refresh();
    });
    connect(track_, &QAbstractButton::toggled, this, [this](bool on) {
        draft_.trackStock = on;
        refresh();
    });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    // Sets the visibility of the optional parts for the first time. No panel is known yet, so the
    // relayout at the end of refresh() is skipped here.
    refresh();
}

// Brings the widgets in line with the draft and must run after the draft has changed, not before.
// Hiding a part leaves its text in the draft: with tracking switched off after typing 500 as
// stock, the row disappears, and switching it on again shows 500.
void CoffeeIngredientForm::refresh() {
    stockUnit_->setCurrentText(draft_.stockUnitChoice);
    purchaseUnit_->setCurrentText(draft_.purchaseUnitChoice());
    customUnit_->setVisible(draft_.stockUnitChoice == CoffeeUnitConverter::kCustomUnit);
    stockRow_->setVisible(draft_.trackStock);
    // The captions are looked up by object name inside the field. If no label of that name is
    // found, the caption simply stays as it was.
    if (auto* l = stock_->findChild<QLabel*>(QStringLiteral("coffeeIngredientStockLabel")))
        l->setText(draft_.stockLabel());
    if (auto* l = low_->findChild<QLabel*>(QStringLiteral("coffeeIngredientLowStockLabel")))
        l->setText(draft_.lowStockLabel());
    // Shown or hidden rows change the height the form needs, so the panel has to lay itself out
    // again. The QPointer turns null if the panel is destroyed first.
    if (panel_) panel_->relayout();
}

// Passes on empty messages too, so a field corrected since the last attempt loses its old message
// while the others keep theirs.
void CoffeeIngredientForm::showErrors(const coffee_screen::IngredientErrors& e) {
    showFieldError(name_, e.name);
    showFieldError(customUnit_, e.customUnit);
    showFieldError(purchaseQty_, e.purchaseQuantity);
    showFieldError(purchaseCost_, e.purchaseCost);
    showFieldError(stock_, e.stock);
    showFieldError(low_, e.lowStock);
}

bool CoffeeIngredientForm::save() {
    // Without a clock function the record is built with an empty time text.
    const coffee_screen::IngredientSave s = coffee_screen::buildIngredient(draft_, now_ ? now_() : QString());
    // Runs before the result is looked at, so a successful save clears old messages as well.
    showErrors(s.errors);
    if (!s.ingredient) return false;
    // Accepting the panel may bring about the end of this form, so the record and the callback are
    // copied to locals first. Nothing after accept() may touch a member.
    const CoffeeIngredient record = *s.ingredient;
    auto saved = saved_;
    if (panel_) panel_->accept();
    if (saved) saved(record);
    return true;
}

void CoffeeIngredientForm::cancel() {
    if (panel_) panel_->reject();
}

// ---------------------------------------------------------------- stock

CoffeeStockForm::CoffeeStockForm(const CoffeeIngredient& ingredient,
                                 std::function<void(const coffee_screen::StockUpdate&)> saved, QWidget* parent)
    : QWidget(parent), ingredient_(ingredient), saved_(std::move(saved)) {
    setObjectName(QStringLiteral("coffeeStockForm"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(themedLabel(QStringLiteral("Update ") + ingredient.name, TextStyle::titleLarge, 800, false, this));
    action_ = new QComboBox(this);
    action_->setObjectName(QStringLiteral("coffeeStockAction"));
    // The label is what the user sees, while the code travels along as item data and is what
    // save() and the caption handler read.
    for (const auto& a : coffee_screen::stockActions()) action_->addItem(a.label, a.code);
    v->addWidget(new FormRow(QStringLiteral("Action"), action_, this));
    quantity_ = field(coffee_screen::stockQuantityLabel(QStringLiteral("stock_in"), ingredient.unit),
                      QStringLiteral("coffeeStockQuantityField"), KeyboardType::decimal, this);
    v->addWidget(quantity_);
    note_ = field(QStringLiteral("Note"), QStringLiteral("coffeeStockNoteField"), KeyboardType::text, this);
    note_->setText(coffee_screen::kDefaultStockNote);
    v->addWidget(note_);
    auto* cancelButton = new AppButton(AppButton::Role::text, QStringLiteral("coffeeStockCancel"),
                                       QStringLiteral("Cancel"), nullptr, this);
    save_ = new AppButton(AppButton::Role::filled, QStringLiteral("coffeeStockSave"), QStringLiteral("Save"), nullptr,
                          this);
    v->addLayout(buttons(cancelButton, save_));
    // Connected only after the box is filled and quantity_ exists: adding the first item already
    // changes the current index, and the handler would then use a field not yet created. It
    // rewords the quantity caption for the chosen action, using the unit from the form's own copy
    // of the ingredient.
    connect(action_, &QComboBox::currentIndexChanged, this, [this] {
        if (auto* l = quantity_->findChild<QLabel*>(QStringLiteral("coffeeStockQuantityLabel")))
            l->setText(coffee_screen::stockQuantityLabel(action_->currentData().toString(), ingredient_.unit));
    });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
}

bool CoffeeStockForm::save() {
    // The raw texts are handed over unparsed. The answer is either an update or a message, and
    // that message is shown under the quantity, whichever input it concerns.
    const coffee_screen::StockUpdateCheck c =
        coffee_screen::readStockUpdate(action_->currentData().toString(), quantity_->text(), note_->text());
    showFieldError(quantity_, c.message);
    if (!c.update) return false;
    // Copied out before the panel closes, for the same reason as in the ingredient form: the
    // callback must not depend on this form still being there.
    const coffee_screen::StockUpdate update = *c.update;
    auto saved = saved_;
    if (panel_) panel_->accept();
    if (saved) saved(update);
    return true;
}

void CoffeeStockForm::cancel() {
    if (panel_) panel_->reject();
}

// ---------------------------------------------------------------- delete

CoffeeDeleteConfirm::CoffeeDeleteConfirm(const CoffeeIngredient& ingredient, const QString& cancelLabel,
                                         const QString& deleteLabel, std::function<void()> confirmed, QWidget* parent)
    : QWidget(parent), confirmed_(std::move(confirmed)) {
    setObjectName(QStringLiteral("coffeeDeleteConfirm"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(themedLabel(QStringLiteral("Delete Ingredient"), TextStyle::titleLarge, 800, false, this));
    v->addWidget(themedLabel(coffee_screen::deleteQuestion(ingredient), TextStyle::bodyMedium, 400, false, this));
    cancel_ = new AppButton(AppButton::Role::text, QStringLiteral("coffeeDeleteCancel"), cancelLabel, nullptr, this);
    delete_ =
        new AppButton(AppButton::Role::danger, QStringLiteral("coffeeDeleteConfirmButton"), deleteLabel, nullptr, this);
    v->addLayout(buttons(cancel_, delete_));
    connect(delete_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
}

void CoffeeDeleteConfirm::confirm() {
    // The callback is held in a local so that it can run after the panel has closed, even if
    // closing takes this widget with it.
    auto confirmed = confirmed_;
    if (panel_) panel_->accept();
    if (confirmed) confirmed();
}

void CoffeeDeleteConfirm::cancel() {
    if (panel_) panel_->reject();
}

}  // namespace qpos
