/*
 * Turns stored queue records into plain display values and derives from them what the queueing
 * screen shows: filtered lists, sections, card sizes, tones, texts and metrics. Nothing here keeps
 * state between calls, so each result depends on the arguments alone. Records pass through the
 * fromRecord functions first, and later steps rely on what those settle: "-" stands for a blank
 * counter or ticket number, and counter statuses become one of four titles. The list functions
 * keep the order of their input, so the order the tickets were loaded in carries through to the
 * sections and the TV view.
 */
#include "viewmodels/queueing_rules.h"

#include <algorithm>

namespace qpos::queueing {

QString all() { return QStringLiteral("All"); }

// ---- View types ------------------------------------------------------------

TicketView TicketView::fromRecord(const QueueTicketRecord& r) {
    TicketView v;
    // The whole record travels with the view because the repository calls for moving and
    // transferring a ticket take the record, not the display fields.
    v.record = r;
    v.number = r.ticketNumber;
    v.customerName = r.customerName;
    v.serviceName = r.serviceName;
    v.priority = r.priority;
    v.status = r.status;
    // A name of spaces alone counts as blank. transferDefaults compares with this exact "-" to
    // tell that a ticket has no counter, so both must change together.
    v.counterName = r.counterName.trimmed().isEmpty() ? QStringLiteral("-") : r.counterName;
    v.createdAt = r.createdAt;
    v.servedAt = r.servedAt;
    v.completedAt = r.completedAt;
    return v;
}

// Case is ignored but the whole text must match: "BUSY" gives "Busy", while an empty or unknown
// status gives "Open" and so lets the counter call tickets.
QString CounterView::titleStatus(const QString& stored) {
    const QString s = stored.toLower();
    if (s == QLatin1String("busy")) return QStringLiteral("Busy");
    if (s == QLatin1String("break")) return QStringLiteral("Break");
    if (s == QLatin1String("offline")) return QStringLiteral("Offline");
    return QStringLiteral("Open");
}

CounterView CounterView::fromRecord(const QueueCounterRecord& r) {
    CounterView v;
    v.record = r;
    v.name = r.name;
    v.statusTitle = titleStatus(r.status);
    // hasCurrentTicket tests for this same "-", so a blank number also means there is no current
    // ticket.
    v.currentNumber = r.currentTicketNumber.trimmed().isEmpty() ? QStringLiteral("-") : r.currentTicketNumber;
    v.servedCount = r.servedCount;
    return v;
}

// Works on the titles from titleStatus, so a counter on "Break" or "Offline" cannot call, while a
// "Busy" one still can.
bool CounterView::canCallNext() const {
    return statusTitle == QLatin1String("Open") || statusTitle == QLatin1String("Busy");
}

namespace {

struct ServiceLook {
    const char* keyword;
    StatusTone tone;
    const char* icon;
};

// The first keyword the lower-cased name contains decides.
const ServiceLook kLooks[] = {
    {"payment", StatusTone::ready, "cash-multiple"},
    {"laundry", StatusTone::info, "tshirt-crew"},
    {"customer", StatusTone::primary, "headset"},
    {"repair", StatusTone::pending, "wrench"},
    {"registration", StatusTone::info, "clipboard-text"},
    {"pickup", StatusTone::primary, "package"},
    {"consult", StatusTone::error, "heart-pulse"},
    {"release", StatusTone::ready, "export"},
};

// Matches anywhere in the name, so table order settles names with two keywords: "Laundry Pickup"
// gets the laundry look because that row comes before pickup. Keywords must be lower case to
// match. The pointer refers to the constant table and stays valid; null means no keyword was found
// and the callers use their defaults.
const ServiceLook* lookFor(const QString& name) {
    const QString lower = name.toLower();
    for (const ServiceLook& l : kLooks)
        if (lower.contains(QLatin1String(l.keyword))) return &l;
    return nullptr;
}

}  // namespace

StatusTone ServiceView::toneFor(const QString& name) {
    const ServiceLook* l = lookFor(name);
    return l ? l->tone : StatusTone::ready;
}

const char* ServiceView::iconFor(const QString& name) {
    const ServiceLook* l = lookFor(name);
    return l ? l->icon : "ticket";
}

// The braces fill the fields by position, so the order must follow the declaration of ServiceView:
// name, tone, icon.
ServiceView ServiceView::fromRecord(const QueueServiceRecord& r) { return {r.name, toneFor(r.name), iconFor(r.name)}; }

QList<TicketView> ticketViews(const QList<QueueTicketRecord>& records) {
    QList<TicketView> out;
    out.reserve(records.size());
    for (const auto& r : records) out << TicketView::fromRecord(r);
    return out;
}

QList<CounterView> counterViews(const QList<QueueCounterRecord>& records) {
    QList<CounterView> out;
    for (const auto& r : records) out << CounterView::fromRecord(r);
    return out;
}

QList<ServiceView> serviceViews(const QList<QueueServiceRecord>& records) {
    QList<ServiceView> out;
    for (const auto& r : records) out << ServiceView::fromRecord(r);
    return out;
}

// ---- Filters and sections ----------------------------------------------------

namespace {
// Blank and "All" mean the same here, which lets callers pass a filter that was never set.
bool isAll(const QString& filter) { return filter.isEmpty() || filter == all(); }
}  // namespace

// A ticket must pass both filters. Names are compared exactly, including case, and the kept
// tickets stay in their original order.
QList<TicketView> filteredTickets(const QList<TicketView>& tickets, const QString& serviceFilter,
                                  const QString& priorityFilter) {
    QList<TicketView> out;
    for (const auto& t : tickets)
        if ((isAll(serviceFilter) || t.serviceName == serviceFilter) &&
            (isAll(priorityFilter) || t.priority == priorityFilter))
            out << t;
    return out;
}

QList<TicketView> withStatus(const QList<TicketView>& tickets, const QString& status) {
    QList<TicketView> out;
    for (const auto& t : tickets)
        if (t.status == status) out << t;
    return out;
}

int countWithStatus(const QList<TicketView>& tickets, const QString& status) {
    return int(std::count_if(tickets.begin(), tickets.end(), [&](const TicketView& t) { return t.status == status; }));
}

int waitingOfService(const QList<TicketView>& tickets, const QString& serviceName) {
    return int(std::count_if(tickets.begin(), tickets.end(), [&](const TicketView& t) {
        return t.serviceName == serviceName && t.status == queue_vocab::waiting();
    }));
}

// The service may have been renamed or removed since the filter was chosen; keeping the old name
// would leave the ticket list empty. A blank filter comes back as "All", so the result always
// appears among serviceFilterChoices.
QString serviceFilterAfterLoad(const QString& filter, const QList<ServiceView>& services) {
    if (isAll(filter)) return all();
    for (const auto& s : services)
        if (s.name == filter) return filter;
    return all();
}

QStringList serviceFilterChoices(const QList<ServiceView>& services) {
    QStringList out{all()};
    for (const auto& s : services) out << s.name;
    return out;
}

QStringList priorityFilterChoices() { return QStringList{all()} + queue_vocab::priorities(); }

// Each section pairs a heading with the stored status that selects its tickets. The two differ, so
// the heading must not be used as a filter.
QList<Section> sections(bool mobile) {
    const Section waiting{QStringLiteral("Waiting List"), queue_vocab::waiting()};
    const Section serving{QStringLiteral("Now Serving"), queue_vocab::serving()};
    const Section done{QStringLiteral("Completed"), queue_vocab::completed()};
    if (mobile) return {serving, waiting, done};
    return {waiting, serving, done};
}

QString emptyText(const QString& title) { return QStringLiteral("No ") + title + QStringLiteral(" tickets"); }

// ---- Layout ------------------------------------------------------------------

int metricCardsPerRow(int width) { return width >= 1200 ? 4 : width >= 760 ? 3 : 2; }
int serviceCardsPerRow(int width) { return width >= 1200 ? 4 : width >= 720 ? 3 : 2; }
// Unlike the other two, counters drop to a single column on narrow widths: 1180 gives 4, 1179
// gives 2 and 759 gives 1.
int counterCardsPerRow(int width) { return width >= 1180 ? 4 : width >= 760 ? 2 : 1; }

int cardWidth(int width, int perRow) {
    // Keeps a count of zero or less from dividing by zero below.
    perRow = std::max(1, perRow);
    // There is one gap fewer than there are cards: 1200 wide with 4 cards gives (1200 - 30) / 4 =
    // 292, rounded down so the row never overflows. When the gaps alone exceed the width the
    // result would be negative, so it stops at 0.
    return std::max(0, (width - kGap * (perRow - 1)) / perRow);
}

// ---- Counters and announcements ----------------------------------------------

QString announcement(const QString& number, const QString& counterName) {
    return number + QStringLiteral(" please proceed to ") + counterName + QLatin1Char('.');
}

QString servedLine(const CounterView& counter, int waiting) {
    return QStringLiteral("Served %1  |  Waiting %2").arg(counter.servedCount).arg(waiting);
}

StatusTone counterStatusTone(const QString& statusTitle) {
    if (statusTitle == QLatin1String("Open")) return StatusTone::ready;
    if (statusTitle == QLatin1String("Busy")) return StatusTone::info;
    if (statusTitle == QLatin1String("Break")) return StatusTone::pending;
    return StatusTone::neutral;
}

// The match is exact and case-sensitive, so "vip" gets the neutral tone.
StatusTone priorityTone(const QString& priority) {
    if (priority == QLatin1String("VIP")) return StatusTone::pending;
    if (priority == QLatin1String("Senior")) return StatusTone::ready;
    if (priority == QLatin1String("PWD")) return StatusTone::info;
    if (priority == QLatin1String("Priority")) return StatusTone::primary;
    if (priority == QLatin1String("Emergency")) return StatusTone::error;
    return StatusTone::neutral;
}

namespace {
constexpr qint64 kMicrosPerMinute = 60LL * 1000 * 1000;
// Division drops the seconds, toward zero: 90 seconds give 1 and 59 give 0. The result is negative
// when "to" lies a minute or more before "from".
qint64 wholeMinutes(const LocalTimestamp& from, const LocalTimestamp& to) {
    return (to.microsSinceEpoch() - from.microsSinceEpoch()) / kMicrosPerMinute;
}
}  // namespace

// The clamp covers a creation time ahead of now, for example after the clock was set back.
qint64 minutesSince(const LocalTimestamp& created, const LocalTimestamp& now) {
    return std::max<qint64>(0, wholeMinutes(created, now));
}

// ---- Sheets ------------------------------------------------------------------

QString noServiceMessage() { return QStringLiteral("Add or enable at least one queue service first."); }
QString createdMessage() { return QStringLiteral("Queue ticket created."); }
QString createFailedMessage() { return QStringLiteral("Unable to create ticket. Check duplicate number."); }
QString loadFailedMessage() { return QStringLiteral("Unable to load queueing data. Please try again."); }

QString sheetCustomerName(const QString& typed) {
    const QString t = typed.trimmed();
    return t.isEmpty() ? queue_vocab::walkInCustomer() : t;
}

// The ticket's own counter is offered even if it is not among the loaded ones; counterNamed then
// falls back to the first.
std::optional<TransferChoice> transferDefaults(const TicketView& ticket, const QList<CounterView>& counters) {
    if (counters.isEmpty()) return std::nullopt;
    return TransferChoice{ticket.serviceName,
                          ticket.counterName == QLatin1String("-") ? counters.first().name : ticket.counterName};
}

// The pointer refers into the caller's list, so it is valid only while that list lives unchanged.
// Copy what is needed before a reload.
const CounterView* counterNamed(const QList<CounterView>& counters, const QString& name) {
    for (const auto& c : counters)
        if (c.name == name) return &c;
    return counters.isEmpty() ? nullptr : &counters.first();
}

// ---- Metrics -------------------------------------------------------------------

qint64 averageWaitMinutes(const QList<TicketView>& tickets) {
    qint64 sum = 0, n = 0;
    for (const auto& t : tickets)
        if (t.servedAt) {
            sum += wholeMinutes(t.createdAt, *t.servedAt);
            ++n;
        }
    return n == 0 ? 0 : sum / n;
}

// Needs both times, so a ticket still being served does not affect the average. With no such
// ticket the metric card reads "9 min", unlike the average wait, which reads "0 min".
qint64 averageServiceMinutes(const QList<TicketView>& tickets) {
    qint64 sum = 0, n = 0;
    for (const auto& t : tickets)
        if (t.servedAt && t.completedAt) {
            sum += wholeMinutes(*t.servedAt, *t.completedAt);
            ++n;
        }
    return n == 0 ? 9 : sum / n;
}

// Hours do not roll over into days: 60 gives "1h 0m", 125 gives "2h 5m" and 1500 gives "25h 0m".
// Negative values show as "0 min".
QString formatDuration(qint64 minutes) {
    if (minutes < 1) return QStringLiteral("0 min");
    if (minutes < 60) return QStringLiteral("%1 min").arg(minutes);
    const qint64 h = minutes / 60;
    return QStringLiteral("%1h %2m").arg(h).arg(minutes - 60 * h);
}

// A counter on "Break" still counts as active; only "Offline" is left out.
int activeCounters(const QList<CounterView>& counters) {
    return int(std::count_if(counters.begin(), counters.end(),
                             [](const CounterView& c) { return c.statusTitle != QLatin1String("Offline"); }));
}

// Counts the tickets it is given, so pass the unfiltered list if the cards should not change with
// the filters. The list order is the order of the cards.
QList<Metric> metrics(const QList<TicketView>& tickets, const QList<CounterView>& counters) {
    auto count = [&](const QString& s) { return QString::number(countWithStatus(tickets, s)); };
    return {
        {QStringLiteral("Waiting Customers"), count(queue_vocab::waiting()), "account-multiple"},
        {QStringLiteral("Now Serving"), count(queue_vocab::serving()), "voice"},
        {QStringLiteral("Completed"), count(queue_vocab::completed()), "checkbox-marked-circle-outline"},
        {QStringLiteral("Cancelled"), count(queue_vocab::cancelled()), "close-circle-outline"},
        {QStringLiteral("Missed"), count(queue_vocab::missed()), "account-off"},
        {QStringLiteral("Avg Wait"), formatDuration(averageWaitMinutes(tickets)), "timer"},
        {QStringLiteral("Avg Service"), formatDuration(averageServiceMinutes(tickets)), "speedometer"},
        {QStringLiteral("Active Counters"), QString::number(activeCounters(counters)), "store"},
    };
}

// A name of spaces alone is caught here, before the prefix rule is asked.
QString setupInitials(const QString& serviceName) {
    return serviceName.trimmed().isEmpty() ? QStringLiteral("-") : queuePrefixFor(serviceName);
}

QString setupLine(const QString& serviceName) {
    return QStringLiteral("Prefix ") + setupInitials(serviceName) + QStringLiteral(" - Active service");
}

QList<ReportTile> analytics(const QList<TicketView>& tickets, const QDate& today) {
    // Compares calendar dates, not a span of 24 hours: a ticket created at 23:59 yesterday is not
    // counted a minute later.
    const int todays = int(std::count_if(
        tickets.begin(), tickets.end(), [&](const TicketView& t) { return t.createdAt.toDateTime().date() == today; }));
    return {
        {"chart-line", QStringLiteral("Daily Queue Report"), QStringLiteral("%1 tickets today").arg(todays)},
        {"store", QStringLiteral("Counter Report"), QStringLiteral("Counter 1 leads with 18 served")},
        {"tune", QStringLiteral("Service Report"), QStringLiteral("Payments has the fastest turnover")},
        {"clock", QStringLiteral("Wait Time Report"), QStringLiteral("Peak hour estimate: 10 AM - 12 PM")},
    };
}

// ---- TV view ---------------------------------------------------------------------

QList<TicketView> tvServing(const QList<TicketView>& tickets) { return withStatus(tickets, queue_vocab::serving()); }
// Takes the first six in the order given and does no sorting, so the list must already have the
// newest first. Fewer than six are returned as they are.
QList<TicketView> tvWaiting(const QList<TicketView>& tickets) {
    return withStatus(tickets, queue_vocab::waiting()).mid(0, 6);
}
QList<TicketView> tvCompleted(const QList<TicketView>& tickets) {
    return withStatus(tickets, queue_vocab::completed()).mid(0, 4);
}

}  // namespace qpos::queueing
