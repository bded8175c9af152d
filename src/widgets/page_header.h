#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QLabel;

namespace qpos {

class WrapLayout;

// The header block at the top of a page: an optional eyebrow, the title and
// an optional subtitle, then the actions (the given ones followed by the
// trailing component). At a width of 680 or more the text takes the free
// width with the actions beside it; below that the actions wrap under the
// text, 16 below it. Actions wrap with 8 between items and lines.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOneRowWidth = 680;

    PageHeader(const QString& title, const QString& subtitle = {}, const QString& eyebrow = {},
               QWidget* trailing = nullptr, const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setEyebrow(const QString& eyebrow);

    bool isOneRow() const { return oneRow_; }
    bool hasActions() const { return actionCount_ > 0; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QLabel* eyebrowLabel() const { return eyebrow_; }
    QWidget* actionsBox() const { return actionsBox_; }
    bool subtitleShown() const;
    bool eyebrowShown() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyMode(int width);
    void applyTextStyles();

    bool oneRow_ = false;
    int actionCount_ = 0;
    QBoxLayout* layout_;
    QWidget* textBox_;
    QLabel* eyebrow_;
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* actionsBox_;
    WrapLayout* wrap_;
};

}  // namespace qpos
