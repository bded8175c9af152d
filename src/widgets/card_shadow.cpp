/*
 * Paints a blurred shadow through a sibling widget kept just behind the target. CardShadow is a
 * child of the target and filters its events; sync() turns each relevant change into the
 * underlay's shape, geometry and stacking. The underlay fetches its image only when painted,
 * through cachedShadow(), which calls CardShadow::render() on a miss. The image is made at a
 * quarter of the size and stretched over shadowRect(), so render() and shadowRect() have to use
 * the same extent.
 */
#include "widgets/card_shadow.h"

#include <QEvent>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "widgets/raster_target.h"

namespace qpos {

namespace {

// The Gaussian spread of a blur radius, as Material shadows define it.
qreal sigmaFor(qreal blur) { return blur > 0 ? blur * 0.57735 + 0.5 : 0; }

// How far the blur reaches past the box on each side, in full-size pixels. A blur of 10 gives a
// sigma of 6.27 and 2.5 * 6.27 = 15.7, rounded up to 16; a blur of 0 gives 0.
int extentFor(const ShadowStyle& s) { return int(std::ceil(2.5 * sigmaFor(s.blur))); }

// The shadow is drawn at a quarter of its size; the blur hides the scaling.
constexpr qreal kScale = 0.25;

// One box-blur pass along rows (stride 1) or columns (stride width).
void boxPass(std::vector<int>& a, std::vector<int>& tmp, int width, int height, int radius, bool horizontal) {
    // One loop serves both directions: step is the distance in the array between neighbours on a
    // line, 1 along a row and the width down a column.
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int step = horizontal ? 1 : width;
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        const int base = horizontal ? line * width : line;
        int sum = 0;
        // The window around the first pixel. Places off the line count as transparent but still
        // count in the divisor, so the shadow fades at the edges.
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? a[base + i * step] : 0;
        for (int i = 0; i < length; ++i) {
            // Written to tmp, because the old values in a are still to be subtracted as the window
            // slides.
            tmp[base + i * step] = sum / window;
            // Slides the window by one, so the cost does not grow with the radius. With radius 1,
            // after pixel 3 the sum drops pixel 2 and takes in pixel 5, which leaves 3 to 5 for
            // pixel 4.
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0) sum -= a[base + out * step];
            if (in < length) sum += a[base + in * step];
        }
    }
    // Hands the result back in a without copying. The next pass overwrites tmp in full, so its old
    // content does not matter, but both must have the same size.
    a.swap(tmp);
}

// The shadow images made so far, by shape: cards of one size (a board's
// columns, a page's section cards, the same page opened again) blur once.
QImage cachedShadow(const QSize& size, qreal radius, const ShadowStyle& shadow) {
    // Holds each input of render(); a new input that changes the image has to be added here, to
    // the comparison and to the hash.
    struct Key {
        QSize size;
        qreal radius;
        QRgb color;
        QPointF offset;
        qreal blur;
        bool operator==(const Key& o) const {
            return size == o.size && radius == o.radius && color == o.color && offset == o.offset && blur == o.blur;
        }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return qHashMulti(0, k.size.width(), k.size.height(), k.radius, k.color, k.offset.x(), k.offset.y(),
                              k.blur);
        }
    };
    static std::unordered_map<Key, QImage, KeyHash> images;
    // Sizes come and go with window sizes: the cache starts over past a bound.
    constexpr size_t kMaxImages = 96;
    const Key key{size, radius, shadow.color.rgba(), shadow.offset, shadow.blur};
    if (auto it = images.find(key); it != images.end()) return it->second;
    // Underlays that already took an image keep it: QImage shares its pixels by reference count,
    // and clearing drops only the cache's share.
    if (images.size() >= kMaxImages) images.clear();
    QImage image = CardShadow::render(size, radius, shadow);
    images.emplace(key, image);
    return image;
}

class ShadowUnderlay : public QWidget {
public:
    ShadowUnderlay(QWidget* target, QWidget* parent) : QWidget(parent), target_(target) {
        setObjectName(QStringLiteral("cardShadow"));
        // The underlay reaches past the card, so clicks there must go to whatever lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    void setShape(const QSize& cardSize, qreal radius, const ShadowStyle& shadow) {
        // sync() comes here on a plain move too; an unchanged shape keeps its image and needs no
        // new one.
        if (cardSize == cardSize_ && radius == radius_ && shadow.color == shadow_.color &&
            shadow.offset == shadow_.offset && shadow.blur == shadow_.blur)
            return;
        cardSize_ = cardSize;
        radius_ = radius;
        shadow_ = shadow;
        // Only dropped here and made at the next paint, so several size changes between two paints
        // cost one image.
        image_ = QImage();
        update();
    }

    // Where the card hides the shadow, in the underlay's coordinates.
    void setCovered(const std::array<QRect, 2>& areas) { covered_ = areas; }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (cardSize_.isEmpty()) return;
        // Under the card's opaque fill nothing of the shadow shows, unless
        // the card itself is drawn translucent.
        if (target_ && !target_->graphicsEffect() && liesWithin(event->region(), covered_.data(), int(covered_.size())))
            return;
        if (image_.isNull()) image_ = cachedShadow(cardSize_, radius_, shadow_);
        QPainter p(this);
        // The small image is enlarged about four times; without smoothing its pixels would show as
        // blocks.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), image_);
    }

private:
    // The underlay belongs to the target's parent and is deleted with a delay, so it can outlive
    // the target.
    QPointer<QWidget> target_;
    QSize cardSize_;
    qreal radius_ = 0;
    ShadowStyle shadow_;
    QImage image_;
    std::array<QRect, 2> covered_{};
};

}  // namespace

