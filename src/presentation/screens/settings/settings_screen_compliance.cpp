// The compliance section's own panels: the compliance configuration (with
// the reprint control inside it) and the BIR profile. Each is read when the
// compliance category is first shown; none is offered without its service.
#include "presentation/screens/settings/settings_compliance_panels.h"
#include "presentation/screens/settings/settings_screen.h"

namespace qpos {

namespace {

CompliancePanelContext panelContext(const SettingsScreen::Dependencies& deps) {
    CompliancePanelContext c;
    c.compliance = deps.compliance;
    c.reprints = deps.reprints;
    c.birProfiles = deps.birProfiles;
    c.currentUser = deps.currentUser;
    c.askOwnerPin = deps.askOwnerPin;
    c.openRoute = deps.openRoute;
    return c;
}

}  // namespace

QWidget* SettingsScreen::buildComplianceConfigurationPanel() {
    if (!deps_.compliance) return nullptr;
    return new ComplianceConfigurationPanel(panelContext(deps_));
}

QWidget* SettingsScreen::buildBirProfilePanel() {
    if (!deps_.birProfiles) return nullptr;
    return new BirProfilePanel(panelContext(deps_));
}

}  // namespace qpos
