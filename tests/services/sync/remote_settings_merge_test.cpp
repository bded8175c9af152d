// What a terminal keeps of the store's shared settings row after a snapshot import.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "services/sync/remote_settings_merge.h"
#include "utils/json_util.h"

using namespace qpos;

namespace {

// Checks, key by key, how the settings row from the backend is combined with the row this terminal
// has stored. The tests write both rows as JSON text, which is turned into maps and given to
// mergeRemoteSettings; neither a database nor a network is involved. Most cases go through
// merged(), while the last test fills the input itself because it also needs the payment method
// and partner tables. Text that is not a JSON object becomes an empty map, so a typing error in a
// case looks like a row without keys.
QVariantMap settingsRowOf(const char* json) { return QJsonDocument::fromJson(json).object().toVariantMap(); }

// With modules left out, no module switch is given and the rows alone decide. The endpoint is
// fixed, and the api_endpoint case below expects exactly this value.
QVariantMap merged(const char* remote, const char* stored, const char* modules = "{}") {
    return mergeRemoteSettings({.remote = settingsRowOf(remote),
                                .stored = settingsRowOf(stored),
                                .modules = settingsRowOf(modules),
                                .endpoint = QStringLiteral("https://api.example.ph")});
}

}  // namespace

TEST(RemoteSettingsMerge, EachKeyComesFromItsSource) {
    // Each case looks at one key. A remote null is not the same everywhere: for enable_wholesale
    // it means 0 although 1 is stored, while for store_name the stored name is used. A flat
    // printer_paper_size wins over the nested one, so 58mm beats 80mm. Numbers sent as text are
    // converted, so a tax rate of "12" gives 12.0, and label copies that cannot be read become 1.
    // The kds_host_ip case turns the restaurant features on because the merge empties that address
    // when they are off.
    const struct {
        const char* remote;
        const char* stored;
        const char* modules;
        const char* key;
        QVariant expected;
    } cases[] = {
        // The module switches: a module off wins; otherwise the row decides, a null included.
        {R"({"enable_coffee_shop":1})", "{}", R"({"coffee_shop":false})", "enable_coffee_shop", 0},
        {"{}", R"({"enable_coffee_shop":1})", R"({"coffee_shop":true})", "enable_coffee_shop", 1},
        {"{}", R"({"enable_coffee_shop":0})", R"({"coffee_shop":true})", "enable_coffee_shop", 0},
        {R"({"enable_wholesale":null})", R"({"enable_wholesale":1})", "{}", "enable_wholesale", 0},
        // Remote first falls through a null.
        {R"({"store_name":null})", R"({"store_name":"Aling Nena"})", "{}", "store_name", "Aling Nena"},
        {R"({"store_name":"Remote"})", R"({"store_name":"Local"})", "{}", "store_name", "Remote"},
        {R"({"printer_settings":{"paper_size":"80mm"}})", "{}", "{}", "printer_paper_size", "80mm"},
        {R"({"printer_paper_size":"58mm","printer_settings":{"paper_size":"80mm"}})", "{}", "{}", "printer_paper_size",
         "58mm"},
        {R"({"auto_sync_sales_to_backend":"true"})", "{}", "{}", "auto_sync_sales_to_backend", "true"},
        {R"({"label_default_copies":"x"})", "{}", "{}", "label_default_copies", 1},
        {R"({"tax_rate":"12"})", "{}", "{}", "tax_rate", 12.0},
        // Never from the backend.
        {R"({"backend_mode":"demo"})", R"({"backend_mode":"live"})", "{}", "backend_mode", "live"},
        {R"({"enable_backend_sync":0})", R"({"enable_backend_sync":1})", "{}", "enable_backend_sync", 1},
        {R"({"api_endpoint":"https://evil.example"})", "{}", "{}", "api_endpoint", "https://api.example.ph"},
        {R"({"id":"remote"})", R"({"id":"local"})", "{}", "id", "local"},
        {R"({"id":"remote"})", "{}", "{}", "id", "remote"},
        {R"({"kds_host_ip":"10.0.0.9","enable_restaurant_features":1,"enable_kitchen_display":1})",
         R"({"kds_host_ip":"192.168.1.5"})", "{}", "kds_host_ip", "192.168.1.5"},
        {R"({"kds_port":9000})", R"({"kds_port":8500})", "{}", "kds_port", 8500},
        {R"({"sync_device_role":"host"})", R"({"sync_device_role":"client"})", "{}", "sync_device_role", "client"},
        // Received paths must be https addresses or media names.
        {R"({"receipt_logo_path":"\\\\server\\share\\logo.png"})", R"({"receipt_logo_path":"logo.png"})", "{}",
         "receipt_logo_path", "logo.png"},
        {R"({"receipt_logo_path":"C:/Windows/logo.png"})", R"({"receipt_logo_path":"logo.png"})", "{}",
         "receipt_logo_path", "logo.png"},
        {R"({"receipt_logo_path":"https://cdn.example.ph/logo.png"})", "{}", "{}", "receipt_logo_path",
         "https://cdn.example.ph/logo.png"},
        {R"({"receipt_logo_path":"receipt_logos/new.png"})", "{}", "{}", "receipt_logo_path", "receipt_logos/new.png"},
        {R"({"order_display_media":[{"file_path":"/etc/passwd"}]})", R"({"order_display_media":"[]"})", "{}",
         "order_display_media", "[]"},
        {R"({"order_display_media":"  "})", R"({"order_display_media":""})", "{}", "order_display_media", "[]"},
    };
    for (const auto& c : cases) {
        // The same key appears in several cases, so the trace adds both rows to tell them apart.
        SCOPED_TRACE(std::string(c.key) + " " + c.remote + " " + c.stored);
        const QVariantMap row = merged(c.remote, c.stored, c.modules);
        EXPECT_EQ(row.value(QLatin1String(c.key)), c.expected);
    }
}

TEST(RemoteSettingsMerge, RestaurantFeaturesOffSwitchTheirDependantsOff) {
    // The backend asks for four dependants to be on and the stored row for a fifth, so the main
    // switch has to win over both sources.
    const QVariantMap row = merged(R"({"enable_restaurant_features":0,"enable_kitchen_display":1,
                                       "enable_order_display":1,"enable_pay_later":1,
                                       "order_display_promotions_enabled":1})",
                                   R"({"kds_local_host_enabled":1,"kds_connection_mode":"local_network",
                                       "kds_host_ip":"192.168.1.5"})");
    for (const char* key : {"enable_kitchen_display", "enable_order_display", "enable_pay_later",
                            "kds_local_host_enabled", "order_display_promotions_enabled"})
        EXPECT_EQ(row.value(QLatin1String(key)).toInt(), 0) << key;
    // Switching off also undoes the stored local network setup: the mode returns to backend and
    // the host address is emptied.
    EXPECT_EQ(row.value("kds_connection_mode"), "backend");
    EXPECT_EQ(row.value("kds_host_ip"), "");

    // The counterpart with both switches on: the same stored mode and address now survive, so it
    // is the switch that cleared them above.
    const QVariantMap on = merged(R"({"enable_restaurant_features":1,"enable_kitchen_display":1})",
                                  R"({"kds_connection_mode":"local_network","kds_host_ip":"192.168.1.5"})");
    EXPECT_EQ(on.value("kds_connection_mode"), "local_network");
    EXPECT_EQ(on.value("kds_host_ip"), "192.168.1.5");
    // The merged row has a value for every known key, even though these inputs name only a few. A
    // key added to the merge also changes the count below.
    EXPECT_EQ(on.size(), mergedSettingsKeys().size());
    EXPECT_EQ(mergedSettingsKeys().size(), 68);
}

