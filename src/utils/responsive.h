/*
 * Turns a window size in pixels into a device class, a padding and a navigation layout, using two
 * breakpoints. Everything is static and keeps no state. Padding depends on the device class alone,
 * while the navigation choice also looks at the height between the breakpoints.
 */
#pragma once

#include <QSize>

namespace qpos {

enum class DeviceType { mobile, tablet, desktop };
enum class AppNavigationLayout { mobileBottomNavigation, tabletDrawer, persistentSidebar };

// The window-width breakpoints shared by the whole interface: below 768 is a
// phone, from 768 a tablet, from 1200 a desktop (both bounds inclusive).
struct Responsive {
    static constexpr int kTabletWidth = 768;
    static constexpr int kDesktopWidth = 1200;

    static DeviceType deviceType(int width) {
        // The larger bound goes first: 1300 also passes the tablet test, so the reverse order
        // would never give desktop.
        if (width >= kDesktopWidth) return DeviceType::desktop;
        if (width >= kTabletWidth) return DeviceType::tablet;
        return DeviceType::mobile;
    }
    static bool isMobile(int width) { return deviceType(width) == DeviceType::mobile; }
    static bool isTablet(int width) { return deviceType(width) == DeviceType::tablet; }
    static bool isDesktop(int width) { return deviceType(width) == DeviceType::desktop; }
    static bool isTabletOrDesktop(int width) { return !isMobile(width); }
    static bool isCompactTablet(int width) { return width >= kTabletWidth && width < kDesktopWidth; }
    static int adaptivePadding(int width) {
        switch (deviceType(width)) {
        case DeviceType::mobile: return 12;
        case DeviceType::tablet: return 18;
        case DeviceType::desktop: return 24;
        }
        return 12;
    }
};

struct AppNavigation {
    static AppNavigationLayout layoutFor(QSize size) {
        if (size.width() < Responsive::kTabletWidth) return AppNavigationLayout::mobileBottomNavigation;
        if (size.width() >= Responsive::kDesktopWidth) return AppNavigationLayout::persistentSidebar;
        // Between the breakpoints the orientation decides: 1024 by 768 gets the sidebar, 800 by
        // 1280 the drawer. The comparison is strict, so a square window gets the drawer.
        return size.width() > size.height() ? AppNavigationLayout::persistentSidebar
                                            : AppNavigationLayout::tabletDrawer;
    }
};

}  // namespace qpos
