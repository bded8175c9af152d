#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "local_db/app_database.h"
#include "platform/in_memory_secret_store.h"
#include "services/branch_terminal_service.h"
#include "services/role_permission_service.h"
#include "services/session_service.h"
#include "support/recording_audit_trail.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"
#include "utils/credentials.h"

using namespace qpos;

namespace {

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
    bool addressFails = false;
    BranchTerminalService service{BranchTerminalService::Dependencies{.db = db,
                                                                      .session = session,
                                                                      .audit = audit,
                                                                      .roles = roles,
                                                                      .clock = &clock,
                                                                      .uuid = {},
                                                                      .networkAddress = [this] {
                                                                          if (addressFails)
                                                                              throw std::runtime_error("no interfaces");
                                                                          return address;
                                                                      }}};

    QString deviceId() { return session.getOrCreateDeviceId(); }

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
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) row.insert(it.key(), it.value());
        db.insert("terminals", row, AppDatabase::Conflict::Abort);
    }
    QVariantMap terminal(const QString& where, const QVariantList& args) {
        return db.rawQuery("SELECT * FROM terminals WHERE " + where, args).value(0);
    }
    int count(const QString& sql, const QVariantList& args = {}) {
        return db.rawQuery(sql, args).value(0).value("n").toInt();
    }
};

User user(const QString& id, const QString& role) {
    User u;
    u.id = id;
    u.name = id;
    u.username = id;
    u.role = role;
    return u;
}

}  // namespace

