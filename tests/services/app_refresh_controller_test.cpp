/*
 * Checks that the refresh counter starts at 0, rises by one with each bump and tells its listeners
 * before bump() returns.
 */
#include <gtest/gtest.h>

#include <vector>

#include "services/app_refresh_controller.h"

using namespace qpos;

TEST(AppRefreshControllerTest, EachBumpRaisesRevisionAndNotifiesBeforeReturning) {
    AppRefreshController controller;
    EXPECT_EQ(controller.revision(), 0);
    std::vector<int> seen;
    int changed = 0;
    // Connected without a receiver, the lambda runs inside the emit, so no event loop is needed.
    QObject::connect(&controller, &AppRefreshController::revisionChanged, [&](int r) {
        EXPECT_EQ(controller.revision(), r);
        seen.push_back(r);
    });
    QObject::connect(&controller, &AppRefreshController::changed, [&] { ++changed; });
    controller.bump();
    EXPECT_EQ(seen, std::vector<int>{1});
    controller.bump();
    EXPECT_EQ(controller.revision(), 2);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(changed, 2);
}
