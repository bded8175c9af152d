#pragma once

#include <QWidget>

#include "presentation/screens/customers/customer_screen_hooks.h"
#include "viewmodels/customer_activity_summary.h"
#include "viewmodels/customer_screen_rules.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qpos {

class AppTextField;
class CustomerViewModel;

// "Record Customer Payment": a collection against the customer's ledger
// balance (laundry balances are not collected here). The methods are the
// store's enabled ones; a method that needs a reference asks for it.
// Refusals show a message bar and keep the dialog open; a saved payment
// closes it with "Customer payment recorded.".
class RecordPaymentDialog : public QWidget {
    Q_OBJECT
public:
    RecordPaymentDialog(CustomerViewModel* customers, const CustomerScreenHooks& hooks, const CustomerSummary& summary,
                        QWidget* parent = nullptr);

    customer_rules::PaymentInput input() const;
    QString selectedMethodName() const { return selected_; }
    QStringList offeredMethodNames() const;
    void selectMethod(const QString& name);
    AppTextField* amountField() const { return amount_; }
    AppTextField* referenceField() const { return reference_; }
    AppTextField* notesField() const { return notes_; }
    QString remainingText() const;
    bool isSaving() const { return saving_; }

    // The Save button: true when the payment was recorded.
    bool save();

private:
    void refreshState();
    void setSaving(bool saving);

    CustomerViewModel* customers_;
    CustomerScreenHooks hooks_;
    CustomerSummary summary_;
    QList<PaymentMethodConfig> methods_;
    QString selected_ = QStringLiteral("Cash");
    bool saving_ = false;
    QComboBox* method_;
    AppTextField* amount_;
    AppTextField* reference_;
    AppTextField* notes_;
    QLabel* remaining_;
    QPushButton* cancel_;
    QPushButton* saveButton_;
};

}  // namespace qpos
