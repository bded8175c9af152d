#pragma once

#include <QFile>

namespace qpos::bench {

// The machine's one-minute load average (/proc/loadavg), printed beside a
// benchmark's figures: what else ran decides how far a wall time can be
// trusted. 0 where the system has no such file.
inline double oneMinuteLoad() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return file.readLine().split(' ').value(0).toDouble();
}

}  // namespace qpos::bench
