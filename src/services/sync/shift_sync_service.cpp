/*
 * Sends the cashier_shifts rows not yet stamped synced to the backend and turns a received shift
 * into such a row. A push reads the context, gets a token, counts the waiting rows and then
 * repeats pushBatch, where each answer stamps its rows and starts the next batch. One shared Run
 * carries the token, columns, counters and promise from step to step. The background entry queues
 * a push and folds further calls into it by means of running_, queued_ and again_. These flags are
 * plain bools without a lock, so the calls belong on the thread guard_ lives on.
 */
#include "services/sync/shift_sync_service.h"

#include <QJsonValue>
#include <QPromise>
#include <cmath>

#include "local_db/app_database.h"
#include "local_db/sql_runner.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/clock.h"
#include "utils/json_util.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

bool present(const QVariantMap& m, const char* key) { return !isMissing(m.value(QLatin1String(key))); }

// Takes the first key, in the order given, whose value is not missing. With none it gives an
// invalid QVariant, which a caller can still tell from a real 0.
QVariant firstOf(const QVariantMap& m, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (present(m, key)) return m.value(QLatin1String(key));
    return {};
}

// The text of a received value: texts as they are, whole numbers as digits.
QString textOf(const QVariant& v) {
    if (isMissing(v)) return {};
    if (v.typeId() == QMetaType::QString) return v.toString();
    return jsonValueText(QJsonValue::fromVariant(v));
}

// A found value becomes text, but the fallback goes in as given, so a fallback of QVariant()
// leaves the column null.
QVariant textOr(const QVariantMap& m, std::initializer_list<const char*> keys, const QVariant& fallback) {
    const QVariant v = firstOf(m, keys);
    return isMissing(v) ? fallback : QVariant(textOf(v));
}

// A number as it is, a text parsed, anything else 0.
double numberOf(const QVariant& v) {
    if (isNumberValue(v)) return v.toDouble();
    if (v.typeId() == QMetaType::QString) return decimalOr(v, 0);
    return 0;
}

// An integer as it is, another number truncated, a text of digits parsed
// (blanks around it allowed), anything else 0.
qint64 countOf(const QVariant& v) {
    if (isNumberValue(v)) {
        const double d = v.toDouble();
        return wholeInt64Of(d).value_or(0);
    }
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // toLongLong accepts nothing but a whole number: " 12 " gives 12 after trimming, while
        // "3.5" sets ok to false and counts as 0.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

}  // namespace

// The state of one push. The pending continuation holds it by shared_ptr, so it lives until the
// last step is done; each step that ends the push sets a result or an exception first and then
// finishes the promise.
struct ShiftSyncService::Run {
    SyncContext context;
    QString token;
    QStringList columns;
    int sent = 0;
    int rounds = 0;
    int maxRounds = 1;
    QPromise<int> promise;
};

ShiftSyncService::ShiftSyncService(Dependencies deps) : deps_(deps), guard_(std::make_unique<QObject>()) {}

ShiftSyncService::~ShiftSyncService() = default;

QString ShiftSyncService::nowText() const { return (deps_.clock ? *deps_.clock : Clock::system()).now().toIso(); }

