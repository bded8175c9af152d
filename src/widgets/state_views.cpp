#include "widgets/state_views.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "widgets/app_card.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

EmptyState::EmptyState(const QString& title, const QString& message, const char* icon, QAbstractButton* action,
                       QWidget* parent)
    : QWidget(parent), dark_(isDarkTheme()), action_(action) {
    setObjectName(QStringLiteral("emptyState"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which centres the content
    // vertically.
    outer->addStretch(1);
    tile_ = new IconTile(icon ? icon : "inbox", 66, 20, 32, this);
    tile_->setObjectName(QStringLiteral("emptyStateIcon"));
    outer->addWidget(tile_, 0, Qt::AlignHCenter);
    outer->addSpacing(12);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("emptyStateTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    outer->addWidget(title_);
    outer->addSpacing(8);
    message_ = new QLabel(message, this);
    message_->setObjectName(QStringLiteral("emptyStateMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    outer->addWidget(message_);
    if (action_) {
        action_->setParent(this);
        // A name the caller has already given is kept, so lookups by that name still work.
        if (action_->objectName().isEmpty()) action_->setObjectName(QStringLiteral("emptyStateAction"));
        action_->setMinimumHeight(44);
        outer->addSpacing(16);
        outer->addWidget(action_, 0, Qt::AlignHCenter);
    }
    outer->addStretch(1);
    applyColors();
    onThemeChanged(this, [this](bool dark) {
        dark_ = dark;
        applyColors();
    });
}

void EmptyState::applyColors() {
    const ColorTokens& t = AppTheme::tokens(dark_);
    tile_->setBorder(cardOutline(t), 1);
    // The same tile lives through theme switches, so each branch sets the background, the icon
    // colour and the shadow; the dark one has to take away a shadow left from the light theme.
    if (dark_) {
        tile_->setFill(t.surface);
        tile_->setIconColor(t.secondary);
        removeShadow(tile_);
    } else {
        tile_->setGradient(t.selectedFill, t.secondaryContainer);
        tile_->setIconColor(t.primary);
        applyShadow(tile_, AppShadows::small(false), 20);
    }
    setTextStyle(title_, TextStyle::titleMedium, 900);
    setTextStyle(message_, TextStyle::bodyMedium, 400, TextTone::muted);
}


CircularProgress::CircularProgress(int diameter, QWidget* parent)
    : QWidget(parent), spin_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("circularProgress"));
    setFixedSize(diameter, diameter);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(1400);
    // -1 loops until stop() is called.
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toReal();
        update();
    });
}

bool CircularProgress::isSpinning() const { return spin_->state() == QAbstractAnimation::Running; }

void CircularProgress::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    spin_->start();
}

void CircularProgress::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    spin_->stop();
}

void CircularProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A tenth of the width but at least 3: a diameter of 36 gives 3.6, and below 30 the minimum
    // applies.
    const qreal stroke = qMax(3.0, width() / 10.0);
    // The pen is centred on the arc, so the rectangle shrinks by half the stroke on each side;
    // otherwise the outer half would be cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QPen pen(currentTokens().progress, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The arc grows and shrinks while it turns.
    const qreal phase = angle_ / 360.0;
    // The span is 60 degrees at phase 0, 260 at 0.5 and 60 again at 1, so its length does not jump
    // when the animation wraps.
    const qreal span = 60 + 200 * (phase < 0.5 ? phase * 2 : (1 - phase) * 2);
    // drawArc() counts in sixteenths of a degree, counterclockwise when positive, so the negative
    // start turns clockwise. It makes two full turns per loop, which also keeps the wrap from 360
    // to 0 unseen. At angle 90 the start is -180 degrees (-2880) and the span 160 degrees (2560).
    p.drawArc(r, int(-angle_ * 2 * 16), int(span * 16));
}

LoadingView::LoadingView(const QString& message, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loadingView"));
    auto* v = new QVBoxLayout(this);
    v->setSpacing(0);
    v->addStretch(1);
    indicator_ = new CircularProgress(36, this);
    v->addWidget(indicator_, 0, Qt::AlignHCenter);
    v->addSpacing(12);
    message_ = new QLabel(message, this);
    message_->setObjectName(QStringLiteral("loadingMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    v->addWidget(message_);
    v->addStretch(1);
}

LoadingSkeleton::LoadingSkeleton(int width, int height, QWidget* parent, qreal radius)
    : QWidget(parent), radius_(radius) {
    setObjectName(QStringLiteral("loadingSkeleton"));
    // The height stays fixed while the layout decides the width.
    if (width == kUnbounded) {
        setMinimumWidth(0);
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedSize(width, height);
    }
}

bool LoadingSkeleton::isAnimating() const {
    return clockAnimation_ && clockAnimation_->state() == QAbstractAnimation::Running;
}

// While hidden there is no clock to ask, so the constant is given.
int LoadingSkeleton::periodMs() const { return clockAnimation_ ? clockAnimation_->duration() : kPeriodMs; }

QColor LoadingSkeleton::baseColor(const ColorTokens& t) {
    return t.skeletonBase;
}

QColor LoadingSkeleton::highlightColor(const ColorTokens& t) {
    return t.skeletonShine;
}

// The gradient is as wide as the block and slides with the band's centre. For a block from x 0 to
// 100, t = 0.5 puts it at 0 to 100 with the peak at 50, and t = 0 puts it at -60 to 40 with the
// peak at -10, left of the block. The band fades to the base colour 20 to either side of the peak.
QLinearGradient LoadingSkeleton::shimmerGradient(const QRectF& rect, qreal t, const ColorTokens& tokens) {
    const qreal c = bandCentre(t);
    const qreal half = rect.width() / 2;
    const qreal midY = rect.center().y();
    // Turns an alignment into x: -1 is the left edge, 0 the centre and 1 the right edge.
    auto toX = [&](qreal alignment) { return rect.center().x() + alignment * half; };
    QLinearGradient g(QPointF(toX(c - 1), midY), QPointF(toX(c + 1), midY));
    const QColor base = baseColor(tokens);
    g.setColorAt(0.3, base);
    g.setColorAt(0.5, highlightColor(tokens));
    g.setColorAt(0.7, base);
    // Pad carries the end colours, both the base colour, over the part of the block the gradient
    // does not reach.
    g.setSpread(QGradient::PadSpread);
    return g;
}

void LoadingSkeleton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A Show without a Hide before it finds the clock in place, so no second one is created.
    if (!clockAnimation_) {
        clockAnimation_ = new QVariantAnimation(this);
        clockAnimation_->setStartValue(0.0);
        clockAnimation_->setEndValue(1.0);
        clockAnimation_->setDuration(kPeriodMs);
        clockAnimation_->setLoopCount(-1);  // restarts at 0, never runs backwards
        connect(clockAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            clock_ = v.toReal();
            update();  // only this block repaints
        });
    }
    clockAnimation_->start();
}

void LoadingSkeleton::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (clockAnimation_) {
        clockAnimation_->stop();
        clockAnimation_->deleteLater();
        // deleteLater() acts only when control is back in the event loop, so the pointer is
        // cleared now; a Show before then creates a new clock instead of starting the one about to
        // go.
        clockAnimation_ = nullptr;
    }
}

void LoadingSkeleton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius_, radius_);
    // The fill below is a plain rectangle; the clip gives it the rounded corners.
    p.setClipPath(clip);
    // The colours are looked up at each paint, so a repaint after a theme change uses the new
    // ones.
    p.fillRect(rect(), shimmerGradient(QRectF(rect()), clock_, currentTokens()));
}

}  // namespace qpos
