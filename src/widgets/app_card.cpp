/*
 * Draws the app's cards and icon tiles, and blends a card's look from one decoration to the next.
 * A change of selection or theme reaches refreshDecoration, which asks the virtual
 * currentDecoration for the goal and either applies it at once or lets the animation blend from_
 * into target_. Both ways end in applyDecoration, which stores the result in shown_; painting and
 * the shadow's covered area read shown_, while decoration() reports target_. KpiCard builds on
 * AppCard by filling its layout and recolouring its parts before it passes a theme switch up.
 */
#include "widgets/app_card.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "widgets/card_shadow.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/raster_target.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

// An invalid colour means "no colour" and cannot be mixed, so the valid one is used for the whole
// blend instead of a fade. Otherwise each channel moves on its own, alpha included: 0.2 to 0.6 at
// t = 0.5 gives 0.4.
QColor lerpColor(const QColor& a, const QColor& b, qreal t) {
    if (!a.isValid()) return b;
    if (!b.isValid()) return a;
    auto mix = [t](qreal x, qreal y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

}  // namespace

// refreshDecoration skips its work when this says nothing changed, so a field added to the
// decoration must be compared here and blended in lerp; otherwise a change in that field alone
// would not be applied.
bool CardDecoration::operator==(const CardDecoration& o) const {
    return radius == o.radius && fill == o.fill && border == o.border && borderWidth == o.borderWidth &&
           shadow.color == o.shadow.color && shadow.offset == o.shadow.offset && shadow.blur == o.shadow.blur;
}

CardDecoration CardDecoration::lerp(const CardDecoration& a, const CardDecoration& b, qreal t) {
    CardDecoration d;
    d.radius = a.radius + (b.radius - a.radius) * t;
    d.fill = lerpColor(a.fill, b.fill, t);
    d.border = lerpColor(a.border, b.border, t);
    d.borderWidth = a.borderWidth + (b.borderWidth - a.borderWidth) * t;
    d.shadow.color = lerpColor(a.shadow.color, b.shadow.color, t);
    d.shadow.offset = a.shadow.offset + (b.shadow.offset - a.shadow.offset) * t;
    d.shadow.blur = a.shadow.blur + (b.shadow.blur - a.shadow.blur) * t;
    return d;
}

// The radius and the shadow do not depend on `selected`, so selecting a card moves only its fill,
// border colour and border width.
CardDecoration AppCardStyle::surface(const ColorTokens& t, bool selected) {
    CardDecoration d;
    d.radius = 16;
    d.fill = selected ? t.selectedFill : t.surface;
    d.border = selected ? t.primary : cardOutline(t);
    d.borderWidth = selected ? 1.4 : 1.0;
    d.shadow = t.dark ? AppShadows::card(true) : AppColors::softShadow();
    return d;
}

CardDecoration AppCardStyle::surface(const QWidget*, bool selected) { return surface(currentTokens(), selected); }

// A pen is centred on its path, so the path is drawn in by half the border to keep the stroke
// inside `rect`. With a border of 1.4 the inset is 0.7 and the path's radius 15.3, which puts the
// border's outer edge back on radius 16.
void AppCardStyle::paint(QPainter& p, const QRectF& rect, const CardDecoration& d) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal half = d.borderWidth / 2;
    const QRectF r = rect.adjusted(half, half, -half, -half);
    p.setPen(d.borderWidth > 0 && d.border.isValid() ? QPen(d.border, d.borderWidth) : QPen(Qt::NoPen));
    p.setBrush(d.fill);
    p.drawRoundedRect(r, qMax<qreal>(0, d.radius - half), qMax<qreal>(0, d.radius - half));
    p.restore();
}

std::array<QRect, 2> AppCardStyle::plainFill(const QRect& rect, const CardDecoration& d) {
    if (!d.fill.isValid() || d.fill.alpha() != 255) return {};
    // The border and its antialiased pixel; the corners' arcs with the border
    // along them, from the edges in.
    const qreal half = d.borderWidth / 2;
    // Radius 16 and border 1 give edge 2 and corner 18, so a card of 200 by 100 has a band across
    // of 196 by 64 and a band down of 164 by 96. A card less than 36 high has no room for the band
    // across.
    const int edge = int(std::ceil(d.borderWidth)) + 1;
    const int corner = int(std::ceil(qMax(half, d.radius) + half)) + 1;
    return {rect.adjusted(edge, corner, -edge, -corner), rect.adjusted(corner, edge, -corner, -edge)};
}

