/*
 * Lays out the receiving page once and keeps it in step with the receiving view model. The
 * constructor creates the widgets and hands rebuild() to the page, which runs it when the view
 * model changes; rebuild() then writes the metrics, the ready count and the receipt cards. A click
 * on a card button comes back as a row number, which is looked up in the view model's receipts, so
 * cards and receipts must keep the same order. The receive and return sheets are opened over the
 * window and given the same view model to save through.
 */
#include "presentation/screens/purchasing/receiving_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/inventory/inventory_center_nav.h"
#include "presentation/screens/purchasing/receiving_sheets.h"
#include "utils/app_formatters.h"
#include "viewmodels/receiving_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/search_field.h"
#include "widgets/state_views.h"

namespace qpos {

namespace {
// Shown as a message and also compared with the bar's text in openReceiveSheet(), so both uses
// must share this one constant.
const QString kNothingToReceive = QStringLiteral("No approved purchase orders ready for receiving.");
}

// `deps.receiving` must be set although the struct defaults it to null: the search, the card
// buttons and rebuild() use it without a check.
ReceivingScreen::ReceivingScreen(Dependencies deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("receivingScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new PurchasingPage(QStringLiteral("Receiving"), QStringLiteral("receiving"), this);
    outer->addWidget(page_);
    // The sections are parented to the widget that holds the content layout, so they belong to the
    // page's body and not to the screen itself.
    QWidget* body = page_->content()->parentWidget();
    nav_ = new InventoryCenterNav(InventoryCenterSection::receiving, nullptr, deps_.openRoute, body);
    page_->content()->addWidget(nav_);

    // The order is fixed: rebuild() sets these cards by position, 0 for receipts up to 4 for
    // returned.
    metrics_ = {new KpiCard(QStringLiteral("Receipts"), QStringLiteral("0"), "receipt"),
                new KpiCard(QStringLiteral("Partial POs"), QStringLiteral("0"), "clipboard-alert"),
                new KpiCard(QStringLiteral("Received Value"), AppFormatters::currency(0), "cash-multiple"),
                new KpiCard(QStringLiteral("Damaged/Rejected"), QStringLiteral("0"), "alert-outline"),
                new KpiCard(QStringLiteral("Returned"), QStringLiteral("0"), "undo")};
    page_->content()->addWidget(metricRow(metrics_, 150, body));

    auto* panel = new QWidget(body);
    auto* ph = new QHBoxLayout(panel);
    ph->setContentsMargins(0, 0, 0, 0);
    auto* icon = new IconLabel("truck-delivery", 28, panel);
    ph->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->addWidget(headingLabel(QStringLiteral("Ready to Receive"), panel));
    ready_ = mutedLabel({}, panel);
    ready_->setObjectName(QStringLiteral("receivingReadyLabel"));
    texts->addWidget(ready_);
    ph->addLayout(texts, 1);
    receive_ = new AppButton(AppButton::Role::filled, QStringLiteral("receivingReceiveButton"),
                             QStringLiteral("Receive"), "plus", panel);
    ph->addWidget(receive_);
    page_->content()->addWidget(new AppCard(panel, body));

    search_ = new SearchField(QStringLiteral("Search receipts, PO, supplier"), body);
    search_->setObjectName(QStringLiteral("receivingSearchField"));
    page_->content()->addWidget(search_);
    empty_ =
        new EmptyState(QStringLiteral("No stock receipts yet"),
                       QStringLiteral("Approved purchase orders can be received here when supplier deliveries arrive."),
                       "receipt", nullptr, body);
    empty_->setObjectName(QStringLiteral("receivingEmptyState"));
    list_ = new RecordCardList(QStringLiteral("receiptList"), body);
    page_->content()->addWidget(empty_);
    page_->content()->addWidget(list_);
    // Leaves room under the last card, since the floating button rests on the page's bottom-right
    // corner. The stretch after it takes the spare height of a short page, so the sections stay at
    // the top.
    page_->content()->addSpacing(80);
    page_->content()->addStretch(1);

    QPushButton* floating = page_->addFloatingButton(QStringLiteral("receivingReceiveStockButton"),
                                                     QStringLiteral("Receive Stock"), "plus");
    connect(floating, &QPushButton::clicked, this, &ReceivingScreen::openReceiveSheet);
    connect(receive_, &QPushButton::clicked, this, &ReceivingScreen::openReceiveSheet);
    connect(search_, &QLineEdit::textChanged, deps_.receiving, &ReceivingViewModel::setSearch);
    connect(list_, &RecordCardList::buttonClicked, this, [this](int row, int id) {
        // The row refers to the cards as last built, while the lookup uses the view model's
        // current receipts, so a row beyond their end is dropped.
        if (row < 0 || row >= deps_.receiving->receipts().size()) return;
        // A copy, so the receipt being previewed or returned does not depend on the view model's
        // list staying unchanged.
        const StockReceipt receipt = deps_.receiving->receipts().at(row);
        // Any id other than previewButton opens the return sheet; a third button would need its
        // own branch.
        if (id == previewButton)
            showPreview(receipt);
        else
            openReturnSheet(receipt);
    });
    search_->setText(deps_.receiving->search());
    // Comes last because rebuild() uses the metrics, labels, list and empty state created above.
    page_->follow(deps_.receiving, [this] { rebuild(); });
}

// Card n is built from receipt n, which is what lets a clicked row find its receipt again. The
// cards are replaced as a whole, not updated one by one.
void ReceivingScreen::rebuild() {
    const ReceivingViewModel& vm = *deps_.receiving;
    const ReceivingSummary& s = vm.summary();
    metrics_[0]->setValue(QString::number(s.receipts));
    metrics_[1]->setValue(QString::number(s.partiallyReceivedOrders));
    metrics_[2]->setValue(AppFormatters::currency(s.receivedValue));
    metrics_[3]->setValue(AppFormatters::quantity(s.damagedRejectedQty));
    metrics_[4]->setValue(AppFormatters::quantity(s.returnedQty));
    const int ready = int(vm.receivablePurchaseOrders().size());
    ready_->setText(QString::number(ready) + QStringLiteral(" approved purchase order(s) available"));
    // The floating button is not disabled here, which is why openReceiveSheet() tests for an empty
    // list itself.
    receive_->setEnabled(ready > 0);
    QList<RecordCard> cards;
    cards.reserve(vm.receipts().size());
    for (const StockReceipt& r : vm.receipts()) {
        RecordCard card;
        card.title = r.receiptNumber;
        card.chip = StockReceiptStatus::label(r.status);
        // With two items the third line reads "2 item(s) | ", the formatted cost, then " |
        // Received by " and the name.
        card.lines = {QStringLiteral("PO: ") + r.poNumber, r.supplierName,
                      QString::number(r.items.size()) + QStringLiteral(" item(s) | ") +
                          AppFormatters::currency(r.totalReceivedCost) + QStringLiteral(" | Received by ") +
                          r.receivedBy};
        // A receipt without items gets a disabled "Return", matching ReturnSheet::open(), which
        // gives null for it.
        card.buttons = {CardButton{previewButton, QStringLiteral("Preview"), "printer", true},
                        CardButton{returnButton, QStringLiteral("Return"), "undo", !r.items.isEmpty()}};
        cards << card;
    }
    list_->setCards(std::move(cards));
    empty_->setVisible(vm.receipts().isEmpty());
    list_->setVisible(!vm.receipts().isEmpty());
}

ModalPanel* ReceivingScreen::openReceiveSheet() {
    if (deps_.receiving->receivablePurchaseOrders().isEmpty()) {
        // Another message gives way; the same one showing already stays up.
        QWidget* bar = AppMessenger::currentBar();
        if (bar && AppMessenger::barText(bar) != kNothingToReceive) bar->hide();
        AppMessenger::showMessage(kNothingToReceive);
        return nullptr;
    }
    // The sheet keeps its own list of the orders as they are at this moment, so a later reload
    // does not shift the picker's indexes.
    return ReceiveSheet::open(window(), deps_.receiving, deps_.receiving->receivablePurchaseOrders(),
                              deps_.user.nameOrSystem());
}

// Null when the receipt has no items. The user's name is read now and stays fixed for the life of
// the sheet.
ModalPanel* ReceivingScreen::openReturnSheet(const StockReceipt& receipt) {
    return ReturnSheet::open(window(), deps_.receiving, receipt, deps_.user.nameOrSystem());
}

ModalPanel* ReceivingScreen::showPreview(const StockReceipt& receipt) {
    // Runs from a button's slot, and Qt does not support exceptions passing through its signal
    // handling, so an error ends here as a message and a null result.
    try {
        return showTextPreview(window(), QStringLiteral("receiptPreview"), QStringLiteral("Stock Receipt Preview"),
                               deps_.receiving->printable(receipt), 520);
    } catch (const std::exception& e) {
        AppMessenger::showMessage(failureText(e), true);
        return nullptr;
    }
}

}  // namespace qpos
