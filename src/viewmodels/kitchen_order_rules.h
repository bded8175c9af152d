#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/store_settings.h"
#include "models/transaction_bundle.h"
#include "utils/app_theme.h"

namespace qpos::kitchen_rules {

// The order rules the kitchen display, its cards, its details sheet and its
// printed ticket share. `now` is always passed in so the rules stay pure.

// The four kitchen stages, in board order.
struct KdsStage {
    QString key;    // "new", "preparing", "ready", "completed"
    QString label;  // "New Orders", "Preparing", "Ready", "Completed"
    const char* icon;
    StatusTone tone;  // new: info, preparing: pending, ready: ready, completed: primary
};
const QList<KdsStage>& stages();
// The stage of that key, or none.
std::optional<KdsStage> stageFor(const QString& key);

// Notes lower-cased: "vip" gives "VIP", else "rush" or "priority" give
// "Rush", else "Normal" (substring tests).
QString priorityFor(const TransactionBundle& order);
// VIP: special, Rush: error, Normal: info.
StatusTone priorityTone(const QString& priority);
// Whole minutes since created_at (an unparsable time counts as now).
qint64 elapsedMinutes(const TransactionBundle& order, const QDateTime& now);
// Not completed and at least 15 whole minutes old.
bool isOverdue(const TransactionBundle& order, const QDateTime& now);
// "Now", "59m", "1h 0m", "2h 5m".
QString elapsed(const TransactionBundle& order, const QDateTime& now);
// The text after the last "-" (the whole number without one).
QString displayNumber(const QString& invoiceNumber);
// "New", "Preparing", "Ready", "Completed" (anything else "New").
QString statusLabel(const QString& status);
// Exactly "take_out" → "Take-out", "delivery" → "Delivery", else "Dine-in".
QString orderTypeLabel(const QString& orderType);
// The variant details split at "|", else the variant name split at "|" or ",";
// trimmed, blanks dropped.
QStringList variantLinesFor(const TransactionItem& item);
// "new" → "preparing" → "ready" → "completed"; none after that.
std::optional<QString> nextStatus(const QString& status);
// "Start", "Ready", "Complete"; "" where there is no next stage.
QString nextLabel(const QString& status);

// Quantity, "x " and the product name (the card's and the sheet's item title).
QString itemTitle(const TransactionItem& item);

// What a card lists: its item lines (quantity "x " name, then at most two
// variant lines each, as "• " and the line) and the "+N more items" line ("" when
// every item is shown). Compact cards list 3 items, others 5.
struct CardItem {
    QString title;
    QStringList variants;
};
struct CardItems {
    QList<CardItem> items;
    QString more;
};
CardItems cardItems(const TransactionBundle& order, bool compact);

// The details sheet's label and value rows (blank values as "-").
QList<std::pair<QString, QString>> detailRows(const TransactionBundle& order);

// The kitchen order ticket's lines; `now` is the printing time.
QStringList ticketLines(const StoreSettings& settings, const TransactionBundle& order, const QDateTime& now);

inline const QString kPrintFailed = QStringLiteral("Unable to print receipt. Please check your printer and try again.");
inline const QString kPrinted = QStringLiteral("Kitchen order printed.");

// ---- the board's selection rules
inline const QStringList kStatusFilters = {QStringLiteral("All"), QStringLiteral("new"), QStringLiteral("preparing"),
                                           QStringLiteral("ready"), QStringLiteral("completed")};
inline const QStringList kStationFilters = {QStringLiteral("All Stations"), QStringLiteral("Kitchen"),
                                            QStringLiteral("Bar"),          QStringLiteral("Coffee"),
                                            QStringLiteral("Laundry"),      QStringLiteral("Production")};
inline const QStringList kPriorityFilters = {QStringLiteral("All Priority"), QStringLiteral("Normal"),
                                             QStringLiteral("Rush"), QStringLiteral("VIP")};

// Order type, notes and every product name, lower-cased, hold the station
// word; "kitchen" and "production" match every order.
bool stationMatches(const TransactionBundle& order, const QString& station);
// The orders both the station and the priority filter keep.
QList<TransactionBundle> filteredOrders(const QList<TransactionBundle>& orders, const QString& station,
                                        const QString& priority);
// The orders of that stage, oldest first (an unparsable time as 2000-01-01).
QList<TransactionBundle> byStatus(const QList<TransactionBundle>& orders, const QString& key);
// The stage keys the board shows for the stage filter.
QStringList visibleStages(const QString& statusFilter);
QString emptyStageMessage(const QString& key);
// A column accepts any order not already in its stage.
bool acceptsDrop(const TransactionBundle& order, const QString& columnKey);
// "Order moved to Ready."
QString movedMessage(const QString& status);
// The sound a move makes: only a move to "ready" clicks.
bool clicksOnMove(const QString& status);

struct HeaderCounts {
    int active = 0;
    int ready = 0;
    int overdue = 0;
};
HeaderCounts headerCounts(const QList<TransactionBundle>& filtered, const QDateTime& now);

// The new-order notice: the orders present at the first run are recorded,
// not announced; later runs announce the ids not seen yet once, with one
// message for all of them (none when the store turned the sound off; they
// stay seen).
class NewOrderNotice {
public:
    // The message to show with the alert sound, or none.
    std::optional<QString> run(const QList<TransactionBundle>& allOrders, const StoreSettings* settings);
    bool primed() const { return primed_; }

private:
    bool primed_ = false;
    QSet<QString> seen_;
};

}  // namespace qpos::kitchen_rules
