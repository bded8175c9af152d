/*
 * Holds the decisions behind the audit trail screen: who may open it, how its filters become
 * search criteria, and which choices and texts it offers. A FilterState goes into applyAdvanced()
 * by value and comes back changed, ready for toFilter(). Dates that depend on today take it as an
 * argument, so nothing here reads the clock.
 */
#include "viewmodels/audit_trail_rules.h"

#include <QTime>

#include "utils/role_groups.h"

namespace qpos::audit_trail_rules {

bool canOpenAuditTrail(const QString& roleText) {
    const QString role = normalizedRoleText(roleText);
    // The normalized role must equal one of these in full; merely containing "admin" is not
    // enough.
    return role == QLatin1String("admin") || role == QLatin1String("owner") || role == QLatin1String("super admin");
}

AuditLogFilter toFilter(const FilterState& s) {
    AuditLogFilter f;
    f.searchText = s.searchText.trimmed();
    if (s.range) {
        // Both ends are in local time, and a range of one day covers that whole day. Without a
        // range, from and to keep their defaults.
        f.from = QDateTime(s.range->first, QTime(0, 0));
        f.to = QDateTime(s.range->last, QTime(23, 59, 59));
    }
    f.branch = s.branch.trimmed();
    f.terminal = s.terminal.trimmed();
    f.role = s.role.trimmed();
    f.action = s.action.trimmed();
    // Module and status are copied untrimmed, since the choice lists below supply exact values,
    // with an empty one for "All".
    f.module = s.module;
    f.status = s.status;
    f.securityEventsOnly = s.securityEventsOnly;
    return f;
}

FilterState cleared() { return {}; }

// Search text, module, status and the security switch stay as they are under every answer.
AdvancedOutcome applyAdvanced(FilterState s, AdvancedAnswer answer, const AdvancedTexts& t) {
    switch (answer) {
    case AdvancedAnswer::apply:
        s.branch = t.branch.trimmed();
        s.terminal = t.terminal.trimmed();
        s.role = t.role.trimmed();
        s.action = t.action.trimmed();
        return {s, true};
    case AdvancedAnswer::clear:
        s.branch.clear();
        s.terminal.clear();
        s.role.clear();
        s.action.clear();
        s.range.reset();
        return {s, true};
    case AdvancedAnswer::dismissed: break;
    }
    // Nothing was changed, so the caller is told not to reload.
    return {s, false};
}

QString dateRangeText(const std::optional<DateRange>& range) {
    if (!range) return QStringLiteral("All dates");
    return range->first.toString(Qt::ISODate) + QStringLiteral(" to ") + range->last.toString(Qt::ISODate);
}

// Only the year of today counts: any day in 2026 gives 2016-01-01 to 2027-01-01.
DateRange pickerBounds(const QDate& today) { return {QDate(today.year() - 10, 1, 1), QDate(today.year() + 1, 1, 1)}; }

QList<QPair<QString, QString>> moduleChoices() {
    return {{QStringLiteral("All modules"), {}},
            {QStringLiteral("Sales"), QStringLiteral("sales")},
            {QStringLiteral("Payment"), QStringLiteral("payment")},
            {QStringLiteral("Inventory"), QStringLiteral("inventory")},
            {QStringLiteral("Compliance"), QStringLiteral("compliance")},
            {QStringLiteral("Security"), QStringLiteral("security")},
            {QStringLiteral("Sync"), QStringLiteral("sync")},
            {QStringLiteral("Backup"), QStringLiteral("backup")}};
}

QList<QPair<QString, QString>> statusChoices() {
    return {{QStringLiteral("All statuses"), {}},
            {QStringLiteral("Success"), QStringLiteral("success")},
            {QStringLiteral("Failed"), QStringLiteral("failed")},
            {QStringLiteral("Denied"), QStringLiteral("denied")}};
}

QList<QPair<QString, QString>> retentionChoices() {
    // The second texts are what gets stored, so changing one would stop it matching settings
    // already saved.
    return {{QStringLiteral("Keep logs: 1 Year"), QStringLiteral("1_year")},
            {QStringLiteral("Keep logs: 3 Years"), QStringLiteral("3_years")},
            {QStringLiteral("Keep logs: 5 Years"), QStringLiteral("5_years")},
            {QStringLiteral("Keep logs: Forever"), QStringLiteral("forever")}};
}

QString exportFileName(const QDate& today, const QString& format) {
    // The format doubles as the extension, as in "audit_trail_2026-01-02.csv".
    return QStringLiteral("audit_trail_") + today.toString(Qt::ISODate) + QLatin1Char('.') + format;
}

QString recordsText(int count) { return QString::number(count) + QStringLiteral(" records"); }

}  // namespace qpos::audit_trail_rules
