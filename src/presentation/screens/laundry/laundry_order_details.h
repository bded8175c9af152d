#pragma once

#include <QPointer>
#include <QWidget>

#include "models/laundry_models.h"
#include "presentation/screens/laundry/laundry_order_screens.h"
#include "viewmodels/laundry_settle_payment.h"

class QComboBox;
class QLabel;

namespace qpos {

class AppButton;
class AppTextField;
class ModalPanel;

// The details sheet of one laundry order: who, what, the money, the stage,
// the pick-up or delivery details and the SMS history.
class LaundryOrderDetailsSheet : public QWidget {
    Q_OBJECT
public:
    LaundryOrderDetailsSheet(LaundryViewModel& laundry, const LaundryOrder& order, QWidget* parent = nullptr);

    // "Label: value" for each details line, in order.
    const QStringList& lines() const { return lines_; }
    // The SMS history rows ("type • status  date"), or "No SMS sent yet.".
    const QStringList& smsRows() const { return smsRows_; }

private:
    QStringList lines_;
    QStringList smsRows_;
};

// "Payment • <order number>": the content of the settle-payment dialog.
class LaundrySettlePaymentDialog : public QWidget {
    Q_OBJECT
public:
    LaundrySettlePaymentDialog(const LaundryOrderScreenContext& context, LaundrySettlePayment payment,
                               QWidget* parent = nullptr);

    void setPanel(ModalPanel* panel) { panel_ = panel; }
    const LaundrySettlePayment& payment() const { return payment_; }
    QComboBox* methodBox() const { return method_; }
    AppTextField* amountField() const { return amount_; }
    AppTextField* referenceField() const { return reference_; }
    // "Cash Received" and "Change", shown while the method is cash.
    AppTextField* cashField() const { return cash_; }
    QLabel* changeLabel() const { return change_; }
    QLabel* newPaidLabel() const { return newPaid_; }
    QLabel* newBalanceLabel() const { return newBalance_; }
    AppButton* confirmButton() const { return confirm_; }

    // "Confirm Payment": true when the payment was saved (the dialog closes).
    bool confirm();

private:
    void refresh();

    LaundryOrderScreenContext context_;
    LaundrySettlePayment payment_;
    QPointer<ModalPanel> panel_;
    bool saving_ = false;
    QComboBox* method_;
    AppTextField* amount_;
    AppTextField* reference_;
    AppTextField* cash_;
    QWidget* changeRow_;
    QLabel* change_;
    QLabel* newPaid_;
    QLabel* newBalance_;
    AppButton* cancel_;
    AppButton* confirm_;
};

}  // namespace qpos
