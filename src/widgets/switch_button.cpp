/*
 * Paints an on/off switch in the current theme's colours and leaves the state to the checkable
 * button base. The drawing is a static function, so a delegate can use it without a widget.
 * Colours are looked up on each paint, so a repaint is enough to follow a theme switch.
 */
#include "widgets/switch_button.h"

#include <QPainter>

#include "widgets/theme_context.h"

namespace qpos {

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(kWidth, kHeight);
}

void SwitchButton::paintSwitch(QPainter& painter, const QRect& rect, bool on, bool enabled, bool focused) {
    const ColorTokens& t = currentTokens();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by one on each side: 44 by 24 leaves a track of 42 by 22, with radius 11.
    const QRectF track = QRectF(rect).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor fill = on ? t.primary : surfaceContainerHighest(t);
    QColor knob = on ? t.onPrimary : t.outline;
    if (!enabled) {
        fill = withOpacity(on ? t.onSurface : surfaceContainerHighest(t), on ? 0.12 : 0.6);
        knob = withOpacity(t.onSurface, 0.38);
    }
    painter.setPen(on ? Qt::NoPen : QPen(enabled ? t.outline : withOpacity(t.onSurface, 0.12), 1.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    // The knob is larger when on. For a track from 1 to 43, on gives a diameter of 16 centred at
    // 32, off gives 12 centred at 12.
    const qreal d = on ? track.height() - 6 : track.height() - 10;
    const qreal cx = on ? track.right() - 3 - d / 2 : track.left() + 5 + d / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(knob);
    painter.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
    if (focused) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withOpacity(t.primary, 0.5), 2));
        // The radius grows with the ring so that its curve stays parallel to the track's.
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
    painter.restore();
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintSwitch(p, rect(), isChecked(), isEnabled(), hasFocus());
}

}  // namespace qpos
