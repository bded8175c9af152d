#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "utils/iso_time.h"

namespace qpos {

class Clock;

// The stored words of the queueing module (case-sensitive, as stored).
namespace queue_vocab {

// The priorities in the order the ticket form offers them.
const QStringList& priorities();
// The call order: Emergency 0, VIP 1, Senior 2, PWD 3, Priority 4; "Normal"
// and any other text 5.
int priorityRank(const QString& priority);
// The priorities that are called before "Normal", in call order.
const QStringList& rankedPriorities();

inline QString waiting() { return QStringLiteral("waiting"); }
inline QString serving() { return QStringLiteral("serving"); }
inline QString completed() { return QStringLiteral("completed"); }
inline QString missed() { return QStringLiteral("missed"); }
inline QString cancelled() { return QStringLiteral("cancelled"); }
inline QString walkInCustomer() { return QStringLiteral("Walk-in Customer"); }

}  // namespace queue_vocab

// The ticket prefix a service name gives: the upper-cased first characters of
// its first two words ("Customer Service" CS, "Payments" P); "A" for a blank name.
QString queuePrefixFor(const QString& serviceName);

// A row of queue_services as the repository hands it on. Text fields of
// another kind than text (a number where a name belongs) throw a format error.
struct QueueServiceRecord {
    QString id;
    QString name;
    QString prefix = QStringLiteral("A");

    static QueueServiceRecord fromMap(const QVariantMap& row);
    bool operator==(const QueueServiceRecord&) const = default;
};

// A row of queue_counters.
struct QueueCounterRecord {
    QString id;
    QString name;
    QString status = QStringLiteral("open");  // "open", "busy", "break" or "offline"
    QString currentTicketId;
    QString currentTicketNumber;
    int servedCount = 0;

    static QueueCounterRecord fromMap(const QVariantMap& row);
    bool operator==(const QueueCounterRecord&) const = default;
};

// A row of queue_tickets. Moments keep their microseconds; an unset optional
// moment is stored as "".
struct QueueTicketRecord {
    QString id;
    QString ticketNumber;
    QString serviceId;
    QString serviceName;
    QString customerName = queue_vocab::walkInCustomer();
    QString phone;
    QString priority = QStringLiteral("Normal");
    QString status = queue_vocab::waiting();
    QString counterId;
    QString counterName;
    QStringList transferHistory;
    LocalTimestamp createdAt;
    std::optional<LocalTimestamp> calledAt;
    std::optional<LocalTimestamp> servedAt;
    std::optional<LocalTimestamp> completedAt;
    std::optional<LocalTimestamp> skippedAt;
    std::optional<LocalTimestamp> cancelledAt;
    LocalTimestamp updatedAt;

    // Missing texts read as "", except customer_name ("Walk-in Customer"),
    // priority ("Normal") and status ("waiting"); an empty text stays empty.
    // A missing or unreadable created_at or updated_at reads as the clock's now.
    static QueueTicketRecord fromMap(const QVariantMap& row, const Clock& clock);
    static QueueTicketRecord fromMap(const QVariantMap& row);
    // All eighteen columns.
    QVariantMap toMap() const;

    // Absent for a missing, blank or unreadable text.
    static std::optional<LocalTimestamp> parseMoment(const QVariant& value);
    // A JSON array text as the texts of its elements ([1, "x"] gives "1", "x");
    // anything else gives an empty list. Never fails.
    static QStringList decodeStringList(const QVariant& value);
    static QString encodeStringList(const QStringList& list);

    // The fields a change may set. A moment can be set, never cleared; id,
    // number, customer, phone, priority and created time never change.
    struct Changes {
        std::optional<QString> serviceId{};
        std::optional<QString> serviceName{};
        std::optional<QString> status{};
        std::optional<QString> counterId{};
        std::optional<QString> counterName{};
        std::optional<QStringList> transferHistory{};
        std::optional<LocalTimestamp> calledAt{};
        std::optional<LocalTimestamp> servedAt{};
        std::optional<LocalTimestamp> completedAt{};
        std::optional<LocalTimestamp> skippedAt{};
        std::optional<LocalTimestamp> cancelledAt{};
    };
    QueueTicketRecord copyWith(const LocalTimestamp& updated, const Changes& changes) const;

    bool operator==(const QueueTicketRecord&) const = default;
};

}  // namespace qpos