TEST(RemoteSettingsMerge, PaymentMethodsAndPartnersComeFromTheSnapshotTablesFirst) {
    RemoteSettingsInput in;
    // Here the stored lists are plain text parted by bars, not JSON. "Cash | GCash " becomes two
    // trimmed names, and "not json|Lalamove" becomes two partners.
    in.stored = settingsRowOf(R"({"payment_methods":"Cash | GCash ","rider_partners":"not json|Lalamove"})");
    QVariantMap row = mergeRemoteSettings(in);
    EXPECT_EQ(parseJsonArray(row.value("payment_methods").toString()), QVariantList({"Cash", "GCash"}));
    EXPECT_EQ(parseJsonArray(row.value("rider_partners").toString())->size(), 2);

    // The second row has a blank name and is dropped, so one method remains. That is enough for
    // the table to win over the remote and the stored list.
    in.paymentMethods = {settingsRowOf(R"({"name":"Maya","code":"maya"})"), settingsRowOf(R"({"name":"  "})")};
    // The only partner has a blank name, so this table yields nothing and the merge moves on to
    // the remote list.
    in.deliveryPartners = {settingsRowOf(R"({"name":" ","delivery_fee":5})")};
    // The entry "x" is not an object and is dropped, which leaves Grab. The stored partners are
    // still in the input but come after the remote ones, so Lalamove no longer appears.
    in.remote = settingsRowOf(R"({"rider_partners":[{"name":"Grab"},"x"],"payment_methods":"[\"ignored\"]"})");
    row = mergeRemoteSettings(in);
    const auto methods = parseJsonArray(row.value("payment_methods").toString());
    ASSERT_EQ(methods->size(), 1);
    EXPECT_EQ(methods->first().toMap().value("name"), "Maya");
    const auto partners = parseJsonArray(row.value("rider_partners").toString());
    ASSERT_EQ(partners->size(), 1);
    EXPECT_EQ(partners->first().toMap().value("name"), "Grab");
}
