/*
 * Exercises the settings repository against a real database: reading the one row that counts among
 * several, saving over it, auditing tax changes, and the two ways of clearing data. Tests set up
 * odd states with raw SQL through `env`, act through `repo()`, then check the tables, the session
 * preferences and the recorded audit calls. Most saves start from `getSettings()`, because a save
 * is compared with the stored row: an edited copy changes just the fields the test names.
 * Database, session and audit recorder are shared through `env`, so the order of steps inside a
 * test matters.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include "repositories/settings_repository.h"
#include "support/settings_env.h"
#include "support/table_rows.h"
#include "utils/app_constants.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with its own `env`
// and may drop tables, delete rows or make the audit fail without hurting its neighbours. Nothing
// may be carried from one test to the next.
class SettingsRepositoryTest : public ::testing::Test {
protected:
    test::SettingsEnv env;
    SettingsRepository& repo() { return env.repository; }

    // The values are bound in column order (id, store name, tax rate, endpoint), which is not the
    // order of the parameters. The remaining text columns are filled with empty strings, and
    // columns the statement does not name take their table defaults.
    void addRow(const QString& id, const QString& endpoint, double taxRate, const QString& storeName) {
        env.sql().exec(
            "INSERT INTO settings (id, store_name, address, contact_number, receipt_header, "
            "receipt_footer, tax_rate, currency, api_endpoint) VALUES (?, ?, '', '', '', '', ?, 'PHP', ?)",
            {id, storeName, taxRate, endpoint});
    }
    // Turns the outcome of `fn` into one string, so a single comparison checks that it threw, the
    // error kind and the message. An `AppError` of another kind comes back with a "wrong kind: "
    // prefix and a call that does not throw as "no error"; neither can equal an expected message,
    // and both explain the failed check. Exceptions of other types pass through to GoogleTest.
    QString stateError(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const AppError& e) {
            return e.kind() == AppError::Kind::State ? e.message() : QStringLiteral("wrong kind: ") + e.message();
        }
        return QStringLiteral("no error");
    }
};

}  // namespace

TEST_F(SettingsRepositoryTest, SaveAndReadBack) {
    StoreSettings s = repo().getSettings();
    EXPECT_EQ(s.id, "default");
    s.storeName = QStringLiteral("Aling Nena Store");
    s.keepScreenAwake = true;  // a column a new table lacks until the schema pass
    s.kdsNewOrderSound = false;
    s.riderPartners = {{"Grab", 50, 10}};
    s.paymentMethodConfigs = {PaymentMethodConfig::fromName("Cash"), PaymentMethodConfig::fromName("Credit Card")};
    repo().saveSettings(s);
    // A fresh database already holds the "default" row, so a count of 1 shows that the save
    // replaced that row and did not add a second.
    EXPECT_EQ(env.count("settings"), 1);
    const StoreSettings back = repo().getSettings();
    EXPECT_EQ(back.storeName, "Aling Nena Store");
    EXPECT_TRUE(back.keepScreenAwake);
    EXPECT_FALSE(back.kdsNewOrderSound);
    EXPECT_EQ(back.riderPartners, s.riderPartners);
    // The method built from the name "Credit Card" is listed as "Card", so the names read back
    // need not be the names passed in.
    EXPECT_EQ(back.paymentMethods(), QStringList({"Cash", "Card"}));
    // The expected value is `s` after the same trip through the map form, not `s` itself. Anything
    // that trip changes in a value is then changed on both sides, and a difference can come only
    // from storing and reading.
    EXPECT_EQ(back, StoreSettings::fromMap(s.toVariantMap()));
}

// A save must not rebuild the row from `StoreSettings` alone. The added `branch_note` column
// stands for any column the record knows nothing of: writing only the record's own fields into a
// new row would put it back to its '' default and lose 'north'.
TEST_F(SettingsRepositoryTest, SaveKeepsColumnsTheRecordDoesNotCarry) {
    env.sql().exec("UPDATE settings SET restore_stock_on_void = 0, restore_stock_on_refund = 0");
    env.sql().exec("ALTER TABLE settings ADD COLUMN branch_note TEXT NOT NULL DEFAULT ''");
    env.sql().exec("UPDATE settings SET branch_note = 'north'");
    repo().saveSettings(repo().getSettings().copyWith({.storeName = QStringLiteral("X")}));
    const QVariantMap row = env.db().query("settings").first();
    EXPECT_EQ(row.value("restore_stock_on_void").toInt(), 0);
    EXPECT_EQ(row.value("restore_stock_on_refund").toInt(), 0);
    EXPECT_EQ(row.value("branch_note").toString(), "north");
    EXPECT_EQ(row.value("store_name").toString(), "X");
}

// Reading, replacing and comparing must all use the same row. Two rows with different tax rates
// make a mix-up visible: the one with an endpoint is preferred, so 0.05 is read and not 0.12.
TEST_F(SettingsRepositoryTest, PreferredRowIsReadReplacedAndComparedWith) {
    env.sql().exec("DELETE FROM settings");
    addRow("default", "", 0.12, "Local");
    addRow("remote-1", "https://shop.example.ph", 0.05, "Synced");
    // Marks just the preferred row. When one row is left after the save, a 0 in this column shows
    // that its uncarried values came from "remote-1" and not from "default".
    env.sql().exec("UPDATE settings SET restore_stock_on_void = 0 WHERE id = 'remote-1'");
    const StoreSettings read = repo().getSettings();
    EXPECT_EQ(read.id, "remote-1");
    EXPECT_DOUBLE_EQ(read.taxRate, 0.05);

    // Only the store name changes: against the row that was read, the tax did not change.
    repo().saveSettings(read.copyWith({.storeName = QStringLiteral("Renamed")}));
    EXPECT_EQ(env.count("settings"), 1);
    const QVariantMap row = env.db().query("settings").first();
    EXPECT_EQ(row.value("id").toString(), "remote-1");
    EXPECT_EQ(row.value("restore_stock_on_void").toInt(), 0);
    // Compared with the "default" row, the saved 0.05 would look like a change from 0.12 and write
    // an audit entry. No entry means the comparison used the row that was read.
    EXPECT_EQ(env.count("tax_audit_logs"), 0);
    EXPECT_TRUE(env.audit.calls.isEmpty());
}

TEST_F(SettingsRepositoryTest, PreferredRowRules) {
    struct Case {
        QStringList endpoints;
        QString want;
    };
    const std::vector<Case> cases = {
        {{"", "https://a.example"}, "1"},
        {{"https://a.example", ""}, "0"},
        {{"", ""}, "1"},
        {{"https://a.example", "https://b.example"}, "1"},
        {{"https://a.example", "NULL"}, "0"},
        {{"https://a.example", "  null  "}, "0"},
    };
    for (const auto& c : cases) {
        env.sql().exec("DELETE FROM settings");
        for (int i = 0; i < c.endpoints.size(); ++i) addRow(QString::number(i), c.endpoints[i], 0, "s");
        EXPECT_EQ(repo().getSettings().id, c.want) << c.endpoints.join(",").toStdString();
    }
}

// Three readers have to agree on the rule: the one that returns an index, the one that picks from
// a list of rows and the one that queries the table. Each case goes through all of them, so a
// change to one alone fails here.
TEST_F(SettingsRepositoryTest, SharedPreferredRowReaders) {
    struct Case {
        const char* name;
        QVariantList endpoints;  // in storage order
        int want;                // index of the preferred row; -1: none
    };
    const std::vector<Case> cases = {
        {"no rows", {}, -1},
        {"one row without endpoint", {QVariant()}, 0},
        {"last row with an endpoint", {"https://a", QVariant(), " "}, 0},
        {"the text null counts as empty", {"https://a", "null", " NULL "}, 0},
        {"no endpoint anywhere: the last row", {"", "null", QVariant()}, 2},
        {"later endpoint wins", {"https://a", "https://b"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QVariantMap> rows;
        for (int i = 0; i < c.endpoints.size(); ++i)
            rows.append({{"id", QString::number(i)}, {"api_endpoint", c.endpoints[i]}});
        EXPECT_EQ(SettingsRepository::preferredSettingsRowIndex(rows), c.want);
        // An index of -1 means there is no row, and the matching answer is an empty map. The
        // condition also keeps `rows[-1]` from being evaluated.
        EXPECT_EQ(SettingsRepository::pickPreferredSettingsRow(rows), c.want < 0 ? QVariantMap() : rows[c.want]);

        // The stored table is read in insertion order, whatever the ids sort as
        // (the column is NOT NULL: a missing endpoint is stored empty).
        env.sql().exec("DELETE FROM settings");
        // Ids count down from z9, so sorting by id would reverse the rows. With endpoints a and b,
        // the rows are z9 and z8 and index 1 must give z8; read in id order, z9 would come last
        // and win instead.
        for (int i = 0; i < c.endpoints.size(); ++i)
            env.sql().exec(
                "INSERT INTO settings (id, store_name, address, contact_number, receipt_header, "
                "receipt_footer, tax_rate, currency, api_endpoint) VALUES (?, 's', '', '', '', '', 0, "
                "'PHP', ?)",
                {QString("z%1").arg(9 - i), c.endpoints[i].isNull() ? QVariant("") : c.endpoints[i]});
        const QVariantMap stored = SettingsRepository::preferredSettingsRow(env.db());
        EXPECT_EQ(stored.value("id").toString(), c.want < 0 ? QString() : QString("z%1").arg(9 - c.want));
    }
}

// Two rows are stored, the seeded "default" and "remote-1", and the record read from the second is
// saved under the id of the first. The save must drop the row it read as well as the one whose id
// it takes, so that a single row remains.
TEST_F(SettingsRepositoryTest, SaveWithIdOfAnotherRowLeavesOneRow) {
    addRow("remote-1", "https://shop.example.ph", 0.12, "Synced");
    StoreSettings s = repo().getSettings();
    EXPECT_EQ(s.id, "remote-1");
    s.id = QStringLiteral("default");
    repo().saveSettings(s);
    EXPECT_EQ(env.count("settings"), 1);
    EXPECT_EQ(env.count("settings", "id = 'default'"), 1);
}

// Open orders are completed only when a kitchen device was in use before the save and is not
// afterwards. In use means that the display is on and the mode is "kitchen_device" or "both".
// Changing from "both" to "print_kot" therefore completes them although the display stays on,
// while turning off a display that was in "print_kot" mode does not.
TEST_F(SettingsRepositoryTest, KitchenOrdersCompleteWhenTheKitchenDeviceGoesAway) {
    struct Case {
        bool wasOn;
        const char* wasMode;
        bool isOn;
        const char* isMode;
        bool completes;
    };
    const std::vector<Case> cases = {
        {true, "kitchen_device", false, "kitchen_device", true},
        {true, "both", true, "print_kot", true},
        {true, "kitchen_device", true, "both", false},
        {true, "both", true, "kitchen_device", false},
        {false, "kitchen_device", false, "kitchen_device", false},
        {true, "print_kot", false, "kitchen_device", false},
        {false, "kitchen_device", true, "kitchen_device", false},
    };
    for (const auto& c : cases) {
        // The settings row is carried from case to case, but the orders are rebuilt, because a
        // completing case leaves no open order for the next one.
        env.sql().exec("DELETE FROM \"transactions\"");
        test::insertRow(env.sql(), "transactions",
                        {{"id", "a"}, {"invoice_number", "INV-1"}, {"kitchen_status", "new"}});
        test::insertRow(env.sql(), "transactions",
                        {{"id", "b"}, {"invoice_number", "INV-2"}, {"kitchen_status", "preparing"}});
        test::insertRow(env.sql(), "transactions",
                        {{"id", "c"},
                         {"invoice_number", "INV-3"},
                         {"kitchen_status", "completed"},
                         {"kitchen_completed_at", "2025-01-01T00:00:00.000"}});
        // The earlier state is written with SQL and not through the repository, so that this step
        // cannot complete any orders itself. Only the save below makes the change being tested.
        env.sql().exec("UPDATE settings SET enable_kitchen_display = ?, kitchen_output_mode = ?",
                       {c.wasOn ? 1 : 0, c.wasMode});
        repo().saveSettings(repo().getSettings().copyWith(
            {.enableKitchenDisplay = c.isOn, .kitchenOutputMode = QString::fromLatin1(c.isMode)}));
        const int completed = env.count("transactions", "kitchen_status = 'completed'");
        // Order "c" is completed from the start, so the count is 1 when nothing happens and 3 when
        // "a" and "b" are completed too.
        EXPECT_EQ(completed, c.completes ? 3 : 1) << c.wasMode << "->" << c.isMode;
        if (c.completes) {
            // The two open orders get the time of this save, while "c" keeps its stamp from
            // January. An update that did not leave out completed orders would give 3 and 0 here.
            EXPECT_EQ(env.count("transactions", "kitchen_completed_at = '2025-02-03T09:05:00.000'"), 2);
            EXPECT_EQ(env.count("transactions", "kitchen_completed_at = '2025-01-01T00:00:00.000'"), 1);
        }
    }
}

TEST_F(SettingsRepositoryTest, TaxChangesAreAuditedInTheSameTransaction) {
    // With no stored row the save has nothing to compare with and takes a rate of 0 as the old
    // value. Setting 0.12 then counts as a change and gives exactly one log entry.
    env.sql().exec("DELETE FROM settings");
    StoreSettings first;
    first.taxRate = 0.12;
    repo().saveSettings(first);
    ASSERT_EQ(env.count("tax_audit_logs"), 1);
    const QVariantMap log = env.db().query("tax_audit_logs").first();
    EXPECT_EQ(log.value("id").toString(), "uuid-1");
    EXPECT_EQ(log.value("action").toString(), "tax_settings_changed");
    // The JSON is compared as text, so the key order and the form of the number ("0.0", not "0")
    // are part of what is stored.
    EXPECT_EQ(log.value("old_value").toString(),
              "{\"tax_rate\":0.0,\"tax_mode\":\"non_vat\",\"tax_pricing_mode\":\"inclusive\"}");
    EXPECT_EQ(log.value("new_value").toString(),
              "{\"tax_rate\":0.12,\"tax_mode\":\"non_vat\",\"tax_pricing_mode\":\"inclusive\"}");
    EXPECT_EQ(log.value("reason").toString(), "Updated from Settings > Compliance");
    EXPECT_EQ(log.value("created_at").toString(), "2025-02-03T09:05:00.000");
    EXPECT_TRUE(log.value("transaction_id").isNull());
    ASSERT_EQ(env.audit.calls.size(), 1);
    // This reference points into the list of recorded calls. The audited save further down appends
    // to that list and may move its elements, so `call` must not be used after it.
    const auto& call = env.audit.calls.first();
    EXPECT_EQ(call.action, "VAT_SETTING_CHANGE");
    EXPECT_EQ(call.module, "compliance");
    EXPECT_EQ(call.options.deviceId, env.session.getOrCreateDeviceId());
    EXPECT_DOUBLE_EQ(call.options.beforeValue->value("tax_rate").toDouble(), 0);
    EXPECT_EQ(call.options.afterValue->value("tax_mode").toString(), "non_vat");
    EXPECT_EQ(call.options.reason, "Updated from Settings > Compliance");

    // A name change writes no tax audit; a mode change does.
    repo().saveSettings(repo().getSettings().copyWith({.storeName = QStringLiteral("Shop")}));
    EXPECT_EQ(env.count("tax_audit_logs"), 1);
    repo().saveSettings(repo().getSettings().copyWith({.taxMode = QStringLiteral("vat_registered")}));
    EXPECT_EQ(env.count("tax_audit_logs"), 2);
    EXPECT_EQ(env.audit.calls.size(), 2);
}

// The settings row, the tax log and the audit call succeed or fail as one. The tax rate has to
// change here, since a save without a tax change makes no audit call and would not reach the
// failure.
TEST_F(SettingsRepositoryTest, FailedAuditRollsTheWholeSaveBack) {
    env.session.saveThemeMode("light");
    env.audit.fail = true;
    StoreSettings s = repo().getSettings();
    s.taxRate = 0.05;
    s.storeName = QStringLiteral("Never saved");
    s.darkMode = true;
    EXPECT_THROW(repo().saveSettings(s), AppError);
    EXPECT_FALSE(env.db().inTransaction());
    const StoreSettings still = repo().getSettings();
    // 0.12 and the empty name are the values of the seeded row, so neither the audited field nor
    // the unrelated one was kept.
    EXPECT_DOUBLE_EQ(still.taxRate, 0.12);
    EXPECT_EQ(still.storeName, "");
    EXPECT_EQ(env.count("tax_audit_logs"), 0);
    // The theme preference is stored outside the database, where a rollback does not reach. A save
    // that wrote it before the audit had succeeded would leave "dark" behind.
    EXPECT_EQ(env.session.getThemeMode().value_or(""), "light");
}

// A table with only the early columns must still be readable, and must be widened rather than
// recreated: the stored name "Old" has to survive both the read and the save.
TEST_F(SettingsRepositoryTest, OlderTableGainsTheMissingColumns) {
    env.sql().exec("DROP TABLE settings");
    env.sql().exec(
        "CREATE TABLE settings (id TEXT PRIMARY KEY, store_name TEXT NOT NULL, address TEXT NOT NULL, "
        "contact_number TEXT NOT NULL, receipt_header TEXT NOT NULL, receipt_footer TEXT NOT NULL, "
        "tax_rate REAL NOT NULL, currency TEXT NOT NULL, api_endpoint TEXT NOT NULL, "
        "dark_mode INTEGER NOT NULL DEFAULT 0)");
    // Without a column list the values go in by position, so the ten values must match the order
    // of the CREATE TABLE above.
    env.sql().exec("INSERT INTO settings VALUES ('default', 'Old', '', '', '', '', 0.12, 'PHP', '', 0)");
    StoreSettings s = repo().getSettings();
    EXPECT_EQ(s.storeName, "Old");
    s.enablePayLater = true;
    s.orderDisplayFallbackMessage = QStringLiteral("Mabuhay!");
    repo().saveSettings(s);
    EXPECT_TRUE(env.sql().hasColumn("settings", "enable_pay_later"));
    // The test never sets this column, so finding it shows that all missing columns are added and
    // not just those whose values changed.
    EXPECT_TRUE(env.sql().hasColumn("settings", "order_display_media"));
    const StoreSettings back = repo().getSettings();
    EXPECT_TRUE(back.enablePayLater);
    EXPECT_EQ(back.orderDisplayFallbackMessage, "Mabuhay!");
    EXPECT_EQ(back.storeName, "Old");
}

// The stored preference decides only when it is exactly "dark" or "light"; otherwise the
// `dark_mode` column does. "Dark" with a capital is not recognised, so it gives light with the
// column at 0 and dark with the column at 1.
TEST_F(SettingsRepositoryTest, ThemeModeRules) {
    struct Case {
        std::optional<QString> pref;
        bool darkColumn;
        ThemeMode want;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("dark"), false, ThemeMode::dark},
        {QStringLiteral("light"), true, ThemeMode::light},
        {QStringLiteral("Dark"), false, ThemeMode::light},
        {QStringLiteral("Dark"), true, ThemeMode::dark},
        {std::nullopt, true, ThemeMode::dark},
        {QStringLiteral(""), false, ThemeMode::light},
    };
    for (const auto& c : cases) {
        if (c.pref)
            env.session.saveThemeMode(*c.pref);
        else
            env.session.removeValue("theme_mode");
        env.sql().exec("UPDATE settings SET dark_mode = ?", {c.darkColumn ? 1 : 0});
        EXPECT_EQ(repo().getThemeMode(), c.want) << c.pref.value_or("<none>").toStdString();
    }
    // The last case left an empty preference, so the "dark" found afterwards was written by this
    // save, which copies the flag to the session.
    StoreSettings s = repo().getSettings();
    s.darkMode = true;
    repo().saveSettings(s);
    EXPECT_EQ(env.session.getThemeMode().value_or(""), "dark");
}

TEST_F(SettingsRepositoryTest, FailuresOnMissingDatabaseOrRow) {
    test::TempAppData appData;
    AppDatabase closed;
    SettingsRepository onClosed(closed, env.session, env.audit);
    EXPECT_EQ(stateError([&] { onClosed.saveSettings(StoreSettings()); }), "Database has not been initialized");
    EXPECT_EQ(stateError([&] { onClosed.getSettings(); }), "Database has not been initialized");

    env.sql().exec("DELETE FROM settings");
    EXPECT_EQ(stateError([&] { repo().getSettings(); }), "Settings row is missing");
    // A recognised preference would outrank the column. With the key gone the row is all that is
    // left to decide by, so its absence has to show as an error.
    env.session.removeValue("theme_mode");
    EXPECT_EQ(stateError([&] { repo().getThemeMode(); }), "Settings row is missing");
}

TEST_F(SettingsRepositoryTest, BackendPushRunsAfterTheSaveWithoutFailingIt) {
    QList<QString> pushed;
    // The name is recorded before the throw, so the list counts attempts, not successes. The
    // callback holds `pushed` by reference, which is why the queued push has to run before the
    // test ends and the list goes away.
    repo().setSharedSettingsPusher([&](const StoreSettings& s) {
        pushed << s.storeName;
        throw AppError::http(QStringLiteral("offline"), 503);
    });
    StoreSettings s = repo().getSettings();
    s.storeName = QStringLiteral("Off");
    repo().saveSettings(s);
    s.enableBackendSync = true;
    s.storeName = QStringLiteral("On");
    repo().saveSettings(s);
    EXPECT_TRUE(pushed.isEmpty());  // scheduled, not run inside the save
    // Runs the queued push. Its exception must not leave the event loop, and the save made while
    // backend sync was off must not have queued anything, so "On" is the only name.
    QCoreApplication::processEvents();
    EXPECT_EQ(pushed, QList<QString>({"On"}));
}

TEST_F(SettingsRepositoryTest, FactoryResetLeavesOnlyTheSeededState) {
    StoreSettings s = repo().getSettings();
    s.storeName = QStringLiteral("Mine");
    s.darkMode = true;
    repo().saveSettings(s);
    test::insertRow(env.sql(), "products", {{"id", "p"}, {"name", "Soap"}});
    env.session.saveBackendAuthToken("tok");
    env.session.saveUserId("u1");
    env.session.setValue("pos_shortcut_assignments_v1", "{}");
    const QString deviceId = env.session.getOrCreateDeviceId();
    // The file sits one level down in each folder, so a reset that removed only empty folders or
    // top-level files would leave something behind.
    for (const QString& folder : SettingsRepository::factoryResetFolders()) {
        const QString dir = AppDatabase::getWritableAppDataPath(folder + "/nested");
        QFile f(QDir(dir).filePath("file.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // This folder has to outlive the reset: the check near the end expects the scheduled backups
    // to be there still.
    const QString keep = AppDatabase::getWritableAppDataPath("scheduled_backups");

    repo().clearLocalData();

    EXPECT_EQ(env.count("products"), 0);
    ASSERT_EQ(env.count("settings"), 1);
    const StoreSettings fresh = repo().getSettings();
    EXPECT_EQ(fresh.storeName, "");
    EXPECT_EQ(fresh.apiEndpoint, AppConstants::kDefaultApiEndpoint);
    EXPECT_EQ(repo().getThemeMode(), ThemeMode::light);
    // A separate `QSettings` on the same file shows everything that is stored, including keys such
    // as the shortcut assignments that no session getter is asked for here. Only the theme key may
    // remain.
    QSettings prefs(env.session.preferencesPath(), QSettings::IniFormat);
    EXPECT_EQ(prefs.allKeys(), QStringList({"theme_mode"}));
    EXPECT_EQ(prefs.value("theme_mode").toString(), "light");
    EXPECT_FALSE(env.session.getBackendAuthToken().has_value());
    EXPECT_EQ(env.secrets.size(), 0);
    for (const QString& folder : SettingsRepository::factoryResetFolders())
        EXPECT_FALSE(QDir(env.fresh.appData().appDataFolder()).exists(folder)) << folder.toStdString();
    EXPECT_TRUE(QDir(keep).exists());
    // Asked for last, because the call creates and keeps a new id when there is none. Made
    // earlier, it could disturb the checks that preferences and secrets were cleared.
    EXPECT_NE(env.session.getOrCreateDeviceId(), deviceId);
}

// The counterpart of the factory reset: sales go, but the settings row stays as last saved and is
// not seeded again.
TEST_F(SettingsRepositoryTest, ClearOperationalDataKeepsSettings) {
    test::insertRow(env.sql(), "transactions", {{"id", "t"}, {"invoice_number", "INV-1"}});
    repo().saveSettings(repo().getSettings().copyWith({.storeName = QStringLiteral("Kept")}));
    repo().clearOperationalData();
    EXPECT_EQ(env.count("transactions"), 0);
    EXPECT_EQ(repo().getSettings().storeName, "Kept");
}
