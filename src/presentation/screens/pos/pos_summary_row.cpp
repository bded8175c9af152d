#include "presentation/screens/pos/pos_summary_row.h"

#include <QHBoxLayout>
#include <QPainter>

#include "widgets/theme_context.h"

namespace qpos {

FitValueLabel::FitValueLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void FitValueLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = font();
    const qreal full = QFontMetricsF(f).horizontalAdvance(text());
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
    const ColorTokens& t = currentTokens();
    const TextStyle style = emphasize ? TextStyle::titleLarge : TextStyle::bodyMedium;
    const QColor color = emphasize ? t.primary : t.onSurface;
    const int weight = emphasize ? 900 : 400;
    label_->setStyleSheet(textCss(style, weight, emphasize ? color : mutedText(t)));
    QFont f = value_->font();
    f.setPixelSize(textSize(style));
    f.setWeight(static_cast<QFont::Weight>(emphasize ? 900 : 600));
    value_->setFont(f);
    QPalette pal = value_->palette();
    pal.setColor(QPalette::WindowText, color);
    value_->setPalette(pal);
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(label_, 4);
    h->addWidget(value_, 5);
}

}  // namespace qpos
