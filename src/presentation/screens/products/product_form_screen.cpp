/*
 * Builds the add/edit product form and hands its contents to the form view model to be saved. Text
 * and choices live in one FormInput, `state_`: the constructor fills it with defaults or the
 * edited product, loadOnce() adds recipes and branch rows, and rebuild() then creates the section
 * cards from it. Edits write straight into `state_`; those that change which widgets appear also
 * queue a fresh rebuild(), so widgets are disposable and `state_` is what lasts. save() validates
 * the fields on screen, passes on a copy of `state_` and closes the screen on success, while
 * `opened_`, the copy taken at opening, lets the leave guard detect edits.
 */
#include "presentation/screens/products/product_form_screen.h"
#include "utils/log_categories.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "models/module_visibility.h"
#include "models/store_settings.h"
#include "repositories/permission_checker.h"
#include "utils/app_error.h"
#include "utils/app_theme.h"
#include "utils/validators.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/product_form_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/form_row.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/leave_guard.h"
#include "widgets/literal_text.h"
#include "widgets/modal_panel.h"
#include "widgets/page_scaffold.h"
#include "widgets/product_image.h"
#include "widgets/section_card.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

using namespace product_form;

namespace {

// The choices of the Unit box. Picking one of the measured units "kg", "g", "liter" or "ml" there
// also turns stock tracking off, so a new measured unit has to be added to the list in
// buildBasic() as well.
const QStringList kUnits{"pc",     "piece",  "pack", "box", "case",  "bundle", "sack",
                         "bottle", "sachet", "kg",   "g",   "liter", "ml"};
// Pairs of shown label and stored value. Only the second part reaches `state_.taxType`, so a label
// may be reworded freely, while changing a value would stop products already stored with it from
// matching.
const QList<QPair<QString, QString>> kTaxClasses{
    {"VATable", "vatable"}, {"VAT Exempt", "vat_exempt"}, {"Zero Rated", "zero_rated"}, {"Non-VAT", "non_vat"}};

QString text(double v) { return Product::numberText(v); }

// Names stored in the variant text forms may hold no "|", "::" or ",".
QValidator* storableNameValidator(QObject* parent) {
    // The pattern matches an empty name and "Size: L", since a single colon is allowed. It does
    // not match "Size::L", "A|B" or "S,M". The lookahead rejects the double colon anywhere in the
    // text, and the character class leaves out the other two separators.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^(?!.*::)[^|,]*$")), parent);
}

// Makes a text field bound both ways to a string of the form state. The field keeps the raw
// pointer, so `target` must stay valid at the same address for as long as the field can still emit
// changes. For a string inside a list row, that means until the list grows or shrinks.
AppTextField* field(const QString& label, QString* target, KeyboardType kind = KeyboardType::text,
                    const QString& name = {}) {
    AppTextFieldOptions o;
    o.keyboard = kind;
    o.name = name;
    auto* f = new AppTextField(label, o);
    // The text is set before the connection is made, so building a field does not write back into
    // the state. The field itself is the connection's context, which ends the binding when the
    // field is deleted.
    f->setText(*target);
    QObject::connect(f, &AppTextField::textChanged, f, [target](const QString& t) { *target = t; });
    return f;
}

// Lays fields side by side on a wide form and stacked on a narrow one. Callers pass wide() at
// build time, and the layout is fixed from then on; crossing the width limit is handled by
// rebuilding the form, not by changing this layout.
QWidget* row(const QList<QWidget*>& fields, bool wide) {
    auto* w = new QWidget;
    // The two layout classes are siblings, so the conditional needs one side cast to their common
    // base to have a type at all.
    QBoxLayout* l = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(w)) : new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    // Equal stretch gives the fields of a wide row the same share of the width.
    for (QWidget* f : fields) l->addWidget(f, 1);
    return w;
}

QWidget* column(const QList<QWidget*>& items) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    for (QWidget* i : items) l->addWidget(i);
    return w;
}

// The form scrolls under the mouse: a choice box changes only while it holds
// the focus, so scrolling past "Unit" cannot pick "kg" and turn stock
// tracking off on the way.
QComboBox* choiceBox() {
    auto* box = new GlyphComboBox(nullptr, 26, true);
    // StrongFocus accepts focus by Tab and by click but not by the mouse wheel, which a combo box
    // would accept by default.
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}

// Word wrap keeps a long hint from forcing the form wider than its scroll area. The label detects
// rich text by itself, which lets callers pass text with tags such as <b> and <br>.
QLabel* note(const QString& t) {
    auto* l = new QLabel(t);
    l->setWordWrap(true);
    return l;
}

}  // namespace

