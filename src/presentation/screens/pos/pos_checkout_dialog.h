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
};

}  // namespace qpos
