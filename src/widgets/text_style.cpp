#include "widgets/text_style.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace qpos {

namespace {

QString toneName(TextTone tone) {
    switch (tone) {
    case TextTone::onSurface: return QStringLiteral("onSurface");
    case TextTone::muted: return QStringLiteral("muted");
    case TextTone::primary: return QStringLiteral("primary");
    case TextTone::error: return QStringLiteral("error");
    }
    return QStringLiteral("onSurface");
}

}  // namespace

void setTextStyle(QWidget* widget, TextStyle style, int weight, TextTone tone) {
    const int size = textSize(style);
    const int w = qBound(1, (weight + 50) / 100, 9) * 100;
    const QString name = toneName(tone);
    if (widget->property("textSize").toInt() == size && widget->property("textWeight").toInt() == w &&
        widget->property("tone").toString() == name)
        return;
    widget->setProperty("textSize", size);
    widget->setProperty("textWeight", w);
    widget->setProperty("tone", name);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

QColor toneColor(TextTone tone, const ColorTokens& t) {
    switch (tone) {
    case TextTone::onSurface: return t.onSurface;
    case TextTone::muted: return mutedText(t);
    case TextTone::primary: return t.primary;
    case TextTone::error: return t.error;
    }
    return t.onSurface;
}

QFont scaledFont(QFont font, qreal factor) {
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, qRound(font.pixelSize() * factor)));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(1.0, font.pointSizeF() * factor));
    return font;
}

}  // namespace qpos
