/*
 * Checks how BackendReplies picks tokens, users, roles, flags and permission maps out of the
 * differing JSON shapes of a sign-in reply. Each test parses short literals, passes them to static
 * functions and compares the results, so there is no network, no stored state and no order between
 * tests. The rows also fix what happens to absent, null, blank and wrongly typed values, which is
 * where a change to the lookup order is most likely to show.
 */
#include "services/sync/backend_login_replies.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace qpos {
namespace {

// A literal that doesn't parse becomes an empty object, which some functions answer with a
// default, so a typo here can look like an absent field.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// The search goes more than one level down, as a1 under data.session shows, and a token of three
// spaces at the top doesn't end it: a2 is still found under data.
TEST(BackendLoginReplies, TokensAreFoundInEveryShapeTheBackendUses) {
    struct Case {
        const char* reply;
        const char* access;
        const char* refresh;
    } cases[] = {
        {R"({"data":{"session":{"accessToken":"a1"}}})", "a1", ""},
        {R"({"token":"   ","data":{"access_token":"a2"}})", "a2", ""},
        // A refresh token under "authorisation" is not one; the access token there is.
        {R"({"authorisation":{"token":"a3","refresh_token":"r3"}})", "a3", ""},
        {R"({"auth":{"plainTextToken":"a4","refreshToken":"r4"}})", "a4", "r4"},
        {R"({"user":{"id":"u"}})", "", ""},
    };
    for (const auto& c : cases) {
        const QJsonObject reply = obj(c.reply);
        EXPECT_EQ(BackendReplies::findToken(reply), QString::fromLatin1(c.access)) << c.reply;
        EXPECT_EQ(BackendReplies::findRefreshToken(reply), QString::fromLatin1(c.refresh)) << c.reply;
    }
}

// A name is a plain key, not a path, so "tenant.id" doesn't reach into tenant. The top level is
// asked first and data second, but a null at the top counts as found, so s-9 is not used.
TEST(BackendLoginReplies, ExtractValueTakesNamesLiterallyAndStopsAtNull) {
    const QJsonObject reply = obj(R"({"tenant":{"id":"t-1"},"store_id":null,"data":{"store_id":"s-9","x":7}})");
    EXPECT_EQ(BackendReplies::extractString(reply, {"tenant.id"}), QString());
    EXPECT_EQ(BackendReplies::extractString(reply, {"store_id"}), QString());  // null at the top ends it
    // x is absent at the top, so it is read from data, and the number 7 comes back as text.
    EXPECT_EQ(BackendReplies::extractString(reply, {"x"}), QStringLiteral("7"));
    EXPECT_EQ(BackendReplies::extractString(obj(R"({"data":{"tenant_id":" t "}})"), {"tenant_id"}),
              QStringLiteral("t"));
}

TEST(BackendLoginReplies, UserMapComesFromTheTopOrData) {
    EXPECT_EQ(BackendReplies::extractUserMap(obj(R"({"user":{"id":"a"}})"))->value("id").toString(), "a");
    EXPECT_EQ(BackendReplies::extractUserMap(obj(R"({"data":{"user":{"id":"b"}}})"))->value("id").toString(), "b");
    // A user that is text is not a map, and data itself isn't taken for the user although it has
    // an id.
    EXPECT_FALSE(BackendReplies::extractUserMap(obj(R"({"user":"c","data":{"id":"d"}})")));
}

// Matching ignores case, and "Store Admin" is reduced to admin. A role outside the known ones
// gives an empty string, not the text that came in.
TEST(BackendLoginReplies, RolesMapToKnownKeysOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"Store Admin", "admin"}, {"OWNER", "owner"}, {"cashier", "cashier"}, {"Chef", ""}, {"", ""}};
    for (const auto& [role, key] : cases)
        EXPECT_EQ(BackendReplies::mapRole(QString::fromLatin1(role)), QString::fromLatin1(key)) << role;
}

// Status and activity are two separate answers: is_active 0 leaves the status "active" but makes
// the user inactive. A deleted or disabled flag overrides the stated status, and a deletion date
// counts as a flag, while a blank disabled_at does not. Without any of these fields the user is
// active.
TEST(BackendLoginReplies, StatusAndActiveReadTheBackendsFlagsAndTexts) {
    struct Case {
        const char* user;
        const char* status;
        bool active;
    } cases[] = {
        {R"({})", "active", true},
        {R"({"status":"SUSPENDED"})", "suspended", false},
        {R"({"status":"disabled"})", "disabled", false},
        {R"({"deleted":1})", "deleted", false},
        {R"({"deletedAt":"2025-01-01"})", "deleted", false},
        {R"({"disabled":"true","status":"active"})", "disabled", false},
        {R"({"disabled_at":"  "})", "active", true},
        {R"({"is_active":0})", "active", false},
        {R"({"isActive":"yes","status":"pending"})", "pending", true},
        {R"({"backend_status":"Inactive"})", "inactive", false},
    };
    for (const auto& c : cases) {
        const QJsonObject user = obj(c.user);
        EXPECT_EQ(BackendReplies::userStatus(user), QString::fromLatin1(c.status)) << c.user;
        EXPECT_EQ(BackendReplies::isUserActive(user), c.active) << c.user;
    }
}

