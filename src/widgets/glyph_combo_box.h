#pragma once

#include <QColor>
#include <QComboBox>

namespace qpos {

// A combo box that draws its drop-down mark with the icon font. With
// `wheelNeedsFocus` set it leaves the mouse wheel to the surrounding list
// unless it holds the focus, so scrolling past it cannot change its value.
class GlyphComboBox : public QComboBox {
public:
    explicit GlyphComboBox(QWidget* parent = nullptr, int markInset = 24, bool wheelNeedsFocus = false);

    void setMarkColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QColor markColor_;
    int markInset_;
    bool wheelNeedsFocus_;
};

}  // namespace qpos
