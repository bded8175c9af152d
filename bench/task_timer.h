#pragma once
// The application object of the UI benchmarks: it times every task the event
// loop runs (one outermost event delivery: a posted call, a timer, a paint)
// so that a benchmark can name the longest single task, which is what a user
// feels as a stall, apart from a drain that runs many short ones in a row.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QString>
#include <ctime>

namespace task_timing {

class TaskTimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0) {
            if (!trace_) {
                ++depth_;
                const bool handled = QApplication::notify(receiver, event);
                --depth_;
                return handled;
            }
            QElapsedTimer t;
            t.start();
            const double cpu0 = threadCpuMs();
            const int type = event->type();
            const QString what = describe(receiver);
            ++depth_;
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
            if (ms > 4)
                qInfo("%*s%.1f ms (cpu %.1f) %s (event %d)", depth_ * 2, "", ms, threadCpuMs() - cpu0, qPrintable(what),
                      type);
            return handled;
        }
        ++depth_;
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        const int type = event->type();
        const QString what = describe(receiver);
        const bool handled = QApplication::notify(receiver, event);
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuMs() - cpu0;
        --depth_;
        if (cpu > longestCpuMs_) {
            longestCpuMs_ = cpu;
            longestCpuWhat_ = QStringLiteral("%1 (event %2)").arg(what).arg(type);
        }
        if (trace_ && ms > 4) qInfo("%.1f ms (cpu %.1f) %s (event %d)", ms, cpu, qPrintable(what), type);
        if (ms > longestMs_) {
            longestMs_ = ms;
            longestWhat_ = QStringLiteral("%1 (event %2)").arg(what).arg(type);
        }
        return handled;
    }

    // The longest task since the last reset, and what ran it.
    double longestMs() const { return longestMs_; }
    QString longestWhat() const { return longestWhat_; }
    // The task that took the most CPU time of the UI thread (on a loaded
    // machine the wall time of a task also holds the waits for a core).
    double longestCpuMs() const { return longestCpuMs_; }
    QString longestCpuWhat() const { return longestCpuWhat_; }
    void resetLongest() {
        longestMs_ = 0;
        longestWhat_.clear();
        longestCpuMs_ = 0;
        longestCpuWhat_.clear();
    }

    static TaskTimedApplication* instance() {
        return dynamic_cast<TaskTimedApplication*>(QCoreApplication::instance());
    }

    // The CPU time the calling thread has used so far.
    static double threadCpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    }

private:
    static QString describe(QObject* o) {
        if (!o) return QStringLiteral("?");
        QString s = QString::fromLatin1(o->metaObject()->className());
        if (!o->objectName().isEmpty()) s += QLatin1Char('#') + o->objectName();
        // A scroll area's viewport is named by its area.
        if (o->objectName() == QLatin1String("qt_scrollarea_viewport") && o->parent())
            s += QStringLiteral(" of ") + describe(o->parent());
        return s;
    }

    // QPOS_BENCH_TRACE=1 prints every task over 4 ms and the deliveries
    // inside it that took over 4 ms, innermost first.
    const bool trace_ = qEnvironmentVariableIsSet("QPOS_BENCH_TRACE");
    int depth_ = 0;
    double longestMs_ = 0;
    QString longestWhat_;
    double longestCpuMs_ = 0;
    QString longestCpuWhat_;
};

}  // namespace task_timing
