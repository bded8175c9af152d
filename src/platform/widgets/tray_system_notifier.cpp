/*
 * Shows notifications through one tray icon, created by initialize() or, failing that, by the
 * first show(). Without a tray, tray_ stays null and show() returns early.
 */
#include "platform/widgets/tray_system_notifier.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace qpos {

TraySystemNotifier::TraySystemNotifier() = default;
TraySystemNotifier::~TraySystemNotifier() = default;

bool TraySystemNotifier::initialize() {
    if (initialized_) return tray_ != nullptr;
    // Set before the tray check, so a failed attempt is not repeated.
    initialized_ = true;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    tray_ = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
    tray_->show();
    return true;
}

void TraySystemNotifier::show(int /*id*/, const QString& title, const QString& message, bool /*sound*/,
                              bool /*vibration*/) {
    if (!initialized_) initialize();
    if (!tray_ || !QSystemTrayIcon::supportsMessages()) return;
    tray_->showMessage(title, message, QSystemTrayIcon::Warning);
}

}  // namespace qpos
