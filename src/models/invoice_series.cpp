/*
 * Converts a run of invoice numbers between its table row and memory, and works out the next
 * number and its printed form. The number methods are const and leave currentNumber as it is, so
 * asking twice gives the same number until the caller advances the field and stores the row.
 */
#include "models/invoice_series.h"

#include "utils/lenient.h"

namespace qpos {

namespace {
QString textOr(const QVariantMap& map, const char* key, const QString& fallback) {
    return readText(map.value(QLatin1String(key)), fallback);
}
// Keeps an absent value apart from an empty text: missing or null input gives no value, while an
// empty but non-null text stays set.
std::optional<QString> nullableText(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    if (isMissing(v)) return std::nullopt;
    const QString text = readText(v, QString());
    if (text.isNull()) return std::nullopt;
    return text;
}
QVariant optionalValue(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }
}  // namespace

InvoiceSeries InvoiceSeries::fromMap(const QVariantMap& map) {
    InvoiceSeries s;
    s.id = textOr(map, "id", QLatin1String(""));
    // The fallback is the member's own initial value, so these text defaults are kept in the
    // struct alone.
    s.branchId = textOr(map, "branch_id", s.branchId);
    s.terminalId = textOr(map, "terminal_id", s.terminalId);
    s.prefix = textOr(map, "prefix", s.prefix);
    s.startingNumber = readInt64(map.value(QStringLiteral("starting_number")), 1);
    s.currentNumber = readInt64(map.value(QStringLiteral("current_number")), 0);
    s.numberPadding = readInt(map.value(QStringLiteral("number_padding")), 7);
    s.resetPolicy = textOr(map, "reset_policy", s.resetPolicy);
    s.status = textOr(map, "status", s.status);
    s.createdBy = nullableText(map, "created_by");
    s.updatedBy = nullableText(map, "updated_by");
    s.createdAt = textOr(map, "created_at", QLatin1String(""));
    s.updatedAt = textOr(map, "updated_at", QLatin1String(""));
    return s;
}

QVariantMap InvoiceSeries::toMap() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("branch_id"), branchId},
            {QStringLiteral("terminal_id"), terminalId},
            {QStringLiteral("prefix"), prefix},
            {QStringLiteral("starting_number"), startingNumber},
            {QStringLiteral("current_number"), currentNumber},
            {QStringLiteral("number_padding"), numberPadding},
            {QStringLiteral("reset_policy"), resetPolicy},
            {QStringLiteral("status"), status},
            {QStringLiteral("created_by"), optionalValue(createdBy)},
            {QStringLiteral("updated_by"), optionalValue(updatedBy)},
            {QStringLiteral("created_at"), createdAt},
            {QStringLiteral("updated_at"), updatedAt}};
}

// With a start of 100, a current number of 0 gives 100, and a current number of 100 gives 101.
qint64 InvoiceSeries::nextNumber() const { return currentNumber < startingNumber ? startingNumber : currentNumber + 1; }

QString InvoiceSeries::formatNumber(std::optional<qint64> number) const {
    const qint64 n = number.value_or(nextNumber());
    const QLatin1Char dash('-');
    // Qt takes a negative field width as left alignment, so a negative padding is raised to 0,
    // which means no padding. With a padding of 3, 7 becomes 007 and 1234 stays whole.
    return prefix + dash + branchId + dash + terminalId + dash +
           QStringLiteral("%1").arg(n, qMax(numberPadding, 0), 10, QLatin1Char('0'));
}

}  // namespace qpos
