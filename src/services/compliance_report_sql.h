#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace qpos {

struct ComplianceReportFilter;

// SQL pieces and stored-value readers shared by the reports of the pack.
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

// The exact date window of the sales `t`, for the reports the database sums:
// its conditions (none without a bound), their arguments appended to `args`.
// Stored times are written in one ISO form, whose text order is time order;
// a text that does not start with a date can never match a bound.
QStringList exactConditions(const ComplianceReportFilter& filter, QVariantList& args);
// The same as " WHERE …", empty without a bound.
QString exactWindow(const ComplianceReportFilter& filter, QVariantList& args);

// The columns a PosTransaction reads, as the select list of the sale `t`.
const QString& saleColumns();

// A condition on the sale `t` that holds for every sale the credit rule
// (ComplianceReportService::isCreditTransaction) counts, and for few others:
// the rule itself still decides. Texts outside printable ASCII, and values
// that are not text, always pass, since SQLite folds only ASCII case.
const QString& creditSuperset();

// No text filter is set, only dates (if any): the filter needs no sale record.
bool onlyDates(const ComplianceReportFilter& filter);

// Readers of columns read by position.
// A column that holds stored text (the usual case), read without the copies
// of the general readers; nullptr for anything else.
const QString* storedText(const QVariant& value);
// Whether stored time `a` comes before `b` in the order of an index on a
// text column (missing values first, texts in code point order, which is the
// byte order of their UTF-8). Values of other kinds are never ordered, so
// they always count as out of order.
bool indexOrderLess(const QVariant& a, const QVariant& b);
// Whether two stored values read alike: the same stored text, or both missing.
bool sameStored(const QVariant& a, const QVariant& b);

}  // namespace reportsql
}  // namespace qpos
