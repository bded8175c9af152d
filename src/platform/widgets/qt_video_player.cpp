/*
 * Plays one local file through a media player with its own audio output, turning the player's
 * signals into two callbacks: a one-time ready answer and a notice at the end of the video. open()
 * stores the ready callback before setting the source, and the first loaded, invalid or error
 * signal uses it up in answer().
 */
#include "platform/widgets/qt_video_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace qpos {

QtVideoPlayer::QtVideoPlayer() : audio_(std::make_unique<QAudioOutput>()), player_(std::make_unique<QMediaPlayer>()) {
    audio_->setMuted(true);
    audio_->setVolume(0);
    player_->setAudioOutput(audio_.get());
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, player_.get(),
                     [this](QMediaPlayer::MediaStatus status) {
                         switch (status) {
                         case QMediaPlayer::LoadedMedia: answer(true); break;
                         case QMediaPlayer::InvalidMedia: answer(false); break;
                         case QMediaPlayer::EndOfMedia:
                             if (player_->loops() != QMediaPlayer::Infinite && finished_) finished_();
                             break;
                         default: break;
                         }
                     });
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, player_.get(),
                     [this](QMediaPlayer::Error error, const QString&) {
                         if (error != QMediaPlayer::NoError) answer(false);
                     });
}

QtVideoPlayer::~QtVideoPlayer() {
    // Stopped and disconnected before the members go: no callback runs late.
    QObject::disconnect(player_.get(), nullptr, nullptr, nullptr);
    player_->stop();
}

void QtVideoPlayer::answer(bool ok) {
    if (auto ready = std::move(ready_)) {
        // A moved-from std::function has an unspecified state, hence the explicit null. Clearing
        // before the call lets ready() call open() again without losing the new callback.
        ready_ = nullptr;
        ready(ok);
    }
}

void QtVideoPlayer::open(const QString& localPath, std::function<void(bool ok)> ready) {
    ready_ = std::move(ready);
    player_->setSource(QUrl::fromLocalFile(localPath));
    // Covers a source that is already loaded at this point; if the signal has answered, ready_ is
    // empty and this does nothing.
    if (player_->mediaStatus() == QMediaPlayer::LoadedMedia) answer(true);
}

void QtVideoPlayer::setVolume(double volume) {
    audio_->setVolume(static_cast<float>(volume));
    // A volume of 0.5 lifts the mute set in the constructor; zero or less restores it.
    audio_->setMuted(volume <= 0);
}

void QtVideoPlayer::setLooping(bool looping) { player_->setLoops(looping ? QMediaPlayer::Infinite : 1); }

void QtVideoPlayer::play() { player_->play(); }

void QtVideoPlayer::setFinishedHandler(std::function<void()> finished) { finished_ = std::move(finished); }

void QtVideoPlayer::setOutput(QObject* output) { player_->setVideoOutput(output); }

}  // namespace qpos
