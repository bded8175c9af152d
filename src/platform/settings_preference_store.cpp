#include "platform/settings_preference_store.h"

#include <QSettings>

namespace qpos {

namespace {
const char* const kOrganization = "Quorvel";
const char* const kApplication = "Quorvel POS";
}  // namespace

SettingsPreferenceStore::SettingsPreferenceStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication))) {}

SettingsPreferenceStore::SettingsPreferenceStore(const QString& iniFilePath)
    : settings_(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat)) {}

SettingsPreferenceStore::~SettingsPreferenceStore() = default;

std::optional<QString> SettingsPreferenceStore::value(const QString& key) const {
    if (!settings_->contains(key)) return std::nullopt;
    // Values written by other code as booleans or numbers read back as their
    // text ("true", "1"), which is what the flag reader expects.
    return settings_->value(key).toString();
}

void SettingsPreferenceStore::setValue(const QString& key, const QString& value) { settings_->setValue(key, value); }

void SettingsPreferenceStore::remove(const QString& key) { settings_->remove(key); }

void SettingsPreferenceStore::sync() { settings_->sync(); }

}  // namespace qpos
