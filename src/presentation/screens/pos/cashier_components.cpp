/*
 * Supplies the widgets of the cashier screen: status pills in a scrolling strip, the cart's frame,
 * payment chips and the customer drop-down. The pills paint themselves and look up their colour at
 * each paint, so a theme switch needs only a repaint. The strip pushes new states into its pills
 * by their position in the list and passes the shift pill's request on as its own signal. The
 * customer drop-down keeps its own copy of the list, and a flag tells a rebuild of that list from
 * a choice by the cashier.
 */
#include "presentation/screens/pos/cashier_components.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "widgets/app_button.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/icons.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

// Used both to measure the label in sizeHint() and to paint it; with two different fonts the text
// could be cut off.
QFont pillFont() {
    QFont f;
    f.setPixelSize(textSize(TextStyle::bodySmall));
    f.setWeight(QFont::Bold);
    return f;
}

// The icon size, gap and padding are shared by sizeHint() and paintEvent(), which must agree on
// where the label starts.
constexpr int kPillIcon = 15;
constexpr int kPillGap = 6;
constexpr int kPillPadX = 10;
constexpr int kPillHeight = 28;

}  // namespace

// ---- StatusItem

StatusItem::StatusItem(const char* icon, const QString& label, StatusTone tone, QWidget* parent) : QWidget(parent) {
    // Presses go to whatever lies beneath the pill; a subclass that wants them has to switch this
    // off again.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    onThemeChanged(this, [this](bool) { update(); });
    set(icon, label, tone);
}

// The width depends on the label, so the layout is told as well as the painter. Without
// updateGeometry() a longer label would be squeezed into the old width.
void StatusItem::set(const char* icon, const QString& label, StatusTone tone) {
    glyph_ = iconText(icon);
    label_ = label;
    tone_ = tone;
    setAccessibleName(label);
    updateGeometry();
    update();
}

QColor StatusItem::color() const { return AppTheme::statusColor(currentTokens(), tone_); }

// Padding on both sides, icon, gap and text: a label 60 px wide gives 20 + 15 + 6 + 60 = 101.
QSize StatusItem::sizeHint() const {
    const int text = QFontMetrics(pillFont()).horizontalAdvance(label_);
    return {kPillPadX * 2 + kPillIcon + kPillGap + text, kPillHeight};
}

void StatusItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the 1 px outline falls on whole pixels and is not cut at the
    // edge. At a height of 28 the rectangle is 27 high and the radius 13.5, which makes the ends
    // half circles.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor c = color();
    p.setPen(QPen(withOpacity(c, 0.25), 1));
    p.setBrush(withOpacity(c, 0.10));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(c);
    p.setFont(iconFont(kPillIcon));
    const QRectF iconBox(kPillPadX, 0, kPillIcon, height());
    p.drawText(iconBox, Qt::AlignCenter, glyph_);
    p.setFont(pillFont());
    // The icon box spans x 10 to 25, so the label starts at 31. The text rectangle reaches past
    // the right edge, but painting is clipped to the widget.
    p.drawText(QRectF(iconBox.right() + kPillGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

// ---- ShiftStatusBadge

ShiftStatusBadge::ShiftStatusBadge(bool isOpen, QWidget* parent)
    : StatusItem("lock-open", {}, CashierColors::goodTone, parent) {
    setObjectName(QStringLiteral("shiftStatusBadge"));
    // The other pills let the pointer through; this one is a button while
    // closed, so the window must hand it its presses.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setOpen(isOpen);
}

// Switches everything that depends on the state at once: pill, cursor, focus, tooltip and
// description. While closed only Tab brings the focus here, so a click does not take it from
// another field.
void ShiftStatusBadge::setOpen(bool isOpen) {
    open_ = isOpen;
    if (isOpen)
        set("lock-open", QStringLiteral("Shift Open"), CashierColors::goodTone);
    else
        set("lock", QStringLiteral("Shift Closed"), CashierColors::attentionTone);
    setCursor(isOpen ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setFocusPolicy(isOpen ? Qt::NoFocus : Qt::TabFocus);
    setToolTip(isOpen ? QString() : QStringLiteral("Open Cashier Shift"));
    setAccessibleDescription(isOpen ? QString() : QStringLiteral("Opens the cashier shift"));
}

void ShiftStatusBadge::mousePressEvent(QMouseEvent* event) {
    // Taken while closed, so that the release that follows comes here.
    if (!open_ && event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    // An open shift or another button gets the default handling, which ignores the press and lets
    // it go on to the parent.
    StatusItem::mousePressEvent(event);
}

// Asks only if the left button is let go inside the pill, so a press can be called off by dragging
// away.
void ShiftStatusBadge::mouseReleaseEvent(QMouseEvent* event) {
    StatusItem::mouseReleaseEvent(event);
    if (!open_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit openRequested();
}

// Key_Return is the main key and Key_Enter the one on the keypad. A handled key stops here and
// does not go on to the parent.
void ShiftStatusBadge::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (!open_ && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        emit openRequested();
        return;
    }
    StatusItem::keyPressEvent(event);
}

// ---- CashierStatusBar

CashierStatusBar::CashierStatusBar(bool isShiftOpen, bool isSynced, bool isPrinterReady, QWidget* parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("cashierStatusBar"));
    // The strip keeps no focus of its own: a click on it leaves the keys
    // where they were (the scanner's field).
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row grows with the viewport but is not pressed below its minimum size; what is left over
    // can be scrolled although no bars are shown.
    setWidgetResizable(true);
    // Has no parent at first; setWidget() below hands it to the scroll area, which then owns it
    // and the pills in it.
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* shift = new ShiftStatusBadge(isShiftOpen, row);
    connect(shift, &ShiftStatusBadge::openRequested, this, &CashierStatusBar::openShiftRequested);
    // The order of the list is fixed: shift, device, sync, printer. setState() addresses the pills
    // by these positions and casts the first one to ShiftStatusBadge.
    items_ << shift;
    items_ << new StatusItem("cellphone-link", QStringLiteral("Device Ready"), CashierColors::goodTone, row);
    items_ << new StatusItem("cloud-check", {}, CashierColors::goodTone, row);
    items_ << new StatusItem("printer", {}, CashierColors::goodTone, row);
    items_.at(1)->setObjectName(QStringLiteral("statusDevice"));
    items_.at(2)->setObjectName(QStringLiteral("statusSync"));
    items_.at(3)->setObjectName(QStringLiteral("statusPrinter"));
    for (StatusItem* item : items_) h->addWidget(item);
    // Without a shift nothing can be sold: said beside the pills.
    shiftHint_ = new QLabel(QStringLiteral("Open a shift before the first sale: click Shift Closed."), row);
    shiftHint_->setObjectName(QStringLiteral("statusShiftHint"));
    setTextTone(shiftHint_, TextTone::muted);
    h->addWidget(shiftHint_);
    h->addStretch(1);
    setWidget(row);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kPillHeight + 2);
    // Fills in the labels of the sync and printer pills, which were created empty.
    setState(isShiftOpen, isSynced, isPrinterReady);
}

// Safe to repeat with the same values, since each call sets the full state. The device pill is not
// touched and keeps its first label.
void CashierStatusBar::setState(bool isShiftOpen, bool isSynced, bool isPrinterReady) {
    static_cast<ShiftStatusBadge*>(items_.at(0))->setOpen(isShiftOpen);
    shiftHint_->setVisible(!isShiftOpen);
    if (isSynced)
        items_.at(2)->set("cloud-check", QStringLiteral("Synced"), CashierColors::goodTone);
    else
        items_.at(2)->set("cloud-outline-off", QStringLiteral("Offline"), CashierColors::attentionTone);
    items_.at(3)->set("printer", isPrinterReady ? QStringLiteral("Printer Ready") : QStringLiteral("Printer Setup"),
                      isPrinterReady ? CashierColors::goodTone : CashierColors::attentionTone);
}

// Asks the row each time, so the width follows the pills' current labels; the height repeats the
// fixed height set in the constructor.
QSize CashierStatusBar::sizeHint() const { return {widget()->sizeHint().width(), kPillHeight + 2}; }

// ---- CartPanel

CartPanel::CartPanel(QWidget* child, QWidget* parent) : SurfaceFrame(parent), child_(child) {
    setObjectName(QStringLiteral("cartPanel"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    if (child_) v->addWidget(child_);
    // Called here because the override of currentDecoration() takes effect only once the base
    // class is constructed.
    refreshDecoration();
}

// Built from dark_ on each call and not stored, so the frame follows the theme.
CardDecoration CartPanel::currentDecoration() const {
    const ColorTokens& t = AppTheme::tokens(dark_);
    CardDecoration d;
    d.radius = Radius::md;
    d.fill = t.surface;
    d.border = cardOutline(t);
    d.borderWidth = 1;
    d.shadow = AppShadows::small(t.dark);
    return d;
}

// ---- PaymentMethodCard

PaymentMethodCard::PaymentMethodCard(const QString& label, const char* icon, bool selected, std::function<void()> onTap,
                                     QWidget* parent)
    : QPushButton(parent), selected_(selected) {
    setObjectName(QStringLiteral("paymentMethodCard"));
    setText(iconText(icon) + QStringLiteral("  ") + label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // An empty function means there is nothing to do on a tap, so the chip is disabled and no
    // connection is made.
    setEnabled(static_cast<bool>(onTap));
    if (onTap) connect(this, &QPushButton::clicked, this, [onTap] { onTap(); });
    setProperty("variant", QStringLiteral("outlined"));
    setChoiceButton(this);
    setChoiceSelected(this, selected_);
    QFont f = font();
    // The icon font comes first for the glyph at the start of the text; characters it lacks fall
    // back to Inter.
    f.setFamilies({iconFont(18).family(), QStringLiteral("Inter")});
    setFont(f);
}

// Changes the look only. A tap does not select the chip by itself: the owner must call this.
void PaymentMethodCard::setSelectedState(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    setChoiceSelected(this, selected_);
}

// ---- CustomerSelector

CustomerSelector::CustomerSelector(bool dense, QWidget* parent)
    : QWidget(parent),
      combo_(new GlyphComboBox(this, 24, true)),
      create_(new AppButton(AppButton::Role::icon, QStringLiteral("customerSelectorCreate"),
                            QStringLiteral("Create customer"), "account-plus", this)) {
    setObjectName(QStringLiteral("customerSelector"));
    combo_->setObjectName(QStringLiteral("customerSelectorCombo"));
    combo_->setAccessibleName(QStringLiteral("Customer"));
    combo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    combo_->setToolTip(QStringLiteral("Customer"));
    if (dense) {
        setDensity(combo_, Density::compact);
        setDensity(create_, Density::compact);
    }
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(combo_, 1);
    h->addWidget(create_);
    // Puts the walk-in entry in place before the signal is connected, so construction reports no
    // choice.
    setCustomers({}, std::nullopt);
    connect(combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // currentIndexChanged also fires when code changes the index, so a rebuild is skipped
        // here, as is the -1 of an empty box.
        if (updating_ || index < 0) return;
        if (index == 0) {
            emit customerChosen(std::nullopt);
            return;
        }
        // The row holds only the id; the full customer is looked up in customers_, where the first
        // match is reported.
        const QString id = combo_->itemData(index).toString();
        for (const Customer& c : customers_)
            if (c.id == id) {
                emit customerChosen(c);
                return;
            }
    });
    connect(create_, &QAbstractButton::clicked, this, &CustomerSelector::createRequested);
}

// Replaces the list and the selection without emitting customerChosen. A selected customer that is
// not listed goes in front, so the box can still show it.
void CustomerSelector::setCustomers(const QList<Customer>& customers, const std::optional<Customer>& selected) {
    updating_ = true;
    customers_ = customers;
    if (selected &&
        std::none_of(customers_.begin(), customers_.end(), [&](const Customer& c) { return c.id == selected->id; }))
        customers_.prepend(*selected);
    combo_->clear();
    combo_->addItem(QStringLiteral("Walk-in Customer"), QString());
    int current = 0;
    for (const Customer& c : customers_) {
        combo_->addItem(c.name, c.id);
        // The index counts the walk-in row: with A and B listed and C selected but unlisted, the
        // rows are walk-in, C, A, B, and C gets 2 - 1 = 1. Without a selection it stays 0.
        if (selected && c.id == selected->id) current = combo_->count() - 1;
    }
    combo_->setCurrentIndex(current);
    updating_ = false;
}

}  // namespace qpos
