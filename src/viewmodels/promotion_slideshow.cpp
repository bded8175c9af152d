/*
 * Runs the slideshow one item at a time: setItems() and next() choose an index, then
 * startCurrent() stops the previous timer and player before it starts the item there. A picture
 * moves on by the timer, a video by its finished handler or the timer, depending on its behaviour.
 * Every start raises generation_, and the player callbacks compare the value they captured with
 * it, so an answer to an earlier start is dropped.
 */
#include "viewmodels/promotion_slideshow.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include "platform/video_player.h"

namespace qpos {

QtSlideTimer::QtSlideTimer() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // The shot may start the next one: take it first.
        auto fire = std::move(fire_);
        // A moved-from std::function has no defined content, so it is emptied here. Doing this
        // after the call would erase the shot that the callback may just have stored through
        // start().
        fire_ = nullptr;
        if (fire) fire();
    });
}

void QtSlideTimer::start(int msecs, std::function<void()> fire) {
    fire_ = std::move(fire);
    timer_.start(msecs);
}

void QtSlideTimer::cancel() {
    timer_.stop();
    fire_ = nullptr;
}

namespace {

const QString kVideo = QStringLiteral("video");
const QString kPlayOnce = QStringLiteral("play_once_next");
const QString kLoopUntil = QStringLiteral("loop_until_duration");
const QString kLoopAlways = QStringLiteral("loop_continuously");

}  // namespace

PromotionSlideshow::PromotionSlideshow(Dependencies deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
    if (!deps_.timer) deps_.timer = std::make_unique<QtSlideTimer>();
    if (!deps_.fileExists) deps_.fileExists = &PromotionSlideshow::localFileExists;
}

PromotionSlideshow::~PromotionSlideshow() {
    // The timer callbacks hold a plain this, so the timer is cancelled before anything else goes.
    deps_.timer->cancel();
    ++generation_;
    disposeVideo();
}

// An active item "a" with path "/p.png", order 1, 5 seconds, no behaviour and title "Tea" gives
// "a:/p.png:true:1:5::Tea".
QString PromotionSlideshow::signature(const QList<OrderDisplayMediaItem>& items) {
    QStringList parts;
    for (const OrderDisplayMediaItem& m : items)
        parts << QStringList{m.id,
                             m.filePath,
                             m.isActive ? QStringLiteral("true") : QStringLiteral("false"),
                             QString::number(m.sortOrder),
                             QString::number(m.durationSeconds),
                             m.videoBehavior,
                             m.title}
                     .join(QLatin1Char(':'));
    return parts.join(QLatin1Char('|'));
}

bool PromotionSlideshow::localFileExists(const QString& path) {
    QString local = path.trimmed();
    if (local.isEmpty()) return false;
    if (local.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        local = QUrl(local).toLocalFile();
    } else if (local.contains(QLatin1String("://"))) {
        return false;  // a host URL left in place of a copied file
    }
    const QFileInfo info(local);
    return info.exists() && info.isFile();
}

QString PromotionSlideshow::fallbackText(const QString& message) {
    return message.trimmed().isEmpty() ? QStringLiteral("Welcome to Quorvel POS") : message;
}

void PromotionSlideshow::setItems(const QList<OrderDisplayMediaItem>& items) {
    const QString sig = signature(items);
    const bool first = signature_.isNull();
    // The list is replaced even when the signature is unchanged, while the running timer or video
    // and the index carry on.
    items_ = items;
    if (!first && sig == signature_) return;
    // A null signature_ means that no list was ever set. An empty list therefore stores an empty
    // but non-null string, or the next call would count as the first again.
    signature_ = sig.isNull() ? QStringLiteral("") : sig;
    index_ = 0;
    startCurrent();
    emit changed();
}

const OrderDisplayMediaItem* PromotionSlideshow::current() const {
    if (items_.isEmpty() || index_ < 0 || index_ >= items_.size()) return nullptr;
    return &items_.at(index_);
}

