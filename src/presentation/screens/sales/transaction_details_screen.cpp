/*
 * Shows the sale selected in the sales view model as three cards, or an empty state when none is
 * selected. The constructor builds the fixed frame once; follow() then runs at the end of it and
 * on every change of the view model, throwing the cards away and building them anew. The selection
 * lives in the view model alone, and deps_.sales must be set because it is used without a check.
 * When the screen is opened for a given sale id, follow() also asks the view model to select it.
 */
#include "presentation/screens/sales/transaction_details_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "utils/app_formatters.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/sales_viewmodel.h"
#include "widgets/app_card.h"
#include "widgets/icons.h"
#include "widgets/page_scaffold.h"
#include "widgets/state_views.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace rules = sales_history_rules;

namespace {

// The label column is at least 130 wide, which lines the values up across rows; a value can be
// selected with the mouse for copying. The caller has to add the returned layout to one of its
// own, which then owns it.
QHBoxLayout* infoRow(const QString& label, const QString& value, QWidget* parent) {
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    auto* l = themedLabel(label, TextStyle::bodyMedium, 500, true, parent);
    l->setMinimumWidth(130);
    line->addWidget(l, 0, Qt::AlignTop);
    auto* v = themedLabel(value, TextStyle::bodyMedium, 700, false, parent);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(v, 1);
    return line;
}

}  // namespace

TransactionDetailsScreen::TransactionDetailsScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("transactionDetailsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageScaffold(QStringLiteral("Transaction Details"), true, this);
    outer->addWidget(page);
    print_ = new QToolButton(page);
    print_->setObjectName(QStringLiteral("transactionPrintButton"));
    print_->setProperty("iconFont", true);
    print_->setText(iconText("printer"));
    print_->setToolTip(QStringLiteral("Print Receipt"));
    print_->setAccessibleName(QStringLiteral("Print Receipt"));
    print_->setAutoRaise(true);
    print_->setFixedSize(44, 44);
    // The selection is read at the click, not when the button was made, so the receipt opened is
    // that of the sale now on screen.
    connect(print_, &QToolButton::clicked, this, [this] {
        const auto& selected = deps_.sales->selectedTransaction();
        if (selected && deps_.openRoute) deps_.openRoute(routes::receiptPreview, selected->transaction.id);
    });
    page->appBar()->actions()->addWidget(print_);

    states_ = new QStackedWidget(page);
    empty_ = new EmptyState(QStringLiteral("No transaction selected"),
                            QStringLiteral("Choose a transaction from history first."), "receipt", nullptr, states_);
    empty_->setObjectName(QStringLiteral("transactionDetailsEmpty"));
    auto* scroll = new QScrollArea(states_);
    scroll->setObjectName(QStringLiteral("transactionDetailsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Has no parent yet; setWidget() below hands it to the scroll area, which then owns it.
    content_ = new QWidget;
    cards_ = new QVBoxLayout(content_);
    cards_->setContentsMargins(16, 16, 16, 16);
    cards_->setSpacing(16);
    scroll->setWidget(content_);
    // The order matters: follow() shows the cards by index 1, so the scroll area has to be the
    // second page.
    states_->addWidget(empty_);
    states_->addWidget(scroll);
    page->body()->setContentsMargins(0, 0, 0, 0);
    page->body()->addWidget(states_, 1);
    connect(deps_.sales, &SalesViewModel::changed, this, &TransactionDetailsScreen::follow);
    follow();
}

// Safe to repeat for any number of changes, since nothing of the previous cards is kept.
void TransactionDetailsScreen::follow() {
    const auto& selected = deps_.sales->selectedTransaction();
    // asked_ is set before the request and not reset, so an id that cannot be selected does not
    // send every later change into another request. It also leaves the user's later selections
    // alone.
    if (!deps_.saleId.isEmpty() && !asked_ && (!selected || selected->transaction.id != deps_.saleId)) {
        asked_ = true;
        QPointer<TransactionDetailsScreen> self(this);
        // Put off to the next turn of the event loop: selecting can emit changed, which would call
        // follow() again while this call is still building cards from the old selection. Until
        // then the current selection, if any, is shown.
        QTimer::singleShot(0, this, [self] {
            if (self) self->deps_.sales->selectTransaction(self->deps_.saleId);
        });
    }
    print_->setEnabled(selected.has_value());
    // takeAt() gives up the item but deletes nothing, so the widget and the item are each deleted
    // here. The closing stretch has no widget, and deleting null does nothing. This runs before
    // the check for a selection, so the empty state leaves no old cards behind.
    while (QLayoutItem* item = cards_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!selected) {
        states_->setCurrentWidget(empty_);
        return;
    }
    states_->setCurrentIndex(1);
    const PosTransaction& sale = selected->transaction;

    auto* saleCard = new QWidget;
    auto* sv = new QVBoxLayout(saleCard);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(10);
    // detailRows() decides which rows appear and in what order.
    for (const auto& [label, value] : rules::detailRows(sale)) sv->addLayout(infoRow(label, value, saleCard));
    auto* card = new AppCard(saleCard, content_);
    card->setObjectName(QStringLiteral("transactionSaleCard"));
    cards_->addWidget(card);

    auto* items = new QWidget;
    auto* iv = new QVBoxLayout(items);
    iv->setContentsMargins(0, 0, 0, 0);
    iv->setSpacing(10);
    iv->addWidget(themedLabel(QStringLiteral("Items"), TextStyle::titleMedium, 700, false, items));
    for (const TransactionItem& line : selected->items) {
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(themedLabel(line.productName, TextStyle::bodyLarge, 700, false, items));
        texts->addWidget(themedLabel(rules::lineSubtitle(line), TextStyle::bodySmall, 400, true, items));
        row->addLayout(texts, 1);
        // The texts beside it take all the stretch, so the line total keeps its natural width at
        // the right edge.
        row->addWidget(themedLabel(AppFormatters::currency(line.total), TextStyle::bodyLarge, 700, false, items), 0,
                       Qt::AlignRight | Qt::AlignVCenter);
        iv->addLayout(row);
    }
    auto* itemsCard = new AppCard(items, content_);
    itemsCard->setObjectName(QStringLiteral("transactionItemsCard"));
    cards_->addWidget(itemsCard);

    auto* protect = new QWidget;
    auto* pv = new QHBoxLayout(protect);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(12);
    pv->addWidget(new IconLabel("lock", 24, protect), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        themedLabel(QStringLiteral("Protected paid transaction"), TextStyle::bodyLarge, 700, false, protect));
    // Only this text depends on isLocked; the heading above is the same for every sale.
    auto* why = themedLabel(rules::protectionText(sale.isLocked), TextStyle::bodySmall, 400, true, protect);
    why->setObjectName(QStringLiteral("transactionProtectionText"));
    texts->addWidget(why);
    pv->addLayout(texts, 1);
    auto* protectCard = new AppCard(protect, content_);
    protectCard->setObjectName(QStringLiteral("transactionProtectionCard"));
    cards_->addWidget(protectCard);
    // Takes up the spare height so that short sales keep their cards at the top; it is cleared
    // with the cards on the next call.
    cards_->addStretch(1);
}

}  // namespace qpos
