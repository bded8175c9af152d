#pragma once

#include <functional>
#include <memory>

#include "app/app_services.h"

namespace qpos {

// The services every area builds on, made first.
class CorePart {
public:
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
    // The session's stored sign-in, under the users' repository.
    SessionAuthStore& authStore() { return *authStore_; }
    BackendAccess& backendAccess() { return *backendAccess_; }
    // The password and PIN hashing of the users and roles.
    CredentialHasher& hasher() { return *hasher_; }
    InventoryAlertService& inventoryAlerts() { return *inventoryAlerts_; }
    // The application's one network access manager, and the envelope of
    // every request to the cloud backend over it.
    QNetworkAccessManager& network() { return *network_; }
    // The per-device preference store.
    PreferenceStore& preferences() { return *preferences_; }
    AppRefreshController& refresh() { return *refresh_; }
    // The platform's secret store (the session's and the backups' secrets).
    SecretStore& secrets() { return *secrets_; }
    SessionService& session() { return *session_; }
    SettingsRepository& settingsRepository() { return *settingsRepository_; }
    // The failed-attempt throttle of sign-in and the PIN checks (approvals have their own).
    FailedAttemptThrottle& throttle() { return *throttle_; }
    CustomerUxPreferences& uxPreferences() { return *uxPreferences_; }

private:
    AppDatabase& database_;
    ProxyEntries& proxies_;
    LocalHostControl* localHostControl_ = nullptr;

    std::unique_ptr<AppRefreshController> refresh_;
    std::unique_ptr<SecretStore> secrets_;
    std::unique_ptr<SessionService> session_;
    std::unique_ptr<SessionAuthStore> authStore_;
    std::unique_ptr<PreferenceStore> preferences_;
    std::unique_ptr<CustomerUxPreferences> uxPreferences_;
    std::unique_ptr<AuditTrailService> audit_;
    std::unique_ptr<SystemNotifier> notifier;
    std::unique_ptr<InventoryAlertService> inventoryAlerts_;
    std::unique_ptr<CredentialHasher> hasher_;
    std::unique_ptr<FailedAttemptThrottle> throttle_;
    std::unique_ptr<SettingsRepository> settingsRepository_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<ApiService> api_;
    std::unique_ptr<BackendAccess> backendAccess_;
    std::unique_ptr<SettingsViewModel> settingsViewModel;
};

}  // namespace qpos
