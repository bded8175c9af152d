/*
 * Shows the purchase orders of a view model as cards and turns clicks on their buttons into
 * changes of those orders. The constructor builds the widgets once; after that, each change the
 * loaded view model reports makes the page call rebuild, which takes the figures and cards afresh
 * from the view model. The filters go to the view model too, so the cards change only through that
 * same path. A click comes back as a row and an action number, is turned into an order id, and
 * runAction checks it again before it changes the order or opens a panel.
 */
#include "presentation/screens/purchasing/purchase_orders_screen.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/purchasing/purchase_order_editor.h"
#include "utils/app_formatters.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/modal_panel.h"
#include "widgets/search_field.h"
#include "widgets/state_views.h"

namespace qpos {

using purchasing::PoAction;

// The order of the steps matters: follow, near the end, calls rebuild at once when the view model
// has already loaded, so the metrics, the list and the empty state must exist by then.
PurchaseOrdersScreen::PurchaseOrdersScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("purchaseOrdersScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new PurchasingPage(QStringLiteral("Purchase Orders"), QStringLiteral("purchaseOrders"), this);
    outer->addWidget(page_);
    QWidget* body = page_->content()->parentWidget();

    // The cards start without a parent; metricRow adopts them. Their positions are fixed, since
    // rebuild sets the values by index, 0 for the total up to 4 for the value.
    metrics_ = {new KpiCard(QStringLiteral("Total PO"), QStringLiteral("0"), "clipboard-text"),
                new KpiCard(QStringLiteral("Pending"), QStringLiteral("0"), "timer-sand"),
                new KpiCard(QStringLiteral("Approved"), QStringLiteral("0"), "check-circle-outline"),
                new KpiCard(QStringLiteral("Open PO"), QStringLiteral("0"), "folder"),
                new KpiCard(QStringLiteral("PO Value"), AppFormatters::currency(0), "cash-multiple")};
    page_->content()->addWidget(metricRow(metrics_, 140, body));

    auto* filter = new QWidget(body);
    auto* fv = new QVBoxLayout(filter);
    fv->setContentsMargins(0, 0, 0, 0);
    search_ = new SearchField(QStringLiteral("Search PO number, supplier, contact, phone"), filter);
    search_->setObjectName(QStringLiteral("poSearchField"));
    fv->addWidget(search_);
    fv->addWidget(mutedLabel(QStringLiteral("Status"), filter));
    status_ = new QComboBox(filter);
    status_->setObjectName(QStringLiteral("poStatusFilter"));
    status_->addItem(QStringLiteral("All Statuses"), QString());
    for (const QString& s : PurchaseOrderStatus::values()) status_->addItem(PurchaseOrderStatus::label(s), s);
    fv->addWidget(status_);
    page_->content()->addWidget(new AppCard(filter, body));

    empty_ = new EmptyState(QStringLiteral("No purchase orders yet"),
                            QStringLiteral("Create a draft PO to prepare supplier ordering and receiving."),
                            "clipboard-text", nullptr, body);
    empty_->setObjectName(QStringLiteral("poEmptyState"));
    list_ = new RecordCardList(QStringLiteral("poList"), body);
    page_->content()->addWidget(empty_);
    page_->content()->addWidget(list_);
    page_->content()->addSpacing(80);  // the floating button never covers the last card
    page_->content()->addStretch(1);

    QPushButton* add = page_->addFloatingButton(QStringLiteral("poNewButton"), QStringLiteral("New PO"), "plus");
    connect(add, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    connect(search_, &QLineEdit::textChanged, deps_.orders, &PurchaseOrderViewModel::setSearch);
    // The activated signal comes only from the user's choice, so setting the index below does not
    // write the filter back.
    connect(status_, &QComboBox::activated, this,
            [this](int index) { deps_.orders->setStatus(status_->itemData(index).toString()); });
    // The row is an index into the list the cards were made from. It is checked against the
    // present size and exchanged for the order's id, because runAction looks orders up by id.
    connect(list_, &RecordCardList::buttonClicked, this, [this](int row, int id) {
        if (row >= 0 && row < deps_.orders->orders().size())
            runAction(deps_.orders->orders().at(row).id, static_cast<PoAction>(id));
    });
    // The kept filters show as they are.
    search_->setText(deps_.orders->search());
    // A status that is not in the box gives -1 from findData, which becomes 0, the "All Statuses"
    // entry.
    status_->setCurrentIndex(qMax(0, status_->findData(deps_.orders->status())));
    page_->follow(deps_.orders, [this] { rebuild(); });
    // The editor offers the catalogue's products.
    QPointer<ProductViewModel> products(deps_.products);
    // Loading waits until control is back in the event loop. The timer is dropped if the screen is
    // destroyed first, and the QPointer covers a view model that is destroyed first.
    QTimer::singleShot(0, this, [products] {
        if (products) products->loadProducts();
    });
}

// Without a role callback nobody may approve. The role is asked for on each call, so a changed
// role counts from the next rebuild or action.
bool PurchaseOrdersScreen::mayApprove() const {
    return deps_.user.role && purchasing::userMayApprove(deps_.user.role());
}

// Makes one card per order, in the view model's order, which is what lets the click handler use a
// row as an index into orders().
void PurchaseOrdersScreen::rebuild() {
    const PurchaseOrderViewModel& vm = *deps_.orders;
    const PurchaseOrderSummary& s = vm.summary();
    metrics_[0]->setValue(QString::number(s.total));
    metrics_[1]->setValue(QString::number(s.pendingApproval));
    metrics_[2]->setValue(QString::number(s.approved));
    metrics_[3]->setValue(QString::number(s.open));
    metrics_[4]->setValue(AppFormatters::currency(s.value));
    const bool approver = mayApprove();
    QList<RecordCard> cards;
    cards.reserve(vm.orders().size());
    for (const PurchaseOrder& o : vm.orders()) {
        RecordCard card;
        card.title = o.poNumber;
        card.chip = PurchaseOrderStatus::label(o.status);
        card.lines = {o.supplierName, QString::number(o.items.size()) + QStringLiteral(" item(s) • ") +
                                          AppFormatters::currency(o.grandTotal)};
        const QList<PoAction> actions = purchasing::poActions(o, approver);
        // The action travels as the button's integer id and is cast back to PoAction in the click
        // handler.
        for (PoAction a : actions)
            card.buttons << CardButton{int(a), purchasing::poActionLabel(a), purchasing::poActionIcon(a), true};
        cards << card;
    }
    list_->setCards(std::move(cards));
    empty_->setVisible(vm.orders().isEmpty());
    list_->setVisible(!vm.orders().isEmpty());
}

ModalPanel* PurchaseOrdersScreen::openEditor(const std::optional<PurchaseOrder>& order) {
    return PurchaseOrderEditor::open(window(), deps_, order);
}

// Returns the panel it opened, or nullptr when the action opens none, is refused or fails. The
// order is copied out of the list, so the steps below do not depend on the list staying unchanged.
ModalPanel* PurchaseOrdersScreen::runAction(const QString& orderId, PoAction action) {
    std::optional<PurchaseOrder> order;
    for (const PurchaseOrder& o : deps_.orders->orders())
        if (o.id == orderId) order = o;
    if (!order) return nullptr;
    // The card may have been drawn under another status or role, so the action must still be among
    // those allowed now.
    if (!purchasing::poActions(*order, mayApprove()).contains(action)) return nullptr;
    QPointer<PurchaseOrdersScreen> self(this);
    PurchaseOrderViewModel* vm = deps_.orders;
    const QString user = deps_.user.nameOrSystem();
    // Runs a status change; the message shows only while the screen is.
    auto change = [self, vm, user](const PurchaseOrder& o,
                                   PurchaseOrder (PurchaseOrderViewModel::*op)(const PurchaseOrder&, const QString&),
                                   const QString& done) {
        // The operation is a pointer to a view model method, so submit, approve, close and cancel
        // share one path for success and failure. An exception ends here as a message and does not
        // reach the event loop.
        try {
            (vm->*op)(o, user);
            if (self) AppMessenger::showMessage(done);
        } catch (const std::exception& e) {
            if (self) AppMessenger::showMessage(failureText(e), true);
        }
    };
    switch (action) {
    case PoAction::edit: return openEditor(order);
    case PoAction::submit:
        change(*order, &PurchaseOrderViewModel::submitForApproval, QStringLiteral("PO submitted for approval."));
        return nullptr;
    case PoAction::approve:
        change(*order, &PurchaseOrderViewModel::approve, QStringLiteral("PO approved."));
        return nullptr;
    case PoAction::close: change(*order, &PurchaseOrderViewModel::close, QStringLiteral("PO closed.")); return nullptr;
    case PoAction::cancel: {
        const PurchaseOrder o = *order;
        // The label "Cancel" belongs to the button that leaves the order as it is; "Continue" is
        // the one that cancels the order. The callback holds its own copies of the order and of
        // change, because it runs after this function's locals are gone.
        return askConfirmation(
            window(), QStringLiteral("poCancelConfirm"), QStringLiteral("Cancel this purchase order?"),
            QStringLiteral("This action will be recorded in history."), QStringLiteral("Cancel"),
            QStringLiteral("Continue"),
            [change, o] { change(o, &PurchaseOrderViewModel::cancel, QStringLiteral("PO cancelled.")); });
    }
    case PoAction::print: {
        try {
            // Both copies are built before the preview opens, so an exception from either shows a
            // message and no panel.
            const QString text = vm->printable(*order, true) + QStringLiteral("\n\n") + vm->printable(*order, false);
            return showTextPreview(window(), QStringLiteral("poPreview"),
                                   QStringLiteral("A4 PO Preview ") + order->poNumber, text, 720);
        } catch (const std::exception& e) {
            AppMessenger::showMessage(failureText(e), true);
            return nullptr;
        }
    }
    }
    return nullptr;
}

}  // namespace qpos
