#pragma once

#include <QFuture>
#include <QList>
#include <QSemaphore>
#include <QtConcurrent/QtConcurrentRun>

#include "utils/background.h"

namespace qpos::test {

// Every thread of the worker pool held busy until release (or the end of
// the scope): work queued meanwhile waits for a free worker, so a test can
// look at the caller while its work is still outstanding.
class HeldWorkerPool {
public:
    HeldWorkerPool() {
        const int n = workerPool().maxThreadCount();
        for (int i = 0; i < n; ++i)
            held_.push_back(QtConcurrent::run(&workerPool(), [this] {
                started_.release();
                gate_.acquire();
            }));
        started_.acquire(n);
    }
    ~HeldWorkerPool() { release(); }
    HeldWorkerPool(const HeldWorkerPool&) = delete;
    HeldWorkerPool& operator=(const HeldWorkerPool&) = delete;

    void release() {
        gate_.release(int(held_.size()) - released_);
        released_ = int(held_.size());
        for (auto& f : held_) f.waitForFinished();
    }

private:
    QSemaphore started_;
    QSemaphore gate_;
    QList<QFuture<void>> held_;
    int released_ = 0;
};

}  // namespace qpos::test
