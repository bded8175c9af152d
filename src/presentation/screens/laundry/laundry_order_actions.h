#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>

#include "models/laundry_models.h"
#include "viewmodels/laundry_order_rules.h"
#include "viewmodels/laundry_ticket.h"

class QMenu;
class QPoint;
class QWidget;

namespace qpos {

class LaundryViewModel;
class ModalPanel;

// What staff do to one order from the laundry board, its tab pages and its
// history: move it a stage or cancel it, settle its payment, print its claim
// stub or receipt, and run an entry of its "More" menu. Keeps which orders
// are being moved or paid (their buttons wait meanwhile) and which prints
// run, and says when either changes so the views redraw. Acting needs the
// "laundry.operate" answer of the view model; details open for anyone.
class LaundryOrderActions : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        LaundryViewModel* laundry = nullptr;
        LaundryTicketPrinter::Dependencies printing{};
        // Menus open over it.
        QWidget* host = nullptr;
        // Asks and waits: the index of the button chosen, -1 when dismissed.
        std::function<int(const QString& title, const QString& text, const QStringList& buttons)> ask{};
        std::function<void(const QString& route)> openRoute{};
        std::function<void(const LaundryOrder& order)> openDetails{};
        // Opens "Payment • <order number>" for the order, null when it does
        // not open; empty: no payment is taken here.
        std::function<ModalPanel*(const LaundryOrder& order)> openPayment{};
        // Runs an entry of the "More" menu in place of the own details,
        // printing and cancelling (empty: those, and nothing for the others).
        std::function<void(const LaundryOrder& order, const QString& key)> orderMenu{};
        // Whether the signed-in user may send laundry SMS; empty: no.
        std::function<bool()> canSendSms{};
        // A move or payment started or ended.
        std::function<void()> movingChanged{};
        // A move was stored: the stage the order went to.
        std::function<void(const QString& stage)> moved{};
    };
    explicit LaundryOrderActions(Dependencies deps, QObject* parent = nullptr);

    // Runs a board card's button ("stage", "pay", "cancel", "print",
    // "details" or "viewDetails") on the view model's order with that id.
    void runCardAction(const QString& orderId, const QString& key);

    // Completing an order that still owes asks first: "Cancel", "Complete
    // Anyway" or "Settle Payment", which takes the payment and completes the
    // order once it is paid in full.
    void moveOrder(const LaundryOrder& order, const QString& target);
    // "Payment • <order number>"; `paid` runs once the payment was saved.
    ModalPanel* settlePayment(const LaundryOrder& order, std::function<void()> paid = {});
    void confirmCancel(const LaundryOrder& order);
    void printOrder(const LaundryOrder& order, bool finalReceipt);
    void printed(LaundryTicketPrinter::Outcome outcome, bool finalReceipt);

    bool isMoving(const QString& orderId) const { return moving_.contains(orderId); }
    // Marks a move or payment of the order as running or done, for the
    // order views that run one themselves.
    void setMoving(const QString& orderId, bool running);
    bool isPrinting(const QString& key) const { return printer_.isPrinting(key); }

    // The "More" menu of an order, the run of one of its entries, and the
    // menu opened at the global position.
    QList<laundry_rules::MenuEntry> orderMenuEntries(const LaundryOrder& order) const;
    void runOrderMenu(const LaundryOrder& order, const QString& key);
    QMenu* openOrderMenu(const LaundryOrder& order, const QPoint& at);

private:
    void openDetails(const LaundryOrder& order);
    void notifyMoving();

    Dependencies deps_;
    LaundryTicketPrinter printer_;
    QSet<QString> moving_;
};

}  // namespace qpos
