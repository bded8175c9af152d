#pragma once

#include <QString>
#include <QVariantList>

namespace qpos {

struct ComplianceReportFilter;

// SQL pieces shared by the builders of ComplianceReportService.
namespace reportsql {

// A coarse window on a text date column that the exact test
// (ComplianceReportService::dateMatches) then narrows: a day wider on each
// side so that times written with a zone still reach it, and only texts that
// start with a date, since nothing else can be read while a bound is set.
struct DateWindow {
    QString where;  // empty when no bound is set
    QVariantList args;
};
DateWindow dateWindow(const QString& column, const ComplianceReportFilter& filter);

// The columns a PosTransaction reads, as the select list of the sale `t`.
const QString& saleColumns();

// Of the sale `t`: the share of its grand total left after its refunds when it
// is partially refunded, else 1.
const QString& remainingShare();

// A condition on the sale `t` that holds for every sale the credit rule
// (ComplianceReportService::isCreditTransaction) counts, and for few others:
// the rule itself still decides. Texts outside printable ASCII, and values
// that are not text, always pass, since SQLite folds only ASCII case.
const QString& creditSuperset();

}  // namespace reportsql
}  // namespace qpos
