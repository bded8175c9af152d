/*
 * Checks the exact text of crash records by writing them through the logger and reading the log
 * file back. Each case first points the application-data folder at a temporary one, so the file
 * holds only that case's records. The logger is a single shared instance, so the route set for the
 * format check is put back at the end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWindow>

#include "support/temp_app_data.h"
#include "utils/app_crash_logger.h"

using namespace qpos;

namespace {
// A file that cannot be opened reads as an empty string, so a log that was not written fails the
// text checks that follow.
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}
}  // namespace

TEST(AppCrashLoggerTest, RecordFormat) {
    // The record's size field is expected to show this window's size, so the window must be shown
    // before anything is logged.
    QWindow window;
    window.resize(1366, 768);
    window.show();
    const QString route = AppCrashLogger::instance().currentRoute();
    AppCrashLogger::instance().setCurrentRoute(QStringLiteral("/pos"));

    struct Case {
        const char* source;
        const char* library;
        const char* context;
        const char* error;
        const char* stack;
        const char* tail;
    };
    // An empty library or context is written as "-" and an empty stack as "(not available)". The
    // line break inside "bad\nstate" is kept as it is, so an error may span several lines of the
    // record.
    const Case cases[] = {
        {"zone", "", "", "Exception: boom", "",
         "\nlibrary=-\ncontext=-\nerror=Exception: boom\nstack=(not available)\n"},
        {"qt", "widgets library", "while painting", "bad\nstate", "#0 main",
         "\nlibrary=widgets library\ncontext=while painting\nerror=bad\nstate\nstack=#0 main\n"},
        {"platform", "", "", "terminate", "", "\nlibrary=-\ncontext=-\nerror=terminate\nstack=(not available)\n"},
    };
    // The seconds may carry three or six decimals. The optional last three form group 1, which
    // makes the source group 2.
    const QRegularExpression head(QStringLiteral(
        R"(^\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(\d{3})?\] source=(\w+) route=/pos device=desktop )"
        R"(size=1366x768 platform=\S+ action=\S+\n)"));
    for (const auto& c : cases) {
        // A new folder for each row, so that the head pattern and the tail are compared with one
        // record alone.
        test::TempAppData appData;
        AppCrashLogger::instance().logError(QString::fromUtf8(c.error), QString::fromUtf8(c.stack),
                                            QString::fromLatin1(c.source), QString::fromUtf8(c.library),
                                            QString::fromUtf8(c.context));
        const QString text = readAll(appData.crashLogPath());
        const auto m = head.match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        EXPECT_EQ(m.captured(2), QString::fromLatin1(c.source));
        // The record, then one empty line.
        EXPECT_EQ(text.mid(text.indexOf(QLatin1Char('\n'))), QString::fromUtf8(c.tail) + QLatin1Char('\n'))
            << text.toStdString();
    }
    AppCrashLogger::instance().setCurrentRoute(route);
}

// Covers the file over several writes: a second record is added after the first, and a write after
// the folder was deleted starts a new file.
TEST(AppCrashLoggerTest, RecordsAppendAndDeletedFolderIsRecreated) {
    test::TempAppData appData;
    AppCrashLogger::logZoneError(QStringLiteral("first"));
    AppCrashLogger::logToolkitError(QStringLiteral("second"), QStringLiteral("widgets library"), QStringLiteral("ctx"));
    QString text = readAll(appData.crashLogPath());
    // A blank line followed by "[" occurs only between two records, so two records give exactly
    // one match.
    EXPECT_EQ(text.count(QStringLiteral("\n\n[")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("] source=qt route=")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\nstack=(not available)\n\n")));

    ASSERT_TRUE(QDir(QFileInfo(appData.crashLogPath()).absolutePath()).removeRecursively());
    AppCrashLogger::logZoneError(QStringLiteral("third"));
    text = readAll(appData.crashLogPath());
    EXPECT_TRUE(text.startsWith(QLatin1Char('[')));
    // One record in the new file shows that the first two went with the deleted folder.
    EXPECT_EQ(text.count(QStringLiteral("] source=")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("\nerror=third\n")));
}
