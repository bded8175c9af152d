#pragma once

#include <QString>

namespace qpos::terminal_status {

// A terminal a device may work from. Registration makes a terminal "active",
// this device's heartbeat turns it "online" and the offline rule turns a quiet
// one "offline"; all three are the same working terminal. "disabled" and
// "inactive" are not.
inline bool isUsable(const QString& status) {
    const QString s = status.trimmed().toLower();
    return s == QLatin1String("active") || s == QLatin1String("online") || s == QLatin1String("offline");
}

// The same rule for a query: `status IN ` + kUsableSqlList. A fixed literal,
// never built from input.
inline constexpr const char* kUsableSqlList = "('active', 'online', 'offline')";

}  // namespace qpos::terminal_status
