#pragma once

#include <QObject>

class QWidget;

namespace qpos {

// Keeps Tab and Shift+Tab on controls the user can see. Qt's focus chain
// skips hidden widgets, but not those cut away to nothing by their parents (a
// collapsed section, a page of zero size, a strip beside its clip) nor those
// under an overlay drawn inside the window (a sheet or dialog, the open
// drawer). When Tab moves the focus onto such a control, the focus moves on
// along the chain, in the same direction, to the next control shown; while an
// overlay is open only its own controls count. A control that is only
// scrolled out of a scroll area counts as shown, and the scroll areas around
// it bring it into view.
//
// Overlays say so with the dynamic property "focusTrap" (true while they
// hold the keyboard); the topmost shown one wins.
class TabFocusRule : public QObject {
    Q_OBJECT
public:
    // Watches the application's focus changes; once, however often called.
    static void install();

    // Whether `widget` may hold a focus that Tab gave it.
    static bool reachable(const QWidget* widget);
    // The overlay shown topmost in `window`, or null.
    static QWidget* topmostOverlay(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

}  // namespace qpos
