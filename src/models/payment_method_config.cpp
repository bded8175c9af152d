/*
 * Normalises payment methods so that differently spelled names end up with one display name, type
 * and code. Names are matched by substring in normalizeCode and typeForName, and the remaining
 * fields are derived from the results. Methods enter through fromName or fromMap, and the list
 * functions then normalise them again through copyWith while removing duplicates by code. Since
 * several keywords contain or accompany one another, the order of the tests decides the outcome.
 */
#include "models/payment_method_config.h"

#include <QRegularExpression>
#include <QSet>
#include <nlohmann/json.hpp>

#include "utils/lenient.h"

namespace qpos {

namespace {

using nlohmann::ordered_json;

const QString kEWallet = QStringLiteral("E-Wallet");
const QString kBank = QStringLiteral("Bank");

std::string utf8(const QString& s) { return s.toStdString(); }

// Maps a recognised name to its standard spelling by way of its code, so "my gcash wallet" becomes
// "GCash". An unrecognised name is only trimmed and keeps its own case.
QString displayName(const QString& raw) {
    const QString name = raw.trimmed();
    if (name.isEmpty()) return {};
    const QString code = PaymentMethodConfig::normalizeCode(name);
    if (code == QLatin1String("cash")) return QStringLiteral("Cash");
    if (code == QLatin1String("gcash")) return QStringLiteral("GCash");
    if (code == QLatin1String("maya")) return QStringLiteral("Maya");
    if (code == QLatin1String("card")) return QStringLiteral("Card");
    if (code == QLatin1String("bank_transfer")) return QStringLiteral("Bank Transfer");
    if (code == kCreditMethodCode) return QStringLiteral("Utang / Credit");
    return name;
}

// "gcash" must be tested before "cash", which it contains, and "card" before "credit", so that
// "Credit Card" gets the type Card. A name matching nothing becomes "Other".
QString typeForName(const QString& display) {
    const QString n = display.toLower();
    if (n.contains(QLatin1String("gcash")) || n.contains(QLatin1String("maya"))) return kEWallet;
    if (n.contains(QLatin1String("bank"))) return kBank;
    if (n.contains(QLatin1String("card"))) return QStringLiteral("Card");
    if (n.contains(QLatin1String("utang")) || n.contains(QLatin1String("credit"))) return QStringLiteral("Credit");
    if (n.contains(QLatin1String("cash"))) return QStringLiteral("Cash");
    return QStringLiteral("Other");
}

// A recognised stored type wins over the name. A blank or unknown one is replaced by the type
// inferred from the name, so type "wallet" with name "Maya" gives "E-Wallet".
QString normalizeType(const QString& type, const QString& name) {
    const QString t = type.trimmed().toLower();
    if (t == QLatin1String("cash")) return QStringLiteral("Cash");
    if (t == QLatin1String("e-wallet") || t == QLatin1String("ewallet")) return kEWallet;
    if (t == QLatin1String("bank")) return kBank;
    if (t == QLatin1String("card")) return QStringLiteral("Card");
    if (t == QLatin1String("credit")) return QStringLiteral("Credit");
    if (t == QLatin1String("other")) return QStringLiteral("Other");
    return typeForName(displayName(name));
}

bool typeNeedsReference(const QString& type) { return type == kEWallet || type == kBank; }

// Uses the code when there is one and the name otherwise, so a method without a code still
// collides with its coded twin.
QString dedupKey(const PaymentMethodConfig& m) {
    return PaymentMethodConfig::normalizeCode(m.code.isEmpty() ? m.name : m.code);
}

ordered_json toJsonObject(const PaymentMethodConfig& m) {
    ordered_json o = ordered_json::object();
    o["name"] = utf8(m.name);
    o["code"] = utf8(m.code);
    o["type"] = utf8(m.type);
    o["enabled"] = m.enabled;
    o["requires_reference_number"] = m.requiresReferenceNumber;
    o["reference_label"] = utf8(m.referenceLabel);
    o["notes"] = utf8(m.notes);
    return o;
}

}  // namespace

// Follows the same precedence as typeForName for the overlapping words: "gcash" comes before
// "cash", since the shorter word would match both. Text with no keyword falls through to
// foldedCode.
QString PaymentMethodConfig::normalizeCode(const QString& value) {
    const QString v = value.trimmed().toLower();
    if (v.contains(QLatin1String("gcash"))) return QStringLiteral("gcash");
    if (v.contains(QLatin1String("maya"))) return QStringLiteral("maya");
    if (v.contains(QLatin1String("bank"))) return QStringLiteral("bank_transfer");
    if (v.contains(QLatin1String("utang"))) return kCreditMethodCode;
    // A card is a card whatever else its name says ("Credit Card" is not a
    // sale on customer credit).
    if (v.contains(QLatin1String("card"))) return QStringLiteral("card");
    if (v.contains(QLatin1String("credit"))) return kCreditMethodCode;
    if (v.contains(QLatin1String("cash"))) return QStringLiteral("cash");
    return foldedCode(v);
}

QString PaymentMethodConfig::foldedCode(const QString& text) {
    // Underscores are outside the allowed set too, so each run of them, spaces or punctuation
    // shrinks to a single underscore. That is why removing one character at each end is enough:
    // "Buy & Save!" becomes "buy_save_" and then "buy_save". Text with no a-z letters or digits
    // folds to an empty string.
    static const QRegularExpression nonWord(QStringLiteral("[^a-z0-9]+"));
    QString folded = text.trimmed().toLower();
    folded.replace(nonWord, QStringLiteral("_"));
    if (folded.startsWith(QLatin1Char('_'))) folded.remove(0, 1);
    if (folded.endsWith(QLatin1Char('_'))) folded.chop(1);
    return folded;
}

// The type "Credit" settles it whatever the code says. Otherwise a non-blank code is compared, and
// shownName counts only when the code is blank. Both must equal the credit code in full; there is
// no keyword matching here as in normalizeCode.
bool PaymentMethodConfig::isCreditPayment(const QString& code, const QString& type, const QString& shownName) {
    if (type.trimmed().compare(QLatin1String("Credit"), Qt::CaseInsensitive) == 0) return true;
    const QString given = code.trimmed();
    return (given.isEmpty() ? foldedCode(shownName) : given.toLower()) == kCreditMethodCode;
}

// The steps build on each other: type needs the standard name, the reference flag needs the type,
// and the label needs the flag. "gcash" gives name "GCash", type "E-Wallet", a required reference
// and the label "GCash Reference Number".
PaymentMethodConfig PaymentMethodConfig::fromName(const QString& rawName) {
    PaymentMethodConfig m;
    m.name = displayName(rawName);
    m.type = typeForName(m.name);
    m.requiresReferenceNumber = typeNeedsReference(m.type);
    m.code = normalizeCode(m.name);
    m.referenceLabel = m.requiresReferenceNumber ? m.name + QStringLiteral(" Reference Number") : QString();
    m.enabled = true;
    return m;
}

PaymentMethodConfig PaymentMethodConfig::fromMap(const QVariantMap& map) {
    PaymentMethodConfig m;
    m.name = displayName(plainText(map.value(QStringLiteral("name"))));
    m.type = normalizeType(plainText(map.value(QStringLiteral("type"))), m.name);
    // Accepts the shorter key when the main one is missing. If neither is given, the type decides,
    // so E-Wallet and Bank methods ask for a reference by default while an explicit flag overrides
    // that.
    QVariant ref = map.value(QStringLiteral("requires_reference_number"));
    if (isMissing(ref)) ref = map.value(QStringLiteral("requires_reference"));
    m.requiresReferenceNumber = plainFlagOr(ref, typeNeedsReference(m.type));
    const QVariant code = map.value(QStringLiteral("code"));
    m.code = normalizeCode(isMissing(code) ? m.name : plainText(code));
    m.enabled = plainFlagOr(map.value(QStringLiteral("enabled")), true);
    const QVariant label = map.value(QStringLiteral("reference_label"));
    // Only a missing label is generated. One that is present is kept as given, even if blank.
    if (isMissing(label))
        m.referenceLabel = m.requiresReferenceNumber ? m.name + QStringLiteral(" Reference Number") : QString();
    else
        m.referenceLabel = plainText(label);
    m.notes = plainText(map.value(QStringLiteral("notes")));
    return m;
}

QVariantMap PaymentMethodConfig::toMap() const {
    return {{QStringLiteral("name"), name},
            {QStringLiteral("code"), code},
            {QStringLiteral("type"), type},
            {QStringLiteral("enabled"), enabled},
            {QStringLiteral("requires_reference_number"), requiresReferenceNumber},
            {QStringLiteral("reference_label"), referenceLabel},
            {QStringLiteral("notes"), notes}};
}

QString PaymentMethodConfig::toJson() const { return QString::fromStdString(toJsonObject(*this).dump()); }

// Renormalises the whole method, not just the arguments. Without newCode the code is rebuilt from
// the name rather than carried over, so a caller that wants to keep a custom code must pass it.
PaymentMethodConfig PaymentMethodConfig::copyWith(std::optional<QString> newCode,
                                                  std::optional<bool> newEnabled) const {
    PaymentMethodConfig m = *this;
    m.name = displayName(name);
    m.type = normalizeType(type, name);
    // Can turn the requirement on but never off, so an E-Wallet or Bank method comes out of here
    // requiring a reference.
    m.requiresReferenceNumber = requiresReferenceNumber || typeNeedsReference(m.type);
    m.code = normalizeCode(newCode ? *newCode : m.name);
    if (newEnabled) m.enabled = *newEnabled;
    if (m.requiresReferenceNumber && referenceLabel.trimmed().isEmpty())
        m.referenceLabel = m.name + QStringLiteral(" Reference Number");
    return m;
}

// All six start enabled, and of them GCash, Maya and Bank Transfer require a reference number.
QList<PaymentMethodConfig> PaymentMethodConfig::defaultMethods() {
    QList<PaymentMethodConfig> out;
    for (const char* n : {"Cash", "GCash", "Maya", "Card", "Bank Transfer", "Utang / Credit"})
        out << fromName(QString::fromLatin1(n));
    return out;
}

// The first method with a given code wins and the order is kept, so "GCash" followed by "gcash
// wallet" leaves only the first. Methods whose key is empty are dropped.
QList<PaymentMethodConfig> PaymentMethodConfig::deduplicate(const QList<PaymentMethodConfig>& list) {
    QList<PaymentMethodConfig> out;
    QSet<QString> seen;
    for (const auto& m : list) {
        const QString key = dedupKey(m);
        if (key.isEmpty() || seen.contains(key)) continue;
        seen.insert(key);
        // Passing the key keeps a custom code, which copyWith would otherwise replace with one
        // derived from the name.
        out << m.copyWith(key);
    }
    return out;
}

// A credit method that is present but disabled still counts, so the user's choice to switch it off
// is not undone. Only when none exists is an enabled one appended at the end.
QList<PaymentMethodConfig> PaymentMethodConfig::ensureCreditMethod(const QList<PaymentMethodConfig>& list) {
    QList<PaymentMethodConfig> out = deduplicate(list);
    for (const auto& m : out)
        if (dedupKey(m) == kCreditMethodCode) return out;
    out << fromName(QStringLiteral("Utang / Credit"));
    return deduplicate(out);
}

QString PaymentMethodConfig::encodeList(const QList<PaymentMethodConfig>& list) {
    ordered_json arr = ordered_json::array();
    for (const auto& m : list) arr.push_back(toJsonObject(m));
    return QString::fromStdString(arr.dump());
}

// Judges by code and type alone; the name is not passed on.
bool PaymentMethodConfig::isCreditMethod() const { return isCreditPayment(code, type); }

}  // namespace qpos
