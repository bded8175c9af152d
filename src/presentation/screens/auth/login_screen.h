#pragma once

#include <QWidget>
#include <functional>

class QButtonGroup;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qpos {

class AppTextField;
class IconTile;
class AuthViewModel;
class DeviceAdminCheck;
class SettingsViewModel;
struct StoreSettings;

// The sign-in screen of "/login": user name and password, or a PIN on a
// terminal joined to a local host or with backend sync on. It checks no
// credentials itself: the authentication view model signs in (on a worker
// thread) and the screen shows its failure text. After a sign-in it calls
// onSignedInRefresh and then onSignedIn, one frame later; the caller routes
// to the start screen of the user's role. A kitchen or order-display user
// whose display the store does not allow is signed out again here.
//
// A refused sign-in shows its message once, in the message bar; the card
// keeps its place. The first field (user name, or PIN) takes the focus each
// time the screen is shown. While the built-in administrator has no password
// yet (the first-run dialog was dismissed) the card offers to set it.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    enum class Mode { password, pin };
    enum class LayoutSize { compact, medium, wide };

    static constexpr int kCardWidth = 560;
    static constexpr int kCompactBelow = 620;

    // settings may be null (then no PIN mode and every display flag is off).
    LoginScreen(AuthViewModel& auth, SettingsViewModel* settings, std::function<void()> onSignedIn,
                std::function<void()> onSignedInRefresh = {}, QWidget* parent = nullptr);
    ~LoginScreen() override;

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    bool isSubmitting() const { return submitting_; }
    LayoutSize layoutSize() const { return layoutSize_; }

    // The local-host client and PIN conditions for the current settings.
    static bool isLocalHostClient(const StoreSettings* settings);
    static bool pinAvailable(const StoreSettings* settings);

    // Validates the visible fields and starts one sign-in (none while one runs).
    void submit();

    // The administrator set-up offer: `needed` tells whether the built-in
    // administrator still lacks a password, `open` opens the dialog that sets
    // it. Asked again by refreshAdminSetup() (after that dialog closes).
    struct AdminSetup {
        std::function<bool()> needed;
        std::function<void()> open;
    };
    void setAdminSetup(AdminSetup setup);
    void refreshAdminSetup();
    bool offersAdminSetup() const;

    // Opens the local host network (join, change host, disconnect). The
    // button that calls it reads "Local Host Connected" on a joined terminal.
    void setLocalHostNetwork(std::function<void()> open) { openLocalHostNetwork_ = std::move(open); }
    // "Sync Account" pairs the terminal with a backend account by sync code,
    // after the device administrator check approves; without a check the
    // action is not offered.
    void setDeviceAdminCheck(DeviceAdminCheck* check);
    // Asks for the administrator, then opens the sync account dialog.
    void openSyncAccount();

    // The field that takes the focus: the PIN in PIN mode, else the user name.
    QWidget* initialFocusField() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    const StoreSettings* currentSettings() const;
    void refreshState();
    void applyLayout();
    void applyColors();
    void finishSubmit(bool ok, bool byPin);
    void endSubmit();
    void showFailure(const QString& text);

    AuthViewModel& auth_;
    SettingsViewModel* settings_;
    std::function<void()> onSignedIn_;
    std::function<void()> onSignedInRefresh_;

    Mode mode_ = Mode::password;
    bool submitting_ = false;
    bool fallbackScheduled_ = false;
    // A sign-in succeeded and the hand-over to the caller waits for the next frame.
    bool handOverPending_ = false;
    bool dark_ = false;
    LayoutSize layoutSize_ = LayoutSize::wide;

    QScrollArea* scroll_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
    QFrame* card_;
    IconTile* logo_;
    QLabel* hint_;
    QWidget* modeToggle_;
    QButtonGroup* modeGroup_;
    QPushButton* passwordMode_;
    QPushButton* pinMode_;
    AppTextField* username_;
    AppTextField* password_;
    AppTextField* pin_;
    AdminSetup adminSetup_;
    QWidget* adminSetupBox_;
    QPushButton* adminSetupButton_;
    QPushButton* loginButton_;
    QLabel* status_;
    std::function<void()> openLocalHostNetwork_;
    class AppButton* localHostButton_;
    DeviceAdminCheck* adminCheck_ = nullptr;
    QPushButton* syncAccount_;
    QLabel* syncNote_;
};

}  // namespace qpos
