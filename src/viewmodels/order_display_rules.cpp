/*
 * Decides what the customer-facing order display shows: the orders on each board, the wording of
 * their tiles, the layout with or without promotions, and the sizes. Orders are filtered and
 * sorted per kitchen status, and whether both boards come out empty feeds back into the layout
 * choice. The functions hold no state, and those taking settings accept null and answer with a
 * default.
 */
#include "viewmodels/order_display_rules.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>

#include "utils/iso_time.h"
#include "viewmodels/kitchen_order_rules.h"
#include "viewmodels/kitchen_viewmodel.h"

namespace qpos::order_display_rules {

namespace {

// A zone written after the time: "Z", "+08:00", "+0800" or "+08".
bool hasZone(const QString& text) {
    // The offset must follow a time. Without that part, the "-01" at the end of a plain date such
    // as "2024-05-01" would pass for a zone.
    static const QRegularExpression zone(QStringLiteral("[T ]\\d{1,2}:\\d{2}.*(Z|z|[+-]\\d{2}(:?\\d{2})?)$"));
    return zone.match(text.trimmed()).hasMatch();
}

}  // namespace

QList<TransactionBundle> boardOrders(const QList<TransactionBundle>& orders, const QString& status) {
    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    // Each creation time is parsed once and kept beside its order, so the sort does not parse text
    // on every comparison.
    QList<std::pair<QDateTime, TransactionBundle>> keyed;
    for (const TransactionBundle& o : orders) {
        // The comparison is exact, including letter case.
        if (o.transaction.kitchenStatus != status) continue;
        const QDateTime at = parseTimestamp(o.transaction.createdAt);
        keyed.append({at.isValid() ? at : epoch, o});
    }
    // A stable sort keeps orders with the same time in their incoming order, so tiles do not swap
    // places between refreshes.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<TransactionBundle> out;
    out.reserve(keyed.size());
    // Moves the orders out of the keyed list, which must not be read afterwards.
    for (auto& k : keyed) out << std::move(k.second);
    return out;
}

QString orderTypeLabel(const QString& orderType) {
    const QString v = orderType.trimmed().toLower();
    if (v.isEmpty() || v == QLatin1String("dine_in") || v == QLatin1String("dine-in") || v == QLatin1String("dine in"))
        return QStringLiteral("Dine-in");
    if (v == QLatin1String("take_out") || v == QLatin1String("take-out") || v == QLatin1String("take out") ||
        v == QLatin1String("takeaway"))
        return QStringLiteral("Take-out");
    if (v == QLatin1String("delivery")) return QStringLiteral("Delivery");
    static const QRegularExpression separators(QStringLiteral("[_\\-\\s]+"));
    QStringList words;
    // "curb-side__pickup" becomes "Curb Side Pickup"; skipping empty parts keeps the doubled
    // separator from adding a blank word.
    for (const QString& part : v.split(separators, Qt::SkipEmptyParts))
        words << part.left(1).toUpper() + part.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

QString shortMeta(const TransactionBundle& order, const QDateTime& now) {
    const QString text = order.transaction.createdAt;
    QDateTime at = parseTimestamp(text);
    QTime clock;
    if (!at.isValid())
        clock = now.time();
    else
        clock = hasZone(text) ? at.toUTC().time() : at.time();
    const int h = clock.hour();
    // Hours 0 and 12 both read 12 on a 12-hour clock: 00:30 gives "12:30 AM" and 15:05 gives
    // "03:05 PM".
    const int half = h % 12 == 0 ? 12 : h % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(half, 2, 10, QLatin1Char('0'))
        .arg(clock.minute(), 2, 10, QLatin1Char('0'))
        .arg(h < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString tickerNumbers(const QList<TransactionBundle>& orders) {
    if (orders.isEmpty()) return QStringLiteral("None");
    QStringList numbers;
    for (const TransactionBundle& o : orders) numbers << kitchen_rules::displayNumber(o.transaction.invoiceNumber);
    return numbers.join(QStringLiteral("  "));
}

Layout layoutFor(const StoreSettings* s, bool preparingEmpty, bool readyEmpty) {
    if (!s || !s->orderDisplayPromotionsEnabled) return Layout::ordersOnly;
    const QString& mode = s->orderDisplayLayoutMode;
    if (mode == QLatin1String("split")) return Layout::split;
    if (mode == QLatin1String("fullscreen_ticker")) return Layout::fullscreenPromotion;
    if (mode == QLatin1String("auto"))
        return preparingEmpty && readyEmpty ? Layout::fullscreenPromotion : Layout::split;
    // An unrecognised mode falls back to the boards alone, so orders stay visible.
    return Layout::ordersOnly;
}

QList<OrderDisplayMediaItem> activeMedia(const StoreSettings* s) {
    QList<OrderDisplayMediaItem> out;
    if (!s) return out;
    for (const OrderDisplayMediaItem& m : s->orderDisplayMedia)
        if (m.isActive) out << m;
    // Items with equal sort order stay in the order of the settings list.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
    return out;
}

QString fitMode(const StoreSettings* s) { return s ? s->orderDisplayMediaFitMode : QStringLiteral("contain"); }

QString fallbackMessage(const StoreSettings* s) { return s ? s->orderDisplayFallbackMessage : kDefaultFallback; }

int stackedBoardHeight(int areaHeight) {
    // An area height outside this range is not usable as a measure, so a fixed height is taken
    // instead.
    if (areaHeight <= 0 || areaHeight >= 16777215) return 360;
    // An area of 900 gives 432; 400 would give 192 and is raised to 260, and 1200 would give 576
    // and is cut to 520.
    return std::clamp(static_cast<int>(areaHeight * 0.48), 260, 520);
}

int gridColumns(int gridWidth) { return gridWidth >= 360 ? 2 : 1; }

int tileHeight(int orders, int columns, int gridHeight) {
    const int c = std::max(1, columns);
    // Rounds up to whole rows: 3 orders in 2 columns need (3 + 1) / 2 = 2. No orders still count
    // as one row, and further rows do not shrink the tiles.
    const int rows = std::clamp((orders + c - 1) / c, 1, 2);
    // Two rows in a height of 300 leave (300 - 14) / 2 = 143 for each tile.
    return std::clamp((gridHeight - 14 * (rows - 1)) / rows, 118, 190);
}

bool syncsPromotions(const StoreSettings* s) { return s && KitchenViewModel::isLocalHostClient(*s); }

QString syncMessage(bool success, const QString& failure) {
    if (success) return kSynced;
    // A failure text made only of blanks counts as none.
    return failure.trimmed().isEmpty() ? kSyncFailed : failure;
}

}  // namespace qpos::order_display_rules
