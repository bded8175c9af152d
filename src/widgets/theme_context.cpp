#include "widgets/theme_context.h"

#include <QLabel>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include "widgets/card_shadow.h"
#include "widgets/text_style.h"

namespace qpos {

bool isDarkTheme() { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; }

const ColorTokens& currentTokens() { return AppTheme::tokens(isDarkTheme()); }

bool themeSwitched(const QEvent* event, bool& lastDark) {
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange: {
        const bool dark = isDarkTheme();
        if (dark == lastDark) return false;
        lastDark = dark;
        return true;
    }
    default: return false;
    }
}

QColor surfaceContainerHighest(const ColorTokens& t) {
    // Tone 90 (light) and tone 22 (dark) of the neutral palette of the blue seed.
    return t.dark ? QColor(0x33, 0x35, 0x3D) : QColor(0xE1, 0xE2, 0xEC);
}

QString cssColor(const QColor& c) {
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

int textSize(TextStyle style) {
    switch (style) {
    case TextStyle::bodySmall: return 12;
    case TextStyle::bodyMedium: return 14;
    case TextStyle::bodyLarge: return 16;
    case TextStyle::titleSmall: return 14;
    case TextStyle::titleMedium: return 16;
    case TextStyle::titleLarge: return 18;
    }
    return 14;
}

QString textCss(TextStyle style, int weight, const QColor& color) {
    return QStringLiteral("font-size: %1px; font-weight: %2; color: %3; background: transparent;")
        .arg(textSize(style))
        .arg(weight)
        .arg(cssColor(color));
}

QLabel* themedLabel(const QString& text, TextStyle style, int weight, bool muted, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    setTextStyle(label, style, weight, muted ? TextTone::muted : TextTone::onSurface);
    return label;
}

void applyShadow(QWidget* widget, const ShadowStyle& shadow, qreal radius) {
    CardShadow::of(widget)->setShadow(shadow, radius);
}

void removeShadow(QWidget* widget) { CardShadow::remove(widget); }

}  // namespace qpos
