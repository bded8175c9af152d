// The compliance section's own panels: the compliance configuration (with
// the reprint control inside it) and the BIR profile.
#include "presentation/screens/settings/settings_screen.h"

namespace qpos {

QWidget* SettingsScreen::buildComplianceConfigurationPanel() { return nullptr; }

QWidget* SettingsScreen::buildBirProfilePanel() { return nullptr; }

}  // namespace qpos
