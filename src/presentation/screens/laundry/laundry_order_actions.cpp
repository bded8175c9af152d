/*
 * Carries out what staff ask for on one laundry order. Card buttons enter through runCardAction
 * and menu entries through runOrderMenu, and both end in the same methods for details, cancelling
 * and printing. moving_ holds the ids of orders with a move or payment under way; moveOrder and
 * settlePayment turn such an order away, so an id has to leave the set before a follow-up step
 * starts. deps_.ask waits for an answer, during which this object can be destroyed, hence the
 * QPointer checks after it.
 */
#include "presentation/screens/laundry/laundry_order_actions.h"

#include <algorithm>

#include <QMenu>
#include <QPointer>

#include "utils/app_error.h"
#include "viewmodels/laundry_board_rules.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "widgets/app_messenger.h"
#include "widgets/modal_panel.h"

namespace qpos {

using namespace laundry_board;

// deps_ takes over the argument first and printer_ is then built from deps_.printing, so deps_
// must stay declared before printer_ in the class.
LaundryOrderActions::LaundryOrderActions(Dependencies deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)), printer_(deps_.printing) {
    Q_ASSERT(deps_.laundry);
}

void LaundryOrderActions::notifyMoving() {
    if (deps_.movingChanged) deps_.movingChanged();
}

void LaundryOrderActions::openDetails(const LaundryOrder& order) {
    if (deps_.openDetails) deps_.openDetails(order);
}

// Looks the order up by id in the current list, so a button of a card whose order has since left
// the list does nothing.
void LaundryOrderActions::runCardAction(const QString& orderId, const QString& key) {
    const QList<LaundryOrder>& all = deps_.laundry->orders();
    const auto found = std::find_if(all.cbegin(), all.cend(), [&](const LaundryOrder& o) { return o.id == orderId; });
    if (found == all.cend()) return;
    const LaundryOrder order = *found;  // a move reloads the list it came from
    if (key == QLatin1String("details") || key == QLatin1String("viewDetails")) {
        openDetails(order);
        return;
    }
    // Stands after the details branch on purpose: details open for anyone, while everything below
    // needs the right to operate.
    if (!deps_.laundry->canOperateLaundry()) return;
    if (key == QLatin1String("stage")) {
        if (const auto action = stageAction(order)) moveOrder(order, action->target);
    } else if (key == QLatin1String("pay")) {
        if (isOwing(order)) settlePayment(order);
    } else if (key == QLatin1String("cancel")) {
        if (offersCancel(order)) confirmCancel(order);
    } else if (key == QLatin1String("print")) {
        printOrder(order, order.isCompleted());
    }
}

// Marks the order as moving, asks if it still owes, stores the new stage and reports the result.
// Each path after the insert has to call finish, or the order would stay locked.
void LaundryOrderActions::moveOrder(const LaundryOrder& order, const QString& target) {
    if (moving_.contains(order.id)) return;
    moving_.insert(order.id);
    notifyMoving();
    // finish holds the id by value and the object by QPointer, so it can still be called when the
    // object went away during the question.
    QPointer<LaundryOrderActions> self(this);
    const QString id = order.id;
    const auto finish = [self, id] {
        if (!self) return;
        self->moving_.remove(id);
        self->notifyMoving();
    };
    if (asksBeforeCompleting(order, target)) {
        const int chosen =
            deps_.ask(QStringLiteral("Unpaid Balance"), QStringLiteral("This order still has unpaid balance."),
                      {QStringLiteral("Cancel"), QStringLiteral("Complete Anyway"), QStringLiteral("Settle Payment")});
        // The answer is a button index: 0 is "Cancel", 1 "Complete Anyway", 2 "Settle Payment" and
        // -1 a dismissed question. Only 1 goes on to the move below.
        if (chosen != 1) {
            // Must come before settlePayment, which returns null for an order still in moving_.
            finish();
            if (chosen == 2 && self) {
                // Paid in full, the order completes as it was asked to; a part
                // payment leaves it where it is, owing the rest.
                self->settlePayment(order, [self, id] {
                    if (!self) return;
                    const QList<LaundryOrder>& all = self->deps_.laundry->orders();
                    const auto paid =
                        std::find_if(all.cbegin(), all.cend(), [&](const LaundryOrder& o) { return o.id == id; });
                    // The order is read again because the payment changed it. With 60 paid on a
                    // balance of 100 it still owes 40, so it is not completed.
                    if (paid == all.cend() || asksBeforeCompleting(*paid, laundry_vocab::completed())) return;
                    const LaundryOrder settled = *paid;  // the move reloads the list
                    self->moveOrder(settled, laundry_vocab::completed());
                });
            }
            return;
        }
    }
    if (!self) return;
    std::optional<QString> refused;
    // A refusal can come back as a returned text or as an exception; both end up in refused, so
    // one branch shows them.
    try {
        refused = deps_.laundry->updateOrderStatus(id, target);
    } catch (const std::exception& e) {
        const AppError* app = dynamic_cast<const AppError*>(&e);
        refused = app ? app->message() : QString::fromUtf8(e.what());
    }
    if (!self) return;
    if (refused)
        AppMessenger::showMessage(*refused, true);
    else
        AppMessenger::showMessage(moveMessage(target));
    // The order is released before deps_.moved runs, so a callback that looks at isMoving or
    // starts another step finds it free.
    finish();
    if (!refused && self && deps_.moved) deps_.moved(target);
}

