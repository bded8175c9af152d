#pragma once

#include <QColor>
#include <QWidget>
#include <array>

#include "utils/app_theme.h"

class QVariantAnimation;
class QVBoxLayout;
class QPainter;

namespace qpos {

class ElidedLabel;
class FitTextLabel;

// The look of a card: rounded fill, border and one shadow.
struct CardDecoration {
    qreal radius = 16;
    QColor fill;
    QColor border;
    qreal borderWidth = 1;
    ShadowStyle shadow;

    bool operator==(const CardDecoration& o) const;
    bool operator!=(const CardDecoration& o) const { return !(*this == o); }
    // The decoration part way (t from 0 to 1) from a to b.
    static CardDecoration lerp(const CardDecoration& a, const CardDecoration& b, qreal t);
};

// The one shared card look.
struct AppCardStyle {
    // Radius 16; the surface fill (selected: the selected fill); a border of 1
    // in the outline colour (selected: 1.4 in the primary colour);
    // dark: black at 20 %, 8 down, blur 18; light: the soft blue shadow.
    static CardDecoration surface(const ColorTokens& tokens, bool selected = false);
    // The same in the theme the context is drawn in.
    static CardDecoration surface(const QWidget* context, bool selected = false);
    // Paints the fill and the border inside `rect` (the shadow is the
    // caller's: a drop-shadow effect on widgets, nothing in delegates).
    static void paint(QPainter& painter, const QRectF& rect, const CardDecoration& decoration);
    // Where `paint` over `rect` leaves the fill alone, when the fill is
    // opaque: a band across and a band down, inside the border and clear of
    // the rounded corners (both empty for a translucent fill).
    static std::array<QRect, 2> plainFill(const QRect& rect, const CardDecoration& decoration);
};

// A container that draws a card decoration under its children and carries
// its shadow. A change of decoration animates over 180 ms (ease-out cubic).
class SurfaceFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDecorationAnimationMs = 180;

    explicit SurfaceFrame(QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // The decoration the frame is heading to (the one drawn once the
    // animation ends).
    CardDecoration decoration() const { return target_; }

protected:
    // The decoration for the current theme and state; subclasses override.
    virtual CardDecoration currentDecoration() const;
    // Re-reads currentDecoration(); animates when the frame is visible.
    void refreshDecoration();

    // Called at a theme switch, dark_ already updated; subclasses that paint
    // more than the decoration restyle and call the base.
    virtual void followTheme();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    bool dark_ = false;

private:
    void applyDecoration(const CardDecoration& d);
    // Tells the shadow under the frame where the frame's fill hides it (the
    // fill paintEvent draws: a subclass drawing another ground instead must
    // not keep this).
    void coverShadow();

    bool selected_ = false;
    bool initialised_ = false;
    CardDecoration from_, target_, shown_;
    QVariantAnimation* animation_;
};

// A card: its child 16 inside the edges of the shared card decoration.
class AppCard : public SurfaceFrame {
    Q_OBJECT
public:
    explicit AppCard(QWidget* child = nullptr, QWidget* parent = nullptr);
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    QVBoxLayout* contentLayout() const { return layout_; }

private:
    QVBoxLayout* layout_;
    QWidget* child_ = nullptr;
};

// A rounded square holding one icon of the icon font.
class IconTile : public QWidget {
    Q_OBJECT
public:
    IconTile(const char* icon, int side, qreal radius, int iconSize, QWidget* parent = nullptr);
    void setIcon(const char* icon);
    // A new side, corner radius and glyph size (a logo that follows its layout's size).
    void setShape(int side, qreal radius, int iconSize);
    void setIconColor(const QColor& color);
    void setFill(const QColor& fill);
    // A diagonal gradient fill from the top-left to the bottom-right colour.
    void setGradient(const QColor& topLeft, const QColor& bottomRight);
    void setBorder(const QColor& color, qreal width);
    // The glyph in the tone's text colour on a wash of the tone at
    // `fillOpacity`, in the current theme and again at each switch.
    void setTone(StatusTone tone, qreal fillOpacity);
    QColor iconColor() const { return iconColor_; }
    QColor fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString glyph_;
    qreal radius_;
    int iconSize_;
    QColor iconColor_, fill_, gradientEnd_, border_;
    qreal borderWidth_ = 0;
    QMetaObject::Connection themeFollow_;
};

// A metric card: an accent icon tile, then the title, the value (shrunk to
// fit one line) and an optional subtitle.
class KpiCard : public AppCard {
    Q_OBJECT
public:
    KpiCard(const QString& title, const QString& value, const char* icon, const QString& subtitle = {},
            const QColor& accent = {}, QWidget* parent = nullptr);

    void setValue(const QString& value);
    void setSubtitle(const QString& subtitle);
    QString value() const;
    bool hasSubtitleLine() const;
    // The accent in use: the given one, or the theme's primary colour.
    QColor accent() const;

protected:
    void followTheme() override;

private:
    void applyColors();

    QColor accent_;
    IconTile* tile_;
    ElidedLabel* title_;
    FitTextLabel* value_;
    ElidedLabel* subtitle_;
    QWidget* subtitleGap_;
};

}  // namespace qpos