// Order matters here: the defaults come first, then the edited product over them, then loadOnce(),
// which needs the stock text, then the first rebuild(), and only then the copy that unsaved
// changes are measured against. `deps.form` is required; `auth`, `settings` and `pickImage` may be
// null and are checked where they are used.
ProductFormScreen::ProductFormScreen(Dependencies deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("productFormScreen"));
    // The screen takes ownership of the form view model, which is therefore destroyed together
    // with the screen.
    deps_.form->setParent(this);
    const auto& edited = deps_.form->edited();
    FormInput& s = state_;
    // Starting values of a new product. Cost and selling price are left empty here on purpose for
    // the user to fill in; an edited product replaces the values set here below.
    s.unit = QStringLiteral("pc");
    s.wholesalePrice = s.wholesaleMinQty = s.stock = QStringLiteral("0");
    s.lowStock = QStringLiteral("5");
    s.coffeeGrams = s.milkMl = QStringLiteral("0");
    s.cups = QStringLiteral("1");
    s.warrantyDays = QStringLiteral("365");
    s.warrantyType = QStringLiteral("Service warranty");
    if (edited) {
        const Product& p = *edited;
        s.name = p.name;
        s.barcode = p.barcode;
        // A blank or padded stored unit is normalised, so "  " becomes "pc" and " kg " becomes
        // "kg". Without the trim, " kg " would not match an entry of the Unit box.
        s.unit = p.unit.trimmed().isEmpty() ? QStringLiteral("pc") : p.unit.trimmed();
        s.costPrice = text(p.costPrice);
        s.sellingPrice = text(p.sellingPrice);
        s.wholesalePrice = text(p.wholesalePrice);
        s.wholesaleMinQty = text(p.wholesaleMinQty);
        s.stock = text(p.stockQty);
        s.lowStock = text(p.lowStockLevel);
        s.coffeeGrams = text(p.coffeeGramsPerUnit);
        s.milkMl = text(p.milkMlPerUnit);
        s.cups = text(p.cupsPerUnit);
        s.warrantyDays = QString::number(p.defaultWarrantyDays);
        s.warrantyType = p.warrantyType;
        s.modelNumber = p.modelNumber;
        s.imagePath = p.imagePath.value_or(QString());
        s.taxType = p.taxType;
        // The product is matched against the category and brand lists as they are loaded at this
        // moment. A later change of those lists rebuilds the boxes but does not run this match
        // again.
        s.categoryId = categoryIdFor(deps_.form->products().categories(), p);
        s.brandId = brandIdFor(deps_.form->products().brands(), p);
        s.isWeightedItem = p.isWeightedItem;
        s.requiresQuantityInput = p.requiresQuantityInput;
        s.hasVariants = p.hasVariants;
        s.trackVariantQuantity = p.trackVariantQuantity;
        s.trackStockQuantity = p.trackStockQuantity;
        s.trackExpiryDate = p.trackExpiryDate;
        s.isCoffeeItem = p.isCoffeeItem;
        s.isLaundryItem = p.isLaundryItem;
        s.isSerializedItem = p.isSerializedItem;
        s.serialNumberRequired = p.serialNumberRequired;
        s.variants = variantDraftsFromProduct(p);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    bar_ = new AppBar(edited ? QStringLiteral("Edit Product") : QStringLiteral("Add Product"), true, this);
    // Back goes through the leave guard, so `close` is not called directly and the user can be
    // asked about unsaved edits first.
    connect(bar_, &AppBar::backRequested, this, [this] { LeaveGuard::leaveAfterAsking(this, deps_.close); });
    saveTop_ = new QPushButton(QStringLiteral("Save Product"), bar_);
    saveTop_->setObjectName(QStringLiteral("productFormSaveTop"));
    bar_->actions()->addWidget(saveTop_);
    outer->addWidget(bar_);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll_, 1);
    saveBottom_ = new QPushButton(QStringLiteral("Save Product"), this);
    saveBottom_->setObjectName(QStringLiteral("productFormSaveBottom"));
    outer->addWidget(saveBottom_);
    // Both buttons lead to the same save(). resizeEvent() shows one of them at a time, the top one
    // in a window at least 600 pixels wide.
    for (QPushButton* b : {saveTop_, saveBottom_}) connect(b, &QPushButton::clicked, this, &ProductFormScreen::save);
    // The buttons sit outside the rebuilt content, so their disabled state and "Saving..." text
    // survive a rebuild() that happens while a save is running.
    connect(deps_.form, &ProductFormViewModel::savingChanged, this, [this](bool saving) {
        saveTop_->setEnabled(!saving);
        saveBottom_->setEnabled(!saving);
        saveTop_->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("Save Product"));
        saveBottom_->setText(saving ? QStringLiteral("Saving Product...") : QStringLiteral("Save Product"));
    });
    // Permissions, module switches and the product lists decide which cards and choices exist, so
    // a change in any of these three sources redraws the form. Typed values are safe in this,
    // because rebuild() reads them back from `state_`.
    if (deps_.auth) connect(deps_.auth, &AuthViewModel::changed, this, &ProductFormScreen::scheduleRebuild);
    if (deps_.settings) connect(deps_.settings, &SettingsViewModel::changed, this, &ProductFormScreen::scheduleRebuild);
    connect(&deps_.form->products(), &ProductViewModel::changed, this, &ProductFormScreen::scheduleRebuild);
    loadOnce();
    rebuild();
    // Taken after the first rebuild() because the builders may adjust the state themselves:
    // buildPricing() sets an empty cost to "0" for a user who may not see costs. Copied any
    // earlier, that default would count as an edit by the user.
    opened_ = state_;
    new LeaveGuard(this, [this] { return hasUnsavedChanges(); });
}

// Compares the opening copy with the current state. `saved_` overrides the comparison, because
// after a successful save the two still differ although nothing would be lost by leaving.
bool ProductFormScreen::hasUnsavedChanges() const { return !saved_ && !editedParts(opened_, state_).isEmpty(); }

// Fetches the recipe sources, the recipes and the branch rows once per screen. rebuild() does not
// call it, so rows the user has edited are never overwritten by a second load.
void ProductFormScreen::loadOnce() {
    if (loaded_) return;
    // Set before the loading starts, so a failed load is not tried again.
    loaded_ = true;
    try {
        ingredients_ = deps_.form->coffeeIngredients();
        supplies_ = deps_.form->laundrySupplies();
        state_.coffeeRecipe = deps_.form->loadCoffeeRecipe();
        state_.laundryRecipe = deps_.form->loadLaundryRecipe();
        // The branch rows are derived with the stock text already in the state, so this call must
        // come after the constructor has copied the product's stock.
        state_.branches = deps_.form->loadBranches(state_.stock);
        if (!state_.branches.isEmpty()) currentBranchId_ = deps_.form->products().currentBranchId();
    } catch (const std::exception& e) {
        // A failure does not stop the form from opening. What was loaded before the throw is kept
        // and the rest stays empty: if loading the laundry recipe throws, the ingredients,
        // supplies and coffee recipe are there, but there are no branch rows and so no Branch
        // Availability card.
        qCWarning(lcUi) << "Product form load failed:" << e.what();
    }
}

// Measures the form itself, not the window. At 759 pixels the fields are stacked and at 760 they
// stand side by side. The save buttons follow a separate limit based on the window width.
bool ProductFormScreen::wide() const { return width() >= 760; }

// Decides whether the parts of an optional module appear. Without an auth view model nothing
// optional is shown; without loaded settings the default ModuleFlags are used. save() asks the
// same question again, so the save follows the same visibility as the form.
bool ProductFormScreen::featureVisible(const QString& module, bool storeFlag) const {
    if (!deps_.auth) return false;
    ModuleFlags flags;
    if (deps_.settings && deps_.settings->settings()) flags = ModuleFlags::of(*deps_.settings->settings());
    (void)storeFlag;
    return ModuleVisibility::feature(module, deps_.auth->isModuleEnabled(module), &flags);
}

// Either of the two tracking modules is enough to count as the child feature; the parent
// electronics module is passed separately, and ModuleVisibility weighs the two together with the
// store flags.
bool ProductFormScreen::electronicsVisible() const {
    if (!deps_.auth) return false;
    ModuleFlags flags;
    if (deps_.settings && deps_.settings->settings()) flags = ModuleFlags::of(*deps_.settings->settings());
    const bool child = deps_.auth->isModuleEnabled(QStringLiteral("serial_imei_tracking")) ||
                       deps_.auth->isModuleEnabled(QStringLiteral("warranty_serial_tracking"));
    return ModuleVisibility::electronicsChild(
        child, deps_.auth->isModuleEnabled(QStringLiteral("electronics_appliances")), &flags);
}

// Needs an admin and at least one loaded branch row. When it is false the stock field is a plain
// editable number; when it is true that field becomes a read-only total and the quantities are
// entered per branch.
bool ProductFormScreen::branchManagement() const {
    return deps_.auth && deps_.auth->isAdmin() && !state_.branches.isEmpty();
}

void ProductFormScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Uses the window width, unlike wide(), so the choice of button does not depend on how much
    // room the form gets inside the window.
    const bool topSave = window()->width() >= 600;
    saveTop_->setVisible(topSave);
    saveBottom_->setVisible(!topSave);
    // Only crossing the 760 limit rebuilds the form. Resizing from 900 to 800 leaves the widgets
    // alone, while 800 to 700 swaps the side-by-side rows for stacked ones.
    if (wide() != lastWide_) scheduleRebuild();
}

