/*
 * Turns stored laundry orders and report figures into what the screens show: board columns, tabs,
 * badges, labels, metrics, menu entries and the auto-remove settings form. Stage decisions mostly
 * pass the stored status through displayStatus first and then look the result up in boardStages()
 * or the style table. Lists of orders come back as indexes into the caller's list, so they hold
 * only while that list stays unchanged. The hide rule, used by both the board and the completed
 * tab, keeps a per-thread cache of converted completion times. BoardSettingsForm carries its own
 * state from open(), through choose() and typeCustom(), to minutesToSave().
 */
#include "viewmodels/laundry_board_rules.h"

#include <QDateTime>
#include <QHash>
#include <QUrl>

#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "utils/money.h"

namespace qpos::laundry_board {

namespace {

namespace v = laundry_vocab;

struct StageStyle {
    const char* key;
    const char* label;
    const char* icon;
    StatusTone tone;
};

// Keyed by the shown stage, so "received" and "claimed" have no row; callers map them with
// displayStatus first if they want a styled result.
const StageStyle kStages[] = {
    {"new", "New", "new-box", StatusTone::neutral},
    {"washing", "Washing", "tshirt-crew", StatusTone::primary},
    {"drying", "Drying", "weather-windy", StatusTone::info},
    {"folding", "Folding", "layers", StatusTone::pending},
    {"ready", "Ready for Pickup", "clipboard-check", StatusTone::ready},
    {"completed", "Completed", "check-all", StatusTone::success},
    {"cancelled", "Cancelled", "close-circle", StatusTone::error},
};

// Returns a pointer into the static table, so it stays valid for the whole run. Null means the
// status has no row, and the three lookups below each supply their own fallback for that.
const StageStyle* styleOf(const QString& status) {
    for (const StageStyle& s : kStages)
        if (status == QLatin1String(s.key)) return &s;
    return nullptr;
}


// Comparing whole centavos keeps floating-point residue in a balance from counting as debt. A
// balance of 0.01 is 1 centavo and passes as settled; 0.02 is 2 and counts as owing.
bool owesMoreThanACentavo(double balance) { return toCentavos(balance) > 1; }

}  // namespace

QString displayStatus(const QString& storedStatus) {
    if (storedStatus == v::received()) return v::newStage();
    if (storedStatus == v::claimed()) return v::completed();
    return storedStatus;
}

// Does not apply displayStatus itself: "received" passed in directly comes back as "received", not
// "New".
QString stageLabel(const QString& status) {
    const StageStyle* s = styleOf(status);
    return s ? QString::fromLatin1(s->label) : status;
}

const char* stageIcon(const QString& status) {
    const StageStyle* s = styleOf(status);
    return s ? s->icon : "checkbox-blank-circle-outline";
}

StatusTone stageTone(const QString& status) {
    const StageStyle* s = styleOf(status);
    return s ? s->tone : StatusTone::neutral;
}

// The order carries meaning: nextStageFor steps to the following entry, and boardModel uses the
// position in this list as the column number.
const QStringList& boardStages() {
    static const QStringList stages{v::newStage(), v::washing(), v::drying(), v::folding(), v::ready(), v::completed()};
    return stages;
}

// Finds the shown stage's position and takes the one after it. A stored "received" shows as "new"
// at index 0 and gives "washing"; "completed" is at index 5, and 5 + 1 reaches the size of 6, so
// there is none.
std::optional<QString> nextStageFor(const LaundryOrder& order) {
    const QStringList& stages = boardStages();
    const qsizetype at = stages.indexOf(displayStatus(order.status));
    // indexOf gives -1 for a stage that is not on the board. Without the first test, -1 + 1 would
    // pick index 0 and send a cancelled order to "new".
    if (at < 0 || at + 1 >= stages.size()) return std::nullopt;
    return stages.at(at + 1);
}

// The targets repeat the steps that nextStageFor derives from boardStages(), so a stage added or
// reordered there has to be changed in this table as well.
std::optional<StageAction> stageAction(const LaundryOrder& order) {
    const QString shown = displayStatus(order.status);
    static const QList<QPair<QString, StageAction>> actions{
        {v::newStage(), {QStringLiteral("Start Washing"), v::washing()}},
        {v::washing(), {QStringLiteral("Move to Drying"), v::drying()}},
        {v::drying(), {QStringLiteral("Move to Folding"), v::folding()}},
        {v::folding(), {QStringLiteral("Mark Ready"), v::ready()}},
        {v::ready(), {QStringLiteral("To Complete"), v::completed()}},
    };
    for (const auto& [stage, action] : actions)
        if (stage == shown) return action;
    return std::nullopt;
}

bool offersCancel(const LaundryOrder& order) { return !order.isCancelled() && !order.isCompleted(); }

// Completed, cancelled and unknown stages also get "Next Stage", so this text alone does not tell
// whether a move exists; stageAction and nextStageFor do.
QString compactStageLabel(const LaundryOrder& order) {
    const QString shown = displayStatus(order.status);
    if (shown == v::newStage()) return QStringLiteral("Start");
    if (shown == v::ready()) return QStringLiteral("To Complete");
    return QStringLiteral("Next Stage");
}

QString moveMessage(const QString& target) {
    if (target == v::washing()) return QStringLiteral("Order moved to Washing.");
    if (target == v::drying()) return QStringLiteral("Order moved to Drying.");
    if (target == v::folding()) return QStringLiteral("Order moved to Folding.");
    if (target == v::ready()) return QStringLiteral("Order is ready for pickup.");
    if (target == v::completed()) return QStringLiteral("Laundry order completed.");
    if (target == v::cancelled()) return QStringLiteral("Order cancelled.");
    return QStringLiteral("Laundry order updated.");
}

// Only the move to "completed" can ask. With that target a balance of 0.01 goes through without a
// question, while 0.02 asks.
bool asksBeforeCompleting(const LaundryOrder& order, const QString& target) {
    return target == v::completed() && owesMoreThanACentavo(order.balance);
}

bool isOwing(const LaundryOrder& order) { return !order.isCancelled() && owesMoreThanACentavo(order.balance); }

// Any type other than "piece" or "fixed" is read as kilos. quantityUnit branches on the same
// values, so the two must change together for label and unit to agree.
QString quantityTypeLabel(const QString& quantityType) {
    if (quantityType == QLatin1String("piece")) return QStringLiteral("Pieces");
    if (quantityType == QLatin1String("fixed")) return QStringLiteral("Fixed");
    return QStringLiteral("Kilos");
}

QString quantityUnit(const QString& quantityType) {
    if (quantityType == QLatin1String("piece")) return QStringLiteral("pcs");
    if (quantityType == QLatin1String("fixed")) return QStringLiteral("fixed");
    return QStringLiteral("kg");
}

// An unrecognised payment status reads as "Unpaid", which matches the error tone cardBadges gives
// in the same case.
QString paymentLabel(const QString& paymentStatus) {
    if (paymentStatus == QLatin1String("paid")) return QStringLiteral("Paid");
    if (paymentStatus == QLatin1String("partial")) return QStringLiteral("Partial");
    return QStringLiteral("Unpaid");
}

namespace {
// Shared by orderMeta and visibleNotes, so the block that is parsed is also the block that is cut
// from the displayed notes.
const QString kMetaOpen = QStringLiteral("[LaundryMeta]");
const QString kMetaClose = QStringLiteral("[/LaundryMeta]");
}  // namespace

// Reads the first block only. "[LaundryMeta]order_type=pickup|note=a%7Cb[/LaundryMeta]" gives
// order_type "pickup" and note "a|b". When a key occurs twice, the later value replaces the
// earlier one.
QMap<QString, QString> orderMeta(const QString& notes) {
    QMap<QString, QString> meta;
    const qsizetype start = notes.indexOf(kMetaOpen);
    if (start < 0) return meta;
    // The search starts behind the opening marker, so a closing marker that stands earlier in the
    // notes is ignored and the length computed for the body cannot be negative.
    const qsizetype end = notes.indexOf(kMetaClose, start + kMetaOpen.size());
    if (end < 0) return meta;
    const QString body = notes.mid(start + kMetaOpen.size(), end - start - kMetaOpen.size());
    // Splitting comes before decoding, so a "|" inside a value survives as long as it is written
    // percent-encoded.
    for (const QString& pair : body.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // Drops pieces with no "=" (-1) and those that begin with it (0), which would have an
        // empty key.
        if (eq <= 0) continue;
        // Cuts at the first "=", so a value may contain further ones. The key is trimmed, while
        // spaces in the value are kept.
        meta.insert(pair.left(eq).trimmed(), QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8()));
    }
    return meta;
}

