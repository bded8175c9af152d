#include "app/app_services.h"

#include "app/accounts_wiring.h"
#include "app/back_office_wiring.h"
#include "app/coffee_part.h"
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "app/electronics_part.h"
#include "app/kitchen_part.h"
#include "app/laundry_part.h"
#include "app/local_host_wiring.h"
#include "app/queueing_part.h"
#include "app/sync_exchange_part.h"
#include "app/sync_transport_part.h"
#include "local_db/worker_connection.h"
#include "repositories/settings_repository.h"
#include "services/branch_terminal_service.h"
#include "services/inventory_alert_service.h"
#include "services/local_host/local_host_network.h"
#include "utils/background.h"
#include "utils/log_categories.h"
#include "viewmodels/product_form_recipes.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/route_gates.h"

namespace qpos {

// The parts in dependency order: each is made over the parts above it only.
// Then their setups in start-up order; a part comes in two steps where it
// needs what a later area makes. The modules' parts are made on first use.
AppServices::AppServices(AppDatabase& database)
    : database_(database),
      core_(std::make_unique<CorePart>(database, proxies_)),
      sync_(std::make_unique<SyncTransportPart>(database, *core_)),
      accounts_(std::make_unique<AccountsPart>(
          database, *core_, proxies_)),
      compliance_(std::make_unique<CompliancePart>(
          database, *core_, *accounts_, proxies_)),
      office_(std::make_unique<BackOfficePart>(database, *core_, *accounts_, *compliance_, *sync_, proxies_)),
      counter_(std::make_unique<CounterPart>(
          database, *core_, *accounts_, *compliance_, *office_, *sync_, proxies_)),
      host_(std::make_unique<LocalHostPart>(database, *core_, *accounts_, *compliance_, *counter_, proxies_)),
      syncExchange_(std::make_unique<SyncExchangePart>(
          database, *core_, *sync_, *accounts_, *compliance_, *office_, *counter_, proxies_)) {
    core_->setupCore();
    sync_->setupSyncTransport();
    accounts_->setupAccounts();
    compliance_->setupCompliance();
    office_->setupBackOffice();
    counter_->setupSalesRecords();
    syncExchange_->setupSyncExchange();
    counter_->setupCounter();
    host_->setupLocalHost();
}

AppServices::~AppServices() {
    office_->stopScheduledBackup();
    accounts_->waitForAdminCredential();
    // The modules first, then the parts in the reverse order of their making.
    productRecipes_.reset();
    queueingPart_.reset();
    kitchenPart_.reset();
    electronicsPart_.reset();
    coffeePart_.reset();
    laundryPart_.reset();
    syncExchange_.reset();
    host_.reset();
    counter_.reset();
    office_.reset();
    compliance_.reset();
    accounts_.reset();
    sync_.reset();
    core_.reset();
}

// The modules' parts, made on first use.
LaundryPart& AppServices::laundry() {
    if (!laundryPart_)
        laundryPart_ = std::make_unique<LaundryPart>(database_, *core_, *accounts_, *office_, *counter_, proxies_);
    return *laundryPart_;
}

CoffeePart& AppServices::coffee() {
    if (!coffeePart_)
        coffeePart_ = std::make_unique<CoffeePart>(
            database_, *core_, *office_, *sync_, [this]() -> AccessContext& { return compliance_->access(); },
            proxies_);
    return *coffeePart_;
}

ElectronicsPart& AppServices::electronics() {
    if (!electronicsPart_)
        electronicsPart_ = std::make_unique<ElectronicsPart>(
            database_, *core_, *accounts_, *counter_, [this]() -> SettingsViewModel& { return core_->settings(); });
    return *electronicsPart_;
}

KitchenPart& AppServices::kitchen() {
    if (!kitchenPart_) kitchenPart_ = std::make_unique<KitchenPart>(*core_, *counter_, *host_, proxies_);
    return *kitchenPart_;
}

QueueingPart& AppServices::queueing() {
    if (!queueingPart_) queueingPart_ = std::make_unique<QueueingPart>(database_);
    return *queueingPart_;
}

ProductFormRecipes& AppServices::productRecipes() {
    if (!productRecipes_)
        productRecipes_ = std::make_unique<ProductFormRecipes>(ProductFormRecipes::Modules{
            .coffee = [this]() -> ProductFormRecipes::Coffee {
                if (decideGate(RouteGate::featureRoute(FeatureRoute::coffee), compliance_->access()) != Refusal::None)
                    return {};
                return {&coffee().repository(), &coffee().viewModel()};
            },
            .laundry = [this]() -> ProductFormRecipes::Laundry {
                if (decideGate(RouteGate::featureRoute(FeatureRoute::laundry), compliance_->access()) != Refusal::None)
                    return {};
                return {&laundry().repository(), &laundry().viewModel()};
            }});
    return *productRecipes_;
}

QStringList AppServices::createdModules() const {
    QStringList made;
    if (laundryPart_) made << QStringLiteral("laundry");
    if (coffeePart_) made << QStringLiteral("coffee");
    if (electronicsPart_) made << QStringLiteral("electronics");
    if (kitchenPart_) made << QStringLiteral("kitchen");
    if (queueingPart_) made << QStringLiteral("queueing");
    return made;
}

void AppServices::startBackgroundTasks() {
    // The first low-stock check catches its own errors: a debug line, never a crash record.
    // Tasks are queued on the refresh controller, which lives exactly as long as the
    // services: a task still waiting when they are destroyed is dropped with it.
    runOnWorkerConnection(
        &core_->refresh(), QStringLiteral("low-stock check"), database_.databasePath(),
        [](AppDatabase& db) { return InventoryAlertService::readAllCurrentStock(db); },
        [this](const InventoryAlertService::StockReading& reading) {
            core_->inventoryAlerts().initialize();
            core_->inventoryAlerts().apply(reading);
        },
        [](const AppError& e) {
            qCDebug(lcDb).noquote() << "Inventory summary alert check failed (app_start): " << e.message();
        });
    // This device's terminal: bound (registered or repaired) when it has none,
    // marked online, then the local host started or stopped from the settings.
    // A failing step ends the task (the later ones do not run) and is recorded
    // in the crash log; the application goes on.
    // These write on the UI thread's connection and start servers there: a
    // queued call, not a worker.
    QMetaObject::invokeMethod(
        &core_->refresh(),
        [this] {
            runGuarded(
                QStringLiteral("terminal registration"),
                [this] {
                    accounts_->branchTerminals().ensureCurrentDeviceRegistration();
                    accounts_->branchTerminals().heartbeatCurrentDevice();
                    host_->localNetwork().applySettings(core_->settingsRepository().getSettings());
                },
                FailureMode::CrashLog);
        },
        Qt::QueuedConnection);
    office_->startBackupTasks();
}

}  // namespace qpos
