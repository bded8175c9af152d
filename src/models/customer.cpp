/*
 * Converts customer rows to Customer values and back, working out the available credit where the
 * row or the object has none. fromMap insists on id, name and created_at and reads the other
 * columns leniently with defaults, so a sparse row still loads.
 */
#include "models/customer.h"

#include <algorithm>

#include "utils/app_error.h"
#include "utils/lenient.h"
#include "utils/sql_values.h"

namespace qpos {

namespace {

// The value must already be a text: a numeric id is refused with the format error, not converted.
QString requiredText(const QVariantMap& row, const char* key) {
    const QVariant v = row.value(QString::fromLatin1(key));
    if (isMissing(v) || v.typeId() != QMetaType::QString)
        throw AppError::format(QStringLiteral("Customer row has no %1").arg(QString::fromLatin1(key)));
    return v.toString();
}

}  // namespace

// A limit of 5000 with a balance of 1200 leaves 3800, and a balance of 6000 leaves 0. A negative
// balance adds to the limit: -200 gives 5200.
double Customer::derivedAvailableCredit(double creditLimit, double currentBalance) {
    return creditLimit > 0 ? std::max(0.0, creditLimit - currentBalance) : 0.0;
}

Customer Customer::fromMap(const QVariantMap& row) {
    Customer c;
    c.id = requiredText(row, "id");
    c.name = requiredText(row, "name");
    c.createdAt = requiredText(row, "created_at");
    c.mobileNumber = readText(row.value(QStringLiteral("mobile_number")));
    c.address = readText(row.value(QStringLiteral("address")));
    c.tin = readText(row.value(QStringLiteral("tin")));
    c.businessName = readText(row.value(QStringLiteral("business_name")));
    c.email = readText(row.value(QStringLiteral("email")));
    c.notes = readNullableText(row.value(QStringLiteral("notes")));
    c.creditLimit = readDouble(row.value(QStringLiteral("credit_limit")), 0);
    c.currentBalance = readDouble(row.value(QStringLiteral("current_balance")), 0);
    c.creditEnabled = readInt(row.value(QStringLiteral("credit_enabled")), 1) != 0;
    // A stored figure is kept even when it is 0 or disagrees with the limit and balance. The
    // fallback uses both of those fields, so they must be read before this step.
    const auto available = readNullableDouble(row.value(QStringLiteral("available_credit")));
    c.availableCredit = available ? *available : c.derivedAvailableCredit();
    c.creditStatus = readText(row.value(QStringLiteral("credit_status")), QStringLiteral("active"));
    c.defaultDueDays = readInt(row.value(QStringLiteral("default_due_days")), 30);
    return c;
}

// An available credit of 0 or less is worked out again while writing, so the map can differ from
// the field: 0 with a limit of 1000 and a balance of 400 is written as 600.
QVariantMap Customer::toMap() const {
    return withEmptyTexts({
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("mobile_number"), mobileNumber},
        {QStringLiteral("address"), address},
        {QStringLiteral("tin"), tin},
        {QStringLiteral("business_name"), businessName},
        {QStringLiteral("email"), email},
        {QStringLiteral("notes"), notes ? QVariant(*notes) : QVariant()},
        {QStringLiteral("credit_enabled"), creditEnabled ? 1 : 0},
        {QStringLiteral("credit_limit"), creditLimit},
        {QStringLiteral("current_balance"), currentBalance},
        {QStringLiteral("available_credit"), availableCredit > 0 ? availableCredit : derivedAvailableCredit()},
        {QStringLiteral("credit_status"), creditStatus},
        {QStringLiteral("default_due_days"), defaultDueDays},
        {QStringLiteral("created_at"), createdAt},
    });
}

}  // namespace qpos
