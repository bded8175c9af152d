/*
 * Checks the decisions behind the user list, the user editor and the role screens as functions
 * from plain records to texts, lists and new records. localUser supplies a baseline that the tests
 * alter one property at a time. The editor tests pass an optional stored user plus the typed input
 * to editorSave, which returns either a refusal or a record, with a newly typed password held
 * apart from that record. Role names are brought to one form before they are compared, so many
 * inputs are deliberately spelled in different ways.
 */
#include <gtest/gtest.h>

#include "models/module_permissions.h"
#include "services/role_permission_service.h"
#include "viewmodels/user_management_rules.h"

using namespace qpos;

namespace {

// Sets no source, status or PIN, so those come from User's defaults; the first row of the next
// test shows that they make an active local user.
User localUser() {
    User u;
    u.id = "u1";
    u.name = "Ana";
    u.username = "ana";
    u.role = "cashier";
    return u;
}

TEST(UserStateChip, FollowsTheFirstMatchingRule) {
    struct Case {
        const char* what;
        // Applied to a fresh localUser for each row, so no change carries over to the next one.
        std::function<void(User&)> change;
        const char* origin;
        const char* state;
    };
    // Some rows meet two rules and thereby fix their order: a synced user without credentials
    // reads "Needs PIN", yet with offline login off as well it reads "Offline Disabled", so that
    // rule is looked at first.
    const std::vector<Case> cases = {
        {"default local user", [](User&) {}, "Local User", "Active"},
        {"edited local user", [](User& u) { u.syncStatus = "pending"; }, "Local User", "Pending Sync"},
        {"switched off", [](User& u) { u.isActive = false; }, "Local User", "Inactive"},
        {"backend disabled, still active", [](User& u) { u.backendStatus = "disabled"; }, "Local User", "Inactive"},
        {"sync disabled", [](User& u) { u.syncEnabled = false; }, "Local User", "Inactive"},
        {"local, offline login off", [](User& u) { u.offlineLoginAllowed = false; }, "Local User", "Offline Disabled"},
        {"synced without credentials", [](User& u) { u.source = "synced"; }, "Backend Synced", "Needs PIN"},
        {"synced by remote id with a PIN",
         [](User& u) {
             // The remote id is enough to count as synced; source is left at its default here.
             u.remoteUserId = "r-1";
             u.pinHash = "pbkdf2_sha256:1:aa:bb";
         },
         "Backend Synced", "Offline Ready"},
        {"synced, credential status ready",
         [](User& u) {
             u.source = "synced";
             // No PIN hash is set: the credential status alone is enough for "Offline Ready".
             u.credentialStatus = "pin_ready";
         },
         "Backend Synced", "Offline Ready"},
        {"synced, offline login off",
         [](User& u) {
             u.source = "synced";
             u.offlineLoginAllowed = false;
         },
         "Backend Synced", "Offline Disabled"},
    };
    for (const Case& c : cases) {
        User u = localUser();
        c.change(u);
        EXPECT_EQ(userOriginChip(u).text, c.origin) << c.what;
        EXPECT_EQ(userStateChip(u).text, c.state) << c.what;
    }
}

TEST(UserEditorRoles, OffersBuiltInRolesFirstThenCustomOnesByLabel) {
    // "cashier" is built in already and adds nothing. "NIGHT LEAD" becomes night_lead. The row
    // with an empty code takes its code from the name, giving inventory_clerk, which the last row
    // repeats.
    const QList<QVariantMap> rows = {
        {{"code", "cashier"}, {"name", "Cashier"}},
        {{"code", "NIGHT LEAD"}, {"name", "Night Lead"}},
        {{"code", ""}, {"name", "Inventory Clerk"}},
        {{"code", "inventory_clerk"}, {"name", "Inventory Clerk"}},
    };
    const QStringList choices = editorRoleChoices(rows, QStringLiteral("barista"));
    // 11 built-in roles plus barista, inventory_clerk and night_lead make 14, so the custom ones
    // start at index 11.
    ASSERT_EQ(choices.size(), 14);
    EXPECT_EQ(choices.first(), "owner");
    EXPECT_EQ(choices.at(10), "queue_counter");
    EXPECT_EQ(choices.mid(11), (QStringList{"barista", "inventory_clerk", "night_lead"}));
    // The edited user's role is offered even when no role row holds it, and only once.
    EXPECT_EQ(editorRoleChoices({}, QStringLiteral("Cashier")).size(), 11);
}

TEST(UserEditorSave, BuildsTheRecordFromTheFormAndTheEditedUser) {
    // Name, username, password and PIN carry blanks that must be trimmed. " 4321 " and "4321"
    // agree only because the PIN is trimmed before the comparison.
    UserEditorInput input{" Ben ", " ben ", " secret ", "Cashier", true, true, " 4321 ", "4321"};
    // Without a stored user the record has no id and the sync status "local".
    const UserEditorSave created = editorSave(std::nullopt, input);
    EXPECT_TRUE(created.refusal.isEmpty());
    EXPECT_TRUE(created.record.id.isEmpty());
    EXPECT_EQ(created.record.name, "Ben");
    EXPECT_EQ(created.record.username, "ben");
    EXPECT_EQ(created.record.role, "cashier");
    EXPECT_EQ(created.record.pin.value_or(""), "4321");
    EXPECT_EQ(created.record.syncStatus, "local");
    EXPECT_EQ(created.newPassword.value_or(""), "secret");

    // Remote id, module map and password hash get recognisable values, since the form has no field
    // for them and they must come through from the stored user.
    User synced = localUser();
    synced.source = "synced";
    synced.remoteUserId = "r-9";
    synced.modulePermissionsJson = R"({"pos":true})";
    synced.pinHash = "stored";
    synced.password = "stored-hash";
    // A password of blanks means "unchanged": newPassword stays unset and the record keeps the
    // stored hash.
    input.password = "  ";
    input.pin.clear();
    input.confirmPin = "9999";  // no PIN typed: the confirmation is not looked at
    const UserEditorSave edited = editorSave(synced, input);
    EXPECT_TRUE(edited.refusal.isEmpty());
    EXPECT_EQ(edited.record.id, "u1");
    // The user came from the backend, so an edit waits to be synced; a new local user got "local"
    // above.
    EXPECT_EQ(edited.record.syncStatus, "pending");
    EXPECT_EQ(edited.record.remoteUserId, "r-9");
    EXPECT_EQ(edited.record.modulePermissionsJson, R"({"pos":true})");
    EXPECT_EQ(edited.record.password, "stored-hash");
    EXPECT_TRUE(edited.record.pinHash.isEmpty());  // the store keeps its stored hash
    EXPECT_FALSE(edited.record.pin.has_value());
    EXPECT_FALSE(edited.newPassword.has_value());

    // With a PIN typed, the confirmation counts again, and one differing digit refuses the save.
    input.pin = "1234";
    input.confirmPin = "1235";
    EXPECT_EQ(editorSave(synced, input).refusal, "Offline PIN does not match.");
}

TEST(UserEditorSave, AUserMadeOwnerStartsWithEveryModule) {
    ModuleMap all;
    // Built from keys() instead of a fixed list, so a newly added module is expected here without
    // changing the test.
    for (const QString& key : ModulePermissions::keys()) all.insert(key, true);
    const QString everyModule = ModulePermissions::encode(all);
    const UserEditorInput owner{"Olga", "olga", "pass", "Owner", true, true, "", ""};
    // Differs from owner in the role alone, so a different module map can only come from the role.
    const UserEditorInput cashier{"Olga", "olga", "pass", "Cashier", true, true, "", ""};

    const User created = editorSave(std::nullopt, owner).record;
    EXPECT_EQ(created.modulePermissionsJson, everyModule);
    EXPECT_TRUE(ModulePermissions::hasExplicitModuleMap(created.modulePermissionsJson));
    EXPECT_EQ(ModulePermissions::normalize(created.modulePermissionsJson), all);

    User stored = localUser();
    stored.role = "cashier";
    stored.modulePermissionsJson = R"({"pos_sales":true})";
    // Promotion replaces the narrower map the user had as a cashier; saving the same user as a
    // cashier leaves it alone.
    EXPECT_EQ(editorSave(stored, owner).record.modulePermissionsJson, everyModule) << "promoted to owner";
    EXPECT_EQ(editorSave(stored, cashier).record.modulePermissionsJson, R"({"pos_sales":true})");
    EXPECT_EQ(editorSave(std::nullopt, cashier).record.modulePermissionsJson, User{}.modulePermissionsJson);

    // An owner whose own map is stored keeps it; one without any gets them all.
    stored.role = "owner";
    EXPECT_EQ(editorSave(stored, owner).record.modulePermissionsJson, R"({"pos_sales":true})");
    // An empty object holds no choice of modules and is treated like a missing map.
    stored.modulePermissionsJson = "{}";
    EXPECT_EQ(editorSave(stored, owner).record.modulePermissionsJson, everyModule);
}

// Starting from "pending" shows that a local user's status is written anew, not just left as it
// was.
TEST(UserActiveSwitch, MarksSyncedUsersPendingAndLocalUsersLocal) {
    User u = localUser();
    u.syncStatus = "pending";
    EXPECT_EQ(withActiveSwitched(u, false).syncStatus, "local");
    EXPECT_FALSE(withActiveSwitched(u, false).isActive);
    u.source = "synced";
    EXPECT_EQ(withActiveSwitched(u, false).syncStatus, "pending");
}

TEST(UserRoleDescription, NormalisesTheRoleFirst) {
    EXPECT_EQ(roleDescription("Store Admin"), "Admin has full access, including settings and user management.");
    // "laundry" is another spelling of laundry_cashier, so both give one text.
    EXPECT_EQ(roleDescription("laundry"), roleDescription("laundry_cashier"));
    EXPECT_EQ(roleDescription("barista"), "Permissions depend on the configured access rules for this role.");
}

TEST(RolePermissionRules, SelectionCodesAndGroups) {
    const QList<QVariantMap> roles = {{{"code", "admin"}}, {{"code", "night_shift_lead"}}};
    // A code without a matching row selects the first row, and an empty list gives -1. Hyphen and
    // underscore count as different characters here.
    EXPECT_EQ(roleIndexToSelect(roles, "night_shift_lead"), 1);
    EXPECT_EQ(roleIndexToSelect(roles, "night-shift_lead"), 0);
    EXPECT_EQ(roleIndexToSelect({}, "admin"), -1);
    EXPECT_EQ(createdRoleSelectCode("Inventory Clerk"), "inventory_clerk");
    // Capitals are lowered and blanks become underscores, but a hyphen stays.
    EXPECT_EQ(createdRoleSelectCode("Night-Shift Lead"), "night-shift_lead");
    EXPECT_EQ(permissionGroupTitle("supplier_ledger"), "Supplier_ledger");
    const QStringList groups = permissionGroups();
    EXPECT_EQ(groups.first(), "sales");
    // A permission key that belongs to no group would make the sum too small, and one listed in
    // two groups would make it too large.
    int keys = 0;
    for (const QString& g : groups) keys += static_cast<int>(permissionKeysOfGroup(g).size());
    EXPECT_EQ(keys, RolePermissionService::permissionKeys().size());
}

}  // namespace
