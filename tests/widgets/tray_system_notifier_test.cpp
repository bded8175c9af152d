#include <gtest/gtest.h>

#include <QSystemTrayIcon>

#include "platform/widgets/tray_system_notifier.h"

using namespace qpos;

// Without a system tray (the offscreen platform) notifications are skipped
// silently; the alert itself is recorded and shown in the app elsewhere.
TEST(TraySystemNotifier, WithoutTrayNotificationsAreSkippedSilently) {
    TraySystemNotifier notifier;
    const bool available = notifier.initialize();
    EXPECT_EQ(available, QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_NO_THROW(notifier.show(42, "Low stock", "Sugar is low stock. Remaining: 3 kg.", true, true));
    EXPECT_EQ(notifier.initialize(), available);
}
