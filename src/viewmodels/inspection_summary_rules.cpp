#include "viewmodels/inspection_summary_rules.h"

#include "utils/app_error.h"

namespace qpos::inspection_rules {

InspectionLoad loadInspection(InspectionSummaryService& service) {
    InspectionLoad out;
    try {
        InspectionData d;
        d.summary = service.dashboardSummary();
        d.checklist = service.complianceChecklist();
        d.terminal = service.terminalInformation();
        d.sessions = service.sessions();
        d.exports = service.exports();
        d.demoDataSets = service.demoDataSets();
        d.trainingSessions = service.trainingSessions();
        out.data = std::move(d);
    } catch (const AppError& e) {
        out.error = kLoadFailedPrefix + e.message();
    } catch (const std::exception& e) {
        out.error = kLoadFailedPrefix + QString::fromUtf8(e.what());
    }
    return out;
}

}  // namespace qpos::inspection_rules
