#include "services/local_host/local_host_catalog_receiver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "local_db/app_database.h"
#include "platform/heap_limits.h"
#include "repositories/transaction_repository.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_sales_json.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/bounded_stage.h"
#include "utils/json_member_stream.h"
#include "utils/log_categories.h"
#include "utils/worker.h"

namespace qpos {

namespace {

// A failure of the reply's text, told apart from the database's.
struct ReplyTextError {
    QString message;
};

// A failure of storing the sales as the reply arrives. A database failure
// that names no sale (a batch's statement, its commit) is told of the host's
// sales; the engine's words go to the log.
QString storeFailureText(const std::exception& e) {
    const auto* app = dynamic_cast<const AppError*>(&e);
    if (!app || !app->isDatabaseFailure()) return errorText(e);
    qCWarning(lcSync).noquote() << "LocalHost catalog: the received sales were not stored:" << app->databaseDetail();
    return app->namesRecord() ? app->message()
                              : app->restated(QStringLiteral("The host's sales were not stored")).message();
}

QJsonValue parsedValue(const QByteArray& text) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &parse);
    if (parse.error != QJsonParseError::NoError) throw ReplyTextError{parse.errorString()};
    return doc.array().at(0);
}

// A member of the snapshot other than the sales, parsed on the pool.
struct ParsedMember {
    QJsonValue value;
    QString error;  // the parser's words for a text that is not JSON
};

}  // namespace

void LocalHostCatalogReceiver::LogCopyGate::open() {
    std::call_once(once_, [this] { open_.set_value(); });
}

bool LocalHostCatalogReceiver::LogCopyGate::holding() const { return holding_; }

bool LocalHostCatalogReceiver::LogCopyGate::waitOpen(int ms) {
    return opened_.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

qint64 LocalHostCatalogReceiver::room() {
    {
        std::lock_guard lock(mutex_);
        if (refused_) return -1;
    }
    return qint64(stage_.room().value_or(0));
}

void LocalHostCatalogReceiver::write(const char* data, qint64 size) {
    {
        std::lock_guard lock(mutex_);
        if (refused_ || ended_) return;
        if (kept_.size() < kKeptBytes) kept_.append(data, std::min(size, kKeptBytes - kept_.size()));
        total_ += size;
    }
    (void)stage_.offer(QByteArray(data, size));
}

void LocalHostCatalogReceiver::finish(bool whole) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        ended_ = true;
        whole_ = whole;
    }
    stage_.end();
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

// A sale element read through a tree of it, as a whole reply is: a text
// that is not JSON gives the parser's words; an element that is JSON but not
// a sale object (a number, a list) is skipped.
void readSaleTree(const QByteArray& text, ParsedSales& out) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parse);
    if (parse.error != QJsonParseError::NoError) {
        try {
            parsedValue(text);
        } catch (const ReplyTextError& e) {
            out.error = e.message;
        }
        return;
    }
    if (!doc.isObject()) return;
    const QJsonObject element = doc.object();
    // The host's own shape is read straight into the rows; any other
    // through the records.
    ReceivedSaleRows rows;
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
}

// The rows of stored sales, kept to be filled again by the next batches:
// rows freed a commit after they were parsed would have the heaps give their
// pages back and take them again for every batch, which costs more than the
// parse. Holds at most kKept sales' rows; what it holds is
// freed with it, once the reply ends.
class SaleRowsStock {
public:
    static constexpr std::size_t kKept = 2 * LocalHostCatalogReceiver::kSalesPerCommit;

