#include <gtest/gtest.h>

#include "app/app_services.h"
#include "app/accounts_wiring.h"
#include "app/compliance_wiring.h"
#include "local_db/app_database.h"
#include "services/invoice_number_service.h"
#include "support/admin_app.h"
#include "viewmodels/auth_viewmodel.h"

using namespace qpos;

// The application's invoice numbering checks the signed-in user itself (it
// refuses every change without one): the administrator's series change passes
// and is logged in the administrator's name.
TEST(SettingsServicesWiring, InvoiceSeriesChangesGoByTheSignedInUser) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    AppServices& services = *admin.started.services;
    const auto user = services.accounts().auth().currentUser();
    ASSERT_TRUE(user.has_value());

    InvoiceNumberService::SeriesInput in;
    in.branchId = QStringLiteral("main-2");
    in.terminalId = QStringLiteral("2");
    in.prefix = QStringLiteral("or");
    in.status = QStringLiteral("active");
    const InvoiceSeries saved = services.compliance().invoiceNumbers().saveSeries(in);
    EXPECT_EQ(saved.branchId, "MAIN2");
    const auto log = services.database().rawQuery(
        QStringLiteral("SELECT user_id, user_name FROM invoice_series_logs WHERE series_id = ?"), {saved.id});
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.first().value(QStringLiteral("user_id")).toString(), user->id);
    EXPECT_EQ(log.first().value(QStringLiteral("user_name")).toString(), user->name);
}