// Returns null when no payment can be opened. paid runs only if the panel finishes as accepted,
// and not after this object is destroyed, because the connection is bound to it.
ModalPanel* LaundryOrderActions::settlePayment(const LaundryOrder& order, std::function<void()> paid) {
    if (!deps_.openPayment || moving_.contains(order.id) || !deps_.laundry->canOperateLaundry()) return nullptr;
    ModalPanel* panel = deps_.openPayment(order);
    if (panel && paid)
        connect(panel, &ModalPanel::finished, this, [paid = std::move(paid)](int result) {
            if (result == ModalPanel::Accepted) paid();
        });
    return panel;
}

void LaundryOrderActions::setMoving(const QString& orderId, bool running) {
    // A repeated call with the same state changes nothing and sends no notice, so views are not
    // redrawn needlessly.
    if (running == moving_.contains(orderId)) return;
    if (running)
        moving_.insert(orderId);
    else
        moving_.remove(orderId);
    notifyMoving();
}

void LaundryOrderActions::confirmCancel(const LaundryOrder& order) {
    QPointer<LaundryOrderActions> self(this);
    const int chosen = deps_.ask(
        QStringLiteral("Cancel Laundry Order"),
        QStringLiteral("Cancel ") + order.orderNumber + QStringLiteral("? Cancelled orders will not count as sales."),
        {QStringLiteral("No"), QStringLiteral("Cancel Order")});
    // Only index 1, "Cancel Order", proceeds; "No" and a dismissed question leave the order alone.
    if (chosen == 1 && self) moveOrder(order, QStringLiteral("cancelled"));
}

void LaundryOrderActions::printOrder(const LaundryOrder& order, bool finalReceipt) {
    // The continuation is bound to this object, so an outcome arriving after its destruction is
    // dropped.
    printer_.print(order, finalReceipt).then(this, [this, finalReceipt](LaundryTicketPrinter::Outcome outcome) {
        printed(outcome, finalReceipt);
    });
}

void LaundryOrderActions::printed(LaundryTicketPrinter::Outcome outcome, bool finalReceipt) {
    QPointer<LaundryOrderActions> self(this);
    switch (outcome) {
    case LaundryTicketPrinter::Outcome::printed:
        AppMessenger::showMessage(laundry_ticket::printedMessage(finalReceipt));
        break;
    case LaundryTicketPrinter::Outcome::failed: AppMessenger::showMessage(laundry_ticket::kPrintFailed, true); break;
    case LaundryTicketPrinter::Outcome::noPrinter:
        // The question runs first and self is tested after it, so deps_ is not read again if the
        // object went away meanwhile.
        if (deps_.ask(QStringLiteral("Printer Setup"), QStringLiteral("Printer is not configured on this device."),
                      {QStringLiteral("Cancel"), QStringLiteral("Set Up Printer")}) == 1 &&
            self && deps_.openRoute)
            deps_.openRoute(routes::printerSetup);
        break;
    case LaundryTicketPrinter::Outcome::busy:
    case LaundryTicketPrinter::Outcome::cancelled:
    case LaundryTicketPrinter::Outcome::noSettings: break;
    }
}

QList<laundry_rules::MenuEntry> LaundryOrderActions::orderMenuEntries(const LaundryOrder& order) const {
    const LaundryViewModel& m = *deps_.laundry;
    const bool sms = deps_.canSendSms && deps_.canSendSms();
    return laundry_rules::menuEntries(order, m.canOperateLaundry(), sms, m.smsSettings());
}

// When deps_.orderMenu is set it takes over every entry, including the permission check that the
// built-in branch makes.
void LaundryOrderActions::runOrderMenu(const LaundryOrder& order, const QString& key) {
    if (deps_.orderMenu) {
        deps_.orderMenu(order, key);
        return;
    }
    if (key == QLatin1String("details"))
        openDetails(order);
    else if (!deps_.laundry->canOperateLaundry())
        return;
    else if (key == QLatin1String("stub"))
        printOrder(order, false);
    else if (key == QLatin1String("receipt") && order.isCompleted())
        printOrder(order, true);
    else if (key == QLatin1String("cancel"))
        confirmCancel(order);
}

QMenu* LaundryOrderActions::openOrderMenu(const LaundryOrder& order, const QPoint& at) {
    auto* menu = new QMenu(deps_.host);
    menu->setObjectName(QStringLiteral("laundryOrderMenu-") + order.id);
    // popup returns at once, so the menu frees itself on closing, and each action keeps its own
    // copy of the order and key.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const laundry_rules::MenuEntry& e : orderMenuEntries(order)) {
        QAction* a = menu->addAction(e.label);
        a->setObjectName(QStringLiteral("laundryOrderMenu-") + e.key);
        connect(a, &QAction::triggered, this, [this, order, key = e.key] { runOrderMenu(order, key); });
    }
    menu->popup(at);
    return menu;
}

}  // namespace qpos