// Removes only the first complete block and joins the text on both sides of it. Spaces are trimmed
// at the outer ends, not where the halves meet. If the closing marker is missing, the whole text
// is shown, opening marker included.
QString visibleNotes(const QString& notes) {
    const qsizetype start = notes.indexOf(kMetaOpen);
    if (start < 0) return notes.trimmed();
    const qsizetype end = notes.indexOf(kMetaClose, start + kMetaOpen.size());
    if (end < 0) return notes.trimmed();
    return (notes.left(start) + notes.mid(end + kMetaClose.size())).trimmed();
}

QString orderTypeLabel(const QString& orderType) {
    if (orderType == QLatin1String("pickup")) return QStringLiteral("Pick-up");
    if (orderType == QLatin1String("delivery")) return QStringLiteral("Delivery");
    return QStringLiteral("Store Drop-off");
}

// Notes without a meta block or without an order_type entry fall through to "Store Drop-off", the
// default of orderTypeLabel.
QString orderTypeOf(const LaundryOrder& order) {
    return orderTypeLabel(orderMeta(order.notes).value(QStringLiteral("order_type")));
}

QString shortDate(const QString& text) {
    const QDateTime parsed = parseTimestamp(text);
    return parsed.isValid() ? AppFormatters::date(parsed) : text;
}

