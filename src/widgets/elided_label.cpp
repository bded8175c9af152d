/*
 * Two labels that paint their own text and cope with narrow widths: ElidedLabel wraps and cuts,
 * FitTextLabel shrinks its font. In ElidedLabel, linesForWidth() does the line breaking for
 * painting, the tooltip and the height alike, so what is measured is what is drawn. Layouts ask
 * for heights often, so line counts are remembered for a few widths until the text, line limit or
 * font changes.
 */
#include "widgets/elided_label.h"

#include <QHelpEvent>
#include <QToolTip>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace qpos {

// At least one line is allowed, which linesForWidth() relies on to recognise the last line.
ElidedLabel::ElidedLabel(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), maxLines_(qMax(1, maxLines)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // The counts belong to the old text; kept, they would give the layout a wrong height.
    forgetLineCounts();
    updateGeometry();
    update();
}

void ElidedLabel::setMaxLines(int lines) {
    maxLines_ = qMax(1, lines);
    forgetLineCounts();
    updateGeometry();
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    // Alignment moves the lines without changing their number, so a repaint is enough.
    update();
}

QStringList ElidedLabel::linesForWidth(int width, bool* elided) const {
    QStringList lines;
    if (elided) *elided = false;
    if (text_.isEmpty() || width <= 0) return lines;
    const QFontMetricsF fm(font());
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int consumed = 0;
    while (lines.size() < maxLines_) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const int start = line.textStart();
        const int length = line.textLength();
        // The cut starts from this line's beginning, not its end. With two lines allowed and 50
        // characters, a second line covering 20 to 41 ends before 50, so characters 20 to 49 go to
        // elidedText(). simplified() turns line breaks in them into blanks.
        if (lines.size() == maxLines_ - 1 && start + length < text_.size()) {
            // The last allowed line takes the rest of the text, cut to fit.
            const QString rest = text_.mid(start).simplified();
            lines.append(fm.elidedText(rest, Qt::ElideRight, width));
            if (elided) *elided = true;
            consumed = int(text_.size());
            break;
        }
        lines.append(text_.mid(start, length).trimmed());
        consumed = start + length;
    }
    layout.endLayout();
    if (elided && consumed < text_.size() && !text_.mid(consumed).trimmed().isEmpty()) *elided = true;
    return lines;
}

bool ElidedLabel::isElided() const {
    bool elided = false;
    linesForWidth(width(), &elided);
    return elided;
}

int ElidedLabel::lineCountFor(int width) const {
    // Comparing the font on each call catches every change of it, so changeEvent() need not clear
    // the counts.
    if (font() != countedFont_) {
        forgetLineCounts();
        countedFont_ = font();
    }
    for (const LineCount& known : lineCounts_)
        if (known.width == width) return known.lines;
    const int lines = int(linesForWidth(width).size());
    // The four slots are filled in turn, slot 3 being followed by slot 0, so the oldest count is
    // overwritten. An unused slot reads width -1 with 0 lines, which is also what linesForWidth()
    // yields for that width.
    lineCounts_[size_t(nextCount_)] = {width, lines};
    nextCount_ = (nextCount_ + 1) % int(lineCounts_.size());
    return lines;
}

int ElidedLabel::heightForWidth(int width) const {
    const QFontMetrics fm(font());
    // An empty text still takes the height of one line.
    const int lines = qMax(1, lineCountFor(width));
    return lines * fm.lineSpacing();
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics fm(font());
    const int natural = fm.horizontalAdvance(text_) + 2;
    return {natural, heightForWidth(natural)};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QStringLiteral("W…")), fm.lineSpacing()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    const QStringList lines = linesForWidth(width());
    const int total = int(lines.size()) * fm.lineSpacing();
    int y = 0;
    // Two lines of 20 in a height of 60 start at (60 - 40) / 2 = 10; with neither flag set they
    // start at the top.
    if (alignment_ & Qt::AlignVCenter)
        y = (height() - total) / 2;
    else if (alignment_ & Qt::AlignBottom)
        y = height() - total;
    const Qt::Alignment horizontal = alignment_ & Qt::AlignHorizontal_Mask;
    for (const QString& line : lines) {
        p.drawText(QRect(0, y, width(), fm.lineSpacing()), int(horizontal | Qt::AlignVCenter), line);
        y += fm.lineSpacing();
    }
}

bool ElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        // Handled here in both cases; when nothing is cut, a tooltip still showing is hidden.
        if (isElided())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text_, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ElidedLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
}

FitTextLabel::FitTextLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FitTextLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

// Scales the font by the ratio of available to natural width. A 20 px font with text 300 wide in
// 200 starts at floor(13.3) = 13 px, then steps down while the text is still too wide, as glyph
// widths need not shrink in proportion. Fonts set in points have no pixel size and take a 2%
// margin instead of the loop: 12 pt becomes about 7.8.
QFont FitTextLabel::fittedFont(int width) const {
    QFont f = font();
    const QFontMetricsF fm(f);
    const qreal natural = fm.horizontalAdvance(text_);
    if (natural <= width || natural <= 0 || width <= 0) return f;
    const qreal scale = qreal(width) / natural;
    if (f.pixelSize() > 0) {
        int px = qMax(1, int(std::floor(f.pixelSize() * scale)));
        f.setPixelSize(px);
        while (px > 1 && QFontMetricsF(f).horizontalAdvance(text_) > width) f.setPixelSize(--px);
    } else {
        f.setPointSizeF(qMax(1.0, f.pointSizeF() * scale * 0.98));
    }
    return f;
}

QSize FitTextLabel::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text_) + 2, fm.height()};
}

// Width 0 lets a layout squeeze the label below its text; the height follows the unshrunk font, so
// it stays the same as the text shrinks.
QSize FitTextLabel::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

void FitTextLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(fittedFont(width()));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), int(Qt::AlignLeft | Qt::AlignVCenter), text_);
}

void FitTextLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
}

}  // namespace qpos
