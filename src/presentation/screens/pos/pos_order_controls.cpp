/*
 * Builds the order inputs of the counter in a band or a mobile form and keeps them in step with
 * the view model. update() stores the screen's state and condenses it, together with the current
 * order, into a Shape; a changed Shape replaces the whole content widget, an unchanged one only
 * refreshes the values in the controls that stand. Edits travel the other way, from a control's
 * signal into the view model or into the table and note strings the context points at. The search
 * field is borrowed from the screen, so it is taken out of the old content before that is deleted.
 * refreshing_ marks the time in which the controls are filled by the program, so that the
 * selectors don't report it as a choice.
 */
#include "presentation/screens/pos/pos_order_controls.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

#include "presentation/screens/pos/cashier_components.h"
#include "utils/app_formatters.h"
#include "viewmodels/pos_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/icons.h"
#include "widgets/search_field.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"
#include "widgets/literal_text.h"

namespace qpos {

namespace {

// The field has no caption beside it, so the label serves as accessible name, tooltip and
// placeholder at once. The label "Table / Bill" with the hint "Table 1 or name" gives the
// placeholder "Table / Bill – Table 1 or name"; an empty hint leaves the label alone.
QLineEdit* denseField(const QString& label, const QString& hint, const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAccessibleName(label);
    e->setToolTip(label);
    e->setPlaceholderText(hint.isEmpty() ? label : label + QStringLiteral(" \u2013 ") + hint);
    return e;
}

// Hands out one of two static lists, so the reference stays valid after the call. In each pair the
// first text is the value given to the view model and the second is the caption on the button.
const QList<std::pair<QString, QString>>& orderTypes(bool withDelivery) {
    static const QList<std::pair<QString, QString>> base{{QStringLiteral("dine_in"), QStringLiteral("Dine-in")},
                                                         {QStringLiteral("take_out"), QStringLiteral("Take-out")}};
    // Takes its first two entries from base, which must therefore be declared before it; both
    // lists keep the same values in the same order.
    static const QList<std::pair<QString, QString>> all{
        base.at(0), base.at(1), {QStringLiteral("delivery"), QStringLiteral("Delivery")}};
    return withDelivery ? all : base;
}

}  // namespace

// ---- SegmentedChoice

SegmentedChoice::SegmentedChoice(const QList<std::pair<QString, QString>>& valuesAndLabels, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    // In an exclusive group checking one button unchecks the others, and the checked button can't
    // be unchecked on its own.
    group_->setExclusive(true);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    for (int i = 0; i < valuesAndLabels.size(); ++i) {
        // The handler below captures value by copy, so it doesn't depend on the caller's list
        // living on.
        const auto& [value, label] = valuesAndLabels.at(i);
        auto* b = new QPushButton(this);
        setLiteralText(b, label);
        b->setObjectName(QStringLiteral("segment_") + value);
        b->setCheckable(true);
        setJoinedSegment(b, int(i), int(valuesAndLabels.size()));
        group_->addButton(b);
        buttons_ << std::pair{value, b};
        h->addWidget(b);
        // clicked comes from a press and not from setChecked(), so setValue() never emits chosen
        // and a refresh can't loop back into the view model. Pressing the segment that is already
        // checked does emit chosen again.
        connect(b, &QPushButton::clicked, this, [this, value] { emit chosen(value); });
    }
}

// Checking the match is what releases the old button, because the exclusive group ignores a plain
// uncheck of it. A value that matches no button therefore leaves the earlier choice standing.
void SegmentedChoice::setValue(const QString& value) {
    for (const auto& [v, b] : buttons_) b->setChecked(v == value);
}

// Empty until a first button has been checked by a press or by setValue().
QString SegmentedChoice::value() const {
    for (const auto& [v, b] : buttons_)
        if (b->isChecked()) return v;
    return {};
}

// Looks a button up by its value, not its caption; an unknown value gives null.
QPushButton* SegmentedChoice::button(const QString& value) const {
    for (const auto& [v, b] : buttons_)
        if (v == value) return b;
    return nullptr;
}

// ---- PosOrderControls

PosOrderControls::PosOrderControls(Form form, PosOrderContext context, QWidget* parent)
    : QWidget(parent), form_(form), context_(std::move(context)) {
    setObjectName(form == Form::band ? QStringLiteral("posOrderBand") : QStringLiteral("posMobileControls"));
    // The outer layout holds one child at a time, content_. It is made at the first update(), so
    // the fields are null until then.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
}

// The room inside the widget's own margins, never below 0 even when the margins are wider than the
// widget.
double PosOrderControls::bandWidth() const {
    const QMargins m = contentsMargins();
    return std::max(0, width() - m.left() - m.right());
}

// Gathers what decides which controls exist and how wide they are. A value left out of it, such as
// the discount, can change without a rebuild; a new condition in a builder needs its input here
// too, or the controls would not follow it.
PosOrderControls::Shape PosOrderControls::currentShape() const {
    Shape s;
    s.showOptions = showOptions_;
    // The mobile form is never narrow here, so its width can't cause a rebuild.
    s.narrow = form_ == Form::band && pos_rules::isNarrowBand(bandWidth());
    s.gates = gates_;
    s.embedded = embedded_;
    if (context_.pos) {
        s.orderType = context_.pos->orderType();
        // Only whether a partner is chosen counts, since that alone decides if the rider and fee
        // fields are shown.
        s.partnerChosen = context_.pos->selectedDeliveryPartner().has_value();
    }
    return s;
}

// This name hides QWidget::update() for callers holding this type; it stores state and lays out,
// it doesn't ask for a repaint.
void PosOrderControls::update(SearchField* search, bool showOptions, const pos_rules::PosGates& gates, bool embedded) {
    // Compared before search_ is overwritten. Another search field has to be placed into the
    // layout, which only a rebuild does.
    const bool newSearch = search_ != search;
    search_ = search;
    showOptions_ = showOptions;
    gates_ = gates;
    embedded_ = embedded;
    const Shape shape = currentShape();
    if (!built_ || newSearch || !(shape == shape_))
        rebuild();
    else
        refreshValues();
}

// Acts only on a band that was built before. Crossing the narrow limit changes the Shape and
// rebuilds; a resize within the same class keeps the controls and with them the cursor and typed
// text.
void PosOrderControls::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!built_ || form_ != Form::band) return;
    const Shape shape = currentShape();
    if (!(shape == shape_)) {
        rebuild();
        return;
    }
    // The open band gives the search field a fixed width computed from the band, so it has to be
    // set again; in the folded band the layout stretches the field by itself.
    if (showOptions_ && search_) search_->setFixedWidth(static_cast<int>(pos_rules::orderBandSearchWidth(bandWidth())));
}

