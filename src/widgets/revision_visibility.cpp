/*
 * Ties work to whether a screen is visible, using helper objects that are children of the screen
 * and filter its events, so they are destroyed with it. One helper passes the visibility on to a
 * list of followers, at once and again on Show and Hide. The other puts off a rebuild callback
 * while the screen is hidden and lets the next Show run it.
 */
#include "widgets/revision_visibility.h"

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "viewmodels/revision_follower.h"

namespace qpos {

namespace {

class ShownWatcher : public QObject {
public:
    ShownWatcher(QWidget* screen, std::initializer_list<RevisionFollower*> followers)
        : QObject(screen), screen_(screen) {
        for (RevisionFollower* f : followers)
            if (f) followers_ << QPointer<RevisionFollower>(f);
        screen->installEventFilter(this);
        // A screen that is already visible sends no new Show event, so the followers are told the
        // present state here.
        tell();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == screen_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) tell();
        return false;
    }

private:
    void tell() {
        // The widget is asked instead of the event: minimising a window sends a Hide while
        // isVisible() stays true.
        const bool shown = screen_ && screen_->isVisible();
        for (const auto& f : std::as_const(followers_))
            if (f) f->setShown(screen_, shown);
    }

    QPointer<QWidget> screen_;
    QList<QPointer<RevisionFollower>> followers_;
};

class DueWhileHidden : public QObject {
public:
    DueWhileHidden(QWidget* screen, std::function<void()> rebuild)
        : QObject(screen), screen_(screen), rebuild_(std::move(rebuild)) {
        screen->installEventFilter(this);
    }
    void changed() {
        if (screen_ && shownOnce_ && !screen_->isVisible()) {
            due_ = true;
            return;
        }
        // Cleared before the call, so a change noted while rebuild_ runs is not wiped out
        // afterwards.
        due_ = false;
        rebuild_();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == screen_ && event->type() == QEvent::Show) {
            shownOnce_ = true;
            // isVisible() is already true when Show arrives, so changed() goes on to the rebuild.
            if (due_) changed();
        }
        return false;
    }

private:
    QPointer<QWidget> screen_;
    std::function<void()> rebuild_;
    bool shownOnce_ = false;
    bool due_ = false;
};

}  // namespace

std::function<void()> rebuildWhenShown(QWidget* screen, std::function<void()> rebuild) {
    if (!screen) return rebuild;
    // The returned callable may outlive the screen; the QPointer is then null and the call does
    // nothing.
    QPointer<DueWhileHidden> due(new DueWhileHidden(screen, std::move(rebuild)));
    return [due] {
        if (due) due->changed();
    };
}

void followWhileShown(QWidget* screen, std::initializer_list<RevisionFollower*> followers) {
    if (screen) new ShownWatcher(screen, followers);
}

}  // namespace qpos
