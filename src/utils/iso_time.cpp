#include "utils/iso_time.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <cstdlib>

namespace qpos {

namespace {

qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// A tiny cursor over the text being read.
struct Reader {
    QStringView t;
    qsizetype i = 0;
    bool atEnd() const { return i >= t.size(); }
    bool peek(char16_t c) const { return !atEnd() && t[i] == c; }
    bool digitAt(qsizetype k) const { return k < t.size() && t[k] >= u'0' && t[k] <= u'9'; }
    // Exactly `count` digits.
    bool number(int count, int& out) {
        out = 0;
        for (int k = 0; k < count; ++k) {
            if (!digitAt(i)) return false;
            out = out * 10 + (t[i++].unicode() - u'0');
        }
        return true;
    }
    bool take(char16_t c) {
        if (!peek(c)) return false;
        ++i;
        return true;
    }
};

// Years as ISO-8601 numbers them (0 is 1 BC, -1 is 2 BC); QDate has no year 0.
int isoYearOf(int qtYear) { return qtYear < 0 ? qtYear + 1 : qtYear; }
int qtYearOf(int isoYear) { return isoYear <= 0 ? isoYear - 1 : isoYear; }

// Four digits for 0000..9999; beyond, the expanded form with a sign ("+10000",
// "-0001"), which the parser refuses.
QString yearText(int qtYear) {
    const int iso = isoYearOf(qtYear);
    if (iso >= 0 && iso <= 9999) return QString::asprintf("%04d", iso);
    if (iso > 9999) return QString::asprintf("+%d", iso);
    return QString::asprintf("-%04d", -iso);
}

// A year: exactly four digits, 0000 to 9999. A signed, expanded year is
// refused: such years are no dates of a shop, and the far ones
// ("-500015") lie beyond what the microsecond count holds.
bool readYear(Reader& r, int& isoYear) { return r.number(4, isoYear); }

}  // namespace

LocalTimestamp::LocalTimestamp(const QDateTime& time, int extraMicros) {
    if (!time.isValid()) return;
    micros_ = time.toMSecsSinceEpoch() * 1000 + qBound(0, extraMicros, 999);
    valid_ = true;
}

LocalTimestamp LocalTimestamp::fromMicrosSinceEpoch(qint64 micros) {
    LocalTimestamp t;
    t.micros_ = micros;
    t.valid_ = true;
    return t;
}

qint64 LocalTimestamp::msecsSinceEpoch() const { return floorDiv(micros_, 1000); }

int LocalTimestamp::extraMicros() const { return static_cast<int>(micros_ - msecsSinceEpoch() * 1000); }

QDateTime LocalTimestamp::toDateTime() const {
    if (!valid_) return {};
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch(), Qt::LocalTime);
}

