/*
 * Reads queue services, counters and tickets from database rows, writes tickets back, and holds
 * the rules for priority order and ticket prefixes. Text columns are strict about their type,
 * whereas moments, counts and the transfer history fall back to a default when unusable. A ticket
 * goes through fromMap, is changed by copyWith and returns through toMap, with unset moments
 * stored as empty texts that read back as unset.
 */
#include "models/queue_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/lenient.h"

namespace qpos {

namespace queue_vocab {

const QStringList& priorities() {
    static const QStringList list = {QStringLiteral("Normal"), QStringLiteral("Senior"),   QStringLiteral("PWD"),
                                     QStringLiteral("VIP"),    QStringLiteral("Priority"), QStringLiteral("Emergency")};
    return list;
}

const QStringList& rankedPriorities() {
    // The index in this list is the rank, so reordering it changes who is called first. "Normal"
    // is left out on purpose of the ranking and gets its place in priorityRank.
    static const QStringList list = {QStringLiteral("Emergency"), QStringLiteral("VIP"), QStringLiteral("Senior"),
                                     QStringLiteral("PWD"), QStringLiteral("Priority")};
    return list;
}

int priorityRank(const QString& priority) {
    const int at = int(rankedPriorities().indexOf(priority));
    // The list's size is one past its last index, so unlisted texts sort after every ranked one:
    // "VIP" gives 1, "Normal" gives 5. Matching is case-sensitive, so "vip" also gives 5.
    return at < 0 ? int(rankedPriorities().size()) : at;
}

}  // namespace queue_vocab

QString queuePrefixFor(const QString& serviceName) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Any run of white space counts as one separator, so doubled blanks or tabs between words do
    // not produce empty words.
    const QStringList words = serviceName.trimmed().split(blanks, Qt::SkipEmptyParts);
    QString prefix;
    // Only two words are used: "Customer Service Desk" gives "CS". A blank name has no words,
    // skips the loop and leaves the prefix empty for the fallback below.
    for (int i = 0; i < words.size() && i < 2; ++i) prefix += words.at(i).left(1).toUpper();
    return prefix.isEmpty() ? QStringLiteral("A") : prefix;
}

namespace {

// A text column: missing gives the fallback, a text itself, any other kind
// of value fails as the wrong type.
QString textField(const QVariantMap& row, const char* key, const QString& fallback = QString(QLatin1String(""))) {
    const QVariant v = row.value(QLatin1String(key));
    // An absent key yields an invalid QVariant and takes the fallback. An empty text is still a
    // text and is returned as it is.
    if (isMissing(v)) return fallback;
    if (v.typeId() != QMetaType::QString)
        throw AppError::format(QStringLiteral("Queue field %1 holds a %2 instead of a text.")
                                   .arg(QLatin1String(key), QString::fromLatin1(v.typeName())));
    return v.toString();
}

// Gives the stored form of an optional moment; parseMoment turns the empty text back into an
// absent one.
QString momentText(const std::optional<LocalTimestamp>& moment) {
    return moment ? moment->toIso() : QString(QLatin1String(""));
}

}  // namespace

QueueServiceRecord QueueServiceRecord::fromMap(const QVariantMap& row) {
    QueueServiceRecord r;
    r.id = textField(row, "id");
    r.name = textField(row, "name");
    r.prefix = textField(row, "prefix", QStringLiteral("A"));
    return r;
}

QueueCounterRecord QueueCounterRecord::fromMap(const QVariantMap& row) {
    QueueCounterRecord r;
    r.id = textField(row, "id");
    r.name = textField(row, "name");
    r.status = textField(row, "status", QStringLiteral("open"));
    r.currentTicketId = textField(row, "current_ticket_id");
    r.currentTicketNumber = textField(row, "current_ticket_number");
    // Unlike the text columns, an unusable count does not throw but falls back to 0.
    r.servedCount = readInt(row.value(QStringLiteral("served_count")), 0);
    return r;
}

std::optional<LocalTimestamp> QueueTicketRecord::parseMoment(const QVariant& value) {
    if (isMissing(value)) return std::nullopt;
    const QString text = value.toString().trimmed();
    // Unset moments are stored as empty texts, so a blank is an ordinary case here and never
    // reaches the parser.
    if (text.isEmpty()) return std::nullopt;
    return LocalTimestamp::parse(text);
}

QStringList QueueTicketRecord::decodeStringList(const QVariant& value) {
    const QString text = isMissing(value) ? QStringLiteral("[]") : value.toString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    QStringList out;
    // An empty text is not valid JSON and ends here too, as does a valid document that is an
    // object. Both give an empty list.
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return out;
    for (const QJsonValue& v : doc.array()) out << jsonValueText(v);
    return out;
}

