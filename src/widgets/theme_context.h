#pragma once

#include <QColor>
#include <QString>

#include "utils/app_theme.h"

class QEvent;
class QLabel;
class QWidget;

class QLabel;

namespace qpos {

// What the shared components read of the current theme. The theme is the one
// the application palette carries (light or dark); components re-read it when
// the palette changes.
bool isDarkTheme();
const ColorTokens& currentTokens();

// True when the event is a palette or style change that switched between the
// light and the dark theme since `lastDark`, which is then updated.
bool themeSwitched(const QEvent* event, bool& lastDark);

inline QColor withOpacity(QColor c, qreal opacity) {
    c.setAlphaF(opacity);
    return c;
}
// Muted text: the on-surface-variant colour.
inline QColor mutedText(const ColorTokens& t) { return t.onSurfaceVariant; }
// The outline that cards and tiles draw: the outline-variant colour.
inline QColor cardOutline(const ColorTokens& t) { return t.outlineVariant; }
// The highest surface-container colour of the seeded scheme.
QColor surfaceContainerHighest(const ColorTokens& t);

// Style sheet colour text, with alpha when not opaque.
QString cssColor(const QColor& c);

// The text styles the components use, in logical pixels.
enum class TextStyle { bodySmall, bodyMedium, bodyLarge, titleSmall, titleMedium, titleLarge };
int textSize(TextStyle style);
// A style sheet fragment for a label: size, weight and colour.
QString textCss(TextStyle style, int weight, const QColor& color);
// A word-wrapping label in a text style of the current theme, on a
// transparent background; muted uses the secondary text colour.
QLabel* themedLabel(const QString& text, TextStyle style, int weight, bool muted, QWidget* parent = nullptr);

// Puts a soft shadow of the given shadow under the rounded widget (replacing
// its previous one); see CardShadow.
void applyShadow(QWidget* widget, const ShadowStyle& shadow, qreal radius);
void removeShadow(QWidget* widget);

}  // namespace qpos
