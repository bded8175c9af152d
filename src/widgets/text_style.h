#pragma once

#include "widgets/theme_context.h"

#include <QFont>
#include <optional>

class QWidget;

namespace qpos {

// The colours a text (or an icon glyph) takes from the theme: the surface's
// text, muted, the text of a band (widgets/surface.h), a focused field's label
// colour, the accent of links and text buttons (an amount to pay), the text of
// the app bar, the text on a selected row's primary container, or a status
// tone's text colour (AppTheme::statusTextColor).
enum class TextTone {
    onSurface,
    muted,
    primary,
    error,
    success,
    warning,
    caution,
    info,
    ready,
    pending,
    special,
    onBand,
    focus,
    accent,
    onAppBar,
    onPrimaryContainer
};

// Every tone, in declaration order (for sheets and tests that cover each).
inline constexpr TextTone kTextTones[] = {
    TextTone::onSurface, TextTone::muted,  TextTone::primary, TextTone::error,  TextTone::success, TextTone::warning,
    TextTone::caution,   TextTone::info,   TextTone::ready,   TextTone::pending, TextTone::special, TextTone::onBand,
    TextTone::focus,     TextTone::accent, TextTone::onAppBar, TextTone::onPrimaryContainer};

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
// The tone as the kit's labels take it (IconLabel, ElidedLabel, FitTextLabel
// setTone): a widget not yet polished takes it when it first is, so a font
// the caller sets after it is the font the sheet starts from; one already
// polished is polished again at once.
void setLabelTone(QWidget* widget, TextTone tone);

// The colour of a tone in a theme.
QColor toneColor(TextTone tone, const ColorTokens& tokens);
// The tone's name as the style sheet's "tone" property holds it, and the tone
// of such a name (none for a name no tone has).
QString textToneName(TextTone tone);
std::optional<TextTone> textToneNamed(const QString& name);

// The font at `factor` times its size, whether it is sized in pixels (as the
// theme's sheet sizes fonts) or in points; never below 1.
QFont scaledFont(QFont font, qreal factor);

}  // namespace qpos
