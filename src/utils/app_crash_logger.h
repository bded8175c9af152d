#pragma once

#include <QMutex>
#include <QString>

namespace qpos {

// Appends one plain-text record per uncaught error to crash_log.txt in the
// folder quorvel_pos_logs under the system temporary folder. Never throws,
// never shows anything, never stops the application.
class AppCrashLogger {
public:
    static AppCrashLogger& instance();

    // Installs the platform hook (uncaught C++ exceptions reaching std::terminate).
    // The toolkit hook lives in the application object's event dispatch.
    static void initialize();

    // Errors of the guarded start-up context and of fire-and-forget tasks.
    static void logZoneError(const QString& error, const QString& stackTrace = {});
    // Errors caught by the toolkit while dispatching an event.
    static void logToolkitError(const QString& error, const QString& library, const QString& context);

    void logError(const QString& error, const QString& stackTrace, const QString& source, const QString& library = {},
                  const QString& context = {});

    // Navigator observer: the route now showing.
    void setCurrentRoute(const QString& route);
    QString currentRoute() const;

    static QString logFilePath();
    QString buildRecord(const QString& error, const QString& stackTrace, const QString& source, const QString& library,
                        const QString& context) const;

    static constexpr const char* kToolkitSource = "qt";

private:
    AppCrashLogger() = default;
    mutable QMutex mutex_;
    QString route_ = QStringLiteral("(startup)");
    QString lastAction_ = QStringLiteral("(none)");
};

}  // namespace qpos