    // Up to `n` sales' rows to fill again (fewer, or none, when it has fewer).
    std::vector<ReceivedSaleBoundRows> take(std::size_t n) {
        std::lock_guard lock(mutex_);
        const std::size_t from = spare_.size() - std::min(n, spare_.size());
        std::vector<ReceivedSaleBoundRows> out(std::make_move_iterator(spare_.begin() + std::ptrdiff_t(from)),
                                               std::make_move_iterator(spare_.end()));
        spare_.resize(from);
        return out;
    }
    // The rows of sales stored, or left unused; past kKept the rest is freed.
    void give(QList<TransactionRepository::PreparedRemoteSale>&& sales) {
        std::vector<ReceivedSaleBoundRows> rows;
        rows.reserve(std::size_t(sales.size()));
        for (TransactionRepository::PreparedRemoteSale& sale : sales)
            rows.push_back({std::move(sale.boundSale), std::move(sale.boundPayment), std::move(sale.boundLines)});
        sales = {};
        give(std::move(rows));
    }
    void give(std::vector<ReceivedSaleBoundRows>&& rows) {
        std::lock_guard lock(mutex_);
        for (ReceivedSaleBoundRows& r : rows) {
            if (spare_.size() >= kKept) break;
            spare_.push_back(std::move(r));
        }
    }

private:
    std::mutex mutex_;
    std::vector<ReceivedSaleBoundRows> spare_;
};

// The sales of a batch of element texts, each read from its text straight
// into the rows it is stored as (rows of stored sales from the stock, filled
// again); one that reader leaves to the tree is read through it.
ParsedSales parseSales(const QList<QByteArray>& texts, SaleRowsStock& stock) {
    ParsedSales out;
    out.sales.reserve(texts.size());
    std::vector<ReceivedSaleBoundRows> spare = stock.take(std::size_t(texts.size()));
    ReceivedSaleBoundRows rows;
    bool taken = true;  // `rows` went to a sale: the next one needs rows of its own
    for (const QByteArray& text : texts) {
        if (taken && !spare.empty()) {
            rows = std::move(spare.back());
            spare.pop_back();
        }
        taken = false;
        // A failure travels back as text: one escaping a pool task would lose
        // its words, and a later wait for the task would throw it again.
        try {
            switch (readSaleText(text, rows)) {
            case SaleElement::Rows:
                out.sales << TransactionRepository::prepareRemoteSale(std::move(rows.sale), std::move(rows.payment),
                                                                      std::move(rows.lines));
                taken = true;
                continue;
            case SaleElement::NoSale: continue;
            case SaleElement::Other: break;
            }
            readSaleTree(text, out);
        } catch (const std::exception& e) {
            out.error = errorText(e);
        }
        if (!out.error.isEmpty()) break;
    }
    stock.give(std::move(spare));
    return out;
}

}  // namespace

namespace {

// The storing of the parsed batches, in the order they were handed over, on
// a stage of its own: the reading of the reply and the parsing of the next
// batches go on while a commit is written.
class BatchStorer {
public:
    BatchStorer(QString databasePath, int ahead, QString ownDeviceId, std::shared_ptr<SaleRowsStock> stock)
        : databasePath_(std::move(databasePath)),
          ownDeviceId_(std::move(ownDeviceId)),
          stock_(std::move(stock)),
          stage_(std::size_t(ahead), {.item = [this](QFuture<ParsedSales>& batch) { store(batch); },
                                      .drained = [this] { commit(); },
                                      // The connection ends on the thread that opened it.
                                      .stopped =
                                          [this] {
                                              transactions_.reset();
                                              db_.reset();
                                          }}) {}
    ~BatchStorer() { abandon(); }
    BatchStorer(const BatchStorer&) = delete;
    BatchStorer& operator=(const BatchStorer&) = delete;

