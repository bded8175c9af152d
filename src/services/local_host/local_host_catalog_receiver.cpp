#include "services/local_host/local_host_catalog_receiver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <deque>

#include "local_db/app_database.h"
#include "repositories/transaction_repository.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_sales_json.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/json_member_stream.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

// A failure of the reply's text, told apart from the database's.
struct ReplyTextError {
    QString message;
};

QJsonValue parsedValue(const QByteArray& text) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &parse);
    if (parse.error != QJsonParseError::NoError) throw ReplyTextError{parse.errorString()};
    return doc.array().at(0);
}

}  // namespace

LocalHostCatalogReceiver::LocalHostCatalogReceiver(QString databasePath) : databasePath_(std::move(databasePath)) {
    done_.start();
    finished_ = done_.future();
    thread_ = QThread::create([this] {
        run();
        bool stopped = false;
        {
            std::lock_guard lock(mutex_);
            stopped = stop_;
        }
        // A receiver going away has no outcome to tell.
        if (stopped)
            done_.future().cancel();
        else
            done_.addResult(outcome_);
        done_.finish();
    });
    thread_->start();
}

LocalHostCatalogReceiver::~LocalHostCatalogReceiver() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_->wait();
    delete thread_;
}

qint64 LocalHostCatalogReceiver::room() {
    std::lock_guard lock(mutex_);
    if (refused_) return -1;
    return std::max<qint64>(0, kQueueBytes - queued_);
}

void LocalHostCatalogReceiver::write(const char* data, qint64 size) {
    {
        std::lock_guard lock(mutex_);
        if (refused_ || ended_) return;
        if (kept_.size() < kKeptBytes) kept_.append(data, std::min(size, kKeptBytes - kept_.size()));
        total_ += size;
        queue_.emplace_back(data, size);
        queued_ += size;
    }
    wake_.notify_one();
}

void LocalHostCatalogReceiver::finish(bool whole) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        ended_ = true;
        whole_ = whole;
    }
    wake_.notify_one();
}

QByteArray LocalHostCatalogReceiver::head() const {
    std::lock_guard lock(mutex_);
    return kept_;
}

namespace {

struct ParsedSales {
    QList<TransactionRepository::PreparedRemoteSale> sales;
    QString error;  // the first text that is not JSON, or why a sale could not be read
};

// The sales of a batch of element texts; an element that is JSON but not a
// sale object (a number, a list) is skipped, as in a whole reply.
ParsedSales parseSales(const QList<QByteArray>& texts) {
    ParsedSales out;
    out.sales.reserve(texts.size());
    ReceivedSaleRows rows;
    for (const QByteArray& text : texts) {
        QJsonParseError parse{};
        const QJsonDocument doc = QJsonDocument::fromJson(text, &parse);
        if (parse.error != QJsonParseError::NoError) {
            try {
                parsedValue(text);
            } catch (const ReplyTextError& e) {
                out.error = e.message;
                return out;
            }
            continue;
        }
        if (!doc.isObject()) continue;
        // A failure travels back as text: one escaping a pool task would lose
        // its words, and a later wait for the task would throw it again.
        try {
            const QJsonObject element = doc.object();
            // The host's own shape is read straight into the rows; any other
            // through the records.
            switch (readSaleRows(element, rows)) {
            case SaleElement::Rows:
                out.sales << TransactionRepository::prepareRemoteSale(std::move(rows.sale), std::move(rows.payment),
                                                                      std::move(rows.lines));
                break;
            case SaleElement::NoSale: break;
            case SaleElement::Other:
                if (auto bundle = LocalHostCatalogImport::saleBundle(element))
                    out.sales << TransactionRepository::prepareRemoteSale(std::move(*bundle));
                break;
            }
        } catch (const std::exception& e) {
            out.error = errorText(e);
            return out;
        }
    }
    return out;
}

}  // namespace