QVariantMap ShiftSyncService::cashierShiftSyncPayload(const QVariantMap& r, const QString& now) {
    // An empty text, not a null one: these columns are NOT NULL.
    const QVariant kEmpty = QStringLiteral("");
    QVariantMap row;
    row.insert(QStringLiteral("id"), textOf(r.value(QStringLiteral("id"))));
    row.insert(QStringLiteral("cashier_user_id"), textOr(r, {"cashier_user_id", "cashier_id"}, kEmpty));
    row.insert(QStringLiteral("cashier_name"), textOr(r, {"cashier_name"}, kEmpty));
    row.insert(QStringLiteral("device_id"), textOr(r, {"device_id"}, kEmpty));
    row.insert(QStringLiteral("device_name"), textOr(r, {"device_name"}, kEmpty));
    row.insert(QStringLiteral("opening_cash"), numberOf(r.value(QStringLiteral("opening_cash"))));
    // Stored as received, without numberOf, so a shift with no counted cash keeps a null here
    // instead of a 0 that would read as an empty drawer.
    row.insert(QStringLiteral("closing_cash"), firstOf(r, {"closing_cash", "actual_cash", "declared_cash"}));
    row.insert(QStringLiteral("expected_cash"), numberOf(r.value(QStringLiteral("expected_cash"))));
    row.insert(QStringLiteral("cash_sales_total"), numberOf(firstOf(r, {"cash_sales_total", "cash_sales"})));
    row.insert(QStringLiteral("non_cash_sales_total"), numberOf(r.value(QStringLiteral("non_cash_sales_total"))));
    row.insert(QStringLiteral("cash_in_total"), numberOf(firstOf(r, {"cash_in_total", "cash_in"})));
    row.insert(QStringLiteral("cash_out_total"), numberOf(firstOf(r, {"cash_out_total", "cash_out"})));
    row.insert(QStringLiteral("transaction_count"), countOf(r.value(QStringLiteral("transaction_count"))));
    row.insert(QStringLiteral("difference_amount"),
               numberOf(firstOf(r, {"difference_amount", "difference", "variance"})));
    row.insert(QStringLiteral("status"), textOr(r, {"status"}, QStringLiteral("open")));
    // A shift without an opening time takes its creation time, and the time of receipt when that
    // is missing too.
    row.insert(QStringLiteral("opened_at"), textOr(r, {"opened_at", "created_at"}, now));
    // Null when missing, not an empty text and not `now`, so a shift that has not been closed does
    // not gain a closing time.
    row.insert(QStringLiteral("closed_at"), textOr(r, {"closed_at"}, QVariant()));
    row.insert(QStringLiteral("opening_notes"), textOr(r, {"opening_notes"}, QVariant()));
    row.insert(QStringLiteral("closing_notes"), textOr(r, {"closing_notes", "notes"}, kEmpty));
    // Whatever status the backend sent is replaced: with any other value the next push would
    // select this row and send it straight back.
    row.insert(QStringLiteral("sync_status"), QStringLiteral("synced"));
    row.insert(QStringLiteral("created_at"), textOr(r, {"created_at"}, now));
    row.insert(QStringLiteral("updated_at"), textOr(r, {"updated_at"}, now));
    row.insert(QStringLiteral("expected_hours"), r.value(QStringLiteral("expected_hours")));
    return row;
}

QFuture<int> ShiftSyncService::pushPendingCashierShifts() {
    auto run = std::make_shared<Run>();
    run->promise.start();
    QFuture<int> future = run->promise.future();
    try {
        run->context = deps_.contexts.read();
    } catch (...) {
        run->promise.setException(std::current_exception());
        run->promise.finish();
        return future;
    }
    if (!run->context.reachable()) {
        run->promise.addResult(0);
        run->promise.finish();
        return future;
    }
    // guard_ is the context of the continuation: it runs on the guard's thread and is dropped once
    // the service has destroyed the guard, so the captured `this` stays valid. A failed token
    // request is treated like a missing token and gives 0.
    deps_.access.ensureBackendAuthToken(run->context.endpoint)
        .then(guard_.get(), [this, run](QFuture<std::optional<QString>> token) {
            std::optional<QString> bearer;
            try {
                bearer = token.result();
            } catch (const std::exception&) {}
            if (!bearer || bearer->trimmed().isEmpty()) {
                run->promise.addResult(0);
                run->promise.finish();
                return;
            }
            run->token = bearer->trimmed();
            try {
                // The column list comes from the table itself, so a column added to cashier_shifts
                // is sent without a change here.
                run->columns = deps_.db.instance().columnNames(QStringLiteral("cashier_shifts"));
                // With 1200 shifts waiting, 1200 / 500 + 2 allows 4 rounds: batches of 500, 500
                // and 200, then a round that finds nothing and ends the push.
                const qint64 waiting =
                    deps_.db.instance()
                        .scalar(QStringLiteral("SELECT COUNT(*) FROM cashier_shifts WHERE sync_status IS NULL OR "
                                               "sync_status != 'synced'"))
                        .toLongLong();
                // Enough rounds for every shift waiting now, and one for
                // those that change meanwhile: a push never loops forever.
                run->maxRounds = int(waiting / kBatchSize) + 2;
            } catch (...) {
                run->promise.setException(std::current_exception());
                run->promise.finish();
                return;
            }
            pushBatch(run);
        });
    return future;
}

