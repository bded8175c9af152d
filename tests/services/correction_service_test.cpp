#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "services/audit_trail_service.h"
#include "services/compliance_configuration_service.h"
#include "services/correction_service.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

class SwitchableCompliance : public ComplianceConfigurationService {
public:
    using ComplianceConfigurationService::ComplianceConfigurationService;
    ComplianceConfiguration getConfiguration() override {
        ComplianceConfiguration c;
        c.features.insert(QStringLiteral("void_control"), voidOn);
        c.features.insert(QStringLiteral("refund_control"), true);
        return c;
    }
    bool voidOn = true;
};

struct CorrectionFixture : ::testing::Test {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    AuditTrailService audit{db};
    SwitchableCompliance compliance{db, audit};
    CorrectionService service{CorrectionService::Dependencies{db, audit, compliance}};

    CorrectionFixture() {
        db.ensureCorrectionSchema();
        db.ensureOpenBillSchema();
    }
    TransactionBundle addSale(const QString& id, double total, bool locked = false) {
        PosTransaction t;
        t.id = id;
        t.invoiceNumber = "SI-" + id;
        t.cashierId = "u1";
        t.grandTotal = total;
        t.subtotal = total;
        t.createdAt = "2026-12-15T09:00:00.000";
        t.isLocked = locked;
        db.insert("transactions", t.toMap(), AppDatabase::Conflict::Abort);
        TransactionBundle b;
        b.transaction = t;
        return b;
    }
    QString status(const QString& id) {
        return db.rawQuery("SELECT status FROM transactions WHERE id = ?", {id}).first().value("status").toString();
    }
    static QString messageOf(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            return errorText(e);
        }
        return {};
    }
};

TEST_F(CorrectionFixture, RefundsMoveThroughPartialToFullAndRefuseBeyond) {
    const auto sale = addSale("s1", 100);
    service.refundSale(sale, {}, "Damaged", {}, 60, "u1", "Ana");
    EXPECT_EQ(status("s1"), "partially_refunded");
    EXPECT_EQ(messageOf([&] { service.refundSale(sale, {}, "Again", {}, 40.001, "u1", "Ana"); }),
              "Refund amount cannot exceed remaining sale amount.");
    const RefundRecord second = service.refundSale(sale, {}, "Rest", {}, 40, "u1", "Ana");
    EXPECT_TRUE(second.restoreStock);
    EXPECT_EQ(status("s1"), "refunded");
    EXPECT_EQ(messageOf([&] { service.refundSale(sale, {}, "Third", {}, 1, "u1", "Ana"); }),
              "Only completed paid sales can be corrected.");
    EXPECT_EQ(messageOf([&] { service.voidSale(sale, {}, "No", "u1", "Ana"); }),
              "A refunded transaction cannot be voided.");
}

TEST_F(CorrectionFixture, VoidReferenceSwitchAndZReadingLock) {
    const auto sale = addSale("s2", 50);
    const VoidRecord record = service.voidSale(sale, {}, "Wrong item", "u1", "Ana");
    EXPECT_TRUE(record.voidReference.startsWith("VOID-"));
    EXPECT_TRUE(record.voidReference.endsWith("-000001"));
    EXPECT_EQ(status("s2"), "voided");
    EXPECT_EQ(messageOf([&] { service.voidSale(sale, {}, "Again", "u1", "Ana"); }),
              "This transaction is already voided.");
    const auto locked = addSale("s3", 50, true);
    EXPECT_EQ(messageOf([&] { service.voidSale(locked, {}, "Late", "u1", "Ana"); }),
              "This transaction is locked by a Z-Reading.");
    compliance.voidOn = false;
    EXPECT_EQ(messageOf([&] { service.voidSale(addSale("s4", 10), {}, "Off", "u1", "Ana"); }),
              "Void control is disabled in Compliance Configuration.");
}

}  // namespace
