/*
 * Writes rows straight into the tables with the add helpers, so a test sets up stored data first
 * and then drives `repo` or `vm` over it. Both work on the one database in `fresh`, and `count`
 * and `number` read the outcome back from it by SQL. Branch stock passes from `repo` through
 * `stock` to `inventory`.
 */
#pragma once

#include <memory>

#include "local_db/app_database.h"
#include "repositories/laundry_repository.h"
#include "repositories/permission_checker.h"
#include "services/laundry_branch_stock_service.h"
#include "services/module_branch_inventory_service.h"
#include "support/recording_audit_trail.h"
#include "support/role_default_user.h"
#include "support/table_rows.h"
#include "support/temp_app_data.h"
#include "viewmodels/laundry_viewmodel.h"

namespace qpos::test {

// The laundry set-up of a shop on this terminal ("device-A"): the
// repository with the module branch stock and a recording audit trail, and
// the view model with Olive (owner) signed in. No branch, service or supply
// until a test adds them.
struct LaundrySetupFixture {
    using SetupUser = RoleDefaultUser;

    LaundrySetupFixture() {
        // The delete follows the schema repair, so branch rows present once the repair is done are
        // removed too.
        db.repairSchema();
        db.execute(QStringLiteral("DELETE FROM branches"));
    }

    void addBranch(const QString& id, const QString& name) {
        insertRow(db.instance(), QStringLiteral("branches"),
                  {{"id", id}, {"name", name}, {"code", id}, {"status", "active"}});
    }
    void addSupply(const QString& id, const QString& name, const QString& unit, double stock, double low = 0,
                   double cost = 0) {
        insertRow(db.instance(), QStringLiteral("laundry_supplies"),
                  {{"id", id},
                   {"name", name},
                   {"unit", unit},
                   {"stock_qty", stock},
                   {"low_stock_level", low},
                   {"cost_per_unit", cost}});
    }
    // The id joins type, supply and branch, so supply "soap" at branch "b1" gets
    // "laundry_supply:soap:b1". This leaves the `stock_qty` written by addSupply as it was.
    void addBalance(const QString& supply, const QString& branch, double quantity) {
        insertRow(db.instance(), QStringLiteral("module_branch_inventory_balances"),
                  {{"id", "laundry_supply:" + supply + ":" + branch},
                   {"branch_id", branch},
                   {"resource_type", "laundry_supply"},
                   {"resource_id", supply},
                   {"quantity", quantity},
                   {"is_active", 1}});
    }
    void addService(const QString& id, const QString& name, const QString& pricing, double price) {
        insertRow(db.instance(), QStringLiteral("laundry_services"),
                  {{"id", id}, {"name", name}, {"pricing_type", pricing}, {"price", price}});
    }
    int count(const QString& sql) { return db.instance().scalar(sql).toInt(); }
    double number(const QString& sql) { return db.instance().scalar(sql).toDouble(); }

    // Members are built in this order and destroyed in reverse; each takes references or pointers
    // to earlier ones, so moving one up would hand out an object not yet built.
    FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    // Read through the lambdas at each call, so a test that changes it changes the id used from
    // then on.
    QString device = QStringLiteral("device-A");
    ModuleBranchInventoryService inventory{{.db = db, .deviceId = [this] { return device; }}};
    LaundryBranchStockService stock{inventory};
    RecordingAuditTrail audit{db};
    SetupUser user;
    LaundryRepository repo{{.db = db, .deviceId = [this] { return device; }, .stock = &stock, .audit = &audit}};
    LaundryViewModel vm{repo, &user};
};

}  // namespace qpos::test
