#pragma once

#include <QString>
#include <chrono>

#include "models/queue_records.h"
#include "repositories/queueing_repository.h"
#include "support/temp_app_data.h"
#include "utils/clock.h"
#include "viewmodels/queueing_viewmodel.h"

namespace qpos::test {

// A fresh database with the queueing repository and view model over it, on a
// fake clock that starts at 2025-01-06 08:00 local time and ids "id-1", "id-2"….
struct QueueingFixture {
    QueueingFixture();

    SqlRunner& sql() { return fresh.db().instance(); }
    // A ticket stored directly: created `minutesAgo` before the clock's now.
    QueueTicketRecord addTicket(const QString& number, const QString& service, const QString& priority = "Normal",
                                const QString& status = "waiting", int minutesAgo = 0);
    QueueCounterRecord counter(const QString& name);
    QueueTicketRecord ticket(const QString& number);
    void advance(std::chrono::minutes by) { clock.advance(by); }
    // A shop's morning: tickets of several services in every status, two
    // counters serving and the fourth offline.
    void seedMorning();

    FreshDatabase fresh;
    FakeClock clock;
    int nextId = 0;
    QueueingRepository repo;
    QueueingViewModel queue;
};

}  // namespace qpos::test
