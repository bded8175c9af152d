/*
 * Keeps the settings and theme held in memory in step with the repository and hands the settings
 * on to the local host control. Loads, writes and changed worker reads run through runFlow, which
 * guards them with the loading flag. New revisions arrive through revisions_, either as a full
 * loadSettings or as a worker's read passed to patch. A write bumps the revision only after its
 * flow has ended, because the reload does nothing while the flag is set.
 */
#include "viewmodels/settings_viewmodel.h"

#include <QDebug>

#include "local_db/app_database.h"
#include "repositories/settings_repository.h"
#include "services/app_refresh_controller.h"
#include "services/local_host_control.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"

namespace qpos {

SettingsViewModel::SettingsViewModel(SettingsRepository& repository, LocalHostControl& localHost, QObject* parent)
    : QObject(parent), repository_(repository), localHost_(localHost) {}

SettingsViewModel::~SettingsViewModel() { dispose(); }

// isLoading is true exactly while the flow runs; a failure ends the flow at
// its step, clears the flag, notifies and reaches the caller.
template <typename Flow>
void SettingsViewModel::runFlow(Flow&& flow) {
    loading_ = true;
    emit changed();
    try {
        flow();
    } catch (...) {
        // Nothing is rolled back: members the flow had already set keep their new values.
        loading_ = false;
        emit changed();
        throw;
    }
    loading_ = false;
    emit changed();
}

// Call this after runFlow has returned. Inside the flow loading_ is still true, and the reload
// callback would skip its work. A flow that throws does not get here, so a failed write bumps
// nothing.
void SettingsViewModel::bumpRefresh() {
    // Not taken as its own: the revision reloads the stored row, as written,
    // before the write returns.
    if (AppRefreshController* refresh = revisions_.controller()) refresh->bump();
    revisions_.catchUp();
}

void SettingsViewModel::loadSettings() {
    runFlow([this] {
        settings_ = repository_.getSettings();
        localHost_.applySettings(*settings_);
        themeMode_ = repository_.getThemeMode();
    });
}

void SettingsViewModel::readRevisionsOnWorker(const QString& databasePath) {
    revisions_.readOnWorker(
        databasePath,
        [](AppDatabase& db) {
            // The reader uses only the connection it is given and captures nothing, which keeps
            // this object's members off the worker thread.
            const QVariantMap row = SettingsRepository::preferredSettingsRow(db);
            // Raising an error keeps settings built from an empty map from reaching patch as if
            // they had been stored.
            if (row.isEmpty()) throw AppError::state(QStringLiteral("Settings row is missing"));
            return StoreSettings::fromMap(row);
        },
        [this](const StoreSettings& read) { patch(read); });
}

void SettingsViewModel::patch(const StoreSettings& read) {
    if (loading_) {
        revisions_.markStale();  // a flow of its own runs: read again after it
        return;
    }
    // The theme is compared separately, so a change of theme alone still redraws. Before the first
    // load settings_ is empty and the read is taken.
    const ThemeMode theme = repository_.themeModeFor(read);
    if (settings_ && *settings_ == read && theme == themeMode_) return;  // as shown: nothing to redraw
    runFlow([&] {
        settings_ = read;
        localHost_.applySettings(read);
        themeMode_ = theme;
    });
}

void SettingsViewModel::save(const StoreSettings& settings) {
    runFlow([&] {
        // The write comes first: if it throws, the held settings, the local host and the theme
        // stay as they were.
        repository_.saveSettings(settings);
        settings_ = settings;
        localHost_.applySettings(settings);
        themeMode_ = settings.darkMode ? ThemeMode::dark : ThemeMode::light;
    });
    bumpRefresh();
}

void SettingsViewModel::clearLocalData() {
    runFlow([this] {
        repository_.clearLocalData();
        // The clear works on the database, so settings and theme are read back rather than kept
        // from memory.
        settings_ = repository_.getSettings();
        localHost_.applySettings(*settings_);
        themeMode_ = repository_.getThemeMode();
    });
    bumpRefresh();
}

void SettingsViewModel::clearOperationalData() {
    runFlow([this] {
        repository_.clearOperationalData();
        settings_ = repository_.getSettings();
        localHost_.applySettings(*settings_);
        themeMode_ = repository_.getThemeMode();
    });
    bumpRefresh();
}

// The destructor calls this too, so an explicit call is followed by a second one.
void SettingsViewModel::dispose() { revisions_.follow(nullptr); }

}  // namespace qpos