PromotionSlideshow::Shows PromotionSlideshow::shows() const {
    const OrderDisplayMediaItem* item = current();
    if (!item) return Shows::fallback;
    // A video item reports video even while its file is missing, until the skip moves on.
    if (item->mediaType == kVideo) return Shows::video;
    return deps_.fileExists(item->filePath) ? Shows::picture : Shows::fallback;
}

void PromotionSlideshow::startCurrent() {
    deps_.timer->cancel();
    // Raised before the old player is disposed of, so a callback arriving during the teardown is
    // already outdated.
    ++generation_;
    disposeVideo();
    videoReady_ = false;
    if (items_.isEmpty()) return;
    if (index_ >= items_.size()) index_ = 0;
    const OrderDisplayMediaItem& item = items_.at(index_);
    if (item.mediaType == kVideo) {
        startVideo(item);
        return;
    }
    // A duration of 0 runs 1000 ms and one of 5000 runs 3600000 ms, which still fits an int.
    deps_.timer->start(boundedSeconds(item.durationSeconds) * 1000, [this] { next(); });
}

void PromotionSlideshow::next() {
    if (items_.isEmpty()) return;
    // With three items, index 2 gives 3 % 3 = 0. A single item gets index 0 again and is started
    // anew.
    index_ = (index_ + 1) % static_cast<int>(items_.size());
    startCurrent();
    emit changed();
}

void PromotionSlideshow::startVideo(const OrderDisplayMediaItem& item) {
    if (!deps_.fileExists(item.filePath) || !deps_.makePlayer) {
        // The skip waits on the timer instead of calling next() directly, because a list of
        // nothing but missing videos would otherwise recurse without end.
        deps_.timer->start(kMissingSkipMs, [this] { next(); });
        return;
    }
    std::unique_ptr<VideoPlayer> made = deps_.makePlayer();
    if (!made) {
        deps_.timer->start(kMissingSkipMs, [this] { next(); });
        return;
    }
    player_ = std::move(made);
    const quint64 generation = generation_;
    const bool several = items_.size() > 1;
    // "loop_until_duration" is timed and loops; "loop_continuously" loops, and is timed only
    // beside other items. Any other text does neither, so the video plays once and the finished
    // handler moves on.
    const bool timed = item.videoBehavior == kLoopUntil || (item.videoBehavior == kLoopAlways && several);
    const bool looping = timed || item.videoBehavior == kLoopAlways;
    // Worked out now because the open callback may run after items_ has been replaced, when the
    // item reference no longer holds.
    const int durationMs = boundedSeconds(item.durationSeconds) * 1000;
    QString path = item.filePath.trimmed();
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) path = QUrl(path).toLocalFile();
    QPointer<PromotionSlideshow> self(this);
    player_->setFinishedHandler([self, generation] {
        // A video that does not loop moves on at its end.
        if (self && self->generation_ == generation) self->next();
    });
    player_->open(path, [self, generation, timed, looping, durationMs](bool ok) {
        if (!self || self->generation_ != generation || !self->player_) return;  // overtaken
        if (!ok) {
            self->deps_.timer->start(kMissingSkipMs, [s = self.data()] { s->next(); });
            return;
        }
        self->player_->setVolume(0);
        self->player_->setLooping(looping);
        self->player_->play();
        // The duration counts from the successful open, so loading time does not shorten the
        // showing.
        if (timed) self->deps_.timer->start(durationMs, [s = self.data()] { s->next(); });
        self->videoReady_ = true;
        emit self->changed();
    });
}

// The finished handler and the output are taken back while the player still exists, then it is
// destroyed. Having no player is normal here, since each start calls this, pictures included.
void PromotionSlideshow::disposeVideo() {
    if (!player_) return;
    player_->setFinishedHandler(nullptr);
    player_->setOutput(nullptr);
    player_.reset();
}

}  // namespace qpos