// Callers are often signal handlers of widgets that the rebuild will remove, so the work waits for
// the event loop. The flag merges requests: a handler that triggers three changes in one go gets
// one rebuild(). With the screen as context, the timer does nothing if the screen is gone by then.
void ProductFormScreen::scheduleRebuild() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

// Recreates the whole scrolled content from `state_`. Keyboard focus is not carried over to the
// new widgets, which is why text edits write to the state without asking for a rebuild; only
// choices, switches and buttons do.
void ProductFormScreen::rebuild() {
    // Cleared first, so a change arriving while the cards are being built can queue another
    // rebuild.
    rebuildQueued_ = false;
    lastWide_ = wide();
    const bool canCost = deps_.form->products().canViewCost();
    (void)canCost;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("productFormContent"));
    auto* l = new QVBoxLayout(content);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(16);
    const auto& pvm = deps_.form->products();
    if (pvm.categories().isEmpty() || pvm.brands().isEmpty())
        l->addWidget(
            note(QStringLiteral("Categories or brands are still empty. You can save the product first, then assign "
                                "category and brand later.")));
    l->addWidget(new SectionCard(QStringLiteral("Basic Details"), buildBasic()));
    l->addWidget(new SectionCard(QStringLiteral("Pricing and Stock"), buildPricing()));
    if (branchManagement()) l->addWidget(new SectionCard(QStringLiteral("Branch Availability"), buildBranches()));
    l->addWidget(new SectionCard(QStringLiteral("Options"), buildOptions()));
    if (state_.hasVariants) l->addWidget(new SectionCard(QStringLiteral("Variants"), buildVariants()));
    if (featureVisible(QStringLiteral("coffee_shop"), true))
        l->addWidget(new SectionCard(QStringLiteral("Coffee Recipe"), buildRecipe(true)));
    if (featureVisible(QStringLiteral("laundry_shop"), true))
        l->addWidget(new SectionCard(QStringLiteral("Laundry Recipe"), buildRecipe(false)));
    if (electronicsVisible())
        l->addWidget(new SectionCard(QStringLiteral("Electronics / Warranty"), buildElectronics()));
    l->addWidget(new SectionCard(QStringLiteral("Image"), buildImage()));
    l->addStretch(1);
    if (!wide()) l->addSpacing(72);
    // Read before the old content is taken out, because swapping the widget changes the scroll
    // range.
    const int scrollPos = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    if (content_) content_->deleteLater();
    // QScrollArea::setWidget() deletes the widget it still holds at once. Taking the old content
    // out first leaves its removal to deleteLater(), so nothing is destroyed under a handler that
    // is still running.
    scroll_->takeWidget();
    scroll_->setWidget(content);
    content_ = content;
    // The bar limits the value to its range, so a form that became shorter ends up at its new
    // bottom.
    if (scroll_->verticalScrollBar()) scroll_->verticalScrollBar()->setValue(scrollPos);
}

QWidget* ProductFormScreen::buildBasic() {
    FormInput& s = state_;
    auto* name = field(QStringLiteral("Product Name"), &s.name);
    // The validator contract here is a string: empty means valid, anything else is the message.
    // requiredField() returns an optional, so "no problem" is turned into an empty string.
    name->setValidator([](const QString& t) {
        return Validators::requiredField(t, QStringLiteral("Product name")).value_or(QString());
    });
    auto* unitBox = choiceBox();
    unitBox->setObjectName(QStringLiteral("productUnitCombo"));
    unitBox->addItems(kUnits);
    // A stored unit that is not among the choices is displayed as "pc", but `state_.unit` keeps
    // the stored text until the user picks an entry.
    unitBox->setCurrentText(kUnits.contains(s.unit) ? s.unit : QStringLiteral("pc"));
    // textActivated fires only on a choice by the user, so the setCurrentText() above does not
    // trigger it. Picking "kg" turns stock tracking off; going back to "pc" does not turn it on
    // again. The rebuild then updates the stock fields and the tracking switch.
    connect(unitBox, &QComboBox::textActivated, this, [this](const QString& unit) {
        state_.unit = unit;
        if (QStringList{"kg", "g", "liter", "ml"}.contains(unit)) state_.trackStockQuantity = false;
        scheduleRebuild();
    });
    auto* barcode = field(QStringLiteral("Barcode"), &s.barcode);
    // Shared by the category and brand boxes. The first entry carries an empty id, which stands
    // for no choice, and `target` points at a direct member of `state_`, so it stays valid across
    // rebuilds.
    auto makeChoice = [this](const QString& objectName, const QString& emptyHint, auto const& records,
                             QString* target) {
        auto* box = choiceBox();
        box->setObjectName(objectName);
        box->addItem(records.isEmpty() ? emptyHint : QStringLiteral("None"), QString());
        for (const auto& r : records) box->addItem(r.name, r.id);
        const int at = box->findData(*target);
        // An id that is no longer in the list shows the first entry, while the state keeps the id
        // until the user chooses something.
        box->setCurrentIndex(at < 0 ? 0 : at);
        connect(box, &QComboBox::activated, this, [box, target](int i) { *target = box->itemData(i).toString(); });
        return box;
    };
    const auto& pvm = deps_.form->products();
    auto* category = makeChoice(QStringLiteral("productCategoryCombo"), QStringLiteral("No category yet"),
                                pvm.categories(), &s.categoryId);
    auto* brand =
        makeChoice(QStringLiteral("productBrandCombo"), QStringLiteral("No brand yet"), pvm.brands(), &s.brandId);
    auto* tax = choiceBox();
    tax->setObjectName(QStringLiteral("productTaxCombo"));
    for (const auto& [label, value] : kTaxClasses) tax->addItem(label, value);
    tax->setCurrentIndex(std::max(0, tax->findData(s.taxType)));
    connect(tax, &QComboBox::activated, this, [this, tax](int i) { state_.taxType = tax->itemData(i).toString(); });
    // The choice boxes carry their labels as the text fields do (small, semi-bold).
    return column(
        {row({name, new FormRow(QStringLiteral("Unit"), unitBox)}, wide()),
         row({barcode, new FormRow(QStringLiteral("Category"), category)}, wide()),
         row({new FormRow(QStringLiteral("Brand"), brand), new FormRow(QStringLiteral("Tax Classification"), tax)},
             wide())});
}

