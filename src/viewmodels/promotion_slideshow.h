#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "models/order_display_media_item.h"

namespace qpos {

class VideoPlayer;

// The one-shot timer of a slideshow: QTimer in the application, a fake in
// tests. start() replaces any pending shot.
class SlideTimer {
public:
    virtual ~SlideTimer() = default;
    virtual void start(int msecs, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
};

class QtSlideTimer final : public SlideTimer {
public:
    QtSlideTimer();
    void start(int msecs, std::function<void()> fire) override;
    void cancel() override;

private:
    QTimer timer_;
    std::function<void()> fire_;
};

// The promotion slideshow of the order display: shows the items one at a
// time in order, a picture for its duration, a video by its behaviour, then
// the next, in an endless loop; without items the fallback panel.
//
// Durations are bounded to 1 to 3600 s. A video whose file is missing (a
// path that is not a local file counts as missing) or that the player cannot
// open is skipped after 2 s. "play_once_next" moves on when the video ends;
// "loop_until_duration" after its duration; "loop_continuously" never while
// it is the only item, else after its duration. Videos play muted. New items
// with another signature (id, path, active flag, order, duration, behaviour,
// title) restart at the first item. At most one timer and one player live at
// a time; an overtaken video start leaves nothing running.
class PromotionSlideshow : public QObject {
    Q_OBJECT
public:
    static constexpr int kMissingSkipMs = 2000;

    struct Dependencies {
        std::unique_ptr<SlideTimer> timer;
        std::function<std::unique_ptr<VideoPlayer>()> makePlayer;
        // Whether a path names an existing local file.
        std::function<bool(const QString& path)> fileExists;
    };
    enum class Shows { fallback, picture, video };

    explicit PromotionSlideshow(Dependencies deps, QObject* parent = nullptr);
    ~PromotionSlideshow() override;

    // New inputs; restarts at the first item only when the signature changed.
    void setItems(const QList<OrderDisplayMediaItem>& items);
    const QList<OrderDisplayMediaItem>& items() const { return items_; }
    int index() const { return index_; }
    // What the area draws now: the fallback (no items, a missing or
    // undecodable picture), the current picture, or the current video (its
    // "Loading promotion..." panel until videoReady()).
    Shows shows() const;
    const OrderDisplayMediaItem* current() const;
    VideoPlayer* player() const { return player_.get(); }
    bool videoReady() const { return videoReady_; }

    static int boundedSeconds(int seconds) { return seconds < 1 ? 1 : (seconds > 3600 ? 3600 : seconds); }
    static QString signature(const QList<OrderDisplayMediaItem>& items);
    // An existing regular file given by a plain path or a file: URL.
    static bool localFileExists(const QString& path);
    // A blank message shows the default welcome.
    static QString fallbackText(const QString& message);

signals:
    // The current item or its state changed: redraw.
    void changed();

private:
    void startCurrent();
    void startVideo(const OrderDisplayMediaItem& item);
    void next();
    void disposeVideo();

    Dependencies deps_;
    QList<OrderDisplayMediaItem> items_;
    QString signature_;
    int index_ = 0;
    std::unique_ptr<VideoPlayer> player_;
    bool videoReady_ = false;
    quint64 generation_ = 0;  // which start a player's callbacks belong to
};

}  // namespace qpos
