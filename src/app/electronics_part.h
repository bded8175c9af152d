#pragma once

#include <functional>
#include <memory>

class QObject;

namespace qpos {

class AppDatabase;
class AccountsPart;
class CorePart;
class CounterPart;
class ElectronicsBackendLink;
class ElectronicsRepository;
class ElectronicsViewModel;
class SettingsViewModel;

// The electronics module: its records, their backend exchange and the
// checkout's serialised units (serial capture at payment). The signed-in
// user's view model and the settings' are read when first needed, never when
// the part is made.
class ElectronicsPart {
public:
    ElectronicsPart(AppDatabase& database, CorePart& core, AccountsPart& accounts, CounterPart& counter,
                    std::function<SettingsViewModel&()> settings);
    ~ElectronicsPart();

    ElectronicsRepository& repository();
    // A new state of the electronics screen over the records, the store
    // settings, the office printer and the signed-in user; one per opened
    // screen, owned by `parent`.
    ElectronicsViewModel* makeViewModel(QObject* parent);

private:
    bool moduleEnabled() const;

    AppDatabase& database_;
    CorePart& core_;
    AccountsPart& accounts_;
    CounterPart& counter_;
    std::function<SettingsViewModel&()> settings_;
    std::unique_ptr<ElectronicsBackendLink> backend_;
    std::unique_ptr<ElectronicsRepository> repository_;
};

}  // namespace qpos
