/*
 * Runs SessionService against a preferences file in a temporary app data folder and an in-memory
 * secret store. A test usually saves through the service, then checks the result by its getters,
 * by raw value(key) lookups, by the text on disk or by a second service opened on the same path.
 * The raw lookups tell a key that is absent from one stored empty, which the getters can hide.
 * Tokens belong in the secret store and the rest in the file, so several tests look at both sides.
 * Some tests write the file directly with QSettings first, to show what opening a service does
 * with older content.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUuid>
#include <stdexcept>

#include "models/loyalty_settings.h"
#include "models/promo_rule.h"
#include "platform/in_memory_secret_store.h"
#include "services/session_service.h"
#include "support/temp_app_data.h"

using namespace qpos;

namespace {

class SessionServiceTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the temporary folder and the
    // store exist before the session is made and outlive it.
    test::TempAppData appData;
    InMemorySecretStore secrets;
    SessionService session{secrets};

    // Reads the file from disk instead of asking the service, whose answers can run ahead of the
    // file while a batch is open. A file that cannot be opened reads as empty text.
    QString fileText() {
        QFile f(session.preferencesPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

}  // namespace

TEST_F(SessionServiceTest, PreferencesLiveInTheAppDataFolder) {
    // Saving a value first makes sure the file has been written before its existence is checked.
    session.saveUserId(QStringLiteral("u1"));
    // The left side is the folder holding the file, the right side the app data folder itself,
    // both made absolute so they compare as equal text.
    EXPECT_EQ(QFileInfo(session.preferencesPath()).absolutePath(),
              QFileInfo(appData.appDataFolder()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(session.preferencesPath()));
}

TEST_F(SessionServiceTest, DeviceIdIsCreatedOnceAndKept) {
    const QString id = session.getOrCreateDeviceId();
    // fromString gives a null UUID for text it cannot parse, so this checks the format of the id,
    // and the next line that it is a random one.
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
    EXPECT_EQ(session.getOrCreateDeviceId(), id);
    // Another instance over the same file sees the same identity, also after a restart.
    SessionService other(secrets);
    EXPECT_EQ(other.getOrCreateDeviceId(), id);
    // A blank stored id is replaced.
    session.setValue(QStringLiteral("device_id"), QStringLiteral("   "));
    const QString fresh = session.getOrCreateDeviceId();
    EXPECT_NE(fresh, id);
    // Differing from the old id is not enough, since a blank would differ too.
    EXPECT_FALSE(fresh.trimmed().isEmpty());
    EXPECT_EQ(session.getOrCreateDeviceId(), fresh);
}

TEST_F(SessionServiceTest, DeviceNameAndPlainKeys) {
    EXPECT_EQ(session.getDeviceName(), "POS Device");
    session.saveDeviceName(QStringLiteral("  Counter 1  "));
    EXPECT_EQ(session.getDeviceName(), "Counter 1");
    session.saveDeviceName(QStringLiteral("   "));
    // A name of only spaces is trimmed and stored as an empty string, not removed: an absent key
    // would give "x" here. The getter then turns the empty name back into the default.
    EXPECT_EQ(session.value("device_name").value_or("x"), "");
    EXPECT_EQ(session.getDeviceName(), "POS Device");

    EXPECT_FALSE(session.getUserId().has_value());
    session.saveUserId(QStringLiteral("user-7"));
    EXPECT_EQ(session.getUserId().value_or(""), "user-7");
    session.saveThemeMode(QStringLiteral("Dark"));
    EXPECT_EQ(session.getThemeMode().value_or(""), "Dark");  // stored unchanged
    session.saveBackendUserLastSyncAt(QStringLiteral("2025-02-03T09:05:00.000"));
    EXPECT_EQ(session.getBackendUserLastSyncAt().value_or(""), "2025-02-03T09:05:00.000");
}

TEST_F(SessionServiceTest, TokensStayOutOfThePreferenceFile) {
    session.saveBackendAuthToken(QStringLiteral("  auth-secret  "));
    session.saveBackendRefreshToken(QStringLiteral("refresh-secret"));
    // The token and its expiry part ways here: the token goes to the secret store, the expiry to
    // the preference file. That is why the store ends up with three entries after four values were
    // saved.
    session.saveBackendSession(QStringLiteral("session-secret"), QStringLiteral("2025-02-03T17:05:00Z"));
    EXPECT_EQ(session.getBackendAuthToken().value_or(""), "auth-secret");
    EXPECT_EQ(session.getBackendRefreshToken().value_or(""), "refresh-secret");
    EXPECT_EQ(session.getBackendSessionToken().value_or(""), "session-secret");
    EXPECT_EQ(secrets.size(), 3);

    const QString text = fileText();
    // Each of the three token values contains "secret", so one search covers them all. Finding the
    // expiry key below shows that the file was written and read.
    EXPECT_FALSE(text.contains("secret"));
    EXPECT_FALSE(text.contains("backend_auth_token"));
    EXPECT_TRUE(text.contains("backend_session_expires_at"));

    // Saving a blank token leaves none stored, so the getter gives no value instead of an empty
    // one.
    session.saveBackendAuthToken(QStringLiteral("   "));
    EXPECT_FALSE(session.getBackendAuthToken().has_value());
}

TEST_F(SessionServiceTest, TokenLeftInPlainFileMovesToSecretStore) {
    {
        // QSettings is used directly because saving through the service would put the token in the
        // secret store. The inner scope closes it before the service opens the same file.
        QSettings plain(session.preferencesPath(), QSettings::IniFormat);
        plain.setValue("backend_refresh_token", "old-plain-token");
        plain.setValue("device_name", "Counter 2");
        plain.sync();
    }
    // A new, empty store means the token read back can only have come from the file.
    InMemorySecretStore fresh;
    SessionService reopened(fresh);
    EXPECT_EQ(reopened.getBackendRefreshToken().value_or(""), "old-plain-token");
    EXPECT_EQ(reopened.getDeviceName(), "Counter 2");
    EXPECT_FALSE(fileText().contains("old-plain-token"));
}

// The sign-in's user map may carry the password, the PIN and their hashes:
// the preference file keeps ids, names and role, and is its owner's alone.
TEST_F(SessionServiceTest, ThePreferenceFileHoldsNoCredentialAndOnlyItsOwnerReadsIt) {
    const QVariantMap user{{"id", "u-1"},
                           {"name", "Ana"},
                           {"username", "ana"},
                           {"role", "cashier"},
                           {"password", "cloud-pass"},
                           {"password_hash", "pbkdf2$abc"},
                           {"offline_credential_hash", "pbkdf2$def"},
                           {"pin", "4321"},
                           {"pin_hash", "pbkdf2$ghi"},
                           {"api_token", "tok-xyz"}};
    session.saveBackendLoginContext(user, "tenant-1", "store-1", "Cashier", std::nullopt, {});
    const QJsonObject kept = QJsonDocument::fromJson(session.value("backend_user").value_or("").toUtf8()).object();
    // Comparing the whole object makes an unexpected extra key fail as well as a missing one.
    EXPECT_EQ(kept, QJsonObject({{"id", "u-1"}, {"name", "Ana"}, {"username", "ana"}, {"role", "cashier"}}));
    const QString text = fileText();
    // Searches for key names as well as values: "pbkdf2" covers all three hashes, "password" and
    // "pin" also cover the names of their hash fields.
    for (const char* word : {"cloud-pass", "pbkdf2", "4321", "tok-xyz", "password", "pin"})
        EXPECT_FALSE(text.contains(QLatin1String(word))) << word;
    const QFile::Permissions p = QFile::permissions(session.preferencesPath());
    EXPECT_TRUE(p & QFile::ReadOwner);
    // The mask fails the check if even one of the four bits is set.
    EXPECT_FALSE(p & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));
}

TEST_F(SessionServiceTest, AUserMapStoredWithCredentialsIsCleanedOnLoad) {
    {
        QSettings plain(session.preferencesPath(), QSettings::IniFormat);
        plain.setValue("backend_user", R"({"id":"u-1","name":"Ana","pin":"4321","offline_credential_hash":"x$y"})");
        plain.sync();
        // Set after the sync, so that writing the file cannot undo it. The mode includes
        // ReadOther, which reopening must take away.
        QFile::setPermissions(session.preferencesPath(), QFile::Permissions(0x6644));
    }
    SessionService reopened(secrets);
    // Nothing is saved through the reopened service, so opening and reading alone must drop the
    // PIN and the hash while keeping the id and name.
    EXPECT_EQ(reopened.value("backend_user").value_or(""), R"({"id":"u-1","name":"Ana"})");
    EXPECT_FALSE(fileText().contains("4321"));
    EXPECT_FALSE(QFile::permissions(session.preferencesPath()) & QFile::ReadOther);
}

TEST_F(SessionServiceTest, LoginContextAndAccessCache) {
    session.saveBackendLoginContext({{"id", "b1"}, {"name", "Ana"}}, "tenant-1", "store-1", "Cashier", std::nullopt,
                                    {{"mode", "pos"}});
    EXPECT_EQ(session.getBackendTenantId().value_or(""), "tenant-1");
    EXPECT_EQ(session.getBackendStoreId().value_or(""), "store-1");
    // Permissions passed as nullopt are stored as an empty JSON list, so the key is present after
    // sign-in.
    EXPECT_EQ(session.value("backend_permissions").value_or(""), "[]");
    EXPECT_EQ(
        QJsonDocument::fromJson(session.value("backend_user").value_or("").toUtf8()).object().value("name").toString(),
        "Ana");
    // A second sign-in replaces the first: the list becomes JSON text, and the empty device config
    // overwrites the earlier {"mode":"pos"} with {}.
    session.saveBackendLoginContext({}, "t", "s", "r", QVariantList{"sales.view", "shift.open"}, {});
    EXPECT_EQ(session.value("backend_permissions").value_or(""), "[\"sales.view\",\"shift.open\"]");
    EXPECT_EQ(session.value("backend_device_config").value_or(""), "{}");

    AccountAccessCacheEntry e;
    e.cacheKey = "tenant-1:user-1";
    e.deviceAuthorized = true;
    e.deviceStatus = "active";
    e.moduleMapJson = "{\"pos_sales\":true}";
    e.lastSuccessfulSyncAt = "2025-02-03T09:05:00.000";
    e.backendUserRole = "cashier";
    session.saveAccountAccessCache(e);
    EXPECT_EQ(session.getAccountAccessLastSyncAt().value_or(""), "2025-02-03T09:05:00.000");
    EXPECT_EQ(session.getModulePermissionsJson().value_or(""), "{\"pos_sales\":true}");
    EXPECT_TRUE(session.value("device_authorized").has_value());
    // The entry sets no version, and that is stored as an empty string: an absent key would give
    // "x".
    EXPECT_EQ(session.value("module_permissions_version").value_or("x"), "");
    // An unknown authorization must remove the key, or the true saved just before would still be
    // read.
    e.deviceAuthorized.reset();
    session.saveAccountAccessCache(e);
    EXPECT_FALSE(session.value("device_authorized").has_value());
}

TEST_F(SessionServiceTest, PromotionsAreNormalisedAndSorted) {
    struct Case {
        QVariant value;
        QString stored;
    };
    const QVariantMap promo{{"id", "p1"}, {"priority", 5}};
    // The list may come bare or under "data" or "promos". Entries that are not maps (3 and "x")
    // are dropped, and a value holding no list becomes [].
    const std::vector<Case> cases = {
        {QVariantMap{{"data", QVariantList{promo, 3, "x"}}}, "[{\"id\":\"p1\",\"priority\":5}]"},
        {QVariantMap{{"promos", QVariantList{promo}}}, "[{\"id\":\"p1\",\"priority\":5}]"},
        {42, "[]"},
        {QStringLiteral("promo"), "[]"},
        {QVariantList{promo}, "[{\"id\":\"p1\",\"priority\":5}]"},
    };
    for (const auto& c : cases) {
        session.saveSaasAccountState(c.value, QVariant(), QVariant());
        EXPECT_EQ(session.value("saas_active_promos").value_or(""), c.stored);
    }
    EXPECT_EQ(session.value("saas_alert_status").value_or(""), "{}");

    // Higher priority comes first and inactive promos are left out: of 5, 50 (inactive) and 10,
    // what remains is 10, then 5. A promo without an "active" key counts as active.
    session.saveSaasAccountState(QVariantList{QVariantMap{{"id", "low"}, {"priority", 5}},
                                              QVariantMap{{"id", "off"}, {"priority", 50}, {"active", false}},
                                              QVariantMap{{"id", "high"}, {"priority", 10}}},
                                 QVariantMap{{"low_stock", true}},
                                 QVariantMap{{"enabled", true}, {"amount_per_point", 50}});
    const auto promos = session.getActivePromos();
    ASSERT_EQ(promos.size(), 2);
    EXPECT_EQ(promos[0].id, "high");
    EXPECT_EQ(promos[1].id, "low");
    EXPECT_TRUE(session.getLoyaltySettings().enabled);
    EXPECT_DOUBLE_EQ(session.getLoyaltySettings().amountPerPoint, 50);

    // Empty, blank, malformed and wrongly shaped JSON all read as no promos and default loyalty
    // settings. The amount must return to 100, not stay at the 50 saved above.
    for (const char* bad : {"", "   ", "{not json", "{\"a\":1}"}) {
        session.setValue("saas_active_promos", QString::fromLatin1(bad));
        session.setValue("saas_loyalty_settings", QString::fromLatin1(bad));
        EXPECT_TRUE(session.getActivePromos().isEmpty()) << bad;
        EXPECT_FALSE(session.getLoyaltySettings().enabled) << bad;
        EXPECT_DOUBLE_EQ(session.getLoyaltySettings().amountPerPoint, 100) << bad;
    }
}

TEST_F(SessionServiceTest, JsonTextsRoundTripThroughTheFile) {
    // Quotes, commas, equals signs, semicolons and a non-ASCII letter can all trip up an INI file,
    // so this text needs correct escaping both ways. The second service has to parse it from disk.
    const QString json = QStringLiteral("{\"name\":\"Piña, \\\"Ate\\\" = ok; #1\",\"list\":[1,2]}");
    session.setValue("saas_alert_status", json);
    SessionService other(secrets);
    EXPECT_EQ(other.value("saas_alert_status").value_or(""), json);
}

TEST_F(SessionServiceTest, ClearingKeepsWhatEachClearPromises) {
    const QString deviceId = session.getOrCreateDeviceId();
    session.saveDeviceName("Counter 1");
    session.saveThemeMode("dark");
    session.saveUserId("u1");
    session.saveBackendAuthToken("auth");
    session.saveBackendRefreshToken("refresh");
    session.saveBackendSession("sess", "later");
    session.saveBackendLoginContext({}, "t", "s", "r", std::nullopt, {});
    session.saveModulePermissionsJson("{}");
    session.saveBackendUserLastSyncAt("now");
    session.saveSaasAccountState(QVariantList{QVariantMap{{"id", "p"}}}, QVariantMap{}, QVariantMap{{"enabled", true}});
    session.setValue("pos_shortcut_assignments_v1", "{}");

    // Ends the sign-in only: user, tokens, tenant, permissions and sync time go, while what
    // belongs to the device or store (id, name, theme, promos, loyalty, shortcuts) stays.
    session.clearSession();
    EXPECT_FALSE(session.getUserId().has_value());
    EXPECT_FALSE(session.getBackendAuthToken().has_value());
    EXPECT_FALSE(session.getBackendRefreshToken().has_value());
    EXPECT_FALSE(session.getBackendSessionToken().has_value());
    for (const char* k : {"backend_session_expires_at", "backend_user", "backend_tenant_id", "backend_permissions",
                          "module_permissions", "backend_user_last_sync_at", "backend_device_config"})
        EXPECT_FALSE(session.value(k).has_value()) << k;
    EXPECT_EQ(session.getOrCreateDeviceId(), deviceId);
    EXPECT_EQ(session.getDeviceName(), "Counter 1");
    EXPECT_EQ(session.getThemeMode().value_or(""), "dark");
    EXPECT_EQ(session.getActivePromos().size(), 1);
    EXPECT_TRUE(session.getLoyaltySettings().enabled);
    EXPECT_TRUE(session.value("pos_shortcut_assignments_v1").has_value());

    // The first clear already emptied the store, so a token is saved again to give the full clear
    // one to remove.
    session.saveBackendAuthToken("auth");
    session.clearAllLocalState();
    EXPECT_FALSE(session.getBackendAuthToken().has_value());
    EXPECT_FALSE(session.value("pos_shortcut_assignments_v1").has_value());
    EXPECT_FALSE(session.getThemeMode().has_value());
    EXPECT_EQ(secrets.size(), 0);
    // The device id is wiped too, so asking for it creates a new one.
    EXPECT_NE(session.getOrCreateDeviceId(), deviceId);
}

// A batch of changes writes the file once, at the end of the outermost batch;
// in between the new values read back. A failure inside still writes them.
TEST_F(SessionServiceTest, ABatchOfChangesWritesTheFileOnceAtItsEnd) {
    session.saveUserId(QStringLiteral("u0"));
    session.inOneWrite([&] {
        session.saveUserId(QStringLiteral("u1"));
        // The end of this inner batch must not write: the device name is still missing from the
        // file when checked below, and appears only after the outer batch ends.
        session.inOneWrite([&] { session.saveDeviceName(QStringLiteral("Counter 2")); });
        EXPECT_EQ(session.getUserId().value_or(QString()), QStringLiteral("u1"));
        EXPECT_FALSE(fileText().contains(QStringLiteral("Counter 2")));
        EXPECT_FALSE(fileText().contains(QStringLiteral("u1")));
    });
    EXPECT_TRUE(fileText().contains(QStringLiteral("Counter 2")));
    EXPECT_TRUE(fileText().contains(QStringLiteral("u1")));

    // The exception must reach the caller unchanged, and the user id set before it must still be
    // in the file.
    EXPECT_THROW(session.inOneWrite([&] {
        session.saveUserId(QStringLiteral("u2"));
        throw std::runtime_error("stopped");
    }),
                 std::runtime_error);
    EXPECT_TRUE(fileText().contains(QStringLiteral("u2")));
    session.saveUserId(QStringLiteral("u3"));  // no batch is left open
    EXPECT_TRUE(fileText().contains(QStringLiteral("u3")));
}

// The session asks its secret store for every token as it is made, at
// start-up, so the store's slow first answers are on their way before the
// window wants a token.
TEST(SessionServiceStartUp, StartsReadingEveryTokenWhenMade) {
    struct AheadRecordingStore : InMemorySecretStore {
        // Appends instead of assigning, so the keys add up whether they are asked for in one call
        // or several.
        void readAhead(const QStringList& keys) override { asked << keys; }
        QStringList asked;
    };
    test::TempAppData appData;
    AheadRecordingStore store;
    // No getter is called, so whatever the store recorded was asked for by the constructor.
    SessionService made(store);
    // Sorting makes the order of the requests irrelevant, while the full comparison still catches
    // a missing, extra or repeated key.
    store.asked.sort();
    EXPECT_EQ(store.asked, (QStringList{QStringLiteral("backend_auth_token"), QStringLiteral("backend_refresh_token"),
                                        QStringLiteral("backend_session_token")}));
}
