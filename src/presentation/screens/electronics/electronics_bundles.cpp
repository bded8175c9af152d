/*
 * Turns the view model's products into bundle tiles and edits one bundle at a time in a modal
 * dialog. Each changed signal rebuilds the tiles and bundles_ together, so the row a tile reports
 * is an index into bundles_. The tab checks the rights, then gives the dialog its candidates and a
 * save function bound to the view model. Each dialog row keeps its values in a br::Row; form()
 * gathers them for both the summary and the save. Saving is asynchronous: the dialog closes when
 * the future delivers and stays open when it fails.
 */
#include "presentation/screens/electronics/electronics_bundles.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "presentation/screens/electronics/electronics_record_list.h"
#include "repositories/permission_checker.h"
#include "utils/clock.h"
#include "utils/shown_text.h"
#include "viewmodels/product_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/modal_panel.h"
#include "widgets/state_views.h"
#include "widgets/text_style.h"

namespace qpos {

namespace br = bundle_rules;

ElectronicsBundleTab::ElectronicsBundleTab(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("bundlesTab"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    // The loading view must be added first and the list second, because rebuild() picks the page
    // by its index, 0 or 1.
    stack_->addWidget(new LoadingView(QStringLiteral("Loading products..."), stack_));
    list_ = new ElectronicsRecordList(electronics_rules::tabTexts(electronics_rules::Tab::bundles), stack_);
    stack_->addWidget(list_);
    v->addWidget(stack_);
    connect(list_, &ElectronicsRecordList::actionRequested, this, [this] { createBundle(); });
    connect(list_->view(), &ElectronicsTileView::editRequested, this, [this](int row) { editBundle(row); });
    if (deps_.products) connect(deps_.products, &ProductViewModel::changed, this, &ElectronicsBundleTab::rebuild);
    // Products that are already in the view model are shown at once, without waiting for its next
    // changed signal.
    rebuild();
}

// The load is asked for on the first show rather than on construction, so a tab that is not opened
// costs nothing. loadAsked_ keeps later shows from asking again; from then on updates arrive
// through the changed signal.
void ElectronicsBundleTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (loadAsked_ || !deps_.products) return;
    loadAsked_ = true;
    deps_.products->loadProductsInBackground(QStringLiteral("electronics_bundles"));
}

void ElectronicsBundleTab::rebuild() {
    const QList<Product> all = deps_.products ? deps_.products->products() : QList<Product>{};
    // Waiting needs both conditions: a reload while products are already present keeps the tiles
    // on screen instead of flashing the loading view.
    const bool waiting = deps_.products && deps_.products->isLoading() && all.isEmpty();
    stack_->setCurrentIndex(waiting ? 0 : 1);
    bundles_ = br::bundles(all);
    // The right is asked anew on each rebuild, and a missing `can` function counts as a refusal,
    // so costs stay hidden by default.
    const bool showCost = deps_.can && deps_.can(permission_keys::kViewCost);
    QList<electronics_rules::Tile> tiles;
    for (const Product& b : bundles_) tiles << br::tileOf(b, showCost);
    list_->setTiles(std::move(tiles));
}

ModalPanel* ElectronicsBundleTab::createBundle() {
    if (!deps_.can || !deps_.can(permission_keys::kAddProduct)) {
        showElectronicsFormError(QStringLiteral("You do not have permission to add products."));
        return nullptr;
    }
    return open(std::nullopt);
}

// A row outside bundles_ returns nullptr without a message, and this test comes before the rights
// test. The dialog keeps its own copy of the bundle, so a rebuild that replaces bundles_ does not
// disturb an open dialog.
ModalPanel* ElectronicsBundleTab::editBundle(int row) {
    if (row < 0 || row >= bundles_.size()) return nullptr;
    if (!deps_.can || !deps_.can(permission_keys::kEditProduct)) {
        showElectronicsFormError(QStringLiteral("You do not have permission to edit products."));
        return nullptr;
    }
    return open(bundles_.at(row));
}

ModalPanel* ElectronicsBundleTab::open(const std::optional<Product>& bundle) {
    if (!deps_.products) return nullptr;
    const QList<Product> candidates = br::candidates(deps_.products->products());
    // Only a new bundle is refused for lack of candidates. An existing one still opens, since its
    // name, code and price can be edited without them.
    if (candidates.isEmpty() && !bundle) {
        showElectronicsFormError(br::kNeedProducts);
        return nullptr;
    }
    // The save function is stored in the dialog, so it holds the view model through a QPointer
    // instead of relying on it to live as long.
    QPointer<ProductViewModel> products(deps_.products);
    auto save = [products](const Product& p) -> QFuture<Product> {
        if (!products) return QtFuture::makeReadyFuture(p);
        // The continuation runs in the view model's thread: it asks for a reload and passes the
        // saved product on. When the save fails this step is skipped and the exception travels on
        // to the dialog's onFailed handler.
        return products->saveProduct(p).then(products.data(), [products](const Product& saved) {
            if (products) products->loadProductsInBackground(QStringLiteral("electronics_bundle_saved"));
            return saved;
        });
    };
    const bool showCost = deps_.can && deps_.can(permission_keys::kViewCost);
    auto* dialog = new ElectronicsBundleDialog(candidates, bundle, showCost, save);
    return openElectronicsDialog(this, dialog, electronics_rules::kBundleDialogWidth);
}

// ---------------------------------------------------------------- the dialog

namespace {

// A component row: the product drop-down with the quantity and the remove
// button beside it from 520 of width, under it below.
class BundleRowBox : public QWidget {
public:
    // Putting the three widgets into the grid makes them children of this box, whatever parent
    // they were created with. Deleting the box therefore removes the whole row.
    BundleRowBox(QWidget* parent, QWidget* product, QWidget* quantity, QWidget* remove)
        : QWidget(parent), product_(product), quantity_(quantity), remove_(remove) {
        grid_ = new QGridLayout(this);
        grid_->setContentsMargins(0, 0, 0, 0);
        grid_->setHorizontalSpacing(8);
        grid_->setVerticalSpacing(8);
        quantity_->setFixedWidth(104);
        place(true);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place(event->size().width() >= 520);
    }

private:
    // Rearranges the grid only when the arrangement changes; a resize from 600 to 700 does
    // nothing, one from 520 to 519 stacks the row. placed_ is needed because oneLine_ starts as
    // true, and without it the constructor's place(true) would return before adding anything.
    void place(bool oneLine) {
        if (placed_ && oneLine == oneLine_) return;
        placed_ = true;
        oneLine_ = oneLine;
        for (QWidget* w : {product_, quantity_, remove_}) grid_->removeWidget(w);
        if (oneLine) {
            grid_->addWidget(product_, 0, 0);
            grid_->addWidget(quantity_, 0, 1);
            grid_->addWidget(remove_, 0, 2, Qt::AlignBottom);
            // A grid column keeps its stretch after its widgets are removed, so both branches set
            // columns 0 and 1 explicitly.
            grid_->setColumnStretch(0, 1);
            grid_->setColumnStretch(1, 0);
        } else {
            grid_->addWidget(product_, 0, 0, 1, 3);
            grid_->addWidget(quantity_, 1, 0);
            grid_->addWidget(remove_, 1, 1, Qt::AlignBottom | Qt::AlignLeft);
            grid_->setColumnStretch(0, 0);
            grid_->setColumnStretch(1, 1);
        }
    }

