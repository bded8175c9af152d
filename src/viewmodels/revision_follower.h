#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>

#include "local_db/worker_connection.h"
#include "services/app_refresh_controller.h"
#include "utils/worker.h"

namespace qpos {

// How a view model follows the application's refresh revision; the one rule
// every view model shares:
// - revision 0, and the revision last seen, change nothing (the last seen
//   one again only retries a reload that could not run then, as while the
//   view model was busy);
// - the revision of the view model's own write (expectOwn before its bump)
//   is taken without a reload: the view model already shows that write;
// - a new revision marks the view model stale; it reloads once, after the
//   piece of work that bumped has returned, however many revisions that work
//   bumped (one reload per burst);
// - while screens are known to show it and none is shown, it only stays
//   stale: the first screen shown reloads it once. A view model no screen has
//   ever registered with reloads as soon as it is stale; once one has, it
//   stays stale while no such screen is shown (or none is left);
// - wantsReload (when given) may say that a reload makes no sense yet, e.g.
//   a view model that never loaded stays empty until its screen loads it.
// The reload runs on the thread of the follower, from the event loop; with
// readOnWorker it reads on a worker instead and patches what it read in.
class RevisionFollower : public QObject {
    Q_OBJECT
public:
    explicit RevisionFollower(std::function<void()> reload, QObject* parent = nullptr);

    // The one way in: follows the controller's revisions from now on (null:
    // none); the revision it holds at this moment counts as seen.
    void follow(AppRefreshController* refresh);
    AppRefreshController* controller() const { return refresh_; }
    void setWantsReload(std::function<bool()> wanted) { wanted_ = std::move(wanted); }

    // A revision arrives (what the controller's signal calls).
    void revisionArrived(int revision);
    // The next revision is this view model's own; releaseOwn gives it back
    // when that write did not happen after all.
    void expectOwn();
    void releaseOwn();
    // expectOwn, then the bump of the followed controller.
    void bumpOwn();

    // A screen that shows this view model became shown or hidden; a screen
    // destroyed counts as hidden.
    void setShown(QObject* screen, bool shown);
    bool isShown() const;
    bool isStale() const { return stale_; }
    int seenRevision() const { return seen_; }
    // Reloads at once when stale (for readers that need the data now).
    void catchUp();
    // The view model loaded by itself: what it shows is current.
    void markCurrent() { stale_ = false; }
    // A reload that chose not to load now (nobody reads the data yet): the
    // view model stays stale for catchUp or the next screen shown.
    void markStale() { stale_ = true; }

    // From now on a reload after a new revision reads on a worker's own
    // connection to the file at `databasePath` (`read(AppDatabase&)`) and
    // hands what it read to `patch` on this thread, which changes only what
    // differs; the reload given to the constructor is left to catchUp, for
    // readers that need the data at once. One read at a time: a revision
    // that arrives while one runs reads again once it has answered, and an
    // answer older than a catchUp is dropped. A failed read changes nothing
    // (a debug line). No path: reloads stay on this thread.
    template <typename Read, typename Patch>
    void readOnWorker(const QString& databasePath, Read read, Patch patch) {
        if (databasePath.isEmpty()) {
            workerRead_ = {};
            return;
        }
        workerRead_ = [this, databasePath, read = std::move(read), patch = std::move(patch)] {
            const quint64 ticket = answers_.ask();
            reading_ = true;
            runOnWorkerConnection(
                this, QStringLiteral("reload after a change"), databasePath, read,
                [this, ticket, patch](auto value) {
                    readAnswered();
                    if (answers_.isNewest(ticket)) patch(std::move(value));
                    afterRead();
                },
                [this](const AppError& e) {
                    readAnswered();
                    readFailed(e);
                    afterRead();
                });
        };
    }
    bool readsOnWorker() const { return static_cast<bool>(workerRead_); }
    // A read on a worker is on its way.
    bool isReading() const { return reading_; }

private:
    void schedule();
    void runPending(bool fromEventLoop);
    void readAnswered() { reading_ = false; }
    void readFailed(const AppError& e);
    void afterRead();

    std::function<void()> reload_;
    std::function<void()> workerRead_;
    NewestAnswer answers_;
    bool reading_ = false;
    std::function<bool()> wanted_;
    QPointer<AppRefreshController> refresh_;
    QMetaObject::Connection listener_;
    QHash<QObject*, bool> screens_;
    int seen_ = 0;
    int own_ = 0;
    bool screensKnown_ = false;
    bool stale_ = false;
    bool scheduled_ = false;
};

}  // namespace qpos
