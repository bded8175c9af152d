#pragma once

#include <QAbstractButton>

namespace qpos {

// An on/off switch in the theme's colours: a rounded track with a knob, 44 by
// 24. Checkable; Space toggles it when focused. paintSwitch draws the same
// look into any rectangle (for delegates that paint rows of a list).
class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 44;
    static constexpr int kHeight = 24;

    explicit SwitchButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kWidth, kHeight}; }

    static void paintSwitch(QPainter& painter, const QRect& rect, bool on, bool enabled, bool focused = false);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace qpos
