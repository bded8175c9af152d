#pragma once

#include <QWidget>
#include <functional>

namespace qpos {

// The screens the home shell shows in its body, built embedded (without a
// top bar of their own). A screen that is not built yet is left empty and
// the shell shows a notice in its place.
struct HomeShellBodies {
    using Factory = std::function<QWidget*()>;
    Factory dashboard;       // DashboardScreen
    Factory pos;             // PosScreen
    Factory kitchenDisplay;  // KitchenDisplayScreen
    Factory laundry;         // LaundryScreen
    Factory kiosk;           // SelfServiceKioskScreen
};

// The shift dialogs the shell opens. `host` parents the dialog. The open-shift
// dialog must call `closed` once when it closes (also after a failure); the
// shell clears its open-shift prompt flag 300 ms later. An empty hook shows a
// "not available yet" notice.
struct HomeShellDialogs {
    std::function<void(QWidget* host, std::function<void()> closed)> openShift;
    std::function<void(QWidget* host)> closeShift;
    std::function<void(QWidget* host)> adminShiftReport;
    std::function<void(QWidget* host)> drawerClosing;
};

// The one open-shift prompt flag of the process: set while an automatic
// open-shift prompt is scheduled or the open-shift dialog is on screen; the
// price-mode prompt waits while it is set.
struct OpenShiftPromptFlag {
    static bool isSet();
    static void set(bool value);
    // Clears the flag after the given delay (the shell's 300 ms after the dialog).
    static void clearAfter(int msecs);
};

}  // namespace qpos
