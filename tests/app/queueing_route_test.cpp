/*
 * Makes the store a queueing store by writing its type straight into the database, then opens the
 * queueing route and waits for the screen's view model to load. The compliance view model has to
 * be loaded again after the write.
 */
#include <gtest/gtest.h>

#include "app/app_services.h"
#include "app/compliance_wiring.h"
#include "app/quorvel_pos_app.h"
#include "local_db/app_database.h"
#include "presentation/screens/queueing/queueing_system_screen.h"
#include "presentation/shell/navigator.h"
#include "support/admin_app.h"
#include "support/event_loop.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/queueing_viewmodel.h"

using namespace qpos;

// A queueing store's administrator reaches the queueing screen by its route;
// it seeds the module on its first opening.
TEST(QueueingRoute, AQueueingStoreOpensTheQueueingScreen) {
    test::AdminApp admin;
    admin.app()->resize(1440, 900);
    ASSERT_TRUE(admin.signIn());
    test::drainQueuedCalls();
    AppServices& services = *admin.started.services;
    services.compliance().complianceViewModel().load();
    // An UPDATE changes only rows that exist, so the settings row must be there before this runs.
    services.database().execute(QStringLiteral("UPDATE compliance_settings SET store_type = 'queueing_system'"));
    // The write went past the view model, which learns the new type only by reading again.
    services.compliance().complianceViewModel().load();
    ASSERT_EQ(services.compliance().complianceViewModel().storeType(), "queueing_system");
    EXPECT_TRUE(admin.nav().hasScreen("/queueing-system"));
    admin.nav().push(QStringLiteral("/queueing-system"));
    test::drainQueuedCalls();
    auto* screen = admin.app()->findChild<QueueingSystemScreen*>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return screen->queue().hasLoaded(); }));
    // The test inserts no services or counters itself.
    EXPECT_EQ(screen->queue().services().size(), 8);
    EXPECT_EQ(screen->queue().counters().size(), 4);
}