// The payment badge follows the stored payment status and the balance badge follows the amount,
// independently of each other: an order marked "paid" with a balance of 5.00 shows both.
QList<Badge> cardBadges(const LaundryOrder& order) {
    QList<Badge> out;
    const QString payment = paymentLabel(order.paymentStatus);
    out << Badge{payment, order.paymentStatus == QLatin1String("paid")      ? StatusTone::ready
                          : order.paymentStatus == QLatin1String("partial") ? StatusTone::pending
                                                                            : StatusTone::error};
    if (owesMoreThanACentavo(order.balance))
        out << Badge{QStringLiteral("Balance ") + AppFormatters::currency(order.balance), StatusTone::pending};
    // A pickup time made only of spaces counts as not set. One that cannot be parsed still gets a
    // badge, because shortDate hands the raw text back.
    if (order.pickupAt && !order.pickupAt->trimmed().isEmpty())
        out << Badge{QStringLiteral("Pickup ") + shortDate(*order.pickupAt), StatusTone::neutral};
    out << Badge{orderTypeOf(order), StatusTone::success};
    return out;
}

QString quantityLine(const LaundryOrder& order) {
    return quantityTypeLabel(order.quantityType) + QStringLiteral(": ") + AppFormatters::quantity(order.quantity) +
           QStringLiteral(" \u2022 ") + AppFormatters::currency(order.total);
}

