/*
 * Holds the two forms that write stock movements: receiving an approved purchase order and
 * returning an item of a receipt to its supplier. Each open() refuses empty input, builds the form
 * and places it in a bottom sheet. The picker chooses an order or item by index, and the fields
 * keep raw text until save() gathers it. save() hands the view model call to saveFromSheet(),
 * which switches the controls through setSaving(); the `saving_` flag meanwhile blocks a second
 * save and a change of selection.
 */
#include "presentation/screens/purchasing/receiving_sheets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "presentation/screens/purchasing/purchasing_widgets.h"
#include "viewmodels/receiving_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/surface.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace {

// Widest size of each form. The sheets around them are opened 48 wider: 968 for receiving and 568
// for returning.
constexpr int kReceiveWidth = 920;
constexpr int kReturnWidth = 520;

// Cancel and the saving button at the end of a row.
QHBoxLayout* sheetButtons(QPushButton* cancel, QPushButton* save) {
    // Has no parent yet; the caller adds it to its own layout, which takes ownership. The leading
    // stretch pushes both buttons to the right.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(save);
    return row;
}

// Does nothing when `inside` is in no modal panel, so a form can also stand on its own.
void closeEnclosing(QWidget* inside, bool accepted) {
    if (auto* panel = ModalPanel::enclosing(inside)) accepted ? panel->accept() : panel->reject();
}

}  // namespace

// ---------------------------------------------------------------- receive sheet