// The constructor applies no decoration, as a virtual call from here would not reach a subclass's
// currentDecoration; AppCard makes the first refresh in its own constructor.
SurfaceFrame::SurfaceFrame(QWidget* parent)
    : QWidget(parent), dark_(isDarkTheme()), animation_(new QVariantAnimation(this)) {
    animation_->setDuration(kDecorationAnimationMs);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    // The animation only runs from 0 to 1; the two ends are read from from_ and target_ at every
    // step, so a new goal needs no change to the animation's own values.
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { applyDecoration(CardDecoration::lerp(from_, target_, v.toReal())); });
    onThemeChanged(this, [this](bool dark) {
        dark_ = dark;
        followTheme();
    });
}

void SurfaceFrame::followTheme() { refreshDecoration(); }

void SurfaceFrame::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    refreshDecoration();
}

CardDecoration SurfaceFrame::currentDecoration() const {
    return AppCardStyle::surface(AppTheme::tokens(dark_), selected_);
}

void SurfaceFrame::refreshDecoration() {
    const CardDecoration next = currentDecoration();
    // The comparison is with target_, not shown_, so a repeated call during a blend leaves it
    // running instead of starting it over.
    if (initialised_ && next == target_) return;
    target_ = next;
    // The first look, and a change nobody can see, is set at once. A blend still running is
    // stopped first, or its next step would overwrite the finished look.
    if (!initialised_ || !isVisible()) {
        initialised_ = true;
        animation_->stop();
        applyDecoration(next);
        return;
    }
    // The blend starts from what is on screen, so a change of mind half way does not jump: a
    // border at 1.2 on its way to 1.4 goes back from 1.2 to 1.0. The stop is needed because
    // start() does nothing on an animation that is already running.
    from_ = shown_;
    animation_->stop();
    animation_->start();
}

// shown_ has to be set before coverShadow, which works out the covered area from it.
void SurfaceFrame::applyDecoration(const CardDecoration& d) {
    shown_ = d;
    applyShadow(this, d.shadow, d.radius);
    coverShadow();
    update();
}

// Only a direct child counts, so the shadow of a card nested deeper is not mistaken for this
// frame's own. Without a shadow there is nothing to tell.
void SurfaceFrame::coverShadow() {
    if (auto* shadow = findChild<CardShadow*>(QString(), Qt::FindDirectChildrenOnly))
        shadow->setCovered(AppCardStyle::plainFill(rect(), shown_));
}

void SurfaceFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    coverShadow();
}

void SurfaceFrame::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // A repaint inside the fill alone (a line of text changing on the card)
    // is filled: the rounded shape drawn again would paint the same pixels
    // there, on the raster images whose fills and shapes meet exactly.
    const std::array<QRect, 2> plain = AppCardStyle::plainFill(rect(), shown_);
    if (rasterTarget(p) && liesWithin(event->region(), plain.data(), int(plain.size()))) {
        for (const QRect& r : event->region()) p.fillRect(r, shown_.fill);
        return;
    }
    AppCardStyle::paint(p, rect(), shown_);
}

AppCard::AppCard(QWidget* child, QWidget* parent) : SurfaceFrame(parent), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("appCard"));
    layout_->setContentsMargins(16, 16, 16, 16);
    layout_->setSpacing(0);
    if (child) setChild(child);
    // From this constructor the virtual call reaches no further than AppCard, so a subclass with
    // its own currentDecoration must refresh again in its own constructor.
    refreshDecoration();
}

// The old child is deleted only once control is back in the event loop, so it may itself have set
// off the change. Null leaves the card empty. Widgets added through contentLayout() are not
// tracked here and stay.
void AppCard::setChild(QWidget* child) {
    if (child_) {
        layout_->removeWidget(child_);
        child_->deleteLater();
    }
    child_ = child;
    if (child_) layout_->addWidget(child_);
}

IconTile::IconTile(const char* icon, int side, qreal radius, int iconSize, QWidget* parent)
    : QWidget(parent), glyph_(iconText(icon)), radius_(radius), iconSize_(iconSize) {
    setFixedSize(side, side);
}

void IconTile::setIcon(const char* icon) {
    glyph_ = iconText(icon);
    update();
}

void IconTile::setShape(int side, qreal radius, int iconSize) {
    radius_ = radius;
    iconSize_ = iconSize;
    setFixedSize(side, side);
    update();
}

void IconTile::setIconColor(const QColor& color) {
    iconColor_ = color;
    update();
}

void IconTile::setFill(const QColor& fill) {
    fill_ = fill;
    // paintEvent draws a gradient whenever the end colour is valid, so a plain fill has to clear
    // it.
    gradientEnd_ = QColor();
    update();
}

void IconTile::setGradient(const QColor& topLeft, const QColor& bottomRight) {
    fill_ = topLeft;
    gradientEnd_ = bottomRight;
    update();
}

