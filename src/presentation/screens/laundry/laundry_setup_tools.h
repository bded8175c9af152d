#pragma once

class QWidget;

namespace qpos {

class LaundryViewModel;
class ModalPanel;
class SettingsViewModel;

// The laundry screen's set-up tools, each opened over the host's window from
// the screen's tools menu. They are meant for users who may manage the
// laundry set-up (LaundryViewModel::canManageLaundrySetup); for anyone else a
// panel shows its list without actions and the two dialogs do not open
// (null is returned). `settings` (may be null) turns on the keyboard
// shortcuts of the dialogs.

// The sheet "Supplies": the active supplies with this terminal's branch
// stock, rebuilt whenever the view model changes; adding, editing, stock in
// and out, and deleting a supply.
ModalPanel* openLaundrySuppliesPanel(QWidget* host, LaundryViewModel& model, SettingsViewModel* settings = nullptr);

// The sheet "Services": the active services; adding and editing a service
// with its supply recipe and pricing preview, and deleting a service.
ModalPanel* openLaundryServicesPanel(QWidget* host, LaundryViewModel& model, SettingsViewModel* settings = nullptr);

// The dialog "Reset Laundry Setup": deactivates the active services, the
// active supplies or both behind the typed confirmation.
ModalPanel* showResetSetupDialog(QWidget* host, LaundryViewModel& model, SettingsViewModel* settings = nullptr);

// The question "Load Sample Laundry Setup"; after "Load Samples" the sample
// services and supplies are added where none is active.
ModalPanel* confirmLoadSampleSetup(QWidget* host, LaundryViewModel& model, SettingsViewModel* settings = nullptr);

}  // namespace qpos
