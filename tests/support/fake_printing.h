#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include "platform/print_service.h"
#include "platform/printer_link.h"

namespace qpos::test {

// A printer link that records what was asked of it; it answers as told, at once.
class FakePrinterLink : public PrinterLink {
public:
    QFuture<LinkConnectOutcome> connectTo(const QString& address, int timeoutMs) override {
        connectAddresses << address;
        lastTimeoutMs = timeoutMs;
        connected = nextConnect.ok();
        return QtFuture::makeReadyFuture(nextConnect);
    }
    bool isConnected() const override {
        ++stateQuestions;
        return connected;
    }
    QFuture<bool> write(const QByteArray& bytes) override {
        writes << bytes;
        return QtFuture::makeReadyFuture(writeSucceeds);
    }
    bool disconnectLink() override {
        ++disconnects;
        connected = false;
        return true;
    }

    LinkConnectOutcome nextConnect = LinkConnectOutcome::connected();
    bool connected = false;
    bool writeSucceeds = true;
    QStringList connectAddresses;
    int lastTimeoutMs = 0;
    mutable int stateQuestions = 0;
    int disconnects = 0;
    QList<QByteArray> writes;
};

// A print service that records job names and the documents it was given.
class FakePrintService : public PrintService {
public:
    bool printDocument(const QString& jobName, const std::function<doc::Document()>& build) override {
        jobNames << jobName;
        if (whilePrinting) whilePrinting();
        if (!answer) return false;
        pageCounts << build().pageCount();
        return true;
    }
    bool answer = true;
    // Runs while the dialog would be open (what a caller did before it).
    std::function<void()> whilePrinting;
    QStringList jobNames;
    QList<int> pageCounts;
};

}  // namespace qpos::test
