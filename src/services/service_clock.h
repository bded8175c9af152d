#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <functional>

namespace qpos {

// Injectable sources of time and identifiers for services and view models,
// so tests can fix or move them.
using NowFn = std::function<QDateTime()>;
using UuidFn = std::function<QString()>;

inline QDateTime systemNow() { return QDateTime::currentDateTime(); }
inline QString newUuidV4() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Local ISO-8601 without zone, milliseconds always ("2025-02-03T09:05:00.000").
inline QString isoLocal(const QDateTime& t) {
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

}  // namespace qpos