namespace {

// Whole minutes since the completion, or none when the order never leaves
// the board.
// A board asks these for every completed order at every build and tick, with
// one clock reading for all of them: each reading and each stored completion
// time is converted once (a local time's conversion asks the time zone). The
// stored times are read again when the clock's offset from UTC changes (a
// daylight-saving switch, another time zone).
struct CompletionClock {
    QDateTime now;
    // Held in microseconds since the epoch, the same unit as the cached completion times, so the
    // two can be subtracted directly.
    qint64 nowMicros = 0;
    int offset = 0;
    // Keyed by the stored text. An entry holding no value records a text that did not parse, so it
    // is not tried again on every tick.
    QHash<QString, std::optional<qint64>> parsed;
};

// Each thread has its own clock, so no locking is needed. The returned reference is to shared
// state: a later call with another time on the same thread changes what it holds.
CompletionClock& completionClock(const QDateTime& now) {
    thread_local CompletionClock clock;
    // A fresh clock has an invalid time, which forces the first reading. QDateTime equality
    // compares instants, so the time specification is checked separately to notice the same
    // instant given in another form.
    if (!clock.now.isValid() || clock.now != now || clock.now.timeSpec() != now.timeSpec()) {
        clock.now = now;
        clock.nowMicros = LocalTimestamp(now).microsSinceEpoch();
        const int offset = now.toLocalTime().offsetFromUtc();
        // Cached values were converted under the earlier offset, so they are dropped before the
        // new one is stored. While the offset stays the same, a new clock reading keeps the whole
        // cache.
        if (offset != clock.offset) clock.parsed.clear();
        clock.offset = offset;
    }
    return clock;
}

// Results are returned by value, so emptying the cache when it is full cannot invalidate anything
// a caller holds. The size test runs before the insert, which caps the cache at 100000 entries.
std::optional<qint64> completionMicros(CompletionClock& clock, const QString& completedAt) {
    if (auto it = clock.parsed.constFind(completedAt); it != clock.parsed.constEnd()) return *it;
    // A year of orders at most; past that the cache starts over.
    if (clock.parsed.size() >= 100000) clock.parsed.clear();
    const std::optional<LocalTimestamp> done = LocalTimestamp::parse(completedAt);
    const std::optional<qint64> micros = done ? std::optional<qint64>(done->microsSinceEpoch()) : std::nullopt;
    clock.parsed.insert(completedAt, micros);
    return micros;
}

// Gives none for an order the hide rule does not apply to, so both callers can treat none as
// "stays on the board". These cheap tests come first and spare such orders the clock and cache
// work.
std::optional<qint64> minutesSinceCompletion(const LaundryOrder& order, int minutes, const QDateTime& now) {
    if (!order.isCompleted() || order.keepOnBoard || minutes <= 0) return std::nullopt;
    CompletionClock& clock = completionClock(now);
    const std::optional<qint64> done = completionMicros(clock, order.completedAt.value_or(QString()));
    if (!done) return std::nullopt;
    const qint64 elapsedMicros = clock.nowMicros - *done;
    // 14 min 59 s gives 14. A completion time slightly ahead of the clock gives 0 down to a full
    // minute, and 90 seconds ahead gives -1.
    return elapsedMicros / (60LL * 1000 * 1000);  // toward zero
}

}  // namespace

// With a setting of 15, an order completed 14 min 59 s ago counts 14 and stays; at exactly 15
// minutes it is hidden.
bool hiddenFromBoard(const LaundryOrder& order, int minutes, const QDateTime& now) {
    const std::optional<qint64> since = minutesSinceCompletion(order, minutes, now);
    return since && *since >= minutes;
}

// Uses the same minute count as hiddenFromBoard, so "Ready to archive" appears exactly when that
// function returns true. With a setting of 15 and 14 whole minutes passed, the text is "Hides in 1
// min".
std::optional<QString> completedHideText(const LaundryOrder& order, int minutes, const QDateTime& now) {
    const std::optional<qint64> since = minutesSinceCompletion(order, minutes, now);
    if (!since) return std::nullopt;
    const qint64 left = minutes - *since;
    if (left > 0) return QStringLiteral("Hides in %1 min").arg(left);
    return QStringLiteral("Ready to archive");
}

