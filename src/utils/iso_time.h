#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <compare>
#include <optional>

class QDate;
class QDateTime;

namespace qpos {

// A point in time with microsecond precision, written in local time as
// ISO-8601 without a zone: milliseconds always, microseconds when they are
// not zero ("2025-02-03T09:05:00.000", "2025-02-03T09:05:00.000123"). The
// text sorts in time order for the years 0000 to 9999 (ISO numbering: 0000
// is 1 BC), and every timestamp of those years survives a write and a read;
// a time outside them (only reached by arithmetic) is written with the
// expanded, signed year ("+10000-01-01T00:00:00.000"), which parse refuses.
class LocalTimestamp {
public:
    LocalTimestamp() = default;  // invalid
    // `extraMicros` (0..999) are the microseconds beyond the time's milliseconds.
    explicit LocalTimestamp(const QDateTime& time, int extraMicros = 0);
    static LocalTimestamp fromMicrosSinceEpoch(qint64 micros);

    // Lenient reading: a four-digit year (0000 to 9999; a signed year such
    // as "-500015" is refused), date only ("2025-02-03", local midnight), 'T' or a
    // space before the time, hours and minutes with optional seconds and an
    // optional fraction of any length (kept to the microsecond), and an
    // optional zone ("Z", "+08:00", "+0800", "+08") converted to local time.
    // Anything else, or an impossible date or time, gives nothing.
    static std::optional<LocalTimestamp> parse(QStringView text);

    bool isValid() const { return valid_; }
    qint64 microsSinceEpoch() const { return micros_; }
    qint64 msecsSinceEpoch() const;
    // The microseconds beyond the milliseconds (0..999).
    int extraMicros() const;
    // Local date-time, millisecond precision; invalid when this is invalid.
    QDateTime toDateTime() const;
    // The ISO text; empty when invalid.
    QString toIso() const;

    LocalTimestamp addMicros(qint64 micros) const;
    LocalTimestamp addMSecs(qint64 msecs) const { return addMicros(msecs * 1000); }
    LocalTimestamp addSecs(qint64 secs) const { return addMicros(secs * 1000000); }

    friend bool operator==(const LocalTimestamp&, const LocalTimestamp&) = default;
    friend std::strong_ordering operator<=>(const LocalTimestamp& a, const LocalTimestamp& b) {
        if (a.valid_ != b.valid_) return a.valid_ <=> b.valid_;
        return a.micros_ <=> b.micros_;
    }

private:
    qint64 micros_ = 0;
    bool valid_ = false;
};

// The ISO text of a date-time in local time ("" when invalid).
QString isoTimestamp(const QDateTime& time);
// "2025-02-03" ("" when invalid).
QString isoDate(const QDate& date);
// Lenient reading as LocalTimestamp::parse; an invalid QDateTime when the
// text cannot be read. The result is local time at millisecond precision.
QDateTime parseTimestamp(QStringView text);

}  // namespace qpos
