#pragma once

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QWidget>
#include <cstdlib>

#include "app/quorvel_pos_app.h"

namespace qpos::test {

// Applies the application's theme (palette and style sheet) for one case and
// puts the application's look back afterwards. Sizes measured under it are
// the ones users see: the style sheet sets the heights and paddings of
// buttons, fields and chips, and the sizes of icon glyphs.
struct ThemeScope {
    QString sheet = qApp->styleSheet();
    QPalette palette = QApplication::palette();
    explicit ThemeScope(bool dark = false) { applyTheme(dark); }
    ~ThemeScope() {
        qApp->setStyleSheet(sheet);
        QApplication::setPalette(palette);
    }
    ThemeScope(const ThemeScope&) = delete;
    ThemeScope& operator=(const ThemeScope&) = delete;
};

// The colour the window shows at a point of the widget (the window grabbed).
inline QColor shownPixel(QWidget& widget, QPoint at) {
    QWidget* window = widget.window();
    return window->grab().toImage().pixelColor(widget.mapTo(window, at));
}

// The colour a label's text takes from the sheet.
inline QColor textColorOf(const QWidget& label) { return label.palette().color(QPalette::WindowText); }

// Within 3 of each other in every channel (rounding of washes and antialiasing).
inline bool nearColor(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

// The colour `c` at `opacity` over `under`, as a painted wash shows.
inline QColor washed(const QColor& c, double opacity, const QColor& under) {
    return QColor::fromRgbF(float(c.redF() * opacity + under.redF() * (1 - opacity)),
                            float(c.greenF() * opacity + under.greenF() * (1 - opacity)),
                            float(c.blueF() * opacity + under.blueF() * (1 - opacity)));
}

}  // namespace qpos::test
