#pragma once

#include <QByteArray>
#include <QFuture>
#include <QPromise>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>

#include "services/local_host/local_host_http.h"
#include "utils/bounded_stage.h"

namespace qpos {

// Takes a host's catalogue reply as it arrives. A stage of its own splits
// it member by member, and a second one stores the sales, a batch per
// commit, on its own connection to the terminal's database file (the
// batches parsed ahead on the worker pool, each sale read from its text
// straight into the rows it is stored as, without a tree of it); everything
// else of the snapshot (categories, brands, products, settings), parsed on
// the pool as well, is kept for LocalHostCatalogImport::store, which caches their media and writes them
// once the reply is whole. So neither the reply nor a tree of it is ever held
// whole, and the counter stays responsive while a year of sales comes in.
// The bytes waiting for the first stage are bounded (kQueueBytes): a full
// stage holds the download back, and the download never waits on it. A cut
// or malformed reply stores no catalogue; the sales of the batches already
// committed stay (each a complete copy of the host's, stored again
// unchanged by the next import). The log the sales were
// written to is copied into the file on the pool afterwards (see LogCopyGate).
class LocalHostCatalogReceiver : public LocalHostBodySink {
public:
    // Holds back the copy of the log into the file after a whole reply until
    // the catalogue is stored too (open()), or kLogCopyWaitMs at the most: a
    // copy beside the catalogue store made its commits wait for the disk.
    class LogCopyGate {
    public:
        void open();
        // Whether a copy waits for it (known once the outcome is told).
        bool holding() const;
        // Whether it opened within `ms`.
        bool waitOpen(int ms);

    private:
        friend class LocalHostCatalogReceiver;
        std::once_flag once_;
        std::promise<void> open_;
        const std::shared_future<void> opened_ = open_.get_future().share();
        std::atomic<bool> holding_{false};
    };
    static constexpr int kLogCopyWaitMs = 3000;

    static constexpr qint64 kQueueBytes = 8LL * 1024 * 1024;
    static constexpr int kSalesPerCommit = 2500;
    // Sales parsed per task on the worker pool, and the tasks waiting for
    // the storing thread: two commits' worth, so the pool parses the next
    // commit's sales while one is written and the storing never waits for
    // them. The reading of the reply waits while that many are waiting.
    static constexpr int kSalesPerParse = 500;
    static constexpr int kBatchesAhead = 2 * kSalesPerCommit / kSalesPerParse;
    // The page cache of the thread's connection, so a commit's index pages
    // stay in memory until it is written.
    static constexpr int kCacheKiB = 32 * 1024;
    // A reply up to this size is also kept whole, so a malformed one is
    // described by the JSON parser's own words.
    static constexpr qint64 kKeptBytes = 64LL * 1024;

    // Without a gate the log is copied as soon as the outcome is told. A sale
    // of `ownDeviceId` (this terminal) already on file is kept as it is.
    // `leftOut`, when given, gets Outcome::salesLeftOut as well, before the
    // outcome is told.
    explicit LocalHostCatalogReceiver(QString databasePath, std::shared_ptr<LogCopyGate> gate = nullptr,
                                      QString ownDeviceId = {}, std::shared_ptr<QStringList> leftOut = nullptr);
    ~LocalHostCatalogReceiver() override;
    LocalHostCatalogReceiver(const LocalHostCatalogReceiver&) = delete;
    LocalHostCatalogReceiver& operator=(const LocalHostCatalogReceiver&) = delete;

    qint64 room() override;
    void write(const char* data, qint64 size) override;
    void finish(bool whole) override;

    struct Outcome {
        bool ok = false;
        QJsonObject rest;          // the snapshot without its sales
        QString message;           // why not
        bool notObject = false;    // valid JSON, but not an object
        bool storeFailed = false;  // the database refused a sale (message: its words)
        qsizetype salesStored = 0;
        // Why each sale the reply held was left out (its invoice number held
        // by another sale, a row of another sale): one text each.
        QStringList salesLeftOut;
    };
    // What the stage made of the body, once it has ended. The future
    // finishes on the stage's thread: continue from it with a guard object
    // (QFuture::then(guard, ...)), and let that continuation hold no
    // reference to the receiver, which must never be released on that
    // thread.
    QFuture<Outcome> outcome() const { return finished_; }
    // The reply's first bytes (at most kKeptBytes).
    QByteArray head() const;

private:
    // The reading of the reply, on the stage's thread.
    class Reader;
    void stopped();

    const QString databasePath_;
    const std::shared_ptr<LogCopyGate> gate_;
    const QString ownDeviceId_;
    const std::shared_ptr<QStringList> leftOut_;
    // What the download told so far, read by the stage as well.
    mutable std::mutex mutex_;
    qint64 total_ = 0;
    bool ended_ = false;
    bool whole_ = false;
    bool refused_ = false;  // the stage stopped taking bytes
    QByteArray kept_;
    std::atomic<bool> stop_{false};  // the receiver is going away
    QPromise<Outcome> done_;
    QFuture<Outcome> finished_;
    std::unique_ptr<Reader> reader_;  // the stage's own
    BoundedStage<QByteArray> stage_;  // last: started once the rest is made
};

}  // namespace qpos