// Builds the price and stock fields and adapts them to three conditions: whether wholesale is
// visible, whether the user may see costs, and whether stock is kept per branch. It must run in
// every rebuild(), since it also renews `totalStock_`.
QWidget* ProductFormScreen::buildPricing() {
    FormInput& s = state_;
    const bool wholesale = featureVisible(QStringLiteral("wholesale"), true);
    // Returns a validator that carries its own label by value, so it can outlive this method
    // inside the field. As with the name field, an empty string means valid.
    auto positive = [](const QString& label) {
        return [label](const QString& t) { return Validators::positiveNumber(t, label).value_or(QString()); };
    };
    QList<QWidget*> items;
    if (wholesale)
        items << note(
            QStringLiteral("<b>Retail vs Wholesale</b><br>Retail Price is the normal POS price. Wholesale "
                           "Price is used when POS Price Mode is set to Wholesale."));
    auto* cost = field(QStringLiteral("Cost Price"), &s.costPrice, KeyboardType::decimal);
    cost->setValidator(positive(QStringLiteral("Cost price")));
    // The label changes with wholesale, so the field gets a fixed name that does not depend on it.
    auto* selling = field(wholesale ? QStringLiteral("Retail Price") : QStringLiteral("Selling Price"), &s.sellingPrice,
                          KeyboardType::decimal, QStringLiteral("sellingPriceField"));
    selling->setValidator(positive(QStringLiteral("Selling price")));
    // A user who may not see costs gets no cost field; the stored cost stays.
    if (deps_.form->products().canViewCost())
        items << row({cost, selling}, wide());
    else {
        // The field was built before the permission was checked and never got a parent, so it has
        // to be deleted by hand. The state is untouched by this, which preserves the cost of an
        // edited product.
        delete cost;
        // Only a new product needs a value here: with no field on screen the user could not fill
        // the cost in, and it would stay empty.
        if (!deps_.form->edited() && s.costPrice.isEmpty()) s.costPrice = QStringLiteral("0");
        items << selling;
    }
    if (wholesale)
        items << row({field(QStringLiteral("Wholesale Price"), &s.wholesalePrice, KeyboardType::decimal),
                      field(QStringLiteral("Wholesale Min Qty (Optional)"), &s.wholesaleMinQty, KeyboardType::decimal)},
                     wide());
    const bool branches = branchManagement();
    auto* stock = field(branches ? QStringLiteral("Total Branch Stock") : QStringLiteral("Stock Quantity"), &s.stock,
                        KeyboardType::decimal, QStringLiteral("stockQuantityField"));
    stock->setValidator(positive(QStringLiteral("Stock quantity")));
    // Without tracking the number has no use in the sale, and with branches it is a sum, so in
    // both cases it can be read but not typed over.
    stock->setReadOnly(!s.trackStockQuantity || branches);
    // Lets the branch rows update the total while the user types. It is set anew on each build and
    // is null without branches, so it does not keep pointing at a field of the previous content.
    totalStock_ = branches ? stock : nullptr;
    if (branches) {
        const BranchPayload p = branchPayload(s.branches);
        stock->setText(text(p.total));
        // The total only sums the branch rows: it takes no focus, so nothing
        // typed can land in it and be lost.
        stock->editor()->setFocusPolicy(Qt::NoFocus);
    }
    auto* low = field(QStringLiteral("Low Stock Alert"), &s.lowStock, KeyboardType::decimal);
    low->setValidator(positive(QStringLiteral("Low stock level")));
    low->setReadOnly(!s.trackStockQuantity);
    items << row({stock, low}, wide());
    // With branches the total cannot be edited, so this line tells the user where the number comes
    // from and offers a button that jumps to the row of the current branch.
    if (branches && s.trackStockQuantity) {
        auto* hint = note(branchStockHint(s.branches, currentStockRow(s.branches, currentBranchId_)));
        hint->setObjectName(QStringLiteral("branchStockHint"));
        hint->setProperty("tone", QStringLiteral("muted"));
        auto* go = new AppButton(AppButton::Role::text, QStringLiteral("setBranchStockButton"),
                                 QStringLiteral("Set Branch Stock"));
        connect(go, &QPushButton::clicked, this, &ProductFormScreen::focusBranchStock);
        auto* line = new QWidget;
        auto* hl = new QHBoxLayout(line);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->addWidget(hint, 1);
        hl->addWidget(go, 0, Qt::AlignVCenter);
        items << line;
    }
    return column(items);
}

// One line per branch with a switch and a quantity. Handlers capture the row index and not a
// reference, and look the row up in `state_` when they run.
QWidget* ProductFormScreen::buildBranches() {
    QList<QWidget*> items;
    auto* all = new QCheckBox(QStringLiteral("Available in all branches"));
    all->setObjectName(QStringLiteral("allBranchesSwitch"));
    // The switch on top is derived from the rows and not stored: it is on when no branch is left
    // out. Starting from the emptiness check keeps an empty list from counting as "all".
    bool every = !state_.branches.isEmpty();
    for (const BranchRow& b : state_.branches) every = every && b.selected;
    all->setChecked(every);
    // Switching on selects every branch. Switching off changes no row, so the rebuild derives the
    // switch from the rows again; branches are removed one by one with their own boxes.
    connect(all, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            for (BranchRow& b : state_.branches) b.selected = true;
        scheduleRebuild();
    });
    items << all << note(QStringLiteral("Choose where this product can be sold. Stock remains separate per branch."));
    for (int i = 0; i < state_.branches.size(); ++i) {
        BranchRow& b = state_.branches[i];
        auto* box = new QCheckBox;
        setLiteralText(box, b.label);
        box->setObjectName(QStringLiteral("branchCheck_%1").arg(i));
        box->setChecked(b.selected);
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) {
            state_.branches[i].selected = on;
            scheduleRebuild();
        });
        AppTextFieldOptions o;
        o.keyboard = KeyboardType::decimal;
        o.name = QStringLiteral("branchStockField_%1").arg(i);
        auto* qty = new AppTextField(QStringLiteral("Stock"), o);
        qty->setText(b.quantity);
        qty->setFixedWidth(150);
        // A quantity can be typed only for a selected branch of a tracked product. The text stays
        // in the row when the branch is switched off and is there again when it is switched on.
        qty->setReadOnly(!b.selected || !state_.trackStockQuantity);
        connect(qty, &AppTextField::textChanged, this, [this, i](const QString& t) {
            state_.branches[i].quantity = t;
            // The total above follows the rows as they are typed.
            if (totalStock_) totalStock_->setText(text(branchPayload(state_.branches).total));
        });
        auto* line = new QWidget;
        auto* hl = new QHBoxLayout(line);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->addWidget(box, 1);
        hl->addWidget(qty);
        items << line;
    }
    return column(items);
}

