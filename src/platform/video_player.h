#pragma once

#include <QString>
#include <functional>

class QObject;

namespace qpos {

// A player of one local video file, for the order display's promotions.
// The Qt implementation (platform/widgets/qt_video_player.h) plays through
// QMediaPlayer with its audio output muted; tests use a fake. Every callback
// runs on the event loop; none runs after the player is destroyed.
class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;

    // Starts opening the file; `ready(true)` once it can play, `ready(false)`
    // when it cannot be opened or decoded. Called at most once.
    virtual void open(const QString& localPath, std::function<void(bool ok)> ready) = 0;
    // 0 mutes; promotions always play muted.
    virtual void setVolume(double volume) = 0;
    virtual void setLooping(bool looping) = 0;
    virtual void play() = 0;
    // Called when a play that does not loop has reached the end of the video.
    virtual void setFinishedHandler(std::function<void()> finished) = 0;
    // Where the picture goes (a video widget or sink); null: nowhere.
    virtual void setOutput(QObject* output) = 0;
};

}  // namespace qpos
