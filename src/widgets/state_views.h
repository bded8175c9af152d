#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QVariantAnimation;

namespace qpos {

class IconTile;
struct ColorTokens;

// The centred placeholder of a list with nothing to show: an icon tile, a
// title, a message and an optional action button.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    // `action` (optional) is taken over; it is at least 44 high.
    EmptyState(const QString& title, const QString& message, const char* icon = "inbox",
               QAbstractButton* action = nullptr, QWidget* parent = nullptr);

    QAbstractButton* action() const { return action_; }
    IconTile* iconTile() const { return tile_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }

private:
    void applyColors();
    bool dark_;
    IconTile* tile_;
    QLabel* title_;
    QLabel* message_;
    QAbstractButton* action_;
};

// An indeterminate circular progress indicator.
class CircularProgress : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgress(int diameter = 36, QWidget* parent = nullptr);
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* spin_;
    qreal angle_ = 0;
};

// A centred progress indicator over a message ("Loading..." or more specific).
class LoadingView : public QWidget {
    Q_OBJECT
public:
    explicit LoadingView(const QString& message = QStringLiteral("Loading..."), QWidget* parent = nullptr);
    QLabel* messageLabel() const { return message_; }
    CircularProgress* indicator() const { return indicator_; }

private:
    CircularProgress* indicator_;
    QLabel* message_;
};

// A placeholder block of a given size (corner radius 8 unless given) with a
// bright band sweeping across it once every 1300 ms while it is shown. A
// width of -1 fills the width the parent offers.
class LoadingSkeleton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1300;
    static constexpr int kUnbounded = -1;

    LoadingSkeleton(int width, int height, QWidget* parent = nullptr, qreal radius = 8);

    // The animation clock exists only while the skeleton is shown.
    bool isAnimating() const;
    int periodMs() const;
    qreal clock() const { return clock_; }

    // The centre of the bright band for clock value t, in alignment
    // coordinates (-1 left edge, +1 right edge).
    static qreal bandCentre(qreal t) { return t * 2.4 - 1.2; }
    static QColor baseColor(const ColorTokens& tokens);
    static QColor highlightColor(const ColorTokens& tokens);
    // The horizontal gradient of the block `rect` at clock value t.
    static QLinearGradient shimmerGradient(const QRectF& rect, qreal t, const ColorTokens& tokens);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* clockAnimation_ = nullptr;
    qreal clock_ = 0;
    qreal radius_;
};

}  // namespace qpos
