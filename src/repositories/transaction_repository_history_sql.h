#pragma once

// The SQL of the sales history's filters, shared by the history's reads of
// TransactionRepository (internal to the repository's sources).
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <utility>

#include "models/sales_history_query.h"

namespace qpos::history_sql {

// One statement's WHERE clause with its arguments.
struct Where {
    QStringList terms;
    QVariantList args;
    void add(const QString& term) { terms << term; }
    void add(const QString& term, const QVariant& arg) {
        terms << term;
        args << arg;
    }
    QString sql() const { return terms.isEmpty() ? QStringLiteral("1") : terms.join(QStringLiteral(" AND ")); }
};

// The conditions of the query apart from its period. Where only completed
// sales pass, `withPartlyRefunded` lets the partly refunded ones pass too
// (to be counted at what remains of them).
Where filtersOf(const SalesHistoryQuery& q, bool completedOnly, bool withPartlyRefunded = false);
// The statement of the sales (the select list `select`, over `transactions t`)
// that pass the filters and the window: one SELECT, or the dated and the
// undated part joined by UNION ALL. Both parts select the same columns.
// `datedOnly` holds further terms for the dated part alone (a bound of its
// created_at index range).
std::pair<QString, QVariantList> selectOf(const QString& select, const Where& filters, const SalesWindow& window,
                                          const Where& datedOnly = {});
// Whether `column` holds a time that begins with a date.
QString datedTerm(const QString& column);

}  // namespace qpos::history_sql
