#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/queue_records.h"
#include "utils/app_theme.h"

namespace qpos::queueing {

// The filter value that lets everything through.
QString all();

// ---- View types ----------------------------------------------------------

// A ticket as the screen shows it; the counter name is "-" when blank.
struct TicketView {
    QueueTicketRecord record;
    QString number;
    QString customerName;
    QString serviceName;
    QString priority;
    QString status;
    QString counterName;
    LocalTimestamp createdAt;
    std::optional<LocalTimestamp> servedAt;
    std::optional<LocalTimestamp> completedAt;

    static TicketView fromRecord(const QueueTicketRecord& record);
};

// A counter as the screen shows it: the status title ("Open", "Busy",
// "Break", "Offline") and the current number ("-" when none).
struct CounterView {
    QueueCounterRecord record;
    QString name;
    QString statusTitle;
    QString currentNumber;
    int servedCount = 0;

    static CounterView fromRecord(const QueueCounterRecord& record);
    // The stored status lower-cased: busy, break, offline; anything else "Open".
    static QString titleStatus(const QString& stored);
    bool canCallNext() const;
    // Recall, Skip and Complete need a current ticket.
    bool hasCurrentTicket() const { return currentNumber != QLatin1String("-"); }
};

// A service with the tone and icon its name gives (the stored prefix, icon
// and colour are not shown).
struct ServiceView {
    QString name;
    StatusTone tone = StatusTone::ready;
    const char* icon = "ticket";

    static ServiceView fromRecord(const QueueServiceRecord& record);
    static StatusTone toneFor(const QString& name);
    static const char* iconFor(const QString& name);
};

QList<TicketView> ticketViews(const QList<QueueTicketRecord>& records);
QList<CounterView> counterViews(const QList<QueueCounterRecord>& records);
QList<ServiceView> serviceViews(const QList<QueueServiceRecord>& records);

// ---- Filters and sections ------------------------------------------------

// The tickets of the service and priority filters ("All" or blank: any).
QList<TicketView> filteredTickets(const QList<TicketView>& tickets, const QString& serviceFilter,
                                  const QString& priorityFilter);
QList<TicketView> withStatus(const QList<TicketView>& tickets, const QString& status);
int countWithStatus(const QList<TicketView>& tickets, const QString& status);
int waitingOfService(const QList<TicketView>& tickets, const QString& serviceName);
// A service filter naming no loaded service goes back to "All".
QString serviceFilterAfterLoad(const QString& filter, const QList<ServiceView>& services);
// "All" followed by the service names.
QStringList serviceFilterChoices(const QList<ServiceView>& services);
// "All" followed by the priorities.
QStringList priorityFilterChoices();

struct Section {
    QString title;
    QString status;
};
// Narrow windows stack "Now Serving" first; wider ones show "Waiting List",
// "Now Serving", "Completed" side by side.
QList<Section> sections(bool mobile);
// The empty section's text: "No Waiting List tickets".
QString emptyText(const QString& title);

// ---- Layout --------------------------------------------------------------

inline constexpr int kMobileWidth = 768;
inline constexpr int kGap = 10;
inline bool isMobile(int windowWidth) { return windowWidth < kMobileWidth; }
int metricCardsPerRow(int width);
int serviceCardsPerRow(int width);
int counterCardsPerRow(int width);
// The width of each of `perRow` cards with gaps of kGap.
int cardWidth(int width, int perRow);
// The analytics tiles sit side by side from 760 wide.
inline bool analyticsSideBySide(int width) { return width >= 760; }

// ---- Counters and announcements -------------------------------------------

// number + " please proceed to " + counter + "."
QString announcement(const QString& number, const QString& counterName);
// "Served 3  |  Waiting 5".
QString servedLine(const CounterView& counter, int waiting);
// Open: ready, Busy (serving a ticket): info, Break: pending, else neutral.
StatusTone counterStatusTone(const QString& statusTitle);
// VIP: pending, Senior: ready, PWD: info, Priority: primary, Emergency: error, else neutral.
StatusTone priorityTone(const QString& priority);
// Whole minutes from the ticket's creation to now (never below 0).
qint64 minutesSince(const LocalTimestamp& created, const LocalTimestamp& now);

// ---- Ticket sheet and transfer sheet --------------------------------------

QString noServiceMessage();     // "Add or enable at least one queue service first."
QString createdMessage();       // "Queue ticket created."
QString createFailedMessage();  // "Unable to create ticket. Check duplicate number."
QString loadFailedMessage();    // "Unable to load queueing data. Please try again."
// The customer name the sheet sends: trimmed, "Walk-in Customer" when blank.
QString sheetCustomerName(const QString& typed);

struct TransferChoice {
    QString service;
    QString counter;
};
// The sheet's first choices: the ticket's service, its counter or the first
// loaded counter; nothing (no sheet) when no counter is loaded.
std::optional<TransferChoice> transferDefaults(const TicketView& ticket, const QList<CounterView>& counters);
// The loaded counter with that name, else the first; null when none.
const CounterView* counterNamed(const QList<CounterView>& counters, const QString& name);

// ---- Metrics, services and analytics --------------------------------------

struct Metric {
    QString label;
    QString value;
    const char* icon;
};
// The eight metric cards over every loaded ticket.
QList<Metric> metrics(const QList<TicketView>& tickets, const QList<CounterView>& counters);
// Whole minutes from creation to service, averaged with truncation; 0 without any.
qint64 averageWaitMinutes(const QList<TicketView>& tickets);
// Whole minutes from service to completion; 9 without any completed ticket.
qint64 averageServiceMinutes(const QList<TicketView>& tickets);
// "0 min" below 1, "m min" below 60, else "1h 5m".
QString formatDuration(qint64 minutes);
int activeCounters(const QList<CounterView>& counters);

// The setup row's initials: the prefix rule of the name, "-" when it has none.
QString setupInitials(const QString& serviceName);
QString setupLine(const QString& serviceName);

struct ReportTile {
    const char* icon;
    QString title;
    QString subtitle;
};
QList<ReportTile> analytics(const QList<TicketView>& tickets, const QDate& today);

// ---- TV view --------------------------------------------------------------

QList<TicketView> tvServing(const QList<TicketView>& tickets);
// The six newest waiting and the four newest completed tickets.
QList<TicketView> tvWaiting(const QList<TicketView>& tickets);
QList<TicketView> tvCompleted(const QList<TicketView>& tickets);
inline int tvColumns(bool mobile) { return mobile ? 1 : 2; }
inline int tvMargin(bool mobile) { return mobile ? 14 : 24; }
inline double tvCardAspect(bool mobile) { return mobile ? 2.8 : 3.4; }

}  // namespace qpos::queueing
