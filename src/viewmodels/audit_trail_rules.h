#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "models/audit_log.h"

namespace qpos::audit_trail_rules {

// The roles that open the audit trail screen (compared trimmed, lower-cased).
bool canOpenAuditTrail(const QString& roleText);
inline const QString kRestrictedText = QStringLiteral("Audit Trail is available to Admin and Owner only.");

struct DateRange {
    QDate first;
    QDate last;
    bool operator==(const DateRange&) const = default;
};

// Everything the filter panel and the advanced filters dialog hold.
struct FilterState {
    QString searchText;
    QString module;
    QString status;
    bool securityEventsOnly = false;
    QString branch;
    QString terminal;
    QString role;
    QString action;
    std::optional<DateRange> range;
    bool operator==(const FilterState&) const = default;
};

// The search criteria: the range from the first day's midnight to the last
// day's 23:59:59 (its whole last second), texts trimmed.
AuditLogFilter toFilter(const FilterState& state);

// Every filter off (the search text too).
FilterState cleared();

// The advanced filters dialog's four texts.
struct AdvancedTexts {
    QString branch, terminal, role, action;
};
enum class AdvancedAnswer { apply, clear, dismissed };
// What the dialog's answer does to the state: Apply takes the trimmed texts,
// Clear empties them and the date range, a dismissal keeps them (a range
// picked meanwhile stays). Reload is true for either answer.
struct AdvancedOutcome {
    FilterState state;
    bool reload = false;
};
AdvancedOutcome applyAdvanced(FilterState state, AdvancedAnswer answer, const AdvancedTexts& texts);
// "All dates", or "2026-01-02 to 2026-01-31".
QString dateRangeText(const std::optional<DateRange>& range);
// The date picker's bounds: 1 January ten years back to 1 January next year.
DateRange pickerBounds(const QDate& today);

// Choices of the Module and Status fields (label, value).
QList<QPair<QString, QString>> moduleChoices();
QList<QPair<QString, QString>> statusChoices();

// The retention menu (label, stored value) and the message after a choice.
QList<QPair<QString, QString>> retentionChoices();
inline const QString kRetentionSaved = QStringLiteral("Audit retention setting saved.");

// Export formats: "pdf", "xls" or "csv".
QString exportFileName(const QDate& today, const QString& format);
inline const QString kExported = QStringLiteral("Audit Trail exported.");
inline const QString kExportFailed = QStringLiteral("Unable to export the audit trail.");
inline const QString kLoadFailed = QStringLiteral("Unable to load the audit trail.");

// The section header: "<n> records".
QString recordsText(int count);

}  // namespace qpos::audit_trail_rules
