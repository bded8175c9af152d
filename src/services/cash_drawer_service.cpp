/*
 * Records drawer events, keeps the single policy row and reads the log back. recordEvent() first
 * checks the right and the policy, then works out cashier, shift and time, and only then writes
 * the log row and the audit entry. It stores action types and statuses trimmed and in lower case,
 * and the SQL in summary() and the type filter in history() depend on that form. The public
 * methods ensure the drawer schema before touching their tables, recordEvent() by way of
 * getSettings().
 */
#include "services/cash_drawer_service.h"

#include "local_db/app_database.h"
#include "repositories/permission_checker.h"
#include "services/audit_trail_service.h"
#include "utils/app_error.h"
#include "utils/lenient.h"

namespace qpos {

// The bundle holds plain references to the database and the audit service and a raw pointer to the
// permission checker, so all of them must outlive this object.
CashDrawerService::CashDrawerService(Dependencies deps) : deps_(std::move(deps)) {}

// Maps an event to its audit action. The status is tested first, so the type matters only for
// successes: "manual_open" with "success" gives DRAWER_MANUAL_OPEN, but with "error" it gives
// DRAWER_FAILURE. Successful types without a branch of their own, such as "sale_trigger", end up
// as DRAWER_OPEN.
QString CashDrawerService::auditAction(const QString& actionType, const QString& status) {
    if (status.trimmed().toLower() != QLatin1String("success")) return QStringLiteral("DRAWER_FAILURE");
    const QString type = actionType.trimmed().toLower();
    if (type == QLatin1String("manual_open") || type == QLatin1String("no_sale_open"))
        return QStringLiteral("DRAWER_MANUAL_OPEN");
    if (type == QLatin1String("test_open")) return QStringLiteral("DRAWER_TEST");
    if (type == QLatin1String("permission_denied")) return QStringLiteral("DRAWER_PERMISSION_DENIED");
    return QStringLiteral("DRAWER_OPEN");
}

// Falls back to "System" when there is no id, no such user or no stored name, so an event can be
// recorded even with nobody signed in.
QString CashDrawerService::userName(const QString& cashierId) {
    if (cashierId.isEmpty()) return QStringLiteral("System");
    const auto rows =
        deps_.db.query(QStringLiteral("users"), {QStringLiteral("name")}, QStringLiteral("id = ?"), {cashierId}, {}, 1);
    if (rows.isEmpty() || isMissing(rows.first().value(QStringLiteral("name")))) return QStringLiteral("System");
    return rows.first().value(QStringLiteral("name")).toString();
}

// Should several shifts be open for this cashier on this terminal, the one opened last wins.
// Without a cashier or an open shift the result is empty, and the event is stored without a shift.
QString CashDrawerService::activeShiftId(const QString& cashierId, const QString& terminalId) {
    if (cashierId.isEmpty()) return {};
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT id FROM cashier_shifts WHERE cashier_user_id = ? AND device_id = ? "
                                         "AND status = 'open' ORDER BY opened_at DESC LIMIT 1"),
                          {cashierId, terminalId});
    return rows.isEmpty() ? QString() : readText(rows.first().value(QStringLiteral("id")));
}

