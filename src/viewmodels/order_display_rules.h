#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "models/order_display_media_item.h"
#include "models/store_settings.h"
#include "models/transaction_bundle.h"

namespace qpos::order_display_rules {

// The rules of the customer-facing order display: which orders its two
// boards show, how a tile words an order, and which layout it takes.

inline const QString kPreparingTitle = QStringLiteral("Now Preparing");
inline const QString kReadyTitle = QStringLiteral("Ready for Pickup");
inline const QString kDefaultFallback = QStringLiteral("Welcome to Quorvel POS");
inline const QString kSynced = QStringLiteral("Promotion settings synced from Host.");
inline const QString kSyncFailed = QStringLiteral("Host unreachable. Using cached display.");

// The orders of that kitchen status, newest first (an unparsable time as
// 1970-01-01 UTC). Orders in "new" and "completed" are on neither board.
QList<TransactionBundle> boardOrders(const QList<TransactionBundle>& orders, const QString& status);

// Trimmed and lower-cased: the dine-in, take-out and delivery spellings, an
// empty value as "Dine-in", anything else split at "_", "-" and white space
// and capitalised word by word.
QString orderTypeLabel(const QString& orderType);
// The clock of created_at as written (a zone converts to UTC), "hh:mm AM/PM";
// `now` when it does not parse.
QString shortMeta(const TransactionBundle& order, const QDateTime& now);
// The display numbers joined by two blanks, or "None".
QString tickerNumbers(const QList<TransactionBundle>& orders);

enum class Layout { ordersOnly, split, fullscreenPromotion };
// Promotions off (or no settings): the boards alone; "split"; "fullscreen_ticker";
// "auto": the promotion while both boards are empty, else split.
Layout layoutFor(const StoreSettings* settings, bool preparingEmpty, bool readyEmpty);
// The active items, by sort order.
QList<OrderDisplayMediaItem> activeMedia(const StoreSettings* settings);
QString fitMode(const StoreSettings* settings);
QString fallbackMessage(const StoreSettings* settings);

// Board sizes: the boards side by side from 900 wide; stacked below that,
// each h × 0.48 within 260 to 520. A grid of 2 columns from 360 wide; tiles
// sized for at most 2 rows, each within 118 to 190, 14 apart.
constexpr int kWideFrom = 900;
int stackedBoardHeight(int areaHeight);
int gridColumns(int gridWidth);
int tileHeight(int orders, int columns, int gridHeight);

// Promotions re-sync only on a client of a local host.
bool syncsPromotions(const StoreSettings* settings);
// The message after a sync: the synced text on success, else the failure's
// own message, or the cached-display text when it has none.
QString syncMessage(bool success, const QString& failure);

}  // namespace qpos::order_display_rules