    // Hands over a batch being parsed, waiting while `ahead` wait to be
    // stored. False once storing has stopped on a failure.
    bool push(QFuture<ParsedSales> batch) { return stage_.push(std::move(batch)); }
    // No more batches: stores the rest and commits it. Throws what stopped
    // the storing: a ReplyTextError for a text that is not a sale, the
    // database's failure as it came.
    qsizetype finish() {
        stage_.close();
        return stored_;
    }
    // Why each sale left out was (known once the storing has ended).
    const QStringList& leftOut() const { return leftOut_; }
    // Stops without committing what waits (the reply failed).
    void abandon() {
        for (QFuture<ParsedSales>& batch : stage_.cancel()) batch.waitForFinished();
    }
    void rethrow() const { stage_.rethrow(); }
    // Whether the storing wrote to the file (known once it has ended).
    bool wrote() const { return wrote_; }

private:
    void store(QFuture<ParsedSales>& batch) {
        ParsedSales parsed = batch.takeResult();
        if (!parsed.error.isEmpty()) throw ReplyTextError{parsed.error};
        pending_.append(std::move(parsed.sales));
        if (pending_.size() >= LocalHostCatalogReceiver::kSalesPerCommit) commit();
    }

    // Throws the database's failure as it came: it stops the stage.
    void commit() {
        if (pending_.isEmpty()) return;
        if (!db_) {
            db_ = std::make_unique<AppDatabase>(databasePath_);
            db_->openForWorker();
            wrote_ = true;
            // The log is copied into the file once, after the last
            // commit, and only that copy waits for the disk: a sale whose
            // commit a power cut takes back is stored again by the next
            // import.
            db_->rawQuery(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
            db_->execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
            db_->execute(QStringLiteral("PRAGMA cache_size = %1").arg(LocalHostCatalogReceiver::kCacheKiB * -1));
            // What a statement may have to take back stays in memory:
            // storing a sale touches a page of every index of the sales
            // table, more than SQLite keeps in memory before it writes
            // that journal to a file of its own, page by page, for every
            // sale.
            db_->execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
            transactions_ = std::make_unique<TransactionRepository>(
                TransactionRepository::Dependencies{.db = *db_, .ownDeviceId = [own = ownDeviceId_] { return own; }});
        }
        // One commit per batch; a sale that cannot be stored takes its
        // batch back, one holding another sale's rows is left out alone.
        const int leftOut = transactions_->saveRemoteSales(pending_, &leftOut_);
        stored_ += pending_.size() - leftOut;
        // A sale waiting at the counter goes before the next commit.
        db_->letWaitingWritersIn();
        // Their rows go back to the stock on the pool, ahead of the parsing
        // waiting there (behind it the stored batches would pile up): the
        // thread goes on with the next batch.
        workerPool().start([done = std::move(pending_), stock = stock_]() mutable { stock->give(std::move(done)); },
                           1);
        pending_ = {};
    }

    const QString databasePath_;
    const QString ownDeviceId_;
    const std::shared_ptr<SaleRowsStock> stock_;
    QStringList leftOut_;
    // The stage's own, until it has stopped.
    std::unique_ptr<AppDatabase> db_;
    std::unique_ptr<TransactionRepository> transactions_;
    // The parsed sales wait here until a commit's worth has come: a commit
    // writes every page it touched to the log once, and a first import of a
    // year of sales spent most of its time on the pages of small ones.
    QList<TransactionRepository::PreparedRemoteSale> pending_;
    qsizetype stored_ = 0;
    bool wrote_ = false;
    BoundedStage<QFuture<ParsedSales>> stage_;  // last: started once the rest is made
};

}  // namespace

// The reading of the reply, a piece at a time in the order it came. Sales
// are parsed a batch per task on the worker pool, a few batches ahead, and
// stored by the storer in the order they came. The other members are parsed
// on the pool too, beside the sales: the products of a large catalogue held
// the reading, and with it the first sales, back for as long as they took. A
// member that is not JSON fails the reply once it is found, and at the
// latest at its end.
class LocalHostCatalogReceiver::Reader {
public:
    explicit Reader(LocalHostCatalogReceiver& receiver)
        : receiver_(receiver),
          stream_(
              {QStringLiteral("transactions")},
              [this](const QString& key, const QByteArray& text) {
                  members_.emplace_back(key, futureOnWorker([text] {
                                            ParsedMember out;
                                            try {
                                                out.value = parsedValue(text);
                                            } catch (const ReplyTextError& e) {
                                                out.error = e.message;
                                            }
                                            return out;
                                        }));
              },
              [this](const QString&, const QByteArray& text) {
                  // A copy of its own size: the stream's buffer, not shared,
                  // keeps its room for the next sale instead of growing anew.
                  texts_ << QByteArray(text.constData(), text.size());
                  if (texts_.size() >= kSalesPerParse) {
                      checkMembers(false);
                      parseBatch();
                  }
              }) {}

