#pragma once

#include <QApplication>
#include <QPalette>
#include <QString>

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

}  // namespace qpos::test
