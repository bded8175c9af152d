/*
 * Keeps a queue of saved records and sends them to the backend one at a time. The hooks build a
 * Change and pass it to the thread of guard_, where the queue, the two state flags and the
 * counters are changed without a lock. scheduleNext posts runNext, which takes the oldest change
 * and calls send; send builds the body, gets a token and posts, and finishOne then schedules the
 * next change. guard_ is also the context of the continuations, so those still pending are dropped
 * once it is destroyed.
 */
#include "services/sync/change_push.h"

#include <QJsonArray>
#include <QObject>
#include <QPromise>
#include <QSet>

#include "local_db/app_database.h"
#include "services/backend_push.h"
#include "services/session_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/product_payload.h"
#include "services/sync/sync_context.h"
#include "services/sync/sync_push_request.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/log_categories.h"
#include "utils/worker.h"

namespace qpos {

// kind decides which fields count: Product uses product and assignments, Upsert and Customer use
// data, and Delete needs just table and id.
struct ChangePush::Change {
    enum class Kind { Product, Upsert, Delete, Customer };
    Kind kind = Kind::Upsert;
    QString table;
    QString id;
    Product product;
    QList<QVariantMap> assignments;
    QVariantMap data;

    // The separator keeps table "ab" with id "c" apart from table "a" with id "bc". kind is left
    // out on purpose of matching by record: a delete replaces a waiting save of the same record,
    // and a save replaces a waiting delete.
    QString key() const { return table + QLatin1Char('\x1f') + id; }
};

namespace {

// A finished future lets runNext treat a skipped or failed change like one that was sent, with the
// same continuation.
QFuture<void> doneFuture() { return QtFuture::makeReadyFuture(); }

}  // namespace

// guard_ belongs to the thread that constructs this object, so that thread must run an event loop
// for queued changes to go out.
ChangePush::ChangePush(Dependencies deps) : deps_(deps), guard_(std::make_unique<QObject>()) {}

// Defined here because deleting guard_ needs the complete QObject type, which the header only
// declares.
ChangePush::~ChangePush() = default;

// A save made on another thread is not seen here until its call has reached the queue's thread.
bool ChangePush::isIdle() const { return waiting_.isEmpty() && !running_ && !scheduled_; }

// Static and free of members, so send can call it from a worker. Deleting brand 7 from device D1
// gives device_id "D1" and one change: table "brands", op "delete", data {"id": "7"}.
QByteArray ChangePush::changeBody(const QString& deviceId, const QString& table, const QString& op,
                                  const QVariant& data) {
    const JsonFields change{
        {QStringLiteral("table"), table}, {QStringLiteral("op"), op}, {QStringLiteral("data"), data}};
    const JsonFields body{{QStringLiteral("device_id"), deviceId},
                          {QStringLiteral("changes"), QVariantList{QVariant::fromValue(change)}}};
    return writeOrdered(body).toUtf8();
}

void ChangePush::productSaved(const Product& product, const QList<QVariantMap>& branchAssignments) {
    Change c;
    c.kind = Change::Kind::Product;
    c.table = QStringLiteral("products");
    c.id = product.id;
    c.product = product;
    c.assignments = branchAssignments;
    enqueue(std::move(c));
}

// No branch assignments are given here, so these products are posted without the branch request
// that may follow productSaved.
void ChangePush::productsSaved(const QList<Product>& products) {
    if (products.isEmpty()) return;
    // As enqueue: the queue lives on this object's thread.
    QMetaObject::invokeMethod(guard_.get(), [this, products] { enqueueProducts(products); });
}

// Worked example with room for 3: B and P1 wait, and the list is P1, P2, P1 again, P3. The walk
// back collects P3, the newer P1 and P2; the old P1 leaves the queue, which becomes B, P2, P1, P3.
// That is one too many, so B is dropped and left is 1.
void ChangePush::enqueueProducts(const QList<Product>& products) {
    // At least 1, so that a limit of zero or less still lets the newest change wait.
    const qsizetype bound = std::max(1, deps_.maxWaiting);
    const QString table = QStringLiteral("products");
    // From the newest save back: each product once, its newest save kept
    // while there is room.
    QSet<QString> heard;
    heard.reserve(products.size());
    QList<std::shared_ptr<Change>> newest;
    for (qsizetype i = products.size() - 1; i >= 0; --i) {
        const Product& product = products.at(i);
        if (heard.contains(product.id)) continue;
        heard.insert(product.id);
        // The walk goes on when the room is used up, so heard still gets the older products. Their
        // waiting changes are then removed too, and each is counted in left.
        if (newest.size() >= bound) continue;
        auto c = std::make_shared<Change>();
        c->kind = Change::Kind::Product;
        c->table = table;
        c->id = product.id;
        c->product = product;
        newest.append(std::move(c));
    }
    // A waiting change of one of these products gives way to its newer save.
    qsizetype left = heard.size() - newest.size();
    waiting_.removeIf([&](const std::shared_ptr<Change>& w) { return w->table == table && heard.contains(w->id); });
    // newest runs from last save to first, so reading it backwards restores the order of the
    // saves.
    for (qsizetype i = newest.size() - 1; i >= 0; --i) waiting_.append(newest.at(i));
    while (waiting_.size() > bound) {
        waiting_.removeFirst();
        ++left;
    }
    dropped_ += int(left);
    // A dropped change will not reach finishOne, so it is counted as handled here. A waiting
    // change that was merely replaced is not counted.
    handled_ += int(left);
    if (left > 0)
        qCDebug(lcSync).noquote() << QStringLiteral(
                                         "Catalogue sync of %1 record(s) left to the next sync cycle: too many changes "
                                         "waiting.")
                                         .arg(left);
    scheduleNext();
}

// data needs an "id": the queue key is built from it, and rows of one table without an id would
// share a key and replace each other.
void ChangePush::masterDataSaved(const QString& table, const QVariantMap& data) {
    Change c;
    c.kind = Change::Kind::Upsert;
    c.table = table;
    c.id = data.value(QStringLiteral("id")).toString();
    c.data = data;
    // Replaces a store_code already in the row; c.data is a copy, so the caller's map stays as it
    // was.
    c.data.insert(QStringLiteral("store_code"), QStringLiteral("MAIN"));
    enqueue(std::move(c));
}

void ChangePush::masterDataDeleted(const QString& table, const QString& id) {
    Change c;
    c.kind = Change::Kind::Delete;
    c.table = table;
    c.id = id;
    enqueue(std::move(c));
}

void ChangePush::customerSaved(const QVariantMap& row) {
    Change c;
    c.kind = Change::Kind::Customer;
    c.table = QStringLiteral("customers");
    c.id = row.value(QStringLiteral("id")).toString();
    c.data = row;
    c.data.insert(QStringLiteral("store_code"), QStringLiteral("MAIN"));
    enqueue(std::move(c));
}

// Called on the queue's own thread, the lambda runs at once; from another thread it is posted and
// runs later.
void ChangePush::enqueue(Change change) {
    auto item = std::make_shared<Change>(std::move(change));
    // A hook may be called from a worker's repository: the queue lives on
    // this object's thread.
    QMetaObject::invokeMethod(guard_.get(), [this, item] {
        const QString key = item->key();
        // At most one waiting change has a given key, so the search can stop at the first match. A
        // change already being sent is no longer in the list, so a newer save of it waits its turn
        // behind it.
        for (qsizetype i = 0; i < waiting_.size(); ++i) {
            if (waiting_.at(i)->key() == key) {
                waiting_.removeAt(i);
                break;
            }
        }
        // A replaced change loses its place: with A and B waiting, a new save of A gives B, A.
        waiting_.append(item);
        while (waiting_.size() > std::max(1, deps_.maxWaiting)) {
            const auto oldest = waiting_.takeFirst();
            ++dropped_;
            ++handled_;
            qCDebug(lcSync).noquote() << "Catalogue sync of " + oldest->table + " " + oldest->id +
                                             " left to the next sync cycle: too many changes waiting.";
        }
        scheduleNext();
    });
}

// scheduled_ allows one posted runNext at a time, and while a change is running finishOne does the
// scheduling. The queued connection lets the hook return before the sending starts.
void ChangePush::scheduleNext() {
    if (running_ || scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        guard_.get(), [this] { runNext(); }, Qt::QueuedConnection);
}

void ChangePush::runNext() {
    scheduled_ = false;
    if (running_) return;
    if (waiting_.isEmpty()) return;
    // Set before send so that a save arriving meanwhile cannot start a second request.
    running_ = true;
    const auto change = waiting_.takeFirst();
    QFuture<void> sent;
    // An exception leaving this method would keep running_ true, and the queue would stand still
    // from then on.
    try {
        sent = send(*change);
    } catch (const std::exception& e) {
        qCDebug(lcSync).noquote() << "Catalogue sync failed: " + errorText(e);
        sent = doneFuture();
    }
    // The continuation takes the future itself, so it also runs after a failure. waitForFinished
    // rethrows a stored exception, which is swallowed to let finishOne free the queue.
    sent.then(guard_.get(), [this](QFuture<void> f) {
        try {
            f.waitForFinished();
        } catch (...) {}
        finishOne();
    });
}

void ChangePush::finishOne() {
    running_ = false;
    ++handled_;
    // Posting the next run instead of calling it keeps the stack flat through a long queue and
    // lets other events in between.
    if (!waiting_.isEmpty() && !scheduled_) {
        scheduled_ = true;
        QMetaObject::invokeMethod(
            guard_.get(), [this] { runNext(); }, Qt::QueuedConnection);
    }
}

QFuture<void> ChangePush::send(const Change& change) {
    // Read once per change, so its requests all use the same endpoint and device id.
    const SyncContext context = deps_.contexts.read();
    // Every push honours the store's backend switch and the https rule.
    if (!context.reachable()) return doneFuture();
    const QString endpoint = context.endpoint;
    const QString deviceId = context.deviceId;

    QString skipLine;
    QString failPrefix;
    switch (change.kind) {
    case Change::Kind::Product:
        skipLine = QStringLiteral("Product sync skipped for ") + change.id + QStringLiteral(": bearer token missing.");
        failPrefix = QStringLiteral("Product sync failed for ") + change.id + QStringLiteral(": ");
        break;
    case Change::Kind::Upsert:
        skipLine =
            QStringLiteral("Master data sync skipped for ") + change.table + QStringLiteral(": bearer token missing.");
        failPrefix = QStringLiteral("Master data sync failed for ") + change.table + QStringLiteral(": ");
        break;
    case Change::Kind::Delete:
        skipLine = QStringLiteral("Master data delete skipped for ") + change.table +
                   QStringLiteral(": bearer token missing.");
        failPrefix = QStringLiteral("Master data delete failed for ") + change.table + QStringLiteral(": ");
        break;
    case Change::Kind::Customer:
        // Left empty so that a customer change without a token is skipped with no debug line.
        skipLine = {};
        failPrefix = QStringLiteral("Customer sync failed: ");
        break;
    }

    // Shared by the continuations below. Each way out has to finish it, since runNext waits for
    // this future before the next change can start.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    // A copy for the continuations, because the caller's change may be gone when they run.
    auto item = std::make_shared<Change>(change);

    // The body, built once before the first attempt: a product's on a worker
    // (its image is read and encoded there).
    QFuture<QByteArray> body;
    if (item->kind == Change::Kind::Product) {
        // Captured by value, so the worker touches neither this object nor its queue.
        const Product product = item->product;
        body = futureOnWorker([product, deviceId] {
            return changeBody(deviceId, QStringLiteral("products"), QStringLiteral("upsert"),
                              QVariant::fromValue(ProductPayload::build(product, ProductPayload::Form::Change)));
        });
    } else if (item->kind == Change::Kind::Delete) {
        body = QtFuture::makeReadyFuture(
            changeBody(deviceId, item->table, QStringLiteral("delete"), QVariantMap{{QStringLiteral("id"), item->id}}));
    } else {
        body = QtFuture::makeReadyFuture(changeBody(deviceId, item->table, QStringLiteral("upsert"), item->data));
    }

    // Turns the body into a function of the token, so withOneRefresh can repeat the send with a
    // new token and the same bytes.
    auto sendWith = [this, endpoint, item](const QByteArray& bytes) {
        return [this, endpoint, item, bytes](const QString& token) -> QFuture<QJsonObject> {
            QFuture<QJsonObject> posted = deps_.api.postJsonText(endpoint, QLatin1String(kPath), bytes, token);
            if (item->kind != Change::Kind::Product) return posted;
            // Joins the post and the branch request into one future. A failure of either reaches
            // withOneRefresh, and a repeat starts again from the post.
            auto steps = std::make_shared<QPromise<QJsonObject>>();
            steps->start();
            QFuture<QJsonObject> out = steps->future();
            posted.then(guard_.get(), [this, endpoint, item, token, steps](QFuture<QJsonObject> answer) {
                try {
                    const QJsonObject accepted = answer.result();
                    // Checked before the branch request, which is meant for a product the backend
                    // has accepted.
                    SyncPushRequest::assertAccepted(accepted, QStringLiteral("Product sync"));
                    if (item->assignments.isEmpty()) {
                        steps->addResult(accepted);
                        steps->finish();
                        return;
                    }
                    QJsonArray branches;
                    for (const QVariantMap& a : item->assignments) branches.append(QJsonObject::fromVariantMap(a));
                    deps_.api
                        .putJson(endpoint,
                                 QStringLiteral("api/v1/inventory/products/") + BackendPush::segment(item->id) +
                                     QStringLiteral("/branches"),
                                 {{QStringLiteral("branches"), branches}}, token)
                        .then(guard_.get(), [this, item, steps, accepted](QFuture<QJsonObject> put) {
                            try {
                                // Rethrows a failed branch request before the transaction starts,
                                // so the assignment rows are not marked synced.
                                put.waitForFinished();
                                deps_.db.transaction([&] {
                                    deps_.db.execute(QStringLiteral("UPDATE product_branch_assignments SET "
                                                                    "sync_status = 'synced' WHERE product_id = ?"),
                                                     {item->id});
                                });
                                steps->addResult(accepted);
                            } catch (...) {
                                // Also catches a failed transaction, so the push then counts as
                                // failed although both requests went through.
                                steps->setException(std::current_exception());
                            }
                            steps->finish();
                        });
                } catch (...) {
                    steps->setException(std::current_exception());
                    steps->finish();
                }
            });
            return out;
        };
    };

    body.then(guard_.get(), [this, endpoint, skipLine, failPrefix, done, sendWith](QFuture<QByteArray> built) {
        QByteArray bytes;
        try {
            bytes = built.result();
        } catch (const std::exception& e) {
            qCDebug(lcSync).noquote() << failPrefix + errorText(e);
            done->finish();
            return;
        }
        // The token is asked for after the body is ready, so time spent on encoding an image does
        // not age it.
        deps_.access.ensureBackendAuthToken(endpoint).then(
            guard_.get(),
            [this, endpoint, skipLine, failPrefix, done, sendWith, bytes](QFuture<std::optional<QString>> token) {
                std::optional<QString> bearer;
                try {
                    bearer = token.result();
                } catch (...) {}
                if (!bearer || bearer->trimmed().isEmpty()) {
                    if (!skipLine.isEmpty()) qCDebug(lcSync).noquote() << skipLine;
                    done->finish();
                    return;
                }
                SyncPushRequest::withOneRefresh(deps_.access, guard_.get(), endpoint, *bearer, sendWith(bytes))
                    .then(guard_.get(), [failPrefix, done](QFuture<QJsonObject> answer) {
                        try {
                            answer.waitForFinished();
                        } catch (const std::exception& e) {
                            qCDebug(lcSync).noquote() << failPrefix + SyncPushRequest::safeMessage(e);
                        }
                        // Outside the try block, so success and a logged failure both release the
                        // queue.
                        done->finish();
                    });
            });
    });
    return future;
}

}  // namespace qpos
