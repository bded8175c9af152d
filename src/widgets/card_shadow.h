#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <array>

#include "utils/app_theme.h"

class QWidget;

namespace qpos {

// A soft shadow under a rounded widget, painted by a sibling placed just
// behind it. Unlike a graphics effect, the widget's own painting is not
// re-rendered and blurred on every update (text cursors, scrolling tables),
// and native children such as video surfaces keep working. The shadow image
// is made once per size and shadow.
class CardShadow : public QObject {
    Q_OBJECT
public:
    // Finds the shadow of `target`, or makes one (owned by the target).
    static CardShadow* of(QWidget* target);
    static void remove(QWidget* target);

    void setShadow(const ShadowStyle& shadow, qreal radius);
    // Where the target paints opaquely over whatever lies under it (in its
    // coordinates): a repaint there paints no shadow under it. Empty
    // rectangles for a target that covers nothing.
    void setCovered(const std::array<QRect, 2>& areas);
    ShadowStyle shadow() const { return shadow_; }
    qreal radius() const { return radius_; }
    // The widget that paints the shadow; null while the target has no parent.
    QWidget* underlay() const;

    // The shadow of a rounded box of `size`: an image to draw stretched over
    // `shadowRect(size, shadow)` (in the box's coordinates).
    static QImage render(const QSize& size, qreal radius, const ShadowStyle& shadow);
    static QRect shadowRect(const QSize& size, const ShadowStyle& shadow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CardShadow(QWidget* target);
    ~CardShadow() override;
    void sync();

    QWidget* target_;
    QPointer<QWidget> underlay_;
    ShadowStyle shadow_;
    qreal radius_ = 0;
    std::array<QRect, 2> covered_{};
};

}  // namespace qpos
