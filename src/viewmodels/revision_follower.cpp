/*
 * Decides when a view model reloads after the application's refresh revision moves. An arriving
 * revision sets the stale mark, a queued call waits for the current work to return, and runPending
 * then clears the mark and reloads, on a worker if one is set up. While registered screens are all
 * hidden the mark simply stays, until a screen is shown or catchUp runs.
 */
#include "viewmodels/revision_follower.h"

#include <algorithm>

#include "services/app_refresh_controller.h"
#include "utils/background.h"
#include "utils/log_categories.h"

namespace qpos {

RevisionFollower::RevisionFollower(std::function<void()> reload, QObject* parent)
    : QObject(parent), reload_(std::move(reload)) {}

void RevisionFollower::follow(AppRefreshController* refresh) {
    if (refresh == refresh_.data() && (refresh == nullptr || listener_)) return;
    if (listener_) disconnect(listener_);
    listener_ = {};
    refresh_ = refresh;
    if (!refresh) return;
    seen_ = std::max(seen_, refresh->revision());
    listener_ = connect(refresh, &AppRefreshController::revisionChanged, this, &RevisionFollower::revisionArrived);
}

void RevisionFollower::revisionArrived(int revision) {
    if (revision == 0) return;
    if (revision == seen_) {
        // Seen already: only a reload that could not run then is tried again.
        if (stale_ && isShown()) schedule();
        return;
    }
    seen_ = revision;
    // With the controller at 5, expectOwn sets own_ to 6; when 6 arrives it is recorded as seen
    // but leaves the stale mark alone.
    if (revision == own_) {
        own_ = 0;
        return;
    }
    // A refused revision is already recorded as seen and sets no stale mark, so its repeat does
    // not reload either.
    if (wanted_ && !wanted_()) return;
    stale_ = true;
    if (isShown()) schedule();
}

void RevisionFollower::expectOwn() { own_ = (refresh_ ? refresh_->revision() : seen_) + 1; }

void RevisionFollower::releaseOwn() {
    // Once the controller has reached the expected number, the mark is left alone.
    if (own_ != 0 && (!refresh_ || refresh_->revision() < own_)) own_ = 0;
}

void RevisionFollower::bumpOwn() {
    if (!refresh_) return;
    expectOwn();
    refresh_->bump();
}

void RevisionFollower::setShown(QObject* screen, bool shown) {
    if (!screen) return;
    screensKnown_ = true;
    if (!screens_.contains(screen))
        connect(screen, &QObject::destroyed, this, [this](QObject* gone) { screens_.remove(gone); });
    screens_.insert(screen, shown);
    if (shown && stale_) schedule();
}

bool RevisionFollower::isShown() const {
    if (!screensKnown_) return true;
    for (auto it = screens_.cbegin(); it != screens_.cend(); ++it)
        if (it.value()) return true;
    return false;
}

void RevisionFollower::catchUp() {
    if (stale_) runPending(false);
}

void RevisionFollower::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the reload, so a revision bumped during it can queue another.
            // Visibility is checked again because the screen may have been hidden since queueing.
            scheduled_ = false;
            if (isShown()) runPending(true);
        },
        Qt::QueuedConnection);
}

void RevisionFollower::runPending(bool fromEventLoop) {
    if (!stale_) return;
    if (fromEventLoop && workerRead_) {
        if (reading_) return;  // stays stale: read again once this read has answered
        // Cleared before the read starts, so a revision arriving meanwhile sets it again and
        // afterRead queues another.
        stale_ = false;
        runGuarded(QStringLiteral("reload after a change"), workerRead_, FailureMode::DebugLine);
        return;
    }
    stale_ = false;
    answers_.forget();  // what this reload reads is newer than a read on its way
    if (reload_) runGuarded(QStringLiteral("reload after a change"), reload_, FailureMode::DebugLine);
}

void RevisionFollower::readFailed(const AppError& e) {
    qCDebug(lcApp).noquote() << QStringLiteral("Reload after a change failed: ") + e.message();
}

void RevisionFollower::afterRead() {
    if (stale_ && isShown()) schedule();
}

}  // namespace qpos
