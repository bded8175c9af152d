#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "models/store_settings.h"
#include "models/theme_mode.h"

namespace qpos {

class AppDatabase;
class Clock;
class AuditRecorder;
class SettingsDeviceState;

// The local storage of the store settings: reads the settings row, writes a
// changed record back in one transaction (with its tax audit and the
// kitchen-completion rule), keeps the device theme preference in step, and
// runs the factory reset and the operational-data clear.
class SettingsRepository {
public:
    using UuidFn = std::function<QString()>;
    // Sends the shared settings to the backend; started after a save without waiting.
    using SettingsPusher = std::function<void(const StoreSettings&)>;

    // clock: the system clock when none is given.
    SettingsRepository(AppDatabase& db, SettingsDeviceState& session, AuditRecorder& audit, UuidFn uuid = {},
                       const Clock* clock = nullptr);

    // Writes the record as the only settings row. The preferred row is updated
    // in place, so columns the record does not carry keep their values.
    void saveSettings(const StoreSettings& settings);
    // The preferred row. Throws the state error "Settings row is missing" on an empty table.
    StoreSettings getSettings();
    ThemeMode getThemeMode();
    // The theme getThemeMode answers when `settings` are the stored ones.
    ThemeMode themeModeFor(const StoreSettings& settings);
    // Factory reset: tables emptied and seeded again, media and cache folders
    // removed, every device preference cleared, theme set to light.
    void clearLocalData();
    void clearOperationalData();

    void setSharedSettingsPusher(SettingsPusher pusher) { pusher_ = std::move(pusher); }

    // The settings row every reader uses when several are stored: of the rows
    // in storage order, the last one whose api_endpoint is set (not blank
    // after trimming and not the text "null", any case), else the last row.
    // An empty map for no rows; the index form gives -1.
    static QVariantMap pickPreferredSettingsRow(const QList<QVariantMap>& rows);
    static qsizetype preferredSettingsRowIndex(const QList<QVariantMap>& rows);
    // The preferred row of the stored settings, read in rowid order; an empty
    // map when the table has no row.
    static QVariantMap preferredSettingsRow(AppDatabase& db);
    // The same row (chosen the same way) with only the named columns the
    // table has, for readers of a few switches on every sale; a table without
    // any of them is read whole.
    static QVariantMap preferredSettingsRow(AppDatabase& db, const QStringList& columns);

    // The folders under the application-data folder that the factory reset removes.
    static const QStringList& factoryResetFolders();
    // The business-module flag columns a save adds to an older table.
    static const QStringList& moduleSettingColumns();

private:
    // The theme chosen on this device, none when it follows the settings.
    std::optional<ThemeMode> deviceThemeMode();
    void ensureRecordColumns();

    AppDatabase& db_;
    SettingsDeviceState& session_;
    AuditRecorder& audit_;
    UuidFn uuid_;
    const Clock& clock_;
    SettingsPusher pusher_;
};

}  // namespace qpos
