#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "viewmodels/promotion_slideshow.h"

class QVideoWidget;

namespace qpos {

// The promotion area of the order display over a PromotionSlideshow: the
// current picture fitted by the fit mode ("cover" crops, "fill" stretches,
// anything else shows it whole), the playing video, or the fallback panel
// (a slideshow icon above the message, "Welcome to Quorvel POS" when the
// message is blank; "Loading promotion..." while a video starts). Named
// "promotionSlideshow"; the shown text is its "panelText" property.
class PromotionSlideshowView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // Default: a QtSlideTimer, a QtVideoPlayer, local files only.
        std::unique_ptr<SlideTimer> timer;
        std::function<std::unique_ptr<VideoPlayer>()> makePlayer;
        std::function<bool(const QString&)> fileExists;
    };
    explicit PromotionSlideshowView(Dependencies deps, QWidget* parent = nullptr);
    ~PromotionSlideshowView() override;

    // New inputs; the slideshow restarts only when the items' signature changed.
    void setInputs(const QList<OrderDisplayMediaItem>& items, const QString& fitMode, const QString& fallbackMessage);
    PromotionSlideshow& slideshow() { return *slideshow_; }
    // The panel text shown now ("" while a picture or a playing video shows).
    QString panelText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void update_();
    const QImage* picture(const QString& path);

    std::unique_ptr<PromotionSlideshow> slideshow_;
    QVideoWidget* video_ = nullptr;
    QString fitMode_ = QStringLiteral("contain");
    QString fallback_;
    QString cachedPath_;
    QImage cachedImage_;
};

}  // namespace qpos
