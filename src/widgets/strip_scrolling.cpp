/*
 * Turns wheel and key events over a one-row strip into sideways scrolling and focus moves. One
 * event filter, owned by the strip, sits on its viewport and its focusable buttons; a repeated
 * enableStripScrolling reuses that filter and picks up buttons added since. The wheel arithmetic
 * is a free function, so it also works without the filter.
 */
#include "widgets/strip_scrolling.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace qpos {

namespace {

class StripScrolling : public QObject {
public:
    explicit StripScrolling(QScrollArea* strip) : QObject(strip), strip_(strip) {
        setObjectName(QStringLiteral("stripScrolling"));
    }

    void watch() {
        strip_->viewport()->installEventFilter(this);
        // Installing the same filter again on an object doesn't make it run twice, so watch can be
        // repeated.
        for (QAbstractButton* b : buttons()) b->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) return wheel(static_cast<QWheelEvent*>(event));
        if (event->type() == QEvent::FocusIn && watched->isWidgetType() && watched != strip_->viewport())
            strip_->ensureWidgetVisible(static_cast<QWidget*>(watched), 24, 0);
        if (event->type() == QEvent::KeyPress && watched->isWidgetType())
            return arrow(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
        return false;
    }

private:
    QList<QAbstractButton*> buttons() const {
        QList<QAbstractButton*> out;
        if (!strip_->widget()) return out;
        for (QAbstractButton* b : strip_->widget()->findChildren<QAbstractButton*>())
            if (b->focusPolicy() & Qt::TabFocus) out << b;
        // Left and Right follow the order on screen, not that of creation. Positions are mapped to
        // the strip's widget because buttons may sit in nested containers.
        std::sort(out.begin(), out.end(), [this](QAbstractButton* a, QAbstractButton* b) {
            return a->mapTo(strip_->widget(), QPoint()).x() < b->mapTo(strip_->widget(), QPoint()).x();
        });
        return out;
    }

    bool wheel(QWheelEvent* event) { return scrollStripByWheel(strip_, event); }

    bool arrow(QWidget* watched, QKeyEvent* event) {
        if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) return false;
        // Arrow keys can arrive with the keypad modifier; with Ctrl, Shift or Alt the key is left
        // to others.
        if (event->modifiers() & ~Qt::KeypadModifier) return false;
        const QList<QAbstractButton*> all = buttons();
        const qsizetype at = all.indexOf(qobject_cast<QAbstractButton*>(watched));
        if (at < 0) return false;
        const qsizetype to = at + (event->key() == Qt::Key_Right ? 1 : -1);
        // At either end the focus stays where it is, and the key is still consumed.
        if (to >= 0 && to < all.size()) all.at(to)->setFocus(Qt::TabFocusReason);
        return true;
    }

    QScrollArea* strip_;
};

}  // namespace

bool scrollStripByWheel(QScrollArea* strip, const QWheelEvent* event) {
    QScrollBar* bar = strip->horizontalScrollBar();
    if (bar->maximum() <= bar->minimum()) return false;
    // A sideways swipe keeps its own direction; an upright wheel turns sideways.
    const QPoint pixels = event->pixelDelta(), angle = event->angleDelta();
    const bool sideways = qAbs(angle.x()) > qAbs(angle.y());
    // Pixel deltas are used as they are; angles count 120 to a wheel notch. With a single step of
    // 20 and 3 wheel lines, an angle of -120 gives -60, and the bar goes from 100 to 160.
    int step = 0;
    if (!pixels.isNull())
        step = sideways ? pixels.x() : pixels.y();
    else
        step = (sideways ? angle.x() : angle.y()) * bar->singleStep() * QApplication::wheelScrollLines() / 120;
    if (step == 0) return false;
    const int before = bar->value();
    // setValue clamps to the range, so at an end the value stays and the caller learns that
    // nothing moved.
    bar->setValue(before - step);
    return bar->value() != before;
}

void enableStripScrolling(QScrollArea* strip) {
    if (!strip) return;
    auto* rule = strip->findChild<StripScrolling*>(QStringLiteral("stripScrolling"), Qt::FindDirectChildrenOnly);
    if (!rule) rule = new StripScrolling(strip);
    rule->watch();
}

}  // namespace qpos
