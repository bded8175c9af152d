#include <gtest/gtest.h>

#include "presentation/shell/navigator.h"
#include "support/admin_app.h"
#include "viewmodels/route_catalog.h"

using namespace qpos;

// Every named route of the table has a screen behind it in the started
// application: none falls through to the "not available yet" page.
TEST(RouteFactories, EveryNamedRouteHasAScreen) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    QStringList missing;
    for (const RouteDefinition& route : routeTable())
        if (!admin.nav().hasScreen(route.name)) missing << route.name;
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}
