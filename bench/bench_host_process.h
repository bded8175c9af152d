#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#ifdef __linux__
#include <unistd.h>
#endif

namespace qpos::bench {

// The local host as its own process (qpos_bench_local_host beside the bench),
// serving `database` with its files in `folder`; it stops when its standard
// input closes. start() waits for its "ready <port> <fingerprint>" line.
// `options` follow the two paths (see the host's own usage line).
class HostProcess {
public:
    int port = 0;
    QString fingerprint;

    bool start(const QString& database, const QString& folder, const QStringList& options = {}) {
        process_.setProgram(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qpos_bench_local_host")));
        process_.setArguments(QStringList{database, folder} + options);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(10000)) return false;
        const QList<QByteArray> ready = readLine(120000).split(' ');
        if (ready.size() != 3 || ready.at(0) != "ready") return false;
        port = ready.at(1).toInt();
        fingerprint = QString::fromLatin1(ready.at(2));
        return port > 0;
    }
    qint64 pid() const { return process_.processId(); }
    // The CPU time the process has used so far, all its threads, in seconds
    // (Linux; elsewhere 0).
    double cpuSeconds() const {
#ifdef __linux__
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
        if (!stat.open(QIODevice::ReadOnly)) return 0;
        const QByteArray text = stat.readAll();
        // The fields after the command name, which may hold spaces: state is
        // the first, utime the 12th and stime the 13th.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) return 0;
        return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
#else
        return 0;
#endif
    }
    // One command line; the numbers of the host's answer line.
    QList<double> command(const QByteArray& text) {
        process_.write(text + '\n');
        QList<double> numbers;
        for (const QByteArray& part : readLine(120000).split(' ')) numbers << part.toDouble();
        return numbers;
    }
    ~HostProcess() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

private:
    QByteArray readLine(int ms) {
        QElapsedTimer waited;
        waited.start();
        while (!process_.canReadLine()) {
            const qint64 left = ms - waited.elapsed();
            if (left <= 0 || !process_.waitForReadyRead(static_cast<int>(left))) return {};
        }
        return process_.readLine().trimmed();
    }
    QProcess process_;
};

}  // namespace qpos::bench
