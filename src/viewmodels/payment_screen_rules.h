#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/payment_method_config.h"

namespace qpos {

struct StoreSettings;

// The working state of the full payment screen and what it derives from it.
// Money is compared in centavos, as at the checkout dialog, so a cart that
// gives the same result there gives it here.
struct PaymentScreenState {
    struct Inputs {
        const StoreSettings* settings = nullptr;  // none while not loaded
        double total = 0;
        bool hasLines = false;
        bool hasCustomer = false;
        std::optional<int> customerDueDays;  // the selected customer's default due days
        bool processing = false;             // the view model's checkout is running
    };

    // ---- state
    QList<PaymentMethodConfig> configs;
    QStringList methods;
    QString method = QStringLiteral("Cash");
    QString cashText;
    QString reference;
    QString dueDate;
    bool confirming = false;  // from a confirmation's checks until it ends
    Inputs in;

    // Takes new inputs: the offered methods are read again and a selected
    // method that is no longer offered becomes the first one offered.
    void follow(const Inputs& inputs);

    // ---- derived
    PaymentMethodConfig config() const;
    bool isCredit() const;  // by the method's type "Credit" or code "utang_credit"
    bool isCash() const;    // the selected name is "cash" in any letter case
    bool referenceRequired() const { return config().requiresReferenceNumber; }
    QString referenceLabel() const;  // the method's label, "Reference Number" when it has none
    // 0 on credit; the cash text read as a number for cash (0 when it does not
    // read); the total for every other method.
    double paidAmount() const;
    double change() const;
    bool amountAccepted() const;  // always on credit, else change >= 0 in centavos
    bool busy() const { return confirming || in.processing; }
    bool canConfirm() const { return in.hasLines && amountAccepted() && !busy(); }
    // The last summary row: "Change" for cash, "Paid Amount" otherwise.
    QString changeRowName() const;
    QString changeRowValue() const;  // currency text, "Insufficient" or "Invalid amount"

    // ---- edits
    // Selects a method: the reference empties, the cash text and due date
    // stay; a credit method fills a blank due date.
    void selectMethod(const QString& name, const QDate& today);
    void ensureCreditDueDate(const QDate& today);
    // Typing: only the leading digits, one point and two decimals are kept.
    void typeCash(const QString& typed);
    // An on-screen key: "<" removes the last character, any other key is
    // appended as it is (the typed filter does not apply).
    void pressKey(const QString& key);
    void exactAmount();  // the total with two decimals
    void clearAmount() { cashText.clear(); }

    // The refusal of a confirmation before anything is asked or stored, in
    // the order the cashier meets them; none when it may go on.
    std::optional<QString> refusal(bool mayComplete, const std::optional<QString>& buyerError) const;
};

// The body of the "Payment Saved" dialog.
QString paymentSavedText(bool autoPrint, bool printed);

// Where the confirmed payment goes after the sale is stored.
struct AfterPayment {
    bool preview = true;     // "/receipt-preview" replaces the screen
    bool autoPrint = false;  // the receipt is printed first
};
AfterPayment afterPaymentFor(const StoreSettings* settings);

}  // namespace qpos