void PosOrderControls::clearBuilt() {
    // The search field would be deleted along with the content it sits in. It is released only if
    // it is still under this content, because the other form may have taken it over meanwhile.
    if (search_ && search_->parentWidget() && content_ && content_->isAncestorOf(search_)) search_->setParent(nullptr);
    // Later: the old controls may be the sender of the change that rebuilds them.
    if (content_) {
        // Taken out of the layout and hidden at once, since deletion waits for the event loop and
        // the new content is added before that.
        layout()->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    // From here on null means "not shown", and both refreshValues() and clearOrderTexts() rely on
    // it. A pointer left set would reach into the content waiting to be deleted.
    content_ = nullptr;
    customer_ = nullptr;
    discount_ = nullptr;
    priceMode_ = nullptr;
    orderType_ = nullptr;
    table_ = nullptr;
    note_ = nullptr;
    partner_ = nullptr;
    rider_ = nullptr;
    fee_ = nullptr;
    feeChips_ = nullptr;
    more_ = nullptr;
}

void PosOrderControls::rebuild() {
    // Read before clearBuilt(), because taking the field out of its parent costs it the focus.
    const bool searchFocused = search_ && search_->hasFocus();
    clearBuilt();
    // Set before the builders run: they read shape_.partnerChosen to decide on the rider and fee
    // fields.
    shape_ = currentShape();
    built_ = true;
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    if (form_ == Form::band)
        buildBand(bandWidth());
    else
        buildMobile();
    // The builders create mostly empty controls; this fills them, including the customer list and
    // the checked segments.
    refreshValues();
    if (searchFocused && search_) search_->setFocus();
}

// Folded, the band is a single row with the search field and "More". Open, it is a wrapping row
// whose items depend on the gates, the order type and the chosen partner.
void PosOrderControls::buildBand(double width) {
    const bool narrow = pos_rules::isNarrowBand(width);
    if (!showOptions_) {
        auto* h = new QHBoxLayout(content_);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        if (search_) {
            search_->setParent(content_);
            search_->setPlaceholderText(QStringLiteral("Search / Scan Products"));
            // Undoes the fixed width the open band gave this same field; without it the stretch
            // factor would have no effect.
            search_->setMinimumWidth(0);
            search_->setMaximumWidth(QWIDGETSIZE_MAX);
            h->addWidget(search_, 1);
            // A widget given a new parent is hidden until it is shown again.
            search_->show();
        }
        more_ = new AppButton(AppButton::Role::tonal, QStringLiteral("orderMoreButton"), QStringLiteral("More"), "tune",
                              content_);
        connect(more_, &QPushButton::clicked, this, [this] {
            if (context_.setShowOptions) context_.setShowOptions(true);
        });
        h->addWidget(more_);
        return;
    }
    auto* wrap = new WrapLayout(8, 8, content_);
    wrap->setContentsMargins(0, 0, 0, 0);
    const int whole = static_cast<int>(width);
    const int half = static_cast<int>(pos_rules::orderBandHalfWidth(width));
    // Fixes an item's width by the band's class: the customer selector gets 285 in a wide band and
    // half the band in a narrow one.
    auto sized = [&](QWidget* w, int wide, int narrowWidth) {
        w->setFixedWidth(narrow ? narrowWidth : wide);
        wrap->addWidget(w);
    };
    if (search_) {
        search_->setParent(content_);
        search_->setPlaceholderText(QStringLiteral("Search / Scan"));
        search_->setFixedWidth(static_cast<int>(pos_rules::orderBandSearchWidth(width)));
        wrap->addWidget(search_);
        search_->show();
    }
    sized(makeCustomer(), 285, half);
    sized(makeDiscount(QStringLiteral("Discount")), 170, half);
    // The segmented choices aren't passed through sized(), so they keep the width their captions
    // need.
    if (gates_.wholesale) wrap->addWidget(makePriceMode());
    if (gates_.kitchen) wrap->addWidget(makeOrderType());
    const QString type = context_.pos ? context_.pos->orderType() : QString();
    if (gates_.openBills && gates_.restaurant && type == QLatin1String("dine_in"))
        sized(makeTable(QStringLiteral("Table / Bill"), QStringLiteral("Table 1 or name")), 220, half);
    // The note isn't tied to an order type, unlike the table field above, and takes the whole row
    // in a narrow band.
    if (gates_.openBills && gates_.restaurant) sized(makeNote(), 300, whole);
    // Delivery also needs the kitchen gate, because the order type selector is built under that
    // gate only.
    const bool deliveryShown = gates_.kitchen && gates_.delivery && type == QLatin1String("delivery");
    if (deliveryShown) {
        sized(makePartner(false), 220, half);
        // Choosing a first partner changes the Shape, so these two fields appear through the
        // rebuild that follows.
        if (shape_.partnerChosen) {
            sized(makeRider(QStringLiteral("Optional")), 220, half);
            // The empty hint makes makeFee() show the partner's own fee instead.
            sized(makeFee(QString()), 160, 160);
        }
    }
    if (gates_.openBills) wrap->addWidget(makeOpenBills());
    if (gates_.shortcuts) {
        auto* chip = new QLabel(iconText("keyboard") + QStringLiteral("  F2 Search  F9 Checkout"), content_);
        chip->setObjectName(QStringLiteral("shortcutHintChip"));
        chip->setToolTip(QStringLiteral("F2 Search, F6 Hold, F9 Checkout, F10 Receipt"));
        QFont f = chip->font();
        // The text mixes an icon glyph with words, so the label needs the icon font as well as
        // Inter.
        f.setFamilies({iconFont(16).family(), QStringLiteral("Inter")});
        chip->setFont(f);
        setSurface(chip, Surface::outlined);
        setTextTone(chip, TextTone::onSurface);
        chip->setContentsMargins(Spacing::md, Spacing::sm, Spacing::md, Spacing::sm);
        wrap->addWidget(chip);
    }
    auto* hide = new QPushButton(QStringLiteral("Hide Options"), content_);
    hide->setObjectName(QStringLiteral("orderHideOptionsButton"));
    hide->setProperty("variant", QStringLiteral("outlined"));
    setDensity(hide, Density::compact);
    connect(hide, &QPushButton::clicked, this, [this] {
        if (context_.setShowOptions) context_.setShowOptions(false);
    });
    wrap->addWidget(hide);
}

// Stacks the same inputs in one column and applies the same gates as the band, with captions over
// the segmented choices and a line that sums up the delivery charges.
void PosOrderControls::buildMobile() {
    auto* v = new QVBoxLayout(content_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    if (!showOptions_) {
        // The search field stays reachable (scanner, F2) while the card is folded.
        if (search_) {
            // Placed under content_ without a layout entry, so the next clearBuilt() still finds
            // and releases it.
            search_->setParent(content_);
            search_->hide();
        }
        return;
    }
    if (search_) {
        search_->setParent(content_);
        search_->setPlaceholderText(QStringLiteral("Scan barcode / SKU or search product"));
        search_->setMinimumWidth(0);
        search_->setMaximumWidth(QWIDGETSIZE_MAX);
        v->addWidget(search_);
        search_->show();
    }
    // An embedded screen has no title bar and so no action menu; the button gives that form its
    // way to the open bills.
    if (embedded_ && gates_.openBills) v->addWidget(makeOpenBills(), 0, Qt::AlignLeft);
    if (gates_.shortcuts) {
        auto* legend =
            new QLabel(QStringLiteral("F2 Search \u00b7 F6 Hold \u00b7 F9 Checkout \u00b7 F10 Receipt"), content_);
        legend->setObjectName(QStringLiteral("shortcutLegend"));
        legend->setWordWrap(true);
        setTextStyle(legend, TextStyle::bodySmall, 500, TextTone::muted);
        v->addWidget(legend);
    }
    v->addWidget(makeCustomer());
    if (gates_.wholesale) v->addWidget(captioned(QStringLiteral("Price Mode"), makePriceMode()));
    if (gates_.kitchen) v->addWidget(captioned(QStringLiteral("Order Type"), makeOrderType()));
    const QString type = context_.pos ? context_.pos->orderType() : QString();
    if (gates_.kitchen && gates_.delivery && type == QLatin1String("delivery")) {
        v->addWidget(makePartner(true));
        if (shape_.partnerChosen) {
            v->addWidget(makeRider(QStringLiteral("Optional rider / driver name")));
            const double partnerFee = context_.pos && context_.pos->selectedDeliveryPartner()
                                          ? context_.pos->selectedDeliveryPartner()->deliveryFee
                                          : 0;
            v->addWidget(makeFee(QStringLiteral("Default ") + AppFormatters::currency(partnerFee)));
            // Left without text here; refreshValues() writes the fee, markup and added amount on
            // each refresh.
            feeChips_ = new QLabel(content_);
            feeChips_->setObjectName(QStringLiteral("deliveryChips"));
            setTextStyle(feeChips_, TextStyle::bodySmall, 600, TextTone::muted);
            v->addWidget(feeChips_);
        }
    }
    if (gates_.openBills && gates_.restaurant && type == QLatin1String("dine_in"))
        v->addWidget(makeTable(QStringLiteral("Table No. / Bill Name"), QStringLiteral("Table 1 or customer name")));
    if (gates_.openBills && gates_.restaurant) v->addWidget(makeNote());
    v->addWidget(makeDiscount(QStringLiteral("Order Discount")));
}

QWidget* PosOrderControls::makeOpenBills() {
    auto* bills = new AppButton(AppButton::Role::tonal, QStringLiteral("orderOpenBillsButton"),
                                QStringLiteral("Open Bills"), "receipt", content_);
    connect(bills, &QPushButton::clicked, this, [this] {
        if (context_.openBills) context_.openBills();
    });
    return bills;
}

// Wraps a control that was already made and recorded in its member by a make function. Moving it
// into the box leaves that pointer valid, so refreshes still reach it. Left alignment keeps the
// control at its own width.
QWidget* PosOrderControls::captioned(const QString& caption, QWidget* control) {
    auto* box = new QWidget(content_);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto* label = new QLabel(caption, box);
    setTextStyle(label, TextStyle::bodySmall, 700, TextTone::muted);
    v->addWidget(label);
    control->setParent(box);
    v->addWidget(control, 0, Qt::AlignLeft);
    return box;
}

// Only stores the list and raises the revision. The selector is filled by the next
// refreshValues(), which notices that the revision it last showed is behind.
void PosOrderControls::reloadCustomers() {
    customers_ = context_.customers ? context_.customers() : QList<Customer>{};
    customersLoaded_ = true;
    ++customersRevision_;
}

QWidget* PosOrderControls::makeCustomer() {
    customer_ = new CustomerSelector(true, content_);
    // The revision never goes below 0, so -1 makes the next refresh fill this new selector even if
    // the list is unchanged.
    customersShown_ = -1;
    connect(customer_, &CustomerSelector::customerChosen, this, [this](const std::optional<Customer>& c) {
        // A choice reported while refreshValues() fills the selector isn't the cashier's and is
        // dropped.
        if (!refreshing_ && context_.pos) context_.pos->selectCustomer(c);
    });
    connect(customer_, &CustomerSelector::createRequested, this, [this] {
        if (context_.openCustomers) context_.openCustomers();
    });
    return customer_;
}

QWidget* PosOrderControls::makeDiscount(const QString& label) {
    discount_ = denseField(label, {}, QStringLiteral("orderDiscountField"), content_);
    discount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited is emitted for typing only, so clearing the field from the program doesn't write
    // a discount back. The other text fields here depend on the same rule.
    connect(discount_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (context_.pos) context_.pos->setOrderDiscount(pos_rules::typedDiscount(text));
    });
    return discount_;
}

QWidget* PosOrderControls::makePriceMode() {
    priceMode_ = new SegmentedChoice({{QStringLiteral("retail"), QStringLiteral("Retail")},
                                      {QStringLiteral("wholesale"), QStringLiteral("Wholesale")}},
                                     content_);
    priceMode_->setObjectName(QStringLiteral("priceModeChoice"));
    connect(priceMode_, &SegmentedChoice::chosen, this, [this](const QString& v) {
        // A value other than "wholesale" selects retail pricing.
        if (context_.pos) context_.pos->setWholesaleMode(v == QLatin1String("wholesale"));
    });
    return priceMode_;
}

QWidget* PosOrderControls::makeOrderType() {
    // The list is fixed when the control is made; a change of the delivery gate is part of the
    // Shape and brings a new one.
    orderType_ = new SegmentedChoice(orderTypes(gates_.delivery), content_);
    orderType_->setObjectName(QStringLiteral("orderTypeChoice"));
    connect(orderType_, &SegmentedChoice::chosen, this, &PosOrderControls::handleOrderTypeChanged);
    return orderType_;
}

QWidget* PosOrderControls::makeTable(const QString& label, const QString& hint) {
    table_ = denseField(label, hint, QStringLiteral("orderTableField"), content_);
    // Starts from the screen's string rather than an empty field, so the text survives rebuilds
    // and the switch between band and mobile form.
    if (context_.tableText) table_->setText(*context_.tableText);
    connect(table_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Stored first, because syncOrderNotes() reads the string and not the field.
        if (context_.tableText) *context_.tableText = text;
        syncOrderNotes();
    });
    return table_;
}