// Brings the user to the quantity of the current branch. The widgets are looked up by object name
// because they are replaced at each rebuild, so the names given in buildBranches() must stay in
// step with the ones here.
void ProductFormScreen::focusBranchStock() {
    const int row = currentStockRow(state_.branches, currentBranchId_);
    // A negative row means that no branch row fits the current branch, and then the button does
    // nothing.
    if (row < 0 || !content_) return;
    // The quantity of an unselected branch is read-only, so focus goes to its switch instead; the
    // user has to select the branch before a stock can be typed.
    if (!state_.branches[row].selected) {
        auto* box = content_->findChild<QCheckBox*>(QStringLiteral("branchCheck_%1").arg(row));
        if (box) {
            scroll_->ensureWidgetVisible(box);
            box->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    auto* qty = content_->findChild<AppTextField*>(QStringLiteral("branchStockField_%1").arg(row));
    if (!qty) return;
    scroll_->ensureWidgetVisible(qty);
    qty->setFocus(Qt::OtherFocusReason);
    // Selecting the old number lets the next key replace it: typing 12 over a "0" gives "12" and
    // not "012".
    if (auto* edit = qobject_cast<QLineEdit*>(qty->editor())) edit->selectAll();
}

QWidget* ProductFormScreen::buildOptions() {
    FormInput& s = state_;
    auto* host = new QWidget;
    auto* wrap = new WrapLayout(8, 8, host);
    const int tileWidth = width() >= 1080 ? 250 : 220;
    // Makes one switch with its description. The change is applied first and the rebuild queued
    // after it, because several descriptions and cards depend on the new value. `onChange` is
    // captured by value, since the lambda outlives this method.
    auto tile = [&](const QString& title, const QString& description, bool value, std::function<void(bool)> onChange) {
        auto* box = new QCheckBox(title);
        box->setObjectName(
            AppTextField::nameFromLabel(title).replace(QStringLiteral("Field"), QStringLiteral("Switch")));
        // The state is set before toggled is connected. The other way round, building a switch
        // that is on would queue a rebuild, which would build it again, without end.
        box->setChecked(value);
        box->setToolTip(description);
        connect(box, &QCheckBox::toggled, this, [this, onChange](bool on) {
            onChange(on);
            scheduleRebuild();
        });
        auto* w = column({box, note(description)});
        w->setFixedWidth(tileWidth);
        return w;
    };
    wrap->addWidget(tile(QStringLiteral("Weighted Item"), QStringLiteral("For grams, kilo, liters, or similar items."),
                         s.isWeightedItem, [this](bool on) {
                             state_.isWeightedItem = on;
                             // Counted units make no sense for a weighed item, so "pc" and "pack"
                             // become "g", while "kg" stays. Switching the option off does not
                             // bring the old unit back. Stock tracking is not changed here, unlike
                             // when "g" is picked in the Unit box.
                             if (on && (state_.unit == QLatin1String("pc") || state_.unit == QLatin1String("pack")))
                                 state_.unit = QStringLiteral("g");
                         }));
    wrap->addWidget(tile(QStringLiteral("Require Quantity Input"),
                         s.isWeightedItem ? QStringLiteral("Ask for grams or kilo amount before adding.")
                                          : QStringLiteral("Ask for quantity before adding to cart."),
                         s.requiresQuantityInput, [this](bool on) { state_.requiresQuantityInput = on; }));
    wrap->addWidget(tile(QStringLiteral("Track Stock Quantity"),
                         s.trackStockQuantity ? QStringLiteral("Uses stock quantity and low-stock checks.")
                                              : QStringLiteral("Ignores stock quantity checks in POS."),
                         s.trackStockQuantity, [this](bool on) { state_.trackStockQuantity = on; }));
    wrap->addWidget(tile(QStringLiteral("Has Variants"), QStringLiteral("Show a variant chooser first."), s.hasVariants,
                         [this](bool on) {
                             state_.hasVariants = on;
                             // The Variants card opens with one blank row ready to fill in.
                             // Switching the option off only hides the card: the drafts remain in
                             // the state and reappear when it is switched on again.
                             if (on && state_.variants.isEmpty()) state_.variants.append(VariantDraft{});
                         }));
    wrap->addWidget(tile(QStringLiteral("Track Expiry Date"),
                         s.trackExpiryDate ? QStringLiteral("Receipts and sales use expiry batches with FEFO.")
                                           : QStringLiteral("This product will not use expiry batch checks."),
                         s.trackExpiryDate, [this](bool on) { state_.trackExpiryDate = on; }));
    // Shown only with variants, because it has no meaning without them. Its stored value is kept
    // while the tile is hidden.
    if (s.hasVariants)
        wrap->addWidget(tile(QStringLiteral("Track Variant Quantity"),
                             s.trackVariantQuantity ? QStringLiteral("Each variant uses its own available qty.")
                                                    : QStringLiteral("Variants can be selected without qty checks."),
                             s.trackVariantQuantity, [this](bool on) { state_.trackVariantQuantity = on; }));
    return host;
}

// Builds one frame per variant draft. Text fields are bound to strings inside the list, and the
// other handlers hold the row index, so whatever adds or removes a row must also call
// scheduleRebuild() to bind the widgets anew.
QWidget* ProductFormScreen::buildVariants() {
    QList<QWidget*> items;
    items << note(state_.trackVariantQuantity
                      ? QStringLiteral("Set up each variant with its own price and available quantity.")
                      : QStringLiteral("Set up each variant with its own price. Quantity is optional."));
    auto* add = new QPushButton(QStringLiteral("Add Variant"));
    add->setObjectName(QStringLiteral("addVariantButton"));
    connect(add, &QPushButton::clicked, this, [this] {
        state_.variants.append(VariantDraft{});
        scheduleRebuild();
    });
    // The Add button goes above the rows on a wide form and below them on a narrow one, where the
    // user has scrolled past the rows. The two checks must stay complementary, or the button would
    // be left without a parent.
    if (wide()) items << add;
    if (state_.variants.isEmpty()) items << note(QStringLiteral("No variants yet. Tap Add Variant."));
    const auto& all = deps_.form->products().products();
    for (int i = 0; i < state_.variants.size(); ++i) {
        VariantDraft& d = state_.variants[i];
        QList<QWidget*> fields;
        auto* header = new QLabel(QStringLiteral("Variant %1").arg(i + 1));
        fields << new ProductImage(d.imagePath.trimmed(), 48, 8);
        // A component option stands for an existing product and takes its name from there, so it
        // gets a picker; a manual option gets an editable name.
        if (d.isComponentOption()) {
            // The fallback when the chosen product is not in the loaded list: the name saved with
            // the variant is shown, and the button reads "Select Product" instead of "Change".
            QString shown = d.name.trimmed().isEmpty() ? QStringLiteral("No product selected.") : d.name.trimmed();
            bool found = false;
            for (const Product& p : all)
                if (p.id == d.componentProductId) {
                    // The product name is escaped because it is placed among tags; a name such as
                    // "A<B" would otherwise be read as markup.
                    shown = QStringLiteral("<b>%1</b><br>%2").arg(p.name.toHtmlEscaped(), productDetailLine(p, false));
                    found = true;
                }
            auto* pick = new QPushButton(found ? QStringLiteral("Change") : QStringLiteral("Select Product"));
            pick->setObjectName(QStringLiteral("variantSelectProduct_%1").arg(i));
            connect(pick, &QPushButton::clicked, this, [this, i] { showComponentPicker(i); });
            fields << column({new FormRow(QStringLiteral("Select Existing Product"), note(shown)), pick});
        } else {
            auto* name = field(QStringLiteral("Variant Name"), &d.name, KeyboardType::text,
                               QStringLiteral("variantNameField_%1").arg(i));
            name->lineEdit()->setValidator(storableNameValidator(name));
            fields << name;
        }
        fields << field(QStringLiteral("Add-on Price"), &d.price, KeyboardType::decimal,
                        QStringLiteral("variantPriceField_%1").arg(i));
        auto* group = field(QStringLiteral("Variant Group"), &d.group, KeyboardType::text,
                            QStringLiteral("variantGroupField_%1").arg(i));
        group->lineEdit()->setValidator(storableNameValidator(group));
        group->lineEdit()->setPlaceholderText(QStringLiteral("Example: Size or Add-ons"));
        fields << group;
        auto* source = choiceBox();
        source->setObjectName(QStringLiteral("variantSource_%1").arg(i));
        source->addItems({QStringLiteral("Manual Option"), QStringLiteral("Existing Product Component")});
        source->setCurrentIndex(d.isComponentOption() ? 1 : 0);
        auto* rule = choiceBox();
        rule->setObjectName(QStringLiteral("variantRule_%1").arg(i));
        rule->addItems({QStringLiteral("Single Choice"), QStringLiteral("Multiple Choice")});
        rule->setCurrentIndex(isMultipleChoice(d) ? 1 : 0);
        connect(source, &QComboBox::activated, this, [this, i](int idx) {
            VariantDraft& v = state_.variants[i];
            // `selectionMode` holds both the option source and the selection rule, so changing one
            // must carry the other along. Choosing the component source on a multiple-choice row
            // gives modeFor(true, true), which keeps it multiple choice.
            v.selectionMode = modeFor(idx == 1, isMultipleChoice(v));
            scheduleRebuild();
        });
        connect(rule, &QComboBox::activated, this, [this, i](int idx) {
            VariantDraft& v = state_.variants[i];
            // The counterpart for the rule: the source is read back from the current mode, so only
            // the single or multiple part changes.
            v.selectionMode = modeFor(v.isComponentOption(), idx == 1);
            scheduleRebuild();
        });
        fields << new FormRow(QStringLiteral("Option Source"), source)
               << new FormRow(QStringLiteral("Selection Rule"), rule);
        // The component case is tested first and wins over the tracking option, so a component row
        // reads "Component Qty" whether or not variant quantities are tracked.
        const QString qtyLabel = d.isComponentOption()         ? QStringLiteral("Component Qty")
                                 : state_.trackVariantQuantity ? QStringLiteral("Qty")
                                                               : QStringLiteral("Qty (Optional)");
        fields << field(qtyLabel, &d.stock, KeyboardType::decimal, QStringLiteral("variantQtyField_%1").arg(i));
        auto* required = new QCheckBox(wide() ? QStringLiteral("Required") : QStringLiteral("Required Group"));
        required->setObjectName(QStringLiteral("variantRequired_%1").arg(i));
        required->setToolTip(QStringLiteral("Cashier must select from this group."));
        required->setChecked(d.isRequired);
        // No other widget depends on this flag, so the state is updated without a rebuild.
        connect(required, &QCheckBox::toggled, this, [this, i](bool on) { state_.variants[i].isRequired = on; });
        fields << required;
        auto* image = new QPushButton(QStringLiteral("Variant Image"));
        image->setObjectName(QStringLiteral("variantImage_%1").arg(i));
        connect(image, &QPushButton::clicked, this, [this, i] {
            if (deps_.pickImage) usePickedImage(deps_.pickImage(), i);
        });
        fields << image;
        if (!d.imagePath.trimmed().isEmpty()) {
            auto* clear = new QPushButton(QStringLiteral("Remove Image"));
            connect(clear, &QPushButton::clicked, this, [this, i] {
                state_.variants[i].imagePath.clear();
                scheduleRebuild();
            });
            fields << clear;
        }
        auto* remove = new QPushButton(QStringLiteral("Remove Variant"));
        remove->setObjectName(QStringLiteral("removeVariant_%1").arg(i));
        connect(remove, &QPushButton::clicked, this, [this, i] {
            // The rows behind the removed one move up: after removing index 1 of three, the old
            // index 2 becomes 1. The indexes captured by the other handlers fit again once the
            // rebuild has renewed them.
            state_.variants.removeAt(i);
            scheduleRebuild();
        });
        fields << remove;
        auto* frame = new QFrame;
        frame->setFrameShape(QFrame::StyledPanel);
        auto* fl = new QVBoxLayout(frame);
        fl->addWidget(header);
        if (wide()) {
            auto* host = new QWidget;
            auto* wrap = new WrapLayout(8, 8, host);
            for (QWidget* f : fields) {
                // Text fields and rows that contain a choice box would shrink too far in the
                // wrapping layout, so they get a minimum width; buttons, images and switches keep
                // their natural size.
                if (qobject_cast<AppTextField*>(f) || qobject_cast<QComboBox*>(f->findChild<QComboBox*>()))
                    f->setMinimumWidth(150);
                wrap->addWidget(f);
            }
            fl->addWidget(host);
        } else {
            for (QWidget* f : fields) fl->addWidget(f);
        }
        items << frame;
    }
    if (!wide()) items << add;
    return column(items);
}

// Opens a searchable list of products for one variant row. The panel sits on the top-level window,
// and the choice is written by chooseComponent() before the panel closes.
void ProductFormScreen::showComponentPicker(int rowIndex) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("componentPicker"));
    auto* l = new QVBoxLayout(content);
    l->addWidget(new QLabel(QStringLiteral("<b>Select Existing Product</b>")));
    auto* search = new QLineEdit;
    search->setObjectName(QStringLiteral("componentPickerSearch"));
    search->setPlaceholderText(QStringLiteral("Search product name, SKU, or barcode"));
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("componentPickerList"));
    auto* empty = new QLabel(QStringLiteral("No product found. Add the product first in Products."));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    l->addWidget(search);
    l->addWidget(list, 1);
    l->addWidget(empty);
    l->addWidget(cancel);
    auto* panel = new ModalPanel(window(), content, ModalPanel::Placement::centredDialog);
    panel->setContentWidth(560);
    // Empty for a new product. For an edited one it is passed to the candidate filter together
    // with the variants and the row, so the filter knows which product is being edited.
    const QString editedId = deps_.form->edited() ? deps_.form->edited()->id : QString();
    // Runs once with an empty search and again on each change of the search text, reading the
    // products and variants afresh each time. The pointers are captured by value because the
    // lambda lives on in the connection.
    auto refill = [this, list, empty, rowIndex, editedId](const QString& needle) {
        list->clear();
        for (const Product& p :
             componentCandidates(deps_.form->products().products(), state_.variants, rowIndex, editedId, needle)) {
            auto* item = new QListWidgetItem(p.name + QStringLiteral("\n") + productDetailLine(p, true));
            // The id travels with the item, so the choice does not depend on the displayed text,
            // and two products with the same name stay distinct.
            item->setData(Qt::UserRole, p.id);
            list->addItem(item);
        }
        empty->setVisible(list->count() == 0);
    };
    refill({});
    connect(search, &QLineEdit::textChanged, list, refill);
    connect(list, &QListWidget::itemActivated, panel, [this, panel, rowIndex](QListWidgetItem* item) {
        chooseComponent(rowIndex, item->data(Qt::UserRole).toString());
        panel->accept();
    });
    // A plain click is passed on as an activation, so the mouse and the keyboard end in the same
    // handler.
    connect(list, &QListWidget::itemClicked, list, &QListWidget::itemActivated);
    connect(cancel, &QPushButton::clicked, panel, &ModalPanel::reject);
    panel->open();
}

