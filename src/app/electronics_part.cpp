/*
 * Wires the electronics module: one repository, built on first use with its backend link, and view
 * models made over it on request. The repository reports changes by bumping the application's
 * refresh revision. It shares one module check with the view models, so both follow the settings
 * and the signed-in account as they are when asked.
 */
#include "app/electronics_part.h"

#include "app/accounts_wiring.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "local_db/app_database.h"
#include "models/module_visibility.h"
#include "platform/print_service.h"
#include "repositories/electronics_repository.h"
#include "repositories/settings_repository.h"
#include "services/app_refresh_controller.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/electronics_backend_link.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/electronics_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

ElectronicsPart::ElectronicsPart(AppDatabase& database, CorePart& core, AccountsPart& accounts, CounterPart& counter,
                                 std::function<SettingsViewModel&()> settings)
    : database_(database), core_(core), accounts_(accounts), counter_(counter), settings_(std::move(settings)) {}
ElectronicsPart::~ElectronicsPart() = default;

bool ElectronicsPart::moduleEnabled() const {
    const ModuleFlags flags = ModuleFlags::of(core_.settingsRepository().getSettings());
    return ModuleVisibility::electronics(accounts_.auth().isModuleEnabled(QStringLiteral("electronics_appliances")), &flags);
}

ElectronicsRepository& ElectronicsPart::repository() {
    if (!repository_) {
        // Made before the repository, which is given a raw pointer to it.
        backend_ = std::make_unique<ElectronicsBackendLink>(ElectronicsBackendLink::Dependencies{
            core_.api(), core_.backendAccess(), [this] {
                // Reads the endpoints of all settings rows when called, in rowid order; empty
                // values are passed on too.
                QStringList out;
                for (const auto& row :
                     database_.rawQuery(QStringLiteral("SELECT api_endpoint FROM settings ORDER BY rowid")))
                    out << row.value(QStringLiteral("api_endpoint")).toString();
                return out;
            }});
        ElectronicsRepository::Dependencies deps{database_};
        deps.backend = backend_.get();
        deps.user = &accounts_.signedInUser();
        deps.moduleEnabled = [this] { return moduleEnabled(); };
        deps.changed = [this] { core_.refresh().bump(); };
        repository_ = std::make_unique<ElectronicsRepository>(std::move(deps));
    }
    return *repository_;
}

ElectronicsViewModel* ElectronicsPart::makeViewModel(QObject* parent) {
    ElectronicsViewModel::Dependencies deps = ElectronicsViewModel::over(repository());
    // The lists are read on a worker's own connection.
    deps.workerDatabase = database_.databasePath();
    // settings_ is a function, so the settings view model is fetched only when the store settings
    // are asked for.
    deps.storeSettings = [this] { return settings_().settings(); };
    deps.print = &counter_.printService();
    deps.user = &accounts_.signedInUser();
    deps.moduleEnabled = [this] { return moduleEnabled(); };
    // Each call makes a new view model over the shared repository; the parent deletes it, and with
    // a null parent the caller must.
    return new ElectronicsViewModel(std::move(deps), parent);
}

}  // namespace qpos
