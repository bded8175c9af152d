#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "services/app_refresh_controller.h"
#include "utils/app_error.h"
#include "viewmodels/revision_follower.h"

namespace qpos {

// What the purchasing view models share: a load that reads everything the
// screen lists (the search then filters in memory, so typing reads no
// database), its busy flag and failure text, one write at a time, and the
// refresh signal that other screens follow.
//
// A failed load clears the busy flag, keeps the previous lists and keeps its
// message in loadError() until a later load succeeds; the screens show it with
// a retry. A write that fails passes its error on unchanged; a write that
// succeeds bumps the refresh signal and reloads.
class PurchasingListViewModel : public QObject {
    Q_OBJECT
public:
    explicit PurchasingListViewModel(QObject* parent = nullptr) : QObject(parent) {
        revisions_.setWantsReload([this] { return hasData(); });
    }

    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }
    // Whether a load has succeeded once.
    bool hasLoaded() const { return loaded_; }
    const QString& loadError() const { return loadError_; }
    const QString& search() const { return search_; }

    void load();
    // Stores the text and filters what was loaded; no database read.
    void setSearch(const QString& text);

    // The refresh revision this view model follows and bumps after each
    // successful write (RevisionFollower's rules). A new revision reloads
    // only when something is listed already (a screen that was never opened
    // stays unloaded until it is).
    RevisionFollower& revisions() { return revisions_; }

signals:
    void changed();

protected:
    // Reads every list and the summary; throws on failure.
    virtual void readAll() = 0;
    // Starts the read on a worker instead (the lists then arrive through
    // finishBackgroundLoad); false when this view model reads on this thread.
    virtual bool readInBackground() { return false; }
    // The answer of a background read: `apply` takes the lists read, or the
    // failure's text is kept.
    void finishBackgroundLoad(const std::function<void()>& apply, const QString& error);
    // Applies the search (and any other filter) to what readAll() kept.
    virtual void applyFilter() = 0;
    virtual bool hasData() const = 0;

    // Runs one write: refused with `busyMessage` while another runs, then
    // bump and reload on success; the saving flag is cleared in every case.
    template <typename Write>
    auto write(const QString& busyMessage, Write&& run) -> decltype(run()) {
        if (saving_) throw AppError::state(busyMessage);
        saving_ = true;
        emit changed();
        struct Clear {
            PurchasingListViewModel* self;
            ~Clear() {
                self->saving_ = false;
                emit self->changed();
            }
        } clear{this};
        auto result = run();
        revisions_.bumpOwn();
        load();
        return result;
    }

private:
    bool loading_ = false;
    bool saving_ = false;
    bool loaded_ = false;
    QString loadError_;
    QString search_;
    RevisionFollower revisions_{[this] {
        if (!saving_) load();
    }};
};

}  // namespace qpos
