/*
 * Shows a purchase order as an editable sheet and turns it into one save request. The item drafts
 * in lines_ hold the data, and lineWidgets_ holds one card per draft at the same position. Typing
 * in a card writes to its draft at once and recomputes the totals from the drafts, so cards can be
 * thrown away and built again without losing input. Adding or removing an item changes lines_
 * first and then rebuilds the cards, while a change in the product list refreshes the existing
 * cards in place. Saving checks the supplier, then the lines, and passes the header texts and
 * drafts on as one input.
 */
#include "presentation/screens/purchasing/purchase_order_editor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "utils/app_formatters.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/surface.h"
#include "widgets/switch_button.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

using purchasing::PoLineDraft;

namespace {

constexpr int kMaxWidth = 980;

AppTextField* headerField(const QString& label, const QString& name, int width, QWidget* parent) {
    AppTextFieldOptions o;
    o.name = name;
    auto* f = new AppTextField(label, o, parent);
    f->setFixedWidth(width);
    return f;
}

QLineEdit* smallField(const QString& name, const QString& text, QWidget* parent) {
    return numberField(name, text, 96, parent);
}

}  // namespace

// Builds the widgets first, then fills them from the edited order, and connects to the view models
// last. Without an edited order the header fields stay blank and a single empty item line is
// shown.
PurchaseOrderEditor::PurchaseOrderEditor(Dependencies deps, std::optional<PurchaseOrder> edited, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), edited_(std::move(edited)) {
    setObjectName(QStringLiteral("poEditor"));
    setMaximumWidth(kMaxWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(
        headingLabel(edited_ ? QStringLiteral("Edit Purchase Order") : QStringLiteral("New Purchase Order"), this));
    auto* form = new QWidget;
    auto* v = new QVBoxLayout(form);
    v->setContentsMargins(0, 4, 8, 4);
    v->setSpacing(12);

    auto* header = new QWidget(form);
    auto* wrap = new WrapLayout(12, 8, header);
    wrap->setContentsMargins(0, 0, 0, 0);
    supplier_ = headerField(QStringLiteral("Supplier"), QStringLiteral("poSupplierField"), 220, header);
    // A supplier of spaces alone counts as missing, because the text is trimmed before the test.
    // save() runs this check through validate() and stops when it fails.
    supplier_->setValidator([](const QString& text) {
        return text.trimmed().isEmpty() ? QStringLiteral("Supplier is required") : QString();
    });
    contact_ = headerField(QStringLiteral("Contact Person"), QStringLiteral("poContactField"), 220, header);
    phone_ = headerField(QStringLiteral("Phone"), QStringLiteral("poPhoneField"), 180, header);
    terms_ = headerField(QStringLiteral("Terms"), QStringLiteral("poTermsField"), 160, header);
    address_ = headerField(QStringLiteral("Address"), QStringLiteral("poAddressField"), 460, header);
    // headerField fixed the width by setting minimum and maximum to the same value. Both limits
    // are opened again here so that the address can shrink below 460 on a narrow sheet.
    address_->setMinimumWidth(0);
    address_->setMaximumWidth(QWIDGETSIZE_MAX);
    for (AppTextField* f : {supplier_, contact_, phone_, terms_}) wrap->addWidget(f);
    wrap->addWidget(preferredWidth(address_, 460, header));
    v->addWidget(header);

    v->addWidget(headingLabel(QStringLiteral("Items"), form));
    auto* linesHost = new QWidget(form);
    linesBox_ = new QVBoxLayout(linesHost);
    linesBox_->setContentsMargins(0, 0, 0, 0);
    linesBox_->setSpacing(10);
    v->addWidget(linesHost);
    auto* add = new AppButton(AppButton::Role::outlined, QStringLiteral("poAddItemButton"), QStringLiteral("Add Item"),
                              "plus", form);
    connect(add, &QPushButton::clicked, this, &PurchaseOrderEditor::addLine);
    v->addWidget(add, 0, Qt::AlignLeft);

    notes_ = notesField(QStringLiteral("Notes"), QStringLiteral("poNotesField"), 3, form);
    v->addWidget(notes_);

    auto* switchRow = new QHBoxLayout;
    switchRow->addWidget(mutedLabel(QStringLiteral("Submit for approval after saving"), form), 1);
    submit_ = new SwitchButton(form);
    submit_->setObjectName(QStringLiteral("poSubmitSwitch"));
    switchRow->addWidget(submit_);
    v->addLayout(switchRow);

    auto* totals = new QFrame(form);
    totals->setObjectName(QStringLiteral("poTotalsCard"));
    setSurface(totals, Surface::card);
    auto* tv = new QVBoxLayout(totals);
    subtotal_ = mutedLabel({}, totals);
    discount_ = mutedLabel({}, totals);
    tax_ = mutedLabel({}, totals);
    total_ = headingLabel({}, totals);
    for (QLabel* l : {subtotal_, discount_, tax_, total_}) {
        l->setAlignment(Qt::AlignRight);
        tv->addWidget(l);
    }
    total_->setObjectName(QStringLiteral("poTotalLabel"));
    v->addWidget(totals);
    outer->addWidget(form, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new AppButton(AppButton::Role::outlined, QStringLiteral("poCancelButton"), QStringLiteral("Cancel"),
                            nullptr, this);
    save_ = new AppButton(AppButton::Role::filled, QStringLiteral("poSaveButton"), QStringLiteral("Save PO"),
                          "content-save", this);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    outer->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // Outside a modal panel there is nothing to close, so the click then has no effect.
        if (auto* panel = ModalPanel::enclosing(this)) panel->reject();
    });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });

    if (edited_) {
        supplier_->setText(edited_->supplierName);
        contact_->setText(edited_->contactPerson);
        phone_->setText(edited_->phone);
        address_->setText(edited_->address);
        terms_->setText(edited_->terms);
        notes_->setText(edited_->notes);
        // An order already pending approval opens with the switch on, so saving it unchanged still
        // asks for submission. An order in another status opens with it off.
        submit_->setChecked(edited_->status == purchase_order_status::kPendingApproval);
        for (const PurchaseOrderItem& item : edited_->items) lines_ << PoLineDraft::fromItem(item);
    }
    // The editor keeps at least one line: a new order, or an edited one without items, gets a
    // blank draft here, and removeLine refuses to take the last one.
    if (lines_.isEmpty()) lines_ << PoLineDraft{};
    const QList<Product> products = productList();
    // Drafts must be matched to products before the cards are built, because fillProducts picks
    // the selected entry by the draft's product.
    for (PoLineDraft& line : lines_) line.resolveProduct(products);
    rebuildLines();
    if (deps_.products)
        connect(deps_.products, &ProductViewModel::changed, this, [this] {
            // Refreshes the cards in place instead of calling rebuildLines, so the fields keep
            // their focus while someone is typing. Each draft is matched again first, then its
            // product box and cost are set from it. The buttons follow because Save depends on the
            // list having products.
            const QList<Product> list = productList();
            for (int i = 0; i < lines_.size(); ++i) {
                lines_[i].resolveProduct(list);
                if (i < lineWidgets_.size()) {
                    fillProducts(i);
                    lineWidgets_[i].cost->setText(lines_[i].costText);
                }
            }
            updateTotals();
            updateButtons();
        });
    if (deps_.orders)
        connect(deps_.orders, &PurchaseOrderViewModel::changed, this, &PurchaseOrderEditor::updateButtons);
}

