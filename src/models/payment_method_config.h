#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qpos {

// One payment method a cashier may choose. The code is the method's identity
// inside a list; the six known methods carry canonical names.
struct PaymentMethodConfig {
    QString name;
    QString code;
    QString type;  // "Cash", "E-Wallet", "Bank", "Card", "Credit" or "Other"
    bool enabled = true;
    bool requiresReferenceNumber = false;
    QString referenceLabel;
    QString notes;

    // The code of a name or code: known methods by keyword, anything else
    // folded to [a-z0-9_]. May be empty.
    static QString normalizeCode(const QString& value);
    static PaymentMethodConfig fromName(const QString& name);
    static PaymentMethodConfig fromMap(const QVariantMap& map);
    // The map form, keys in the stored order.
    QVariantMap toMap() const;
    // The map form as a JSON object text with the keys in the stored order.
    QString toJson() const;

    // A normalised copy; the code is recomputed from the name unless given.
    PaymentMethodConfig copyWith(std::optional<QString> code = std::nullopt,
                                 std::optional<bool> enabled = std::nullopt) const;

    static QList<PaymentMethodConfig> defaultMethods();
    // One method per code, first one wins, each normalised.
    static QList<PaymentMethodConfig> deduplicate(const QList<PaymentMethodConfig>& list);
    // The de-duplicated list with the credit method appended when missing.
    static QList<PaymentMethodConfig> ensureCreditMethod(const QList<PaymentMethodConfig>& list);
    // The JSON array text of a list, each method an object in the stored key order.
    static QString encodeList(const QList<PaymentMethodConfig>& list);

    // A sale paid with this method is charged to a customer's credit account.
    // Decided by the type "Credit" or the code "utang_credit" only.
    bool isCreditMethod() const;
    // The same rule for a stored payment: its type, else its code, else (no
    // code stored) the shown name folded to a code, so "Utang / Credit" is
    // credit while words in a name ("Store Credit", "On Account") never are.
    static bool isCreditPayment(const QString& code, const QString& type, const QString& shownName = {});
    // Lower case, every run of other characters than a-z and 0-9 one "_",
    // none at either end ("Utang / Credit" → "utang_credit").
    static QString foldedCode(const QString& text);

    bool operator==(const PaymentMethodConfig&) const = default;
};

inline const QString kCreditMethodCode = QStringLiteral("utang_credit");

}  // namespace qpos
