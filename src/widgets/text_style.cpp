/*
 * Gives text widgets their size, weight and colour through properties the application sheet
 * selects on, and offers the same tones as plain colours for code that paints by itself. Tones
 * that mirror a status tone go through statusToneOf first, so their names and colours come from
 * AppTheme; the rest are handled in the switches here. The widget setters do nothing when the
 * stored properties already match.
 */
#include "widgets/text_style.h"

#include <QFont>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace qpos {

namespace {

// A status tone's text tone names the tone as the sheet does.
std::optional<StatusTone> statusToneOf(TextTone tone) {
    // No default: with switch warnings on, the compiler points out a tone added to the enum but
    // not sorted here.
    switch (tone) {
    case TextTone::primary: return StatusTone::primary;
    case TextTone::error: return StatusTone::error;
    case TextTone::success: return StatusTone::success;
    case TextTone::warning: return StatusTone::warning;
    case TextTone::caution: return StatusTone::caution;
    case TextTone::info: return StatusTone::info;
    case TextTone::ready: return StatusTone::ready;
    case TextTone::pending: return StatusTone::pending;
    case TextTone::special: return StatusTone::special;
    case TextTone::onSurface:
    case TextTone::muted:
    case TextTone::onBand:
    case TextTone::focus:
    case TextTone::accent:
    case TextTone::onAppBar:
    case TextTone::onPrimaryContainer: break;
    }
    return std::nullopt;
}

void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

}  // namespace

QString textToneName(TextTone tone) {
    if (const auto status = statusToneOf(tone)) return QString::fromLatin1(AppTheme::statusToneName(*status));
    // Only tones without a status tone get here; onSurface takes the fall-through, and so would a
    // new tone left out of this switch.
    switch (tone) {
    case TextTone::muted: return QStringLiteral("muted");
    case TextTone::onBand: return QStringLiteral("onBand");
    case TextTone::focus: return QStringLiteral("focus");
    case TextTone::accent: return QStringLiteral("accent");
    case TextTone::onAppBar: return QStringLiteral("onAppBar");
    case TextTone::onPrimaryContainer: return QStringLiteral("onPrimaryContainer");
    default: break;
    }
    return QStringLiteral("onSurface");
}

std::optional<TextTone> textToneNamed(const QString& name) {
    // Inverts textToneName by trying each tone, so there is no second table of names to maintain;
    // it relies on tones having distinct names.
    for (TextTone tone : kTextTones)
        if (textToneName(tone) == name) return tone;
    return std::nullopt;
}

TextTone textTone(StatusTone tone) {
    switch (tone) {
    case StatusTone::neutral: return TextTone::muted;
    case StatusTone::primary: return TextTone::primary;
    case StatusTone::success: return TextTone::success;
    case StatusTone::warning: return TextTone::warning;
    case StatusTone::caution: return TextTone::caution;
    case StatusTone::error: return TextTone::error;
    case StatusTone::info: return TextTone::info;
    case StatusTone::ready: return TextTone::ready;
    case StatusTone::pending: return TextTone::pending;
    case StatusTone::special: return TextTone::special;
    }
    return TextTone::onSurface;
}

void setTextTone(QWidget* widget, TextTone tone) {
    const QString name = textToneName(tone);
    if (widget->property("tone").toString() == name) return;
    widget->setProperty("tone", name);
    repolish(widget);
}

void setLabelTone(QWidget* widget, TextTone tone) {
    const QString name = textToneName(tone);
    if (widget->property("tone").toString() == name) return;
    widget->setProperty("tone", name);
    // An unpolished widget picks the property up at its first polish, which Qt does before showing
    // it.
    if (widget->testAttribute(Qt::WA_WState_Polished)) repolish(widget);
}

void setTextStyle(QWidget* widget, TextStyle style, int weight, TextTone tone) {
    const int size = textSize(style);
    // Rounds to the nearest hundred within 100 to 900: 649 gives 600, 650 gives 700, 0 gives 100
    // and 1000 gives 900.
    const int w = qBound(1, (weight + 50) / 100, 9) * 100;
    const QString name = textToneName(tone);
    // The weight is compared after rounding, so 690 counts as an unchanged 700.
    if (widget->property("textSize").toInt() == size && widget->property("textWeight").toInt() == w &&
        widget->property("tone").toString() == name)
        return;
    widget->setProperty("textSize", size);
    widget->setProperty("textWeight", w);
    widget->setProperty("tone", name);
    // The same size and weight as the widget's own font: the sheet's rules
    // win where the theme is applied, and a widget shown without it (a
    // document preview, a test) still measures as it will be drawn.
    QFont font = widget->font();
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(w));
    widget->setFont(font);
    repolish(widget);
}

QColor toneColor(TextTone tone, const ColorTokens& t) {
    // Follows the same order as textToneName; a tone added there needs its colour here too, or it
    // is painted as onSurface.
    if (const auto status = statusToneOf(tone)) return AppTheme::statusTextColor(t, *status);
    switch (tone) {
    case TextTone::muted: return mutedText(t);
    case TextTone::onBand: return t.onBand;
    case TextTone::focus: return t.fieldFocus;
    case TextTone::accent: return t.accentText;
    case TextTone::onAppBar: return t.appBarText;
    case TextTone::onPrimaryContainer: return t.onPrimaryContainer;
    default: break;
    }
    return t.onSurface;
}

QFont scaledFont(QFont font, qreal factor) {
    // QFont holds one of the two sizes and reports -1 for the other, so only the unit in use is
    // scaled. 15 pixels at 0.5 gives 8 (7.5 rounded); the floor of 1 keeps a small factor from
    // reaching 0, which QFont refuses.
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, qRound(font.pixelSize() * factor)));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(1.0, font.pointSizeF() * factor));
    return font;
}

}  // namespace qpos