// The plain text "secret" is dropped even though its key says hash; values that carry a hash
// scheme in front, such as sha256:, are returned unchanged.
TEST(BackendLoginReplies, CredentialsAreKeptOnlyInAHashedForm) {
    EXPECT_EQ(BackendReplies::offlinePassword(obj(R"({"offline_password_hash":"secret"})")), QString());
    EXPECT_EQ(BackendReplies::offlinePassword(obj(R"({"passwordHash":"sha256:ab"})")), QStringLiteral("sha256:ab"));
    EXPECT_EQ(BackendReplies::pinHash(obj(R"({"offline_pin_hash":"pbkdf2_sha256:1:s:k"})")),
              QStringLiteral("pbkdf2_sha256:1:s:k"));
    EXPECT_EQ(BackendReplies::statedCredentialStatus(obj(R"({"credentialStatus":" PIN_READY "})")),
              QStringLiteral("pin_ready"));
    EXPECT_FALSE(BackendReplies::offlineLoginAllowed(obj(R"({})")));
    EXPECT_EQ(BackendReplies::offlineLoginAllowed(obj(R"({"allowOfflineLogin":false})")), false);
    // Sync is on unless the reply turns it off, so an absent field and the text "no" give opposite
    // answers.
    EXPECT_FALSE(BackendReplies::syncEnabled(obj(R"({"sync_to_pos_devices":"no"})")));
    EXPECT_TRUE(BackendReplies::syncEnabled(obj(R"({})")));
}

// Entries that aren't objects are skipped, so the list of three with "x" in it counts 2. An
// unknown key such as rows, or text in place of a list, gives an empty list.
TEST(BackendLoginReplies, UserListsComeFromEveryShape) {
    struct Case {
        const char* reply;
        int count;
    } cases[] = {
        {R"({"users":[{"id":"1"},{"id":"2"}]})", 2},
        {R"({"data":[{"id":"1"},"x",{"id":"3"}]})", 2},
        {R"({"data":{"cashiers":[{"id":"1"}]}})", 1},
        {R"({"data":{"rows":[{"id":"1"}]}})", 0},
        {R"({"pos_users":"nope"})", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(BackendReplies::userList(obj(c.reply)).size(), c.count) << c.reply;
}

// The order is the reply, the user, the JSON text, then the defaults. The first map found is used
// whole: inventory is true for the user but stays false in fromReply, because the maps aren't
// merged.
TEST(BackendLoginReplies, ModuleMapFallsBackInOrder) {
    const auto user = std::optional<QJsonObject>(obj(R"({"modules":{"inventory":true}})"));
    auto fromReply = BackendReplies::modulePermissions(obj(R"({"data":{"modules":{"pos_sales":true}}})"), user);
    EXPECT_TRUE(fromReply.value("pos_sales"));
    EXPECT_FALSE(fromReply.value("inventory"));
    EXPECT_TRUE(BackendReplies::modulePermissions(obj(R"({})"), user).value("inventory"));
    EXPECT_TRUE(
        BackendReplies::modulePermissions(obj(R"({})"), std::nullopt, R"({"customers":true})").value("customers"));
    const auto none = BackendReplies::modulePermissions(obj(R"({})"), std::nullopt);
    EXPECT_EQ(none, ModulePermissions::defaults());
}

TEST(BackendLoginReplies, AccountContextMapsAndValues) {
    const QJsonObject reply = obj(
        R"({"data":{"store":{"code":"ab1","name":"Shop"},"device_config":{"x":1},
            "settings":{"loyalty":{"rate":2}}},"sync":{"sync_group_key":"g"}})");
    EXPECT_EQ(BackendReplies::storeMap(reply)->value("code").toString(), "ab1");
    EXPECT_EQ(BackendReplies::syncMap(reply)->value("sync_group_key").toString(), "g");
    EXPECT_EQ(BackendReplies::deviceMap(reply)->value("x").toInt(), 1);
    // Names are tried in the order given: loyalty_points is absent, so loyalty under data.settings
    // is used. If no name matches, the result is an empty map.
    EXPECT_EQ(BackendReplies::accountMap(reply, {"loyalty_points", "loyalty"}).value("rate").toInt(), 2);
    EXPECT_TRUE(BackendReplies::accountMap(reply, {"alerts"}).isEmpty());
    // The user's own role comes before the one in the reply, which is used when there is no user.
    EXPECT_EQ(BackendReplies::backendRole(obj(R"({"role":"Manager"})"), obj(R"({"user_role":"Cashier"})")),
              QStringLiteral("Cashier"));
    EXPECT_EQ(BackendReplies::backendRole(obj(R"({"data":{"userRole":"Owner"}})"), std::nullopt),
              QStringLiteral("Owner"));
}

TEST(BackendLoginReplies, OptionalFlagsReadAbsentAsNone) {
    // On an optional, EXPECT_FALSE passes when no value is held, while EXPECT_EQ with false needs
    // a held false. An unknown text such as "maybe" therefore reads as a stated no, not as absent.
    EXPECT_FALSE(BackendReplies::optionalFlag(QJsonValue(QJsonValue::Undefined)));
    EXPECT_FALSE(BackendReplies::optionalFlag(QJsonValue(QJsonValue::Null)));
    EXPECT_EQ(BackendReplies::optionalFlag(QJsonValue(false)), false);
    EXPECT_EQ(BackendReplies::optionalFlag(QJsonValue(QStringLiteral("YES"))), true);
    EXPECT_EQ(BackendReplies::optionalFlag(QJsonValue(QStringLiteral("maybe"))), false);
}

}  // namespace
}  // namespace qpos
