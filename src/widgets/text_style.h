#pragma once

#include "widgets/theme_context.h"

#include <QFont>

class QWidget;

namespace qpos {

// The colours a text takes from the theme.
enum class TextTone { onSurface, muted, primary, error };

// Styles a label (or any text widget) through the theme's application style
// sheet rather than a sheet of its own: the text style's pixel size, the
// weight (100..900 in steps of 100) and the tone's colour, on a transparent
// background. The theme switches the colour by itself; calling again restyles.
// The properties it sets ("textSize", "textWeight", "tone") are the ones the
// style sheet selects on.
void setTextStyle(QWidget* widget, TextStyle style, int weight, TextTone tone = TextTone::onSurface);

// The colour of a tone in a theme.
QColor toneColor(TextTone tone, const ColorTokens& tokens);

// The font at `factor` times its size, whether it is sized in pixels (as the
// theme's sheet sizes fonts) or in points; never below 1.
QFont scaledFont(QFont font, qreal factor);

}  // namespace qpos