void CashDrawerService::recordEvent(const QString& actionType, const QString& status, const QString& reason,
                                    const QString& errorMessage, const QString& cashierIdGiven) {
    const QString type = actionType.trimmed().toLower();
    // Checked on the normalised type, so " Test_Open " needs the right too, and checked before any
    // database work, so a refusal leaves nothing behind.
    if (type == QLatin1String("test_open") && !mayManageSettings(deps_.signedIn))
        throw AppError::state(QString::fromLatin1(kTestRefused));
    // Must stay ahead of the insert below, because getSettings() is also what ensures the drawer
    // tables exist.
    const CashDrawerSettings settings = getSettings();
    const QString state = status.trimmed().toLower();
    // Leaving here skips the log row and the audit entry alike. A failed "sale_trigger" is still
    // recorded, as is every other action type.
    if (!settings.logAllEvents && status.toLower() == QLatin1String("success") &&
        actionType.toLower() == QLatin1String("sale_trigger"))
        return;

    QString cashierId = cashierIdGiven;
    // The id can still be empty afterwards; userName() then answers "System" and activeShiftId()
    // an empty string.
    if (cashierId.trimmed().isEmpty()) cashierId = deps_.signedInUserId ? deps_.signedInUserId() : QString();
    const QString cashierName = userName(cashierId);
    const QString terminalId = deps_.deviceId ? deps_.deviceId() : QString();
    const QString shiftId = activeShiftId(cashierId, terminalId);
    // Read once, so opened_at and created_at of the row are identical.
    const QString now = isoLocal(deps_.now());
    const QString id = deps_.uuid();

    // The name, shift, time and id are settled beforehand, so the transaction holds just the two
    // writes that belong together.
    deps_.db.transaction([&] {
        deps_.db.insert(QStringLiteral("cash_drawer_logs"),
                        bindableMap({{QStringLiteral("id"), id},
                                     {QStringLiteral("terminal_id"), terminalId},
                                     {QStringLiteral("cashier_id"), cashierId},
                                     {QStringLiteral("cashier_name"), cashierName},
                                     {QStringLiteral("shift_id"), shiftId},
                                     {QStringLiteral("action_type"), type},
                                     {QStringLiteral("reason"), reason.trimmed()},
                                     {QStringLiteral("status"), state},
                                     {QStringLiteral("error_message"), errorMessage.trimmed()},
                                     {QStringLiteral("opened_at"), now},
                                     {QStringLiteral("created_at"), now}}),
                        AppDatabase::Conflict::Abort);
        AuditRecordOptions o;
        o.userId = cashierId;
        o.userName = cashierName;
        o.terminalId = terminalId;
        o.deviceId = terminalId;
        // Ties the audit entry to its cash_drawer_logs row.
        o.referenceNumber = id;
        // The audit entry keeps the action type, status and error message as the caller gave them,
        // while the log row has the trimmed forms.
        o.afterValue = QVariantMap{{QStringLiteral("action_type"), actionType},
                                   {QStringLiteral("status"), status},
                                   {QStringLiteral("shift_id"), shiftId},
                                   {QStringLiteral("error_message"), errorMessage}};
        o.reason = reason;
        // The audit status has only two values. A status of " Timeout " is stored as "timeout" in
        // the log row but audited as "failed".
        o.status = state == QLatin1String("success") ? QStringLiteral("success") : QStringLiteral("failed");
        // Depends on the type alone, so these two are flagged whatever their status.
        o.securityEvent = type == QLatin1String("forced_open") || type == QLatin1String("permission_denied");
        deps_.audit.record(auditAction(actionType, status), QStringLiteral("cash_drawer"), o);
    });
}

// The policy is one row with the id "default". Until it has been saved, fromMap() gets an empty
// map and so decides the defaults.
CashDrawerSettings CashDrawerService::getSettings() {
    deps_.db.ensureCashDrawerSchema();
    const auto rows = deps_.db.query(QStringLiteral("cash_drawer_settings"), {}, QStringLiteral("id = ?"),
                                     {QStringLiteral("default")}, {}, 1);
    return CashDrawerSettings::fromMap(rows.isEmpty() ? QVariantMap() : rows.first());
}

void CashDrawerService::saveSettings(const CashDrawerSettings& s) {
    if (!mayManageSettings(deps_.signedIn)) throw AppError::state(QString::fromLatin1(kPolicyRefused));
    deps_.db.ensureCashDrawerSchema();
    // The first save inserts the "default" row and later ones overwrite it in place, so there is
    // never a second policy row. The flags are stored as 1 or 0.
    deps_.db.execute(
        QStringLiteral("INSERT INTO cash_drawer_settings (id, allow_manual_open, require_manager_pin, "
                       "require_reason, log_all_events, updated_at) VALUES (?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT(id) DO UPDATE SET allow_manual_open = excluded.allow_manual_open, "
                       "require_manager_pin = excluded.require_manager_pin, "
                       "require_reason = excluded.require_reason, log_all_events = excluded.log_all_events, "
                       "updated_at = excluded.updated_at"),
        {QStringLiteral("default"), s.allowManualOpen ? 1 : 0, s.requireManagerPin ? 1 : 0, s.requireReason ? 1 : 0,
         s.logAllEvents ? 1 : 0, isoLocal(deps_.now())});
}

