/*
 * Draws the label and value rows whose value shrinks its own font to stay on one line. SummaryRow
 * styles the two labels once and shares its width between them; FitValueLabel works out the font
 * size at each paint, so a new text or width needs no other call.
 */
#include "presentation/screens/pos/pos_summary_row.h"

#include <QHBoxLayout>
#include <QPainter>

#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

FitValueLabel::FitValueLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // With the width ignored, a long value cannot widen the row; it has to shrink instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void FitValueLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = font();
    const qreal full = QFontMetricsF(f).horizontalAdvance(text());
    // Scales in proportion: a 20 px font whose text needs 200 px in a 100 px label is drawn at 10
    // px. Pixel sizes are cut down to whole numbers, and the floor of 1 keeps a zero width from
    // giving an invalid size.
    if (full > width() && full > 0) {
        const qreal size = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF();
        const qreal scaled = std::max<qreal>(1, size * width() / full);
        if (f.pixelSize() > 0)
            f.setPixelSize(std::max(1, static_cast<int>(scaled)));
        else
            f.setPointSizeF(scaled);
    }
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), int(Qt::AlignRight | Qt::AlignVCenter), text());
}

SummaryRow::SummaryRow(const QString& label, const QString& value, bool emphasize, QWidget* parent)
    : QWidget(parent), label_(new QLabel(label, this)), value_(new FitValueLabel(value, this)) {
    setObjectName(QStringLiteral("summaryRow"));
    label_->setObjectName(QStringLiteral("summaryRowLabel"));
    value_->setObjectName(QStringLiteral("summaryRowValue"));
    value_->setAccessibleName(label);
    const TextStyle style = emphasize ? TextStyle::titleLarge : TextStyle::bodyMedium;
    setTextStyle(label_, style, emphasize ? 900 : 400, emphasize ? TextTone::primary : TextTone::muted);
    // The value paints in the palette's text colour, which the sheet sets from the tone.
    setTextStyle(value_, style, emphasize ? 900 : 600, emphasize ? TextTone::primary : TextTone::onSurface);
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(label_, 4);
    h->addWidget(value_, 5);
}

}  // namespace qpos
