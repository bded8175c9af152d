/*
 * Shows the current sale as a card per cart line, a summary with the promo selector and checkout
 * buttons, and a separate compact button with line count and total. User input goes to the view
 * model or to a callback in the context, and refresh() reads the whole state again and fits cards,
 * summary rows and promos to it. Cards are kept by line key and recycled, so each one acts on the
 * item it was last given. The compact button knows nothing of the view model and shows whatever
 * setCart() last received.
 */
#include "presentation/screens/pos/pos_cart_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "presentation/screens/pos/cashier_components.h"
#include "presentation/screens/pos/pos_summary_row.h"
#include "utils/app_formatters.h"
#include "viewmodels/pos_layout_rules.h"
#include "viewmodels/pos_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/elided_label.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/icons.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/product_image.h"
#include "widgets/section_card.h"
#include "widgets/state_views.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

// The cards of removed lines kept for later lines: a sale's usual count.
constexpr int kSpareCards = 8;

AppButton* qtyButton(const char* icon, const QString& tooltip, const QString& name, QWidget* parent) {
    auto* b = new AppButton(AppButton::Role::icon, name, tooltip, icon, parent);
    setDensity(b, Density::compact);
    return b;
}

QLabel* lineLabel(QWidget* parent, TextStyle style, int weight, bool muted) {
    auto* l = new QLabel(parent);
    setTextStyle(l, style, weight, muted ? TextTone::muted : TextTone::onSurface);
    // Product names and notes are data, so text that looks like markup is shown as it stands.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Leaving equal texts alone keeps a refresh from causing layout and repaint work for labels that
// did not change.
void setIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

}  // namespace

// ---- CartLineCard