void LocalHostCatalogReceiver::run() {
    Outcome out;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<TransactionRepository> transactions;
    // Sales are parsed a batch per task on the worker pool, a few batches
    // ahead, and stored here in the order they came.
    QList<QByteArray> texts;
    std::deque<QFuture<ParsedSales>> parsing;
    // The parsed sales wait here until a commit's worth has come: a commit
    // writes every page it touched to the log once, and a first import of a
    // year of sales spent most of its time on the pages of small ones.
    QList<TransactionRepository::PreparedRemoteSale> pending;
    const auto commitPending = [&] {
        if (pending.isEmpty()) return;
        if (!db) {
            db = std::make_unique<AppDatabase>(databasePath_);
            db->openForWorker();
            // The log is copied into the file once, after the last commit,
            // and only that copy waits for the disk: a sale whose commit a
            // power cut takes back is stored again by the next import.
            db->rawQuery(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
            db->execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
            db->execute(QStringLiteral("PRAGMA cache_size = %1").arg(kCacheKiB * -1));
            // What a statement may have to take back stays in memory: storing
            // a sale touches a page of every index of the sales table, more
            // than SQLite keeps in memory before it writes that journal to a
            // file of its own, page by page, for every sale.
            db->execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
            transactions = std::make_unique<TransactionRepository>(TransactionRepository::Dependencies{*db});
        }
        // One commit per batch; a sale that cannot be stored takes its batch
        // back, one holding another sale's rows is left out alone.
        const int leftOut = transactions->saveRemoteSales(pending);
        out.salesStored += pending.size() - leftOut;
        // Freed on the pool: the thread goes on with the next batch.
        (void)QtConcurrent::run(&workerPool(), [done = std::move(pending)] {});
        pending = {};
    };
    const auto storeNext = [&] {
        QFuture<ParsedSales> next = std::move(parsing.front());
        parsing.pop_front();
        ParsedSales parsed = next.result();
        if (!parsed.error.isEmpty()) throw ReplyTextError{parsed.error};
        pending.append(std::move(parsed.sales));
        if (pending.size() >= kSalesPerCommit) commitPending();
    };
    const auto parseBatch = [&] {
        if (texts.isEmpty()) return;
        parsing.push_back(QtConcurrent::run(&workerPool(), [batch = std::move(texts)] { return parseSales(batch); }));
        texts = {};
        while (parsing.size() > kBatchesAhead) storeNext();
    };
    JsonMemberStream stream(
        {QStringLiteral("transactions")},
        [&](const QString& key, const QByteArray& text) { out.rest.insert(key, parsedValue(text)); },
        [&](const QString&, const QByteArray& text) {
            texts << text;
            if (texts.size() >= kSalesPerParse) parseBatch();
        });

    bool whole = false;
    try {
        for (;;) {
            QByteArray piece;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || ended_ || !queue_.empty(); });
                if (stop_) return;
                if (queue_.empty()) {
                    whole = whole_;
                    break;
                }
                piece = std::move(queue_.front());
                queue_.pop_front();
                queued_ -= piece.size();
            }
            if (!stream.feed(piece.constData(), piece.size())) throw ReplyTextError{stream.error()};
        }
        if (!whole) {
            out.message = QStringLiteral("The catalog reply was cut off.");
        } else if (stream.blank()) {
            out.ok = true;  // an empty body: nothing to store
        } else if (!stream.finish()) {
            throw ReplyTextError{stream.error()};
        } else {
            parseBatch();
            while (!parsing.empty()) storeNext();
            commitPending();
            out.ok = true;
        }
    } catch (const ReplyTextError& e) {
        out.message = e.message;
        // A small reply is taken to its end, to be described below.
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || ended_ || total_ > kKeptBytes; });
        if (stop_) return;
        whole = ended_ && whole_;
    } catch (const std::exception& e) {
        out.message = errorText(e);
        out.storeFailed = true;
    }
    for (QFuture<ParsedSales>& batch : parsing) batch.waitForFinished();
    // The log is copied into the file beside what comes next (the catalogue
    // stored by the UI thread's connection), never in its way: a PASSIVE copy
    // blocks no writer, and the UI thread's own copy after its commit finds
    // the log taken and skips it. The log is then emptied only if no writer
    // or reader holds it at that moment; otherwise later commits copy what is
    // left.
    if (db) {
        (void)QtConcurrent::run(&workerPool(), [path = databasePath_] {
            try {
                AppDatabase copy(path);
                copy.openForWorker();
                copy.rawQuery(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
                copy.rawQuery(QStringLiteral("PRAGMA busy_timeout = 0"));
                copy.rawQuery(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            } catch (const std::exception& e) {
                qCDebug(lcSync).noquote() << "LocalHost catalog: the log was not copied yet:" << errorText(e);
            }
        });
    }
    {
        std::lock_guard lock(mutex_);
        if (!out.ok) refused_ = true;
        // A small reply is described by the parser's own words, as a whole
        // reply would be.
        if (!out.ok && !out.storeFailed && whole && total_ <= kKeptBytes) {
            QJsonParseError parse{};
            const QJsonDocument doc = QJsonDocument::fromJson(kept_, &parse);
            if (parse.error != QJsonParseError::NoError)
                out.message = parse.errorString();
            else if (!doc.isObject())
                out.notObject = true;
        }
        queue_.clear();
        queued_ = 0;
    }
    if (!out.ok) out.rest = {};
    outcome_ = std::move(out);
}

}  // namespace qpos
