#pragma once

#include <functional>
#include <memory>

#include "app/app_services.h"

namespace qpos {

// The compliance configuration, invoice numbering, the offline queue and the BIR tools.
class CompliancePart {
public:
    CompliancePart(AppDatabase& database, CorePart& core, AccountsPart& accounts, ProxyEntries& proxies);
    ~CompliancePart();

    // Its setup, run by AppServices in start-up order.
    void setupCompliance();

    // ---- built on first use ----------------------------------------------
    ComplianceConfigurationViewModel& complianceViewModel();
    // What the signed-in user may reach: the user's rights, the store's
    // switches and this configuration; re-decided on any of their changes.
    AccessContext& access();
    // Reads the settings' invoice series panel on a worker's own connection.
    std::function<settings_invoice::SeriesPanelRead()> seriesPanelReader() const;
    // The inspection and demo environment.
    InspectionModeService& inspectionMode();

    // ---- built at start --------------------------------------------------

    BirProfileService& birProfiles() { return *birProfiles_; }
    // The compliance configuration's reads and guarded changes (the view
    // model above shows it).
    ComplianceConfigurationService& configuration() { return *complianceService_; }
    // Runs the report pack's reports on worker threads, each with its own connection.
    ComplianceReportRunner& complianceReports() { return *complianceReports_; }
    InvoiceNumberService& invoiceNumbers() { return *invoiceNumbers_; }
    OfflineComplianceService& offlineCompliance() { return *offlineCompliance_; }

private:
    AppDatabase& database_;
    CorePart& core_;
    AccountsPart& accounts_;
    ProxyEntries& proxies_;

    std::unique_ptr<ComplianceConfigurationService> complianceService_;
    std::unique_ptr<ComplianceConfigurationViewModel> complianceViewModel_;
    std::unique_ptr<AccessContext> access_;
    std::unique_ptr<OfflineComplianceService> offlineCompliance_;
    std::unique_ptr<InvoiceNumberService> invoiceNumbers_;
    std::unique_ptr<BirProfileService> birProfiles_;
    std::unique_ptr<ComplianceReportRunner> complianceReports_;
    std::unique_ptr<InspectionModeService> inspectionMode_;
};

}  // namespace qpos
