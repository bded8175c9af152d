/*
 * Shows the cart's item text and total beside a cart and a pay button, and arranges them in one
 * row or, when compact, in two. The view model's changed signal and each resize lead to refresh(),
 * which rewrites texts and enabled states and calls arrange() only when the compact state flips.
 * The bar changes nothing in the cart itself; taps leave it as the signals cartRequested and
 * checkoutRequested.
 */
#include "presentation/screens/pos/pos_mobile_checkout_bar.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "presentation/screens/pos/pos_dialog_parts.h"
#include "utils/app_formatters.h"
#include "viewmodels/checkout_dialog_rules.h"
#include "viewmodels/pos_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/surface.h"

namespace qpos {

PosMobileCheckoutBar::PosMobileCheckoutBar(PosViewModel& pos, QWidget* parent) : QWidget(parent), pos_(pos) {
    setObjectName(QStringLiteral("posMobileCheckoutBar"));
    setSurface(this, Surface::bar);
    summaryBox_ = new QWidget(this);
    auto* sv = new QVBoxLayout(summaryBox_);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(0);
    items_ = pos_ui::text({}, TextStyle::bodySmall, 600, true, summaryBox_);
    items_->setObjectName(QStringLiteral("posMobileCheckoutItems"));
    total_ = pos_ui::text({}, TextStyle::titleMedium, 800, false, summaryBox_);
    total_->setObjectName(QStringLiteral("posMobileCheckoutTotal"));
    total_->setWordWrap(false);
    sv->addWidget(items_);
    sv->addWidget(total_);
    cart_ = new AppButton(AppButton::Role::outlined, QStringLiteral("posMobileCartButton"), QString(), "cart", this);
    pay_ = new AppButton(AppButton::Role::filled, QStringLiteral("posMobilePayButton"), QString(), "cash", this);
    // Narrow buttons keep their labels with a smaller inner padding.
    for (QPushButton* b : {cart_, pay_}) setDensity(b, Density::narrow);
    connect(cart_, &QPushButton::clicked, this, &PosMobileCheckoutBar::cartRequested);
    connect(pay_, &QPushButton::clicked, this, &PosMobileCheckoutBar::checkoutRequested);
    connect(&pos_, &PosViewModel::changed, this, &PosMobileCheckoutBar::refresh);
    // arrange() comes first: it installs the initial layout and sets compact_, which refresh()
    // then compares against.
    arrange();
    refresh();
}

void PosMobileCheckoutBar::refresh() {
    const MobileCheckoutBar bar = mobileCheckoutBar(width(), static_cast<int>(pos_.cart().size()));
    items_->setText(bar.itemsText);
    total_->setText(AppFormatters::currency(pos_.total()));
    pos_ui::setButtonText(cart_, bar.cartLabel, "cart");
    pos_ui::setButtonText(pay_, bar.payLabel, "cash");
    cart_->setEnabled(bar.enabled);
    pay_->setEnabled(bar.enabled);
    // Rebuilding only on a flip keeps ordinary cart changes from replacing the layout each time.
    if (bar.compact != compact_) arrange();
}

// A widget holds one layout at a time, so the old one is deleted before the new one is created.
// The boxes and buttons survive this, being children of the bar and not of the layout.
void PosMobileCheckoutBar::arrange() {
    // Only compact is read here, so the item count is passed as 0. This relies on compact
    // following from the width alone; if it also depended on the count, refresh() could find a
    // difference every time.
    compact_ = mobileCheckoutBar(width(), 0).compact;
    delete layout_;
    const int margin = 12;
    if (compact_) {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(margin, 8, margin, 8);
        v->setSpacing(6);
        v->addWidget(summaryBox_, 0, Qt::AlignHCenter);
        items_->setAlignment(Qt::AlignHCenter);
        total_->setAlignment(Qt::AlignHCenter);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(cart_, 1);
        row->addWidget(pay_, 1);
        v->addLayout(row);
        // Lifts the limits of 116 and 132 that the one-row arrangement sets; they would otherwise
        // stay on the buttons and stop them from sharing the row's full width.
        cart_->setMaximumWidth(QWIDGETSIZE_MAX);
        pay_->setMaximumWidth(QWIDGETSIZE_MAX);
        layout_ = v;
    } else {
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(margin, 8, margin, 8);
        h->setSpacing(8);
        h->addWidget(summaryBox_, 1);
        items_->setAlignment(Qt::AlignLeft);
        total_->setAlignment(Qt::AlignLeft);
        cart_->setMaximumWidth(116);
        pay_->setMaximumWidth(132);
        h->addWidget(cart_);
        h->addWidget(pay_);
        layout_ = h;
    }
}

// A new width can change the compact state, so the bar is worked out again.
void PosMobileCheckoutBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

// The summary box is a direct child, so its geometry and the event position are in the same
// coordinates. With an empty cart the press goes to the base class.
void PosMobileCheckoutBar::mousePressEvent(QMouseEvent* event) {
    // A tap on the summary opens the cart, as the cart button does.
    if (!pos_.cart().isEmpty() && summaryBox_->geometry().contains(event->position().toPoint())) {
        emit cartRequested();
        return;
    }
    QWidget::mousePressEvent(event);
}

}  // namespace qpos
