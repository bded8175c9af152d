/*
 * Takes a list load from the busy flag to the final changed() signal. load() offers the read to
 * readInBackground() first; if that accepts, finishBackgroundLoad() completes the work later, else
 * readAll() runs at once.
 */
#include "viewmodels/purchasing_list_viewmodel.h"

#include <exception>

#include "utils/log_categories.h"

namespace qpos {

void PurchasingListViewModel::load() {
    loading_ = true;
    emit changed();
    if (readInBackground()) return;
    try {
        readAll();
        loaded_ = true;
        // Cleared only after readAll() has returned, so an earlier failure's message stays during
        // the retry.
        loadError_.clear();
        applyFilter();
    } catch (const AppError& e) {
        loadError_ = e.message();
    } catch (const std::exception& e) {
        loadError_ = QString::fromLocal8Bit(e.what());
    }
    if (!loadError_.isEmpty()) qCWarning(lcDb) << "purchasing load failed:" << loadError_;
    loading_ = false;
    emit changed();
}

void PurchasingListViewModel::finishBackgroundLoad(const std::function<void()>& apply, const QString& error) {
    loadError_ = error;
    // The error text decides the outcome: empty means success, although an exception from apply()
    // still turns it into a failure.
    if (error.isEmpty()) {
        try {
            apply();
            loaded_ = true;
            applyFilter();
        } catch (const std::exception& e) {
            loadError_ = QString::fromLocal8Bit(e.what());
        }
    }
    if (!loadError_.isEmpty()) qCWarning(lcDb) << "purchasing load failed:" << loadError_;
    loading_ = false;
    emit changed();
}

void PurchasingListViewModel::setSearch(const QString& text) {
    search_ = text;
    applyFilter();
    emit changed();
}

}  // namespace qpos