CartLineCard::CartLineCard(const PosCartContext& context, bool compact, QWidget* parent)
    : QWidget(parent), context_(context), compact_(compact) {
    // Builds the widgets once, without an item; present() fills them and may do so again for
    // another line. Compact only changes sizes, spacing and whether the name wraps.
    setObjectName(QStringLiteral("cartLineCard"));
    setAttribute(Qt::WA_StyledBackground, false);
    const int gap = compact ? 8 : 12;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(gap, gap, gap, gap);
    v->setSpacing(compact ? 6 : 8);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    const int side = compact ? 34 : 42;
    image_ = new ProductImage({}, side, 12, this);
    image_->setFixedSize(side, side);
    top->addWidget(image_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    name_ = lineLabel(this, TextStyle::bodyMedium, 800, false);
    name_->setObjectName(QStringLiteral("cartLineName"));
    name_->setWordWrap(!compact);
    name_->setMaximumHeight(compact ? 20 : 40);
    details_ = lineLabel(this, TextStyle::bodySmall, 400, true);
    details_->setObjectName(QStringLiteral("cartLineDetails"));
    unitPrice_ = lineLabel(this, TextStyle::bodySmall, 600, false);
    unitPrice_->setObjectName(QStringLiteral("cartLineUnitPrice"));
    notes_ = lineLabel(this, TextStyle::bodySmall, 400, true);
    notes_->setObjectName(QStringLiteral("cartLineNotes"));
    texts->addWidget(name_);
    texts->addWidget(details_);
    texts->addWidget(unitPrice_);
    texts->addWidget(notes_);
    top->addLayout(texts, 1);
    remove_ = new AppButton(AppButton::Role::icon, QStringLiteral("cartLineRemove"), QStringLiteral("Remove"), "delete",
                            this);
    setTextTone(remove_, TextTone::error);
    setDensity(remove_, Density::compact);
    top->addWidget(remove_, 0, Qt::AlignTop);
    v->addLayout(top);

    auto* qtyRow = new QHBoxLayout;
    qtyRow->setSpacing(6);
    decrease_ = qtyButton("minus", QStringLiteral("Decrease"), QStringLiteral("cartLineDecrease"), this);
    increase_ = qtyButton("plus", QStringLiteral("Increase"), QStringLiteral("cartLineIncrease"), this);
    quantity_ = new QPushButton(this);
    quantity_->setObjectName(QStringLiteral("cartLineQuantity"));
    quantity_->setProperty("variant", AppButton::variantName(AppButton::Role::tonal));
    setDensity(quantity_, Density::compact);
    quantity_->setMinimumWidth(compact ? 52 : 72);
    quantity_->setMaximumWidth(compact ? 82 : 110);
    amount_ = new FitValueLabel({}, this);
    {
        QFont af = amount_->font();
        af.setPixelSize(15);
        af.setWeight(QFont::Black);
        amount_->setFont(af);
    }
    amount_->setObjectName(QStringLiteral("cartLineAmount"));
    qtyRow->addWidget(decrease_);
    qtyRow->addWidget(quantity_);
    qtyRow->addWidget(increase_);
    qtyRow->addWidget(amount_, 1);
    v->addLayout(qtyRow);

    discount_ = new QLineEdit(this);
    discount_->setObjectName(QStringLiteral("cartLineDiscount"));
    discount_->setPlaceholderText(QStringLiteral("Item Discount"));
    discount_->setAccessibleName(QStringLiteral("Item Discount"));
    discount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    setDensity(discount_, Density::compact);
    v->addWidget(discount_);

    // The handlers read item_ and cartIndex_ at the moment of the click, not values captured here,
    // which is what lets a card be reused for another line.
    connect(remove_, &QAbstractButton::clicked, this, [this] {
        if (context_.pos) context_.pos->removeFromCart(item_.product.id, item_.variantName);
    });
    connect(decrease_, &QAbstractButton::clicked, this, [this] {
        if (context_.pos) context_.pos->updateQuantity(item_.product, item_.variantName, item_.quantity - 1);
    });
    connect(increase_, &QAbstractButton::clicked, this, [this] {
        if (context_.pos) context_.pos->updateQuantity(item_.product, item_.variantName, item_.quantity + 1);
    });
    connect(quantity_, &QPushButton::clicked, this, [this] {
        if (context_.editQuantity) context_.editQuantity(cartIndex_);
    });
    // textEdited fires for the user's typing only, so clearTyped() can empty the field without
    // writing a discount to a line.
    connect(discount_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (context_.pos)
            context_.pos->updateItemDiscount(item_.product.id, item_.variantName, pos_rules::typedDiscount(text));
    });
    connect(discount_, &QLineEdit::returnPressed, this, [this] {
        if (context_.lineDiscountEntered) context_.lineDiscountEntered();
    });
}

// Gives the card its line and the texts drawn from it. The discount field is not written here, so
// a refresh leaves alone what the cashier is typing and where the cursor stands.
void CartLineCard::present(const CartItem& item, int cartIndex, bool highlighted) {
    const bool restyle = highlighted != highlighted_;
    item_ = item;
    cartIndex_ = cartIndex;
    highlighted_ = highlighted;
    image_->setPath(item.product.imagePath.value_or(QString()));
    setIfChanged(name_, item.product.name);
    QStringList details;
    const QStringList variantLines = item.variantDetailLines();
    if (!variantLines.isEmpty()) {
        details << QStringLiteral("Base: ") + AppFormatters::currency(item.baseUnitPrice());
        details << variantLines;
    }
    setIfChanged(details_, details.join(QLatin1Char('\n')));
    details_->setVisible(!details.isEmpty());
    setIfChanged(unitPrice_, pos_rules::unitPriceLine(item.unitPrice));
    QStringList notes;
    if (context_.pos && context_.pos->wholesaleMode()) notes << pos_rules::wholesaleLine(item.product);
    notes << pos_rules::stockLeftLine(item);
    setIfChanged(notes_, notes.join(QLatin1Char('\n')));
    const QString qty = pos_rules::cartQuantityLabel(item);
    if (quantity_->text() != qty) quantity_->setText(qty);
    // Price times quantity, for example 3 at 25.00 gives 75.00; no discount is subtracted in this
    // figure.
    amount_->setText(AppFormatters::currency(item.unitPrice * item.quantity));
    // The child widgets repaint themselves; the card's own background and outline need it only
    // when the highlight has changed.
    if (restyle) update();
}