// The sheet is given a width of 1028, which is 48 more than the editor's own maximum of 980.
ModalPanel* PurchaseOrderEditor::open(QWidget* host, Dependencies deps, std::optional<PurchaseOrder> edited) {
    return openSheet(host, new PurchaseOrderEditor(std::move(deps), std::move(edited)), QStringLiteral("poEditorSheet"),
                     kMaxWidth + 48);
}

// Without a product view model the list is empty, which leaves the product boxes empty and Save
// disabled.
QList<Product> PurchaseOrderEditor::productList() const {
    return deps_.products ? deps_.products->products() : QList<Product>{};
}

void PurchaseOrderEditor::addLine() {
    lines_ << PoLineDraft{};
    rebuildLines();
}

// Ignores an index out of range and keeps the last remaining line. With two lines, removing index
// 0 moves the other draft to index 0, and the rebuild gives its card the matching position and
// names.
void PurchaseOrderEditor::removeLine(int index) {
    if (lines_.size() <= 1 || index < 0 || index >= lines_.size()) return;
    lines_.removeAt(index);
    rebuildLines();
}

// The draft takes the product first, then the box and the cost field are set from the draft. Only
// the product box is silenced: a changed cost text still reaches the draft through textChanged.
// The closing updateTotals covers the case where the cost text stays the same and no signal comes.
void PurchaseOrderEditor::chooseProduct(int line, const QString& productId) {
    if (line < 0 || line >= lines_.size()) return;
    lines_[line].chooseProduct(productId, productList());
    if (line < lineWidgets_.size()) {
        const QSignalBlocker block(lineWidgets_[line].product);
        fillProducts(line);
        lineWidgets_[line].cost->setText(lines_[line].costText);
    }
    updateTotals();
}

