/*
 * Runs a service queue on SQLite tables: tickets are created with a daily number, called to a
 * counter by priority and age, then completed, missed, cancelled or transferred. The public
 * methods ensure the schema first, and those that write then open a transaction, read the stored
 * row by the id in the caller's record, update it and add an event row. The private helpers rely
 * on that order and neither ensure the schema nor open a transaction, apart from the two seeding
 * ones. Stamps and ids come from now() and newId(), so a clock and an id source passed to the
 * constructor govern what is stored.
 */
#include "repositories/queueing_repository.h"

#include <algorithm>

#include "local_db/app_database.h"
#include "utils/app_error.h"
#include "utils/clock.h"

namespace qpos {

namespace {

// The position in this list becomes the sort order, from 0 for Payments to 7 for Release.
const char* const kServiceSeeds[] = {"Payments",     "Laundry", "Customer Service", "Repair",
                                     "Registration", "Pickup",  "Consultation",     "Release"};

// The stamp column a status sets, or null.
const char* stampColumnFor(const QString& status) {
    // The result is spliced into SQL as a column name, so it has to stay a literal from this
    // function and never text taken from the status.
    if (status == queue_vocab::missed()) return "skipped_at";
    if (status == queue_vocab::completed()) return "completed_at";
    if (status == queue_vocab::cancelled()) return "cancelled_at";
    // A status such as waiting has no column here. The times of a call, called_at and served_at,
    // are written by callNext itself.
    return nullptr;
}

QString stateError(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// The database and the clock are borrowed, not owned, and must outlive the repository. A null
// clock means the system clock, an empty uuid function means newUuidV4.
QueueingRepository::QueueingRepository(AppDatabase& db, const Clock* clock, UuidFn uuid)
    : db_(db), clock_(clock), uuid_(std::move(uuid)) {}

QString QueueingRepository::newId() const { return uuid_ ? uuid_() : newUuidV4(); }

LocalTimestamp QueueingRepository::now() const { return (clock_ ? *clock_ : Clock::system()).now(); }

// " a12 " becomes "A12". Blank input becomes an empty text, which createTicket takes as the
// request for a generated number.
QString QueueingRepository::cleanManualNumber(const QString& typed) { return typed.trimmed().toUpper(); }

// ---- Seeds -------------------------------------------------------------

void QueueingRepository::ensureSeedData() {
    // The two probes below read the queueing tables, so the schema has to be in place first.
    db_.ensureQueueingKioskSchema();
    const QString at = now().toIso();
    // This check outside a transaction spares a start with filled tables the write lock. It
    // decides nothing for good, since the seeding method checks again.
    if (db_.rawQuery(QStringLiteral("SELECT 1 FROM queue_services LIMIT 1")).isEmpty()) seedServices(at);
    if (db_.rawQuery(QStringLiteral("SELECT 1 FROM queue_counters LIMIT 1")).isEmpty()) seedCounters(at);
}

void QueueingRepository::seedServices(const QString& at) {
    db_.transaction([&] {
        // Read again under the write lock: another connection may have seeded meanwhile.
        if (!db_.rawQuery(QStringLiteral("SELECT 1 FROM queue_services LIMIT 1")).isEmpty()) return;
        // Grows by one with each inserted service and keeps the list order, because getServices
        // sorts by it before the name.
        int order = 0;
        for (const char* name : kServiceSeeds) {
            const QString n = QString::fromLatin1(name);
            db_.insert(QStringLiteral("queue_services"),
                       {{QStringLiteral("id"), newId()},
                        {QStringLiteral("name"), n},
                        {QStringLiteral("prefix"), queuePrefixFor(n)},
                        {QStringLiteral("status"), QStringLiteral("active")},
                        {QStringLiteral("sort_order"), order++},
                        {QStringLiteral("created_at"), at},
                        {QStringLiteral("updated_at"), at}},
                       AppDatabase::Conflict::Abort);
        }
    });
}

void QueueingRepository::seedCounters(const QString& at) {
    db_.transaction([&] {
        // The same second look as in seedServices: without it, two connections that both found the
        // table empty would store eight counters.
        if (!db_.rawQuery(QStringLiteral("SELECT 1 FROM queue_counters LIMIT 1")).isEmpty()) return;
        // Counters 1 to 3 start open and Counter 4 starts offline.
        for (int i = 1; i <= 4; ++i)
            db_.insert(QStringLiteral("queue_counters"),
                       {{QStringLiteral("id"), newId()},
                        {QStringLiteral("name"), QStringLiteral("Counter %1").arg(i)},
                        {QStringLiteral("status"), i == 4 ? QStringLiteral("offline") : QStringLiteral("open")},
                        {QStringLiteral("served_count"), 0},
                        {QStringLiteral("created_at"), at},
                        {QStringLiteral("updated_at"), at}},
                       AppDatabase::Conflict::Abort);
    });
}

// ---- Reads -------------------------------------------------------------

QList<QueueServiceRecord> QueueingRepository::getServices() {
    db_.ensureQueueingKioskSchema();
    QList<QueueServiceRecord> out;
    // A service whose status is NULL is left out as well, because comparing NULL with 'inactive'
    // does not give true.
    for (const QVariantMap& row :
         db_.rawQuery(QStringLiteral("SELECT id, name, prefix FROM queue_services WHERE status <> 'inactive' "
                                     "ORDER BY sort_order ASC, name ASC")))
        out << QueueServiceRecord::fromMap(row);
    return out;
}

QList<QueueCounterRecord> QueueingRepository::getCounters() {
    db_.ensureQueueingKioskSchema();
    QList<QueueCounterRecord> out;
    // Text order puts "Counter 10" before "Counter 2".
    for (const QVariantMap& row : db_.rawQuery(QStringLiteral("SELECT * FROM queue_counters ORDER BY name ASC")))
        out << QueueCounterRecord::fromMap(row);
    return out;
}

QList<QueueTicketRecord> QueueingRepository::getTickets() {
    db_.ensureQueueingKioskSchema();
    const Clock& clock = clock_ ? *clock_ : Clock::system();
    QList<QueueTicketRecord> out;
    // Tickets created at the same stamp are ordered by rowid, so the one inserted later comes
    // first and the cut at the limit stays stable.
    for (const QVariantMap& row :
         db_.rawQuery(QStringLiteral("SELECT * FROM queue_tickets ORDER BY created_at DESC, rowid DESC LIMIT ?"),
                      {kTicketListLimit}))
        out << QueueTicketRecord::fromMap(row, clock);
    return out;
}

std::optional<QueueTicketRecord> QueueingRepository::ticketById(const QString& id) {
    db_.ensureQueueingKioskSchema();
    return storedTicket(id);
}

// Reads the row without ensuring the schema, for use inside a transaction that is already open.
// The writing methods take the old status, the number and the history from this row instead of
// from the caller's record.
std::optional<QueueTicketRecord> QueueingRepository::storedTicket(const QString& id) {
    const auto rows = db_.rawQuery(QStringLiteral("SELECT * FROM queue_tickets WHERE id = ? LIMIT 1"), {id});
    if (rows.isEmpty()) return std::nullopt;
    return QueueTicketRecord::fromMap(rows.first(), clock_ ? *clock_ : Clock::system());
}

// Matches the name exactly. Finding nothing is no error: nextTicketNumber then derives a prefix
// from the name, createTicket stores an empty service id and transferTicket keeps the id the
// ticket had.
std::optional<QueueServiceRecord> QueueingRepository::activeService(const QString& name) {
    const auto rows = db_.rawQuery(
        QStringLiteral("SELECT id, name, prefix FROM queue_services WHERE name = ? AND status <> 'inactive' LIMIT 1"),
        {name});
    if (rows.isEmpty()) return std::nullopt;
    return QueueServiceRecord::fromMap(rows.first());
}

// ---- Tickets -----------------------------------------------------------

QString QueueingRepository::nextTicketNumber(const QString& serviceName) {
    db_.ensureQueueingKioskSchema();
    const auto service = activeService(serviceName);
    QString prefix = service ? service->prefix.trimmed() : QString();
    // Covers both a service that was not found and one whose stored prefix is blank.
    if (prefix.isEmpty()) prefix = queuePrefixFor(serviceName);
    // The first ten characters of the stamp are its date, cut the same way as substr(created_at,
    // 1, 10) in the query below.
    const QString day = now().toIso().left(10);
    // The day's numbers that are the prefix and a digit onwards are one range
    // of the day-and-number index ("P0" up to "P:", the character after "9");
    // of those, the ones with only digits after the prefix count.
    const int digitsFrom = int(prefix.size()) + 1;
    // SQL substr counts from 1, so for the prefix "P" digitsFrom is 2 and the length must lie
    // between 2 and 13, which means one to twelve digits and keeps the cast well inside 64 bits.
    // The GLOB test drops a manual number such as "P01A", which the range alone would let through.
    // The maximum is taken over numbers, not text, so "P1000" ranks above "P999".
    const QVariant top = db_.instance().scalar(
        QStringLiteral("SELECT MAX(CAST(substr(ticket_number, ?) AS INTEGER)) FROM queue_tickets "
                       "WHERE substr(created_at, 1, 10) = ? AND ticket_number >= ? AND ticket_number < ? "
                       "AND length(ticket_number) BETWEEN ? AND ? AND substr(ticket_number, ?) NOT GLOB '*[^0-9]*'"),
        {digitsFrom, day, prefix + QLatin1Char('0'), prefix + QLatin1Char(':'), digitsFrom, digitsFrom + 11,
         digitsFrom});
    // MAX over no rows is NULL, which starts the day at 1.
    const qint64 highest = top.isNull() ? 0 : top.toLongLong();
    // Three is the least width, not a limit: 7 gives "P008" and 999 gives "P1000".
    return prefix + QStringLiteral("%1").arg(highest + 1, 3, 10, QLatin1Char('0'));
}

QueueTicketRecord QueueingRepository::createTicket(const QString& customerName, const QString& manualNumber,
                                                   const QString& priority, const QString& serviceName) {
    db_.ensureQueueingKioskSchema();
    // Finding the number and inserting the ticket share one transaction. Apart, two connections
    // could both read the same highest number and the second insert would clash.
    return db_.transaction([&] {
        const QString manual = cleanManualNumber(manualNumber);
        QueueTicketRecord t;
        t.id = newId();
        // A manual number is taken as it is after cleaning. If it has the form of prefix and
        // digits, nextTicketNumber counts on from it.
        t.ticketNumber = manual.isEmpty() ? nextTicketNumber(serviceName) : manual;
        const auto service = activeService(serviceName);
        t.serviceId = service ? service->id : QString(QLatin1String(""));
        t.serviceName = serviceName;
        // Trimming serves only the blank test; a name that is not blank is stored as typed, outer
        // spaces included.
        t.customerName = customerName.trimmed().isEmpty() ? queue_vocab::walkInCustomer() : customerName;
        t.phone = QLatin1String("");
        t.priority = priority;
        t.status = queue_vocab::waiting();
        t.createdAt = now();
        t.updatedAt = t.createdAt;
        db_.insert(QStringLiteral("queue_tickets"), t.toMap(), AppDatabase::Conflict::Abort);
        // Written before the transaction ends, so a ticket is not stored without its "created"
        // event.
        logEvent(QStringLiteral("created"), t, queue_vocab::waiting(), {}, {}, QStringLiteral("Queue ticket created."));
        return t;
    });
}

void QueueingRepository::updateTicketStatus(const QueueTicketRecord& ticket, const QString& status) {
    db_.ensureQueueingKioskSchema();
    db_.transaction([&] {
        // Only the id of the passed record is used. The stored row shows whether the ticket still
        // exists and supplies the old status for the event.
        const auto stored = storedTicket(ticket.id);
        if (!stored) throw AppError::state(stateError("This queue ticket no longer exists."));
        const LocalTimestamp at = now();
        // The statement and its arguments grow side by side and must keep the same order. For
        // "missed" they are status, updated_at, skipped_at and finally the id.
        QString sql = QStringLiteral("UPDATE queue_tickets SET status = ?, updated_at = ?");
        QVariantList args{status, at.toIso()};
        if (const char* stamp = stampColumnFor(status)) {
            sql += QStringLiteral(", %1 = ?").arg(QLatin1String(stamp));
            args << at.toIso();
        }
        db_.execute(sql + QStringLiteral(" WHERE id = ?"), args << ticket.id);
        // The stored record was read before the update, so its status is the one the ticket is
        // leaving.
        logEvent(status, *stored, status, stored->status, stored->counterName);
    });
}

std::optional<QueueTicketRecord> QueueingRepository::callNext(const QueueCounterRecord& counter) {
    db_.ensureQueueingKioskSchema();
    return db_.transaction([&]() -> std::optional<QueueTicketRecord> {
        // The oldest waiting ticket of each ranked priority in call order, then
        // of every other priority: each one seek of an index.
        const QStringList& ranked = queue_vocab::rankedPriorities();
        QList<QVariantMap> best;
        // The first rank with a waiting ticket ends the search, so a ticket of a higher rank goes
        // before an older one of a lower rank.
        for (const QString& priority : ranked) {
            best = db_.rawQuery(QStringLiteral("SELECT id FROM queue_tickets WHERE status = 'waiting' AND priority = ? "
                                               "ORDER BY created_at, rowid LIMIT 1"),
                                {priority});
            if (!best.isEmpty()) break;
        }
        // Reached when no ranked priority has a waiting ticket. One mark per ranked priority is
        // built, so the list can change its length without a change here.
        if (best.isEmpty()) {
            QStringList marks;
            QVariantList args;
            for (const QString& p : ranked) {
                marks << QStringLiteral("?");
                args << p;
            }
            // INDEXED BY makes SQLite refuse the statement when it cannot use that index. Renaming
            // or dropping idx_queue_tickets_status therefore breaks this call instead of slowing
            // it down.
            best = db_.rawQuery(QStringLiteral("SELECT id FROM queue_tickets INDEXED BY idx_queue_tickets_status "
                                               "WHERE status = 'waiting' AND priority NOT IN (%1) "
                                               "ORDER BY created_at, rowid LIMIT 1")
                                    .arg(marks.join(QStringLiteral(", "))),
                                args);
        }
        if (best.isEmpty()) return std::nullopt;
        const auto stored = storedTicket(best.first().value(QStringLiteral("id")).toString());
        if (!stored) return std::nullopt;
        // The counter is read again for its current name and to see that it still exists. This
        // comes after the search, so a deleted counter raises the error only when a ticket is
        // waiting.
        const auto counters =
            db_.rawQuery(QStringLiteral("SELECT * FROM queue_counters WHERE id = ? LIMIT 1"), {counter.id});
        if (counters.isEmpty()) throw AppError::state(stateError("This counter no longer exists."));
        const QueueCounterRecord at = QueueCounterRecord::fromMap(counters.first());
        const QString stamp = now().toIso();
        // called_at takes the time of every call, while served_at is filled only when it is still
        // empty. A ticket called a second time keeps its first serving time.
        db_.execute(QStringLiteral("UPDATE queue_tickets SET status = 'serving', counter_id = ?, counter_name = ?, "
                                   "called_at = ?, served_at = CASE WHEN served_at = '' THEN ? ELSE served_at END, "
                                   "updated_at = ? WHERE id = ?"),
                    {at.id, at.name, stamp, stamp, stamp, stored->id});
        // The counter simply points to the new ticket. A ticket it held before keeps its own
        // status here; skipCounter and completeCounter are what finish one.
        db_.execute(QStringLiteral("UPDATE queue_counters SET status = 'busy', current_ticket_id = ?, "
                                   "current_ticket_number = ?, updated_at = ? WHERE id = ?"),
                    {stored->id, stored->ticketNumber, stamp, at.id});
        // Read once more so that the caller gets the new status, counter and stamps. The row was
        // found and updated in this same transaction, so the result can be dereferenced.
        const auto called = storedTicket(stored->id);
        logEvent(QStringLiteral("called"), *called, queue_vocab::serving(), stored->status, at.name);
        return called;
    });
}

void QueueingRepository::skipCounter(const QueueCounterRecord& counter) {
    finishCounterTicket(counter, queue_vocab::missed());
}

void QueueingRepository::completeCounter(const QueueCounterRecord& counter) {
    finishCounterTicket(counter, queue_vocab::completed());
}

// Shared by skipCounter and completeCounter. The ticket to finish is the one named in the caller's
// record of the counter, even if the stored counter has moved on.
void QueueingRepository::finishCounterTicket(const QueueCounterRecord& counter, const QString& status) {
    db_.ensureQueueingKioskSchema();
    if (counter.currentTicketId.isEmpty()) return;
    db_.transaction([&] {
        const auto stored = storedTicket(counter.currentTicketId);
        // A ticket that no longer exists ends the work quietly: the counter stays as it is and no
        // event is written.
        if (!stored) return;
        const QString stamp = now().toIso();
        // The status must be one that stampColumnFor knows, as the missed and completed of the two
        // callers are. Any other would leave the column name blank and the SQL invalid.
        db_.execute(QStringLiteral("UPDATE queue_tickets SET status = ?, %1 = ?, updated_at = ? WHERE id = ?")
                        .arg(QLatin1String(stampColumnFor(status))),
                    {status, stamp, stamp, stored->id});
        // The counter is freed only while it still holds this ticket; one
        // that called another ticket meanwhile keeps that one.
        db_.execute(QStringLiteral("UPDATE queue_counters SET status = 'open', current_ticket_id = '', "
                                   "current_ticket_number = '', updated_at = ? WHERE id = ? AND current_ticket_id = ?"),
                    {stamp, counter.id, stored->id});
        // Kept apart from the statement that frees the counter, so the completed ticket counts
        // even when the counter already holds another one.
        if (status == queue_vocab::completed())
            db_.execute(QStringLiteral("UPDATE queue_counters SET served_count = served_count + 1, updated_at = ? "
                                       "WHERE id = ?"),
                        {stamp, counter.id});
        logEvent(status, *stored, status, stored->status, counter.name);
    });
}

void QueueingRepository::transferTicket(const QueueTicketRecord& ticket, const QueueCounterRecord& counter,
                                        const QString& serviceName) {
    db_.ensureQueueingKioskSchema();
    db_.transaction([&] {
        const auto stored = storedTicket(ticket.id);
        if (!stored) throw AppError::state(stateError("This queue ticket no longer exists."));
        // When no active service has this name, the new name is stored with the ticket's old
        // service id.
        const auto service = activeService(serviceName);
        const LocalTimestamp at = now();
        // Going from Payments to Release at Counter 2 gives the stamp followed by ": Payments ->
        // Release / Counter 2".
        const QString entry = at.toIso() + QStringLiteral(": ") + stored->serviceName + QStringLiteral(" -> ") +
                              serviceName + QStringLiteral(" / ") + counter.name;
        // Appends to the history just read, not to the one in the caller's record, which may lack
        // a later transfer.
        const QStringList history = stored->transferHistory + QStringList{entry};
        db_.execute(QStringLiteral("UPDATE queue_tickets SET service_id = ?, service_name = ?, counter_id = ?, "
                                   "counter_name = ?, transfer_history = ?, updated_at = ? WHERE id = ?"),
                    {service ? service->id : stored->serviceId, serviceName, counter.id, counter.name,
                     QueueTicketRecord::encodeStringList(history), at.toIso(), stored->id});
        // Old and new status are the same because a transfer leaves the status alone. The note
        // repeats the history entry.
        logEvent(QStringLiteral("transferred"), *stored, stored->status, stored->status, counter.name, entry);
    });
}

// Needs the caller's open transaction, so that the event stands or falls with the change it
// describes. The new status comes before the old one in the parameters, and both are plain
// strings, so a swap would compile.
void QueueingRepository::logEvent(const QString& type, const QueueTicketRecord& ticket, const QString& toStatus,
                                  const QString& fromStatus, const QString& counterName, const QString& note) {
    // Omitted arguments arrive as null strings, which Qt tells apart from empty ones. They are
    // turned into empty text before they are stored.
    auto text = [](const QString& s) { return s.isNull() ? QString(QLatin1String("")) : s; };
    db_.insert(QStringLiteral("queue_ticket_events"),
               {{QStringLiteral("id"), newId()},
                {QStringLiteral("ticket_id"), ticket.id},
                {QStringLiteral("ticket_number"), ticket.ticketNumber},
                {QStringLiteral("event_type"), type},
                {QStringLiteral("from_status"), text(fromStatus)},
                {QStringLiteral("to_status"), text(toStatus)},
                {QStringLiteral("counter_name"), text(counterName)},
                {QStringLiteral("note"), text(note)},
                {QStringLiteral("created_at"), now().toIso()}},
               AppDatabase::Conflict::Abort);
}

}  // namespace qpos
