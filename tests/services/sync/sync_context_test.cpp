// What one push run reads before it sends anything.
#include <gtest/gtest.h>

#include "support/sync_rig.h"

using namespace qpos;

TEST(SyncContextTest, ReadsTheStoreAndDeviceOnce) {
    test::SyncRig rig;
    // Stored in lower case with spaces around it, to show that the key is trimmed and put in upper
    // case when read.
    rig.db().execute(QStringLiteral("UPDATE settings SET sync_group_key = ?"), {QStringLiteral("  shop-a1 ")});
    rig.session.saveBackendSession(QStringLiteral("sess-9"), QStringLiteral("2030-01-01T00:00:00.000"));
    rig.session.saveBackendLoginContext({}, QStringLiteral(" "), QStringLiteral("store-7"), {}, std::nullopt, {});
    // Compared as a difference, so reads made while the rig was set up don't matter.
    const int before = rig.contexts.reads();
    const SyncContext c = rig.contexts.read();
    EXPECT_EQ(rig.contexts.reads(), before + 1);
    EXPECT_TRUE(c.canPush());
    EXPECT_EQ(c.endpoint, rig.backend.endpoint());
    EXPECT_EQ(c.token, QStringLiteral("tok-123"));
    EXPECT_EQ(c.storeCode, QStringLiteral("MAIN"));
    EXPECT_EQ(c.syncGroupKey, QStringLiteral("SHOP-A1"));
    EXPECT_FALSE(c.deviceId.isEmpty());
    EXPECT_EQ(c.deviceId, rig.session.getOrCreateDeviceId());

    // Blank values are left out; the order is fixed.
    QStringList keys;
    // sync_group_key leads and store_id comes last. The blank value saved above adds no entry.
    for (const auto& [key, value] : c.identityFields()) keys << key;
    EXPECT_EQ(keys, (QStringList{"sync_group_key", "device_id", "session_token", "store_id"}));
    keys.clear();
    // The tenant fields put the store first and leave out the session token and group key.
    for (const auto& [key, value] : c.tenantFields()) keys << key;
    EXPECT_EQ(keys, (QStringList{"store_id", "device_id"}));
}

TEST(SyncContextTest, OnlySecureOrLoopbackEndpointsAreUsable) {
    const struct {
        const char* stored;
        const char* usable;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"pos.shop-test.ph", ""},
        {"http://pos.shop-test.ph", ""},
        {"ftp://pos.shop-test.ph", ""},
        {"https://pos.shop-test.ph/api/", "https://pos.shop-test.ph"},
        {"http://127.0.0.2:8123/", "http://127.0.0.2:8123"},
        {"http://192.168.1.5:8000", "https://api.quorvelpos.com"},  // the cleaning sends private hosts to the cloud
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(SyncContextReader::usableEndpoint(QString::fromLatin1(c.stored)), QString::fromLatin1(c.usable));
    }
}

TEST(SyncContextTest, SwitchesFollowThePreferredRow) {
    test::SyncRig rig;
    // Sync can be switched on while the endpoint is unusable, so callers need reachable() as well
    // as syncEnabled.
    rig.setSettings(QStringLiteral("http://pos.shop-test.ph"), true);
    SyncContext c = rig.contexts.read();
    EXPECT_TRUE(c.syncEnabled);
    EXPECT_FALSE(c.reachable());  // plain http to another host is never used

    rig.setSettings(rig.backend.endpoint(), false);
    c = rig.contexts.read();
    EXPECT_FALSE(c.syncEnabled);
    EXPECT_FALSE(c.autoSyncOnSaleCompleted());

    // Here the text "yes" does switch sync on, unlike the flag rule for snapshot rows. The second
    // switch is off to show that pushing doesn't depend on it.
    rig.db().execute(QStringLiteral("UPDATE settings SET enable_backend_sync = 'yes', auto_sync_sales_to_backend = 0"));
    c = rig.contexts.read();
    EXPECT_TRUE(c.canPush());
    EXPECT_FALSE(c.autoSyncOnSaleCompleted());

    // Without a settings row the two switches take opposite defaults: sync is off, while sending
    // on a completed sale reads as on.
    rig.db().execute(QStringLiteral("DELETE FROM settings"));
    c = rig.contexts.read();
    EXPECT_FALSE(c.syncEnabled);
    EXPECT_TRUE(c.autoSyncOnSaleCompleted());
}