// Builds every card again from lines_, because object names carry the index and the remove button
// exists only with more than one line. Going from one line to two must therefore also change the
// first card. Change lines_ before calling this.
void PurchaseOrderEditor::rebuildLines() {
    for (const LineWidgets& w : lineWidgets_) delete w.card;
    lineWidgets_.clear();
    for (int i = 0; i < lines_.size(); ++i) linesBox_->addWidget(makeLine(i));
    updateTotals();
    updateButtons();
}

QWidget* PurchaseOrderEditor::makeLine(int index) {
    const PoLineDraft& d = lines_.at(index);
    const QString n = QString::number(index);
    LineWidgets w;
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("poLineCard") + n);
    setSurface(card, Surface::card);
    auto* wrap = new WrapLayout(10, 8, card);
    wrap->setContentsMargins(12, 10, 12, 10);
    w.card = card;
    w.product = new QComboBox;
    w.product->setObjectName(QStringLiteral("poLineProduct") + n);
    w.product->setFixedWidth(240);
    w.quantity = smallField(QStringLiteral("poLineQty") + n, d.quantityText, card);
    w.unit = new QComboBox;
    w.unit->setObjectName(QStringLiteral("poLineUnit") + n);
    w.unit->addItems(purchasing::poUnits());
    // A saved unit outside the standard list is added as an extra entry. Otherwise setCurrentText
    // would find no match in this non-editable box, and the card would show a different unit from
    // the draft.
    if (!purchasing::poUnits().contains(d.unit)) w.unit->addItem(d.unit);
    w.unit->setCurrentText(d.unit);
    w.conversion = smallField(QStringLiteral("poLineConv") + n, d.conversionText, card);
    w.cost = smallField(QStringLiteral("poLineCost") + n, d.costText, card);
    w.discount = smallField(QStringLiteral("poLineDiscount") + n, d.discountText, card);
    w.tax = smallField(QStringLiteral("poLineTax") + n, d.taxText, card);
    wrap->addWidget(labelledField(QStringLiteral("Product"), w.product, card));
    wrap->addWidget(labelledField(QStringLiteral("Qty"), w.quantity, card));
    wrap->addWidget(labelledField(QStringLiteral("Unit"), w.unit, card));
    wrap->addWidget(labelledField(QStringLiteral("Conv."), w.conversion, card));
    wrap->addWidget(labelledField(QStringLiteral("Cost"), w.cost, card));
    wrap->addWidget(labelledField(QStringLiteral("Discount"), w.discount, card));
    wrap->addWidget(labelledField(QStringLiteral("Tax"), w.tax, card));
    w.total = headingLabel({}, card);
    w.total->setObjectName(QStringLiteral("poLineTotal") + n);
    w.total->setMinimumWidth(150);
    w.total->setWordWrap(false);
    w.total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    wrap->addWidget(w.total);
    if (lines_.size() > 1) {
        w.remove =
            new AppButton(AppButton::Role::outlined, QStringLiteral("poLineRemove") + n, QString(), "delete", card);
        w.remove->setToolTip(QStringLiteral("Remove item"));
        wrap->addWidget(w.remove);
        connect(w.remove, &QPushButton::clicked, this, [this, card] {
            for (int i = 0; i < lineWidgets_.size(); ++i)
                if (lineWidgets_[i].card == card) return removeLine(i);
        });
    }
    // The card must be in lineWidgets_ before fillProducts runs, since that looks the box up by
    // index. This works because rebuildLines creates the cards in the order of lines_, so the new
    // entry lands at the same index.
    lineWidgets_ << w;
    fillProducts(index);
    // Finds the line by its card when the signal arrives, rather than trusting the index from the
    // time of building. It gives -1 when the card is no longer listed, and the handlers then drop
    // the event.
    auto lineOf = [this, card]() -> int {
        for (int i = 0; i < lineWidgets_.size(); ++i)
            if (lineWidgets_[i].card == card) return i;
        return -1;
    };
    // activated comes from a user's choice, not from setCurrentIndex, so refilling the box does
    // not count as choosing a product.
    connect(w.product, &QComboBox::activated, this, [this, lineOf](int) {
        const int i = lineOf();
        if (i >= 0) chooseProduct(i, lineWidgets_[i].product->currentData().toString());
    });
    connect(w.unit, &QComboBox::currentTextChanged, this, [this, lineOf](const QString& unit) {
        const int i = lineOf();
        if (i >= 0) lines_[i].unit = unit.isEmpty() ? QStringLiteral("Piece") : unit;
    });
    // Pairs each edit with the draft member it feeds, so one handler serves them all. The text is
    // stored as typed, even half finished; validatePoLines judges the lines at save time.
    const QList<std::pair<QLineEdit*, QString PoLineDraft::*>> texts = {{w.quantity, &PoLineDraft::quantityText},
                                                                        {w.conversion, &PoLineDraft::conversionText},
                                                                        {w.cost, &PoLineDraft::costText},
                                                                        {w.discount, &PoLineDraft::discountText},
                                                                        {w.tax, &PoLineDraft::taxText}};
    for (const auto& [edit, member] : texts) {
        connect(edit, &QLineEdit::textChanged, this, [this, lineOf, member](const QString& text) {
            const int i = lineOf();
            if (i < 0) return;
            lines_[i].*member = text;
            updateTotals();
        });
    }
    return card;
}

