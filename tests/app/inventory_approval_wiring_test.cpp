/*
 * Builds the composed services on a test catalogue and drives the inventory view model through the
 * sign-in of a manager and then an administrator. The same view model is used throughout, so its
 * answer has to follow the stored configuration and the current user. Stock and approval log rows
 * show what each attempt did.
 */
#include <gtest/gtest.h>

#include "app/accounts_wiring.h"
#include "app/back_office_wiring.h"
#include "app/app_services.h"
#include "app/core_wiring.h"
#include "local_db/app_database.h"
#include "repositories/user_repository.h"
#include "services/compliance_configuration_service.h"
#include "support/auth_fixture.h"
#include "support/catalog_fixture.h"
#include "utils/app_error.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"

using namespace qpos;

// The composition root asks for a manager's PIN on a stock change exactly
// while the compliance configuration asks for the "inventory_adjustment"
// approval, and owners and administrators approve their own changes.
TEST(InventoryApprovalWiring, FollowsTheConfigurationAndTheSignedInRole) {
    test::CatalogFixture catalog;
    AppDatabase& db = catalog.db();
    const Product rice = catalog.insertProduct(Product{.id = "rice", .name = "Rice", .stockQty = 4});
    AppServices services(db);
    // Mara never signs in; her PIN 4321 is the one that approves Mia's change below.
    services.accounts().users().saveUserLocally(test::makeUser("Mara", "mara", "manager", "4321"),
                                                QStringLiteral("mara-pass"));
    services.accounts().users().saveUserLocally(test::makeUser("Sol", "sol", "admin"), QStringLiteral("sol-pass"));
    services.accounts().users().saveUserLocally(test::makeUser("Mia", "mia", "manager", "9999"),
                                                QStringLiteral("mia-pass"));

    InventoryViewModel& inventory = services.backOffice().inventoryViewModel();
    ASSERT_TRUE(services.accounts().auth().login("mia", "mia-pass"));
    EXPECT_FALSE(inventory.needsApproval());  // the preset asks for none

    // The preset row is stored by the first read; then the owner's switch.
    ComplianceConfigurationService(db, services.core().audit()).getConfiguration();
    db.execute("UPDATE compliance_settings SET manager_override_settings = ?",
               {QStringLiteral("{\"inventory_adjustment\": true}")});
    // Neither a new sign-in nor a new view model lies between the two answers, so the changed
    // setting has to take effect at once.
    EXPECT_TRUE(inventory.needsApproval());
    // 1111 belongs to none of the managers saved above. The refusal arrives as an error and leaves
    // a denied row in the approval log.
    EXPECT_EQ(test::errorOf([&] { inventory.applyStockChange(rice, "stock_in", 1, "count", {}, "1111"); }),
              "Manager approval failed. Check the PIN.");
    EXPECT_TRUE(inventory.applyStockChange(rice, "stock_in", 1, "count", {}, "4321"));
    EXPECT_EQ(catalog.count("approval_logs", "action = 'inventory_adjustment' AND status = 'approved'"), 1);
    EXPECT_EQ(catalog.count("approval_logs", "action = 'inventory_adjustment' AND status = 'denied'"), 1);

    services.accounts().auth().logout();
    ASSERT_TRUE(services.accounts().auth().login("sol", "sol-pass"));
    EXPECT_FALSE(inventory.needsApproval());
    // No PIN is passed: the administrator's own role is enough even though the setting is still
    // on.
    EXPECT_TRUE(inventory.applyStockChange(rice, "stock_in", 1, "count"));
    // 4 at the start, plus 1 approved by PIN and 1 by the administrator, makes 6; the refused
    // attempt would have made it 7.
    EXPECT_DOUBLE_EQ(catalog.productRow("rice").value("stock_qty").toDouble(), 6);
}