void CartLineCard::clearTyped() {
    if (!discount_->text().isEmpty()) discount_->clear();
}

QString CartLineCard::amountText() const { return amount_->text(); }

void CartLineCard::mousePressEvent(QMouseEvent* event) {
    // Buttons and the discount field take their own presses, so this selects the line when the
    // rest of the card is pressed.
    if (event->button() == Qt::LeftButton && context_.select) context_.select(cartIndex_);
    QWidget::mousePressEvent(event);
}

void CartLineCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorTokens& t = currentTokens();
    // The inset is half of the 1.4 wide highlight pen, which keeps the whole stroke inside the
    // widget instead of being cut off at its edge.
    const QRectF r = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
    p.setBrush(highlighted_ ? withOpacity(t.primary, t.dark ? 0.16 : 0.07) : t.surface);
    p.setPen(highlighted_ ? QPen(t.primary, 1.4) : QPen(cardOutline(t), 1));
    p.drawRoundedRect(r, 12, 12);
}

// ---- PosCartSection

PosCartSection::PosCartSection(const PosCartContext& context, bool compact, bool closeAfterClear, QWidget* parent)
    : QWidget(parent), context_(context), compact_(compact), closeAfterClear_(closeAfterClear) {
    setObjectName(QStringLiteral("posCartSection"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new AccentBar(20, this));
    auto* title = new QLabel(QStringLiteral("Cart"), this);
    title->setObjectName(QStringLiteral("cartTitle"));
    setTextStyle(title, TextStyle::titleMedium, 800);
    header->addWidget(title, 1);
    menu_ = new AppButton(AppButton::Role::icon, QStringLiteral("cartActionMenu"), QStringLiteral("Cart actions"),
                          "dots-horizontal", this);
    header->addWidget(menu_);
    v->addLayout(header);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("cartLines"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lines_ = new QWidget(scroll_);
    linesLayout_ = new QVBoxLayout(lines_);
    linesLayout_->setContentsMargins(0, 0, 4, 0);
    linesLayout_->setSpacing(compact ? 8 : 12);
    // The stretch stays behind the cards, which are inserted by index in front of it and so pack
    // to the top.
    linesLayout_->addStretch(1);
    scroll_->setWidget(lines_);
    v->addWidget(scroll_, 1);
    empty_ =
        new EmptyState(QStringLiteral("Cart is empty"),
                       QStringLiteral("Tap products above to add items to the current sale."), "inbox", nullptr, this);
    empty_->setObjectName(QStringLiteral("cartEmptyState"));
    v->addWidget(empty_, 1);

    // Summary.
    auto* summary = new QFrame(this);
    summary->setObjectName(QStringLiteral("cartSummary"));
    setSurface(summary, Surface::card);
    auto* s = new QVBoxLayout(summary);
    s->setContentsMargins(14, 12, 14, 12);
    s->setSpacing(6);
    // The label is the row's key as well as its caption, so setRow() and summaryValue() must be
    // called with exactly the same text; setRow() ignores an unknown one and summaryValue()
    // answers it with an empty string.
    auto addRow = [&](const QString& label, bool emphasize = false) {
        auto* row = new SummaryRow(label, {}, emphasize, summary);
        rows_.insert(label, Row{row, row->valueLabel()});
        s->addWidget(row);
    };
    addRow(QStringLiteral("Subtotal"));
    addRow(QStringLiteral("Discounts"));
    promoRow_ = new QWidget(summary);
    auto* promoLayout = new QHBoxLayout(promoRow_);
    promoLayout->setContentsMargins(0, 2, 0, 2);
    promo_ = new GlyphComboBox(promoRow_, 24, true);
    promo_->setObjectName(QStringLiteral("promoSelector"));
    promo_->setAccessibleName(QStringLiteral("Promo"));
    promo_->setToolTip(QStringLiteral("Promo"));
    setDensity(promo_, Density::compact);
    auto* promoCaption = new QLabel(QStringLiteral("Promo"), promoRow_);
    setTextStyle(promoCaption, TextStyle::bodySmall, 600, TextTone::muted);
    promoLayout->addWidget(promoCaption);
    promoLayout->addWidget(promo_, 1);
    s->addWidget(promoRow_);
    addRow(QStringLiteral("Tax"));
    addRow(QStringLiteral("Delivery Fee"));
    addRow(QStringLiteral("Partner Markup"));
    auto* divider = new QFrame(summary);
    divider->setProperty("divider", true);
    s->addWidget(divider);
    addRow(QStringLiteral("Total"), true);
    // The layout already puts 6 between its items, so adding 12 - 6 = 6 gives a gap of 12 above
    // the checkout button.
    s->addSpacing(12 - s->spacing());
    checkout_ = new QPushButton(iconText("cash-multiple") + QStringLiteral("  Fast Checkout"), summary);
    checkout_->setObjectName(QStringLiteral("fastCheckoutButton"));
    QFont f = checkout_->font();
    f.setFamilies({iconFont(18).family(), QStringLiteral("Inter")});
    checkout_->setFont(f);
    s->addWidget(checkout_);
    payLater_ = new QPushButton(QStringLiteral("Pay Later"), summary);
    payLater_->setObjectName(QStringLiteral("payLaterButton"));
    payLater_->setProperty("variant", QStringLiteral("outlined"));
    s->addWidget(payLater_);
    v->addWidget(summary);

    connect(menu_, &QAbstractButton::clicked, this, &PosCartSection::showMenu);
    connect(checkout_, &QPushButton::clicked, this, [this] {
        if (context_.checkout) context_.checkout();
    });
    connect(payLater_, &QPushButton::clicked, this, [this] {
        if (context_.payLater) context_.payLater();
    });
    connect(promo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Filling the box in rebuildPromos() changes the index too; the flag keeps that from being
        // taken for the cashier's choice.
        if (updatingPromos_ || !context_.pos) return;
        // The "No promo" entry carries an empty id, so it matches no rule and falls through the
        // loop to the clearing below.
        const QString id = promo_->itemData(index).toString();
        for (const PromoRule& rule : shownPromos_)
            if (!id.isEmpty() && rule.id == id) {
                context_.pos->applyPromotion(rule);
                return;
            }
        // "No promo": no promotion and no order discount from one.
        if (context_.pos->activePromotion())
            context_.pos->clearPromotion();
        else
            context_.pos->setOrderDiscount(0, DiscountType::manual);
    });
    // Fills the section before anyone else calls refresh(). It has to come last because it uses
    // the widgets built above.
    refresh();
}

QList<CartLineCard*> PosCartSection::cards() const { return order_; }

QWidget* PosCartSection::emptyState() const { return empty_; }

// A hidden row answers with an empty string. isHidden() is asked rather than isVisible() because
// the latter is also false for every row while the section itself is not on screen.
QString PosCartSection::summaryValue(const QString& label) const {
    const auto it = rows_.find(label);
    if (it == rows_.end() || it->row->isHidden()) return {};
    return it->value->text();
}

// The value is written even when the row is hidden, so the text is current once the row appears.
void PosCartSection::setRow(const QString& label, bool shown, const QString& value) {
    const auto it = rows_.find(label);
    if (it == rows_.end()) return;
    it->row->setVisible(shown);
    setIfChanged(it->value, value);
}

// Brings the cards and the summary in line with the view model, and does nothing without one. Each
// line looks for its old card by key, then for a spare, and only then is a new card created. A
// line that is still in the cart thus keeps its card, and with it the typed discount text and the
// focus.
void PosCartSection::refresh() {
    PosViewModel* pos = context_.pos;
    if (!pos) return;
    const QList<CartItem>& cart = pos->cart();
    const int n = static_cast<int>(cart.size());
    const int selected = context_.selectedIndex ? context_.selectedIndex() : -1;

    // Cards by line, newest first; a card stays with its line.
    QHash<QString, CartLineCard*> kept;
    QList<CartLineCard*> order;
    order.reserve(n);
    for (int row = 0; row < n; ++row) {
        // present() gets the cart index, not the display row, since the context's select and
        // editQuantity callbacks are handed that number.
        const int index = pos_rules::cartIndexForDisplayRow(row, n);
        const CartItem& item = cart.at(index);
        const QString key = item.lineKey();
        // take() removes the entry, so what is left in byKey_ after the loop are the cards whose
        // line has gone from the cart.
        CartLineCard* card = byKey_.take(key);
        if (!card && !spare_.isEmpty()) {
            card = spare_.takeLast();
            // A spare still holds the discount text typed for its former line.
            card->clearTyped();
        }
        if (!card) card = new CartLineCard(context_, compact_, lines_);
        card->present(item, index, index == selected);
        kept.insert(key, card);
        order << card;
    }
    for (CartLineCard* gone : std::as_const(byKey_)) {
        // At most 8 cards wait as spares: emptying a cart of 10 lines with none spare hides 8 and
        // deletes 2. Deletion is deferred because the refresh may have been started by a click on
        // that very card.
        if (spare_.size() < kSpareCards) {
            gone->hide();
            spare_ << gone;
        } else {
            gone->deleteLater();
        }
    }
    byKey_ = kept;
    if (order != order_) {
        // Hidden spares stay in the layout without taking room, and moving each card to its row's
        // position pushes them back. With A, B and C laid out and B removed, C moves from 2 to 1
        // and B ends at 2.
        for (int i = 0; i < order.size(); ++i) {
            if (linesLayout_->indexOf(order.at(i)) != i) {
                linesLayout_->removeWidget(order.at(i));
                linesLayout_->insertWidget(i, order.at(i));
            }
            // A recycled card was hidden when it became a spare, so it has to be shown again.
            order.at(i)->setVisible(true);
        }
        order_ = order;
    }
    scroll_->setVisible(n > 0);
    empty_->setVisible(n == 0);

    const double fee = pos->deliveryFee();
    const double markup = pos->deliveryMarkupAmount();
    setRow(QStringLiteral("Subtotal"), true, AppFormatters::currency(pos->subtotal()));
    // Line discounts and the order discount are shown as a single figure: 5 and 10 read as 15.
    setRow(QStringLiteral("Discounts"), true, AppFormatters::currency(pos->itemDiscountTotal() + pos->orderDiscount()));
    setRow(QStringLiteral("Tax"), true, AppFormatters::currency(pos->taxAmount()));
    setRow(QStringLiteral("Delivery Fee"), fee > 0, AppFormatters::currency(fee));
    setRow(QStringLiteral("Partner Markup"), markup > 0, AppFormatters::currency(markup));
    setRow(QStringLiteral("Total"), true, AppFormatters::currency(pos->total()));
    rebuildPromos();

    const bool hasLines = n > 0;
    checkout_->setEnabled(hasLines);
    payLater_->setEnabled(hasLines);
    const bool openBills = context_.openBillsVisible && context_.openBillsVisible();
    payLater_->setVisible(openBills);
    // With an empty cart the menu stays usable as long as it can still lead to the open bills.
    menu_->setEnabled(hasLines || openBills);
}

// Offers the promotions that would take something off the present subtotal. It uses the view model
// unchecked and relies on refresh() having tested it for null.
void PosCartSection::rebuildPromos() {
    PosViewModel* pos = context_.pos;
    QList<PromoRule> kept;
    if (context_.promoEngineOn && context_.promoEngineOn() && context_.activePromos) {
        const double subtotal = pos->subtotal();
        // A rule that gives nothing at this subtotal is left out, so entries can come and go as
        // the cart changes.
        for (const PromoRule& rule : context_.activePromos())
            if (rule.isSupported() && rule.discountFor(subtotal) > 0) kept << rule;
    }
    promoRow_->setVisible(!kept.isEmpty());
    if (kept.isEmpty()) {
        shownPromos_.clear();
        return;
    }
    const double subtotal = pos->subtotal();
    const QString active = pos->activePromotion() ? pos->activePromotion()->id : QString();
    QStringList texts{QStringLiteral("No promo")};
    for (const PromoRule& rule : kept) texts << pos_rules::promoEntryText(rule.promoName, rule.discountFor(subtotal));
    QStringList current;
    for (int i = 0; i < promo_->count(); ++i) current << promo_->itemText(i);
    // clear(), addItem() and setCurrentIndex() can each emit currentIndexChanged; without the flag
    // a refresh would itself apply or clear a promotion.
    updatingPromos_ = true;
    if (current != texts) {
        promo_->clear();
        promo_->addItem(texts.first(), QString());
        for (int i = 0; i < kept.size(); ++i) promo_->addItem(texts.at(i + 1), kept.at(i).id);
    }
    // Entry 0 is "No promo", so the rule at position i is entry i + 1: the second of three rules
    // has index 2. An active promotion that is not among the kept rules leaves 0 selected.
    int selected = 0;
    for (int i = 0; i < kept.size(); ++i)
        if (!active.isEmpty() && kept.at(i).id == active) selected = i + 1;
    promo_->setCurrentIndex(selected);
    updatingPromos_ = false;
    shownPromos_ = kept;
}

// Builds a fresh menu for each opening, so the enabled states are those of this moment. popup()
// returns at once and the actions run later, hence the guarded pointer in their handlers; the menu
// deletes itself on closing.
void PosCartSection::showMenu() {
    PosViewModel* pos = context_.pos;
    if (!pos) return;
    const bool hasLines = !pos->cart().isEmpty();
    const bool openBills = context_.openBillsVisible && context_.openBillsVisible();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("cartActionMenuPopup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* clear = menu->addAction(QStringLiteral("Clear cart"));
    clear->setObjectName(QStringLiteral("clear"));
    clear->setEnabled(hasLines);
    QPointer<PosCartSection> self(this);
    connect(clear, &QAction::triggered, this, [self] {
        if (!self || !self->context_.confirmClear) return;
        // confirmClear is handed a follow-up step, which asks for closing only if the section was
        // built with closeAfterClear and still exists.
        self->context_.confirmClear(self, [self] {
            if (self && self->closeAfterClear_) emit self->closeRequested();
        });
    });
    if (openBills) {
        QAction* hold = menu->addAction(QStringLiteral("Hold / Pay Later"));
        hold->setObjectName(QStringLiteral("hold"));
        hold->setEnabled(hasLines);
        connect(hold, &QAction::triggered, this, [self] {
            if (self && self->context_.payLater) self->context_.payLater();
        });
        QAction* bills = menu->addAction(QStringLiteral("Open bills"));
        bills->setObjectName(QStringLiteral("open_bills"));
        connect(bills, &QAction::triggered, this, [self] {
            if (self && self->context_.openBills) self->context_.openBills();
        });
    }
    menu->popup(menu_->mapToGlobal(QPoint(0, menu_->height())));
}

// ---- TabletCartButton

TabletCartButton::TabletCartButton(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("tabletCartButton"));
    setCursor(Qt::PointingHandCursor);
    // Paints itself: a bare button, no sheet fill or minimum of its own.
    setBareButton(this);
    setMinimumHeight(0);
    setCart(0, 0);
}

// Stores the finished texts that sizing and painting both use. The accessible name repeats them
// because the button paints its text itself and has no caption of its own.
void TabletCartButton::setCart(int lines, double total) {
    count_ = pos_rules::cartLineCountText(lines);
    total_ = AppFormatters::currency(total);
    setAccessibleName(count_ + QStringLiteral(", ") + total_);
    update();
}

namespace {

// The frame's inset, the icon box's inset and width and the gap after it;
// the text ends 12 before the frame's right edge.
constexpr int kCartTextLeft = 3 + 10 + 34 + 10;
// Together with the 57 on the left this takes 72 of the width; the 3 in both sums is the frame's
// inset.
constexpr int kCartTextRight = 3 + 12;
constexpr int kCartButtonMinWidth = 132;
constexpr int kCartButtonMaxWidth = 280;

// The two font helpers serve measuring, eliding and painting alike, so a text is drawn in the font
// its width was measured with.
QFont cartCountFont(QFont f) {
    f.setPixelSize(12);
    return f;
}

QFont cartTotalFont(QFont f) {
    f.setPixelSize(14);
    f.setWeight(QFont::Black);
    return f;
}

}  // namespace

// The area for both text lines: in a button of 132 by 56 it starts at 57, 8 and measures 60 by 37.
// Below a width of 72 it becomes zero wide instead of negative.
QRectF TabletCartButton::textBox() const {
    const QRectF r = QRectF(rect()).adjusted(3, 2, -3, -5);
    return {double(kCartTextLeft), r.top() + 6, std::max(0.0, width() - double(kCartTextLeft + kCartTextRight)),
            r.height() - 12};
}

QString TabletCartButton::shownCount() const {
    return QFontMetricsF(cartCountFont(font())).elidedText(count_, Qt::ElideRight, textBox().width());
}

QString TabletCartButton::shownTotal() const {
    return QFontMetricsF(cartTotalFont(font())).elidedText(total_, Qt::ElideRight, textBox().width());
}

QSize TabletCartButton::sizeHint() const {
    const qreal text = std::max(QFontMetricsF(cartCountFont(font())).horizontalAdvance(count_),
                                QFontMetricsF(cartTotalFont(font())).horizontalAdvance(total_));
    // The text width is rounded up with 1 to spare, so rounding does not cause an ellipsis. A text
    // of 100.3 gives 57 + 101 + 1 + 15 = 174; one of 40 gives 113 and is raised to 132, one of 250
    // gives 323 and is held to 280, where the text is elided.
    const int wanted = kCartTextLeft + int(std::ceil(text)) + 1 + kCartTextRight;
    return {std::clamp(wanted, kCartButtonMinWidth, kCartButtonMaxWidth), 56};
}

void TabletCartButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorTokens& t = currentTokens();
    // The same inset as in textBox(), so the two must change together. The 5 at the bottom leaves
    // room for the shadow.
    const QRectF r = QRectF(rect()).adjusted(3, 2, -3, -5);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.scrim, t.dark ? 0.35 : 0.14));
    // Drawn first and 3 lower, so the frame covers all but the lower rim of the shadow, which ends
    // 2 above the widget's bottom.
    p.drawRoundedRect(r.translated(0, 3), r.height() / 2, r.height() / 2);
    p.setBrush(t.surface);
    p.setPen(QPen(cardOutline(t), 1));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // Starts at 3 + 10 = 13 and is 34 wide, so it ends at 47; the last 10 in kCartTextLeft is the
    // gap before the text at 57.
    const QRectF iconBox(r.left() + 10, r.center().y() - 17, 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.primary, 0.14));
    p.drawRoundedRect(iconBox, 10, 10);
    p.setFont(iconFont(20));
    p.setPen(t.primary);
    p.drawText(iconBox, Qt::AlignCenter, iconText("cart"));
    const QRectF box = textBox();
    p.setFont(cartCountFont(font()));
    p.setPen(t.onSurface);
    // The count takes the upper half of the box and the total the lower half.
    p.drawText(QRectF(box.left(), box.top(), box.width(), box.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
               shownCount());
    p.setFont(cartTotalFont(font()));
    p.setPen(t.primary);
    p.drawText(QRectF(box.left(), box.center().y(), box.width(), box.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
               shownTotal());
}

}  // namespace qpos
