/*
 * Works out changes to the payment method and delivery partner lists without touching the caller's
 * copies: each change takes a list and returns a new one, alone or with a message and a flag for
 * clearing the entry fields. Nothing is stored here, so the caller must keep the returned list. A
 * method dialog runs editOf, then withType for a newly picked type, then editedMethod, and hands
 * that result to applyEdit. Methods are matched through keyOf, partners by name.
 */
#include "viewmodels/settings_payment_rules.h"

#include <optional>

#include "utils/number_text.h"
#include "utils/typed_number.h"

namespace qpos::settings_payment {

namespace {

// A method's identity in the list: its code, or its name when it has none.
QString keyOf(const PaymentMethodConfig& m) {
    // A code of spaces counts as none. The result is normalised, so compare it only with another
    // normalised code.
    return PaymentMethodConfig::normalizeCode(m.code.trimmed().isEmpty() ? m.name : m.code);
}

bool typeNeedsReference(const QString& type) {
    return type == QLatin1String("E-Wallet") || type == QLatin1String("Bank");
}

// Blank reads 0; a leading minus is the sign of what the shared reader reads.
std::optional<double> readSignedNumber(const QString& typed) {
    // An empty result means unreadable text and is distinct from 0.0, which blank text gives. For
    // " -5 " the reader sees "5" and the result is -5.
    const QString text = typed.trimmed();
    if (text.isEmpty()) return 0.0;
    if (text.startsWith(QLatin1Char('-'))) {
        const auto n = readTypedNumber(QStringView(text).mid(1));
        if (!n) return std::nullopt;
        return -*n;
    }
    return readTypedNumber(text);
}

}  // namespace

QList<PaymentMethodConfig> workingMethods(const QList<PaymentMethodConfig>& stored) {
    return PaymentMethodConfig::ensureCreditMethod(stored.isEmpty() ? PaymentMethodConfig::defaultMethods() : stored);
}

MethodChange addMethod(const QList<PaymentMethodConfig>& methods, const QString& typedName) {
    const QString name = typedName.trimmed();
    if (name.isEmpty()) return {methods, {}, false};
    const PaymentMethodConfig added = PaymentMethodConfig::fromName(name);
    // The new method's code is compared without keyOf, so this check relies on fromName giving a
    // normalised code.
    for (const auto& m : methods)
        if (keyOf(m) == added.code) return {methods, kMethodExists, true};
    QList<PaymentMethodConfig> next = methods;
    next << added;
    return {PaymentMethodConfig::deduplicate(next), {}, true};
}

MethodEdit editOf(const PaymentMethodConfig& m) {
    // The values are given by position and must follow the field order of MethodEdit.
    return {m.name, m.code, m.type, m.enabled, m.requiresReferenceNumber, m.referenceLabel, m.notes};
}

QStringList dialogTypes() {
    return {QStringLiteral("Cash"), QStringLiteral("E-Wallet"), QStringLiteral("Bank"), QStringLiteral("Card"),
            QStringLiteral("Other")};
}

MethodEdit withType(MethodEdit edit, const QString& type) {
    edit.type = type;
    // Leaving these types undoes nothing: after a switch from "Bank" to "Cash" the reference stays
    // required and the label stays filled. A label already typed is never replaced.
    if (typeNeedsReference(type)) {
        edit.requiresReference = true;
        if (edit.referenceLabel.trimmed().isEmpty())
            edit.referenceLabel = edit.name.trimmed() + QStringLiteral(" Reference Number");
    }
    return edit;
}

PaymentMethodConfig editedMethod(const MethodEdit& edit) {
    PaymentMethodConfig m;
    m.name = edit.name.trimmed();
    m.code = edit.code.trimmed().isEmpty() ? m.name : edit.code.trimmed();
    m.type = edit.type;
    m.enabled = edit.enabled;
    m.requiresReferenceNumber = edit.requiresReference;
    m.referenceLabel = edit.referenceLabel.trimmed();
    m.notes = edit.notes.trimmed();
    // The fields above hold only trimmed text; this last pass through copyWith is what normalises
    // the method, so it must follow them.
    return m.copyWith(m.code);
}

MethodChange applyEdit(const QList<PaymentMethodConfig>& methods, const PaymentMethodConfig& original,
                       const PaymentMethodConfig& edited) {
    // The original's key finds the entry, because the edit may have changed the code.
    const QString was = keyOf(original);
    const QString code = keyOf(edited);
    for (const auto& m : methods) {
        const QString key = keyOf(m);
        // The method's own entry is skipped, so saving with an unchanged code passes, while
        // changing code A to an existing B is refused.
        if (key != was && key == code) return {methods, kMethodExists, false};
    }
    QList<PaymentMethodConfig> next = methods;
    for (auto& m : next)
        if (keyOf(m) == was) m = edited;
    return {next, {}, false};
}

QList<PaymentMethodConfig> archiveMethod(const QList<PaymentMethodConfig>& methods, const PaymentMethodConfig& method) {
    // Handing the same code to copyWith keeps the key, so addMethod still finds the archived
    // method and refuses a second one.
    const QString code = keyOf(method);
    QList<PaymentMethodConfig> next = methods;
    for (auto& m : next)
        if (keyOf(m) == code) m = m.copyWith(code, false);
    return next;
}

QStringList methodChips(const PaymentMethodConfig& m) {
    return {m.type,
            m.requiresReferenceNumber ? QStringLiteral("Reference Required") : QStringLiteral("Reference Optional"),
            m.enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled")};
}

PartnerChange addPartner(const QList<DeliveryPartner>& partners, const PartnerEntry& entry) {
    const QString name = entry.name.trimmed();
    if (name.isEmpty()) return {partners, false, {}, {}};
    // Both numbers are read before either is judged, so two unreadable fields get both messages at
    // once. This also comes before the duplicate check, so a listed name with a bad fee reports
    // the fee.
    const auto fee = readSignedNumber(entry.fee);
    const auto markup = readSignedNumber(entry.markup);
    if (!fee || !markup)
        return {partners, false, fee ? QString() : kFeeUnreadable, markup ? QString() : kMarkupUnreadable};
    for (const auto& p : partners)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) return {partners, true, {}, {}};
    QList<DeliveryPartner> next = partners;
    next << DeliveryPartner{name, *fee, *markup};
    return {next, true, {}, {}};
}

QList<DeliveryPartner> removePartner(const QList<DeliveryPartner>& partners, const QString& name) {
    QList<DeliveryPartner> next;
    // The match is case-sensitive, unlike the duplicate check in addPartner, so pass the name as
    // it is stored.
    for (const auto& p : partners)
        if (p.name != name) next << p;
    return next;
}

QString partnerLabel(const DeliveryPartner& p) {
    return p.name + QStringLiteral(" • ") + fixedText(p.deliveryFee, 2) + QStringLiteral(" fee • ") +
           fixedText(p.markupPercent, 1) + QStringLiteral("%");
}

}  // namespace qpos::settings_payment
