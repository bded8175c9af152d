/*
 * Drives a slideshow of pictures and videos through fakes, so that slide order, durations and
 * video handling can be checked without real time or real playback. Each test builds a rig, hands
 * it a list of items, then makes time pass by firing the fake timer or by telling the fake player
 * that it is ready or finished. Results are read from the slideshow's index and from the state
 * shared with the fakes: the pending delay, the player events and the count of living players. The
 * last test leaves the rig aside and checks the file lookup against a real temporary file.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QUrl>

#include "support/fake_video_player.h"
#include "support/temp_app_data.h"
#include "viewmodels/promotion_slideshow.h"

using namespace qpos;
using qpos::test::FakeSlideTimer;
using qpos::test::FakeVideoLog;
using qpos::test::FakeVideoPlayer;

namespace {

// The path is derived from the id, so media("a") is looked up as /media/a. Tests rely on that when
// they mark a file missing or compare the "open" event.
OrderDisplayMediaItem media(const QString& id, const QString& type = "image", int seconds = 5,
                            const QString& behavior = "play_once_next") {
    OrderDisplayMediaItem m;
    m.id = id;
    m.filePath = "/media/" + id;
    m.mediaType = type;
    m.durationSeconds = seconds;
    m.videoBehavior = behavior;
    return m;
}

// The slideshow owns the fake timer and players, while the rig keeps shared handles to their
// state, which stay readable after a player is gone. `show` is declared last and so destroyed
// first: its callbacks capture the rig and use `last` and `missing`, which must outlive it.
struct SlideshowRig {
    SlideshowRig() {
        show = std::make_unique<PromotionSlideshow>(PromotionSlideshow::Dependencies{
            .timer = std::make_unique<FakeSlideTimer>(timer),
            .makePlayer = [this]() -> std::unique_ptr<VideoPlayer> {
                auto p = std::make_unique<FakeVideoPlayer>(log);
                last = p.get();
                return p;
            },
            .fileExists = [this](const QString& path) { return !missing.contains(path); }});
    }
    std::shared_ptr<FakeSlideTimer::State> timer = std::make_shared<FakeSlideTimer::State>();
    std::shared_ptr<FakeVideoLog> log = std::make_shared<FakeVideoLog>();
    // Not owned. It points at the most recently made player and dangles once the slideshow drops
    // that player, so use it only while its slide is current.
    FakeVideoPlayer* last = nullptr;
    QSet<QString> missing;
    std::unique_ptr<PromotionSlideshow> show;
};

}  // namespace

TEST(PromotionSlideshow, WithoutItemsTheFallbackShows) {
    SlideshowRig r;
    r.show->setItems({});
    EXPECT_EQ(r.show->shows(), PromotionSlideshow::Shows::fallback);
    // A pending delay of -1 means that no timer is running.
    EXPECT_EQ(r.timer->pendingMs, -1);
    EXPECT_EQ(PromotionSlideshow::fallbackText("  "), "Welcome to Quorvel POS");
    EXPECT_EQ(PromotionSlideshow::fallbackText("Hello"), "Hello");
}

TEST(PromotionSlideshow, PictureDurationsAreBounded) {
    // Durations are held between 1 and 3600 seconds: 0 and -3 both become 1000 ms, and 3601
    // becomes 3600000 ms, the same as 3600.
    for (const auto& [seconds, ms] :
         std::vector<std::pair<int, int>>{{0, 1000}, {-3, 1000}, {7, 7000}, {3600, 3600000}, {3601, 3600000}}) {
        SlideshowRig r;
        r.show->setItems({media("a", "image", seconds)});
        EXPECT_EQ(r.timer->pendingMs, ms) << seconds;
        // A single picture starts again.
        ASSERT_TRUE(test::fire(*r.timer));
        EXPECT_EQ(r.show->index(), 0);
        EXPECT_EQ(r.timer->pendingMs, ms);
    }
}

TEST(PromotionSlideshow, PicturesLoopInTurn) {
    SlideshowRig r;
    r.show->setItems({media("a", "image", 5), media("b", "image", 10), media("c", "image", 5)});
    QList<std::pair<int, int>> seen;
    // The fourth sample is the one that proves the wrap: after index 2 fires, index 0 returns with
    // its own 5000 ms.
    for (int i = 0; i < 4; ++i) {
        seen.append({r.show->index(), r.timer->pendingMs});
        ASSERT_TRUE(test::fire(*r.timer));
    }
    EXPECT_EQ(seen, (QList<std::pair<int, int>>{{0, 5000}, {1, 10000}, {2, 5000}, {0, 5000}}));
}

TEST(PromotionSlideshow, AMissingPictureOccupiesItsTimeOnTheFallback) {
    SlideshowRig r;
    r.missing.insert("/media/a");
    r.show->setItems({media("a", "image", 8)});
    EXPECT_EQ(r.show->shows(), PromotionSlideshow::Shows::fallback);
    // A missing picture keeps its full 8 seconds, unlike a missing video, which gives way after 2.
    EXPECT_EQ(r.timer->pendingMs, 8000);
}

TEST(PromotionSlideshow, MissingOrUnplayableVideosAreSkippedAfterTwoSeconds) {
    {
        SlideshowRig r;
        r.missing.insert("/media/v");
        // The 30 seconds asked for must not be used here. The second item gives the skip somewhere
        // to go, so index 1 proves the move.
        r.show->setItems({media("v", "video", 30), media("p")});
        EXPECT_EQ(r.log->events, QStringList());  // no player for a missing file
        EXPECT_EQ(r.timer->pendingMs, 2000);
        ASSERT_TRUE(test::fire(*r.timer));
        EXPECT_EQ(r.show->index(), 1);
    }
    {
        SlideshowRig r;
        r.show->setItems({media("v", "video", 30), media("p")});
        ASSERT_NE(r.last, nullptr);
        // Here the file exists and a player is made, but it reports that it can't play. The wait
        // is the same 2 seconds, and the player must be gone after the move.
        r.last->becomeReady(false);
        EXPECT_EQ(r.timer->pendingMs, 2000);
        ASSERT_TRUE(test::fire(*r.timer));
        EXPECT_EQ(r.show->index(), 1);
        EXPECT_EQ(r.log->alive, 0);
    }
}

TEST(PromotionSlideshow, VideoBehaviours) {
    struct Case {
        QString behavior;
        int items;
        bool looping;
        int timerMs;
    };
    // Only looping videos can need a timer, since a play-once video moves on at its own end. A
    // lone continuous loop has nothing to move to and runs untimed; with a second item it gets its
    // 4 seconds, 4000 ms.
    const std::vector<Case> cases = {
        {"play_once_next", 1, false, -1},       {"play_once_next", 2, false, -1},
        {"loop_until_duration", 1, true, 4000}, {"loop_continuously", 1, true, -1},
        {"loop_continuously", 2, true, 4000},
    };
    for (const Case& c : cases) {
        SlideshowRig r;
        QList<OrderDisplayMediaItem> items = {media("v", "video", 4, c.behavior)};
        if (c.items == 2) items << media("p");
        r.show->setItems(items);
        EXPECT_FALSE(r.show->videoReady());
        r.last->becomeReady();
        EXPECT_TRUE(r.show->videoReady());
        // The whole event list is compared, so order counts: volume and looping are set before
        // play, and a second player or a repeated call would fail the test.
        EXPECT_EQ(r.log->events, QStringList({"open /media/v", "volume 0",
                                              QStringLiteral("looping %1").arg(c.looping ? 1 : 0), "play"}))
            << c.behavior.toStdString();
        EXPECT_EQ(r.timer->pendingMs, c.timerMs) << c.behavior.toStdString() << c.items;
    }
}

TEST(PromotionSlideshow, APlayOnceVideoMovesOnAtItsEnd) {
    SlideshowRig r;
    r.show->setItems({media("v", "video"), media("p", "image", 6)});
    r.last->becomeReady();
    r.last->finish();
    EXPECT_EQ(r.show->index(), 1);
    EXPECT_EQ(r.log->alive, 0);
    EXPECT_EQ(r.timer->pendingMs, 6000);
}

TEST(PromotionSlideshow, AnOvertakenVideoStartLeavesNothingRunning) {
    SlideshowRig r;
    r.show->setItems({media("v", "video", 4, "loop_until_duration"), media("p", "image", 6)});
    FakeVideoPlayer* first = r.last;
    // The list changes before the first player has become ready, so its start is still under way
    // when the slideshow has to drop it.
    r.show->setItems({media("p", "image", 6), media("v", "video", 4, "loop_until_duration")});  // reordered
    EXPECT_EQ(r.show->index(), 0);
    EXPECT_EQ(r.log->alive, 0);
    EXPECT_EQ(r.timer->pendingMs, 6000);
    // The player behind this pointer is already destroyed, so it must not be dereferenced; the
    // count of living players is checked instead.
    Q_UNUSED(first);
}

TEST(PromotionSlideshow, OnlyASignatureChangeRestarts) {
    SlideshowRig r;
    QList<OrderDisplayMediaItem> items = {media("a"), media("b")};
    r.show->setItems(items);
    ASSERT_TRUE(test::fire(*r.timer));
    ASSERT_EQ(r.show->index(), 1);
    // The index alone would not reveal a restart of the same slide, so the number of timer starts
    // is compared too.
    const int starts = r.timer->starts;
    items[0].createdAt = "2025-01-01";  // not part of the signature
    r.show->setItems(items);
    EXPECT_EQ(r.show->index(), 1);
    EXPECT_EQ(r.timer->starts, starts);
    std::swap(items[0], items[1]);
    r.show->setItems(items);
    EXPECT_EQ(r.show->index(), 0);
    EXPECT_EQ(r.show->current()->id, "b");
    // A second item beside a lone continuous loop restarts it, now timed.
    SlideshowRig loop;
    loop.show->setItems({media("v", "video", 9, "loop_continuously")});
    loop.last->becomeReady();
    EXPECT_EQ(loop.timer->pendingMs, -1);
    // The new list makes a new player and `loop.last` now points to it, which is why readiness has
    // to be reported a second time.
    loop.show->setItems({media("v", "video", 9, "loop_continuously"), media("p")});
    loop.last->becomeReady();
    EXPECT_EQ(loop.timer->pendingMs, 9000);
}

TEST(PromotionSlideshow, OnlyLocalFilesExist) {
    test::TempAppData data;
    const QString path = data.path() + "/promo.png";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    EXPECT_TRUE(PromotionSlideshow::localFileExists(path));
    // The same file must be found both as a plain path and as a file URL.
    EXPECT_TRUE(PromotionSlideshow::localFileExists(QUrl::fromLocalFile(path).toString()));
    EXPECT_FALSE(PromotionSlideshow::localFileExists("https://10.0.0.5:8456/local/media/order-display-promotion/a"));
    EXPECT_FALSE(PromotionSlideshow::localFileExists(data.path()));  // a folder
    EXPECT_FALSE(PromotionSlideshow::localFileExists(path + ".missing"));
    EXPECT_FALSE(PromotionSlideshow::localFileExists("  "));
}
