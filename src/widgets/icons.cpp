#include "widgets/icons.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPainter>

#include "utils/app_theme.h"

namespace qpos {

QString iconText(const char* name) {
    const char32_t code = iconCode(name);
    if (!code) return {};
    return QString::fromUcs4(&code, 1);
}

IconLabel::IconLabel(const char* name, int size, QWidget* parent)
    : QLabel(parent), size_(qBound(AppTheme::kIconSizeMin, size, AppTheme::kIconSizeMax)) {
    setProperty("role", QStringLiteral("icon"));
    setProperty("iconSize", size_);
    // The same font as the sheet gives it, so that it measures the same where
    // the sheet is not applied (a preview, a test).
    setFont(iconFont(size_));
    setAlignment(Qt::AlignCenter);
    setIcon(name);
}

void IconLabel::setIcon(const char* name) { setText(iconText(name)); }

QPixmap glyphPixmap(const char* name, int size, const QColor& color) {
    const qreal dpr = 2;
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(iconFont(size));
    p.setPen(color);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, iconText(name));
    return pm;
}

namespace {

// The glyph a widget shows by role, kept on the widget so that a theme switch
// draws it again ("glyphName", "glyphSize", "glyphTone").
template <typename Show>
void showGlyph(QWidget* widget, const char* name, int size, TextTone tone, Show show) {
    widget->setProperty("glyphName", QByteArray(name));
    widget->setProperty("glyphSize", size);
    widget->setProperty("glyphTone", textToneName(tone));
    auto draw = [widget, show] {
        const QByteArray glyph = widget->property("glyphName").toByteArray();
        const auto role = textToneNamed(widget->property("glyphTone").toString());
        if (glyph.isEmpty() || !role) return;
        show(glyphPixmap(glyph.constData(), widget->property("glyphSize").toInt(), toneColor(*role, currentTokens())));
    };
    draw();
    if (!widget->property("glyphFollowsTheme").toBool()) {
        widget->setProperty("glyphFollowsTheme", true);
        onThemeChanged(widget, [draw](bool) { draw(); });
    }
}

}  // namespace

void setGlyphIcon(QAbstractButton* button, const char* name, int size, TextTone tone) {
    showGlyph(button, name, size, tone, [button](const QPixmap& pm) { button->setIcon(QIcon(pm)); });
}

void setGlyphPixmap(QLabel* label, const char* name, int size, TextTone tone) {
    showGlyph(label, name, size, tone, [label](const QPixmap& pm) { label->setPixmap(pm); });
}

}  // namespace qpos
