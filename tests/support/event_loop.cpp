#include "support/event_loop.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

namespace qpos::test {

void drainQueuedCalls(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        // Queued after everything already waiting, so it runs after all of it.
        bool reached = false;
        QTimer::singleShot(0, QCoreApplication::instance(), [&reached] { reached = true; });
        if (!QTest::qWaitFor([&reached] { return reached; })) return;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) { return QTest::qWaitFor(pred, timeoutMs); }

}  // namespace qpos::test
