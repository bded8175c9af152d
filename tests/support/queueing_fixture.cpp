/*
 * Drives the queueing repository over a fresh database with a fake clock and predictable ids.
 * Tickets come either from a direct insert, which allows any status and age, or from the
 * repository's own calls, as in the seeded morning. Time moves just when a test or the seeding
 * advances the clock, and one counter feeds both kinds of id.
 */
#include "support/queueing_fixture.h"

#include "local_db/app_database.h"

namespace qpos::test {

// The repository keeps pointers and a callback into the fixture, so the database, clock and nextId
// are declared before it.
QueueingFixture::QueueingFixture()
    : repo(fresh.db(), &clock, [this] { return QStringLiteral("id-%1").arg(++nextId); }), queue(repo, &clock) {}

QueueTicketRecord QueueingFixture::addTicket(const QString& number, const QString& service, const QString& priority,
                                             const QString& status, int minutesAgo) {
    fresh.db().ensureQueueingKioskSchema();
    QueueTicketRecord t;
    // Takes a number from the same sequence as the repository: with nextId at 0, ticket "A1"
    // becomes "t-A1-1" and the next generated id is "id-2".
    t.id = QStringLiteral("t-") + number + QStringLiteral("-") + QString::number(++nextId);
    t.ticketNumber = number;
    t.serviceName = service;
    t.priority = priority;
    t.status = status;
    // Five minutes ago gives -300 seconds; the LL keeps the product in 64 bits.
    t.createdAt = clock.now().addSecs(-60LL * minutesAgo);
    t.updatedAt = t.createdAt;
    fresh.db().insert(QStringLiteral("queue_tickets"), t.toMap(), AppDatabase::Conflict::Abort);
    return t;
}

QueueCounterRecord QueueingFixture::counter(const QString& name) {
    for (const auto& c : repo.getCounters())
        if (c.name == name) return c;
    // An unknown name gives a default record, not an error.
    return {};
}

QueueTicketRecord QueueingFixture::ticket(const QString& number) {
    // When a ticket number occurs more than once, the latest created ticket wins; an unknown
    // number gives a default record.
    const auto rows = fresh.db().rawQuery(
        QStringLiteral("SELECT id FROM queue_tickets WHERE ticket_number = ? ORDER BY created_at DESC LIMIT 1"),
        {number});
    if (rows.isEmpty()) return {};
    return *repo.ticketById(rows.first().value(QStringLiteral("id")).toString());
}

void QueueingFixture::seedMorning() {
    repo.ensureSeedData();
    const struct {
        const char* customer;
        const char* service;
        const char* priority;
    } rows[] = {
        {"Maria Santos", "Payments", "Senior"},  {"Jose Reyes", "Laundry", "Normal"},
        {"Ana Cruz", "Customer Service", "VIP"}, {"Pedro Lim", "Payments", "Normal"},
        {"Liza Tan", "Repair", "PWD"},           {"Ramon Dela Cruz", "Pickup", "Emergency"},
        {"Grace Uy", "Registration", "Normal"},  {"Carlo Bautista", "Consultation", "Priority"},
        {"Nina Garcia", "Payments", "Normal"},   {"Ben Torres", "Release", "Normal"},
    };
    for (const auto& r : rows) {
        repo.createTicket(QString::fromUtf8(r.customer), {}, QString::fromLatin1(r.priority),
                          QString::fromLatin1(r.service));
        // Spaces the ten tickets three minutes apart, so the first call comes 30 minutes after
        // seeding began, and the whole morning takes 42 minutes.
        advance(std::chrono::minutes(3));
    }
    // Counter 1 serves and completes two, counter 2 serves one, counter 3 misses one.
    repo.callNext(counter(QStringLiteral("Counter 1")));
    advance(std::chrono::minutes(6));
    // The counter is looked up again before each step, because the record fetched earlier does not
    // show the ticket that callNext has just assigned.
    repo.completeCounter(counter(QStringLiteral("Counter 1")));
    repo.callNext(counter(QStringLiteral("Counter 1")));
    advance(std::chrono::minutes(4));
    repo.completeCounter(counter(QStringLiteral("Counter 1")));
    repo.callNext(counter(QStringLiteral("Counter 3")));
    repo.skipCounter(counter(QStringLiteral("Counter 3")));
    repo.callNext(counter(QStringLiteral("Counter 1")));
    repo.callNext(counter(QStringLiteral("Counter 2")));
    advance(std::chrono::minutes(2));
}

}  // namespace qpos::test
