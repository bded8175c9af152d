#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <type_traits>

#include "repositories/settings_device_state.h"

class QSettings;

namespace qpos {

class SecretStore;
struct PromoRule;
struct LoyaltySettings;

// The values of one successful account-access refresh.
struct AccountAccessCacheEntry {
    QString cacheKey;
    std::optional<bool> deviceAuthorized;  // absent: the backend did not say
    QString deviceStatus;
    QString moduleMapJson;  // the module switches, already encoded
    QString lastSuccessfulSyncAt;
    QString backendUserRole;
    QString modulesVersion;
    QString modulesUpdatedAt;
    QString serverTime;
};

// The state of this terminal that is not shared through the database: the
// signed-in user, the device identity, the backend session and login context,
// the cached account access and account state, and the theme. Plain values
// live in a per-device preference file in the application-data folder; the
// tokens live in the SecretStore and never in that file, and no credential of
// any kind does; the file is readable by its owner only. The service holds no
// state of its own, so several instances over the same file and secret store
// behave as one. Writes throw AppError when the preference file cannot be written.
class SessionService : public SettingsDeviceState {
public:
    // preferencesPath empty: "device_preferences.ini" in the application-data folder.
    explicit SessionService(SecretStore& secrets, const QString& preferencesPath = {});
    ~SessionService();
    SessionService(const SessionService&) = delete;
    SessionService& operator=(const SessionService&) = delete;

    const QString& preferencesPath() const { return path_; }

    // Identity and sign-in.
    QString getOrCreateDeviceId() override;
    QString getDeviceName();
    void saveDeviceName(const QString& name);
    void saveUserId(const QString& userId);
    std::optional<QString> getUserId();
    void saveThemeMode(const QString& mode) override;
    std::optional<QString> getThemeMode() override;

    // Backend session and tokens (kept in the secret store).
    void saveBackendSession(const QString& sessionToken, const QString& expiresAt);
    std::optional<QString> getBackendSessionToken();
    std::optional<QString> getBackendAuthToken();
    std::optional<QString> getBackendRefreshToken();
    // Trimmed; an empty token removes the stored one.
    void saveBackendAuthToken(const QString& token);
    void saveBackendRefreshToken(const QString& token);
    // Of `user` only its ids, names and role are kept: the preference file
    // never holds a password, PIN, token or hash of one.
    void saveBackendLoginContext(const QVariantMap& user, const QString& tenantId, const QString& storeId,
                                 const QString& role, const std::optional<QVariantList>& permissions,
                                 const QVariantMap& deviceConfig);
    std::optional<QString> getBackendTenantId();
    std::optional<QString> getBackendStoreId();
    void saveBackendUserLastSyncAt(const QString& time);
    std::optional<QString> getBackendUserLastSyncAt();

    // Account access. The module map is stored as its encoded JSON object
    // (the module-permission codec encodes and normalises it).
    void saveModulePermissionsJson(const QString& encodedModuleMap);
    std::optional<QString> getModulePermissionsJson();
    void saveAccountAccessCache(const AccountAccessCacheEntry& entry);
    std::optional<QString> getAccountAccessLastSyncAt();

    // Account state as received from the backend.
    void saveSaasAccountState(const QVariant& activePromos, const QVariant& alertSettings,
                              const QVariant& loyaltySettings);
    // Active promotions, highest priority first. Never fails on bad data.
    QList<PromoRule> getActivePromos();
    LoyaltySettings getLoyaltySettings();

    // Clearing.
    void clearSession();
    void clearBackendAuthState();
    void clearAllLocalState() override;

    // Any key of the store (other features keep their own keys here).
    std::optional<QString> value(const QString& key);
    void setValue(const QString& key, const QString& value);
    void removeValue(const QString& key);

    // Runs `changes` with the preference file written once, at the end of
    // the outermost such call, instead of once per change (each write of
    // the file replaces it whole). The values read back in between are the
    // new ones; a failure thrown by `changes` still writes what it changed.
    template <typename F>
    auto inOneWrite(F&& changes) {
        ++batchDepth_;
        try {
            if constexpr (std::is_void_v<decltype(changes())>) {
                changes();
                endBatch();
            } else {
                auto answer = changes();
                endBatch();
                return answer;
            }
        } catch (...) {
            if (batchDepth_ > 0) endBatchQuietly();
            throw;
        }
    }

private:
    void write(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void flush();
    // The file is written when something changed and no batch is open.
    void flushUnlessBatched();
    void endBatch();
    void endBatchQuietly();
    void moveLegacySecretsOutOfPreferences();
    void dropStoredCredentials();

    SecretStore& secrets_;
    QString path_;
    std::unique_ptr<QSettings> settings_;
    int batchDepth_ = 0;
    bool unwritten_ = false;
};

// The preference keys of the session store.
namespace SessionKeys {
inline constexpr const char* kUserId = "logged_in_user_id";
inline constexpr const char* kSignedInAt = "logged_in_at";
inline constexpr const char* kSignedInTerminal = "logged_in_terminal_id";
inline constexpr const char* kDeviceId = "device_id";
inline constexpr const char* kDeviceName = "device_name";
inline constexpr const char* kThemeMode = "theme_mode";
inline constexpr const char* kSessionToken = "backend_session_token";
inline constexpr const char* kSessionExpiresAt = "backend_session_expires_at";
inline constexpr const char* kAuthToken = "backend_auth_token";
inline constexpr const char* kRefreshToken = "backend_refresh_token";
inline constexpr const char* kBackendUser = "backend_user";
inline constexpr const char* kTenantId = "backend_tenant_id";
inline constexpr const char* kStoreId = "backend_store_id";
inline constexpr const char* kBackendRole = "backend_role";
inline constexpr const char* kBackendPermissions = "backend_permissions";
inline constexpr const char* kDeviceConfig = "backend_device_config";
inline constexpr const char* kModulePermissions = "module_permissions";
inline constexpr const char* kModulePermissionsVersion = "module_permissions_version";
inline constexpr const char* kModulePermissionsUpdatedAt = "module_permissions_updated_at";
inline constexpr const char* kAccessCacheKey = "account_access_cache_key";
inline constexpr const char* kAccessLastSyncAt = "account_access_last_successful_sync_at";
inline constexpr const char* kDeviceStatus = "device_status";
inline constexpr const char* kDeviceAuthorized = "device_authorized";
inline constexpr const char* kBackendUserRole = "backend_user_role";
inline constexpr const char* kBackendServerTime = "backend_server_time";
inline constexpr const char* kUserLastSyncAt = "backend_user_last_sync_at";
inline constexpr const char* kLoyaltySettings = "saas_loyalty_settings";
inline constexpr const char* kActivePromos = "saas_active_promos";
inline constexpr const char* kAlertStatus = "saas_alert_status";
}  // namespace SessionKeys

}  // namespace qpos