    // Whether the outcome is told (then the pieces left are dropped).
    bool told() const { return told_; }

    void take(const QByteArray& piece) {
        if (told_) return;
        if (textFailed_) return tellOnceDescribable();
        step(false, [&] {
            if (!stream_.feed(piece.constData(), piece.size())) throw ReplyTextError{stream_.error()};
        });
    }

    // The download ended (finish()).
    void end() {
        if (told_) return;
        if (textFailed_) return tellOnceDescribable();
        bool whole = false;
        {
            std::lock_guard lock(receiver_.mutex_);
            whole = receiver_.whole_;
        }
        const bool stepped = step(whole, [&] {
            if (!whole) {
                out_.message = QStringLiteral("The catalog reply was cut off.");
            } else if (stream_.blank()) {
                out_.ok = true;  // an empty body: nothing to store
            } else if (!stream_.finish()) {
                throw ReplyTextError{stream_.error()};
            } else {
                checkMembers(true);
                for (const auto& [key, parsed] : members_) out_.rest.insert(key, parsed.result().value);
                parseBatch();
                if (storer_) {
                    out_.salesStored = storer_->finish();
                    out_.salesLeftOut = storer_->leftOut();
                }
                out_.ok = true;
            }
        });
        if (stepped) tell(whole);
    }

private:
    void parseBatch() {
        if (texts_.isEmpty()) return;
        if (!storer_) storer_.emplace(receiver_.databasePath_, kBatchesAhead, receiver_.ownDeviceId_, stock_);
        if (!storer_->push(
                futureOnWorker([batch = std::move(texts_), stock = stock_] { return parseSales(batch, *stock); })))
            storer_->rethrow();
        texts_ = {};
    }

    void checkMembers(bool wait) {
        for (auto& [key, parsed] : members_) {
            if (!wait && !parsed.isFinished()) continue;
            const QString error = parsed.result().error;
            if (!error.isEmpty()) throw ReplyTextError{error};
        }
    }

    // Runs a step of the reading; true when it threw nothing. A failure of
    // the reply's text is told once the reply can be described; one of the
    // storing at once.
    template <typename Step>
    bool step(bool whole, Step&& run) {
        try {
            run();
            return true;
        } catch (const ReplyTextError& e) {
            if (storer_) storer_->abandon();
            out_.message = e.message;
            textFailed_ = true;
            tellOnceDescribable();
        } catch (const std::exception& e) {
            if (storer_) storer_->abandon();
            out_.message = storeFailureText(e);
            out_.storeFailed = true;
            tell(whole);
        }
        return false;
    }

    // A small reply is taken to its end, to be described by tell().
    void tellOnceDescribable() {
        bool whole = false;
        {
            std::lock_guard lock(receiver_.mutex_);
            if (!receiver_.ended_ && receiver_.total_ <= kKeptBytes) return;
            whole = receiver_.ended_ && receiver_.whole_;
        }
        tell(whole);
    }

