#pragma once

#include <QPointer>
#include <QWidget>

#include "widgets/app_card.h"

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace qpos {

class ElidedLabel;
class IconLabel;

// The gradient bar before a section title.
class AccentBar : public QWidget {
    Q_OBJECT
public:
    AccentBar(int height, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The frame of one section of a screen: an accent bar, an optional icon-font
// glyph and a title (at most two lines) with an optional trailing control,
// then the child. A window at least
// 1024 wide gets the roomier form (inset 20, medium shadow) unless compact.
class SectionCard : public SurfaceFrame {
    Q_OBJECT
public:
    static constexpr int kWideWindowWidth = 1024;

    struct Metrics {
        int inset;  // content inset from the edges
        qreal radius;
        bool mediumShadow;
        int barHeight;
        int titleGap;  // between the bar and the title
        int childGap;  // between the title row and the child
    };
    static Metrics metricsFor(int windowWidth, bool compact);

    SectionCard(const QString& title, QWidget* child, QWidget* trailing = nullptr, bool compact = false,
                bool expandChild = false, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // The glyph before the title in the accent colour; null removes it. A
    // name the icon font lacks shows nothing rather than an empty box.
    void setTitleIcon(const char* glyph);
    IconLabel* titleIcon() const { return icon_; }
    QWidget* child() const { return child_; }
    QWidget* trailing() const { return trailing_; }
    ElidedLabel* titleLabel() const { return title_; }
    bool isCompact() const { return compact_; }
    bool isWide() const { return wide_; }
    int contentInset() const;

protected:
    CardDecoration currentDecoration() const override;
    void followTheme() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateForWindow();
    void applyColors();

    bool compact_;
    bool wide_ = false;
    QVBoxLayout* layout_;
    AccentBar* bar_;
    QHBoxLayout* titleRow_;
    IconLabel* icon_ = nullptr;
    ElidedLabel* title_;
    QWidget* trailing_;
    QWidget* child_;
    QPointer<QWidget> watchedWindow_;
};

// A left-aligned heading: the title, then the subtitle when it is not blank.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);
    bool hasSubtitleLine() const;
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

private:
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* gap_;
};

// A label and value row: the label in a column 130 wide, the value wrapping
// in the rest.
class InfoTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 130;
    InfoTile(const QString& label, const QString& value, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QLabel* labelLabel() const { return label_; }
    QLabel* valueLabel() const { return value_; }

private:
    QLabel* label_;
    QLabel* value_;
};

}  // namespace qpos
