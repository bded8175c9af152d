#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "viewmodels/checkout_dialog_rules.h"

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace qpos {

class AppTextField;
class Clock;
class CustomerSelector;
struct Customer;
class PosViewModel;
class SettingsViewModel;
class SwitchButton;

// The compact checkout dialog over the cart: quick-pay chips, the payment
// method, the amount received and the change, a reference number and a
// credit due date where the method needs them, the print switch and
// "Complete Sale". It follows the view model (total, customer, processing)
// while open. Completing is the caller's: the dialog asks for it with
// completeRequested (Enter while it can complete, or the button) and shows
// "Completing..." once told so.
class PosCheckoutDialog : public QWidget {
    Q_OBJECT
public:
    PosCheckoutDialog(PosViewModel& pos, SettingsViewModel* settings, bool openBillsVisible,
                      const Clock* clock = nullptr, QWidget* parent = nullptr);

    const CheckoutDialogState& state() const { return state_; }
    void setCompleting(bool completing);

    // Opens again for the next cart: a new working state from the cart and
    // the settings as they stand, as a new dialog's, and every field, chip,
    // switch, error and the customer picker as a new dialog shows them, so
    // nothing of an earlier sale remains; it follows the view model again.
    // False, changing nothing, when the chips, methods or print switch it
    // would offer are not the ones it was built with (a new dialog is needed).
    bool reopen(bool openBillsVisible);
    // Stops following the view model (the sale is stored; the next cart is
    // not this dialog's until it is opened again).
    void stopFollowing();

    // The dialog's own edits, as the cashier makes them.
    void selectMethod(const QString& name, bool exact = true);
    void tapChip(const QString& label);
    void setAmountText(const QString& text);
    void setReference(const QString& text);
    void setDueDate(const QDate& date);
    // Fills the due date when blank, then opens the date picker.
    void pickDueDate();
    // The amount field takes the focus, its text selected; the reference
    // field instead while the method needs a reference.
    void focusAmount();
    void focusReference();
    // Enter: asks for completion while it can complete; false otherwise.
    bool enterPressed();
    // Where the credit method's customer picker reads its customers from;
    // none: a credit sale without a customer only says to select one.
    void setCustomerSource(std::function<QList<Customer>()> customers);

    QPushButton* completeButton() const { return complete_; }
    QPushButton* chip(const QString& label) const { return chips_.value(label); }
    AppTextField* amountField() const { return amount_; }
    AppTextField* referenceField() const { return reference_; }
    AppTextField* dueDateField() const { return dueDate_; }
    QLabel* changeLabel() const { return change_; }
    QLabel* dueDateHelp() const { return dueHelp_; }
    CustomerSelector* customerPicker() const { return customerPicker_; }

signals:
    void completeRequested(bool viaEnter);
    void payLaterRequested();
    void closeRequested();

private:
    // The working state a dialog opened now starts with.
    static CheckoutDialogState openState(const PosViewModel& pos, const SettingsViewModel* settings,
                                         bool openBillsVisible);
    // What the built widgets depend on: the chips (label and kind), the methods, the print switch.
    static QStringList shapeOf(const CheckoutDialogState& state);
    void follow();
    void syncFromViewModel();
    void refresh();
    QDate today() const;

    PosViewModel& pos_;
    QPointer<SettingsViewModel> settings_;
    const Clock* clock_;
    CheckoutDialogState state_;
    QPushButton* close_ = nullptr;
    QLabel* total_ = nullptr;
    QHash<QString, QPushButton*> chips_;
    QComboBox* method_ = nullptr;
    AppTextField* reference_ = nullptr;
    QWidget* dueBox_ = nullptr;
    AppTextField* dueDate_ = nullptr;
    QPushButton* duePick_ = nullptr;
    QLabel* dueHelp_ = nullptr;
    CustomerSelector* customerPicker_ = nullptr;
    std::function<QList<Customer>()> customers_;
    bool customersShown_ = false;
    AppTextField* amount_ = nullptr;
    QLabel* summaryMethod_ = nullptr;
    QLabel* summaryAmountName_ = nullptr;
    QLabel* summaryAmount_ = nullptr;
    QWidget* changeRow_ = nullptr;
    QLabel* change_ = nullptr;
    SwitchButton* print_ = nullptr;
    QPushButton* complete_ = nullptr;
    bool refreshing_ = false;
    QStringList shape_;  // shapeOf the state the widgets were built for
    QMetaObject::Connection following_;
};

}  // namespace qpos