    void tell(bool whole) {
        Outcome out = std::move(out_);
        bool wrote = false;
        if (storer_) {
            storer_->abandon();  // nothing left after finish(); a failed reply's batches are dropped
            wrote = storer_->wrote();
            storer_.reset();
        }
        // The log is copied into the file on the pool, once the catalogue is
        // stored after a whole reply (the gate), never in the way of a
        // writer: a PASSIVE copy blocks none. The log is then emptied only if
        // no writer or reader holds it at that moment; otherwise later
        // commits copy what is left.
        if (wrote) {
            const std::shared_ptr<LogCopyGate> gate = out.ok ? receiver_.gate_ : nullptr;
            if (gate) gate->holding_ = true;
            (void)futureOnWorker([path = receiver_.databasePath_, gate] {
                if (gate) gate->waitOpen(kLogCopyWaitMs);
                try {
                    AppDatabase copy(path);
                    copy.openForWorker();
                    copy.rawQuery(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
                    copy.rawQuery(QStringLiteral("PRAGMA busy_timeout = 0"));
                    copy.rawQuery(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
                } catch (const std::exception& e) {
                    qCDebug(lcSync).noquote() << "LocalHost catalog: the log was not copied yet:" << errorText(e);
                }
                // This copy usually ends after the import's own return of the
                // free heap; what it and the import's last steps freed since
                // would stay resident.
                returnFreeHeap();
            });
        }
        {
            std::lock_guard lock(receiver_.mutex_);
            if (!out.ok) receiver_.refused_ = true;
            // A small reply is described by the parser's own words, as a
            // whole reply would be.
            if (!out.ok && !out.storeFailed && whole && receiver_.total_ <= kKeptBytes) {
                QJsonParseError parse{};
                const QJsonDocument doc = QJsonDocument::fromJson(receiver_.kept_, &parse);
                if (parse.error != QJsonParseError::NoError)
                    out.message = parse.errorString();
                else if (!doc.isObject())
                    out.notObject = true;
            }
        }
        if (!out.ok) out.rest = {};
        if (receiver_.leftOut_) *receiver_.leftOut_ = out.salesLeftOut;
        // A receiver going away has no outcome to tell.
        if (receiver_.stop_)
            receiver_.done_.future().cancel();
        else
            receiver_.done_.addResult(std::move(out));
        receiver_.done_.finish();
        told_ = true;
    }

    LocalHostCatalogReceiver& receiver_;
    Outcome out_;
    // Shared with the parse tasks and the storer; freed once the last of them ends.
    const std::shared_ptr<SaleRowsStock> stock_ = std::make_shared<SaleRowsStock>();
    std::optional<BatchStorer> storer_;
    QList<QByteArray> texts_;
    std::vector<std::pair<QString, QFuture<ParsedMember>>> members_;
    JsonMemberStream stream_;
    bool textFailed_ = false;  // told once the reply can be described
    bool told_ = false;
};

LocalHostCatalogReceiver::LocalHostCatalogReceiver(QString databasePath, std::shared_ptr<LogCopyGate> gate,
                                                   QString ownDeviceId, std::shared_ptr<QStringList> leftOut)
    : databasePath_(std::move(databasePath)),
      gate_(std::move(gate)),
      ownDeviceId_(std::move(ownDeviceId)),
      leftOut_(std::move(leftOut)),
      finished_([this] {
          done_.start();
          return done_.future();
      }()),
      reader_(std::make_unique<Reader>(*this)),
      stage_(std::size_t(kQueueBytes), {.item = [this](QByteArray& piece) { reader_->take(piece); },
                                        .drained = [this] { reader_->end(); },
                                        .stopped = [this] { stopped(); },
                                        .weight = [](const QByteArray& piece) { return std::size_t(piece.size()); }}) {}

LocalHostCatalogReceiver::~LocalHostCatalogReceiver() {
    stop_ = true;
    (void)stage_.cancel();
}

// Last on the stage's thread: the storer and its connection end there, and a
// receiver going away before its outcome was told tells none.
void LocalHostCatalogReceiver::stopped() {
    const bool told = reader_->told();
    reader_.reset();
    if (told) return;
    done_.future().cancel();
    done_.finish();
}

}  // namespace qpos
