/*
 * Gives a label's size hint and least size from a single text measure where the text is a plain
 * line, and from the label's own two answers otherwise. In sizes(), the first plain call and the
 * first after a change subtract the measured box from the label's sizes and keep the differences;
 * later calls add them to a fresh box. The event filter marks the kept differences as stale.
 */
#include "widgets/label_sizes.h"

#include <algorithm>

#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QTextDocument>

namespace qpos {

LabelSizes::LabelSizes(QLabel* label) : QObject(label), label_(label) { label_->installEventFilter(this); }

bool LabelSizes::plainLine() const {
    const QString text = label_->text();
    // A tab or other control character is laid out against the width the
    // label measures in, which this measure does not share.
    const bool controls =
        std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 0x20 && ch != u'\n'; });
    // LinksAccessibleByMouse is a label's default flag, so only further ones, such as selectable
    // text, rule the short way out.
    return !controls && !label_->wordWrap() && label_->pixmap().isNull() && !label_->buddy() &&
           label_->minimumSize().isNull() &&
           (label_->textFormat() == Qt::PlainText ||
            (label_->textFormat() == Qt::AutoText && !Qt::mightBeRichText(text))) &&
           !(label_->textInteractionFlags() & ~Qt::LinksAccessibleByMouse);
}

LabelSizes::Sizes LabelSizes::sizes() {
    // Polishing may still bring in the style sheet's font and margins, so it comes before anything
    // is measured or compared.
    label_->ensurePolished();
    if (!plainLine()) return {label_->sizeHint(), label_->minimumSizeHint()};
    const QString text = label_->text();
    // The box the label measures: its alignment but the centring, for the
    // text's own direction.
    const Qt::Alignment align =
        QStyle::visualAlignment(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, label_->alignment());
    const int flags = int(align & ~(Qt::AlignVCenter | Qt::AlignHCenter));
    const QSize box = label_->fontMetrics().boundingRect(0, 0, 2000, 2000, flags, text).size();
    if (!learnt_ || label_->font() != font_ || label_->contentsMargins() != margins_ ||
        label_->frameWidth() != frame_ || label_->indent() != indent_ || label_->margin() != margin_ ||
        label_->alignment() != alignment_ || label_->layoutDirection() != direction_) {
        font_ = label_->font();
        margins_ = label_->contentsMargins();
        frame_ = label_->frameWidth();
        indent_ = label_->indent();
        margin_ = label_->margin();
        alignment_ = label_->alignment();
        direction_ = label_->layoutDirection();
        // With a box of 80x16 and a hint of 92x20 the extra is 12x4; a later text with a box of
        // 50x16 then gets 62x20 without asking the label.
        hintExtra_ = label_->sizeHint() - box;
        leastExtra_ = label_->minimumSizeHint() - box;
        learnt_ = true;
    }
    return {box + hintExtra_, box + leastExtra_};
}

bool LabelSizes::eventFilter(QObject* watched, QEvent* event) {
    if (watched == label_) {
        switch (event->type()) {
        // No style is among the values sizes() compares, so a new one that leaves those equal is
        // noticed only here.
        case QEvent::FontChange:
        case QEvent::ApplicationFontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
        case QEvent::ContentsRectChange:
        case QEvent::LayoutDirectionChange: learnt_ = false; break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace qpos
