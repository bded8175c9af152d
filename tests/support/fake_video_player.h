#pragma once

// A video player and a one-shot timer that tests drive by hand: the player
// records what it was told and opens, plays and finishes when the test says
// so; the timer holds its pending shot until fire().

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/video_player.h"
#include "viewmodels/promotion_slideshow.h"

namespace qpos::test {

struct FakeVideoLog {
    QStringList events;  // "open <path>", "volume 0", "looping 1", "play", "destroyed"
    int alive = 0;
};

class FakeVideoPlayer final : public VideoPlayer {
public:
    explicit FakeVideoPlayer(std::shared_ptr<FakeVideoLog> log) : log_(std::move(log)) { ++log_->alive; }
    ~FakeVideoPlayer() override {
        --log_->alive;
        log_->events << QStringLiteral("destroyed");
    }
    void open(const QString& path, std::function<void(bool)> ready) override {
        log_->events << QStringLiteral("open ") + path;
        ready_ = std::move(ready);
    }
    void setVolume(double volume) override { log_->events << QStringLiteral("volume %1").arg(volume); }
    void setLooping(bool looping) override { log_->events << QStringLiteral("looping %1").arg(looping ? 1 : 0); }
    void play() override { log_->events << QStringLiteral("play"); }
    void setFinishedHandler(std::function<void()> finished) override { finished_ = std::move(finished); }
    void setOutput(QObject*) override {}

    // The test's side: the file opened (or failed to), the video reached its end.
    void becomeReady(bool ok = true) {
        if (auto r = std::move(ready_)) r(ok);
    }
    void finish() {
        if (finished_) finished_();
    }

private:
    std::shared_ptr<FakeVideoLog> log_;
    std::function<void(bool)> ready_;
    std::function<void()> finished_;
};

class FakeSlideTimer final : public SlideTimer {
public:
    struct State {
        int pendingMs = -1;  // -1: nothing pending
        std::function<void()> fire;
        int starts = 0;
    };
    explicit FakeSlideTimer(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void start(int msecs, std::function<void()> fire) override {
        state_->pendingMs = msecs;
        state_->fire = std::move(fire);
        ++state_->starts;
    }
    void cancel() override {
        state_->pendingMs = -1;
        state_->fire = nullptr;
    }

private:
    std::shared_ptr<State> state_;
};

// Fires the pending shot; false when none was pending.
inline bool fire(FakeSlideTimer::State& timer) {
    if (timer.pendingMs < 0 || !timer.fire) return false;
    auto f = std::move(timer.fire);
    timer.fire = nullptr;
    timer.pendingMs = -1;
    f();
    return true;
}

}  // namespace qpos::test
