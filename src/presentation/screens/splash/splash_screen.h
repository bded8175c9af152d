#pragma once

#include <QWidget>
#include <functional>

namespace qpos {

class AccessContext;
class Navigator;

// The first screen: logo, name and tag line while the saved session is
// restored; after 1.2 s it replaces itself with the start route of the user.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> restoreSession;  // may throw; the splash then stays
        std::function<void()> logout;
        // The unattended screen a restored session goes to ("" or absent:
        // the start route of the user).
        std::function<QString()> restoredRoute;
        // A terminal set up as a self-service kiosk starts into the kiosk with
        // nobody signed in (openKiosk), whatever session was stored.
        std::function<bool()> kioskTerminal;
        std::function<void()> openKiosk;
    };
    SplashScreen(AccessContext* access, Navigator* navigator, Actions actions, QWidget* parent = nullptr,
                 int delayMs = 1200);

private:
    void routeNext();

    AccessContext* access_;
    Navigator* navigator_;
    Actions actions_;
};

}  // namespace qpos
