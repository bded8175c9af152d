#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace qpos::test {

// The debug lines of the application's categories while it lives (one at a
// time): for checks of what a background step reports.
class LogCapture {
public:
    explicit LogCapture(const QString& rules = QStringLiteral("qpos.*.debug=true")) {
        sink() = &lines;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            if (sink()) sink()->append(message);
        });
        QLoggingCategory::setFilterRules(rules);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        sink() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines that start with `prefix`.
    QStringList startingWith(const QString& prefix) const {
        QStringList out;
        for (const QString& line : lines)
            if (line.startsWith(prefix)) out << line;
        return out;
    }

    QStringList lines;

private:
    static QStringList*& sink() {
        static QStringList* current = nullptr;
        return current;
    }
    QtMessageHandler previous_ = nullptr;
};

}  // namespace qpos::test
