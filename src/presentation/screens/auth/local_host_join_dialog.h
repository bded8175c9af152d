#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace qpos {

class LocalHostNetwork;
class LocalHostJoinViewModel;
class ModalPanel;

// The login screen's local host network: the modal with the host card, the
// join dialog ("Test & Save") and the disconnect flow.
struct LocalHostNetworkActions {
    // This terminal's own host (shows its certificate's fingerprint); may be null.
    const LocalHostNetwork* network = nullptr;
    // Asks for the built-in administrator's password or an owner/admin PIN
    // and calls proceed once it was verified. Absent: proceeds at once.
    std::function<void(QWidget* host, std::function<void()> proceed)> confirmAdmin;
    // After a save that joined the host (the login screen switches to PIN).
    std::function<void()> joined;
    // After a confirmed disconnect (the login screen returns to password).
    std::function<void()> disconnected;
};

// The modal: a centred dialog on a window at least 600 wide, else a bottom sheet.
ModalPanel* showLocalHostNetworkModal(QWidget* host, LocalHostJoinViewModel& join,
                                      const LocalHostNetworkActions& actions);
// The join dialog, filled with the stored address and port.
ModalPanel* showJoinLocalHostDialog(QWidget* host, LocalHostJoinViewModel& join,
                                    const LocalHostNetworkActions& actions);
// Asks "Disconnect from Host?" and, on "Disconnect", leaves the host.
void confirmLocalHostDisconnect(QWidget* host, LocalHostJoinViewModel& join, const LocalHostNetworkActions& actions);

}  // namespace qpos
