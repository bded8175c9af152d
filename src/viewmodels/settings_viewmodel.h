#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <optional>

#include "models/store_settings.h"
#include "models/theme_mode.h"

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
    int lastRefreshRevision() const { return lastRefreshRevision_; }

    void loadSettings();
    void save(const StoreSettings& settings);
    void clearLocalData();
    void clearOperationalData();
    // Reloads when the revision is not 0, is new and no flow is running.
    void refreshFromRevision(int revision);
    void attachRefreshController(AppRefreshController* controller);
    void dispose();

signals:
    void changed();

private:
    template <typename Flow>
    void runFlow(Flow&& flow);
    void bumpRefresh();

    SettingsRepository& repository_;
    LocalHostControl& localHost_;
    std::optional<StoreSettings> settings_;
    ThemeMode themeMode_ = ThemeMode::light;
    bool loading_ = false;
    int lastRefreshRevision_ = 0;
    QPointer<AppRefreshController> controller_;
    QMetaObject::Connection listener_;
};

}  // namespace qpos
