#pragma once

#include <QByteArray>
#include <QFile>

namespace qpos::bench {

// Peak resident memory of the process in KiB, where the platform tells it.
inline double peakMemoryKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble();
    return 0;
}

}  // namespace qpos::bench
