/*
 * Builds the services the rest of the application shares and keeps them for the life of the part.
 * setupCore makes them in an order where each finds what it is built on already there, while the
 * settings view model waits for its first use. The callables handed to other parts reach the
 * services through this object when they run, so setupCore has to come before their first call and
 * the part has to outlive them.
 */
#include "app/core_wiring.h"

#include <QNetworkAccessManager>
#include "local_db/worker_connection.h"
#include "platform/secret_store.h"
#include "platform/settings_preference_store.h"
#include "platform/widgets/tray_system_notifier.h"
#include "repositories/product_repository.h"
#include "repositories/settings_repository.h"
#include "services/audit_trail_service.h"
#include "services/customer_ux_preferences.h"
#include "services/failed_attempt_throttle.h"
#include "services/inventory_alert_service.h"
#include "services/local_host_control.h"
#include "services/session_auth_store.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "utils/credentials.h"
#include "utils/log_categories.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"

namespace qpos {

CorePart::CorePart(AppDatabase& database, ProxyEntries& proxies) : database_(database), proxies_(proxies) {}
// Members are destroyed in reverse order of declaration, which matches the order they are made in,
// so a service goes before the ones it was built on.
CorePart::~CorePart() = default;

// The store-wide services every area builds on: the session and its stores,
// the audit trail, the settings and the network envelope.
void CorePart::setupCore() {
    refresh_ = std::make_unique<AppRefreshController>();
    secrets_ = createPlatformSecretStore();
    session_ = std::make_unique<SessionService>(*secrets_);
    authStore_ = std::make_unique<SessionAuthStore>(*session_);
    preferences_ = std::make_unique<SettingsPreferenceStore>(session_->preferencesPath());
    uxPreferences_ = std::make_unique<CustomerUxPreferences>(preferences_.get());
    audit_ = std::make_unique<AuditTrailService>(database_);
    notifier = std::make_unique<TraySystemNotifier>();
    InventoryAlertService::Dependencies alertDeps{database_, notifier.get()};
    alertDeps.showInAppAlert = [](const QString& text) { AppMessenger::showToast(text); };
    inventoryAlerts_ = std::make_unique<InventoryAlertService>(alertDeps);
    hasher_ = std::make_unique<CredentialHasher>(CredentialHasher::applicationIterations());
    throttle_ = std::make_unique<FailedAttemptThrottle>(database_);
    settingsRepository_ = std::make_unique<SettingsRepository>(database_, *session_, *audit_);
    network_ = std::make_unique<QNetworkAccessManager>();
    api_ = std::make_unique<ApiService>(*network_);
    // The sync switch is looked up at each call of the lambda, not copied here, so a changed
    // setting counts without making this service again.
    backendAccess_ = std::make_unique<BackendAccess>(
        BackendAccess::Dependencies{*api_, *session_,
                                    [this] { return settingsRepository_->getSettings().enableBackendSync; }});
}

std::function<QString()> CorePart::deviceIdReader() {
    return [this] { return session_->getOrCreateDeviceId(); };
}

namespace {

// The low-stock check of the products a stock change touched: read on a
// worker's connection, alerts written and shown on the UI thread. The stock
// change's own transaction commits first, as the worker reads committed rows.
void startLowStockCheck(AppDatabase& db, QObject* guard, InventoryAlertService& alerts, const QStringList& ids,
                        const QString& source) {
    // A sale that deducts three products inside a transaction gets its check posted to the event
    // loop; the second pass finds the transaction closed and reads the new stock. If one is still
    // open by then, the check is posted again.
    if (db.inTransaction()) {
        // Again once the event loop comes round, after the commit; a queued
        // call to the guard goes with it.
        QMetaObject::invokeMethod(
            guard, [&db, guard, &alerts, ids, source] { startLowStockCheck(db, guard, alerts, ids, source); },
            Qt::QueuedConnection);
        return;
    }
    // The job gets the path and a copy of the ids, not db itself. A failure is logged and goes no
    // further, so it can't disturb the stock change that asked for the check.
    runOnWorkerConnection(
        guard, QStringLiteral("low-stock check"), db.databasePath(),
        [ids](AppDatabase& own) { return InventoryAlertService::readProducts(own, ids); },
        [&alerts](const InventoryAlertService::StockReading& reading) { alerts.apply(reading); },
        [source](const AppError& e) {
            qCDebug(lcDb).noquote() << "Inventory alert check failed (" << source << "): " << e.message();
        });
}

}  // namespace

std::function<void(const QStringList&, const QString&)> CorePart::lowStockCheck() {
    return [this](const QStringList& ids, const QString& source) {
        startLowStockCheck(database_, refresh_.get(), *inventoryAlerts_, ids, source);
    };
}

// Needs setLocalHostControl to have run, as the pointer starts null and is dereferenced here. The
// member is set before loading starts, so a nested call returns this same object.
SettingsViewModel& CorePart::settings() {
    if (!settingsViewModel) {
        settingsViewModel = std::make_unique<SettingsViewModel>(*settingsRepository_, *localHostControl_);
        settingsViewModel->revisions().follow(refresh_.get());
        settingsViewModel->readRevisionsOnWorker(database_.databasePath());
        proxies_.made("SettingsViewModel");
        settingsViewModel->loadSettings();
    }
    return *settingsViewModel;
}

}  // namespace qpos
