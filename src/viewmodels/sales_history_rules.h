#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/pos_transaction.h"
#include "models/sales_history_query.h"
#include "models/transaction_item.h"
#include "utils/app_theme.h"

namespace qpos {

struct CategorySalesSummary;

// The rules of the sales history and the transaction details, free of any
// widget: periods, badges, which corrections a sale offers, and the texts.
namespace sales_history_rules {

inline const QString kAllCategories = QStringLiteral("All Categories");
inline const QString kToday = QStringLiteral("Today");
inline const QString kCustom = QStringLiteral("Custom");

// "Today", "Yesterday", "This Week", "This Month", "This Year", "Custom".
const QStringList& periods();

// A chosen range of whole local days, both included.
struct DayRange {
    QDate start;
    QDate end;
    bool operator==(const DayRange&) const = default;
};

// The window of a period at `now` (local time). "This Week" is the rolling
// last 7 times 24 hours (a sale dated after now passes); "Custom" without a
// range holds every sale; any unknown text reads as "Today".
SalesWindow windowFor(const QString& period, const QDateTime& now, const std::optional<DayRange>& range);

// Whether a sale of this status is listed: completed, voided, refunded or
// partially refunded, trimmed, any letter case.
bool isListed(const QString& status);
// Only "completed" counts as a sale (lower-cased, not trimmed).
bool isCompleted(const QString& status);

// The search text as the query uses it: trimmed, lower-cased.
QString searchKey(const QString& text);

// The category options of the period's summaries: the non-blank names,
// without duplicates, sorted by character codes, after "All Categories".
QStringList categoryOptions(const QList<CategorySalesSummary>& summaries);

enum class BadgeTone { green, red, orange, amber };
// The theme's tone of a badge: green success, red error, orange warning,
// amber caution.
StatusTone statusTone(BadgeTone tone);
struct StatusBadge {
    QString text;
    BadgeTone tone;
};
// "VOIDED" red, "REFUNDED" orange, "PARTIAL REFUND" amber, else "PAID" green.
StatusBadge badgeFor(const QString& status);
// A sale's status as a sentence-case word for chips and lines: "Completed"
// green (also for a blank status), "Voided" red, "Refunded" orange, "Partly
// refunded" amber; any other status with its underscores as blanks, first
// letter capitalised, green.
StatusBadge saleStatusLabel(const QString& status);

// Which corrections the "Actions" menu enables for the sale, and for a
// correction it does not enable, why (shown beside the disabled entry).
struct CorrectionChoices {
    bool voidable = false;
    bool refundable = false;
    QString voidWhy{};
    QString refundWhy{};
};
// What the user may do (the right) and what the compliance configuration
// lets anyone do (its void and refund controls) both decide. A sale locked by
// a Z-Reading offers neither, with kLockedByZReading as the reason for each
// correction its status would otherwise allow; a sale that is not a paid one
// has nothing to correct and no reason is given.
inline constexpr const char* kLockedByZReading = "Locked by Z-Reading";
struct CorrectionGates {
    bool mayVoid = false;
    bool mayRefund = false;
    bool voidControlOn = true;
    bool refundControlOn = true;
};
CorrectionChoices correctionsFor(const PosTransaction& sale, bool mayVoid, bool mayRefund);
CorrectionChoices correctionsFor(const PosTransaction& sale, const CorrectionGates& gates);

// Owners and administrators approve their own corrections (no PIN asked).
bool canApproveOwnCorrection(const QString& role);

// A receipt row's subtitle: the customer (when not blank), the payment method
// and the time, joined by " | ".
QString rowSubtitle(const PosTransaction& sale);
// The stored time through AppFormatters::dateTime; the stored text as it is
// when it does not read as a date-time.
QString displayTime(const QString& createdAt);

// "Showing 20 of 35 receipts".
QString showingLine(int shown, int total);

// A credit sale: the payment method holds "utang" or "credit", or the payment
// type holds "credit", any letter case.
bool isCreditSale(const PosTransaction& sale);

using Rows = QList<QPair<QString, QString>>;
// The sale sheet's label and value rows (narrow pages), before "Total".
Rows sheetRows(const PosTransaction& sale);
// The transaction details' sale card rows.
Rows detailRows(const PosTransaction& sale);
// A sale line's subtitle: "Qty " and the quantity, then the SKU and the
// variant text (variant_details when the line has one, else variant_name)
// when not blank, joined by " | ".
QString lineSubtitle(const TransactionItem& line);
// The protection card's subtitle.
QString protectionText(bool locked);

// The refund dialog's amount: the trimmed text read as a decimal number; 0
// when it does not read or is not a number.
double refundAmountOf(const QString& text);
// The reason handed to the service: the custom reason (trimmed) for "Other",
// else the chosen one.
QString chosenReason(const QString& chosen, const QString& customReason);

// The "TODAY SALES SUMMARY" slip of today's completed sales (newest first):
// the store name (when not blank), the title, the date, a rule, two lines per
// sale, a rule, the count, the total, and the totals per payment method in
// the order the sales first show them (a blank method counts as "Unknown"),
// then the time printed.
QStringList todaySalesLines(const QString& storeName, const QList<PosTransaction>& sales, const QDateTime& now);

const QStringList& voidReasons();
const QStringList& refundMethods();
const QStringList& refundReasons();

}  // namespace sales_history_rules

}  // namespace qpos
