#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace qpos {

class ModalPanel;

// The question a screen with typed edits puts before it is left. A screen
// that can lose typed data keeps one LeaveGuard as its child, with the test
// of its own state; Back (the app bar, Escape, Alt+Left) and closing the
// window ask every guard under the page they are about to drop.
class LeaveGuard : public QObject {
    Q_OBJECT
public:
    LeaveGuard(QWidget* screen, std::function<bool()> hasUnsavedChanges);

    bool hasUnsavedChanges() const;
    // Whether a guard under `root` (its own included) holds unsaved edits.
    static bool anyUnsaved(const QWidget* root);

    // Runs `leave` at once when nothing under `page` is unsaved. Otherwise
    // asks "Discard changes?" over the page's window and runs `leave` only on
    // "Discard"; "Cancel", Escape or a tap outside keep the page and its
    // texts as they are. Answers the question when one was put (one at a
    // time per window: asking again while it is open gives the same one).
    static ModalPanel* leaveAfterAsking(QWidget* page, const std::function<void()>& leave);

private:
    std::function<bool()> check_;
};

}  // namespace qpos
