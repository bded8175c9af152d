#pragma once

#include <QString>
#include <optional>

namespace qpos {

// The terminal's own state that the store settings follow: the device
// identity named in the audit trail, the theme preference kept in step with
// the settings, and the clearing done by the factory reset. SessionService is
// the one the application gives.
class SettingsDeviceState {
public:
    virtual ~SettingsDeviceState() = default;
    virtual QString getOrCreateDeviceId() = 0;
    virtual void saveThemeMode(const QString& mode) = 0;
    virtual std::optional<QString> getThemeMode() = 0;
    virtual void clearAllLocalState() = 0;
};

}  // namespace qpos