QString QueueTicketRecord::encodeStringList(const QStringList& list) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

QueueTicketRecord QueueTicketRecord::fromMap(const QVariantMap& row) { return fromMap(row, Clock::system()); }

// Builds a ticket with the given clock, which lets a caller control the time used for missing
// moments. A text column of the wrong type throws from textField, so no partly filled ticket is
// returned.
QueueTicketRecord QueueTicketRecord::fromMap(const QVariantMap& row, const Clock& clock) {
    QueueTicketRecord r;
    r.id = textField(row, "id");
    r.ticketNumber = textField(row, "ticket_number");
    r.serviceId = textField(row, "service_id");
    r.serviceName = textField(row, "service_name");
    r.customerName = textField(row, "customer_name", queue_vocab::walkInCustomer());
    r.phone = textField(row, "phone");
    r.priority = textField(row, "priority", QStringLiteral("Normal"));
    r.status = textField(row, "status", queue_vocab::waiting());
    r.counterId = textField(row, "counter_id");
    r.counterName = textField(row, "counter_name");
    r.transferHistory = decodeStringList(row.value(QStringLiteral("transfer_history")));
    // Read once, so a row missing both created_at and updated_at gets the same moment in both
    // fields.
    const LocalTimestamp now = clock.now();
    r.createdAt = parseMoment(row.value(QStringLiteral("created_at"))).value_or(now);
    // The moments without a fallback stay absent when missing or unreadable, so a ticket that was
    // not called does not appear to have been.
    r.calledAt = parseMoment(row.value(QStringLiteral("called_at")));
    r.servedAt = parseMoment(row.value(QStringLiteral("served_at")));
    r.completedAt = parseMoment(row.value(QStringLiteral("completed_at")));
    r.skippedAt = parseMoment(row.value(QStringLiteral("skipped_at")));
    r.cancelledAt = parseMoment(row.value(QStringLiteral("cancelled_at")));
    r.updatedAt = parseMoment(row.value(QStringLiteral("updated_at"))).value_or(now);
    return r;
}

QVariantMap QueueTicketRecord::toMap() const {
    // Qt tells a null QString from an empty one. A default-constructed field such as phone is
    // null, so it is replaced by a non-null empty text before going into the row.
    auto text = [](const QString& s) { return s.isNull() ? QString(QLatin1String("")) : s; };
    return {
        {QStringLiteral("id"), text(id)},
        {QStringLiteral("ticket_number"), text(ticketNumber)},
        {QStringLiteral("service_id"), text(serviceId)},
        {QStringLiteral("service_name"), text(serviceName)},
        {QStringLiteral("customer_name"), text(customerName)},
        {QStringLiteral("phone"), text(phone)},
        {QStringLiteral("priority"), text(priority)},
        {QStringLiteral("status"), text(status)},
        {QStringLiteral("counter_id"), text(counterId)},
        {QStringLiteral("counter_name"), text(counterName)},
        {QStringLiteral("transfer_history"), encodeStringList(transferHistory)},
        {QStringLiteral("created_at"), createdAt.toIso()},
        {QStringLiteral("called_at"), momentText(calledAt)},
        {QStringLiteral("served_at"), momentText(servedAt)},
        {QStringLiteral("completed_at"), momentText(completedAt)},
        {QStringLiteral("skipped_at"), momentText(skippedAt)},
        {QStringLiteral("cancelled_at"), momentText(cancelledAt)},
        {QStringLiteral("updated_at"), updatedAt.toIso()},
    };
}

// Copies the ticket and applies the fields present in the change. Passing only a status and
// calledAt leaves service, counter and the other moments as they were.
QueueTicketRecord QueueTicketRecord::copyWith(const LocalTimestamp& updated, const Changes& c) const {
    QueueTicketRecord r = *this;
    if (c.serviceId) r.serviceId = *c.serviceId;
    if (c.serviceName) r.serviceName = *c.serviceName;
    if (c.status) r.status = *c.status;
    if (c.counterId) r.counterId = *c.counterId;
    if (c.counterName) r.counterName = *c.counterName;
    // Replaces the whole list, so a caller adding a transfer passes the earlier entries along with
    // the new one.
    if (c.transferHistory) r.transferHistory = *c.transferHistory;
    if (c.calledAt) r.calledAt = c.calledAt;
    if (c.servedAt) r.servedAt = c.servedAt;
    if (c.completedAt) r.completedAt = c.completedAt;
    if (c.skippedAt) r.skippedAt = c.skippedAt;
    if (c.cancelledAt) r.cancelledAt = c.cancelledAt;
    // Set on every copy, even when the change is empty, so the caller must supply the moment.
    r.updatedAt = updated;
    return r;
}

}  // namespace qpos
