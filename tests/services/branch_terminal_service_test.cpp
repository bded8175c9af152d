/*
 * Checks how a device becomes a numbered terminal, how branches and terminals are listed, edited
 * and acted on, and who may do that. The fixture runs the service with a session, roles, a PIN
 * throttle and a sync queue over one fresh database, with a fake clock and a recording audit
 * trail. Tests mostly put rows straight into the tables, call the service and read the tables
 * back. One change can touch the terminal, its device binding, a status log, an audit entry and a
 * sync entry, so refused or failing changes are checked across several of these.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "local_db/app_database.h"
#include "platform/in_memory_secret_store.h"
#include "repositories/reading_repository.h"
#include "services/branch_terminal_service.h"
#include "services/failed_attempt_throttle.h"
#include "services/invoice_number_service.h"
#include "services/offline_compliance_service.h"
#include "services/privileged_pin_verifier.h"
#include "services/role_permission_service.h"
#include "services/session_service.h"
#include "support/recording_audit_trail.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"
#include "utils/credentials.h"

using namespace qpos;

namespace {

// Makes a user in memory only, with the id doubling as name and username. Checks that look the
// user up in the database will not find it; storedUser is for those.
User user(const QString& id, const QString& role) {
    User u;
    u.id = id;
    u.name = id;
    u.username = id;
    u.role = role;
    return u;
}

// Knows one owner PIN.
class OnePinVerifier : public PrivilegedPinVerifier {
public:
    std::optional<PrivilegedApprover> approverForPin(const QString& pin) override {
        if (pin != QLatin1String("4321")) return std::nullopt;
        return PrivilegedApprover{QStringLiteral("u-owner"), QStringLiteral("Olivia Owner"), QStringLiteral("owner")};
    }
    // Ignores the user id and the role list, so the same PIN approves here as in approverForPin.
    std::optional<PrivilegedApprover> approverForUserPin(const QString&, const QString& pin,
                                                         const QStringList&) override {
        return approverForPin(pin);
    }
};

// Members are constructed in declaration order and later ones take references or pointers to
// earlier ones. The service uses nearly all of them, so it has to stay below db, session, audit,
// roles, clock, pins, throttle and queue.
class BranchTerminalServiceTest : public ::testing::Test {
protected:
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    InMemorySecretStore secrets;
    SessionService session{secrets};
    test::RecordingAuditTrail audit{db};
    CredentialHasher hasher{1};
    RolePermissionService roles{db, audit, hasher};
    FakeClock clock;
    QString address = QStringLiteral("192.0.2.10");
    // Makes the address callback throw. The callback reads this flag at the time of the call, so a
    // test can switch it after the service is built.
    bool addressFails = false;
    OnePinVerifier pins;
    // Two failures lock for 30 seconds. Time comes from the fake clock, so a test ends the lock by
    // advancing it rather than by waiting.
    FailedAttemptThrottle throttle{[this] { return clock.nowDateTime(); }, 2, 30};
    OfflineComplianceService queue{OfflineComplianceService::Dependencies{.db = db, .uuid = {}, .clock = &clock}};
    BranchTerminalService service{BranchTerminalService::Dependencies{.db = db,
                                                                      .session = session,
                                                                      .audit = audit,
                                                                      .roles = roles,
                                                                      .clock = &clock,
                                                                      .uuid = {},
                                                                      .networkAddress =
                                                                          [this] {
                                                                              if (addressFails)
                                                                                  throw std::runtime_error(
                                                                                      "no interfaces");
                                                                              return address;
                                                                          },
                                                                      .pins = &pins,
                                                                      .throttle = &throttle,
                                                                      .syncQueue = &queue}};
    // An active administrator: may manage settings.
    User admin = storedUser("u-admin", "admin");

    QString deviceId() { return session.getOrCreateDeviceId(); }

    // Inserts the user and returns a matching object. The object does not carry the active flag,
    // so an inactive user can be told apart only by its stored row.
    User storedUser(const QString& id, const QString& role, bool active = true) {
        db.insert("users",
                  {{"id", id},
                   {"name", "Name " + id},
                   {"username", id},
                   {"password", "x"},
                   {"role", role},
                   {"is_active", active ? 1 : 0},
                   {"created_at", "2024"},
                   {"updated_at", "2024"}},
                  AppDatabase::Conflict::Abort);
        User u = user(id, role);
        u.name = "Name " + id;
        return u;
    }
    // Leaves the other options at their defaults. The default code is 001, as the registrations
    // below show, so a test of blank codes has to set the blank itself.
    TerminalRegistrationOptions byAdmin() {
        TerminalRegistrationOptions options;
        options.actor = admin;
        return options;
    }

    // Writes the row without going through the service, so no binding, status log, audit entry or
    // sync entry comes with it. An empty device stands for a terminal that no device holds.
    void insertTerminal(const QString& id, const QString& code, const QString& device,
                        const QString& status = QStringLiteral("active"), const QVariantMap& extra = {}) {
        db.ensureBranchTerminalSchema();
        QVariantMap row{{"id", id},
                        {"name", "Terminal " + code},
                        {"code", code},
                        {"branch_id", "MAIN"},
                        {"device_id", device},
                        {"status", status},
                        {"created_at", "2024-01-01T00:00:00.000"},
                        {"updated_at", "2024-01-01T00:00:00.000"}};
        // Inserting an existing key replaces its value, so extra can override the defaults above,
        // such as name or branch_id, as well as add columns.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) row.insert(it.key(), it.value());
        db.insert("terminals", row, AppDatabase::Conflict::Abort);
    }
    // Returns the first match. A missing row gives an empty map, whose values read as empty text.
    QVariantMap terminal(const QString& where, const QVariantList& args) {
        return db.rawQuery("SELECT * FROM terminals WHERE " + where, args).value(0);
    }
    // The query has to name its count column n, otherwise the result reads as 0.
    int count(const QString& sql, const QVariantList& args = {}) {
        return db.rawQuery(sql, args).value(0).value("n").toInt();
    }
};

}  // namespace

TEST_F(BranchTerminalServiceTest, StartUpOnANewDatabaseRegistersTerminal001WithTheDefaultSeries) {
    // Before any registration the answer already carries a status, so callers need no separate
    // check for a missing terminal.
    EXPECT_EQ(service.currentDeviceRegistration().value("terminal_status").toString(), "unregistered");
    service.ensureCurrentDeviceRegistration();

    const QVariantMap reg = service.currentDeviceRegistration();
    EXPECT_EQ(reg.value("terminal_code").toString(), "001");
    EXPECT_EQ(reg.value("terminal_name").toString(), "POS Device (001)");
    EXPECT_EQ(reg.value("branch_id").toString(), "MAIN");
    EXPECT_EQ(reg.value("branch_name").toString(), "Main Branch");
    // The series that is already there fits terminal 001, so the first device takes it over
    // instead of getting a new one.
    EXPECT_EQ(reg.value("invoice_series_id").toString(), "default-series");
    EXPECT_EQ(reg.value("terminal_status").toString(), "active");
    EXPECT_TRUE(reg.value("is_active").toBool());
    EXPECT_EQ(session.getDeviceName(), "POS Device (001)");

    const QVariantMap row = terminal("device_id = ?", {deviceId()});
    EXPECT_EQ(row.value("machine_id").toString(), BranchTerminalService::fingerprint(deviceId()));
    // A SHA-256 digest has 32 bytes, which makes 64 hexadecimal digits.
    EXPECT_EQ(row.value("machine_id").toString().size(), 64);
    EXPECT_EQ(row.value("ip_address").toString(), "192.0.2.10");
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM device_bindings WHERE device_id = ? AND terminal_id = ? AND status = "
                    "'active'",
                    {deviceId(), row.value("id")}),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM terminal_status_logs WHERE action = 'DEVICE_REGISTERED'"), 1);
    ASSERT_EQ(audit.calls.size(), 1);
    EXPECT_EQ(audit.calls[0].action, "TERMINAL_CREATED");
    EXPECT_EQ(audit.calls[0].module, "device_management");
    // Start-up has no acting user, so the audit entry names "System".
    EXPECT_EQ(audit.calls[0].options.userName, "System");

    // A device that has its row, in any status, is left alone.
    db.execute("UPDATE terminals SET status = 'disabled'");
    service.ensureCurrentDeviceRegistration();
    EXPECT_EQ(audit.calls.size(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM terminals"), 1);
}

TEST_F(BranchTerminalServiceTest, TheFingerprintIsTheSha256OfTheDeviceText) {
    // sha256 of "abc|windows|quorvel_pos"
    EXPECT_EQ(BranchTerminalService::fingerprint("abc"),
              "7def338f7fd80426e53c14b8445e94fe902df101bca1e2a989b813b1a7fb09a8");
}

// The search for a free code starts at T1 and goes up: with T1 to T3 taken the next one is T4, and
// with nothing taken it is T1.
TEST_F(BranchTerminalServiceTest, AnEmptyCodeTakesTheFirstFreeTCode) {
    struct Case {
        QStringList taken;
        QString expected;
    };
    const QList<Case> cases{{{"T1"}, "T2"}, {{"T1", "T2", "T3"}, "T4"}, {{}, "T1"}};
    for (const Case& c : cases) {
        // Both tables are emptied for each case. A device that still had its terminal from the
        // previous round would get that terminal's code back and the search would not run.
        db.execute("DELETE FROM terminals");
        db.execute("DELETE FROM device_bindings");
        for (const QString& code : c.taken) insertTerminal("t-" + code, code, "other-" + code);
        TerminalRegistrationOptions options = byAdmin();
        // Blanks count as no code at all.
        options.terminalCode = "  ";
        const QVariantMap reg = service.registerCurrentDevice(options);
        EXPECT_EQ(reg.value("terminal_code").toString(), c.expected) << c.taken.join(",").toStdString();
    }
}

TEST_F(BranchTerminalServiceTest, AnotherDevicesTerminalIsTakenOnlyOnceItWasReset) {
    // Two devices never number from one series: the code of a terminal that
    // another device may still work from is refused and nothing is written.
    for (const QString status : {"active", "online", "offline", "disabled", "inactive"}) {
        // Each status starts from a clean pair of tables, so the terminal that this device takes
        // over or fails to take over cannot affect the next round.
        db.execute("DELETE FROM terminals");
        db.execute("DELETE FROM device_bindings");
        insertTerminal("t-7", "T7", "other-device", status);
        db.insert("device_bindings",
                  {{"id", "b-other"},
                   {"terminal_id", "t-7"},
                   {"device_id", "other-device"},
                   {"machine_id", "m"},
                   {"hardware_fingerprint", "other-print"},
                   {"status", status == "inactive" ? "revoked" : "active"},
                   {"bound_at", "2024-01-01T00:00:00.000"}},
                  AppDatabase::Conflict::Abort);
        TerminalRegistrationOptions options = byAdmin();
        // The code is trimmed and upper-cased before the lookup, so " t7 " finds the terminal T7.
        options.terminalCode = " t7 ";
        // With no name given, a terminal that is taken over keeps the name it had, as checked
        // below.
        options.terminalName = "";
        // The recorded calls pile up over the loop, so the check compares with the count just
        // before this attempt.
        const qsizetype audits = audit.calls.size();
        if (status != "inactive") {
            try {
                service.registerCurrentDevice(options);
                // This failure is not fatal, so the remaining statuses are still tried.
                ADD_FAILURE() << "taken over from a " << status.toStdString() << " terminal";
            } catch (const AppError& e) {
                EXPECT_EQ(e.message(), BranchTerminalService::kHeldByAnotherDevice);
            }
            // The holder, the status, the number of terminals and the audit trail are all as
            // before, so the refusal came without a partial takeover.
            EXPECT_EQ(terminal("id = 't-7'", {}).value("device_id").toString(), "other-device");
            EXPECT_EQ(terminal("id = 't-7'", {}).value("status").toString(), status);
            EXPECT_EQ(count("SELECT COUNT(*) AS n FROM terminals"), 1);
            EXPECT_EQ(audit.calls.size(), audits);
            continue;
        }
        // Reset there (inactive, binding revoked): free for this device.
        const QVariantMap reg = service.registerCurrentDevice(options);
        // The existing row is reused under its own id; no second terminal with the code T7 is
        // made.
        EXPECT_EQ(reg.value("terminal_id").toString(), "t-7");
        EXPECT_EQ(reg.value("terminal_name").toString(), "Terminal T7");
        EXPECT_EQ(terminal("id = 't-7'", {}).value("device_id").toString(), deviceId());
        // The other device's binding row stays as it was.
        EXPECT_EQ(db.rawQuery("SELECT device_id FROM device_bindings WHERE id = 'b-other'").value(0).value("device_id"),
                  "other-device");
        // Taking over an existing row is logged as a reactivation, while a new row is logged as
        // created.
        EXPECT_EQ(audit.calls.last().action, "TERMINAL_REACTIVATED");
    }
}

TEST_F(BranchTerminalServiceTest, RegisteringTwiceReusesTheTerminalAndKeepsItsDates) {
    const QVariantMap first = service.registerCurrentDevice(byAdmin());
    const QVariantMap row = terminal("device_id = ?", {deviceId()});
    const QString boundAt = db.rawQuery("SELECT bound_at FROM device_bindings").value(0).value("bound_at").toString();
    // Time has to move, otherwise the new updated_at would equal the old one and the check below
    // could not tell a renewed row from an untouched one.
    clock.advance(std::chrono::hours(2));
    TerminalRegistrationOptions options = byAdmin();
    // The device already has terminal 001, so this code is not used, while the device type below
    // does reach the row.
    options.terminalCode = "009";
    options.deviceType = "kiosk";
    const QVariantMap second = service.registerCurrentDevice(options);

    EXPECT_EQ(second.value("terminal_id"), first.value("terminal_id"));
    EXPECT_EQ(second.value("terminal_code").toString(), "001");  // its own terminal comes first
    EXPECT_EQ(second.value("device_role").toString(), "kiosk");
    const QVariantMap after = terminal("device_id = ?", {deviceId()});
    EXPECT_EQ(after.value("created_at"), row.value("created_at"));
    EXPECT_NE(after.value("updated_at"), row.value("updated_at"));
    // The binding is renewed in place, which keeps one row and the date of the first binding.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM device_bindings"), 1);
    EXPECT_EQ(db.rawQuery("SELECT bound_at FROM device_bindings").value(0).value("bound_at").toString(), boundAt);
    EXPECT_EQ(audit.calls.last().action, "TERMINAL_REACTIVATED");
    ASSERT_TRUE(audit.calls.last().options.beforeValue.has_value());
}

TEST_F(BranchTerminalServiceTest, BranchesAreFoundByIdOrCodeAndMadeOrReactivated) {
    // A code that does not exist yet: the branch is made with the code as its id.
    TerminalRegistrationOptions options = byAdmin();
    options.branchId = " north ";
    // The text is trimmed and upper-cased first, so " north " becomes the code NORTH, which is
    // also the new id and the start of the name.
    EXPECT_EQ(service.registerCurrentDevice(options).value("branch_id").toString(), "NORTH");
    QVariantMap north = db.rawQuery("SELECT * FROM branches WHERE id = 'NORTH'").value(0);
    EXPECT_EQ(north.value("name").toString(), "NORTH Branch");
    EXPECT_EQ(north.value("code").toString(), "NORTH");

    // A branch chosen by its UUID id; an inactive one becomes active.
    db.insert("branches",
              {{"id", "6f1c2a7e-0000-4000-8000-000000000001"},
               {"name", "South"},
               {"code", "SOUTH"},
               {"status", "inactive"},
               {"created_at", "2024"},
               {"updated_at", "2024"}},
              AppDatabase::Conflict::Abort);
    // This id contains lower-case letters, so it must not be changed by the upper-casing that
    // branch codes get.
    options.branchId = "6f1c2a7e-0000-4000-8000-000000000001";
    // It is the same device as above, so its one terminal moves from NORTH to this branch.
    const QVariantMap reg = service.registerCurrentDevice(options);
    EXPECT_EQ(reg.value("branch_id").toString(), "6f1c2a7e-0000-4000-8000-000000000001");
    EXPECT_EQ(reg.value("branch_name").toString(), "South");
    EXPECT_EQ(db.rawQuery("SELECT status FROM branches WHERE code = 'SOUTH'").value(0).value("status").toString(),
              "active");
}

TEST_F(BranchTerminalServiceTest, ANewSeriesForATakenCodeGetsTheNextSuffix) {
    // The default series (terminal_id "001") is held by another terminal.
    insertTerminal("t-9", "T9", "other-device", "active", {{"assigned_invoice_series_id", "default-series"}});
    // The start-up step registers without an acting user: the series is made by "system".
    service.ensureCurrentDeviceRegistration();
    const QVariantMap reg = service.currentDeviceRegistration();
    const QString series = reg.value("invoice_series_id").toString();
    // Two terminals on one series would draw their invoice numbers from the same counter.
    ASSERT_NE(series, "default-series");
    const QVariantMap row = db.rawQuery("SELECT * FROM invoice_series WHERE id = ?", {series}).value(0);
    // The default series already uses "001" in this branch, so the suffix 2 is appended to the
    // code: "001" and "2" give "0012".
    EXPECT_EQ(row.value("terminal_id").toString(), "0012");
    EXPECT_EQ(row.value("branch_id").toString(), "MAIN");
    EXPECT_EQ(row.value("created_by").toString(), "system");
    // Numbers are padded to seven digits, as in 0000001.
    EXPECT_EQ(row.value("number_padding").toInt(), 7);
}

TEST_F(BranchTerminalServiceTest, RefusalsWriteNothingAndAFailingAddressListingIsEmpty) {
    TerminalRegistrationOptions options = byAdmin();
    // The type is wrong and the branch is new. The count below shows that the unknown type is
    // refused without leaving the branch EAST behind.
    options.deviceType = "toaster";
    options.branchId = "EAST";
    try {
        service.registerCurrentDevice(options);
        FAIL() << "no refusal";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Unsupported device type.");
    }
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM branches WHERE id = 'EAST'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM terminals"), 0);

    // A failing address lookup must not stop the registration; the terminal is stored with an
    // empty address.
    addressFails = true;
    service.registerCurrentDevice(byAdmin());
    EXPECT_EQ(terminal("device_id = ?", {deviceId()}).value("ip_address").toString(), "");
}

TEST_F(BranchTerminalServiceTest, RepairSkipsDisabledTerminalsAndRenewsThisDevicesOwnBinding) {
    // Comes first by code but is disabled, so repair has to pass it over and go on to 002.
    insertTerminal("t-001", "001", "", "disabled");
    // Reset on the other device ("inactive"): free to take.
    insertTerminal("t-002", "002", "gone-device", "inactive", {{"branch_id", "OLD"}, {"name", "Back Counter"}});
    // This device was bound before; the target still carries the other device's binding.
    db.insert("device_bindings",
              {{"id", "b-gone"},
               {"terminal_id", "t-002"},
               {"device_id", "gone-device"},
               {"hardware_fingerprint", "gone-print"},
               {"bound_at", "2024-01-01T00:00:00.000"}},
              AppDatabase::Conflict::Abort);
    // An earlier, revoked binding of this device to a terminal that is not in the table. Repair
    // has to renew this row and point it at the terminal it picks.
    db.insert("device_bindings",
              {{"id", "b-mine"},
               {"terminal_id", "t-old"},
               {"device_id", deviceId()},
               {"hardware_fingerprint", BranchTerminalService::fingerprint(deviceId())},
               {"status", "revoked"},
               {"bound_at", "2023-05-05T00:00:00.000"},
               {"revoked_at", "2024-02-02T00:00:00.000"}},
              AppDatabase::Conflict::Abort);

    EXPECT_TRUE(service.repairTerminalRegistration(admin));
    const QVariantMap row = terminal("id = 't-002'", {});
    EXPECT_EQ(row.value("device_id").toString(), deviceId());
    // The terminal was stored under branch OLD; repair moves it to MAIN.
    EXPECT_EQ(row.value("branch_id").toString(), "MAIN");
    EXPECT_EQ(row.value("status").toString(), "active");
    // Marks the row as last written by a repair.
    EXPECT_EQ(row.value("module_version").toString(), "terminal-repair");
    EXPECT_EQ(row.value("assigned_invoice_series_id").toString(), "default-series");
    EXPECT_EQ(terminal("id = 't-001'", {}).value("status").toString(), "disabled");
    const QVariantMap mine = db.rawQuery("SELECT * FROM device_bindings WHERE id = 'b-mine'").value(0);
    EXPECT_EQ(mine.value("terminal_id").toString(), "t-002");
    EXPECT_EQ(mine.value("status").toString(), "active");
    // The first binding date survives the renewal, while the revocation date is cleared along with
    // the status.
    EXPECT_EQ(mine.value("bound_at").toString(), "2023-05-05T00:00:00.000");
    EXPECT_EQ(mine.value("revoked_at").toString(), "");
    EXPECT_EQ(db.rawQuery("SELECT device_id FROM device_bindings WHERE id = 'b-gone'").value(0).value("device_id"),
              "gone-device");
    // The session takes over the name of the terminal that was picked, here "Back Counter".
    EXPECT_EQ(session.getDeviceName(), "Back Counter");
    EXPECT_EQ(audit.calls.last().action, "TERMINAL_REPAIRED");
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM terminal_status_logs WHERE action = 'TERMINAL_REPAIRED'"), 1);
}

TEST_F(BranchTerminalServiceTest, WhoMaySignInOnThisTerminal) {
    const User cashier = user("u-cash", "Cashier");
    EXPECT_TRUE(service.currentTerminalAllows(cashier));  // no terminal row

    db.ensureRolePermissionSchema();
    // Ties this user to the branch NORTH. The terminals below are in MAIN, so the last case is
    // refused by branch alone.
    db.insert("user_access_scopes",
              {{"user_id", "u-elsewhere"},
               {"branch_mode", "assigned"},
               {"assigned_branch_id", "NORTH"},
               {"updated_at", "2024"}},
              AppDatabase::Conflict::Abort);
    struct Case {
        QString status, cashierId, role;
        User user;
        bool allowed;
    };
    // The terminal has to be active or online. An assigned cashier must match by id and an
    // assigned role by name, where case and surrounding blanks do not count: " Cashier " and
    // "cashier" are the same role. Empty assignments restrict nobody.
    const QList<Case> cases{
        {"active", "", "", cashier, true},
        {"online", "", "", user("u-admin", "admin"), true},
        {"disabled", "", "", cashier, false},
        {"inactive", "", "", cashier, false},
        {"active", "u-other", "", cashier, false},
        {"active", "u-cash", "", cashier, true},
        {"active", "", " Cashier ", cashier, true},
        {"active", "", "Cashier", user("u-cash2", "cashier"), true},
        {"active", "", "Cashier", user("u-mgr", "Manager"), false},
        {"active", "", "", user("u-elsewhere", "cashier"), false},
    };
    for (const Case& c : cases) {
        // A device is matched by its id, so the terminal of the previous case has to go before the
        // next one is inserted.
        db.execute("DELETE FROM terminals");
        insertTerminal("t-1", "001", deviceId(), c.status,
                       {{"assigned_cashier_id", c.cashierId}, {"assigned_role", c.role}});
        EXPECT_EQ(service.currentTerminalAllows(c.user), c.allowed)
            << c.status.toStdString() << "/" << c.cashierId.toStdString() << "/" << c.role.toStdString() << "/"
            << c.user.id.toStdString();
    }
}

TEST_F(BranchTerminalServiceTest, TheModuleListComesOnlyFromAJsonArray) {
    EXPECT_TRUE(service.currentTerminalModules().isEmpty());
    // An object, broken text and an empty string give the same empty list as an empty array, so
    // the caller cannot tell these apart.
    const QList<std::pair<QString, QStringList>> cases{
        {R"(["pos","reports"])", {"pos", "reports"}}, {"[]", {}}, {R"({"pos":true})", {}}, {"not json", {}}, {"", {}},
    };
    for (const auto& [json, expected] : cases) {
        db.execute("DELETE FROM terminals");
        insertTerminal("t-1", "001", deviceId(), "active", {{"assigned_modules_json", json}});
        EXPECT_EQ(service.currentTerminalModules(), expected) << json.toStdString();
    }
}

TEST_F(BranchTerminalServiceTest, TheHeartbeatMarksOnlyAUsableTerminalOnline) {
    service.heartbeatCurrentDevice();  // no terminal: nothing to change
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM terminals"), 0);
    // Active and offline terminals come online. A disabled or inactive one keeps its status, so a
    // device that is still running cannot undo a manager's decision.
    const QList<std::pair<QString, QString>> cases{
        {"active", "online"}, {"offline", "online"}, {"disabled", "disabled"}, {"inactive", "inactive"}};
    for (const auto& [before, after] : cases) {
        db.execute("DELETE FROM terminals");
        insertTerminal("t-1", "001", deviceId(), before);
        service.heartbeatCurrentDevice();
        const QVariantMap row = terminal("id = 't-1'", {});
        EXPECT_EQ(row.value("status").toString(), after) << before.toStdString();
        // Both sides are booleans: last_seen_at stays empty exactly in the cases that did not go
        // online.
        EXPECT_EQ(row.value("last_seen_at").toString().isEmpty(), after != "online");
        // A plain heartbeat does not count as a sync.
        EXPECT_EQ(row.value("last_sync_at").toString(), "");
    }
    // The last case left the terminal inactive, and a heartbeat would pass that over.
    db.execute("UPDATE terminals SET status = 'active'");
    // With true the heartbeat also stamps the sync time, taken from the fake clock.
    service.heartbeatCurrentDevice(true);
    EXPECT_EQ(terminal("id = 't-1'", {}).value("last_sync_at").toString(), clock.now().toIso());
}

TEST_F(BranchTerminalServiceTest, TheOfflineRuleTurnsTerminalsNotSeenFor300SecondsOffline) {
    // Gives a time s seconds in the past, written by the same toIso call that the expected values
    // use.
    const auto ago = [this](int s) { return clock.now().addSecs(-s).toIso(); };
    insertTerminal("t-299", "A", "d1", "online", {{"last_seen_at", ago(299)}});
    insertTerminal("t-301", "B", "d2", "online", {{"last_seen_at", ago(301)}});
    // With no time of last contact there is no age to compare, so this terminal stays online.
    insertTerminal("t-never", "C", "d3", "online", {{"last_seen_at", ""}});
    // Long past the limit, but the rule does not touch a disabled terminal, so the disabling is
    // not lost.
    insertTerminal("t-off", "D", "d4", "disabled", {{"last_seen_at", ago(5000)}});
    service.refreshOfflineStatuses();
    EXPECT_EQ(terminal("id = 't-299'", {}).value("status").toString(), "online");
    const QVariantMap late = terminal("id = 't-301'", {});
    EXPECT_EQ(late.value("status").toString(), "offline");
    // The change of status also renews updated_at.
    EXPECT_EQ(late.value("updated_at").toString(), clock.now().toIso());
    EXPECT_EQ(terminal("id = 't-never'", {}).value("status").toString(), "online");
    EXPECT_EQ(terminal("id = 't-off'", {}).value("status").toString(), "disabled");
}

// ---------------------------------------------------------------- safety checks

namespace {

// Returns an empty string when run completes, so comparing with "" asserts success and a non-empty
// result asserts a refusal. Other exception types pass through and fail the test.
QString refusal(const std::function<void()>& run) {
    try {
        run();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

}  // namespace

TEST_F(BranchTerminalServiceTest, EveryChangeNeedsAnActiveUserWhoMayManageSettings) {
    insertTerminal("t-1", "001", "other-device", "active");
    const std::optional<User> nobody;
    const User cashier = storedUser("u-cashier", "cashier");
    // Has the admin role but is stored as inactive, so the role alone is not enough.
    const User formerAdmin = storedUser("u-former", "admin", false);
    const User unknown = user("u-ghost", "owner");  // not a stored user: its role proves nothing
    // Each entry takes the acting user and makes one change, so every actor can be tried against
    // every change. The check at the end picks the disabling action by its index 2, so the order
    // of this list matters.
    const QList<std::pair<const char*, std::function<void(const std::optional<User>&)>>> changes{
        {"saveBranch",
         [this](const std::optional<User>& a) {
             BranchInput b;
             b.name = "North";
             b.code = "N";
             service.saveBranch(a, b);
         }},
        {"saveTerminal",
         [this](const std::optional<User>& a) {
             TerminalInput t;
             t.name = "Front";
             t.code = "T5";
             t.branchId = "MAIN";
             service.saveTerminal(a, t);
         }},
        {"terminalAction",
         [this](const std::optional<User>& a) { service.terminalAction("t-1", "disable_device", a); }},
        {"registerCurrentDevice",
         [this](const std::optional<User>& a) {
             TerminalRegistrationOptions o;
             o.actor = a;
             o.terminalCode = "T9";
             service.registerCurrentDevice(o);
         }},
        {"repairTerminalRegistration", [this](const std::optional<User>& a) { service.repairTerminalRegistration(a); }},
    };
    for (const auto& [name, change] : changes)
        for (const std::optional<User>& actor :
             {nobody, std::optional<User>(cashier), std::optional<User>(formerAdmin), std::optional<User>(unknown)}) {
            EXPECT_EQ(refusal([&] { change(actor); }), BranchTerminalService::kRefused)
                << name << " by " << (actor ? actor->id.toStdString() : "nobody");
            // The expected counts are the starting state: the one terminal inserted above and the
            // one branch that a new database has.
            EXPECT_EQ(count("SELECT COUNT(*) AS n FROM terminals"), 1) << name;
            EXPECT_EQ(terminal("id = 't-1'", {}).value("status").toString(), "active") << name;
            EXPECT_EQ(count("SELECT COUNT(*) AS n FROM branches"), 1) << name;
            EXPECT_EQ(count("SELECT COUNT(*) AS n FROM terminal_status_logs"), 0) << name;
            // These refusals leave no audit entry either, unlike a wrong PIN at checkout.
            EXPECT_TRUE(audit.calls.isEmpty()) << name;
        }
    // A settings manager's change goes through.
    EXPECT_EQ(refusal([&] { changes[2].second(admin); }), "");
    EXPECT_EQ(terminal("id = 't-1'", {}).value("status").toString(), "disabled");
}

TEST_F(BranchTerminalServiceTest, TheRegistrationAtCheckoutIsApprovedByAThrottledOwnerPin) {
    TerminalRegistrationOptions options;
    // A cashier may not register a terminal alone, so the owner PIN has to supply the right.
    options.actor = storedUser("u-cashier", "cashier");
    struct Case {
        QString pin, expected;
    };
    // The blank PIN is turned away without counting as a failure. The two wrong ones reach the
    // throttle's limit of two, which locks it for the next attempt.
    const QList<Case> refused{{"  ", BranchTerminalService::kPinRequired},
                              {"1111", BranchTerminalService::kInvalidPin},
                              {"2222", BranchTerminalService::kInvalidPin}};
    for (const Case& c : refused)
        EXPECT_EQ(refusal([&] { service.registerCurrentDeviceWithPin(options, c.pin); }), c.expected)
            << c.pin.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM terminals"), 0);
    ASSERT_EQ(audit.calls.size(), 2);  // one denied entry per wrong PIN
    EXPECT_EQ(audit.calls[0].action, "TERMINAL_REGISTRATION_DENIED");
    EXPECT_TRUE(audit.calls[0].options.securityEvent);
    // Two failures lock: even the right PIN is not looked at.
    EXPECT_EQ(refusal([&] { service.registerCurrentDeviceWithPin(options, "4321"); }), throttle.lockMessage());
    // One second more than the 30-second lock, so the next attempt is let through.
    clock.advance(std::chrono::seconds(31));
    const QVariantMap reg = service.registerCurrentDeviceWithPin(options, "4321");
    EXPECT_TRUE(reg.value("is_active").toBool());
    EXPECT_EQ(audit.calls.last().action, "TERMINAL_CREATED");
    // The cashier stays the acting user of the entry, and the approving owner is recorded in the
    // after value.
    EXPECT_EQ(audit.calls.last().options.userId, "u-cashier");
    EXPECT_EQ(audit.calls.last().options.afterValue->value("approved_by_id").toString(), "u-owner");
    // A right PIN clears the count, so earlier mistakes do not add up with later ones.
    EXPECT_EQ(throttle.failures(), 0);
}

TEST_F(BranchTerminalServiceTest, TheRegistrationAtCheckoutNeverReactivatesADisabledTerminal) {
    // Terminal 001 belongs to this device, so the registration finds it first; an approval by PIN
    // is not enough to undo the disabling.
    insertTerminal("t-1", "001", deviceId(), "disabled");
    TerminalRegistrationOptions options;
    options.actor = storedUser("u-cashier", "cashier");
    EXPECT_EQ(refusal([&] { service.registerCurrentDeviceWithPin(options, "4321"); }),
              BranchTerminalService::kDisabledTerminal);
    EXPECT_EQ(terminal("id = 't-1'", {}).value("status").toString(), "disabled");
    // A disabled terminal without a device, asked for by its code: refused as well.
    db.execute("UPDATE terminals SET device_id = ''");
    // No terminal names this device any more, so the row is now found through the default code
    // 001.
    EXPECT_EQ(refusal([&] { service.registerCurrentDeviceWithPin(options, "4321"); }),
              BranchTerminalService::kDisabledTerminal);
    // A settings manager may reactivate it.
    EXPECT_TRUE(service.registerCurrentDevice(byAdmin()).value("is_active").toBool());
    // The settings manager's registration brought back the same row.
    EXPECT_EQ(terminal("id = 't-1'", {}).value("status").toString(), "active");
}

// ---------------------------------------------------------------- registration faults

TEST_F(BranchTerminalServiceTest, RegistrationAndRepairKeepAMachineIdTheUserEntered) {
    const QString print = BranchTerminalService::fingerprint(deviceId());
    struct Case {
        QString stored, expected;
    };
    // A machine id that was typed in is kept, while an empty or blank one is filled with the
    // fingerprint. The hardware_fingerprint column gets the fingerprint in every case.
    const QList<Case> cases{{"MIN-12345", "MIN-12345"}, {"", print}, {"  ", print}};
    // Registration and repair write the same column, so each stored value goes through both.
    for (const bool viaRepair : {false, true})
        for (const Case& c : cases) {
            db.execute("DELETE FROM terminals");
            insertTerminal("t-1", "001", deviceId(), "active", {{"machine_id", c.stored}});
            if (viaRepair)
                service.repairTerminalRegistration(admin);
            else
                service.registerCurrentDevice(byAdmin());
            const QVariantMap row = terminal("id = 't-1'", {});
            EXPECT_EQ(row.value("machine_id").toString(), c.expected) << viaRepair << c.stored.toStdString();
            EXPECT_EQ(row.value("hardware_fingerprint").toString(), print);
        }
}

TEST_F(BranchTerminalServiceTest, RepairBindsOnlyAFreeTerminalOrThisDevicesOwn) {
    // "001" is another device's; "002" is free; this device's own is disabled.
    insertTerminal("t-own", "000", deviceId(), "disabled");
    // Would be picked first by its code, but it is held by another device and so is not free.
    insertTerminal("t-001", "001", "other-device", "online");
    // Offline but held by no device, so it can be bound.
    insertTerminal("t-002", "002", "", "offline");
    EXPECT_TRUE(service.repairTerminalRegistration(admin));
    EXPECT_EQ(terminal("id = 't-002'", {}).value("device_id").toString(), deviceId());
    EXPECT_EQ(terminal("id = 't-001'", {}).value("device_id").toString(), "other-device");
    // The disabled terminal lets go of this device: one device, one terminal.
    EXPECT_EQ(terminal("id = 't-own'", {}).value("device_id").toString(), "");
    EXPECT_EQ(terminal("id = 't-own'", {}).value("status").toString(), "disabled");
    // With the old link cleared, the lookup by device can find only one terminal.
    EXPECT_EQ(service.currentDeviceRegistration().value("terminal_id").toString(), "t-002");

    // With nothing free, a new terminal is made, never another device's.
    db.execute("DELETE FROM terminals WHERE id IN ('t-002', 't-own')");
    // The old binding points at a terminal that was just deleted, so the device starts over
    // without one.
    db.execute("DELETE FROM device_bindings");
    EXPECT_TRUE(service.repairTerminalRegistration(admin));
    const QVariantMap reg = service.currentDeviceRegistration();
    // Code 001 is taken by the other device, so the new terminal gets the first free T code.
    EXPECT_EQ(reg.value("terminal_code").toString(), "T1");
    EXPECT_EQ(terminal("id = 't-001'", {}).value("device_id").toString(), "other-device");
    EXPECT_NE(reg.value("invoice_series_id").toString(),
              terminal("id = 't-001'", {}).value("assigned_invoice_series_id"));
}

TEST_F(BranchTerminalServiceTest, AFailingAuditEntryTakesTheWholeRegistrationBack) {
    // Makes the recording audit trail fail, so the change is interrupted at its audit entry.
    audit.fail = true;
    TerminalRegistrationOptions options = byAdmin();
    // The branch does not exist yet, so the registration has to create it as well; the count below
    // shows that this is undone too.
    options.branchId = "EAST";
    EXPECT_FALSE(refusal([&] { service.registerCurrentDevice(options); }).isEmpty());
    EXPECT_FALSE(refusal([&] { service.repairTerminalRegistration(admin); }).isEmpty());
    // The sync queue is part of the check: an entry left there would report a terminal that does
    // not exist.
    for (const char* table : {"terminals", "device_bindings", "terminal_status_logs", "offline_transactions"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(QLatin1String(table))), 0) << table;
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM branches WHERE id = 'EAST'"), 0);
    // The default series does not come from a registration, so it is left out of the count.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM invoice_series WHERE id <> 'default-series'"), 0);
}

TEST_F(BranchTerminalServiceTest, EveryTerminalChangedHereIsQueuedForSync) {
    // Fetches the queue entries of one terminal, so the tests can check both their number and
    // their content.
    const auto queued = [this](const QString& id) {
        return db.rawQuery(
            "SELECT status, payload FROM offline_transactions WHERE source_table = 'terminals' AND "
            "source_id = ? AND record_type = 'terminal'",
            {id});
    };
    const QString mine = service.registerCurrentDevice(byAdmin()).value("terminal_id").toString();
    ASSERT_EQ(queued(mine).size(), 1);
    EXPECT_EQ(queued(mine).value(0).value("status").toString(), "pending");

    // Once sent, a later local change is pending again with the new row.
    db.execute("UPDATE offline_transactions SET status = 'synced'");
    service.terminalAction(mine, "disable_device", admin);
    // There is still one entry per terminal: the sent one is set back to pending and gets the new
    // row as payload.
    ASSERT_EQ(queued(mine).size(), 1);
    EXPECT_EQ(queued(mine).value(0).value("status").toString(), "pending");
    // The quotes make sure that the status value itself is found, not part of another word.
    EXPECT_TRUE(queued(mine).value(0).value("payload").toString().contains("\"disabled\""));

    TerminalInput input;
    input.name = "Back";
    input.code = "T2";
    input.branchId = "MAIN";
    service.saveTerminal(admin, input);
    const QString back = terminal("code = 'T2'", {}).value("id").toString();
    // A terminal made in the editor is queued like a registered one, although no device holds it
    // yet.
    EXPECT_EQ(queued(back).size(), 1);
    // An action that changes no status queues nothing new.
    db.execute("UPDATE offline_transactions SET status = 'synced'");
    service.terminalAction(back, "force_logout", admin);
    EXPECT_EQ(queued(back).value(0).value("status").toString(), "synced");
}

// ---------------------------------------------------------------- listings

TEST_F(BranchTerminalServiceTest, TheTerminalListingRunsTheOfflineRuleAndOrdersByStatusThenName) {
    const auto ago = [this](int s) { return clock.now().addSecs(-s).toIso(); };
    insertTerminal("t-299", "A", "d1", "online", {{"name", "Zeta"}, {"last_seen_at", ago(299)}});
    // Stored as online but two seconds older than t-299, which puts it past the limit when the
    // listing applies the offline rule.
    insertTerminal("t-301", "B", "d2", "online", {{"name", "Alpha"}, {"last_seen_at", ago(301)}});
    insertTerminal("t-never", "C", "d3", "online", {{"name", "Beta"}, {"last_seen_at", ""}});
    insertTerminal("t-dis", "D", "d4", "disabled", {{"name", "Omega"}});
    // Points at a branch that does not exist; the terminal still has to be listed.
    insertTerminal("t-act2", "E", "d5", "active", {{"name", "Mu"}, {"branch_id", "GONE"}});
    insertTerminal("t-act1", "F", "d6", "active",
                   {{"name", "Kappa"}, {"assigned_invoice_series_id", "default-series"}});
    insertTerminal("t-ina", "G", "", "inactive", {{"name", "Gamma"}});
    // The listing shows the prefix and number of the assigned series, so default-series has to be
    // there first.
    db.ensureInvoiceSeriesSchema();

    const QList<QVariantMap> rows = service.terminals();
    QStringList order;
    for (const QVariantMap& r : rows) order << r.value("id").toString();
    // Statuses sort as text: active, disabled, inactive, offline, online. Names decide within a
    // status, so Kappa precedes Mu and Beta precedes Zeta. t-301 stands before the online ones
    // because it was turned offline before the sorting.
    EXPECT_EQ(order, QStringList({"t-act1", "t-act2", "t-dis", "t-ina", "t-301", "t-never", "t-299"}));
    // Index 4 is t-301, the one terminal that the offline rule changed.
    const QVariantMap late = rows.at(4);
    EXPECT_EQ(late.value("status").toString(), "offline");
    EXPECT_EQ(late.value("updated_at").toString(), clock.now().toIso());
    EXPECT_EQ(rows.at(0).value("branch_name").toString(), "Main Branch");
    EXPECT_EQ(rows.at(0).value("branch_code").toString(), "MAIN");
    EXPECT_EQ(rows.at(0).value("series_prefix").toString(), "SI");
    EXPECT_EQ(rows.at(0).value("series_current_number").toInt(), 0);
    EXPECT_TRUE(rows.at(1).value("branch_name").isNull());  // a missing branch
    EXPECT_TRUE(rows.at(1).value("series_prefix").isNull());
}

TEST_F(BranchTerminalServiceTest, BranchAndSeriesListingsHaveTheirOrder) {
    db.insert("branches",
              {{"id", "b-1"},
               {"name", "Aurora"},
               {"code", "AUR"},
               {"status", "inactive"},
               {"created_at", "x"},
               {"updated_at", "x"}},
              AppDatabase::Conflict::Abort);
    db.insert("branches",
              {{"id", "b-2"},
               {"name", "Baguio"},
               {"code", "BAG"},
               {"status", "active"},
               {"created_at", "x"},
               {"updated_at", "x"}},
              AppDatabase::Conflict::Abort);
    QStringList names;
    for (const QVariantMap& b : service.branches()) names << b.value("name").toString();
    // Active branches come first and names decide after that, so Aurora is last in spite of its
    // initial.
    EXPECT_EQ(names, QStringList({"Baguio", "Main Branch", "Aurora"}));

    db.ensureInvoiceSeriesSchema();
    db.execute(
        "INSERT INTO invoice_series (id, branch_id, terminal_id, status, created_by, updated_by, created_at, "
        "updated_at) VALUES ('s-old', 'MAIN', '000', 'inactive', 's', 's', 'x', 'x'), "
        "('s-b2', 'b-2', '001', 'active', 's', 's', 'x', 'x'), "
        "('s-main2', 'MAIN', '002', 'active', 's', 's', 'x', 'x')");
    // Active series come first, then the branch id and the series' terminal id decide. The series
    // s-old has the lowest terminal id, 000, but is inactive and so comes last.
    QStringList series;
    for (const QVariantMap& s : service.invoiceSeries()) series << s.value("id").toString();
    EXPECT_EQ(series, QStringList({"default-series", "s-main2", "s-b2", "s-old"}));  // "MAIN" sorts before "b-2"
}

// ---------------------------------------------------------------- editors

TEST_F(BranchTerminalServiceTest, SavingATerminal) {
    // The rows below go in by plain SQL, so the table has to exist already.
    db.ensureInvoiceSeriesSchema();
    db.execute(
        "INSERT INTO invoice_series (id, branch_id, terminal_id, status, created_by, updated_by, created_at, "
        "updated_at) VALUES ('s-b', 'MAIN', '002', 'active', 's', 's', 'x', 'x'), "
        "('s-off', 'MAIN', '003', 'inactive', 's', 's', 'x', 'x'), "
        "('s-north', 'NORTH', '001', 'active', 's', 's', 'x', 'x')");
    // A terminal in use: it holds series s-b and has values that its device reported, which the
    // editor must not lose.
    insertTerminal("t-b", "TB", "device-b", "online",
                   {{"assigned_invoice_series_id", "s-b"},
                    {"hardware_fingerprint", "print-b"},
                    {"last_seen_at", "2024-05-05T00:00:00.000"},
                    {"ip_address", "10.0.0.9"}});
    // The whole row is kept, so a later comparison catches a change in any column.
    const QVariantMap bBefore = terminal("id = 't-b'", {});

    TerminalInput a;
    a.name = "  Front Counter ";
    // Stored as T5: the editor trims and upper-cases codes, while the name and machine id are only
    // trimmed.
    a.code = " t5 ";
    a.branchId = "MAIN";
    a.machineId = " MIN-1 ";
    a.assignedModules = {"pos_sales", "reports"};
    service.saveTerminal(admin, a);
    const QVariantMap saved = terminal("code = 'T5'", {});
    EXPECT_EQ(saved.value("name").toString(), "Front Counter");
    EXPECT_EQ(saved.value("machine_id").toString(), "MIN-1");
    // The editor creates a terminal without a device or a series, and it stays inactive while the
    // input asks for nothing else.
    EXPECT_EQ(saved.value("status").toString(), "inactive");
    EXPECT_EQ(saved.value("device_id").toString(), "");
    EXPECT_EQ(saved.value("assigned_invoice_series_id").toString(), "");
    EXPECT_EQ(saved.value("assigned_modules_json").toString(), R"(["pos_sales","reports"])");
    EXPECT_EQ(saved.value("update_status").toString(), "unknown");
    EXPECT_EQ(audit.calls.last().action, "TERMINAL_CREATED");
    EXPECT_EQ(audit.calls.last().module, "device_management");
    EXPECT_EQ(audit.calls.last().options.userId, "u-admin");
    // With the id set, the saves below edit this terminal instead of adding another.
    a.id = saved.value("id").toString();

    struct Case {
        QString what, code, series, branch, expected;
    };
    // Each case spoils one point of an otherwise acceptable edit. The code " tb " clashes with TB
    // because codes are compared after trimming and upper-casing.
    const QList<Case> refused{
        {"another terminal's series", "T5", "s-b", "MAIN", BranchTerminalService::kSeriesTaken},
        {"an inactive series", "T5", "s-off", "MAIN", BranchTerminalService::kSeriesInvalid},
        {"another branch's series", "T5", "s-north", "MAIN", BranchTerminalService::kSeriesInvalid},
        {"another terminal's code", " tb ", "", "MAIN", BranchTerminalService::kTerminalExists},
        {"no code", "  ", "", "MAIN", BranchTerminalService::kTerminalRequired},
        {"no branch", "T5", "", " ", BranchTerminalService::kTerminalRequired},
    };
    for (const Case& c : refused) {
        // Starts from a fresh copy, so the change of one case does not carry over into the next.
        TerminalInput edit = a;
        edit.code = c.code;
        edit.invoiceSeriesId = c.series;
        edit.branchId = c.branch;
        EXPECT_EQ(refusal([&] { service.saveTerminal(admin, edit); }), c.expected) << c.what.toStdString();
    }
    // A new terminal with a taken code is refused too; the other row stays.
    TerminalInput twin = a;
    // Without an id the input means a new terminal. For a terminal a taken code is refused then,
    // while a branch with a known code is updated.
    twin.id.clear();
    twin.code = "TB";
    EXPECT_EQ(refusal([&] { service.saveTerminal(admin, twin); }), BranchTerminalService::kTerminalExists);
    EXPECT_EQ(terminal("id = 't-b'", {}), bBefore);
    EXPECT_EQ(terminal("id = ?", {a.id}).value("code").toString(), "T5");

    // B saved again with its own series passes; the editor keeps its device and what it reported.
    TerminalInput b;
    b.id = "t-b";
    b.name = "Terminal TB";
    b.code = "TB";
    b.branchId = "MAIN";
    b.status = "online";
    // The series is taken, but by this very terminal, so the check has to leave out the row being
    // edited.
    b.invoiceSeriesId = "s-b";
    service.saveTerminal(admin, b);
    const QVariantMap bAfter = terminal("id = 't-b'", {});
    // The input carries no device, fingerprint, contact time or address. These columns have to be
    // kept from the stored row and not overwritten with blanks.
    EXPECT_EQ(bAfter.value("device_id").toString(), "device-b");
    EXPECT_EQ(bAfter.value("hardware_fingerprint").toString(), "print-b");
    EXPECT_EQ(bAfter.value("last_seen_at").toString(), "2024-05-05T00:00:00.000");
    EXPECT_EQ(bAfter.value("ip_address").toString(), "10.0.0.9");
    EXPECT_EQ(bAfter.value("created_at"), bBefore.value("created_at"));
    EXPECT_EQ(audit.calls.last().action, "TERMINAL_UPDATED");
    ASSERT_TRUE(audit.calls.last().options.beforeValue.has_value());
}

TEST_F(BranchTerminalServiceTest, SavingABranch) {
    BranchInput input;
    input.name = " North Branch ";
    // Trimmed and upper-cased to NORTH, as terminal codes are.
    input.code = " north ";
    input.address = " 1 Rizal St ";
    input.managerName = " Ana ";
    service.saveBranch(admin, input);
    const QVariantMap row = db.rawQuery("SELECT * FROM branches WHERE code = 'NORTH'").value(0);
    EXPECT_EQ(row.value("name").toString(), "North Branch");
    EXPECT_EQ(row.value("address").toString(), "1 Rizal St");
    EXPECT_EQ(row.value("manager_name").toString(), "Ana");
    // The input names no status, so a new branch is active.
    EXPECT_EQ(row.value("status").toString(), "active");
    EXPECT_EQ(audit.calls.last().action, "BRANCH_CREATED");

    // A new branch with an existing code updates that branch.
    input.name = "North";
    // The input still has no id, so the branch is found by its code and renamed instead of being
    // added twice.
    service.saveBranch(admin, input);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM branches WHERE code = 'NORTH'"), 1);
    EXPECT_EQ(db.rawQuery("SELECT name FROM branches WHERE code = 'NORTH'").value(0).value("name").toString(), "North");
    EXPECT_EQ(audit.calls.last().action, "BRANCH_UPDATED");

    struct Case {
        QString what, id, name, code, status, expected;
    };
    // The third case edits NORTH by its id and asks for "main", which becomes the code of the
    // existing MAIN branch. Because an id is given, this is a clash and not an update of that
    // other branch.
    const QList<Case> refused{
        {"no name", "", " ", "X", "active", BranchTerminalService::kBranchRequired},
        {"no code", "", "X", " ", "active", BranchTerminalService::kBranchRequired},
        {"another branch's code", row.value("id").toString(), "North", "main", "active",
         BranchTerminalService::kBranchExists},
        {"a made-up status", "", "X", "X", "closed", "Unsupported branch status."},
    };
    for (const Case& c : refused) {
        BranchInput edit;
        edit.id = c.id;
        edit.name = c.name;
        edit.code = c.code;
        edit.status = c.status;
        EXPECT_EQ(refusal([&] { service.saveBranch(admin, edit); }), c.expected) << c.what.toStdString();
    }
    // The refused edit that asked for this code did not rename the branch that holds it.
    EXPECT_EQ(db.rawQuery("SELECT name FROM branches WHERE id = 'MAIN'").value(0).value("name").toString(),
              "Main Branch");
}

// ---------------------------------------------------------------- actions

TEST_F(BranchTerminalServiceTest, TerminalActions) {
    struct Case {
        QString action;
        bool own;
        QString status;       // afterwards
        QString logged;       // status log entry
        bool sessionCleared;  // this device's stored session
    };
    // Disabling and forced logout clear the stored session only if the terminal is this device's
    // own. An action that has to be carried out later is logged as "pending", even where
    // refresh_sync on the own terminal already brings it online. An unknown action changes no
    // status and is just logged.
    const QList<Case> cases{
        {"disable_device", true, "disabled", "disabled", true},
        {"disable_device", false, "disabled", "disabled", false},
        {"reset_device", true, "inactive", "inactive", false},
        {"force_logout", true, "active", "pending", true},
        {"force_logout", false, "active", "pending", false},
        {"refresh_sync", true, "online", "pending", false},
        {"refresh_sync", false, "active", "pending", false},
        {"wipe_everything", true, "active", "pending", false},
    };
    for (const Case& c : cases) {
        const std::string what = c.action.toStdString() + (c.own ? " own" : " other");
        // The three tables are emptied for each case, so the binding count and the first status
        // log row below belong to the current action alone.
        db.execute("DELETE FROM terminals");
        db.execute("DELETE FROM device_bindings");
        db.execute("DELETE FROM terminal_status_logs");
        insertTerminal("t-1", "001", c.own ? deviceId() : "other-device", "active");
        // Two bindings to the same terminal, neither for the device in the terminal row: a reset
        // has to revoke them by terminal, not by device.
        for (const auto& [id, device] : QList<std::pair<QString, QString>>{{"b-1", "d-old"}, {"b-2", "d-new"}})
            db.insert("device_bindings",
                      {{"id", id},
                       {"terminal_id", "t-1"},
                       {"device_id", device},
                       {"hardware_fingerprint", "p-" + device},
                       {"bound_at", "2024"}},
                      AppDatabase::Conflict::Abort);
        // Renewed for each case, because an earlier one may have cleared it.
        session.saveUserId("u-signed-in");

        service.terminalAction("t-1", c.action, admin);
        const QVariantMap row = terminal("id = 't-1'", {});
        EXPECT_EQ(row.value("status").toString(), c.status) << what;
        // A stored user id is left exactly when the case does not expect the session to be
        // cleared.
        EXPECT_EQ(session.getUserId().has_value(), !c.sessionCleared) << what;
        // Resetting is the one action here that revokes bindings, and it revokes both.
        EXPECT_EQ(count("SELECT COUNT(*) AS n FROM device_bindings WHERE status = 'revoked' AND revoked_at <> ''"),
                  c.action == "reset_device" ? 2 : 0)
            << what;
        const QVariantMap log = db.rawQuery("SELECT * FROM terminal_status_logs").value(0);
        EXPECT_EQ(log.value("status").toString(), c.logged) << what;
        EXPECT_EQ(log.value("action").toString(), c.action.toUpper()) << what;
        EXPECT_EQ(log.value("details").toString(), "Remote action requested.") << what;
        EXPECT_EQ(audit.calls.last().action, c.action.toUpper()) << what;
        // The audit entry carries the logged status, which can differ from the terminal's own: a
        // forced logout logs "pending" while the terminal stays active.
        EXPECT_EQ(audit.calls.last().options.afterValue->value("status").toString(), c.logged) << what;
        EXPECT_EQ(audit.calls.last().options.securityEvent, c.action.contains("disable") || c.action.contains("reset"))
            << what;
        EXPECT_EQ(audit.calls.last().options.userName, admin.name) << what;
    }
    // A failing audit entry leaves the terminal as it was.
    db.execute("UPDATE terminals SET status = 'active'");
    // Makes the next audit entry fail, to see that the status update and the status log are taken
    // back with it.
    audit.fail = true;
    EXPECT_FALSE(refusal([&] { service.terminalAction("t-1", "disable_device", admin); }).isEmpty());
    EXPECT_EQ(terminal("id = 't-1'", {}).value("status").toString(), "active");
    // The one entry left is from the last case of the loop; the failed action added none.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM terminal_status_logs"), 1);
}

// A counter joining the shop's host numbers under the code the host handed
// it: its own series from the next sale on; what it issued before stays.
TEST_F(BranchTerminalServiceTest, AHandedTerminalCodeGivesThisDeviceItsOwnSeriesFromTheNextSale) {
    service.ensureCurrentDeviceRegistration();
    ASSERT_EQ(service.currentDeviceRegistration().value("terminal_code").toString(), "001");
    // Finds the device through a callback, so the same object follows the device to its new
    // terminal and series without being rebuilt.
    InvoiceNumberService numbers{
        {.db = db, .deviceId = [this] { return deviceId(); }, .clock = &clock}};
    const QString before = numbers.reserveInvoiceNumber();
    // The number is made of the series prefix, the branch, the terminal code and a seven-digit
    // counter.
    EXPECT_EQ(before, "SI-MAIN-001-0000001");

    // Takes no acting user: the host's assignment stands in for the manager's approval. Unlike
    // registerCurrentDevice, it moves a device that already has a terminal to the given code.
    const QVariantMap reg = service.registerAssignedTerminal("MAIN", "002");
    EXPECT_EQ(reg.value("terminal_code").toString(), "002");
    EXPECT_TRUE(reg.value("is_active").toBool());
    // Terminal 002 has its own counter, so it starts at 1 again; the code in the number keeps it
    // apart from the one issued before.
    EXPECT_EQ(numbers.reserveInvoiceNumber(), "SI-MAIN-002-0000001");
    EXPECT_EQ(db.rawQuery("SELECT 1 FROM invoice_number_logs WHERE invoice_number = ?", {before}).size(), 1);
    // The earlier terminal is released and keeps its series; the readings
    // name the new code.
    EXPECT_EQ(terminal("code = '001'", {}).value("device_id").toString(), "");
    ReadingRepository readings{db};
    // Readings look the series up by device, so they have to follow the move as well.
    EXPECT_EQ(readings.activeSeries(deviceId())->terminalId, "002");

    // Handed the same code again (a device that joins again): nothing changes.
    EXPECT_EQ(service.registerAssignedTerminal("MAIN", "002").value("terminal_id"), reg.value("terminal_id"));
    // The counter goes on from 1 to 2, so joining again did not start a new series.
    EXPECT_EQ(numbers.reserveInvoiceNumber(), "SI-MAIN-002-0000002");

    // A code another device holds here is refused and nothing is written.
    db.execute("UPDATE terminals SET device_id = 'other-device' WHERE code = '001'");
    // Compared after the refusal, so a terminal added on the way would show.
    const int terminalsBefore = db.rawQuery("SELECT id FROM terminals").size();
    try {
        service.registerAssignedTerminal("MAIN", "001");
        ADD_FAILURE() << "another device's code was taken";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QString::fromLatin1(BranchTerminalService::kHeldByAnotherDevice));
    }
    EXPECT_EQ(db.rawQuery("SELECT id FROM terminals").size(), terminalsBefore);
    // The refused request leaves the device on the terminal it had.
    EXPECT_EQ(service.currentDeviceRegistration().value("terminal_code").toString(), "002");
}

// The backend's terminal list names this device on a terminal of its own
// code: the device numbers under it from then on.
TEST_F(BranchTerminalServiceTest, TheCodeTheBackendsTerminalListGivesThisDeviceIsTaken) {
    service.ensureCurrentDeviceRegistration();
    const QVariantMap before = service.adoptListedTerminalCode();
    EXPECT_EQ(before.value("terminal_code").toString(), "001");  // nothing listed: as it was
    // Adds a second terminal that names this device, which is registered as 001 at this point. The
    // service has to prefer the listed one.
    db.execute("INSERT INTO terminals (id, name, code, branch_id, device_id, status, created_at, updated_at) "
               "VALUES ('t-listed', 'Counter 4', '004', ?, ?, 'active', '', '')",
               {before.value("branch_id"), deviceId()});
    const QVariantMap after = service.adoptListedTerminalCode();
    EXPECT_EQ(after.value("terminal_code").toString(), "004");
    // The listed row itself is taken over under its own id, with no further terminal made for the
    // code.
    EXPECT_EQ(after.value("terminal_id").toString(), "t-listed");
    InvoiceNumberService numbers{{.db = db, .deviceId = [this] { return deviceId(); }, .clock = &clock}};
    // Code 004 has a series of its own, so its counter starts at 1.
    EXPECT_EQ(numbers.reserveInvoiceNumber(), "SI-MAIN-004-0000001");
}

// The kiosk's staff exit gives the till back: this device's own terminal
// changes type, audited and queued; only a settings manager may do it.
TEST_F(BranchTerminalServiceTest, ThisDevicesTerminalTypeIsSetBackByAManagerOnly) {
    insertTerminal("t-kiosk", "001", deviceId(), "active", {{"device_type", "kiosk"}});
    // A second kiosk on another device, to show that the change is limited to this device's
    // terminal.
    insertTerminal("t-other", "002", "other-device", "active", {{"device_type", "kiosk"}});
    EXPECT_EQ(service.currentTerminalDeviceType(), "kiosk");
    const User cashier = storedUser("u-cashier", "cashier");
    EXPECT_EQ(refusal([&] { service.setCurrentTerminalDeviceType(cashier, "cashier_pos"); }),
              BranchTerminalService::kRefused);
    EXPECT_EQ(refusal([&] { service.setCurrentTerminalDeviceType(std::nullopt, "cashier_pos"); }),
              BranchTerminalService::kRefused);
    // The manager has the right, but the type is checked as well, with the same message that a
    // registration gives.
    EXPECT_EQ(refusal([&] { service.setCurrentTerminalDeviceType(admin, "till"); }), "Unsupported device type.");
    EXPECT_EQ(service.currentTerminalDeviceType(), "kiosk");
    // Neither the missing right nor the unknown type leaves an audit entry.
    EXPECT_TRUE(audit.calls.isEmpty());

    // Returns true because this device has a terminal to change; without one the result is false,
    // as the next test shows.
    EXPECT_TRUE(service.setCurrentTerminalDeviceType(admin, "cashier_pos"));
    EXPECT_EQ(service.currentTerminalDeviceType(), "cashier_pos");
    EXPECT_EQ(terminal("id = 't-other'", {}).value("device_type").toString(), "kiosk");
    ASSERT_EQ(audit.calls.size(), 1);
}

TEST_F(BranchTerminalServiceTest, ADeviceWithoutATerminalHasNoTypeToSet) {
    insertTerminal("t-other", "002", "other-device", "active", {{"device_type", "kiosk"}});
    // Having no terminal is reported by the return value and not as an error, and another device's
    // terminal is not changed in its place.
    EXPECT_FALSE(service.setCurrentTerminalDeviceType(admin, "cashier_pos"));
    EXPECT_EQ(terminal("id = 't-other'", {}).value("device_type").toString(), "kiosk");
}
