#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <optional>

#include "models/store_settings.h"
#include "models/theme_mode.h"
#include "viewmodels/revision_follower.h"

namespace qpos {

class AppRefreshController;
class LocalHostControl;
class SettingsRepository;

// The application-wide holder of the current store settings and theme. Each
// flow (load, save, factory reset, data clear) notifies twice: when it starts
// (isLoading true) and when it ends (isLoading false), also after a failure,
// which then reaches the caller. After a save or a clear it bumps the refresh
// controller, and it reloads once per new refresh revision.
class SettingsViewModel : public QObject {
    Q_OBJECT
public:
    SettingsViewModel(SettingsRepository& repository, LocalHostControl& localHost, QObject* parent = nullptr);
    ~SettingsViewModel() override;

    // None until the first load has finished.
    const std::optional<StoreSettings>& settings() const { return settings_; }
    ThemeMode themeMode() const { return themeMode_; }
    bool isLoading() const { return loading_; }
    int lastRefreshRevision() const { return revisions_.seenRevision(); }

    void loadSettings();
    void save(const StoreSettings& settings);
    void clearLocalData();
    void clearOperationalData();
    // The refresh revision this view model follows and bumps after its own
    // writes (RevisionFollower's rules); a reload's failure is a debug line.
    RevisionFollower& revisions() { return revisions_; }
    // Stops following the refresh revision.
    void dispose();
    // A new revision reads the settings on a worker's own connection to this
    // file and changes (and notifies) only when they differ from those held;
    // a save or clear still reloads at once. Empty: reloads stay on this thread.
    void readRevisionsOnWorker(const QString& databasePath);

signals:
    void changed();

private:
    template <typename Flow>
    void runFlow(Flow&& flow);
    void bumpRefresh();
    void patch(const StoreSettings& read);

    SettingsRepository& repository_;
    LocalHostControl& localHost_;
    std::optional<StoreSettings> settings_;
    ThemeMode themeMode_ = ThemeMode::light;
    bool loading_ = false;
    RevisionFollower revisions_{[this] {
        if (!loading_) loadSettings();
    }};
};

}  // namespace qpos
