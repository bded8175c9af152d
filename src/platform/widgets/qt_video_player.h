#pragma once

#include <memory>

#include "platform/video_player.h"

class QAudioOutput;
class QMediaPlayer;

namespace qpos {

// A VideoPlayer over QMediaPlayer, its audio output muted. open() reports
// ready once the media is loaded, failed on an invalid medium or any player
// error.
class QtVideoPlayer final : public VideoPlayer {
public:
    QtVideoPlayer();
    ~QtVideoPlayer() override;

    void open(const QString& localPath, std::function<void(bool ok)> ready) override;
    void setVolume(double volume) override;
    void setLooping(bool looping) override;
    void play() override;
    void setFinishedHandler(std::function<void()> finished) override;
    void setOutput(QObject* output) override;

private:
    void answer(bool ok);

    std::unique_ptr<QAudioOutput> audio_;
    std::unique_ptr<QMediaPlayer> player_;
    std::function<void(bool)> ready_;
    std::function<void()> finished_;
};

}  // namespace qpos
