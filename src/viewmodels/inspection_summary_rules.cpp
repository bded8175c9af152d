/*
 * Reads everything the inspection screen shows in one go and hands back either the full set or an
 * error message, never a mix.
 */
#include "viewmodels/inspection_summary_rules.h"

#include "utils/log_categories.h"
#include "utils/shown_text.h"

namespace qpos::inspection_rules {

InspectionLoad loadInspection(InspectionSummaryService& service) {
    InspectionLoad out;
    try {
        // Filled as a local and moved into the result after the last read, so an exception
        // halfway, say at exports(), leaves out.data empty.
        InspectionData d;
        d.summary = service.dashboardSummary();
        d.checklist = service.complianceChecklist();
        d.terminal = service.terminalInformation();
        d.sessions = service.sessions();
        d.exports = service.exports();
        d.demoDataSets = service.demoDataSets();
        d.trainingSessions = service.trainingSessions();
        out.data = std::move(d);
    } catch (const std::exception& e) {
        qCWarning(lcDb).noquote() << "Inspection Mode could not load:" << e.what();
        out.error = kLoadFailedPrefix + shownErrorText(e);
    }
    return out;
}

}  // namespace qpos::inspection_rules
