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
// asks for one.
class LaundrySettlePayment {
public:
    static constexpr const char* kSaved = "Payment updated.";
    static constexpr const char* kFailed = "Cannot update payment right now. Check the paid amount and try again.";
    static constexpr const char* kUnreadable = "Enter a valid paid amount.";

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
};

}  // namespace qpos
