#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "models/queue_records.h"
#include "utils/service_support.h"

namespace qpos {

class AppDatabase;
class Clock;

// The SQL of the queueing module: services, counters and tickets, the
// numbering of tickets, the counter actions and the ticket event log. Every
// operation first has the database ensure the queueing tables. It keeps no
// state of its own.
//
// Each change runs in one transaction with its event row (taking the write lock at
// its start, so a second connection waits instead of interleaving), reads the rows it
// changes inside that transaction and writes only the columns it changes: a
// caller's older copy of a ticket or counter never overwrites what changed
// meanwhile. Inserts are plain (a clash on a unique key fails the operation
// and leaves the stored row untouched).
class QueueingRepository {
public:
    static constexpr int kTicketListLimit = 300;

    explicit QueueingRepository(AppDatabase& db, const Clock* clock = nullptr, UuidFn uuid = {});

    // Eight services when queue_services has no row at all (inactive ones
    // count), four counters when queue_counters has none; each table's seed
    // is one transaction.
    void ensureSeedData();

    // Services whose status is not "inactive", by sort order then name.
    QList<QueueServiceRecord> getServices();
    // Every counter by name (plain text order).
    QList<QueueCounterRecord> getCounters();
    // The kTicketListLimit newest tickets, newest first.
    QList<QueueTicketRecord> getTickets();
    std::optional<QueueTicketRecord> ticketById(const QString& id);

    // A waiting ticket. A manual number is trimmed and upper-cased; a blank
    // one is generated. A blank customer name stores "Walk-in Customer". A
    // number already used today fails with the engine's uniqueness error.
    QueueTicketRecord createTicket(const QString& customerName, const QString& manualNumber, const QString& priority,
                                   const QString& serviceName);
    // The next number of today for the service: its prefix (the stored prefix
    // of the active service of that name, else the prefix its name gives)
    // followed by one more than the highest number of today written with that
    // prefix and digits only, by any service, at least three digits. Services
    // sharing a prefix share one series, and each local day starts at 001.
    QString nextTicketNumber(const QString& serviceName);
    static QString cleanManualNumber(const QString& typed);

    // Sets the status and the stamp it implies (missed: skipped time,
    // completed: completed time, cancelled: cancelled time); no counter changes.
    void updateTicketStatus(const QueueTicketRecord& ticket, const QString& status);
    // Gives the counter the best waiting ticket (priority rank, then oldest);
    // nothing when none waits. The ticket's first served time stays.
    std::optional<QueueTicketRecord> callNext(const QueueCounterRecord& counter);
    // The counter's current ticket (as the caller saw it) becomes "missed";
    // the counter is freed when it still holds that ticket. Nothing without a
    // current ticket or when the ticket no longer exists.
    void skipCounter(const QueueCounterRecord& counter);
    // As skipCounter with "completed"; the stored served count grows by one.
    void completeCounter(const QueueCounterRecord& counter);
    // Moves the ticket to the service and counter, appending one entry to its
    // stored transfer history; its status and the counters stay.
    void transferTicket(const QueueTicketRecord& ticket, const QueueCounterRecord& counter, const QString& serviceName);

private:
    QString newId() const;
    LocalTimestamp now() const;
    void seedServices(const QString& at);
    void seedCounters(const QString& at);
    std::optional<QueueTicketRecord> storedTicket(const QString& id);
    std::optional<QueueServiceRecord> activeService(const QString& name);
    void finishCounterTicket(const QueueCounterRecord& counter, const QString& status);
    void logEvent(const QString& type, const QueueTicketRecord& ticket, const QString& toStatus,
                  const QString& fromStatus = {}, const QString& counterName = {}, const QString& note = {});

    AppDatabase& db_;
    const Clock* clock_;
    UuidFn uuid_;
};

}  // namespace qpos