CashDrawerSummary CashDrawerService::summary(const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                             const QString& shiftIdGiven) {
    deps_.db.ensureCashDrawerSchema();
    const QDateTime now = deps_.now();
    // Both bounds go through isoLocal() like the stored opened_at, so the SQL compares values of
    // the same format.
    const QString start = isoLocal(from.value_or(QDateTime(now.date(), QTime(0, 0))));
    const QString end = isoLocal(to.value_or(now));
    const QString shiftId = shiftIdGiven.trimmed();

    // The counts overlap. Two "manual_open", one "no_sale_open" and four "sale_trigger" events,
    // one of them failed, give 7 total, 3 manual, 1 no-sale, 4 sale and 1 alert. Failed events
    // count in the total as well, while sales skipped by recordEvent() were never stored and are
    // missing here.
    QString sql = QStringLiteral(
        "SELECT COUNT(*) AS total_opens, "
        "SUM(CASE WHEN action_type IN ('manual_open', 'no_sale_open') THEN 1 ELSE 0 END) AS manual_opens, "
        "SUM(CASE WHEN action_type = 'no_sale_open' THEN 1 ELSE 0 END) AS no_sale_opens, "
        "SUM(CASE WHEN action_type = 'sale_trigger' THEN 1 ELSE 0 END) AS sale_trigger_opens, "
        "SUM(CASE WHEN status <> 'success' THEN 1 ELSE 0 END) AS alerts, "
        "MAX(opened_at) AS last_open_time "
        "FROM cash_drawer_logs WHERE opened_at >= ? AND opened_at <= ?");
    QVariantList args{start, end};
    if (!shiftId.isEmpty()) {
        sql += QStringLiteral(" AND shift_id = ?");
        args << shiftId;
    }
    // An aggregate without GROUP BY yields one row even when nothing matches; COUNT is then 0, but
    // the sums and the maximum are NULL, which the readers below have to accept.
    const QVariantMap row = deps_.db.rawQuery(sql, args).value(0);
    CashDrawerSummary s;
    s.totalOpens = readInt(row.value(QStringLiteral("total_opens")));
    s.manualOpens = readInt(row.value(QStringLiteral("manual_opens")));
    s.noSaleOpens = readInt(row.value(QStringLiteral("no_sale_opens")));
    s.saleTriggerOpens = readInt(row.value(QStringLiteral("sale_trigger_opens")));
    s.alerts = readInt(row.value(QStringLiteral("alerts")));
    s.lastOpenTime = readNullableText(row.value(QStringLiteral("last_open_time")));

    const auto newest =
        shiftId.isEmpty()
            ? deps_.db.rawQuery(QStringLiteral("SELECT cashier_name FROM cash_drawer_logs "
                                               "ORDER BY opened_at DESC LIMIT 1"))
            : deps_.db.rawQuery(QStringLiteral("SELECT cashier_name FROM cash_drawer_logs WHERE shift_id = ? "
                                               "ORDER BY opened_at DESC LIMIT 1"),
                                {shiftId});
    s.lastOpenUser = newest.isEmpty() ? QString() : readText(newest.first().value(QStringLiteral("cashier_name")));
    return s;
}

// Each condition appends its clause and its values together, keeping placeholders and arguments in
// step. With both filters blank there is no WHERE and the whole log is returned, without a row
// limit.
QList<QVariantMap> CashDrawerService::history(const QString& actionType, const QString& search) {
    deps_.db.ensureCashDrawerSchema();
    QStringList where;
    QVariantList args;
    const QString text = search.trimmed();
    if (!text.isEmpty()) {
        where << QStringLiteral("(cashier_name LIKE ? OR terminal_id LIKE ? OR reason LIKE ? OR status LIKE ?)");
        const QString like = QStringLiteral("%") + text + QStringLiteral("%");
        // One value for each of the four LIKE placeholders.
        args << like << like << like << like;
    }
    const QString type = actionType.trimmed();
    if (!type.isEmpty()) {
        where << QStringLiteral("action_type = ?");
        // Lower case to match the form in which recordEvent() stores types.
        args << type.toLower();
    }
    QString sql = QStringLiteral("SELECT * FROM cash_drawer_logs");
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY opened_at DESC");
    return deps_.db.rawQuery(sql, args);
}

}  // namespace qpos
