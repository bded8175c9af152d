#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "services/compliance_command_center_service.h"

namespace qpos::command_center_rules {

enum class Tone { green, amber, red, muted };

// Pills, terminal icons and timeline dots: the first of "active", "success",
// "complete", "generated" (green), "warning", "pending" (amber), "failed",
// "disabled", "critical", "denied" (red) that the status contains decides;
// "inactive" and "incomplete" do not count as "active" / "complete".
Tone statusTone(const QString& status);
// "bir_ready" reads "Bir Ready"; empty gives "-".
QString titleCase(const QString& text);
// "Healthy", "Warning" or "Critical" for a checklist state.
QString health(const QString& state);
// A blank shown value reads "-".
QString shownValue(const QString& value);

struct Kpi {
    QString label, value, icon;
    Tone tone = Tone::muted;
};
QList<Kpi> kpis(const CommandCenterSnapshot& s);

struct HealthItem {
    QString label, state;
};
QList<HealthItem> healthItems(const CommandCenterSnapshot& s);

struct QuickAction {
    QString label, icon, route;
    // What the route is opened with: the settings category for "/settings".
    QString argument = {};
};
// Cashier and staff get only the two reading screens.
QList<QuickAction> quickActions(const QString& roleText);
bool isRestricted(const QString& roleText);
bool showsReadingCenter(const QString& roleText);

// The rows of which a value written as text, lower-cased, contains the
// trimmed, lower-cased search ("null" for an absent value); all rows for an
// empty search.
QList<QVariantMap> filteredRows(const QList<QVariantMap>& rows, const QString& search);

// Auto-refresh intervals (label, seconds).
QList<QPair<QString, int>> intervals();
inline constexpr int kDefaultIntervalSeconds = 60;

// The save dialog's suggested name for a format.
QString exportFileName(CommandCenterExportFormat format);

inline const QString kLoadFailed = QStringLiteral("Unable to load Compliance Command Center.");
inline const QString kExportFailed = QStringLiteral("Unable to export dashboard.");
inline const QString kExported = QStringLiteral("Command Center summary exported.");

}  // namespace qpos::command_center_rules