QWidget* PosOrderControls::makeNote() {
    note_ = denseField(QStringLiteral("Order Note"), QStringLiteral("Optional"), QStringLiteral("orderNoteField"),
                       content_);
    if (context_.noteText) note_->setText(*context_.noteText);
    // Works like the table field: the screen's string is the lasting copy and the view model
    // receives the notes composed from both texts.
    connect(note_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (context_.noteText) *context_.noteText = text;
        syncOrderNotes();
    });
    return note_;
}

QWidget* PosOrderControls::makePartner(bool mobile) {
    partner_ = new GlyphComboBox(content_, 24, true);
    partner_->setObjectName(QStringLiteral("deliveryPartnerSelector"));
    partner_->setAccessibleName(QStringLiteral("Delivery Partner"));
    partner_->setToolTip(QStringLiteral("Delivery Partner"));
    setDensity(partner_, Density::compact);
    // Row 0 stands for no partner and carries -1. A partner at list position i sits in row i + 1
    // and carries i.
    partner_->addItem(QStringLiteral("No delivery rider"), -1);
    const QList<DeliveryPartner> partners = context_.partners ? context_.partners() : QList<DeliveryPartner>{};
    for (int i = 0; i < partners.size(); ++i) {
        const DeliveryPartner& p = partners.at(i);
        const QString text = mobile ? p.name + QStringLiteral(" \u2022 ") + AppFormatters::currency(p.deliveryFee) +
                                          QStringLiteral(" \u2022 ") + AppFormatters::quantity(p.markupPercent) +
                                          QLatin1Char('%')
                                    : p.name + QStringLiteral(" - ") + AppFormatters::currency(p.deliveryFee);
        partner_->addItem(text, i);
    }
    // Connected after the rows were added, since adding the first row to an empty box already
    // changes its current index.
    connect(partner_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (refreshing_ || !context_.pos || index < 0) return;
        const int i = partner_->itemData(index).toInt();
        // The list is read afresh at the moment of choice. The range check maps -1, and a position
        // the list no longer has, to no partner.
        const QList<DeliveryPartner> list = context_.partners ? context_.partners() : QList<DeliveryPartner>{};
        if (i < 0 || i >= list.size())
            context_.pos->selectDeliveryPartner(std::nullopt);
        else
            context_.pos->selectDeliveryPartner(list.at(i));
    });
    return partner_;
}

