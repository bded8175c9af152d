#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "services/sale_document_printer.h"

namespace qpos::reprint_rules {

inline constexpr const char* kOtherReason = "Other";
inline constexpr const char* kDefaultReason = "Customer Lost Copy";

// The six standard reasons, then the custom ones; a text already in the
// list is left out.
QStringList reasonList(const QStringList& customReasons);
// The entry the drop-down shows: the selected reason when listed, else the first.
QString shownReason(const QStringList& reasons, const QString& selected);

// What "Continue" answers: the custom text for "Other", else the selected
// reason; both texts trimmed; never refused (reprint control judges it).
ReprintAuthorizationInput answer(const QString& selectedReason, const QString& customReason, const QString& approverId,
                                 const QString& pin);

// The document filter of the reprint history: (label, value), "All Documents" first.
const QList<QPair<QString, QString>>& documentFilters();

// A reprint history card.
struct HistoryCard {
    QString title;        // "Sales Invoice - INV-1"
    QStringList details;  // time, user, reason, then approver, branch, terminal when present
    QString chip;         // "#2"
};
HistoryCard historyCard(const QVariantMap& row);

}  // namespace qpos::reprint_rules