// Links a variant row to a product and copies its name. An id that is not in the product list
// leaves the row as it was.
void ProductFormScreen::chooseComponent(int rowIndex, const QString& productId) {
    // The index was captured when the picker opened, so it is checked against the list as it is
    // now.
    if (rowIndex < 0 || rowIndex >= state_.variants.size()) return;
    for (const Product& p : deps_.form->products().products()) {
        if (p.id != productId) continue;
        VariantDraft& d = state_.variants[rowIndex];
        d.componentProductId = p.id;
        // Option names may not hold the separators of the stored text forms.
        QString name = p.name;
        // For example "Milk, 1L|Box" becomes "Milk  1L/Box", and simplified() then reduces the
        // double space left by the comma to one: "Milk 1L/Box".
        name.replace(QStringLiteral("::"), QStringLiteral(":")).replace(QLatin1Char('|'), QLatin1Char('/'));
        name.replace(QLatin1Char(','), QLatin1Char(' '));
        d.name = name.simplified();
    }
    scheduleRebuild();
}

// Serves both the coffee and the laundry recipe, which differ in source list, draft list, texts
// and the way a variant is chosen. Handlers capture `coffee` and the row index and select the list
// again when they run, so they hold no reference into it.
QWidget* ProductFormScreen::buildRecipe(bool coffee) {
    const bool on = coffee ? state_.isCoffeeItem : state_.isLaundryItem;
    QList<QWidget*> items;
    auto* toggle =
        new QCheckBox(coffee ? QStringLiteral("Coffee Menu Item") : QStringLiteral("Laundry Supply / Consumable Item"));
    toggle->setObjectName(coffee ? QStringLiteral("coffeeMenuItemSwitch") : QStringLiteral("laundryItemSwitch"));
    toggle->setChecked(on);
    connect(toggle, &QCheckBox::toggled, this, [this, coffee](bool value) {
        (coffee ? state_.isCoffeeItem : state_.isLaundryItem) = value;
        scheduleRebuild();
    });
    items << toggle
          << note(coffee ? QStringLiteral("Use this recipe to monitor beans, liquids, and cups per sale.")
                         : QStringLiteral("For supply tracking only. Manage laundry services, pricing, and order "
                                          "workflow inside Laundry Shop."));
    // A switched-off recipe shows only the switch. Its rows stay in the state and return when it
    // is switched on again.
    if (!on) return column(items);
    const auto& sources = coffee ? ingredients_ : supplies_;
    QList<RecipeDraft>& rows = coffee ? state_.coffeeRecipe : state_.laundryRecipe;
    // Returning here also withholds the Add button, whose handler takes the first source and
    // therefore needs a list that is not empty.
    if (sources.isEmpty()) {
        items << note(coffee ? QStringLiteral("Add ingredients in Coffee Shop first, then set this product recipe.")
                             : QStringLiteral("Add supplies in Laundry Shop first, then set this product recipe."));
        return column(items);
    }
    if (rows.isEmpty())
        items << note(coffee ? QStringLiteral("No recipe rows yet. Tap Add Ingredient.")
                             : QStringLiteral("No recipe rows yet. Tap Add Supply."));
    for (int i = 0; i < rows.size(); ++i) {
        RecipeDraft& r = rows[i];
        auto* box = choiceBox();
        box->setObjectName(QStringLiteral("%1Source_%2").arg(coffee ? "coffee" : "laundry").arg(i));
        // A source that can no longer be used gets a placeholder as the first entry, carrying the
        // old id. The lookup below then finds the placeholder, so the row does not silently appear
        // to use another source.
        if (r.unavailable) box->addItem(QStringLiteral("Unavailable - choose again"), r.sourceId);
        QString unit;
        for (const RecipeSource& s : sources) {
            box->addItem(s.name + QStringLiteral(" (") + s.unit + QStringLiteral(")"), s.id);
            // The unit of the chosen source goes into the quantity label, for example "Qty per
            // order (g)". That is why choosing another source has to rebuild the form.
            if (s.id == r.sourceId) unit = s.unit;
        }
        box->setCurrentIndex(std::max(0, box->findData(r.sourceId)));
        connect(box, &QComboBox::activated, this, [this, coffee, i, box](int idx) {
            RecipeDraft& row = (coffee ? state_.coffeeRecipe : state_.laundryRecipe)[i];
            row.sourceId = box->itemData(idx).toString();
            // Index 0 is the placeholder only if the row has one, so the text is checked too.
            // Choosing a real source clears the flag, and the rebuild then leaves the placeholder
            // out.
            row.unavailable = idx == 0 && box->itemText(0).startsWith(QStringLiteral("Unavailable"));
            scheduleRebuild();
        });
        auto* qty = field((coffee ? QStringLiteral("Qty per order (") : QStringLiteral("Qty per sale (")) + unit + ")",
                          &r.quantity, KeyboardType::decimal,
                          QStringLiteral("%1QtyField_%2").arg(coffee ? "coffee" : "laundry").arg(i));
        auto* remove = new QPushButton(coffee ? QStringLiteral("Remove ingredient") : QStringLiteral("Remove"));
        connect(remove, &QPushButton::clicked, this, [this, coffee, i] {
            (coffee ? state_.coffeeRecipe : state_.laundryRecipe).removeAt(i);
            scheduleRebuild();
        });
        QWidget* target;
        if (coffee) {
            auto* t = choiceBox();
            t->setObjectName(QStringLiteral("coffeeTarget_%1").arg(i));
            // The current target is passed in along with the variants, since the options depend on
            // both. The label shown may differ from the option, so the option itself is kept as
            // item data and is what gets stored.
            for (const QString& option : coffeeTargetOptions(state_.variants, r.variantName))
                t->addItem(variantTargetLabel(state_.variants, option), option);
            t->setCurrentIndex(std::max(0, t->findData(r.variantName.trimmed())));
            connect(t, &QComboBox::activated, this,
                    [this, i, t](int idx) { state_.coffeeRecipe[i].variantName = t->itemData(idx).toString(); });
            target = column({new FormRow(QStringLiteral("Apply Recipe To"), t),
                             note(QStringLiteral("Choose Base Product or one of this product variants."))});
        } else {
            // Laundry rows take the variant as free text, whereas coffee rows choose from a list
            // built from the variants of the form.
            target = field(QStringLiteral("Variant name (optional)"), &r.variantName, KeyboardType::text,
                           QStringLiteral("laundryVariantField_%1").arg(i));
        }
        auto* head = new QWidget;
        auto* hl = new QHBoxLayout(head);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->addWidget(
            new QLabel((coffee ? QStringLiteral("Recipe %1") : QStringLiteral("Laundry recipe %1")).arg(i + 1)), 1);
        hl->addWidget(remove);
        auto* frame = new QFrame;
        frame->setFrameShape(QFrame::StyledPanel);
        auto* fl = new QVBoxLayout(frame);
        fl->addWidget(head);
        fl->addWidget(
            row({new FormRow(coffee ? QStringLiteral("Ingredient") : QStringLiteral("Supply"), box), qty}, wide()));
        fl->addWidget(target);
        items << frame;
    }
    auto* add = new QPushButton(coffee ? QStringLiteral("Add Ingredient") : QStringLiteral("Add Supply"));
    add->setObjectName(coffee ? QStringLiteral("addIngredientButton") : QStringLiteral("addSupplyButton"));
    connect(add, &QPushButton::clicked, this, [this, coffee] {
        const auto& src = coffee ? ingredients_ : supplies_;
        (coffee ? state_.coffeeRecipe : state_.laundryRecipe).append(RecipeDraft{src.first().id});
        scheduleRebuild();
    });
    items << add;
    return column(items);
}

