#pragma once

#include <QFont>
#include <QMargins>
#include <QObject>
#include <QSize>

class QLabel;

namespace qpos {

// The size hint and least size a label gives its text, from one measure of
// the text when that is a plain line (no word wrap, rich text, picture,
// buddy or least size of its own): the label itself measures it three times
// over. A label sizes such a line as the text's box plus what its frame,
// margins and indent add, whatever the text; what they add is learnt from
// the label's own sizes, again after any change of its font, style,
// margins, indent, alignment or direction. Any other label's sizes are
// asked of the label.
class LabelSizes : public QObject {
public:
    explicit LabelSizes(QLabel* label);

    struct Sizes {
        QSize hint;
        QSize least;
    };
    Sizes sizes();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool plainLine() const;

    QLabel* label_;
    bool learnt_ = false;
    QSize hintExtra_;
    QSize leastExtra_;
    // What the label was sized with when its additions were learnt.
    QFont font_;
    QMargins margins_;
    int frame_ = 0;
    int indent_ = 0;
    int margin_ = 0;
    Qt::Alignment alignment_;
    Qt::LayoutDirection direction_ = Qt::LeftToRight;
};

}  // namespace qpos
