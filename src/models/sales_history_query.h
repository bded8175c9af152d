#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

#include "models/pos_transaction.h"

namespace qpos {

// A period of sale times, compared with the stored created_at text (local
// ISO-8601). A bound left out is open. A sale whose created_at does not begin
// with a date counts as created now: it is inside exactly when
// `holdsUnreadable` is set (the caller knows whether the period holds now).
struct SalesWindow {
    std::optional<QString> fromDate;    // "yyyy-MM-dd": created on or after that day
    std::optional<QString> afterTime;   // a timestamp: created strictly after it
    std::optional<QString> beforeDate;  // "yyyy-MM-dd": created before that day began
    bool holdsUnreadable = true;
    // No bound at all: every sale, whatever its time.
    bool unbounded() const { return !fromDate && !afterTime && !beforeDate; }
};

// Which stored sales the sales history lists: those whose status is
// completed, voided, refunded or partially refunded (trimmed, any letter
// case), inside the window, matching the search and the category.
struct SalesHistoryQuery {
    // Lower-cased and trimmed; it must occur in the invoice number, customer
    // name, TIN, contact and business name joined by single blanks. Empty:
    // every sale.
    QString search;
    SalesWindow window;
    // A category key (the trimmed category name, "Uncategorized" when blank);
    // only completed sales with a line of it pass. Empty: every category.
    QString category;
    bool completedOnly = false;  // only sales whose status, lower-cased, is "completed"
};

// Where a page of the sales history ended: the created_at (null when none
// was stored) and the row id of its last sale. The next page starts right
// after it in the list's order, however many sales were listed before.
struct SalesHistoryCursor {
    QVariant createdAt;
    qint64 rowId = 0;
};

// One page of the listed sales and the cursor after its last one (none when
// the page is empty).
struct SalesHistoryPage {
    QList<PosTransaction> rows;
    std::optional<SalesHistoryCursor> last;
};

// The count of the listed sales and what their counted ones come to (the
// sales_figures rule: a completed sale whole, a partly refunded one at what
// remains of it, a voided or refunded one nothing), summed by the database.
struct SalesHistoryTotals {
    int count = 0;
    double completedTotal = 0;
};

// The reports center's figures of every listed sale (not only of the pages
// fetched so far), summed by the database: the discounts of them all, the
// tax of the counted ones (a partly refunded sale at what remains of it, a
// voided or refunded one nothing), and the grand totals per payment method.
struct SalesHistoryFigures {
    struct Method {
        QString method;  // the stored method trimmed; "Other" when blank
        double total = 0;
        bool operator==(const Method&) const = default;
    };
    double discounts = 0;
    double tax = 0;
    // In the order the list (newest first) first shows each method.
    QList<Method> payments;
};

}  // namespace qpos
