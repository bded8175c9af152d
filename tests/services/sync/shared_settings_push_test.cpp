/*
 * Saving store settings sends a copy of them to the backend, and these tests follow that path from
 * the save to the request. The rig hooks the push into the settings repository, so a test only
 * calls saveSettings() and then watches the loopback backend. The request goes out after the save
 * has returned, which is why the tests wait for it or drain queued calls before they check. The
 * stored settings must not depend on what the backend answers.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "models/store_settings.h"
#include "repositories/settings_repository.h"
#include "services/audit_trail_service.h"
#include "services/sync/shared_settings_push.h"
#include "support/sync_rig.h"

using namespace qpos;
using test::LoopbackBackend;

namespace {

struct SettingsRig : test::SyncRig {
    AuditTrailService audit{db()};
    SettingsRepository settings{db(), session, audit};
    SharedSettingsPush push{{api, access, session}};
    // Read anew for each answer, since the handler captures the rig and not the number. A test may
    // therefore set it after construction, but before it saves.
    int status = 200;

    SettingsRig() {
        session.saveBackendAuthToken("T");
        // This callback is the only link between saving and pushing; without it a save would reach
        // no backend in these tests.
        settings.setSharedSettingsPusher([this](const StoreSettings& saved) { push.push(saved); });
        backend.setHandler([this](const LoopbackBackend::Request&) {
            return LoopbackBackend::Reply::json(status, {{"message", "no"}});
        });
    }
    StoreSettings toSave(bool syncOn, const QString& endpoint) {
        // Starting from the stored settings keeps the fields that a test does not care about at
        // their present values.
        StoreSettings s = settings.getSettings();
        s.storeName = "Sari-Sari Ana";
        s.enableBackendSync = syncOn;
        s.apiEndpoint = endpoint;
        s.darkMode = true;
        return s;
    }
};

}  // namespace

TEST(SharedSettingsPush, NothingGoesWithSyncOffOrAnUnusableEndpoint) {
    struct Case {
        bool syncOn;
        QString endpoint;  // "<fake>": the loopback backend
    };
    for (const Case& c :
         {Case{false, "<fake>"}, Case{true, "ftp://shop.example.com"}, Case{true, "http://shop.example.com"}}) {
        SCOPED_TRACE(c.endpoint.toStdString());
        SettingsRig rig;
        rig.settings.saveSettings(rig.toSave(c.syncOn, c.endpoint == "<fake>" ? rig.backend.endpoint() : c.endpoint));
        // A push would be sent only after the save returns, so an immediate check would pass even
        // if a request were on its way.
        test::drainQueuedCalls(5);
        EXPECT_TRUE(rig.backend.requests().isEmpty());
    }
}

TEST(SharedSettingsPush, TheBodyTypesTheNamedFlagsAndListsEveryPaymentMethod) {
    SettingsRig rig;
    rig.session.saveBackendLoginContext({}, "  ", "store-1", "owner", std::nullopt, {});
    StoreSettings s = rig.toSave(true, rig.backend.endpoint());
    PaymentMethodConfig gcash = s.paymentMethodConfigs.value(0);
    gcash.code = "gcash";
    // The same method is listed twice on purpose: both entries must arrive, so nothing is merged
    // by code.
    s.paymentMethodConfigs = {gcash, gcash};
    rig.settings.saveSettings(s);
    // The assertion ends the test if no request comes, as first() on an empty list is not allowed.
    ASSERT_TRUE(test::waitUntil([&] { return !rig.backend.requests().isEmpty(); }));
    const auto& r = rig.backend.requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/settings");
    EXPECT_EQ(r.authorization, "Bearer T");
    const QJsonObject body = r.json();
    // The flags do not share one JSON type: this one travels as true, while enable_backend_sync
    // travels as the number 1. QJsonValue tells the two apart.
    EXPECT_EQ(body.value("dark_mode"), QJsonValue(true));
    EXPECT_EQ(body.value("enable_backend_sync"), QJsonValue(1));
    EXPECT_EQ(body.value("enable_wholesale"), QJsonValue(false));
    EXPECT_FALSE(body.contains("tenant_id"));
    EXPECT_EQ(body.value("store_id").toString(), "store-1");
    EXPECT_EQ(body.value("store_name").toString(), "Sari-Sari Ana");
    EXPECT_EQ(body.value("payment_methods").toArray().size(), 2);
    EXPECT_TRUE(body.value("delivery_partners").isArray());
    const QJsonObject printer = body.value("printer_settings").toObject();
    EXPECT_EQ(printer.value("connection_type"), printer.value("printer_connection_type"));
    EXPECT_TRUE(printer.value("label_show_price").isBool());
    // Keys of the row keep their place; the new ones come last.
    const QStringList order = test::SyncRig::memberOrder(r.body);
    EXPECT_EQ(order.first(), "id");
    EXPECT_EQ(order.mid(order.size() - 2), (QStringList{"delivery_partners", "printer_settings"}));
}

TEST(SharedSettingsPush, ABackendErrorLeavesTheSavedSettingsAlone) {
    SettingsRig rig;
    rig.status = 500;
    const StoreSettings s = rig.toSave(true, rig.backend.endpoint());
    rig.settings.saveSettings(s);
    ASSERT_TRUE(test::waitUntil([&] { return !rig.backend.requests().isEmpty(); }));
    // Leaves time for the error answer to be handled, so the check below looks at the settings
    // after it and not before.
    test::drainQueuedCalls(5);
    const StoreSettings stored = rig.settings.getSettings();
    EXPECT_EQ(stored.storeName, "Sari-Sari Ana");
    EXPECT_TRUE(stored.darkMode);
    EXPECT_EQ(stored.apiEndpoint, s.apiEndpoint);
}
