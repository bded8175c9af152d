#pragma once
#include <memory>

#include "platform/system_notifier.h"

class QSystemTrayIcon;

namespace qpos {

// Notifications through the system tray, where the desktop has one; without
// a tray every notification is skipped silently.
class TraySystemNotifier final : public SystemNotifier {
public:
    TraySystemNotifier();
    ~TraySystemNotifier() override;
    bool initialize() override;
    void show(int id, const QString& title, const QString& message, bool sound, bool vibration) override;

private:
    std::unique_ptr<QSystemTrayIcon> tray_;
    bool initialized_ = false;
};

}  // namespace qpos