// Offers the serial number switch and, only while it is on, the warranty fields. Their values stay
// in the state while hidden, including the defaults of 365 days and "Service warranty" for a new
// product.
QWidget* ProductFormScreen::buildElectronics() {
    FormInput& s = state_;
    QList<QWidget*> items;
    auto* serial = new QCheckBox(QStringLiteral("Serial / IMEI Item"));
    serial->setObjectName(QStringLiteral("serialItemSwitch"));
    serial->setChecked(s.isSerializedItem);
    connect(serial, &QCheckBox::toggled, this, [this](bool on) {
        state_.isSerializedItem = on;
        // Turning the serial item on also turns on the serial requirement and stock tracking.
        // Turning it off leaves both as they are, and the user can still switch the requirement
        // off on its own below.
        if (on) state_.serialNumberRequired = state_.trackStockQuantity = true;
        scheduleRebuild();
    });
    items << serial
          << note(QStringLiteral("Use for phones, computers, gadgets, appliances, and warranty-tracked products."));
    if (s.isSerializedItem) {
        auto* req = new QCheckBox(QStringLiteral("Require Serial Before Checkout"));
        req->setObjectName(QStringLiteral("requireSerialSwitch"));
        req->setChecked(s.serialNumberRequired);
        connect(req, &QCheckBox::toggled, this, [this](bool on) { state_.serialNumberRequired = on; });
        items << req
              << note(QStringLiteral(
                     "Cashier must enter or select a serial/IMEI per unit before payment is completed."));
        items << row({field(QStringLiteral("Default Model (Optional)"), &s.modelNumber),
                      field(QStringLiteral("Warranty Days"), &s.warrantyDays, KeyboardType::number)},
                     wide());
        items << field(QStringLiteral("Warranty Type / Terms Label"), &s.warrantyType);
    }
    return column(items);
}

