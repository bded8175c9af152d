#include "presentation/shell/tab_focus_rule.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QScrollArea>
#include <QWidget>

namespace qpos {

namespace {

// Whether `a` is drawn above `b` (widgets of one window): the later of the
// two branches under their nearest common parent; a child is above its parent.
bool drawnAbove(const QWidget* a, const QWidget* b) {
    QList<const QWidget*> pa, pb;
    for (const QWidget* w = a; w; w = w->parentWidget()) pa.prepend(w);
    for (const QWidget* w = b; w; w = w->parentWidget()) pb.prepend(w);
    qsizetype i = 0;
    while (i < pa.size() && i < pb.size() && pa.at(i) == pb.at(i)) ++i;
    if (i == pa.size()) return false;
    if (i == pb.size()) return true;
    if (i == 0) return false;
    const QObjectList& kids = pa.at(i - 1)->children();
    return kids.indexOf(pa.at(i)) > kids.indexOf(pb.at(i));
}

// The viewport of a scroll area, when `w` is one.
bool isScrollViewport(const QWidget* w) {
    const auto* area = w && w->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w;
}

// The part of the widget its parents leave on screen, in window coordinates;
// a scroll area's viewport does not cut its content (the area scrolls to it).
QRect shownRect(const QWidget* widget) {
    QRect r = widget->rect();
    for (const QWidget* w = widget; !w->isWindow(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (!parent) break;
        r.translate(w->pos());
        r = isScrollViewport(parent) && !r.isEmpty() ? parent->rect() : r.intersected(parent->rect());
        if (r.isEmpty()) return {};
    }
    return r;
}

bool tabTarget(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isEnabled() &&
           TabFocusRule::reachable(w);
}

}  // namespace

void TabFocusRule::install() {
    static TabFocusRule* rule = nullptr;
    if (rule || !qApp) return;
    rule = new TabFocusRule(qApp);
    qApp->installEventFilter(rule);
}

QWidget* TabFocusRule::topmostOverlay(const QWidget* window) {
    if (!window) return nullptr;
    QWidget* top = nullptr;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->property("focusTrap").toBool() && w->isVisible() && (!top || drawnAbove(w, top))) top = w;
    return top;
}

bool TabFocusRule::reachable(const QWidget* widget) {
    if (!widget || !widget->isVisible()) return false;
    if (const QWidget* overlay = topmostOverlay(widget->window());
        overlay && overlay != widget && !overlay->isAncestorOf(widget))
        return false;
    return !shownRect(widget).isEmpty();
}

bool TabFocusRule::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn || !watched->isWidgetType()) return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != QApplication::focusWidget()) return false;
    if (reachable(widget)) {
        // Scrolled out of sight: each scroll area around it, innermost first, brings it in.
        for (QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w);
                area && area->widget() && area->widget()->isAncestorOf(widget))
                area->ensureWidgetVisible(widget, 8, 8);
        return false;
    }
    const bool forward = reason == Qt::TabFocusReason;
    for (QWidget* w = forward ? widget->nextInFocusChain() : widget->previousInFocusChain(); w && w != widget;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w->window() != widget->window() || !tabTarget(w)) continue;
        w->setFocus(reason);
        return true;
    }
    return false;
}

}  // namespace qpos
