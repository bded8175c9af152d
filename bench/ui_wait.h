#pragma once
// Waiting for a screen's load in a UI benchmark. The load's answer comes from
// a worker as a posted event, so the wait sleeps in the event loop until
// something arrives, as the application's loop does: it adds no polling of its
// own to the UI thread's CPU time, which is what the screen benchmarks report.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace screen_wait {

// Runs the event loop until `done()` holds or `limitMs` have passed, then
// delivers what the last event posted (layouts, paints). True when done.
template <typename Done>
bool waitForScreen(Done done, int limitMs = 60000) {
    QElapsedTimer waited;
    waited.start();
    // A bounded sleep: the condition is read again at least this often.
    QTimer wake;
    wake.start(20);
    QCoreApplication::processEvents();
    while (!done() && waited.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    return done();
}

}  // namespace screen_wait