void IconTile::setBorder(const QColor& color, qreal width) {
    border_ = color;
    borderWidth_ = width;
    update();
}

// The tone and opacity are captured by value, so the same wash can be worked out again from the
// new theme's tokens. A colour set by hand afterwards lasts only until the next theme switch.
void IconTile::setTone(StatusTone tone, qreal fillOpacity) {
    auto apply = [this, tone, fillOpacity](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        setFill(withOpacity(AppTheme::statusColor(t, tone), fillOpacity));
        setIconColor(AppTheme::statusTextColor(t, tone));
    };
    apply(isDarkTheme());
    // Without this an earlier tone would also be applied again at each switch. On the first call
    // the connection is empty and the disconnect does nothing.
    disconnect(themeFollow_);
    themeFollow_ = onThemeChanged(this, apply);
}

void IconTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal half = borderWidth_ / 2;
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    if (gradientEnd_.isValid()) {
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, fill_);
        g.setColorAt(1, gradientEnd_);
        p.setBrush(g);
    } else {
        // A brush made from an invalid colour would paint black, so a tile without a fill asks for
        // transparent.
        p.setBrush(fill_.isValid() ? fill_ : QColor(Qt::transparent));
    }
    p.setPen(borderWidth_ > 0 ? QPen(border_, borderWidth_) : QPen(Qt::NoPen));
    p.drawRoundedRect(r, radius_, radius_);
    const QFont f = iconFont(iconSize_);
    p.setFont(f);
    p.setPen(iconColor_);
    p.drawText(rect(), Qt::AlignCenter, glyph_);
}

KpiCard::KpiCard(const QString& title, const QString& value, const char* icon, const QString& subtitle,
                 const QColor& accent, QWidget* parent)
    : AppCard(nullptr, parent), accent_(accent) {
    setObjectName(QStringLiteral("kpiCard"));
    auto* row = new QWidget(this);
    row->setMinimumHeight(72);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    tile_ = new IconTile(icon, 42, 12, 21, row);
    h->addWidget(tile_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This stretch and the one at the end centre the lines of text in the row, which is at least
    // 72 high.
    column->addStretch(1);
    title_ = new ElidedLabel(title, 1, row);
    title_->setObjectName(QStringLiteral("kpiTitle"));
    column->addWidget(title_);
    column->addSpacing(4);
    value_ = new FitTextLabel(value, row);
    value_->setObjectName(QStringLiteral("kpiValue"));
    column->addWidget(value_);
    // The gap is a widget rather than layout spacing so that it can be hidden together with the
    // subtitle.
    subtitleGap_ = new QWidget(row);
    subtitleGap_->setFixedHeight(4);
    column->addWidget(subtitleGap_);
    subtitle_ = new ElidedLabel(subtitle, 1, row);
    subtitle_->setObjectName(QStringLiteral("kpiSubtitle"));
    column->addWidget(subtitle_);
    column->addStretch(1);
    h->addLayout(column, 1);

    contentLayout()->addWidget(row);
    setSubtitle(subtitle);
    applyColors();
}

void KpiCard::setValue(const QString& value) { value_->setText(value); }

QString KpiCard::value() const { return value_->text(); }

// A subtitle of spaces alone counts as none: its line and the gap above it both go, and the title
// and value centre without them.
void KpiCard::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    const bool shown = !subtitle.trimmed().isEmpty();
    subtitle_->setVisible(shown);
    subtitleGap_->setVisible(shown);
}

// isHidden() reports what setSubtitle chose even while the card itself is not on screen, where
// isVisible() would be false.
bool KpiCard::hasSubtitleLine() const { return !subtitle_->isHidden() && !subtitleGap_->isHidden(); }

// The fallback is looked up at each call, so a card without its own accent changes colour with the
// theme and one with a given accent keeps it.
QColor KpiCard::accent() const { return accent_.isValid() ? accent_ : AppTheme::tokens(dark_).primary; }

void KpiCard::applyColors() {
    const QColor a = accent();
    tile_->setFill(withOpacity(a, 0.12));
    tile_->setIconColor(a);
    setTextStyle(title_, TextStyle::bodySmall, 700, TextTone::muted);
    setTextStyle(value_, TextStyle::titleLarge, 800);
    setTextStyle(subtitle_, TextStyle::bodySmall, 400, TextTone::muted);
}

// dark_ already holds the new theme here, so accent() resolves to the new primary colour. The base
// call then moves the card's fill, border and shadow.
void KpiCard::followTheme() {
    applyColors();
    AppCard::followTheme();
}

}  // namespace qpos
