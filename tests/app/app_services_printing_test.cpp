#include <gtest/gtest.h>

#include "app/app_services.h"
#include "app/counter_wiring.h"
#include "local_db/app_database.h"
#include "models/pos_transaction.h"
#include "services/reprint_control_service.h"
#include "services/sale_document_printer.h"
#include "support/catalog_fixture.h"
#include "viewmodels/reading_reprint_gate.h"

using namespace qpos;

// The print path of the composition root refuses before any dialog while
// nobody is signed in; reprint control starts from the stored defaults.
TEST(AppServicesPrinting, SalePrintingNeedsASignedInUser) {
    test::CatalogFixture catalog;
    AppServices services(catalog.db());
    PosTransaction sale;
    sale.id = "s-1";
    sale.invoiceNumber = "SI-1";
    sale.createdAt = "2025-03-04T10:00:00.000";
    catalog.db().insert("transactions", sale.toMap(), AppDatabase::Conflict::Abort);
    std::optional<PrintOutcome> answered;
    services.counter().saleDocuments().printSaleReceipt("s-1", [&](const PrintOutcome& o) { answered = o; });
    ASSERT_TRUE(answered.has_value());
    const PrintOutcome out = *answered;
    EXPECT_EQ(out.status, PrintOutcome::Status::refused);
    EXPECT_EQ(out.message, SaleDocumentPrinter::kSignInRequired);
    EXPECT_EQ(services.counter().reprintControl().settings().maximumReprints, 0);
    EXPECT_TRUE(services.counter().reprintControl().history({}, {}).isEmpty());
}

// Reading reprints go through reprint control too: nobody signed in is
// refused with the policy's own text, and nothing is recorded.
TEST(AppServicesPrinting, ReadingReprintsAreUnderReprintControl) {
    test::CatalogFixture catalog;
    AppServices services(catalog.db());
    const ReadingReprintRequest request{"x_reading", "x-1", "XR-2026-000001", "MAIN", "001", {}, {}};
    std::optional<ReadingReprintGate::Decision> decided;
    services.counter().readingReprintGate().authorise(request, [&](const ReadingReprintGate::Decision& d) { decided = d; });
    ASSERT_TRUE(decided.has_value());
    const ReadingReprintGate::Decision decision = *decided;
    EXPECT_FALSE(decision.allowed);
    EXPECT_FALSE(decision.refusal.isEmpty());
    services.counter().readingReprintGate().recordPrinted(request);
    EXPECT_TRUE(services.counter().reprintControl().history({}, {}).isEmpty());
}
