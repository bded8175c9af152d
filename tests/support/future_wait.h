#pragma once

#include <QFuture>
#include <stdexcept>
#include <type_traits>

#include "support/event_loop.h"

namespace qpos::test {

// The result of a future, the event loop turned until it is in; throws
// (failing the test) when it is not in within the timeout. For tests only:
// the application never waits on a future, it continues from it.
template <typename T>
T resultOf(QFuture<T> future, int timeoutMs = 30000) {
    if (!waitUntil([&] { return future.isFinished(); }, timeoutMs))
        throw std::runtime_error("the future did not finish in time");
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();  // rethrows its failure
    else
        return future.result();
}

}  // namespace qpos::test