// One round of the push: select, send, stamp, then call itself for the next. The query needs no
// offset, because the rows stamped by the last round no longer match it.
void ShiftSyncService::pushBatch(const std::shared_ptr<Run>& run) {
    QList<QVariantMap> rows;
    QByteArray body;
    try {
        // The counter goes up after the comparison, so a maxRounds of 4 lets four rounds through
        // and the fifth call ends with what was sent so far.
        if (run->rounds++ >= run->maxRounds) {
            run->promise.addResult(run->sent);
            run->promise.finish();
            return;
        }
        QStringList quoted;
        for (const QString& c : run->columns) quoted << SqlRunner::quoteIdentifier(c);
        // rowid settles the order of shifts opened at the same time, so the cut made by LIMIT is
        // well defined.
        rows = deps_.db.rawQuery(QStringLiteral("SELECT ") + quoted.join(QStringLiteral(", ")) +
                                     QStringLiteral(" FROM cashier_shifts WHERE sync_status IS NULL OR sync_status != "
                                                    "'synced' ORDER BY opened_at ASC, rowid ASC LIMIT ?"),
                                 {kBatchSize});
        if (rows.isEmpty()) {
            run->promise.addResult(run->sent);
            run->promise.finish();
            return;
        }
        JsonFields fields = run->context.tenantFields();
        QVariantList shifts;
        shifts.reserve(rows.size());
        for (const QVariantMap& row : rows) {
            JsonFields shift;
            for (const QString& c : run->columns) shift.append({c, row.value(c)});
            shifts.append(QVariant::fromValue(shift));
        }
        fields.append({QStringLiteral("cashier_shifts"), shifts});
        fields.append({QStringLiteral("store_code"), run->context.storeCode});
        body = writeOrdered(fields).toUtf8();
    } catch (...) {
        run->promise.setException(std::current_exception());
        run->promise.finish();
        return;
    }
    // The rows are captured as they were read, because the stamping compares against the
    // updated_at that was really sent.
    deps_.api.postJsonText(run->context.endpoint, QLatin1String(kPath), body, run->token)
        .then(guard_.get(), [this, run, rows](QFuture<QJsonObject> answer) {
            try {
                answer.waitForFinished();
                const QString at = nowText();
                // A shift that changed while the request was on its way keeps
                // "pending" and goes with the next batch.
                deps_.db.transaction([&] {
                    for (const QVariantMap& row : rows) {
                        const QString id = row.value(QStringLiteral("id")).toString();
                        if (id.trimmed().isEmpty()) continue;
                        // A shift read at T1 and changed to T2 during the request matches no row
                        // here and stays unsynced. IS is needed instead of =, since in SQL a
                        // comparison NULL = NULL is not true and a shift without updated_at would
                        // never be stamped.
                        deps_.db.execute(
                            QStringLiteral("UPDATE cashier_shifts SET sync_status = 'synced', updated_at = ? "
                                           "WHERE id = ? AND updated_at IS ?"),
                            {at, id, row.value(QStringLiteral("updated_at"))});
                    }
                });
            } catch (...) {
                run->promise.setException(std::current_exception());
                run->promise.finish();
                return;
            }
            // Counts rows sent, so a shift that changed on the way and goes again is counted
            // again.
            run->sent += int(rows.size());
            pushBatch(run);
        });
}

// The shift id is not used: a push takes all waiting shifts, the changed one among them.
void ShiftSyncService::syncShiftInBackground(const QString&) {
    if (running_ || queued_) {
        // Another run is needed only when one is already under way, as it may have read the table
        // before this change. A run that is just queued will read the table later and sees the
        // change anyway.
        again_ = running_;
        return;
    }
    // On the next turn of the event loop, so the caller returns first; the
    // changes of one turn give one push.
    queued_ = true;
    QMetaObject::invokeMethod(
        guard_.get(),
        [this] {
            queued_ = false;
            startBackgroundRun();
        },
        Qt::QueuedConnection);
}

void ShiftSyncService::startBackgroundRun() {
    running_ = true;
    // Cleared before the push reads the table, so a call that arrives from here on asks for a new
    // run.
    again_ = false;
    QFuture<int> push;
    try {
        push = pushPendingCashierShifts();
    } catch (...) {
        running_ = false;
        reportBackgroundFailure(QStringLiteral("Cashier shift push"), std::current_exception(), FailureMode::CrashLog);
        return;
    }
    push.then(guard_.get(), [this](QFuture<int> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            reportBackgroundFailure(QStringLiteral("Cashier shift push"), std::current_exception(),
                                    FailureMode::CrashLog);
        }
        // Reached after success and failure alike; if it were skipped, running_ would stay true
        // and no later change could start a push. Three changes during one run lead to a single
        // further run.
        running_ = false;
        if (again_) startBackgroundRun();
    });
}

}  // namespace qpos