TEST_F(BranchTerminalServiceTest, StartUpOnANewDatabaseRegistersTerminal001WithTheDefaultSeries) {
    EXPECT_EQ(service.currentDeviceRegistration().value("terminal_status").toString(), "unregistered");
    service.ensureCurrentDeviceRegistration();

    const QVariantMap reg = service.currentDeviceRegistration();
    EXPECT_EQ(reg.value("terminal_code").toString(), "001");
    EXPECT_EQ(reg.value("terminal_name").toString(), "POS Device (001)");
    EXPECT_EQ(reg.value("branch_id").toString(), "MAIN");
    EXPECT_EQ(reg.value("branch_name").toString(), "Main Branch");
    EXPECT_EQ(reg.value("invoice_series_id").toString(), "default-series");
    EXPECT_EQ(reg.value("terminal_status").toString(), "active");
    EXPECT_TRUE(reg.value("is_active").toBool());
    EXPECT_EQ(session.getDeviceName(), "POS Device (001)");

    const QVariantMap row = terminal("device_id = ?", {deviceId()});
    EXPECT_EQ(row.value("machine_id").toString(), BranchTerminalService::fingerprint(deviceId()));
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

TEST_F(BranchTerminalServiceTest, AnEmptyCodeTakesTheFirstFreeTCode) {
    struct Case {
        QStringList taken;
        QString expected;
    };
    const QList<Case> cases{{{"T1"}, "T2"}, {{"T1", "T2", "T3"}, "T4"}, {{}, "T1"}};
    for (const Case& c : cases) {
        db.execute("DELETE FROM terminals");
        db.execute("DELETE FROM device_bindings");
        for (const QString& code : c.taken) insertTerminal("t-" + code, code, "other-" + code);
        TerminalRegistrationOptions options;
        options.terminalCode = "  ";
        const QVariantMap reg = service.registerCurrentDevice(options);
        EXPECT_EQ(reg.value("terminal_code").toString(), c.expected) << c.taken.join(",").toStdString();
    }
}

TEST_F(BranchTerminalServiceTest, TheCodeOfAnotherDevicesTerminalTakesItOver) {
    insertTerminal("t-7", "T7", "other-device");
    db.insert("device_bindings",
              {{"id", "b-other"},
               {"terminal_id", "t-7"},
               {"device_id", "other-device"},
               {"machine_id", "m"},
               {"hardware_fingerprint", "other-print"},
               {"status", "active"},
               {"bound_at", "2024-01-01T00:00:00.000"}},
              AppDatabase::Conflict::Abort);
    TerminalRegistrationOptions options;
    options.terminalCode = " t7 ";
    options.terminalName = "";
    const QVariantMap reg = service.registerCurrentDevice(options);
    EXPECT_EQ(reg.value("terminal_id").toString(), "t-7");
    EXPECT_EQ(reg.value("terminal_name").toString(), "Terminal T7");
    EXPECT_EQ(terminal("id = 't-7'", {}).value("device_id").toString(), deviceId());
    // The other device's binding row stays as it was.
    EXPECT_EQ(db.rawQuery("SELECT device_id, terminal_id FROM device_bindings WHERE id = 'b-other'")
                  .value(0)
                  .value("device_id"),
              "other-device");
    EXPECT_EQ(audit.calls.last().action, "TERMINAL_REACTIVATED");
}

TEST_F(BranchTerminalServiceTest, RegisteringTwiceReusesTheTerminalAndKeepsItsDates) {
    const QVariantMap first = service.registerCurrentDevice();
    const QVariantMap row = terminal("device_id = ?", {deviceId()});
    const QString boundAt = db.rawQuery("SELECT bound_at FROM device_bindings").value(0).value("bound_at").toString();
    clock.advance(std::chrono::hours(2));
    TerminalRegistrationOptions options;
    options.terminalCode = "009";
    options.deviceType = "kiosk";
    const QVariantMap second = service.registerCurrentDevice(options);

    EXPECT_EQ(second.value("terminal_id"), first.value("terminal_id"));
    EXPECT_EQ(second.value("terminal_code").toString(), "001");  // its own terminal comes first
    EXPECT_EQ(second.value("device_role").toString(), "kiosk");
    const QVariantMap after = terminal("device_id = ?", {deviceId()});
    EXPECT_EQ(after.value("created_at"), row.value("created_at"));
    EXPECT_NE(after.value("updated_at"), row.value("updated_at"));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM device_bindings"), 1);
    EXPECT_EQ(db.rawQuery("SELECT bound_at FROM device_bindings").value(0).value("bound_at").toString(), boundAt);
    EXPECT_EQ(audit.calls.last().action, "TERMINAL_REACTIVATED");
    ASSERT_TRUE(audit.calls.last().options.beforeValue.has_value());
}

TEST_F(BranchTerminalServiceTest, BranchesAreFoundByIdOrCodeAndMadeOrReactivated) {
    // A code that does not exist yet: the branch is made with the code as its id.
    TerminalRegistrationOptions options;
    options.branchId = " north ";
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
    options.branchId = "6f1c2a7e-0000-4000-8000-000000000001";
    const QVariantMap reg = service.registerCurrentDevice(options);
    EXPECT_EQ(reg.value("branch_id").toString(), "6f1c2a7e-0000-4000-8000-000000000001");
    EXPECT_EQ(reg.value("branch_name").toString(), "South");
    EXPECT_EQ(db.rawQuery("SELECT status FROM branches WHERE code = 'SOUTH'").value(0).value("status").toString(),
              "active");
}

TEST_F(BranchTerminalServiceTest, ANewSeriesForATakenCodeGetsTheNextSuffix) {
    // The default series (terminal_id "001") is held by another terminal.
    insertTerminal("t-9", "T9", "other-device", "active", {{"assigned_invoice_series_id", "default-series"}});
    const QVariantMap reg = service.registerCurrentDevice();
    const QString series = reg.value("invoice_series_id").toString();
    ASSERT_NE(series, "default-series");
    const QVariantMap row = db.rawQuery("SELECT * FROM invoice_series WHERE id = ?", {series}).value(0);
    EXPECT_EQ(row.value("terminal_id").toString(), "0012");
    EXPECT_EQ(row.value("branch_id").toString(), "MAIN");
    EXPECT_EQ(row.value("created_by").toString(), "system");
    EXPECT_EQ(row.value("number_padding").toInt(), 7);
}

TEST_F(BranchTerminalServiceTest, RefusalsWriteNothingAndAFailingAddressListingIsEmpty) {
    TerminalRegistrationOptions options;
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

    addressFails = true;
    service.registerCurrentDevice();
    EXPECT_EQ(terminal("device_id = ?", {deviceId()}).value("ip_address").toString(), "");
}

TEST_F(BranchTerminalServiceTest, RepairSkipsDisabledTerminalsAndRenewsThisDevicesOwnBinding) {
    insertTerminal("t-001", "001", "", "disabled");
    insertTerminal("t-002", "002", "gone-device", "offline", {{"branch_id", "OLD"}, {"name", "Back Counter"}});
    // This device was bound before; the target still carries the other device's binding.
    db.insert("device_bindings",
              {{"id", "b-gone"},
               {"terminal_id", "t-002"},
               {"device_id", "gone-device"},
               {"hardware_fingerprint", "gone-print"},
               {"bound_at", "2024-01-01T00:00:00.000"}},
              AppDatabase::Conflict::Abort);
    db.insert("device_bindings",
              {{"id", "b-mine"},
               {"terminal_id", "t-old"},
               {"device_id", deviceId()},
               {"hardware_fingerprint", BranchTerminalService::fingerprint(deviceId())},
               {"status", "revoked"},
               {"bound_at", "2023-05-05T00:00:00.000"},
               {"revoked_at", "2024-02-02T00:00:00.000"}},
              AppDatabase::Conflict::Abort);

    EXPECT_TRUE(service.repairTerminalRegistration());
    const QVariantMap row = terminal("id = 't-002'", {});
    EXPECT_EQ(row.value("device_id").toString(), deviceId());
    EXPECT_EQ(row.value("branch_id").toString(), "MAIN");
    EXPECT_EQ(row.value("status").toString(), "active");
    EXPECT_EQ(row.value("module_version").toString(), "terminal-repair");
    EXPECT_EQ(row.value("assigned_invoice_series_id").toString(), "default-series");
    EXPECT_EQ(terminal("id = 't-001'", {}).value("status").toString(), "disabled");
    const QVariantMap mine = db.rawQuery("SELECT * FROM device_bindings WHERE id = 'b-mine'").value(0);
    EXPECT_EQ(mine.value("terminal_id").toString(), "t-002");
    EXPECT_EQ(mine.value("status").toString(), "active");
    EXPECT_EQ(mine.value("bound_at").toString(), "2023-05-05T00:00:00.000");
    EXPECT_EQ(mine.value("revoked_at").toString(), "");
    EXPECT_EQ(db.rawQuery("SELECT device_id FROM device_bindings WHERE id = 'b-gone'").value(0).value("device_id"),
              "gone-device");
    EXPECT_EQ(session.getDeviceName(), "Back Counter");
    EXPECT_EQ(audit.calls.last().action, "TERMINAL_REPAIRED");
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM terminal_status_logs WHERE action = 'TERMINAL_REPAIRED'"), 1);
}

TEST_F(BranchTerminalServiceTest, WhoMaySignInOnThisTerminal) {
    const User cashier = user("u-cash", "Cashier");
    EXPECT_TRUE(service.currentTerminalAllows(cashier));  // no terminal row

    db.ensureRolePermissionSchema();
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
    const QList<std::pair<QString, QString>> cases{
        {"active", "online"}, {"offline", "online"}, {"disabled", "disabled"}, {"inactive", "inactive"}};
    for (const auto& [before, after] : cases) {
        db.execute("DELETE FROM terminals");
        insertTerminal("t-1", "001", deviceId(), before);
        service.heartbeatCurrentDevice();
        const QVariantMap row = terminal("id = 't-1'", {});
        EXPECT_EQ(row.value("status").toString(), after) << before.toStdString();
        EXPECT_EQ(row.value("last_seen_at").toString().isEmpty(), after != "online");
        EXPECT_EQ(row.value("last_sync_at").toString(), "");
    }
    db.execute("UPDATE terminals SET status = 'active'");
    service.heartbeatCurrentDevice(true);
    EXPECT_EQ(terminal("id = 't-1'", {}).value("last_sync_at").toString(), clock.now().toIso());
}

TEST_F(BranchTerminalServiceTest, TheOfflineRuleTurnsTerminalsNotSeenFor300SecondsOffline) {
    const auto ago = [this](int s) { return clock.now().addSecs(-s).toIso(); };
    insertTerminal("t-299", "A", "d1", "online", {{"last_seen_at", ago(299)}});
    insertTerminal("t-301", "B", "d2", "online", {{"last_seen_at", ago(301)}});
    insertTerminal("t-never", "C", "d3", "online", {{"last_seen_at", ""}});
    insertTerminal("t-off", "D", "d4", "disabled", {{"last_seen_at", ago(5000)}});
    service.refreshOfflineStatuses();
    EXPECT_EQ(terminal("id = 't-299'", {}).value("status").toString(), "online");
    const QVariantMap late = terminal("id = 't-301'", {});
    EXPECT_EQ(late.value("status").toString(), "offline");
    EXPECT_EQ(late.value("updated_at").toString(), clock.now().toIso());
    EXPECT_EQ(terminal("id = 't-never'", {}).value("status").toString(), "online");
    EXPECT_EQ(terminal("id = 't-off'", {}).value("status").toString(), "disabled");
}
