#include <gtest/gtest.h>

#include "services/app_refresh_controller.h"
#include "services/compliance_configuration_service.h"
#include "support/auth_fixture.h"
#include "support/qt_printers.h"
#include "utils/app_error.h"
#include "viewmodels/compliance_configuration_viewmodel.h"

using namespace qpos;
using test::countRows;

namespace {
struct ComplianceTest : ::testing::Test {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    AuditTrailService audit{db};
    ComplianceConfigurationService service{db, audit};
    void SetUp() override { test::ensureAuthTables(db); }
};
}  // namespace

TEST_F(ComplianceTest, FirstReadSeedsTheBusinessPreset) {
    const auto c = service.getConfiguration();
    EXPECT_EQ(c.complianceMode, "business_pos");
    EXPECT_EQ(c.storeType, "retail");
    QStringList on;
    for (auto it = c.features.cbegin(); it != c.features.cend(); ++it)
        if (it.value()) on << it.key();
    EXPECT_EQ(on.size(), 9);
    for (const char* off : {"vat_engine", "customer_tin", "terminal_registration"}) EXPECT_FALSE(c.featureEnabled(off));
    EXPECT_TRUE(c.managerPinRequired("void"));
    EXPECT_TRUE(c.managerPinRequired("refund"));
    EXPECT_FALSE(c.managerPinRequired("discount"));
    for (const QString& k : ComplianceConfiguration::visibilityKeys()) EXPECT_TRUE(c.visible(k));
    EXPECT_EQ(countRows(db, "compliance_settings"), 1);
    const auto audits = db.query("audit_logs");
    ASSERT_EQ(audits.size(), 1);
    EXPECT_EQ(audits.first().value("action").toString(), "COMPLIANCE_CONFIGURATION_CREATED");
    EXPECT_EQ(audits.first().value("module").toString(), "compliance");
    EXPECT_EQ(audits.first().value("before_value").toString(), "");
    EXPECT_EQ(audits.first().value("reason").toString(), "Central compliance configuration saved.");

    // A second read neither seeds nor audits again.
    EXPECT_EQ(service.getConfiguration().toMap(), c.toMap());
    EXPECT_EQ(countRows(db, "audit_logs"), 1);
}

TEST_F(ComplianceTest, SaveReplacesTheRowAndAuditsTheChange) {
    const auto c = service.getConfiguration();
    const auto stored = service.save(ComplianceConfiguration::preset("bir_ready", c));
    EXPECT_EQ(countRows(db, "compliance_settings"), 1);
    EXPECT_TRUE(service.getConfiguration().isBirReady());
    EXPECT_EQ(service.getConfiguration().createdAt, c.createdAt);
    const auto last = db.query("audit_logs", {}, {}, {}, "rowid DESC", 1).first();
    EXPECT_EQ(last.value("action").toString(), "COMPLIANCE_CONFIGURATION_CHANGED");
    EXPECT_TRUE(last.value("before_value").toString().contains("business_pos"));
    EXPECT_TRUE(last.value("after_value").toString().contains("bir_ready"));
    EXPECT_FALSE(stored.updatedAt.isEmpty());
}

TEST_F(ComplianceTest, AFailedAuditRollsTheSaveBack) {
    const auto c = service.getConfiguration();
    db.execute("CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_logs BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(service.save(ComplianceConfiguration::preset("basic_pos", c)), AppError);
    EXPECT_EQ(service.getConfiguration().complianceMode, "business_pos");
}

TEST_F(ComplianceTest, ViewModelAnswersTrueUntilLoadedAndReloadsPerRevision) {
    ComplianceConfigurationViewModel vm(service);
    AppRefreshController refresh;
    int notified = 0;
    QObject::connect(&vm, &ComplianceConfigurationViewModel::changed, [&] { ++notified; });
    EXPECT_TRUE(vm.featureEnabled("vat_engine"));
    EXPECT_TRUE(vm.visible("compliance_menu"));
    vm.refreshFromRevision(refresh);  // revision 0: the start already loads
    EXPECT_FALSE(vm.configuration().has_value());
    vm.load();
    EXPECT_EQ(notified, 2);
    EXPECT_FALSE(vm.featureEnabled("vat_engine"));
    EXPECT_EQ(vm.storeType(), "retail");

    auto cfg = *vm.configuration();
    vm.save(ComplianceConfiguration::preset("basic_pos", cfg, "laundry"));
    EXPECT_FALSE(vm.visible("compliance_menu"));
    EXPECT_EQ(vm.storeType(), "laundry");

    db.execute("UPDATE compliance_settings SET store_type = 'grocery'");
    vm.refreshFromRevision(refresh);
    EXPECT_EQ(vm.storeType(), "laundry");
    refresh.bump();
    vm.refreshFromRevision(refresh);
    EXPECT_EQ(vm.storeType(), "grocery");
}
