#include "presentation/screens/laundry/laundry_setup_tools.h"

#include "widgets/modal_panel.h"

namespace qpos {

ModalPanel* openLaundrySuppliesPanel(QWidget*, LaundryViewModel&, SettingsViewModel*) { return nullptr; }

ModalPanel* openLaundryServicesPanel(QWidget*, LaundryViewModel&, SettingsViewModel*) { return nullptr; }

ModalPanel* showResetSetupDialog(QWidget*, LaundryViewModel&, SettingsViewModel*) { return nullptr; }

ModalPanel* confirmLoadSampleSetup(QWidget*, LaundryViewModel&, SettingsViewModel*) { return nullptr; }

}  // namespace qpos