// Shows the picture, its path and the buttons. The path field is read-only, so a new path can only
// come through usePickedImage(), where the file is checked.
QWidget* ProductFormScreen::buildImage() {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new ProductImage(state_.imagePath.trimmed(), wide() ? 120 : 88, 12));
    AppTextFieldOptions o;
    o.readOnly = true;
    auto* path = new AppTextField(QStringLiteral("Product Image"), o);
    path->setText(state_.imagePath);
    auto* choose = new QPushButton(QStringLiteral("Choose Image"));
    choose->setObjectName(QStringLiteral("chooseImageButton"));
    connect(choose, &QPushButton::clicked, this, [this] {
        // Called without a row, which makes the picture the product's own and not that of a
        // variant.
        if (deps_.pickImage) usePickedImage(deps_.pickImage());
    });
    QList<QWidget*> right{path, choose};
    if (!state_.imagePath.trimmed().isEmpty()) {
        auto* remove = new QPushButton(QStringLiteral("Remove"));
        remove->setObjectName(QStringLiteral("removeImageButton"));
        connect(remove, &QPushButton::clicked, this, [this] {
            state_.imagePath.clear();
            scheduleRebuild();
        });
        right << remove;
    }
    right << note(QStringLiteral("JPG, PNG, or WEBP. Up to 8MB; the app resizes it when saving."));
    l->addWidget(column(right), 1);
    return w;
}

// Takes over a picked file for the product or, with a row index from 0 up, for that variant. An
// empty path means nothing was picked and changes nothing; a file with a problem shows the message
// and keeps the previous picture.
void ProductFormScreen::usePickedImage(const QString& path, int variantRow) {
    if (path.isEmpty()) return;
    const QString problem = imageProblem(path, QFileInfo(path).size());
    if (!problem.isEmpty()) {
        AppMessenger::showMessage(problem, true);
        return;
    }
    // The file is registered with the loader before the rebuild creates the ProductImage that will
    // ask for it.
    ProductImageLoader::instance()->allowPickedFile(path);
    // A row index beyond the list matches neither branch, so a picture meant for a variant that no
    // longer exists does not end up as the product's picture.
    if (variantRow >= 0 && variantRow < state_.variants.size())
        state_.variants[variantRow].imagePath = path;
    else if (variantRow < 0)
        state_.imagePath = path;
    scheduleRebuild();
}

// Validates, copies the state and starts the save; the outcome arrives later in the continuation.
// A second click during a running save is ignored here, in addition to the disabled buttons.
void ProductFormScreen::save() {
    if (deps_.form->isSaving()) return;
    // Checks the fields currently on screen, so a field that was not built, such as a cost the
    // user may not see, cannot block the save.
    if (content_ && !validateFields(content_)) {
        AppMessenger::showMessage(QStringLiteral("Please complete the required product fields."), true);
        return;
    }
    // The save works on a copy. The visibility answers are added to it at this moment, so the view
    // model knows which optional parts the user could see.
    FormInput input = state_;
    input.branchManagement = branchManagement();
    input.coffeeVisible = featureVisible(QStringLiteral("coffee_shop"), true);
    input.laundryVisible = featureVisible(QStringLiteral("laundry_shop"), true);
    // The save may finish after the screen has been closed. The guarded pointer becomes null when
    // the screen is destroyed, so the continuation cannot touch a dead object.
    QPointer<ProductFormScreen> self(this);
    // The continuation takes the future and not the product, so it runs after a failure as well;
    // result() then throws the stored exception into the handlers below.
    deps_.form->save(input).then(this, [self](QFuture<Product> done) {
        if (!self) return;
        try {
            done.result();
            // Must be set before close(), or the leave guard would still see the edits and ask
            // about changes that have just been saved.
            self->saved_ = true;
            if (self->deps_.close) self->deps_.close();
        } catch (const AppError& e) {
            // A refusal of the form's own rules stands alone; a failure of the save is prefixed.
            AppMessenger::showMessage(e.kind() == AppError::Kind::State
                                          ? e.message()
                                          : QStringLiteral("Unable to save product: ") + e.message(),
                                      true);
        } catch (const std::exception& e) {
            AppMessenger::showMessage(QStringLiteral("Unable to save product: ") + QString::fromUtf8(e.what()), true);
        }
    });
}

}  // namespace qpos
