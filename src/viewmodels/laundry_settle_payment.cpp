/*
 * Works out what a payment does to a laundry order while the cashier edits the dialog. The setters
 * only store texts; the amounts are computed again from those texts and the order on each call, so
 * there is no cached figure to refresh. payNow feeds newPaid, which feeds newBalance, and confirm
 * writes these same figures into a copy of the order.
 */
#include "viewmodels/laundry_settle_payment.h"

#include <algorithm>

#include "models/store_settings.h"
#include "utils/app_formatters.h"
#include "utils/money.h"
#include "utils/typed_number.h"
#include "viewmodels/laundry_order_rules.h"

namespace qpos {

LaundrySettlePayment::LaundrySettlePayment(const LaundryOrder& order, const StoreSettings* settings)
    : order_(order), methods_(laundry_rules::paymentMethods(settings)) {
    const QList<PaymentMethodConfig> all =
        settings ? settings->paymentMethodConfigs : PaymentMethodConfig::defaultMethods();
    // Disabled methods are dropped before duplicates are merged, so a disabled entry cannot stand
    // in for an enabled one with the same code.
    QList<PaymentMethodConfig> enabled;
    for (const PaymentMethodConfig& m : all)
        if (m.enabled) enabled.append(m);
    configs_ = PaymentMethodConfig::deduplicate(enabled);
    // The order's own method is kept only while it is still offered; first() needs at least one
    // method in the list.
    method_ = methods_.contains(order.paymentMethod) ? order.paymentMethod : methods_.first();
    paidText_ = amountFieldText(owed());
}

// With a total of 500 and no balance, 500 is owed; with a balance of 300, only 300 is.
double LaundrySettlePayment::owed() const { return order_.balance > 0 ? order_.balance : order_.total; }

double LaundrySettlePayment::payNow() const {
    const double typed = readTypedNumber(paidText_).value_or(0);
    // The inner max keeps the upper bound from falling below 0, since std::clamp needs low <=
    // high. With 300 owed, typing 450 pays 300.
    return roundMoney(std::clamp(typed, 0.0, std::max(0.0, owed())));
}

double LaundrySettlePayment::newPaid() const {
    // The cap matters when the stored figures do not add up: total 500, paid 200 and balance 0 owe
    // 500, and 700 is cut to 500.
    return roundMoney(std::clamp(order_.paidAmount + payNow(), 0.0, std::max(0.0, order_.total)));
}

double LaundrySettlePayment::newBalance() const { return std::max(0.0, roundMoney(order_.total - newPaid())); }

PaymentMethodConfig LaundrySettlePayment::methodConfig() const {
    // Both sides are normalized, so a stored name matches its configuration by code and not by
    // spelling.
    const QString code = PaymentMethodConfig::normalizeCode(method_);
    for (const PaymentMethodConfig& m : configs_)
        if (PaymentMethodConfig::normalizeCode(m.name) == code) return m;
    return PaymentMethodConfig::fromName(method_);
}

QString LaundrySettlePayment::referenceLabel() const {
    const QString label = methodConfig().referenceLabel.trimmed();
    return label.isEmpty() ? QStringLiteral("Reference Number") : label;
}

bool LaundrySettlePayment::takesCash() const {
    const PaymentMethodConfig config = methodConfig();
    return config.type.trimmed().compare(QLatin1String("cash"), Qt::CaseInsensitive) == 0 ||
           PaymentMethodConfig::normalizeCode(method_) == QLatin1String("cash");
}

double LaundrySettlePayment::cashReceived() const {
    const std::optional<double> typed = cashText_.trimmed().isEmpty() ? std::nullopt : readTypedNumber(cashText_);
    return typed && *typed >= 0 ? roundMoney(*typed) : payNow();
}

double LaundrySettlePayment::change() const {
    // Subtracting whole centavos avoids floating-point residue: 500.00 received for 120.50 is
    // 50000 - 12050 = 37950, or 379.50.
    return fromCentavos(std::max<qint64>(0, toCentavos(cashReceived()) - toCentavos(payNow())));
}

LaundrySettlePayment::Answer LaundrySettlePayment::confirm(const QString& nowIso) const {
    Answer answer;
    // payNow reads an unreadable text as 0, so the text must be refused here or it would pass for
    // a payment of nothing.
    if (!paidText_.trimmed().isEmpty() && !readTypedNumber(paidText_)) {
        answer.refusal = QString::fromLatin1(kUnreadable);
        return answer;
    }
    if (!(payNow() > 0)) return answer;
    // Cash text left over from an earlier choice of method is ignored once the method is not cash.
    if (takesCash() && !cashText_.trimmed().isEmpty()) {
        const std::optional<double> cash = readTypedNumber(cashText_);
        if (!cash || *cash < 0) {
            answer.refusal = QString::fromLatin1(kCashUnreadable);
            return answer;
        }
        if (toCentavos(*cash) < toCentavos(payNow())) {
            answer.refusal = QString::fromLatin1(kCashShort);
            return answer;
        }
    }
    if (needsReference() && reference_.trimmed().isEmpty()) {
        answer.refusal = referenceLabel() + QStringLiteral(" is required.");
        return answer;
    }
    // The changes go into a copy, so order_ stays as given and confirm can be called again without
    // adding the payment twice.
    LaundryOrder o = order_;
    o.paidAmount = newPaid();
    o.balance = newBalance();
    o.paymentMethod = method_;
    o.paymentReference = reference_.trimmed();
    // A remainder of up to one centavo still counts as paid.
    o.paymentStatus = o.balance > 0.01 ? QStringLiteral("partial") : QStringLiteral("paid");
    o.updatedAt = nowIso;
    answer.order = o;
    return answer;
}

}  // namespace qpos
