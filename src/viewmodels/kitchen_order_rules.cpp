/*
 * Turns kitchen orders into what a board, a details sheet and a ticket show, working only from the
 * values passed in. A stage is the order's kitchenStatus string matched exactly against the four
 * keys below, while the priority is not stored but read from the notes at each call. The selection
 * functions chain: filteredOrders() narrows a list by station and priority, its result suits
 * headerCounts(), and byStatus() cuts out and sorts one stage of it. The functions keep nothing
 * between calls apart from constant tables; NewOrderNotice alone remembers order ids from run to
 * run.
 */
#include "viewmodels/kitchen_order_rules.h"

#include <QRegularExpression>
#include <algorithm>

#include "utils/app_formatters.h"
#include "utils/iso_time.h"

namespace qpos::kitchen_rules {

namespace {

const QString kNew = QStringLiteral("new");
const QString kPreparing = QStringLiteral("preparing");
const QString kReady = QStringLiteral("ready");
const QString kCompleted = QStringLiteral("completed");

QString notesOf(const TransactionBundle& order) { return order.transaction.notes.value_or(QString()); }

bool blank(const QString& text) { return text.trimmed().isEmpty(); }

// Empty pieces are dropped after trimming, so "Large | | Oat " split at the bar gives "Large" and
// "Oat", and text holding only separators gives an empty list.
QStringList splitTrimmed(const QString& text, const QRegularExpression& separators) {
    QStringList out;
    for (const QString& part : text.split(separators)) {
        const QString t = part.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

// created_at, or `fallback` when it does not parse.
QDateTime createdOr(const TransactionBundle& order, const QDateTime& fallback) {
    // The caller picks the fallback by its effect: `now` makes an order with an unreadable time
    // zero minutes old, while byStatus() passes a date in 2000 that puts it ahead of recent
    // orders.
    const QDateTime at = parseTimestamp(order.transaction.createdAt);
    return at.isValid() ? at : fallback;
}

QString itemTitle(const TransactionItem& item, const QString& separator) {
    return AppFormatters::quantity(item.quantity) + separator + item.productName;
}

}  // namespace

const QList<KdsStage>& stages() {
    // Built once, on the first call, then shared by reference. The list order matters, since
    // visibleStages() returns its keys in the same sequence.
    static const QList<KdsStage> list = {
        {kNew, QStringLiteral("New Orders"), "new-box", StatusTone::info},
        {kPreparing, QStringLiteral("Preparing"), "pot-mix", StatusTone::pending},
        {kReady, QStringLiteral("Ready"), "check-all", StatusTone::ready},
        {kCompleted, QStringLiteral("Completed"), "clipboard-check", StatusTone::primary},
    };
    return list;
}

std::optional<KdsStage> stageFor(const QString& key) {
    for (const KdsStage& s : stages())
        if (s.key == key) return s;
    return std::nullopt;
}

QString priorityFor(const TransactionBundle& order) {
    const QString notes = notesOf(order).toLower();
    // Tested first, so notes with both words, such as "VIP, rush", give VIP.
    if (notes.contains(QLatin1String("vip"))) return QStringLiteral("VIP");
    if (notes.contains(QLatin1String("rush")) || notes.contains(QLatin1String("priority")))
        return QStringLiteral("Rush");
    return QStringLiteral("Normal");
}

StatusTone priorityTone(const QString& priority) {
    if (priority == QLatin1String("VIP")) return StatusTone::special;
    if (priority == QLatin1String("Rush")) return StatusTone::error;
    return StatusTone::info;
}

qint64 elapsedMinutes(const TransactionBundle& order, const QDateTime& now) {
    // A creation time later than `now` gives a negative count: 90 seconds ahead is -90 / 60 = -1.
    // elapsed() shows that as "Now" and isOverdue() stays false.
    const qint64 secs = createdOr(order, now).secsTo(now);
    // Truncated toward zero, as whole minutes are counted.
    return secs / 60;
}

bool isOverdue(const TransactionBundle& order, const QDateTime& now) {
    // Age counts from creation, not from the last stage change. At 14 min 59 s the whole minutes
    // are 14 and the order is not overdue; one second later it is.
    return order.transaction.kitchenStatus != kCompleted && elapsedMinutes(order, now) >= 15;
}

QString elapsed(const TransactionBundle& order, const QDateTime& now) {
    const qint64 m = elapsedMinutes(order, now);
    if (m < 1) return QStringLiteral("Now");
    if (m < 60) return QString::number(m) + QLatin1Char('m');
    // Hours are the largest unit: 125 minutes give "2h 5m" and 1500 give "25h 0m".
    const qint64 h = m / 60;
    return QStringLiteral("%1h %2m").arg(h).arg(m - 60 * h);
}

QString displayNumber(const QString& invoiceNumber) {
    const qsizetype dash = invoiceNumber.lastIndexOf(QLatin1Char('-'));
    return dash < 0 ? invoiceNumber : invoiceNumber.mid(dash + 1);
}

QString statusLabel(const QString& status) {
    if (status == kPreparing) return QStringLiteral("Preparing");
    if (status == kReady) return QStringLiteral("Ready");
    if (status == kCompleted) return QStringLiteral("Completed");
    return QStringLiteral("New");
}

QString orderTypeLabel(const QString& orderType) {
    if (orderType == QLatin1String("take_out")) return QStringLiteral("Take-out");
    if (orderType == QLatin1String("delivery")) return QStringLiteral("Delivery");
    return QStringLiteral("Dine-in");
}

// Details take precedence, and only bars separate them, so a comma inside a detail stays: "Oat
// milk, hot|Large" is two lines. The name is used only when the details are absent or blank; there
// commas separate too, and "Large, Hot" becomes two lines.
QStringList variantLinesFor(const TransactionItem& item) {
    static const QRegularExpression bar(QStringLiteral("\\|"));
    static const QRegularExpression barOrComma(QStringLiteral("[|,]"));
    const QString details = item.variantDetails.value_or(QString());
    if (!blank(details)) return splitTrimmed(details, bar);
    const QString name = item.variantName.value_or(QString());
    if (!blank(name)) return splitTrimmed(name, barOrComma);
    return {};
}

std::optional<QString> nextStatus(const QString& status) {
    if (status == kNew) return kPreparing;
    if (status == kPreparing) return kReady;
    if (status == kReady) return kCompleted;
    return std::nullopt;
}

// Names the action that leads to nextStatus(), not the current stage: a preparing order yields
// "Ready". Both functions must cover the same keys.
QString nextLabel(const QString& status) {
    if (status == kNew) return QStringLiteral("Start");
    if (status == kPreparing) return QStringLiteral("Ready");
    if (status == kReady) return QStringLiteral("Complete");
    return {};
}

QString itemTitle(const TransactionItem& item) { return itemTitle(item, QStringLiteral("x ")); }

CardItems cardItems(const TransactionBundle& order, bool compact) {
    const int limit = compact ? 3 : 5;
    CardItems out;
    for (int i = 0; i < order.items.size() && i < limit; ++i) {
        const TransactionItem& item = order.items.at(i);
        CardItem c{itemTitle(item, QStringLiteral("x ")), {}};
        // Variants beyond the second are cut without a hint on the card; `more` covers whole items
        // only.
        for (const QString& line : variantLinesFor(item).mid(0, 2)) c.variants << QStringLiteral("• ") + line;
        out.items << c;
    }
    // Counts item entries, not quantities: 8 entries on a compact card show 3 and give "+5 more
    // items".
    const qsizetype hidden = order.items.size() - out.items.size();
    if (hidden > 0) out.more = QStringLiteral("+%1 more items").arg(hidden);
    return out;
}

QList<std::pair<QString, QString>> detailRows(const TransactionBundle& order) {
    const PosTransaction& t = order.transaction;
    auto shown = [](const QString& v) { return blank(v) ? QStringLiteral("-") : v; };
    QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("Customer"), shown(t.customerName.value_or(QString()))},
        {QStringLiteral("Cashier"), shown(t.cashierName)},
        {QStringLiteral("Status"), statusLabel(t.kitchenStatus)},
        {QStringLiteral("Priority"), priorityFor(order)},
        {QStringLiteral("Created"), shown(t.createdAt)},
    };
    if (!blank(notesOf(order))) rows.append({QStringLiteral("Notes"), notesOf(order)});
    return rows;
}

QStringList ticketLines(const StoreSettings& settings, const TransactionBundle& order, const QDateTime& now) {
    const PosTransaction& t = order.transaction;
    const QString rule(32, QLatin1Char('-'));
    QStringList lines;
    lines << (blank(settings.storeName) ? QStringLiteral("KITCHEN ORDER") : settings.storeName);
    lines << QStringLiteral("KITCHEN ORDER");
    lines << QStringLiteral("Order: ") + t.invoiceNumber;
    lines << QStringLiteral("Type: ") + statusLabel(t.kitchenStatus) + QStringLiteral(" / ") +
                 orderTypeLabel(t.orderType);
    lines << QStringLiteral("Priority: ") + priorityFor(order);
    lines << QStringLiteral("Time: ") + AppFormatters::dateTime(createdOr(order, now).toLocalTime());
    lines << QStringLiteral("Cashier: ") + t.cashierName;
    const QString customer = t.customerName.value_or(QString());
    if (!blank(customer)) lines << QStringLiteral("Customer: ") + customer;
    if (!blank(notesOf(order))) lines << QStringLiteral("Note: ") + notesOf(order);
    lines << rule;
    for (const TransactionItem& item : order.items) {
        lines << itemTitle(item, QStringLiteral(" x "));
        for (const QString& v : variantLinesFor(item)) lines << QStringLiteral("  - ") + v;
    }
    lines << rule;
    lines << QStringLiteral("Printed: ") + AppFormatters::dateTime(now);
    return lines;
}

bool stationMatches(const TransactionBundle& order, const QString& station) {
    const QString s = station.toLower();
    if (s == QLatin1String("kitchen") || s == QLatin1String("production")) return true;
    // Joined with spaces, so a one-word station cannot match across the end of one part and the
    // start of the next. "Coffee" is found in a product named "Iced coffee".
    QStringList parts{order.transaction.orderType, notesOf(order)};
    for (const TransactionItem& item : order.items) parts << item.productName;
    return parts.join(QLatin1Char(' ')).toLower().contains(s);
}

QList<TransactionBundle> filteredOrders(const QList<TransactionBundle>& orders, const QString& station,
                                        const QString& priority) {
    QList<TransactionBundle> out;
    for (const TransactionBundle& o : orders) {
        // The two "All ..." texts must match exactly, capitals included, to switch a filter off;
        // the priority itself is compared without regard to case.
        if (station != QLatin1String("All Stations") && !stationMatches(o, station)) continue;
        if (priority != QLatin1String("All Priority") && priorityFor(o).toLower() != priority.toLower()) continue;
        out << o;
    }
    return out;
}

QList<TransactionBundle> byStatus(const QList<TransactionBundle>& orders, const QString& key) {
    const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0));
    // Pairs each order with its parsed time, so the text is parsed once per order instead of in
    // every comparison.
    QList<std::pair<QDateTime, TransactionBundle>> keyed;
    for (const TransactionBundle& o : orders)
        if (o.transaction.kitchenStatus == key) keyed.append({createdOr(o, fallback), o});
    // Stable, so orders with equal times, and those sharing the fallback, keep their incoming
    // sequence.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<TransactionBundle> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out << std::move(k.second);
    return out;
}

