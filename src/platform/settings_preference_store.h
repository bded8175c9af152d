#pragma once

#include <memory>

#include "platform/preference_store.h"

class QSettings;

namespace qpos {

// The preference store over QSettings: the user's registry hive on Windows,
// the platform's settings file elsewhere, or a given INI file (tests).
class SettingsPreferenceStore : public PreferenceStore {
public:
    SettingsPreferenceStore();
    explicit SettingsPreferenceStore(const QString& iniFilePath);
    ~SettingsPreferenceStore() override;

    std::optional<QString> value(const QString& key) const override;
    void setValue(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

    // Writes pending changes to permanent storage now.
    void sync();

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace qpos
