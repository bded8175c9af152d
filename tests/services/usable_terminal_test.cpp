// The terminal checks of the inspection summaries and the command center
// take a terminal whose heartbeat made it "online" (or the offline rule
// "offline") for the working terminal it is.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "local_db/app_database.h"
#include "platform/in_memory_secret_store.h"
#include "repositories/expiry_repository.h"
#include "repositories/sale_stock_deduction.h"
#include "services/branch_terminal_service.h"
#include "services/compliance_command_center_service.h"
#include "services/inspection_mode_service.h"
#include "services/inspection_summary_service.h"
#include "services/module_branch_inventory_service.h"
#include "services/offline_compliance_service.h"
#include "services/role_permission_service.h"
#include "services/session_service.h"
#include "support/catalog_fixture.h"
#include "support/recording_audit_trail.h"
#include "support/table_rows.h"
#include "utils/clock.h"
#include "utils/credentials.h"

using namespace qpos;

namespace {

// One database with the summary service and the command center on it. The members depend on their
// order, since db refers into fresh and the services below take db, the clock, the user and the
// folder.
struct UsableTerminalRig {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 5))};
    test::RecordingAuditTrail recorded{db};
    test::FakePermissions user;
    QTemporaryDir folder;
    InspectionModeService mode{{.db = db,
                                .audit = recorded,
                                .signedIn = &user,
                                .clock = &clock,
                                .exportFolder = folder.path()}};
    // A second summary service beside the one inside mode, so both ways of reaching the summaries
    // can be checked against the same rows.
    InspectionSummaryService summary{db};
    ComplianceCommandCenterService center{db, clock};

    UsableTerminalRig() {
        user.grantAll();
        user.rights.insert(InspectionSummaryService::kPermission);
        summary.sessions();  // the schemas first
        // Removes whatever terminals the set-up left, so the rows a test adds are the ones that
        // decide. It has to follow the schema call, as the table must exist.
        db.execute("DELETE FROM terminals");
    }
    // The id doubles as name and code, which lets a test compare the displayed name with the id it
    // passed. Only the id, the status and the update time vary between rows; the branch is fixed
    // to MAIN.
    void terminal(const QString& id, const QString& status, const QString& updatedAt) {
        db.execute(
            "INSERT INTO terminals (id, name, code, branch_id, device_id, status, created_at, updated_at) "
            "VALUES (?, ?, ?, 'MAIN', ?, ?, 'x', ?)",
            {id, id, id, "device-" + id, status, updatedAt});
    }
};

// Returns the value of the first entry with this key. The marker text keeps a missing entry apart
// from an empty value and makes the failure message readable.
template <typename List>
QString itemOf(const List& list, const char* key) {
    for (const auto& [k, v] : list)
        if (k == QLatin1String(key)) return v;
    return "<absent>";
}

}  // namespace

