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
inline QString newUuidV4() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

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
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

}  // namespace qpos
