/*
 * Pins the widths at which the layout changes and what follows from them: device type, padding and
 * kind of navigation. Device type depends on width alone, while navigation also looks at
 * orientation between the two breakpoints.
 */
#include <gtest/gtest.h>

#include "utils/responsive.h"

using namespace qpos;

TEST(ResponsiveTest, BreakpointsAndPaddings) {
    struct Case {
        int width;
        DeviceType type;
        int padding;
        bool compactTablet;
    };
    // Rows sit on both sides of each breakpoint: 767 is still mobile and 768 tablet, 1199 still
    // tablet and 1200 desktop.
    const Case cases[] = {
        {0, DeviceType::mobile, 12, false},     {767, DeviceType::mobile, 12, false},
        {768, DeviceType::tablet, 18, true},    {1199, DeviceType::tablet, 18, true},
        {1200, DeviceType::desktop, 24, false}, {1920, DeviceType::desktop, 24, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Responsive::deviceType(c.width), c.type) << c.width;
        EXPECT_EQ(Responsive::adaptivePadding(c.width), c.padding) << c.width;
        EXPECT_EQ(Responsive::isCompactTablet(c.width), c.compactTablet) << c.width;
        EXPECT_EQ(Responsive::isTabletOrDesktop(c.width), c.type != DeviceType::mobile) << c.width;
    }
}

TEST(ResponsiveTest, NavigationLayoutFollowsWidthAndOrientation) {
    struct Case {
        QSize size;
        AppNavigationLayout layout;
    };
    // Orientation counts only from 768 to 1199: landscape gets the sidebar, portrait the drawer,
    // and a square such as 1000 x 1000 is treated as portrait. At 1200 the sidebar stays even in
    // portrait.
    const Case cases[] = {
        {{767, 1000}, AppNavigationLayout::mobileBottomNavigation},
        {{1000, 800}, AppNavigationLayout::persistentSidebar},
        {{1000, 1000}, AppNavigationLayout::tabletDrawer},
        {{800, 1100}, AppNavigationLayout::tabletDrawer},
        {{1200, 1900}, AppNavigationLayout::persistentSidebar},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppNavigation::layoutFor(c.size), c.layout) << c.size.width() << "x" << c.size.height();
}
