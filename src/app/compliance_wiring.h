#pragma once

#include <memory>

#include "app/app_services.h"

namespace qpos {

// The compliance configuration, invoice numbering, the offline queue and the BIR tools.
struct CompliancePart {
    CompliancePart();
    ~CompliancePart();

    BirProfileService& birProfiles() { return *birProfiles_; }
    // Runs the report pack's reports on worker threads, each with its own connection.
    ComplianceReportRunner& complianceReports() { return *complianceReports_; }
    InvoiceNumberService& invoiceNumbers() { return *invoiceNumbers_; }
    OfflineComplianceService& offlineCompliance() { return *offlineCompliance_; }

    std::unique_ptr<ComplianceConfigurationService> complianceService;
    std::unique_ptr<ComplianceConfigurationViewModel> complianceViewModel;
    std::unique_ptr<OfflineComplianceService> offlineCompliance_;
    std::unique_ptr<InvoiceNumberService> invoiceNumbers_;
    std::unique_ptr<BirProfileService> birProfiles_;
    std::unique_ptr<ComplianceReportRunner> complianceReports_;
    std::unique_ptr<EInvoiceDocumentService> eInvoiceDocuments;
    std::unique_ptr<EInvoiceExportQueue> eInvoiceExports;
    std::unique_ptr<InspectionModeService> inspectionMode;
};

}  // namespace qpos