    QWidget* product_;
    QWidget* quantity_;
    QWidget* remove_;
    QGridLayout* grid_;
    bool placed_ = false;
    bool oneLine_ = true;
};

}  // namespace

// One component row: its current values and pointers to its widgets. The widgets belong to `box`;
// the struct itself is a separate heap object that removeRow() deletes.
struct ElectronicsBundleDialog::RowWidgets {
    br::Row row;
    QWidget* box = nullptr;
    QComboBox* product = nullptr;
    AppTextField* quantity = nullptr;
    AppButton* remove = nullptr;
};

ElectronicsBundleDialog::ElectronicsBundleDialog(QList<Product> candidates, const std::optional<Product>& bundle,
                                                 bool showCost, SaveBundle save, QWidget* parent)
    : ElectronicsFormDialog(QStringLiteral("bundleDialog"), br::Form::of(bundle).title(), QStringLiteral("Save Bundle"),
                            parent),
      candidates_(std::move(candidates)),
      bundle_(bundle),
      showCost_(showCost),
      saveBundle_(std::move(save)) {
    const br::Form form = br::Form::of(bundle);
    name_ = electronicsTextField(this, QStringLiteral("Bundle name"));
    name_->setText(form.name);
    code_ = electronicsTextField(this, QStringLiteral("SKU / bundle code"));
    code_->setText(form.code);
    price_ = electronicsTextField(this, QStringLiteral("Selling price"), KeyboardType::decimal);
    price_->setText(form.price);
    fields()->addWidget(name_);
    fields()->addWidget(code_);
    fields()->addWidget(price_);
    auto* heading = new QLabel(QStringLiteral("Components"), this);
    setTextStyle(heading, TextStyle::titleSmall, 800);
    fields()->addWidget(heading);
    auto* rowsHolder = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(rowsHolder);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(10);
    fields()->addWidget(rowsHolder);
    add_ = new AppButton(AppButton::Role::outlined, QStringLiteral("addComponent"), QStringLiteral("Add component"),
                         "plus", this);
    fields()->addWidget(add_, 0, Qt::AlignLeft);
    auto* summary = new QWidget(this);
    auto* sv = new QVBoxLayout(summary);
    sv->setSpacing(4);
    cost_ = new QLabel(summary);
    cost_->setObjectName(QStringLiteral("bundleCostLine"));
    setTextStyle(cost_, TextStyle::bodyLarge, 700);
    margin_ = new QLabel(summary);
    margin_->setObjectName(QStringLiteral("bundleMarginLine"));
    setTextStyle(margin_, TextStyle::bodyLarge, 700);
    sv->addWidget(cost_);
    sv->addWidget(margin_);
    auto* card = new AppCard(summary, this);
    card->setObjectName(QStringLiteral("bundleSummaryCard"));
    card->setVisible(showCost_);
    fields()->addWidget(card);

    // Rows come last because addRow() ends in refreshSummary(), which reads the name, code and
    // price fields and writes both summary labels. All of these must exist by then.
    for (const br::Row& row : form.rows) addRow(row);
    connect(add_, &QPushButton::clicked, this, [this] { addRow(); });
    connect(price_, &AppTextField::textChanged, this, [this] { refreshSummary(); });
    setSaveAction([this] { return startSave(); });
    refreshSummary();
}

// Builds the widgets for one row, fills them from `row` and connects them only afterwards, so the
// initial values do not trigger the handlers. Called without an argument it appends an empty row.
void ElectronicsBundleDialog::addRow(const br::Row& row) {
    auto* w = new RowWidgets;
    w->row = row;
    auto* productHolder = new QWidget(this);
    auto* pv = new QVBoxLayout(productHolder);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(4);
    auto* caption = new QLabel(QStringLiteral("Product / part"), productHolder);
    setTextStyle(caption, TextStyle::bodySmall, 600, TextTone::muted);
    auto* box = new GlyphComboBox(productHolder, 24, true);
    box->setObjectName(QStringLiteral("bundleProduct%1").arg(rows_.size()));
    box->setAccessibleName(QStringLiteral("Product / part"));
    box->setPlaceholderText(QStringLiteral("Product / part"));
    box->setMinimumContentsLength(12);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    caption->setBuddy(box);
    pv->addWidget(caption);
    pv->addWidget(box);
    // A product that is no longer a candidate gets an extra entry, so the row can still show it.
    // With two candidates the box then has three entries, and findData() below selects index 0. An
    // empty product id selects nothing and leaves the placeholder visible.
    if (br::isUnavailable(row, candidates_)) box->addItem(br::unavailableLabel(row), row.productId);
    for (const Product& c : candidates_) box->addItem(br::candidateLabel(c), c.id);
    box->setCurrentIndex(row.productId.isEmpty() ? -1 : box->findData(row.productId));
    w->product = box;
    w->quantity = electronicsTextField(this, QStringLiteral("Qty"), KeyboardType::decimal);
    w->quantity->setObjectName(QStringLiteral("bundleQuantity%1Field").arg(rows_.size()));
    w->quantity->setText(row.quantity);
    w->quantity->setReadOnly(br::isUnavailable(row, candidates_));
    w->remove = new AppButton(AppButton::Role::icon, QStringLiteral("bundleRemove%1").arg(rows_.size()),
                              QStringLiteral("Remove"), "close", this);
    w->box = new BundleRowBox(this, productHolder, w->quantity, w->remove);
    rowsLayout_->addWidget(w->box);
    rows_ << w;
    // The handlers capture the row object and not its number, because numbers shift when an
    // earlier row is removed. Picking another product also decides anew whether the quantity can
    // be edited.
    connect(box, &QComboBox::currentIndexChanged, this, [this, w](int index) {
        w->row.productId = index < 0 ? QString() : w->product->itemData(index).toString();
        w->quantity->setReadOnly(br::isUnavailable(w->row, candidates_));
        refreshSummary();
    });
    connect(w->quantity, &AppTextField::textChanged, this, [this, w](const QString& text) {
        w->row.quantity = text;
        refreshSummary();
    });
    // The position is looked up at the click: after row 0 of three is removed, the former row 2 is
    // found at 1.
    connect(w->remove, &QPushButton::clicked, this, [this, w] { removeRow(int(rows_.indexOf(w))); });
    refreshSummary();
}

// The last remaining row cannot be removed, and a row out of range is ignored.
void ElectronicsBundleDialog::removeRow(int row) {
    if (rows_.size() <= 1 || row < 0 || row >= rows_.size()) return;
    RowWidgets* w = rows_.takeAt(row);
    w->box->hide();
    // The call usually comes from the click of the button inside this box, so the box must outlive
    // the signal; it is hidden now and deleted once control is back in the event loop.
    w->box->deleteLater();
    delete w;
    refreshSummary();
}

// value() yields a null pointer for a negative or too large row, so this and the next two lookups
// answer nullptr instead of failing.
QComboBox* ElectronicsBundleDialog::productBox(int row) const {
    return rows_.value(row) ? rows_.at(row)->product : nullptr;
}
AppTextField* ElectronicsBundleDialog::quantityField(int row) const {
    return rows_.value(row) ? rows_.at(row)->quantity : nullptr;
}
AppButton* ElectronicsBundleDialog::removeButton(int row) const {
    return rows_.value(row) ? rows_.at(row)->remove : nullptr;
}

br::Form ElectronicsBundleDialog::form() const {
    br::Form f;
    f.bundle = bundle_;
    f.name = name_->text();
    f.code = code_->text();
    f.price = price_->text();
    for (const RowWidgets* w : rows_) f.rows << w->row;
    return f;
}

void ElectronicsBundleDialog::refreshSummary() {
    for (RowWidgets* w : rows_) w->remove->setEnabled(rows_.size() > 1 && !saving_);
    const br::Preview p = br::preview(form(), candidates_);
    cost_->setText(p.costLine());
    margin_->setText(p.marginLine());
}

// Returns true only when no save function is set, which lets the base class close the panel.
// Otherwise it returns false even if the save has started, because the answer comes later and the
// continuation closes the panel itself.
bool ElectronicsBundleDialog::startSave() {
    if (saving_) return false;
    const br::Outcome outcome = br::build(form(), candidates_, Clock::system().now().toIso());
    if (!outcome.product) {
        showElectronicsFormError(outcome.error);
        return false;
    }
    if (!saveBundle_) return true;
    saving_ = true;
    saveButton()->setEnabled(false);
    QPointer<ElectronicsBundleDialog> self(this);
    // Unlocks the dialog for another attempt. saving_ is cleared before refreshSummary(), which
    // would otherwise keep the remove buttons disabled.
    auto failed = [self](const QString& message) {
        showElectronicsFormError(message);
        if (!self) return;
        self->saving_ = false;
        self->saveButton()->setEnabled(true);
        self->refreshSummary();
    };
    // A save can fail in two ways, by throwing before it returns a future or through the future
    // itself; both end in `failed`. On success saving_ stays set while the panel closes, so no
    // second save can start.
    try {
        saveBundle_(*outcome.product)
            .then(this,
                  [self](const Product&) {
                      if (!self) return;
                      if (auto* panel = ModalPanel::enclosing(self)) panel->accept();
                  })
            .onFailed(this, [failed](const std::exception& e) { failed(shownErrorText(e)); });
    } catch (const std::exception& e) {
        failed(shownErrorText(e));
    }
    return false;
}

}  // namespace qpos