QWidget* PosOrderControls::makeRider(const QString& hint) {
    rider_ = denseField(QStringLiteral("Rider Name"), hint, QStringLiteral("riderNameField"), content_);
    connect(rider_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (context_.pos) context_.pos->setRiderName(text);
    });
    return rider_;
}

QWidget* PosOrderControls::makeFee(const QString& hint) {
    QString shownHint = hint;
    // Without a hint of its own the field shows the partner's fee as placeholder, the amount that
    // stands while nothing is typed.
    if (shownHint.isEmpty() && context_.pos && context_.pos->selectedDeliveryPartner())
        shownHint = AppFormatters::currency(context_.pos->selectedDeliveryPartner()->deliveryFee);
    fee_ = denseField(QStringLiteral("Delivery Fee"), shownHint, QStringLiteral("deliveryFeeField"), content_);
    fee_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(fee_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Typing sets an override on top of the partner's fee; it is not written to the partner.
        if (context_.pos) context_.pos->setDeliveryFeeOverride(pos_rules::typedDeliveryFee(text));
    });
    return fee_;
}

// Copies the view model into the controls that exist. The text fields are emptied only when their
// content reads as a real value the model has dropped: a discount text that reads as 0 stays, so
// typing can go on from there.
void PosOrderControls::refreshValues() {
    PosViewModel* pos = context_.pos;
    if (!pos) return;
    // The only early return lies before this line, so the flag is cleared again on each path that
    // sets it.
    refreshing_ = true;
    if (customer_) {
        // The list is read when the controls are built or shown again, not on every cart change.
        if (!customersLoaded_) reloadCustomers();
        const QString selectedId = pos->selectedCustomer() ? pos->selectedCustomer()->id : QString();
        // Refilled when the list was read again or another customer is selected. After the first
        // load the revision is 1 and the shown one -1, so the selector is filled; a later cart
        // change finds both equal and skips it.
        if (customersShown_ != customersRevision_ || selectedShown_ != selectedId) {
            customer_->setCustomers(customers_, pos->selectedCustomer());
            customersShown_ = customersRevision_;
            selectedShown_ = selectedId;
        }
    }
    // The discount, rider and fee fields are never refilled from the view
    // model, but a value it no longer holds (the cart was cleared, a sale
    // stored) leaves its field empty: nothing of the last order shows.
    if (discount_ && pos->orderDiscount() == 0 && pos_rules::typedDiscount(discount_->text()) > 0) discount_->clear();
    // A field holding nothing but blanks counts as empty and is left alone.
    if (rider_ && pos->riderName().isEmpty() && !rider_->text().trimmed().isEmpty()) rider_->clear();
    // Without an override in the model the field is cleared only if its text reads as a fee of 0
    // or more, so an entry that can't be read yet isn't wiped while typing.
    if (fee_ && !pos->deliveryFeeOverride())
        if (const auto typed = pos_rules::typedDeliveryFee(fee_->text()); typed && *typed >= 0) fee_->clear();
    if (priceMode_) priceMode_->setValue(pos->wholesaleMode() ? QStringLiteral("wholesale") : QStringLiteral("retail"));
    if (orderType_) orderType_->setValue(pos->orderType());
    // Compared first, because setText() moves the cursor to the end and would disturb typing in
    // the middle of the text.
    if (table_ && context_.tableText && table_->text() != *context_.tableText) table_->setText(*context_.tableText);
    if (partner_) {
        // Partners are matched by value: the one at list position 1 selects row 2. A chosen
        // partner that is not in the list shows row 0, and the flag keeps that from clearing the
        // choice in the view model.
        int index = 0;
        if (const auto& chosen = pos->selectedDeliveryPartner()) {
            const QList<DeliveryPartner> list = context_.partners ? context_.partners() : QList<DeliveryPartner>{};
            for (int i = 0; i < list.size(); ++i)
                if (list.at(i) == *chosen) index = i + 1;
        }
        partner_->setCurrentIndex(index);
    }
    if (feeChips_) {
        const auto& partner = pos->selectedDeliveryPartner();
        const double markup = partner ? partner->markupPercent : 0;
        feeChips_->setText(QStringLiteral("Fee ") + AppFormatters::currency(pos->deliveryFee()) +
                           QStringLiteral("   Markup ") + AppFormatters::quantity(markup) + QStringLiteral("%   Add ") +
                           AppFormatters::currency(pos->deliveryMarkupAmount()));
    }
    refreshing_ = false;
}

