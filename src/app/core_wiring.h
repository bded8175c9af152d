#pragma once

#include <memory>

#include "app/app_services.h"

namespace qpos {

// The services every area builds on, made first.
struct CorePart {
    CorePart();
    ~CorePart();

    std::unique_ptr<AppRefreshController> refresh;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<SessionService> session;
    std::unique_ptr<SessionAuthStore> authStore;
    std::unique_ptr<PreferenceStore> preferences;
    std::unique_ptr<CustomerUxPreferences> uxPreferences;
    std::unique_ptr<AuditTrailService> audit;
    std::unique_ptr<SystemNotifier> notifier;
    std::unique_ptr<InventoryAlertService> inventoryAlerts;
    std::unique_ptr<CredentialHasher> hasher;
    std::unique_ptr<FailedAttemptThrottle> throttle;
    std::unique_ptr<SettingsRepository> settingsRepository;
    std::unique_ptr<QNetworkAccessManager> network;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<BackendAccess> backendAccess;
    std::unique_ptr<SettingsViewModel> settingsViewModel;
    std::unique_ptr<PermissionChecker> permissionChecker;
    std::unique_ptr<AuditExportService> auditExports;
};

}  // namespace qpos
