#pragma once

#include <QStringList>
#include <QWidget>
#include <array>

#include "widgets/text_style.h"

namespace qpos {

// Text wrapped over at most `maxLines` lines; what does not fit ends the last
// line with an ellipsis. The font comes from the widget (style sheets apply),
// the colour from its tone (setTone, or setTextStyle): the text colour the
// application sheet gives the tone in the theme in force, read when painted.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, int maxLines = 1, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setMaxLines(int lines);
    int maxLines() const { return maxLines_; }
    void setAlignment(Qt::Alignment alignment);
    void setTone(TextTone tone) { setLabelTone(this, tone); }

    // The lines drawn at the given width, and whether the text was cut.
    QStringList linesForWidth(int width, bool* elided = nullptr) const;
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    // A cut text shows in full as the tooltip, unless a tooltip of its own is set.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // How many lines the text takes at a width: a layout asks again and again
    // for the same few widths while the text and font stay.
    int lineCountFor(int width) const;
    void forgetLineCounts() const { lineCounts_ = {}; }

    QString text_;
    int maxLines_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    struct LineCount {
        int width = -1;
        int lines = 0;
    };
    mutable std::array<LineCount, 4> lineCounts_{};
    mutable QFont countedFont_;
    mutable int nextCount_ = 0;
};

// One line of text that shrinks its font (never grows it) until the text fits
// the width, instead of wrapping or being cut. Coloured by its tone, as
// ElidedLabel is.
class FitTextLabel : public QWidget {
    Q_OBJECT
public:
    explicit FitTextLabel(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setTone(TextTone tone) { setLabelTone(this, tone); }

    // The font the text is drawn with at the given width.
    QFont fittedFont(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
};

}  // namespace qpos
