#include "viewmodels/revision_follower.h"

#include <gtest/gtest.h>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <memory>

#include "services/app_refresh_controller.h"
#include "support/event_loop.h"
#include "support/temp_app_data.h"

using namespace qpos;

namespace {

struct Followed {
    AppRefreshController refresh;
    int reloads = 0;
    bool wanted = true;
    RevisionFollower follower{[this] { ++reloads; }};
    Followed() {
        follower.setWantsReload([this] { return wanted; });
        follower.follow(&refresh);
    }
    // Bumps `n` times in one piece of work, then lets the event loop run.
    void bumps(int n) {
        for (int i = 0; i < n; ++i) refresh.bump();
        test::drainQueuedCalls();
    }
};

}  // namespace

// What a run of revisions reloads, as the one rule every view model follows.
TEST(RevisionFollower, OneReloadPerBurstNoneForSeenOwnOrUnwanted) {
    struct Case {
        const char* name;
        std::function<void(Followed&)> act;
        int reloads;
    };
    const Case cases[] = {
        {"a burst of three bumps", [](Followed& f) { f.bumps(3); }, 1},
        {"two bursts",
         [](Followed& f) {
             f.bumps(1);
             f.bumps(2);
         },
         2},
        {"revision 0 and a seen one",
         [](Followed& f) {
             f.bumps(1);
             f.follower.revisionArrived(0);
             f.follower.revisionArrived(f.refresh.revision());
             test::drainQueuedCalls();
         },
         1},
        {"its own write",
         [](Followed& f) {
             f.follower.bumpOwn();
             test::drainQueuedCalls();
         },
         0},
        {"its own write, then another writer's",
         [](Followed& f) {
             f.follower.bumpOwn();
             f.bumps(1);
         },
         1},
        {"an own write given back before its bump",
         [](Followed& f) {
             f.follower.expectOwn();
             f.follower.releaseOwn();
             f.bumps(1);
         },
         1},
        {"not wanted yet",
         [](Followed& f) {
             f.wanted = false;
             f.bumps(2);
         },
         0},
        {"the revision at follow() counts as seen",
         [](Followed& f) {
             f.follower.follow(nullptr);
             f.refresh.bump();
             f.follower.follow(&f.refresh);
             f.follower.revisionArrived(f.refresh.revision());
             test::drainQueuedCalls();
         },
         0},
    };
    for (const Case& c : cases) {
        Followed f;
        c.act(f);
        EXPECT_EQ(f.reloads, c.reloads) << c.name;
        EXPECT_FALSE(f.follower.isStale()) << c.name;
    }
}

// The reload never runs inside the bump: the code that bumped returns first.
TEST(RevisionFollower, ReloadsAfterTheBumpingWorkReturns) {
    Followed f;
    f.refresh.bump();
    EXPECT_EQ(f.reloads, 0);
    EXPECT_TRUE(f.follower.isStale());
    test::drainQueuedCalls();
    EXPECT_EQ(f.reloads, 1);
}

// Screens that show a view model: hidden, a revision only marks it stale;
// the first screen shown reloads once; a destroyed screen counts as hidden.
TEST(RevisionFollower, HiddenScreensLeaveItStaleUntilOneIsShown) {
    Followed f;
    QObject first, second;
    f.follower.setShown(&first, false);
    f.follower.setShown(&second, false);
    f.bumps(2);
    EXPECT_EQ(f.reloads, 0);
    EXPECT_TRUE(f.follower.isStale());
    f.follower.setShown(&second, true);
    f.follower.setShown(&first, true);
    test::drainQueuedCalls();
    EXPECT_EQ(f.reloads, 1);

    f.bumps(1);  // shown: reloads
    EXPECT_EQ(f.reloads, 2);

    {
        auto gone = std::make_unique<QObject>();
        f.follower.setShown(&first, false);
        f.follower.setShown(&second, false);
        f.follower.setShown(gone.get(), true);
    }
    f.bumps(1);  // the only shown screen was destroyed
    EXPECT_EQ(f.reloads, 2);
    f.follower.catchUp();  // a reader that needs the data now
    EXPECT_EQ(f.reloads, 3);
    f.follower.catchUp();
    EXPECT_EQ(f.reloads, 3);
}

namespace {

QString probeOn(AppDatabase& db) {
    const auto rows = db.rawQuery(QStringLiteral("SELECT value FROM app_metadata WHERE key = 'follower.probe'"));
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("value")).toString();
}

}  // namespace

// With a worker read: shown, a new revision reads on another thread and
// patches on this one (never the reload); a revision while a read runs reads
// once more after it; hidden, it only marks stale and reads once when shown.
TEST(RevisionFollower, ReadsOnAWorkerAndPatchesOnItsOwnThread) {
    test::FreshDatabase fresh;
    fresh.db().execute(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES ('follower.probe', 'one')"));
    AppRefreshController refresh;
    int reloads = 0;
    RevisionFollower follower{[&] { ++reloads; }};
    follower.follow(&refresh);
    QSemaphore gate;
    QThread* readOn = nullptr;
    QThread* patchedOn = nullptr;
    QStringList patched;
    follower.readOnWorker(
        fresh.db().databasePath(),
        [&](AppDatabase& own) {
            gate.acquire();
            readOn = QThread::currentThread();
            return probeOn(own);
        },
        [&](const QString& value) {
            patchedOn = QThread::currentThread();
            patched << value;
        });

    refresh.bump();
    ASSERT_TRUE(test::waitFor([&] { return follower.isReading(); }));
    fresh.db().execute(QStringLiteral("UPDATE app_metadata SET value = 'two' WHERE key = 'follower.probe'"));
    refresh.bump();  // while the read runs
    test::drainQueuedCalls();
    gate.release(2);
    ASSERT_TRUE(test::waitFor([&] { return patched.size() == 2; }));
    EXPECT_EQ(patched, (QStringList{"two", "two"}));
    EXPECT_NE(readOn, QThread::currentThread());
    EXPECT_EQ(patchedOn, QThread::currentThread());
    EXPECT_EQ(reloads, 0);

    QObject screen;
    follower.setShown(&screen, false);
    refresh.bump();
    refresh.bump();
    test::drainQueuedCalls();
    EXPECT_FALSE(follower.isReading());
    EXPECT_TRUE(follower.isStale());
    gate.release(1);
    follower.setShown(&screen, true);
    ASSERT_TRUE(test::waitFor([&] { return patched.size() == 3; }));
    test::drainQueuedCalls();
    EXPECT_FALSE(follower.isReading());
    EXPECT_FALSE(follower.isStale());
    EXPECT_EQ(patched.size(), 3);

    // A reader that needs the data now still reloads on this thread.
    follower.setShown(&screen, false);
    refresh.bump();
    follower.catchUp();
    EXPECT_EQ(reloads, 1);
}