ReceiveSheet::ReceiveSheet(ReceivingViewModel* receiving, QList<PurchaseOrder> orders, QString userName,
                           QWidget* parent)
    : QWidget(parent), receiving_(receiving), orders_(std::move(orders)), userName_(std::move(userName)) {
    // Needs at least one order, because resetLines() at the end reads the selected one. open()
    // checks this before it constructs the sheet.
    setObjectName(QStringLiteral("receiveSheet"));
    setMaximumWidth(kReceiveWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(headingLabel(QStringLiteral("Receive from Purchase Order"), this));
    auto* form = new QWidget;
    auto* v = new QVBoxLayout(form);
    v->setContentsMargins(0, 4, 8, 4);
    v->setSpacing(12);
    order_ = new QComboBox;
    order_->setObjectName(QStringLiteral("receiveOrderPicker"));
    // Entries are added in the order of `orders_`, so the picker's index is also the index into
    // that list, as selectOrder() relies on.
    for (const PurchaseOrder& o : orders_) order_->addItem(o.poNumber + QStringLiteral(" - ") + o.supplierName, o.id);
    v->addWidget(labelledField(QStringLiteral("Approved PO"), order_, form));
    // The line cards get a container of their own, apart from the order picker, the money fields
    // and the notes, which stay when the order changes.
    linesHost_ = new QWidget(form);
    linesBox_ = new QVBoxLayout(linesHost_);
    linesBox_->setContentsMargins(0, 0, 0, 0);
    linesBox_->setSpacing(10);
    v->addWidget(linesHost_);

    auto* money = new QWidget(form);
    auto* mw = new WrapLayout(12, 8, money);
    mw->setContentsMargins(0, 0, 0, 0);
    // Freight, charges and discount belong to the whole receipt. They start empty, and what is
    // typed here survives picking another order.
    freight_ = numberField(QStringLiteral("receiveFreight"), {}, 210, money);
    charges_ = numberField(QStringLiteral("receiveCharges"), {}, 210, money);
    discount_ = numberField(QStringLiteral("receiveDiscount"), {}, 210, money);
    mw->addWidget(labelledField(QStringLiteral("Freight"), freight_, money));
    mw->addWidget(labelledField(QStringLiteral("Additional Charges"), charges_, money));
    mw->addWidget(labelledField(QStringLiteral("Discount"), discount_, money));
    v->addWidget(money);
    notes_ = notesField(QStringLiteral("Notes"), QStringLiteral("receiveNotesField"), 2, form);
    v->addWidget(notes_);
    // The form takes the spare height, while the heading and the button row keep their own.
    outer->addWidget(form, 1);

    cancel_ = new AppButton(AppButton::Role::outlined, QStringLiteral("receiveCancelButton"), QStringLiteral("Cancel"),
                            nullptr, this);
    save_ = new AppButton(AppButton::Role::filled, QStringLiteral("receiveSaveButton"), QStringLiteral("Save"),
                          "content-save", this);
    outer->addLayout(sheetButtons(cancel_, save_));
    connect(cancel_, &QPushButton::clicked, this, [this] { closeEnclosing(this, false); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    // `activated` is sent for a user's pick and not for setCurrentIndex(), so selectOrder() can
    // move the picker without calling itself again.
    connect(order_, &QComboBox::activated, this, &ReceiveSheet::selectOrder);
    resetLines();
}

ModalPanel* ReceiveSheet::open(QWidget* host, ReceivingViewModel* receiving, QList<PurchaseOrder> orders,
                               const QString& userName) {
    // The constructor reads the selected order, which an empty list cannot supply.
    if (orders.isEmpty()) return nullptr;
    return openSheet(host, new ReceiveSheet(receiving, std::move(orders), userName),
                     QStringLiteral("receiveSheetPanel"), kReceiveWidth + 48);
}

// Ignores an index outside the list, such as the -1 of an empty picker, and any change while a
// save runs. Picking the order already shown also starts its lines over, since the index is not
// compared with the old one.
void ReceiveSheet::selectOrder(int index) {
    if (index < 0 || index >= orders_.size() || saving_) return;
    selected_ = index;
    // Matters for a call from code; after a user's pick the picker already stands at `index`.
    if (order_->currentIndex() != index) order_->setCurrentIndex(index);
    resetLines();
}

// Creates one card per item of the selected order, filled with the texts that startFor() gives for
// it, and records the card's fields in `lines_`, from where lineTexts() reads them back.
void ReceiveSheet::resetLines() {
    for (QObject* child : linesHost_->children())
        if (child->isWidgetType()) delete child;
    // The entries are plain pointers to input fields, so none of an earlier order may remain when
    // the new ones are added.
    lines_.clear();
    int n = 0;
    for (const PurchaseOrderItem& item : selectedOrder().items) {
        const purchasing::ReceiveLineTexts start = purchasing::ReceiveLineTexts::startFor(item);
        // Numbers the object names from 0: the second item gets "receiveLine1", "receiveReceived1"
        // and so on.
        const QString k = QString::number(n++);
        auto* card = new QFrame(linesHost_);
        card->setObjectName(QStringLiteral("receiveLine") + k);
        setSurface(card, Surface::card);
        auto* cv = new QVBoxLayout(card);
        cv->setContentsMargins(12, 10, 12, 10);
        cv->addWidget(headingLabel(item.productName, card));
        cv->addWidget(mutedLabel(purchasing::orderedLine(item), card));
        auto* fields = new QWidget(card);
        auto* wrap = new WrapLayout(10, 8, fields);
        wrap->setContentsMargins(0, 0, 0, 0);
        LineFields f;
        // Ties the fields to their order item; lineTexts() finds them by this id and not by
        // position.
        f.lineId = item.id;
        f.received = numberField(QStringLiteral("receiveReceived") + k, start.received, 150, fields);
        f.damaged = numberField(QStringLiteral("receiveDamaged") + k, start.damaged, 150, fields);
        f.missing = numberField(QStringLiteral("receiveMissing") + k, start.missing, 150, fields);
        f.rejected = numberField(QStringLiteral("receiveRejected") + k, start.rejected, 150, fields);
        f.cost = numberField(QStringLiteral("receiveCost") + k, start.actualCost, 150, fields);
        // The three dates are plain text fields, as the numeric kind is meant for numbers. They
        // start empty, unlike the quantities and the cost.
        f.expiry = numberField(QStringLiteral("receiveExpiry") + k, {}, 180, fields, false);
        f.manufactured = numberField(QStringLiteral("receiveMfg") + k, {}, 180, fields, false);
        f.bestBefore = numberField(QStringLiteral("receiveBestBefore") + k, {}, 180, fields, false);
        // A placeholder is not part of text(), so an untouched date is read as an empty string.
        for (QLineEdit* date : {f.expiry, f.manufactured, f.bestBefore})
            date->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
        // The order of the pairs is the order in which the fields appear in the wrapping row.
        const QList<std::pair<QString, QLineEdit*>> labelled = {
            {QStringLiteral("Received"), f.received},     {QStringLiteral("Damaged"), f.damaged},
            {QStringLiteral("Missing"), f.missing},       {QStringLiteral("Rejected"), f.rejected},
            {QStringLiteral("Actual Cost"), f.cost},      {QStringLiteral("Expiry Date"), f.expiry},
            {QStringLiteral("Mfg Date"), f.manufactured}, {QStringLiteral("Best Before"), f.bestBefore}};
        for (const auto& [label, edit] : labelled) wrap->addWidget(labelledField(label, edit, fields));
        cv->addWidget(fields);
        // Sits below the wrapping row, directly in the card's column, so it can use the full width
        // of the card.
        f.reason = new QLineEdit(card);
        f.reason->setObjectName(QStringLiteral("receiveReason") + k);
        cv->addWidget(labelledField(QStringLiteral("Reason for damage / shortage / rejection"), f.reason, card));
        linesBox_->addWidget(card);
        lines_ << f;
    }
    // Another order may have more or fewer lines, so the panel must measure again. While open() is
    // still constructing the sheet there is no panel around it, hence the test.
    if (auto* panel = ModalPanel::enclosing(this)) panel->relayout();
}

// Returns the texts as typed, without converting them. An unknown id gives default texts, and if
// an id occurred twice the first line would answer for both.
purchasing::ReceiveLineTexts ReceiveSheet::lineTexts(const QString& lineId) const {
    for (const LineFields& f : lines_) {
        if (f.lineId != lineId) continue;
        purchasing::ReceiveLineTexts t;
        t.received = f.received->text();
        t.damaged = f.damaged->text();
        t.missing = f.missing->text();
        t.rejected = f.rejected->text();
        t.actualCost = f.cost->text();
        t.reason = f.reason->text();
        t.expiry = f.expiry->text();
        t.manufactured = f.manufactured->text();
        t.bestBefore = f.bestBefore->text();
        return t;
    }
    return {};
}

// Takes a snapshot of the form: the order is copied and the fields are read now, so later typing
// does not reach the result.
ReceivingInput ReceiveSheet::input() const {
    ReceivingInput in;
    in.order = selectedOrder();
    // Drafts follow the order's item order, each built from the item and the texts typed on its
    // own card.
    for (const PurchaseOrderItem& item : in.order.items)
        in.items << purchasing::receivingDraft(item, lineTexts(item.id));
    in.userName = userName_;
    in.notes = notes_->text();
    in.freight = purchasing::typedNumber(freight_->text());
    in.additionalCharges = purchasing::typedNumber(charges_->text());
    in.discount = purchasing::typedNumber(discount_->text());
    return in;
}

// Locks the picker and both buttons. The line, money and notes fields stay enabled, which does not
// affect a running write because save() has read them beforehand.
void ReceiveSheet::setSaving(bool saving) {
    saving_ = saving;
    order_->setEnabled(!saving);
    cancel_->setEnabled(!saving);
    save_->setEnabled(!saving);
    setGlyphText(save_, saving ? QStringLiteral("Saving...") : QStringLiteral("Save"),
                 saving ? "timer-sand" : "content-save");
}

// Gives false at once while an earlier save is still running; otherwise the result is that of the
// write.
bool ReceiveSheet::save() {
    if (saving_) return false;
    // Must be read before saveFromSheet() starts. The write refers to this local, which lives
    // until save() returns.
    const ReceivingInput in = input();
    return saveFromSheet(
        this, [this](bool on) { setSaving(on); }, [&] { receiving_->receivePurchaseOrder(in); },
        QStringLiteral("Stock receipt saved."));
}

// ---------------------------------------------------------------- return sheet

ReturnSheet::ReturnSheet(ReceivingViewModel* receiving, StockReceipt receipt, QString userName, QWidget* parent)
    : QWidget(parent), receiving_(receiving), receipt_(std::move(receipt)), userName_(std::move(userName)) {
    // The receipt needs at least one item, since quantityLabel() below reads the unit of the
    // selected one.
    setObjectName(QStringLiteral("returnSheet"));
    setMaximumWidth(kReturnWidth);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(12);
    v->addWidget(headingLabel(QStringLiteral("Return to Supplier"), this));
    item_ = new QComboBox;
    item_->setObjectName(QStringLiteral("returnItemPicker"));
    // Entries follow the receipt's items, so the picker's index is also the index into them.
    for (const StockReceiptItem& i : receipt_.items) item_->addItem(i.productName, i.id);
    v->addWidget(labelledField(QStringLiteral("Item"), item_, this));
    quantity_ = numberField(QStringLiteral("returnQuantity"), {}, 200, this);
    // Lifts the limits on the field's width, so that it can stretch across the sheet instead of
    // staying at 200.
    quantity_->setMinimumWidth(0);
    quantity_->setMaximumWidth(QWIDGETSIZE_MAX);
    // The caption label is kept because selectItem() rewrites it when the unit changes.
    v->addWidget(labelledField(quantityLabel(), quantity_, this, &quantityCaption_));
    reason_ = notesField(QStringLiteral("Return reason"), QStringLiteral("returnReasonField"), 2, this);
    v->addWidget(reason_);
    cancel_ = new AppButton(AppButton::Role::outlined, QStringLiteral("returnCancelButton"), QStringLiteral("Cancel"),
                            nullptr, this);
    save_ = new AppButton(AppButton::Role::filled, QStringLiteral("returnSaveButton"), QStringLiteral("Return"),
                          nullptr, this);
    v->addLayout(sheetButtons(cancel_, save_));
    connect(cancel_, &QPushButton::clicked, this, [this] { closeEnclosing(this, false); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(item_, &QComboBox::activated, this, &ReturnSheet::selectItem);
}

ModalPanel* ReturnSheet::open(QWidget* host, ReceivingViewModel* receiving, const StockReceipt& receipt,
                              const QString& userName) {
    // Without an item there is neither a unit to show nor anything to return.
    if (receipt.items.isEmpty()) return nullptr;
    return openSheet(host, new ReturnSheet(receiving, receipt, userName), QStringLiteral("returnSheetPanel"),
                     kReturnWidth + 48);
}

// For an item counted in "kg" this gives "Quantity (kg)". `selected_` must be a valid index, which
// selectItem() ensures by its range check.
QString ReturnSheet::quantityLabel() const {
    return QStringLiteral("Quantity (") + receipt_.items.at(selected_).unit + QLatin1Char(')');
}

// Ignores an index out of range and any change during a save. The typed quantity and reason stay
// as they are; the caption takes the new item's unit.
void ReturnSheet::selectItem(int index) {
    if (index < 0 || index >= receipt_.items.size() || saving_) return;
    selected_ = index;
    if (item_->currentIndex() != index) item_->setCurrentIndex(index);
    quantityCaption_->setText(quantityLabel());
}

// The quantity and reason fields stay enabled. A plain setText() is enough here, as this save
// button was created without an icon.
void ReturnSheet::setSaving(bool saving) {
    saving_ = saving;
    item_->setEnabled(!saving);
    cancel_->setEnabled(!saving);
    save_->setEnabled(!saving);
    save_->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("Return"));
}

// Works like the receive sheet's save: false while one is running, otherwise whether the write
// succeeded.
bool ReturnSheet::save() {
    if (saving_) return false;
    const double quantity = purchasing::typedNumber(quantity_->text());
    // The item and the quantity are fixed before the write starts, while the reason is read from
    // its field when the write runs.
    const StockReceiptItem item = receipt_.items.at(selected_);
    return saveFromSheet(
        this, [this](bool on) { setSaving(on); },
        [&] { receiving_->returnToSupplier(receipt_, item, quantity, reason_->text(), userName_); },
        QStringLiteral("Supplier return saved."));
}

}  // namespace qpos
