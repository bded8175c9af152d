#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "viewmodels/queueing_rules.h"

namespace qpos {

class Clock;
class QueueingRepository;

// The state of the queueing screen: what the last load brought, the two
// filters and the TV mode. Every action goes through the repository and is
// followed by a full load; a failed action shows its message (message()) and
// still loads, so the screen shows what is stored. The filters and the TV
// mode survive loads, except a service filter whose service is gone.
class QueueingViewModel : public QObject {
    Q_OBJECT
public:
    QueueingViewModel(QueueingRepository& repository, const Clock* clock = nullptr, QObject* parent = nullptr);

    // Seeds when needed, then reads services, counters and tickets. On a
    // failure the previous lists stay and errorMessage() is set.
    void load();

    bool isLoading() const { return loading_; }
    bool hasLoaded() const { return loaded_; }
    const std::optional<QString>& errorMessage() const { return error_; }
    const QList<queueing::ServiceView>& services() const { return services_; }
    const QList<queueing::CounterView>& counters() const { return counters_; }
    const QList<queueing::TicketView>& tickets() const { return tickets_; }
    QList<queueing::TicketView> filteredTickets() const;

    const QString& serviceFilter() const { return serviceFilter_; }
    const QString& priorityFilter() const { return priorityFilter_; }
    void setServiceFilter(const QString& filter);
    void setPriorityFilter(const QString& filter);
    bool tvMode() const { return tvMode_; }
    void setTvMode(bool on);

    // Creates the ticket and loads; the message says whether it was created.
    // True when it was.
    bool createTicket(const QString& customerName, const QString& manualNumber, const QString& priority,
                      const QString& serviceName);
    bool moveTicket(const queueing::TicketView& ticket, const QString& status);
    bool callNext(const queueing::CounterView& counter);
    bool skip(const queueing::CounterView& counter);
    bool complete(const queueing::CounterView& counter);
    // To the loaded counter of that name (the first when none matches).
    bool transfer(const queueing::TicketView& ticket, const QString& counterName, const QString& serviceName);

    // Failure texts of the actions.
    static QString callFailedMessage();
    static QString skipFailedMessage();
    static QString completeFailedMessage();
    static QString moveFailedMessage();
    static QString transferFailedMessage();

    const Clock& clock() const;

signals:
    void changed();
    void message(const QString& text, bool isError);

private:
    template <typename F>
    bool act(F&& action, const QString& failure);

    QueueingRepository& repository_;
    const Clock* clock_;
    bool loading_ = false;
    bool loaded_ = false;
    std::optional<QString> error_;
    QList<queueing::ServiceView> services_;
    QList<queueing::CounterView> counters_;
    QList<queueing::TicketView> tickets_;
    QString serviceFilter_ = queueing::all();
    QString priorityFilter_ = queueing::all();
    bool tvMode_ = false;
};

}  // namespace qpos
