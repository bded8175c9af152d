#include "models/cash_drawer_settings.h"

#include "utils/lenient.h"

namespace qpos {

namespace {

bool flag(const QVariant& v) {
    if (isMissing(v)) return true;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: return v.toDouble() == 1.0;
    case QMetaType::Bool: return v.toBool();
    default: return v.toString().toLower() == QLatin1String("true");
    }
}

}  // namespace

CashDrawerSettings CashDrawerSettings::fromMap(const QVariantMap& row) {
    CashDrawerSettings s;
    s.allowManualOpen = flag(row.value(QStringLiteral("allow_manual_open")));
    s.requireManagerPin = flag(row.value(QStringLiteral("require_manager_pin")));
    s.requireReason = flag(row.value(QStringLiteral("require_reason")));
    s.logAllEvents = flag(row.value(QStringLiteral("log_all_events")));
    return s;
}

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
