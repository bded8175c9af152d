#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/laundry_models.h"
#include "models/payment_method_config.h"

namespace qpos {

struct StoreSettings;

// The rules of the settle-payment dialog of a laundry order: a payment
// against what the order still owes (its balance, or its total when nothing
// is recorded as owed), never more than that; a method that needs a reference
// asks for one. Paid in cash, the cash received and the change are shown; the
// order itself keeps what was paid, as the sale does.
class LaundrySettlePayment {
public:
    static constexpr const char* kSaved = "Payment updated.";
    static constexpr const char* kFailed = "Cannot update payment right now. Check the paid amount and try again.";
    static constexpr const char* kUnreadable = "Enter a valid paid amount.";
    static constexpr const char* kCashUnreadable = "Enter a valid cash received amount.";
    static constexpr const char* kCashShort = "Cash received is less than the paid amount.";

    // No settings: the default methods.
    LaundrySettlePayment(const LaundryOrder& order, const StoreSettings* settings);

    const LaundryOrder& order() const { return order_; }
    const QStringList& methods() const { return methods_; }
    QString method() const { return method_; }
    void setMethod(const QString& method) { method_ = method; }
    QString paidText() const { return paidText_; }
    void setPaidText(const QString& text) { paidText_ = text; }
    QString referenceText() const { return reference_; }
    void setReferenceText(const QString& text) { reference_ = text; }
    // The cash the customer hands over, for a cash method: blank until typed.
    QString cashText() const { return cashText_; }
    void setCashText(const QString& text) { cashText_ = text; }

    double owed() const;
    // The typed amount clamped to 0 .. owed (0 while it cannot be read), and
    // the order's paid amount and balance after it.
    double payNow() const;
    double newPaid() const;
    double newBalance() const;
    // The chosen method's configuration (the store's enabled one with the same
    // code, else one made from the name).
    PaymentMethodConfig methodConfig() const;
    bool needsReference() const { return methodConfig().requiresReferenceNumber; }
    QString referenceLabel() const;
    // Whether the chosen method is cash: the dialog then asks what was
    // received and shows the change.
    bool takesCash() const;
    // The cash received (the amount paid now while none is typed or it
    // cannot be read) and the change it leaves over that amount, never below 0.
    double cashReceived() const;
    double change() const;

    // "Confirm Payment": nothing for a payment of 0, a refusal message, or the
    // order to save.
    struct Answer {
        std::optional<QString> refusal{};
        std::optional<LaundryOrder> order{};
    };
    Answer confirm(const QString& nowIso) const;

private:
    LaundryOrder order_;
    QStringList methods_;
    QList<PaymentMethodConfig> configs_;
    QString method_;
    QString paidText_;
    QString reference_;
    QString cashText_;
};

}  // namespace qpos