// Searches direct children only, so the shadow of a card nested inside the target is not taken for
// its own.
CardShadow* CardShadow::of(QWidget* target) {
    if (auto* existing = target->findChild<CardShadow*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new CardShadow(target);
}

void CardShadow::remove(QWidget* target) {
    delete target->findChild<CardShadow*>(QString(), Qt::FindDirectChildrenOnly);
}

CardShadow::CardShadow(QWidget* target) : QObject(target), target_(target) { target_->installEventFilter(this); }

CardShadow::~CardShadow() {
    // The target is also the QObject parent, so it still exists here even when its own destructor
    // brought this about.
    target_->removeEventFilter(this);
    // Later, not now: a shadow removed on a theme switch goes while the
    // application is still walking its widgets to restyle them.
    if (QWidget* underlay = underlay_.data()) {
        underlay->hide();
        underlay->deleteLater();
    }
}

QWidget* CardShadow::underlay() const { return underlay_.data(); }

void CardShadow::setShadow(const ShadowStyle& shadow, qreal radius) {
    shadow_ = shadow;
    radius_ = radius;
    sync();
}

void CardShadow::setCovered(const std::array<QRect, 2>& areas) {
    if (areas == covered_) return;
    covered_ = areas;
    sync();
}

// Offset first, then grown by the extent. A box of 100 by 50 with offset (0, 4) and blur 10 gives
// a top left of (-16, -12) and a size of 132 by 82.
QRect CardShadow::shadowRect(const QSize& size, const ShadowStyle& shadow) {
    const int e = extentFor(shadow);
    const QPoint offset = shadow.offset.toPoint();
    return QRect(QPoint(0, 0), size).translated(offset).adjusted(-e, -e, e, e);
}

QImage CardShadow::render(const QSize& size, qreal radius, const ShadowStyle& shadow) {
    const QRect full = shadowRect(size, shadow);
    // A rectangle of 132 by 82 becomes 33 by 21. The lower bound of 1 keeps the image valid for an
    // empty size.
    const int w = qMax(1, int(std::ceil(full.width() * kScale)));
    const int h = qMax(1, int(std::ceil(full.height() * kScale)));
    QImage mask(w, h, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The box starts one extent in from the edge to leave room for the blur. The offset plays
        // no part here, since it moves the rectangle and not the picture.
        const qreal e = extentFor(shadow) * kScale;
        p.drawRoundedRect(QRectF(e, e, size.width() * kScale, size.height() * kScale), radius * kScale,
                          radius * kScale);
    }
    // The colour is the same everywhere, so blurring the coverage alone is enough.
    std::vector<int> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[size_t(y) * w + x] = qAlpha(line[x]);
    }
    // Three box passes each way approximate the Gaussian blur.
    const qreal sigma = sigmaFor(shadow.blur) * kScale;
    // Picks the box width whose three passes have about the variance of the Gaussian. A blur of 10
    // gives a scaled sigma of 1.57 and a radius of 1, a window of 3 pixels. A radius of 0 skips
    // the blur and leaves a sharp shape.
    const int boxRadius = sigma > 0 ? int(std::round((std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) - 1.0) / 2.0)) : 0;
    if (boxRadius > 0) {
        std::vector<int> tmp(alpha.size());
        for (int pass = 0; pass < 3; ++pass) {
            boxPass(alpha, tmp, w, h, boxRadius, true);
            boxPass(alpha, tmp, w, h, boxRadius, false);
        }
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const QRgb c = shadow.color.rgba();
    const int red = qRed(c), green = qGreen(c), blue = qBlue(c), alphaOf = qAlpha(c);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Scales the coverage by the colour's own opacity: full coverage of 255 with a colour
            // alpha of 51 gives 51.
            const int a = alpha[size_t(y) * w + x] * alphaOf / 255;
            line[x] = qPremultiply(qRgba(red, green, blue, a));
        }
    }
    return out;
}

// Brings the underlay in line with the target as it is now. The setters and the event filter all
// end here, so it has to bear being repeated.
void CardShadow::sync() {
    QWidget* parent = target_->parentWidget();
    // isHidden() is false for a target whose page is merely not shown yet, so its underlay is
    // prepared and appears with the page. A window has no sibling to sit behind it.
    const bool wanted = parent && shadow_.color.alpha() > 0 && !target_->isHidden() && !target_->isWindow();
    if (!wanted) {
        if (underlay_) underlay_->hide();
        return;
    }
    // Stacking works only between siblings, so the underlay follows the target to a new parent.
    // setParent() hides a widget; the show() at the end brings it back.
    if (!underlay_)
        underlay_ = new ShadowUnderlay(target_, parent);
    else if (underlay_->parentWidget() != parent)
        underlay_->setParent(parent);
    auto* underlay = static_cast<ShadowUnderlay*>(underlay_.data());
    underlay->setShape(target_->size(), radius_, shadow_);
    const QRect area = shadowRect(target_->size(), shadow_);
    // From the card's coordinates to the underlay's: with the area's top left at (-16, -12), the
    // card's corner (0, 0) becomes (16, 12).
    underlay->setCovered({covered_[0].translated(-area.topLeft()), covered_[1].translated(-area.topLeft())});
    underlay_->setGeometry(area.translated(target_->pos()));
    // Repeated each time, because raising the target or giving it a new parent changes the order.
    underlay_->stackUnder(target_);
    underlay_->show();
}

bool CardShadow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        // Only the target is watched, so the moves and restacking that sync() does to the underlay
        // do not call it again.
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange: sync(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace qpos