QStringList visibleStages(const QString& statusFilter) {
    QStringList keys;
    for (const KdsStage& s : stages())
        if (statusFilter == QLatin1String("All") || statusFilter == s.key) keys << s.key;
    return keys;
}

QString emptyStageMessage(const QString& key) {
    if (key == kNew) return QStringLiteral("New confirmed orders will appear here.");
    if (key == kPreparing) return QStringLiteral("Orders being prepared will appear here.");
    if (key == kReady) return QStringLiteral("Finished orders waiting for pickup will appear here.");
    return QStringLiteral("Completed orders will appear here.");
}

bool acceptsDrop(const TransactionBundle& order, const QString& columnKey) {
    return order.transaction.kitchenStatus != columnKey;
}

QString movedMessage(const QString& status) {
    return QStringLiteral("Order moved to ") + statusLabel(status) + QLatin1Char('.');
}

bool clicksOnMove(const QString& status) { return status == kReady; }

HeaderCounts headerCounts(const QList<TransactionBundle>& filtered, const QDateTime& now) {
    HeaderCounts c;
    // Counts the whole list passed in, whatever the stages. One order can raise several counts:
    // ready and 20 minutes old, it adds to `ready` and `overdue` as well.
    c.active = static_cast<int>(filtered.size());
    for (const TransactionBundle& o : filtered) {
        if (o.transaction.kitchenStatus == kReady) ++c.ready;
        if (isOverdue(o, now)) ++c.overdue;
    }
    return c;
}

std::optional<QString> NewOrderNotice::run(const QList<TransactionBundle>& allOrders, const StoreSettings* settings) {
    // Priming happens even on an empty list; every order of the next run is then new.
    if (!primed_) {
        for (const TransactionBundle& o : allOrders) seen_.insert(o.transaction.id);
        primed_ = true;
        return std::nullopt;
    }
    int fresh = 0;
    for (const TransactionBundle& o : allOrders)
        if (!seen_.contains(o.transaction.id)) {
            // Recorded at once, so an id listed twice counts once. Ids are never removed, so an
            // order that leaves the list and returns is not announced again.
            seen_.insert(o.transaction.id);
            ++fresh;
        }
    if (fresh == 0) return std::nullopt;
    // Tested only after the ids were recorded, so switching the sound on later does not announce
    // old orders. Absent settings count as sound on.
    if (settings && !settings->kdsNewOrderSound) return std::nullopt;
    if (fresh == 1) return QStringLiteral("New kitchen order received.");
    return QString::number(fresh) + QStringLiteral(" new kitchen orders received.");
}

}  // namespace qpos::kitchen_rules
