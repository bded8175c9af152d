/*
 * Calls back when the window around a widget changes width, using event filters on the owner and
 * on its window. Reparenting or showing the owner runs attach first, so the callback already sees
 * the new window.
 */
#include "presentation/shell/window_width_watch.h"

#include <QEvent>
#include <QWidget>

namespace qpos {

WindowWidthWatch::WindowWidthWatch(QWidget* owner, std::function<void()> onChange)
    : QObject(owner), owner_(owner), onChange_(std::move(onChange)) {
    owner_->installEventFilter(this);
    attach();
}

int WindowWidthWatch::width() const {
    const QWidget* w = owner_->window();
    return w ? w->width() : owner_->width();
}

void WindowWidthWatch::attach() {
    QWidget* w = owner_->window();
    // The owner is filtered already; a second role as window_ is not needed.
    if (w == owner_) w = nullptr;
    if (w == window_) return;
    // The QPointer is null once the old window is destroyed.
    if (window_) window_->removeEventFilter(this);
    window_ = w;
    if (window_) window_->installEventFilter(this);
}

bool WindowWidthWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_) {
        switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Show:
            attach();
            if (onChange_) onChange_();
            break;
        case QEvent::Resize:
            if (owner_->isWindow() && onChange_) onChange_();
            break;
        default: break;
        }
    } else if (watched == window_ && event->type() == QEvent::Resize) {
        if (onChange_) onChange_();
    }
    // False lets the watched widgets handle their events.
    return false;
}

}  // namespace qpos
