#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

#include "utils/clock.h"

namespace qpos {

// Injectable sources of time and identifiers for services and view models,
// so tests can fix or move them. New code takes a `const Clock*` instead of
// a NowFn; systemNow reads the same process-wide clock.
using NowFn = std::function<QDateTime()>;
using UuidFn = std::function<QString()>;

inline QDateTime systemNow() { return Clock::system().nowDateTime(); }
// A random (version 4) UUID as text without braces, the form of
// QUuid::createUuid().toString(QUuid::WithoutBraces), its random bits from
// the system's secure source: the one way ids are made. Where the kernel
// hands out its random bytes itself (Linux getrandom), they are drawn a few
// kilobytes at a time into a buffer of the calling thread's, each byte handed
// out once (a forked child draws afresh): the processor's random instruction
// QUuid takes for every id costs microseconds on some machines, and a sale
// writes dozens of ids. Elsewhere it is QUuid::createUuid. Any thread.
QString newUuidV4();

// Local ISO-8601 without zone, milliseconds always ("2025-02-03T09:05:00.000").
// The SQL driver binds a null QString as NULL; text columns that are NOT NULL
// need the empty text instead. Invalid variants stay NULL.
inline QVariant bindable(const QVariant& v) {
    if (v.typeId() == QMetaType::QString && v.toString().isNull()) return QVariant(QString(QLatin1String("")));
    return v;
}
inline QVariantMap bindableMap(QVariantMap m) {
    for (auto it = m.begin(); it != m.end(); ++it) it.value() = bindable(it.value());
    return m;
}
inline QVariantList bindableList(QVariantList l) {
    for (auto& v : l) v = bindable(v);
    return l;
}

inline QString isoLocal(const QDateTime& t) {
    const QDateTime local = t.toLocalTime();
    // The format's own digits for every four-digit year, without its parser.
    const QDate d = local.date();
    const QTime time = local.time();
    if (d.isValid() && time.isValid() && d.year() >= 1000 && d.year() <= 9999)
        return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), time.hour(),
                                 time.minute(), time.second(), time.msec());
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// isoLocal(now()), read off the system clock itself when `now` is systemNow:
// the same text, without a local date-time made only to be taken apart.
inline QString isoLocalNow(const NowFn& now) {
    if (const auto* fn = now.target<QDateTime (*)()>(); fn && *fn == &systemNow)
        return LocalTimestamp::fromMicrosSinceEpoch(Clock::system().now().msecsSinceEpoch() * 1000).toIso();
    return isoLocal(now());
}

}  // namespace qpos