// One pass fills the counters and the columns. The counters are updated before any order is
// skipped, so a completed order that is hidden but still owes stays in unpaidCount, and an active
// order with an unknown status is counted though no column shows it.
BoardModel boardModel(const QList<LaundryOrder>& orders, int autoRemoveMinutes, const QDateTime& now) {
    BoardModel board;
    const QStringList& stages = boardStages();
    // Creates one empty list per stage up front, so every column exists even without orders and
    // the index found below is in range.
    board.columns.resize(stages.size());
    const qsizetype completedColumn = stages.indexOf(v::completed());
    for (int i = 0; i < orders.size(); ++i) {
        const LaundryOrder& o = orders.at(i);
        const QString shown = displayStatus(o.status);
        if (!o.isCompleted() && !o.isCancelled()) ++board.activeCount;
        if (shown == v::ready()) ++board.readyCount;
        if (isOwing(o)) ++board.unpaidCount;
        const qsizetype column = stages.indexOf(shown);
        if (column < 0) continue;
        // The hide rule reads the clock only for the orders of the completed column.
        if (column == completedColumn && hiddenFromBoard(o, autoRemoveMinutes, now)) continue;
        board.columns[column] << i;
    }
    return board;
}

QString emptyColumnText(const QString& stage) {
    return QStringLiteral("No ") + stageLabel(stage).toLower() + QStringLiteral(" orders");
}

// The keys must match the ones tabTitle and ordersForTab test for; a key unknown there gets the
// title "Orders" and lists every order. The short labels may differ from the titles, as "Ready"
// and "Ready for Pickup" do.
const QList<Tab>& tabs() {
    static const QList<Tab> list{
        {QStringLiteral("new"), QStringLiteral("New"), "new-box"},
        {QStringLiteral("processing"), QStringLiteral("Processing"), "tshirt-crew"},
        {QStringLiteral("ready"), QStringLiteral("Ready"), "clipboard-check"},
        {QStringLiteral("completed"), QStringLiteral("Completed"), "check-all"},
        {QStringLiteral("unpaid"), QStringLiteral("Unpaid"), "cash"},
    };
    return list;
}

QString tabTitle(const QString& key) {
    if (key == QLatin1String("new")) return QStringLiteral("New");
    if (key == QLatin1String("processing")) return QStringLiteral("Processing");
    if (key == QLatin1String("ready")) return QStringLiteral("Ready for Pickup");
    if (key == QLatin1String("completed")) return QStringLiteral("Completed");
    if (key == QLatin1String("unpaid")) return QStringLiteral("Unpaid / Partial");
    return QStringLiteral("Orders");
}

// Each order is judged on its own, so tabs can overlap: a washing order that owes is under both
// "processing" and "unpaid". The hide rule affects only the "completed" tab, so a hidden order
// with a balance is still found under "unpaid".
QList<int> ordersForTab(const QList<LaundryOrder>& orders, const QString& key, int autoRemoveMinutes,
                        const QDateTime& now) {
    QList<int> out;
    for (int i = 0; i < orders.size(); ++i) {
        const LaundryOrder& o = orders.at(i);
        const QString shown = displayStatus(o.status);
        bool listed = true;
        if (key == QLatin1String("new"))
            listed = shown == v::newStage();
        else if (key == QLatin1String("processing"))
            listed = shown == v::washing() || shown == v::drying() || shown == v::folding();
        else if (key == QLatin1String("ready"))
            listed = shown == v::ready();
        else if (key == QLatin1String("completed"))
            listed = shown == v::completed() && !hiddenFromBoard(o, autoRemoveMinutes, now);
        else if (key == QLatin1String("unpaid"))
            listed = isOwing(o);
        if (listed) out << i;
    }
    return out;
}

QString emptyTabTitle(const QString& key) {
    return QStringLiteral("No ") + tabTitle(key).toLower() + QStringLiteral(" orders");
}

// Without a report, "Paid Today" shows a zero amount and the three counts still come from the
// board, unlike dashboardMetrics, which returns no tiles at all.
QList<Metric> headerMetrics(const BoardModel& board, const std::optional<LaundryReport>& report) {
    return {{QStringLiteral("Active Orders"), QString::number(board.activeCount)},
            {QStringLiteral("Ready for Pickup"), QString::number(board.readyCount)},
            {QStringLiteral("Unpaid Orders"), QString::number(board.unpaidCount)},
            {QStringLiteral("Paid Today"), AppFormatters::currency(report ? report->paidTotal : 0)}};
}

