#pragma once

#include <functional>
#include <memory>

#include "app/app_services.h"

namespace qpos {

// The services every area builds on, made first.
struct CorePart {
    CorePart(AppDatabase& database, ProxyEntries& proxies);
    ~CorePart();

    // Makes the services built at start; AppServices calls the setups in start-up order.
    void setupCore();
    // The local host the settings start or stop, set by the local host part's
    // setup (made after this part); the settings view model is made over it.
    void setLocalHostControl(LocalHostControl& control) { localHostControl_ = &control; }

    // ---- built on first use ----------------------------------------------
    SettingsViewModel& settings();

    // What several parts hand their services: this device's id, and the
    // low-stock check of the products a stock change touched.
    std::function<QString()> deviceIdReader();
    std::function<void(const QStringList&, const QString&)> lowStockCheck();

    // ---- built at start --------------------------------------------------

    ApiService& api() { return *api_; }
    AuditTrailService& audit() { return *audit_; }
    BackendAccess& backendAccess() { return *backendAccess_; }
    InventoryAlertService& inventoryAlerts() { return *inventoryAlerts_; }
    // The application's one network access manager, and the envelope of
    // every request to the cloud backend over it.
    QNetworkAccessManager& network() { return *network_; }
    // The per-device preference store.
    PreferenceStore& preferences() { return *preferences_; }
    AppRefreshController& refresh() { return *refresh_; }
    SessionService& session() { return *session_; }
    SettingsRepository& settingsRepository() { return *settingsRepository_; }
    CustomerUxPreferences& uxPreferences() { return *uxPreferences_; }

    AppDatabase& database_;
    ProxyEntries& proxies_;
    LocalHostControl* localHostControl_ = nullptr;

    std::unique_ptr<AppRefreshController> refresh_;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<SessionService> session_;
    std::unique_ptr<SessionAuthStore> authStore;
    std::unique_ptr<PreferenceStore> preferences_;
    std::unique_ptr<CustomerUxPreferences> uxPreferences_;
    std::unique_ptr<AuditTrailService> audit_;
    std::unique_ptr<SystemNotifier> notifier;
    std::unique_ptr<InventoryAlertService> inventoryAlerts_;
    std::unique_ptr<CredentialHasher> hasher;
    std::unique_ptr<FailedAttemptThrottle> throttle;
    std::unique_ptr<SettingsRepository> settingsRepository_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<ApiService> api_;
    std::unique_ptr<BackendAccess> backendAccess_;
    std::unique_ptr<SettingsViewModel> settingsViewModel;
};

}  // namespace qpos
