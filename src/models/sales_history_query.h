#pragma once

#include <QString>
#include <optional>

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

// The count of the listed sales and the grand totals of their completed ones,
// summed by the database.
struct SalesHistoryTotals {
    int count = 0;
    double completedTotal = 0;
};

}  // namespace qpos