// Runs through the fields of the current build and skips those not shown. Clearing emits no
// textEdited, so neither the view model nor the screen's strings change; the caller empties the
// strings itself.
void PosOrderControls::clearOrderTexts() {
    refreshing_ = true;
    for (QLineEdit* field : {table_, note_, discount_, rider_, fee_})
        if (field) field->clear();
    refreshing_ = false;
}

// Composes the notes from the order type and both stored texts, so it works even while the fields
// aren't built. A missing string counts as empty.
void PosOrderControls::syncOrderNotes() {
    if (!context_.pos) return;
    context_.pos->setNotes(pos_rules::orderNotes(context_.pos->orderType(),
                                                 context_.tableText ? *context_.tableText : QString(),
                                                 context_.noteText ? *context_.noteText : QString()));
}

void PosOrderControls::handleOrderTypeChanged(const QString& type) {
    if (!context_.pos) return;
    // The type goes in first. If that leads to a rebuild, table_ is already null for a type
    // without a table field, hence the check further down.
    context_.pos->setOrderType(type);
    // A table belongs to dine-in orders only, so leaving that type drops its text; otherwise it
    // would come back with the next dine-in choice.
    if (type != QLatin1String("dine_in") && context_.tableText && !context_.tableText->isEmpty()) {
        context_.tableText->clear();
        if (table_) table_->clear();
    }
    // Last, so the notes are composed with the new type and the cleared table.
    syncOrderNotes();
}

}  // namespace qpos