// Mixes two sources: "In Progress" and the unpaid count are computed from the given orders, while
// the other figures, the ready count and the balance total included, come from the report.
QList<Metric> dashboardMetrics(const QList<LaundryOrder>& orders, const std::optional<LaundryReport>& report) {
    if (!report) return {};
    int inProgress = 0;
    int unpaid = 0;
    for (const LaundryOrder& o : orders) {
        const QString shown = displayStatus(o.status);
        if (shown == v::washing() || shown == v::drying() || shown == v::folding()) ++inProgress;
        if (isOwing(o)) ++unpaid;
    }
    const LaundryReport& r = *report;
    // Subtracting in whole centavos avoids binary rounding: 0.30 - 0.10 becomes 30 - 10 = 20, so
    // exactly 0.20. The result is negative when supplies cost more than was sold.
    const double profit = fromCentavos(toCentavos(r.salesTotal) - toCentavos(r.supplyCost));
    return {{QStringLiteral("Orders Today"), QString::number(r.orderCount)},
            {QStringLiteral("Total Kilos"), AppFormatters::quantity(r.kilos) + QStringLiteral(" kg")},
            {QStringLiteral("In Progress"), QString::number(inProgress)},
            {QStringLiteral("Ready for Pickup"), QString::number(r.readyCount)},
            {QStringLiteral("Unpaid / Balance"),
             QString::number(unpaid) + QStringLiteral(" / ") + AppFormatters::currency(r.balanceTotal)},
            {QStringLiteral("Laundry Sales Today"), AppFormatters::currency(r.salesTotal)},
            {QStringLiteral("Supplies Used Cost"), AppFormatters::currency(r.supplyCost)},
            {QStringLiteral("Low Stock Supplies"), QString::number(r.lowStockCount)},
            {QStringLiteral("Estimated Profit"), AppFormatters::currency(profit)}};
}

QList<Metric> monitoringMetrics(const LaundryReport& r) {
    const double profit = fromCentavos(toCentavos(r.salesTotal) - toCentavos(r.supplyCost));
    return {{QStringLiteral("Paid Today"), AppFormatters::currency(r.paidTotal)},
            {QStringLiteral("Unpaid Balance"), AppFormatters::currency(r.balanceTotal)},
            {QStringLiteral("Completed"), QString::number(r.completedCount)},
            {QStringLiteral("Supplies Cost"), AppFormatters::currency(r.supplyCost)},
            {QStringLiteral("Estimated Profit"), AppFormatters::currency(profit)}};
}

const QStringList& workflowSteps() {
    static const QStringList steps{QStringLiteral("Customer"), QStringLiteral("Laundry Order"),
                                   QStringLiteral("Washing"),  QStringLiteral("Drying"),
                                   QStringLiteral("Folding"),  QStringLiteral("Ready"),
                                   QStringLiteral("Completed")};
    return steps;
}

// Each index lands in exactly one section. Cancelled is tested first, and whatever is neither
// cancelled nor completed is active, unknown statuses included. Completed orders are listed here
// even when the board hides them.
Directory orderDirectory(const QList<LaundryOrder>& orders) {
    Directory d;
    for (int i = 0; i < orders.size(); ++i) {
        const LaundryOrder& o = orders.at(i);
        if (o.isCancelled())
            d.cancelled << i;
        else if (o.isCompleted())
            d.completed << i;
        else
            d.active << i;
    }
    return d;
}

