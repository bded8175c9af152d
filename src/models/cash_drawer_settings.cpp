/*
 * Reads the drawer policy from a row and turns the drawer summary into a map, field by field.
 */
#include "models/cash_drawer_settings.h"

#include "utils/lenient.h"

namespace qpos {

CashDrawerSettings CashDrawerSettings::fromMap(const QVariantMap& row) {
    CashDrawerSettings s;
    // The fallback passed for each flag equals the struct's own default, so the two must be
    // changed together.
    s.allowManualOpen = readFlag(row.value(QStringLiteral("allow_manual_open")), true);
    s.requireManagerPin = readFlag(row.value(QStringLiteral("require_manager_pin")), true);
    s.requireReason = readFlag(row.value(QStringLiteral("require_reason")), true);
    s.logAllEvents = readFlag(row.value(QStringLiteral("log_all_events")), true);
    return s;
}

// Without an open time its key stays in the map, holding an invalid QVariant.
QVariantMap CashDrawerSummary::toMap() const {
    return {
        {QStringLiteral("total_opens"), totalOpens},
        {QStringLiteral("manual_opens"), manualOpens},
        {QStringLiteral("no_sale_opens"), noSaleOpens},
        {QStringLiteral("sale_trigger_opens"), saleTriggerOpens},
        {QStringLiteral("alerts"), alerts},
        {QStringLiteral("last_open_time"), lastOpenTime ? QVariant(*lastOpenTime) : QVariant()},
        {QStringLiteral("last_open_user"), lastOpenUser},
    };
}

}  // namespace qpos
