#pragma once

#include <memory>

#include "app/app_services.h"

namespace qpos {

// The compliance configuration, invoice numbering, the offline queue and the BIR tools.
struct CompliancePart {
    CompliancePart();
    ~CompliancePart();

    std::unique_ptr<ComplianceConfigurationService> complianceService;
    std::unique_ptr<ComplianceConfigurationViewModel> complianceViewModel;
    std::unique_ptr<OfflineComplianceService> offlineCompliance;
    std::unique_ptr<InvoiceNumberService> invoiceNumbers;
    std::unique_ptr<BirProfileService> birProfiles;
    std::unique_ptr<ComplianceReportRunner> complianceReports;
    std::unique_ptr<EInvoiceDocumentService> eInvoiceDocuments;
    std::unique_ptr<EInvoiceExportQueue> eInvoiceExports;
    std::unique_ptr<InspectionModeService> inspectionMode;
};

}  // namespace qpos