namespace {

// The local date and time at the start of one minute, kept per thread: a
// zone's offset changes at the start of a minute, so every time of a minute
// that starts on a whole local minute and keeps one offset to its end reads
// off it, and the system's conversion (the zone's file checked, the offset
// looked up) runs once a minute rather than for every timestamp written. A
// change of TZ starts a new one at once; a change of the system's zone is
// seen from the next minute.
struct LocalMinute {
    qint64 minute = 0;
    QByteArray zone;
    bool valid = false;
    int year = 0, month = 0, day = 0, hour = 0, min = 0;
};

// 1972-01-01T00:00:00Z, in minutes: earlier times take the full conversion.
constexpr qint64 kWholeMinuteOffsetsFrom = 1051200;

void appendDigits(QString& out, int value, int digits) {
    char16_t buffer[8];
    for (int i = digits - 1; i >= 0; --i) {
        buffer[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out.append(QStringView(buffer, digits));
}

}  // namespace

QString LocalTimestamp::toIso() const {
    if (!valid_) return {};
    const qint64 ms = msecsSinceEpoch();
    const qint64 minute = floorDiv(ms, 60000);
    const int us = extraMicros();
    if (minute >= kWholeMinuteOffsetsFrom) {
        thread_local LocalMinute kept;
        const char* zone = std::getenv("TZ");
        const QByteArrayView zoneNow = zone ? QByteArrayView(zone) : QByteArrayView();
        if (kept.minute != minute || kept.zone != zoneNow || (zone == nullptr) != kept.zone.isNull()) {
            // Read off only a minute that starts on a whole local minute and
            // keeps one offset to its end.
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(minute * 60000, Qt::LocalTime);
            const QDateTime end = QDateTime::fromMSecsSinceEpoch(minute * 60000 + 59999, Qt::LocalTime);
            const QDate d = local.date();
            const QTime t = local.time();
            const bool uniform = t.second() == 0 && t.msec() == 0 && end.date() == d &&
                                 end.time() == QTime(t.hour(), t.minute(), 59, 999);
            kept = LocalMinute{
                minute,    zone ? QByteArray(zone) : QByteArray(), uniform, d.year(), d.month(), d.day(), t.hour(),
                t.minute()};
        }
        const int year = isoYearOf(kept.year);
        if (kept.valid && year >= 0 && year <= 9999) {
            const int inMinute = int(ms - minute * 60000);
            QString out;
            out.reserve(26);
            appendDigits(out, year, 4);
            out.append(u'-');
            appendDigits(out, kept.month, 2);
            out.append(u'-');
            appendDigits(out, kept.day, 2);
            out.append(u'T');
            appendDigits(out, kept.hour, 2);
            out.append(u':');
            appendDigits(out, kept.min, 2);
            out.append(u':');
            appendDigits(out, inMinute / 1000, 2);
            out.append(u'.');
            appendDigits(out, inMinute % 1000, 3);
            if (us != 0) appendDigits(out, us, 3);
            return out;
        }
    }
    const QDateTime local = toDateTime();
    const QDate d = local.date();
    const QTime t = local.time();
    QString out = yearText(d.year()) + QString::asprintf("-%02d-%02dT%02d:%02d:%02d.%03d", d.month(), d.day(), t.hour(),
                                                         t.minute(), t.second(), t.msec());
    if (us != 0) out += QString::asprintf("%03d", us);
    return out;
}

LocalTimestamp LocalTimestamp::addMicros(qint64 micros) const {
    if (!valid_) return {};
    return fromMicrosSinceEpoch(micros_ + micros);
}

std::optional<LocalTimestamp> LocalTimestamp::parse(QStringView text) {
    Reader r{text.trimmed()};
    int year, month, day;
    if (!readYear(r, year) || !r.take(u'-') || !r.number(2, month) || !r.take(u'-') || !r.number(2, day))
        return std::nullopt;
    const QDate date(qtYearOf(year), month, day);
    if (!date.isValid()) return std::nullopt;
    if (r.atEnd()) {
        const QDateTime midnight = date.startOfDay();
        if (!midnight.isValid()) return std::nullopt;
        return LocalTimestamp(midnight);
    }
    if (!(r.take(u'T') || r.take(u't') || r.take(u' '))) return std::nullopt;
    int hour, minute, second = 0;
    if (!r.number(2, hour) || !r.take(u':') || !r.number(2, minute)) return std::nullopt;
    int fractionMicros = 0;
    if (r.take(u':')) {
        if (!r.number(2, second)) return std::nullopt;
        if (r.take(u'.') || r.take(u',')) {
            if (!r.digitAt(r.i)) return std::nullopt;
            int digits = 0;
            while (r.digitAt(r.i)) {
                if (digits < 6) fractionMicros = fractionMicros * 10 + (r.t[r.i].unicode() - u'0');
                ++digits;
                ++r.i;
            }
            for (; digits < 6; ++digits) fractionMicros *= 10;
        }
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const QTime time(hour, minute, second, fractionMicros / 1000);

    std::optional<int> offsetSecs;
    r.take(u' ');
    if (r.take(u'Z') || r.take(u'z')) {
        offsetSecs = 0;
    } else if (r.peek(u'+') || r.peek(u'-')) {
        const int sign = r.t[r.i++] == u'-' ? -1 : 1;
        int oh, om = 0;
        if (!r.number(2, oh)) return std::nullopt;
        if (r.take(u':')) {
            if (!r.number(2, om)) return std::nullopt;
        } else if (r.digitAt(r.i)) {
            if (!r.number(2, om)) return std::nullopt;
        }
        if (oh > 18 || om > 59) return std::nullopt;
        offsetSecs = sign * (oh * 3600 + om * 60);
    }
    if (!r.atEnd()) return std::nullopt;

    qint64 msecs;
    if (offsetSecs) {
        msecs = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch() - qint64(*offsetSecs) * 1000;
    } else {
        const QDateTime local(date, time);
        if (!local.isValid()) return std::nullopt;
        msecs = local.toMSecsSinceEpoch();
    }
    qint64 micros;
    if (__builtin_mul_overflow(msecs, qint64(1000), &micros) ||
        __builtin_add_overflow(micros, qint64(fractionMicros % 1000), &micros))
        return std::nullopt;
    return fromMicrosSinceEpoch(micros);
}

QString isoTimestamp(const QDateTime& time) { return LocalTimestamp(time).toIso(); }

QString isoDate(const QDate& date) {
    if (!date.isValid()) return {};
    return yearText(date.year()) + QString::asprintf("-%02d-%02d", date.month(), date.day());
}

QDateTime parseTimestamp(QStringView text) {
    const auto t = LocalTimestamp::parse(text);
    return t ? t->toDateTime() : QDateTime();
}

}  // namespace qpos
