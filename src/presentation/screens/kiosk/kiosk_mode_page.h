#pragma once

#include <QWidget>
#include <functional>

namespace qpos {

class AppButton;
class ModalPanel;
class SwitchButton;

// The self-service kiosk as a kiosk terminal runs it for customers: the
// embedded kiosk over the whole window under a slim strip holding the staff
// exit. The page holds no session and decides nothing: the exit only asks
// (exitRequested); whoever shows the page checks the person and leaves.
class KioskModePage : public QWidget {
    Q_OBJECT
public:
    // Takes over `kiosk` (the embedded kiosk screen).
    explicit KioskModePage(QWidget* kiosk, QWidget* parent = nullptr);

    QWidget* kiosk() const { return kiosk_; }
    AppButton* exitButton() const { return exit_; }

signals:
    void exitRequested();

private:
    QWidget* kiosk_;
    AppButton* exit_;
};

// What leaving the kiosk does, asked once the owner or admin has been
// checked: "Leave Kiosk" closes it (the caller shows the sign-in screen);
// with `offerTypeReset` (this terminal's type is the kiosk) a switch also
// sets the terminal back to a cashier counter, so the next start opens the
// till instead of the kiosk. Off until the person turns it on.
class LeaveKioskPanel : public QWidget {
    Q_OBJECT
public:
    explicit LeaveKioskPanel(bool offerTypeReset, QWidget* parent = nullptr);

    // Opens the panel over `host`'s window; `leave` runs on "Leave Kiosk"
    // with the switch's state, nothing runs on "Cancel".
    static ModalPanel* ask(QWidget* host, bool offerTypeReset, std::function<void(bool resetType)> leave);

    SwitchButton* resetSwitch() const { return reset_; }
    bool resetType() const;

signals:
    void leave(bool resetType);
    void cancelled();

private:
    SwitchButton* reset_ = nullptr;
};

// The home shell's body on a kiosk terminal for a signed-in user: the kiosk
// never runs inside a staff session, so the body offers "Start Kiosk", which
// signs the user out and hands the screen to customers (`start`).
QWidget* makeKioskLaunchPanel(std::function<void()> start, QWidget* parent = nullptr);

}  // namespace qpos
