#pragma once

#include <QCoreApplication>
#include <QFuture>

#include "utils/background.h"

namespace qpos {

// Watches a future that nobody awaits: when it ends with an exception, the
// exception is handled as reportBackgroundFailure says for `mode`. The
// check runs on the application's event loop.
template <typename T>
void reportFutureFailure(const QString& name, QFuture<T> future, FailureMode mode = FailureMode::DebugLine) {
    QObject* context = QCoreApplication::instance();
    if (!context) return;
    future.then(context, [name, mode](QFuture<T> finished) {
        try {
            finished.waitForFinished();  // rethrows the stored exception
        } catch (...) {
            reportBackgroundFailure(name, std::current_exception(), mode);
        }
    });
}

}  // namespace qpos