// Refills the box with active products, silently, and selects the draft's product. If that product
// is inactive or not set, nothing is selected, though the draft itself is left as it is.
void PurchaseOrderEditor::fillProducts(int index) {
    QComboBox* box = lineWidgets_[index].product;
    const QSignalBlocker block(box);
    box->clear();
    const PoLineDraft& d = lines_.at(index);
    int current = -1;
    for (const Product& p : productList()) {
        if (!p.isActive) continue;
        // The count before adding is the row this product will get. With A active, B inactive and
        // C active, C is reached at count 1, so row 1 is selected and not its list position 2.
        if (d.product && d.product->id == p.id) current = box->count();
        box->addItem(p.name, p.id);
    }
    // Needed even for -1, because a combo box selects its first entry by itself when items are
    // added to an empty box.
    box->setCurrentIndex(current);
}

// The card totals stop at the shorter of the two lists, since cards may still be missing while
// they are being built. The sums below come from all the drafts, not from the labels.
void PurchaseOrderEditor::updateTotals() {
    for (int i = 0; i < lineWidgets_.size() && i < lines_.size(); ++i)
        lineWidgets_[i].total->setText(AppFormatters::currency(lines_[i].total()));
    const purchasing::PoTotals t = purchasing::poTotals(lines_);
    subtotal_->setText(QStringLiteral("Subtotal: ") + AppFormatters::currency(t.subtotal));
    discount_->setText(QStringLiteral("Discount: ") + AppFormatters::currency(t.discount));
    tax_->setText(QStringLiteral("Tax: ") + AppFormatters::currency(t.tax));
    total_->setText(QStringLiteral("Total: ") + AppFormatters::currency(t.total));
}

// Save is off while this sheet or the order view model is saving, and while there are no products.
// Cancel is locked only by this sheet's own save.
void PurchaseOrderEditor::updateButtons() {
    const bool vmSaving = deps_.orders && deps_.orders->isSaving();
    save_->setEnabled(!saving_ && !vmSaving && !productList().isEmpty());
    cancel_->setEnabled(!saving_);
    setGlyphText(save_, saving_ ? QStringLiteral("Saving...") : QStringLiteral("Save PO"),
                 saving_ ? "timer-sand" : "content-save");
}

// Returns false without saving when a save is running, the button is disabled, the supplier is
// blank or the lines are refused. The supplier comes first, so its error shows before a message
// about the lines.
bool PurchaseOrderEditor::save() {
    if (saving_ || !save_->isEnabled()) return false;
    if (!supplier_->validate()) return false;
    if (const auto refusal = purchasing::validatePoLines(lines_)) {
        AppMessenger::showMessage(*refusal, true);
        return false;
    }
    purchasing::PoEditorHeader header{supplier_->text(), contact_->text(), phone_->text(),      address_->text(),
                                      terms_->text(),    notes_->text(),   submit_->isChecked()};
    // edited_ goes in with the fresh header and drafts; it is empty for a new order, which also
    // decides between the "created" and "updated" messages below.
    const PurchaseOrderInput input = purchasing::buildPoInput(edited_, header, lines_, deps_.user.nameOrSystem());
    // The repository's own reason is not shown here: the sheet keeps the input for another try.
    return saveFromSheet(
        this,
        [this](bool on) {
            // The flag is set before updateButtons, which reads it to lock both buttons and show
            // "Saving...", and to restore them when it is cleared.
            saving_ = on;
            updateButtons();
        },
        [&] { deps_.orders->save(input); }, edited_ ? QStringLiteral("PO updated.") : QStringLiteral("PO created."),
        purchasing::kUnableToSave);
}

}  // namespace qpos
