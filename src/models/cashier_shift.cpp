/*
 * Converts cashier shifts between their map and the struct, and derives local times and the
 * duration from the stored texts. Reading goes through small helpers that differ in strictness:
 * plain texts and numbers fall back to a default, optional ones keep absence apart from a value,
 * and the closing time and notes reject what is not text. Writing reverses this, with absent
 * optionals as null.
 */
#include "models/cashier_shift.h"

#include <cmath>
#include <limits>

#include "utils/app_error.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

// A byte array counts as text too; toString decodes it as UTF-8.
bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray; }

// Absence comes back as nullopt, so a shift without notes stays distinct from one whose notes are
// empty.
std::optional<QString> optionalText(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    if (isMissing(v)) return std::nullopt;
    if (!isText(v))
        throw AppError::format(
            QStringLiteral("%1 must be a text, not %2").arg(QLatin1String(key), QLatin1String(v.typeName())));
    return v.toString();
}

// More lenient than optionalText: a value of another type is converted, so a numeric id 12 reads
// as "12" instead of failing.
QString text(const QVariantMap& map, const char* key, const QString& fallback = QString(QLatin1String(""))) {
    const QVariant v = map.value(QLatin1String(key));
    if (isMissing(v)) return fallback;
    return v.toString();
}

std::optional<double> optionalNumber(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    if (isMissing(v)) return std::nullopt;
    return CashierShift::toDouble(v);
}

// An invalid QVariant stands for null, so the key stays in the map without a value.
QVariant orNull(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant orNull(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

// An unreadable timestamp gives nullopt, so callers do not have to test for an invalid QDateTime.
std::optional<QDateTime> localDate(const QString& text) {
    const QDateTime t = parseTimestamp(text);
    if (!t.isValid()) return std::nullopt;
    return t.toLocalTime();
}

}  // namespace

double CashierShift::toDouble(const QVariant& value) {
    if (isNumberValue(value)) {
        const double d = value.toDouble();
        return std::isfinite(d) ? d : 0.0;
    }
    // Trimming lets " 12.50 " read as 12.5. The finite test below is needed for texts as well,
    // because Qt parses "nan" and "inf" successfully.
    const QString t = isMissing(value) ? QStringLiteral("0") : value.toString().trimmed();
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

int CashierShift::toInt(const QVariant& value) {
    if (isNumberValue(value)) {
        // Drops the fraction toward zero: 3.9 gives 3 and -3.9 gives -3.
        const double d = std::trunc(value.toDouble());
        // Must come before the cast, which is undefined for a double outside the int range; such a
        // value counts as 0 rather than being clamped.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<int>::max()) return 0;
        return static_cast<int>(d);
    }
    const QString t = isMissing(value) ? QStringLiteral("0") : value.toString().trimmed();
    bool ok = false;
    // A text beyond the int range fails to parse and gives 0, matching the number branch.
    const int i = t.toInt(&ok);
    return ok ? i : 0;
}

std::optional<QDateTime> CashierShift::openedDate() const { return localDate(openedAt); }

std::optional<QDateTime> CashierShift::closedDate() const {
    if (!closedAt) return std::nullopt;
    return localDate(*closedAt);
}

// An opening at 08:00 and a closing at 16:30 the same day give 30600. The result is not clamped,
// so it is negative when the end lies before the opening.
qint64 CashierShift::durationSeconds(const QDateTime& now) const {
    const auto opened = openedDate();
    if (!opened) return 0;
    // A closing text that cannot be parsed also leads to now, the same as an absent one.
    const QDateTime end = closedDate().value_or(now);
    return opened->secsTo(end);
}

CashierShift CashierShift::fromMap(const QVariantMap& map) {
    CashierShift s;
    s.id = text(map, "id");
    s.cashierUserId = text(map, "cashier_user_id");
    s.cashierName = text(map, "cashier_name");
    s.deviceId = text(map, "device_id");
    s.deviceName = text(map, "device_name");
    s.openingCash = toDouble(map.value(QStringLiteral("opening_cash")));
    // Stays empty when absent, so a shift without a closing amount differs from one closed with 0.
    s.closingCash = optionalNumber(map, "closing_cash");
    s.expectedCash = toDouble(map.value(QStringLiteral("expected_cash")));
    s.cashSalesTotal = toDouble(map.value(QStringLiteral("cash_sales_total")));
    s.nonCashSalesTotal = toDouble(map.value(QStringLiteral("non_cash_sales_total")));
    s.cashInTotal = toDouble(map.value(QStringLiteral("cash_in_total")));
    s.cashOutTotal = toDouble(map.value(QStringLiteral("cash_out_total")));
    s.transactionCount = toInt(map.value(QStringLiteral("transaction_count")));
    s.differenceAmount = toDouble(map.value(QStringLiteral("difference_amount")));
    s.status = text(map, "status", QStringLiteral("open"));
    s.openedAt = text(map, "opened_at");
    // A value of the wrong type in this field or the two notes throws, so no shift is returned for
    // such a map.
    s.closedAt = optionalText(map, "closed_at");
    s.openingNotes = optionalText(map, "opening_notes");
    s.closingNotes = optionalText(map, "closing_notes");
    s.syncStatus = text(map, "sync_status", QStringLiteral("pending"));
    s.createdAt = text(map, "created_at");
    s.updatedAt = text(map, "updated_at");
    s.expectedHours = optionalNumber(map, "expected_hours");
    return s;
}

QVariantMap CashierShift::toMap() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("cashier_user_id"), cashierUserId},
        {QStringLiteral("cashier_name"), cashierName},
        {QStringLiteral("device_id"), deviceId},
        {QStringLiteral("device_name"), deviceName},
        {QStringLiteral("opening_cash"), openingCash},
        {QStringLiteral("closing_cash"), orNull(closingCash)},
        {QStringLiteral("expected_cash"), expectedCash},
        {QStringLiteral("cash_sales_total"), cashSalesTotal},
        {QStringLiteral("non_cash_sales_total"), nonCashSalesTotal},
        {QStringLiteral("cash_in_total"), cashInTotal},
        {QStringLiteral("cash_out_total"), cashOutTotal},
        {QStringLiteral("transaction_count"), transactionCount},
        {QStringLiteral("difference_amount"), differenceAmount},
        {QStringLiteral("status"), status},
        {QStringLiteral("opened_at"), openedAt},
        {QStringLiteral("closed_at"), orNull(closedAt)},
        {QStringLiteral("opening_notes"), orNull(openingNotes)},
        {QStringLiteral("closing_notes"), orNull(closingNotes)},
        {QStringLiteral("sync_status"), syncStatus},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("expected_hours"), orNull(expectedHours)},
    };
}

// The five doubles stand side by side, so swapped arguments still compile; keep to cash in, cash
// out, cash sales, expected, non-cash.
CashierShift CashierShift::copyWith(int count, double cashIn, double cashOut, double cashSales, double expected,
                                    double nonCashSales, const QString& now) const {
    // Copying first carries over what is not passed in, including differenceAmount, which is not
    // recomputed from the new expected cash.
    CashierShift s = *this;
    s.transactionCount = count;
    s.cashInTotal = cashIn;
    s.cashOutTotal = cashOut;
    s.cashSalesTotal = cashSales;
    s.expectedCash = expected;
    s.nonCashSalesTotal = nonCashSales;
    s.updatedAt = now;
    return s;
}

}  // namespace qpos