TEST(UsableTerminal, ChecklistsTerminalInformationAndTheAssignmentAlert) {
    const struct {
        const char* status;
        bool usable;
    } cases[] = {{"active", true},   {"online", true},    {"offline", true},
                 {" Online ", true}, {"inactive", false}, {"disabled", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // A new rig for each status, so the terminals of one case cannot make the next one look
        // usable.
        UsableTerminalRig rig;
        rig.terminal("Counter", c.status, "2026-01-01T00:00:00.000");
        // Updated later, but never the one shown beside a working terminal.
        rig.terminal("Retired", "disabled", "2026-02-01T00:00:00.000");
        // A usable Counter completes the setup and is the one displayed. With Counter inactive or
        // disabled no working terminal remains, and the most recently updated row, Retired, is
        // shown instead.
        const QString setup = c.usable ? "Complete" : "Incomplete";
        const QString shown = c.usable ? "Counter" : "Retired";
        EXPECT_EQ(itemOf(rig.summary.complianceChecklist(), "Terminal Setup"), setup);
        EXPECT_EQ(itemOf(rig.mode.summaries().complianceChecklist(), "Terminal Setup"), setup);
        EXPECT_EQ(itemOf(rig.summary.terminalInformation(), "terminal"), shown);
        EXPECT_EQ(itemOf(rig.mode.summaries().terminalInformation(), "terminal"), shown);
        const CommandCenterSnapshot s = rig.center.snapshot();
        // The alert is the reverse of the checklist: it appears just when neither terminal is
        // usable.
        EXPECT_EQ(s.alerts.contains("Missing Terminal Assignment"), !c.usable);
        EXPECT_EQ(orderedValue(s.compliance, "terminal_registration").toString(), setup);
    }
}

// A normal start: this device registered in branch B, then its heartbeat
// turns the terminal "online". The module stock's current branch and a
// recipe sale both take B.
TEST(UsableTerminal, AfterTheHeartbeatTheSaleAndTheModuleStockUseTheTerminalsBranch) {
    // Wires the real session, terminal, inventory and sale services to one database, so that the
    // branch is found through the device id each of them asks the session for.
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    InMemorySecretStore secrets;
    SessionService session{secrets};
    test::RecordingAuditTrail audit{db};
    CredentialHasher hasher{1};
    RolePermissionService roles{db, audit, hasher};
    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 5))};
    // The network address is supplied by a lambda, so the result does not depend on the machine's
    // own network.
    BranchTerminalService terminals{
        {.db = db, .session = session, .audit = audit, .roles = roles, .clock = &clock, .networkAddress = [] {
             return QStringLiteral("192.0.2.10");
         }}};
    db.ensureBranchTerminalSchema();
    // Turns off the branches already there, leaving A and B as the active ones. A is added first,
    // so a service falling back to the first active branch could be told apart from one using the
    // terminal's B.
    db.execute("UPDATE branches SET status = 'inactive'");
    for (const char* id : {"A", "B"})
        db.execute(
            "INSERT INTO branches (id, name, code, status, created_at, updated_at) VALUES (?, ?, ?, 'active', 'x', "
            "'x')",
            {id, id, id});
    // Registering a terminal is an administrator's change.
    test::insertRow(db.instance(), "users",
                    {{"id", "u-admin"}, {"name", "Admin"}, {"username", "admin"}, {"password", "x"}, {"role", "admin"},
                     {"is_active", 1}, {"created_at", "2026"}, {"updated_at", "2026"}});
    // The id matches the row inserted above, which makes this actor a stored administrator.
    User admin;
    admin.id = admin.name = admin.username = QStringLiteral("u-admin");
    admin.role = QStringLiteral("admin");
    TerminalRegistrationOptions options;
    options.actor = admin;
    options.branchId = "B";
    // Registration ties this device to B; the heartbeat then needs that row to update.
    terminals.registerCurrentDevice(options);
    terminals.heartbeatCurrentDevice();
    const QString device = session.getOrCreateDeviceId();
    // The rest of the test means something only if the heartbeat really left "online" behind, so
    // it stops here otherwise.
    ASSERT_EQ(db.rawQuery("SELECT status FROM terminals WHERE device_id = ?", {device}).value(0)["status"], "online");

    ModuleBranchInventoryService stock{{.db = db, .deviceId = [&] { return session.getOrCreateDeviceId(); }}};
    EXPECT_EQ(stock.currentBranchId(), "B");

    // The latte does not track its own quantity; what the sale uses up is the ingredient from the
    // recipe below.
    test::insertRow(
        db.instance(), "products",
        {{"id", "latte"}, {"name", "Latte"}, {"stock_qty", 100}, {"is_coffee_item", 1}, {"track_stock_quantity", 0}});
    test::insertRow(db.instance(), "coffee_ingredients",
                    {{"id", "beans"}, {"name", "Beans"}, {"unit", "g"}, {"stock_qty", 100}, {"track_stock", 1}});
    // One latte takes 10 g of beans, the figure the final balance depends on.
    test::insertRow(db.instance(), "coffee_recipes",
                    {{"id", "r1"},
                     {"product_id", "latte"},
                     {"ingredient_id", "beans"},
                     {"quantity_per_unit", 10},
                     {"unit", "g"},
                     {"variant_name", ""}});
    // Splits the 100 g in stock evenly, so a deduction from either branch would be visible.
    stock.saveAssignments({{{"branch_id", "A"}, {"quantity", 50}}, {{"branch_id", "B"}, {"quantity", 50}}}, "beans",
                          QStringLiteral("coffee_ingredient"));
    ExpiryRepository expiry({.db = db, .clock = &clock});
    OfflineComplianceService offline({.db = db, .clock = &clock});
    db.ensureExpirySchema();
    db.ensureOfflineComplianceSchema();
    SaleStockDeduction deduction({.db = db,
                                  .expiry = expiry,
                                  .offline = offline,
                                  .deviceId = [&] { return session.getOrCreateDeviceId(); },
                                  .clock = &clock});
    // The deduction runs inside a transaction, and the balances are read after it has ended.
    db.transaction([&] {
        deduction.deductLine({.movementTime = "2026-03-04T09:05:00.000",
                              .reference = "SI-1",
                              .saleId = "s1",
                              .lineId = "l1",
                              .productId = "latte",
                              .productName = "Latte",
                              .quantity = 1,
                              .modules = {.coffeeShop = true}});
    });
    const auto balance = [&](const char* branch) {
        return db.instance()
            .scalar(
                "SELECT quantity FROM module_branch_inventory_balances WHERE branch_id = ? AND resource_id = "
                "'beans'",
                {branch})
            .toDouble();
    };
    // One latte at 10 g takes B from 50 to 40. A staying at 50 shows that the sale charged the
    // terminal's branch and no other.
    EXPECT_DOUBLE_EQ(balance("B"), 40);
    EXPECT_DOUBLE_EQ(balance("A"), 50);
}
