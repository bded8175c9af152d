#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "models/dashboard_metrics.h"
#include "services/compliance_report_service.h"
#include "utils/app_theme.h"

namespace qpos::report_pack {

// ---- Cell texts of the table and the cards ----

// Trimmed, "_" and "-" as spaces, words of at most 3 characters already in
// upper case kept (VAT, PWD, 12), every other word capitalised.
QString humanLabel(const QString& text);
// A JSON object as up to 6 "Label: value" lines, an array as "N item(s)";
// anything else unchanged.
QString friendlyJsonSummary(const QString& text);
QString friendlyValue(const QVariant& decoded);
// The text shown for a value of a column: columns whose key holds "action",
// "module" or "status" as human labels, "before"/"after" columns and JSON
// texts summarised, a number of a money column with two decimals
// (complianceCellText), everything else as the plain value text.
QString cellText(const QString& column, const QVariant& value, bool money = false);

// 1.3M, 1.5K, 12, 12.50.
QString compactNumber(double value);

// ---- Visual summary ----
struct ChartValue {
    QString label;
    double value = 0;
    bool operator==(const ChartValue&) const = default;
};
// Bars of the first 8 records: the first non-blank text is the label
// ("Record N" without one), the first number, made non-negative, the amount;
// a record without a number gives no bar.
QList<ChartValue> chartValues(const ComplianceReportResult& result);

// ---- Pager ----
inline constexpr int kPageSizes[] = {25, 50, 100};
int pageCount(qsizetype rows, int perPage);
// "Page 1 of 2 | 26 records".
QString pagerText(int page, qsizetype rows, int perPage);

// ---- Catalogue ----
// The chips, in order: "All Reports", "Sales", … "System".
const QStringList& categoryChips();
// The chip a report type belongs to.
QString businessCategory(ComplianceReportType type);
// The report types a chip lists, in type order ("All Reports": all 23).
QList<ComplianceReportType> reportsIn(const QString& chip);
// The recent list after `type` ran: it first, no repeats, at most 4.
QList<ComplianceReportType> withRecent(QList<ComplianceReportType> recent, ComplianceReportType type);

// ---- Business summary ----
// One of the six figures above the reports, taken from the dashboard's
// metrics of its chosen period.
struct SummaryMetric {
    QString label;
    QString value;
    const char* icon = "";  // a Material Design glyph name
    StatusTone tone = StatusTone::primary;  // of the icon; its square is a tint of it
    bool operator==(const SummaryMetric& o) const {
        return label == o.label && value == o.value && QString::fromLatin1(icon) == QString::fromLatin1(o.icon) &&
               tone == o.tone;
    }
};
// "Sales", "Profit", "Transactions", "Customers", "Inventory Value" and
// "Receivables", in that order; amounts in currency, counts plain. Without
// metrics every value reads zero ("PHP 0.00", "0"); a figure the metrics
// withhold from the user (profit, the stock's value at cost) reads "Hidden".
QList<SummaryMetric> summaryMetrics(const std::optional<DashboardMetrics>& metrics);
// Cards per row: 6 on desktop widths, 3 on tablets, 2 on phones.
int summaryColumns(int windowWidth);

// ---- Files and labels ----
// The type's name with every character outside A-Z, a-z, 0-9, "_" and "-"
// replaced by "_", then "." and the format code: "dailySales.csv".
QString exportFileName(ComplianceReportType type, const QString& format);
// "All Dates" or "Mar 01, 2025 - Mar 03, 2025".
QString dateRangeLabel(const std::optional<std::pair<QDate, QDate>>& range);

}  // namespace qpos::report_pack
