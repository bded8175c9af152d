/*
 * Draws the promotion slideshow's current state: a picture, a video or a text panel.
 * PromotionSlideshow decides what is on, and its changed signal leads to update_(), which shows or
 * hides the video widget and asks for a repaint. panelText() links the two ways of drawing: an
 * empty text means that media is shown, any other text is painted on the panel. Pictures pass
 * through a cache of one image.
 */
#include "presentation/screens/kitchen/promotion_slideshow_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVideoWidget>
#include <algorithm>

#include "platform/widgets/qt_video_player.h"
#include "utils/app_theme.h"
#include "widgets/icons.h"
#include "widgets/theme_context.h"

namespace qpos {

PromotionSlideshowView::PromotionSlideshowView(Dependencies deps, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("promotionSlideshow"));
    video_ = new QVideoWidget(this);
    video_->setObjectName(QStringLiteral("promotionVideo"));
    video_->hide();
    // A caller can supply its own player factory; otherwise QtVideoPlayer is used.
    auto make = deps.makePlayer ? std::move(deps.makePlayer) : std::function<std::unique_ptr<VideoPlayer>()>([] {
        return std::unique_ptr<VideoPlayer>(new QtVideoPlayer());
    });
    QVideoWidget* output = video_;
    PromotionSlideshow::Dependencies sd;
    sd.timer = std::move(deps.timer);
    sd.fileExists = std::move(deps.fileExists);
    // Wraps the factory so that each player it makes draws into the same video widget. A factory
    // may return null, which is passed on to the slideshow.
    sd.makePlayer = [make, output]() -> std::unique_ptr<VideoPlayer> {
        std::unique_ptr<VideoPlayer> player = make();
        if (player) player->setOutput(output);
        return player;
    };
    slideshow_ = std::make_unique<PromotionSlideshow>(std::move(sd));
    connect(slideshow_.get(), &PromotionSlideshow::changed, this, &PromotionSlideshowView::update_);
    update_();
}

// Players draw into video_, a child that the base class deletes later, so the slideshow is ended
// first, while that output still exists.
PromotionSlideshowView::~PromotionSlideshowView() { slideshow_.reset(); }

void PromotionSlideshowView::setInputs(const QList<OrderDisplayMediaItem>& items, const QString& fitMode,
                                       const QString& fallbackMessage) {
    // Fit mode and message are stored before setItems(), so an update_() set off by it already
    // sees the new values. The call at the end covers a change of only these two.
    fitMode_ = fitMode;
    fallback_ = fallbackMessage;
    slideshow_->setItems(items);
    update_();
}

QString PromotionSlideshowView::panelText() const {
    switch (slideshow_->shows()) {
    case PromotionSlideshow::Shows::fallback: return PromotionSlideshow::fallbackText(fallback_);
    case PromotionSlideshow::Shows::video:
        return slideshow_->videoReady() ? QString() : QStringLiteral("Loading promotion...");
    case PromotionSlideshow::Shows::picture: {
        const OrderDisplayMediaItem* item = slideshow_->current();
        // The cast is needed because picture() fills the cache; a file that cannot be loaded gives
        // the fallback text here.
        auto* self = const_cast<PromotionSlideshowView*>(this);
        return item && self->picture(item->filePath) ? QString() : PromotionSlideshow::fallbackText(fallback_);
    }
    }
    return {};
}

// Loads a file only when the path differs from the last one. A failed load is kept as well, as a
// null image, so repaints do not read the disk again. The returned pointer holds until a call with
// another path.
const QImage* PromotionSlideshowView::picture(const QString& path) {
    if (path != cachedPath_) {
        cachedPath_ = path;
        QString local = path.trimmed();
        if (local.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) local = QUrl(local).toLocalFile();
        cachedImage_ = QImage(local);
    }
    return cachedImage_.isNull() ? nullptr : &cachedImage_;
}

// Until the video is ready its widget stays hidden, because it would cover the loading text
// painted beneath it.
void PromotionSlideshowView::update_() {
    const bool playing = slideshow_->shows() == PromotionSlideshow::Shows::video && slideshow_->videoReady();
    video_->setVisible(playing);
    if (playing) {
        video_->setGeometry(rect());
        // "cover" fills the area and crops, "fill" stretches, and any other value fits the whole
        // frame inside; paintEvent() treats pictures by the same rule.
        video_->setAspectRatioMode(fitMode_ == QLatin1String("cover")  ? Qt::KeepAspectRatioByExpanding
                                   : fitMode_ == QLatin1String("fill") ? Qt::IgnoreAspectRatio
                                                                       : Qt::KeepAspectRatio);
    }
    setProperty("panelText", panelText());
    update();
}

void PromotionSlideshowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    video_->setGeometry(rect());
}

void PromotionSlideshowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const ColorTokens& t = currentTokens();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 20, 20);
    p.setClipPath(clip);
    p.fillRect(rect(), t.surface);
    const QString text = panelText();
    const OrderDisplayMediaItem* item = slideshow_->current();
    if (text.isEmpty() && item && slideshow_->shows() == PromotionSlideshow::Shows::picture) {
        if (const QImage* image = picture(item->filePath)) {
            const QSize area = size();
            QRect target;
            if (fitMode_ == QLatin1String("fill")) {
                target = rect();
            } else {
                // A picture of 1000 by 500 in an area of 400 by 400 becomes 800 by 400 at x = -200
                // with "cover", where the clip cuts the sides, and otherwise 400 by 200 at y =
                // 100.
                const QSize scaled = image->size().scaled(
                    area, fitMode_ == QLatin1String("cover") ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
                target =
                    QRect(QPoint((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2), scaled);
            }
            p.drawImage(target, *image);
            return;
        }
    }
    if (text.isEmpty()) return;  // the video widget draws the picture
    p.fillRect(rect(), surfaceContainerHighest(t));
    // Sizes follow the height within limits. At 300 the icon is 60 and the text 21 pixels; at 600
    // the limits of 96 and 40 apply.
    const int iconPx = std::clamp(height() / 5, 36, 96);
    const int iconH = iconPx + 16;
    QFont big = font();
    big.setPixelSize(std::clamp(height() / 14, 18, 40));
    big.setBold(true);
    // The text starts at half the height and the icon's box ends there, so the two meet at the
    // middle without overlapping.
    const QRect textRect = rect().adjusted(24, height() / 2, -24, -24);
    p.setPen(t.primary);
    p.setFont(iconFont(iconPx));
    p.drawText(QRect(0, height() / 2 - iconH, width(), iconH), Qt::AlignHCenter | Qt::AlignBottom,
               iconText("presentation-play"));
    p.setPen(t.onSurface);
    p.setFont(big);
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

}  // namespace qpos
