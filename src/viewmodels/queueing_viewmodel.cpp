/*
 * Holds the queueing screen's state and carries its actions to the repository. An action writes
 * first and then calls load, which reads everything again, so the lists are replaced whole and
 * never patched. Listeners redraw on changed(), while message() carries the one-off outcome texts.
 * Calls run to completion before returning, and exceptions derived from std::exception become
 * messages or an error text instead of reaching the caller.
 */
#include "viewmodels/queueing_viewmodel.h"

#include <exception>

#include "repositories/queueing_repository.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/log_categories.h"

namespace qpos {

using namespace queueing;

// Neither the repository nor the clock is owned; both must outlive this object. A null clock means
// the system clock.
QueueingViewModel::QueueingViewModel(QueueingRepository& repository, const Clock* clock, QObject* parent)
    : QObject(parent), repository_(repository), clock_(clock) {}

const Clock& QueueingViewModel::clock() const { return clock_ ? *clock_ : Clock::system(); }

QString QueueingViewModel::callFailedMessage() {
    return QStringLiteral("Unable to call the next ticket. Please try again.");
}
QString QueueingViewModel::skipFailedMessage() {
    return QStringLiteral("Unable to skip the ticket. Please try again.");
}
QString QueueingViewModel::completeFailedMessage() {
    return QStringLiteral("Unable to complete the ticket. Please try again.");
}
QString QueueingViewModel::moveFailedMessage() {
    return QStringLiteral("Unable to move the ticket. Please try again.");
}
QString QueueingViewModel::transferFailedMessage() {
    return QStringLiteral("Unable to transfer the ticket. Please try again.");
}

void QueueingViewModel::load() {
    loading_ = true;
    error_.reset();
    // Announces the loading state before the reads start; the second changed() below announces the
    // result.
    emit changed();
    try {
        repository_.ensureSeedData();
        // Everything is read into locals first. If getTickets throws, the services and counters
        // already read are dropped too, so the three lists always come from the same load.
        auto services = serviceViews(repository_.getServices());
        auto counters = counterViews(repository_.getCounters());
        auto tickets = ticketViews(repository_.getTickets());
        services_ = std::move(services);
        counters_ = std::move(counters);
        tickets_ = std::move(tickets);
        // Must follow the assignment of services_, since the filter is checked against the new
        // names.
        serviceFilter_ = serviceFilterAfterLoad(serviceFilter_, services_);
        // Stays true if a later load fails, because the earlier lists are still there to show.
        loaded_ = true;
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << "Queueing data did not load:" << errorText(e);
        error_ = loadFailedMessage();
    }
    loading_ = false;
    emit changed();
}

QList<TicketView> QueueingViewModel::filteredTickets() const {
    // The queueing:: prefix is needed: inside the class the plain name finds this member, not the
    // free function. The list is built anew on each call.
    return queueing::filteredTickets(tickets_, serviceFilter_, priorityFilter_);
}

void QueueingViewModel::setServiceFilter(const QString& filter) {
    const QString next = filter.isEmpty() ? all() : filter;
    // Setting the same value again emits nothing, which avoids needless redraws and loops with a
    // control that writes its value back.
    if (next == serviceFilter_) return;
    serviceFilter_ = next;
    emit changed();
}

void QueueingViewModel::setPriorityFilter(const QString& filter) {
    const QString next = filter.isEmpty() ? all() : filter;
    if (next == priorityFilter_) return;
    priorityFilter_ = next;
    emit changed();
}

void QueueingViewModel::setTvMode(bool on) {
    if (tvMode_ == on) return;
    tvMode_ = on;
    emit changed();
}

// Runs the action, reloads whether or not it failed, and only then emits the failure text, so
// listeners already see the fresh lists. The result speaks for the action alone: it is true even
// if the reload failed, which errorMessage() reports.
template <typename F>
bool QueueingViewModel::act(F&& action, const QString& failure) {
    bool ok = true;
    try {
        action();
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << "Queue action failed:" << errorText(e);
        ok = false;
    }
    load();
    if (!ok) emit message(failure, true);
    return ok;
}

bool QueueingViewModel::createTicket(const QString& customerName, const QString& manualNumber, const QString& priority,
                                     const QString& serviceName) {
    try {
        repository_.createTicket(customerName, manualNumber, priority, serviceName);
    } catch (const std::exception& e) {
        // A clash with a number already used today is the usual cause; the
        // lists stay as they were.
        qCWarning(lcUi).noquote() << "Queue ticket not created:" << errorText(e);
        emit message(createFailedMessage(), true);
        return false;
    }
    // Only a created ticket leads to a reload. The success message follows even if that reload
    // fails, since the ticket is already stored.
    load();
    emit message(createdMessage(), false);
    return true;
}

bool QueueingViewModel::moveTicket(const TicketView& ticket, const QString& status) {
    return act([&] { repository_.updateTicketStatus(ticket.record, status); }, moveFailedMessage());
}

bool QueueingViewModel::callNext(const CounterView& counter) {
    return act([&] { repository_.callNext(counter.record); }, callFailedMessage());
}

bool QueueingViewModel::skip(const CounterView& counter) {
    return act([&] { repository_.skipCounter(counter.record); }, skipFailedMessage());
}

bool QueueingViewModel::complete(const CounterView& counter) {
    return act([&] { repository_.completeCounter(counter.record); }, completeFailedMessage());
}

bool QueueingViewModel::transfer(const TicketView& ticket, const QString& counterName, const QString& serviceName) {
    // Copies: the load that follows replaces the lists the arguments may point into.
    const TicketView moving = ticket;
    // Falls back to the first loaded counter, so null means that no counters are loaded; then
    // nothing is written and no reload happens.
    const CounterView* target = counterNamed(counters_, counterName);
    if (!target) {
        emit message(transferFailedMessage(), true);
        return false;
    }
    const QueueCounterRecord counter = target->record;
    return act([&] { repository_.transferTicket(moving.record, counter, serviceName); }, transferFailedMessage());
}

}  // namespace qpos
