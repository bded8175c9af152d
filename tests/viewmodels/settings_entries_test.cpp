/*
 * Checks settingsEntryRoutes by signing a fake access context in under three roles and comparing
 * the names of the returned routes, in order, with the expected list. A route has to pass both the
 * access context and the hasScreen callback, and a context with nobody signed in gets an empty
 * list.
 */
#include <gtest/gtest.h>

#include "support/fake_access_context.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_entries.h"

using namespace qpos;

namespace {

QStringList namesOf(const QList<const RouteDefinition*>& routes) {
    QStringList out;
    for (const RouteDefinition* r : routes) out << r->name;
    return out;
}

}  // namespace

// The entry lists what the user may open and this build has a screen for.
TEST(SettingsEntriesTest, PagesTheUserMayOpenThatHaveAScreen) {
    const QSet<QString> built = {"/shortcut-settings", "/user-management", "/role-permissions"};
    auto hasScreen = [&](const QString& route) { return built.contains(route); };
    struct Case {
        const char* role;
        QSet<QString> permissions;
        QStringList expected;
    };
    // The owner gets all three with no permission listed, while the manager gains user management
    // through admin.manage_users but still lacks role permissions.
    const Case cases[] = {
        {"owner", {}, {"/shortcut-settings", "/user-management", "/role-permissions"}},
        {"manager", {"admin.manage_users"}, {"/shortcut-settings", "/user-management"}},
        {"cashier", {}, {"/shortcut-settings"}},
    };
    for (const Case& c : cases) {
        test::FakeAccessContext access;
        access.signInAs(QString::fromLatin1(c.role));
        access.permissions = c.permissions;
        access.modules = {"settings", "user_management"};
        access.flags = ModuleFlags{};
        EXPECT_EQ(namesOf(settingsEntryRoutes(access, hasScreen)), c.expected) << c.role;
    }
    test::FakeAccessContext signedOut;
    EXPECT_TRUE(settingsEntryRoutes(signedOut, hasScreen).isEmpty());
}