QList<ToolEntry> toolEntries(bool mayManageSetup) {
    struct Row {
        const char* key;
        const char* label;
        // Rows with this flag set are left out for a user who may not manage the set-up; the
        // remaining rows keep their order.
        bool setup;
    };
    static const Row rows[] = {
        {"overview", "Dashboard", false},      {"services", "Services", true},
        {"supplies", "Supplies", true},        {"monitoring", "Monitoring", false},
        {"history", "Laundry History", false}, {"board", "Board Settings", true},
        {"sms", "SMS Settings", true},         {"reset", "Reset Laundry Setup", true},
        {"sample", "Load Sample Setup", true}, {"register", "Cash Register", false},
        {"printer", "Printer Setup", false},   {"logout", "Logout", false},
    };
    QList<ToolEntry> out;
    for (const Row& r : rows)
        if (!r.setup || mayManageSetup) out << ToolEntry{QString::fromLatin1(r.key), QString::fromLatin1(r.label)};
    return out;
}

// Apart from "Off" and "Custom minutes", the values must be the ones isPresetMinutes accepts.
// BoardSettingsForm::choice() relies on that to return a value that has an entry here.
const QList<AutoRemoveChoice>& autoRemoveChoices() {
    static const QList<AutoRemoveChoice> list{
        {QStringLiteral("Off"), 0},
        {QStringLiteral("After 5 minutes"), 5},
        {QStringLiteral("After 10 minutes"), 10},
        {QStringLiteral("After 15 minutes"), 15},
        {QStringLiteral("After 30 minutes"), 30},
        {QStringLiteral("After 1 hour"), 60},
        {QStringLiteral("Custom minutes"), kCustomChoice},
    };
    return list;
}

bool isPresetMinutes(int minutes) {
    return minutes == 5 || minutes == 10 || minutes == 15 || minutes == 30 || minutes == 60;
}

namespace {
// Accepts surrounding spaces and a sign: " 20 " gives 20 and "-5" gives -5. Empty text, "12.5" and
// numbers too large for an int give none.
std::optional<int> readWholeMinutes(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}
}  // namespace

int BoardSettingsForm::choice() const {
    // Needed because working may hold a preset right after "Custom minutes" is chosen: with an
    // empty field it is 15, which would otherwise select "After 15 minutes" and close the field.
    if (customChosen) return kCustomChoice;
    if (working >= 1 && !isPresetMinutes(working)) return kCustomChoice;
    // A stored negative value shows as "Off": it keeps every order too.
    return working < 0 ? 0 : working;
}

// Choosing "Custom minutes" takes the number already in the field, or 15 if none can be read. Any
// other entry sets the minutes directly.
void BoardSettingsForm::choose(int minutes) {
    customChosen = minutes == kCustomChoice;
    if (customChosen) {
        working = readWholeMinutes(customText).value_or(15);
        return;
    }
    working = minutes;
    // minutesToSave prefers the typed text, so leftover text would override the entry just chosen:
    // with "45" still there, choosing 30 would save 45.
    customText.clear();
}

// The text is kept exactly as typed, while working changes only when it reads as a whole number.
// After "45" and then "45x", working is still 45.
void BoardSettingsForm::typeCustom(const QString& text) {
    customText = text;
    if (const std::optional<int> value = readWholeMinutes(text)) working = *value;
}

// A readable number in the field wins over working; empty or unreadable text leaves working in
// charge. A typed 0 is kept and turns auto-remove off, while a typed "-3" is saved as 15.
int BoardSettingsForm::minutesToSave() const {
    const QString typed = customText.trimmed();
    int minutes = working;
    if (!typed.isEmpty())
        if (const std::optional<int> value = readWholeMinutes(typed)) minutes = *value;
    return minutes < 0 ? 15 : minutes;
}

// A stored 45 fills the field with "45" and choice() reports custom from the value alone, so
// customChosen can stay false. A stored 30 leaves the field empty and selects its preset.
BoardSettingsForm BoardSettingsForm::open(int storedMinutes) {
    BoardSettingsForm form;
    form.working = storedMinutes;
    if (storedMinutes >= 1 && !isPresetMinutes(storedMinutes)) form.customText = QString::number(storedMinutes);
    return form;
}

}  // namespace qpos::laundry_board
