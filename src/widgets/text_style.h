#pragma once

#include "widgets/theme_context.h"

#include <QFont>

class QWidget;

namespace qpos {

// The colours a text takes from the theme: the surface's text, muted, the
// text of a band (widgets/surface.h), a focused field's label colour, the
// accent of links and text buttons (an amount to pay), or a status tone's
// colour.
enum class TextTone { onSurface, muted, primary, error, success, warning, caution, info, ready, pending, special, onBand, focus, accent };

// The text tone of a status tone (neutral: muted).
TextTone textTone(StatusTone tone);

// Styles a label (or any text widget) through the theme's application style
// sheet rather than a sheet of its own: the text style's pixel size, the
// weight (100..900 in steps of 100) and the tone's colour, on a transparent
// background. The theme switches the colour by itself; calling again restyles.
// The properties it sets ("textSize", "textWeight", "tone") are the ones the
// style sheet selects on.
void setTextStyle(QWidget* widget, TextStyle style, int weight, TextTone tone = TextTone::onSurface);
// Only the tone, keeping size and weight as they are (or the sheet's own).
void setTextTone(QWidget* widget, TextTone tone);

// The colour of a tone in a theme.
QColor toneColor(TextTone tone, const ColorTokens& tokens);

// The font at `factor` times its size, whether it is sized in pixels (as the
// theme's sheet sizes fonts) or in points; never below 1.
QFont scaledFont(QFont font, qreal factor);

}  // namespace qpos
