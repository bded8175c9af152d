#pragma once

#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/laundry_models.h"

class QLabel;
class QToolButton;

namespace qpos {

class AppButton;
class Clock;
class CustomerViewModel;
class LaundrySmsService;
class LaundryViewModel;
class ModalPanel;
class SettingsViewModel;

// What the laundry screen lends its order views: the actions that stay the
// screen's own (stage moves with their unpaid check, cancelling, printing)
// and the sets of running moves and prints it keeps. Every hook may be left
// empty: a missing action does nothing and a missing set holds nothing.
struct LaundryOrderScreenHooks {
    // Moves the order to the status (the screen's confirmation and messages).
    std::function<void(const LaundryOrder& order, const QString& status)> moveOrder;
    // Asks "Cancel Laundry Order" and cancels on "Cancel Order".
    std::function<void(const LaundryOrder& order)> confirmCancel;
    // Prints the final receipt (true) or the claim stub (false).
    std::function<void(const LaundryOrder& order, bool finalReceipt)> print;
    // Whether a stage move or a payment of the order runs now.
    std::function<bool(const QString& orderId)> isMoving;
    // Puts the order into the running moves (true) or takes it out (false).
    std::function<void(const QString& orderId, bool running)> setMoving;
    // Whether the print of "order id:receipt" / "order id:stub" runs now.
    std::function<bool(const QString& printKey)> isPrinting;
    // Whether the signed-in user has an SMS module ("laundry_sms_alerts" or
    // "messenger_sms_alerts").
    std::function<bool()> canSendSms;
};

// The objects the order views work on. The laundry view model is required;
// without customers the picker and "Save as new customer" find nobody, and
// without settings the payment methods are the defaults.
struct LaundryOrderScreenContext {
    LaundryViewModel* laundry = nullptr;
    CustomerViewModel* customers = nullptr;
    SettingsViewModel* settings = nullptr;
    const Clock* clock = nullptr;  // default: Clock::system()
    LaundryOrderScreenHooks hooks{};
    LaundrySmsService* sms = nullptr;  // default: this desktop's sender (sends nothing)
};

// "New Laundry Order" (no order) or "Edit Laundry Order" over the host's
// window. Refused before opening, with a message bar and null returned: no
// active service, a locked order, an order whose service is no longer active.
// `closed` runs once the dialog has gone, saved or not.
ModalPanel* showLaundryOrderDialog(QWidget* host, const LaundryOrderScreenContext& context,
                                   const std::optional<LaundryOrder>& order = std::nullopt,
                                   std::function<void()> closed = {});

// The details sheet of one order: its lines and its SMS history.
ModalPanel* showLaundryOrderDetails(QWidget* host, const LaundryOrderScreenContext& context, const LaundryOrder& order);

// Runs the entry of an order's "More" menu ("details", "edit", "sms",
// "payment_sms", "mark_paid", "keep_board", "stub", "receipt", "cancel");
// any other key does nothing.
void handleLaundryOrderMenu(QWidget* host, const LaundryOrderScreenContext& context, const LaundryOrder& order,
                            const QString& key);

// "Payment • <order number>": records a payment against the order's balance.
// Null while a move of the order runs.
ModalPanel* showLaundrySettlePayment(QWidget* host, const LaundryOrderScreenContext& context,
                                     const LaundryOrder& order);

// "Send Laundry SMS" for one order, on the template of `messageType`
// ("created", "ready", "payment", "completed" or "custom").
ModalPanel* showLaundrySmsDialog(QWidget* host, const LaundryOrderScreenContext& context, const LaundryOrder& order,
                                 const QString& messageType);

// "Laundry SMS Settings": the SMS switches, shop name and footer.
ModalPanel* showLaundrySmsSettings(QWidget* host, const LaundryOrderScreenContext& context);

// The compact card of one order in the laundry lists: number and customer
// with the payment badge, service and quantity, stage and figure badges, and
// (for users who may operate the laundry) the stage and print buttons, then
// the "More" menu whose choice runs handleLaundryOrderMenu.
class LaundryCompactOrderCard : public QWidget {
    Q_OBJECT
public:
    LaundryCompactOrderCard(const LaundryOrderScreenContext& context, const LaundryOrder& order,
                            QWidget* parent = nullptr);

    const LaundryOrder& order() const { return order_; }
    void setOrder(const LaundryOrder& order);
    // Re-reads the running moves and prints, the clock and the user's role.
    void refreshState();

    // The texts the card shows, in order, for tests and accessibility.
    QStringList badgeTexts() const;
    AppButton* stageButton() const { return stage_; }
    AppButton* printButton() const { return print_; }
    QToolButton* moreButton() const { return more_; }
    // The "More" menu's entries as (key, label) pairs, in order.
    QList<QPair<QString, QString>> menuEntries() const;

private:
    void rebuild();

    LaundryOrderScreenContext context_;
    LaundryOrder order_;
    QLabel* title_ = nullptr;
    QLabel* payment_ = nullptr;
    QLabel* service_ = nullptr;
    QWidget* badges_ = nullptr;
    AppButton* stage_ = nullptr;
    AppButton* print_ = nullptr;
    QToolButton* more_ = nullptr;
};

}  // namespace qpos
