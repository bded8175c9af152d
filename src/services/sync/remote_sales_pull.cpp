/*
 * Fetches sales from the backend and stores them in the local database. One request brings the
 * whole answer; its rows are then normalised into bundles of sale, lines and payment, and saved a
 * slice at a time, with a return to the event loop between slices. A shared run object carries the
 * rows, position, counters and first error from the network answer through each slice until the
 * promise is finished. A row that fails does not stop the others, but it makes the returned future
 * fail at the end.
 */
#include "services/sync/remote_sales_pull.h"

#include <QJsonValue>
#include <QPromise>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include "repositories/transaction_repository.h"
#include "services/sync/api_service.h"
#include "utils/app_constants.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

// A received value as text; none when missing, blank or "null".
std::optional<QString> textOf(const QVariant& v) {
    if (isMissing(v)) return std::nullopt;
    QString t = v.typeId() == QMetaType::QString ? v.toString() : jsonValueText(QJsonValue::fromVariant(v));
    // Trimming serves only the test: " A1 " is returned with its spaces, while "  " and " NULL "
    // count as no value.
    const QString trimmed = t.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) return std::nullopt;
    return t;
}

// A blank or "null" text falls back just like an absent key. The fallback argument is evaluated
// before the call, even when it is not needed.
QString textOr(const QVariantMap& m, const char* key, const QString& fallback = QString()) {
    return textOf(m.value(QLatin1String(key))).value_or(fallback);
}

// A number as it is, a text parsed (0 when it cannot be), 0 when absent.
double numberOf(const QVariant& v) {
    if (isNumberValue(v)) return v.toDouble();
    if (v.typeId() == QMetaType::QString) return decimalOr(v, 0);
    return 0;
}

// Tells an amount that was sent as 0 from one that was not sent, which numberOf alone cannot do.
bool hasValue(const QVariantMap& m, const char* key) { return !isMissing(m.value(QLatin1String(key))); }

// The first present value of the keys as a list of maps; entries that are
// not objects are dropped; a value that is not a list gives none.
QVariantList mapList(const QVariant& v) {
    QVariantList out;
    if (v.typeId() != QMetaType::QVariantList) return out;
    for (const QVariant& entry : v.toList())
        if (entry.typeId() == QMetaType::QVariantMap) out << entry;
    return out;
}

}  // namespace

// State of one pull, held by shared_ptr because the network continuation and the timer calls
// outlive the function that created it. `next` is the first row not yet handled, and `now` is read
// once so that sales without a creation time in one pull get the same one.
struct RemoteSalesPull::Run {
    QJsonArray rows;
    qsizetype next = 0;
    int stored = 0;
    QStringList leftOut;
    QString now;
    std::optional<AppError> firstError;
    QPromise<int> promise;
};

// guard_ is the context object of the network continuation and the slice timers. Both capture
// `this`, so they must not run once the object, and guard_ with it, is gone.
RemoteSalesPull::RemoteSalesPull(Dependencies deps) : deps_(std::move(deps)), guard_(std::make_unique<QObject>()) {}

RemoteSalesPull::~RemoteSalesPull() = default;

// An injected generator takes precedence, which allows predictable ids; otherwise a random UUID
// without braces is used.
QString RemoteSalesPull::newUuid() const {
    return deps_.uuid ? deps_.uuid() : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString RemoteSalesPull::pullPath(const SyncContext& c) {
    QStringList query{QStringLiteral("updated_since=")};
    const std::pair<const char*, QString> optional[] = {
        {"sync_group_key", c.syncGroupKey}, {"device_id", c.deviceId}, {"session_token", c.sessionToken}};
    // Blank values are left out entirely. The others are percent-encoded, so a group key "a b&c"
    // becomes "a%20b%26c" and cannot split the query.
    for (const auto& [key, value] : optional)
        if (!value.trimmed().isEmpty())
            query << QLatin1String(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    return QLatin1String(kPath) + QLatin1Char('?') + query.join(QLatin1Char('&'));
}

// The rows are the first present (not null) of the answer's "transactions",
// "items", "records", then "transactions" of "changes" of "data" (both
// objects); then "data" itself when it is a list, else the first list among
// its "transactions", "items", "records" and "data". A value found that is
// not a list gives no rows.
QJsonArray RemoteSalesPull::extractRemoteTransactionRows(const QJsonObject& answer) {
    const auto present = [](const QJsonValue& v) { return !v.isUndefined() && !v.isNull(); };
    for (const char* key : {"transactions", "items", "records"}) {
        const QJsonValue v = answer.value(QLatin1String(key));
        // A null moves on to the next key, but a present value of another type ends the search:
        // {"transactions": {}, "items": [...]} gives no rows.
        if (present(v)) return v.isArray() ? v.toArray() : QJsonArray();
    }
    const QJsonValue data = answer.value(QStringLiteral("data"));
    if (data.isObject()) {
        // Looked at before the other keys of "data", so a change list wins over a plain list
        // beside it.
        const QJsonValue changes = data.toObject().value(QStringLiteral("changes"));
        if (changes.isObject()) {
            const QJsonValue v = changes.toObject().value(QStringLiteral("transactions"));
            if (present(v)) return v.isArray() ? v.toArray() : QJsonArray();
        }
    }
    if (data.isArray()) return data.toArray();
    if (data.isObject()) {
        const QJsonObject o = data.toObject();
        for (const char* key : {"transactions", "items", "records", "data"}) {
            const QJsonValue v = o.value(QLatin1String(key));
            // Unlike the search at the top level, a value that is not a list is passed over here:
            // with "items" an object and "records" a list, the records are used.
            if (v.isArray()) return v.toArray();
        }
    }
    return {};
}

// Normalises one row without touching the database. No bundle means the row has no usable id or
// invoice number and is to be skipped; a throw means its shape is wrong, which the caller records
// as an error.
std::optional<TransactionBundle> RemoteSalesPull::bundleFromRemoteRow(const QVariantMap& row,
                                                                      const std::function<QString()>& uuid,
                                                                      const QString& now, const Clock* clock) {
    const QVariant transaction = row.value(QStringLiteral("transaction"));
    if (!isMissing(transaction) && transaction.typeId() != QMetaType::QVariantMap)
        throw AppError::format(QStringLiteral("A received sale is not an object."));
    // A row either wraps the sale in "transaction" or is the sale itself. In the flat form `sale`
    // is a copy of `row`, so the fallbacks to the row below find the same values.
    QVariantMap sale = isMissing(transaction) ? row : transaction.toMap();

    // The sale's own value wins and the row around it is the fallback. Both values are needed: the
    // id also links the lines and the payment to the sale.
    const QString id = textOr(sale, "id", textOr(row, "id"));
    const QString invoice = textOr(sale, "invoice_number", textOr(row, "invoice_number"));
    if (id.trimmed().isEmpty() || invoice.trimmed().isEmpty()) return std::nullopt;

    sale.insert(QStringLiteral("id"), id);
    sale.insert(QStringLiteral("invoice_number"), invoice);
    // Each text is written back even when absent, so the map given to PosTransaction::fromMap
    // holds plain text and no null or literal "null" for these keys.
    sale.insert(QStringLiteral("cashier_id"), textOr(sale, "cashier_id"));
    sale.insert(QStringLiteral("cashier_name"), textOr(sale, "cashier_name", QStringLiteral("Cashier")));
    sale.insert(QStringLiteral("order_type"), textOr(sale, "order_type", QStringLiteral("dine_in")));
    // Amounts may arrive as numbers or text: "12.50" becomes 12.5, and an absent one becomes 0.
    for (const char* key : {"subtotal", "discount_total", "tax_total", "grand_total", "cash_received", "change_amount"})
        sale.insert(QLatin1String(key), numberOf(sale.value(QLatin1String(key))));
    const QString method = textOr(sale, "payment_method", QStringLiteral("Cash"));
    sale.insert(QStringLiteral("payment_method"), method);
    sale.insert(QStringLiteral("payment_method_id"), textOr(sale, "payment_method_id"));
    // Without a name of its own the method is shown by its payment_method text, which is "Cash"
    // when that is missing too.
    sale.insert(QStringLiteral("payment_method_name"), textOr(sale, "payment_method_name", method));
    sale.insert(QStringLiteral("payment_type"), textOr(sale, "payment_type"));
    sale.insert(QStringLiteral("payment_reference"),
                textOr(sale, "payment_reference", textOr(sale, "reference_number")));
    sale.insert(QStringLiteral("status"), textOr(sale, "status", QStringLiteral("completed")));
    // A sale without a creation time gets the start time of the pull.
    sale.insert(QStringLiteral("created_at"), textOr(sale, "created_at", now));
    sale.insert(QStringLiteral("shift_id"), textOr(sale, "shift_id"));
    sale.insert(QStringLiteral("device_name"), textOr(sale, "device_name"));
    // The sender's terminal and device: from the sale, else beside it in the
    // row; left absent (never stored empty) when neither names them.
    for (const char* key : {"terminal_id", "device_id"}) {
        const auto value = textOf(sale.value(QLatin1String(key)));
        const auto outer = textOf(row.value(QLatin1String(key)));
        if (value || outer)
            sale.insert(QLatin1String(key), value ? *value : *outer);
        else
            sale.remove(QLatin1String(key));
    }
    // Overwrites whatever state the sender wrote, since a sale that came from the backend is
    // already there.
    sale.insert(QStringLiteral("sync_status"), QStringLiteral("synced"));

    TransactionBundle bundle;
    bundle.transaction = PosTransaction::fromMap(sale, clock);

    QVariant lines;
    // The row's lists come before the sale's. The first value that is not missing ends the search;
    // if it is not a list, mapList returns nothing and the sale has no lines.
    for (const QVariant& v : {row.value(QStringLiteral("items")), row.value(QStringLiteral("transaction_items")),
                              sale.value(QStringLiteral("items")), sale.value(QStringLiteral("transaction_items"))})
        if (!isMissing(v)) {
            lines = v;
            break;
        }
    {
        for (const QVariant& entry : mapList(lines)) {
            QVariantMap line = entry.toMap();
            // A line that arrives without an id gets a new one at each conversion, so it does not
            // keep the same id from one pull to the next.
            line.insert(QStringLiteral("id"), textOr(line, "id", uuid()));
            line.insert(QStringLiteral("transaction_id"), textOr(line, "transaction_id", id));
            for (const char* key : {"product_id", "product_name", "category_id", "category_name", "sku", "barcode"})
                line.insert(QLatin1String(key), textOr(line, key));
            for (const char* key : {"quantity", "price", "discount", "total"})
                line.insert(QLatin1String(key), numberOf(line.value(QLatin1String(key))));
            const QVariant cost = line.value(QStringLiteral("unit_cost_snapshot"));
            // An unknown cost stays null rather than 0, so it can be told from a line whose cost
            // really was 0. A text such as "3.2" is stored as 3.2.
            line.insert(QStringLiteral("unit_cost_snapshot"), isMissing(cost) ? QVariant() : QVariant(numberOf(cost)));
            bundle.items << TransactionItem::fromMap(line);
        }
    }

    std::optional<QVariantMap> payment;
    const QVariant outerPayment = row.value(QStringLiteral("payment"));
    const QVariant payments = row.value(QStringLiteral("payments"));
    // Order of preference: the row's "payment" object, the first entry of its "payments" list,
    // then the sale's own "payment". A "payment" of the wrong type is passed over, whereas a first
    // list entry that is not an object throws and fails the whole sale.
    if (outerPayment.typeId() == QMetaType::QVariantMap) {
        payment = outerPayment.toMap();
    } else if (payments.typeId() == QMetaType::QVariantList && !payments.toList().isEmpty()) {
        const QVariant first = payments.toList().first();
        if (first.typeId() != QMetaType::QVariantMap)
            throw AppError::format(QStringLiteral("A received payment is not an object."));
        payment = first.toMap();
    } else if (sale.value(QStringLiteral("payment")).typeId() == QMetaType::QVariantMap) {
        payment = sale.value(QStringLiteral("payment")).toMap();
    }
    if (payment) {
        QVariantMap p = *payment;
        // Defaults come from the transaction already built above, so the payment inherits its
        // normalised values and not the raw ones. This block must therefore stay after
        // PosTransaction::fromMap.
        const PosTransaction& s = bundle.transaction;
        p.insert(QStringLiteral("id"), textOr(p, "id", uuid()));
        p.insert(QStringLiteral("transaction_id"), textOr(p, "transaction_id", id));
        p.insert(QStringLiteral("method"), textOr(p, "method", s.paymentMethod));
        p.insert(QStringLiteral("payment_method_id"), textOr(p, "payment_method_id", s.paymentMethodId));
        p.insert(
            QStringLiteral("payment_method_name"),
            textOr(p, "payment_method_name", s.paymentMethodName.isEmpty() ? s.paymentMethod : s.paymentMethodName));
        p.insert(QStringLiteral("payment_type"), textOr(p, "payment_type", s.paymentType));
        p.insert(QStringLiteral("reference_number"), textOr(p, "reference_number", s.paymentReference));
        p.insert(QStringLiteral("paid_at"), textOr(p, "paid_at", s.createdAt));
        p.insert(QStringLiteral("cashier_id"), textOr(p, "cashier_id", s.cashierId));
        p.insert(QStringLiteral("created_at"), textOr(p, "created_at", s.createdAt));
        const std::pair<const char*, double> amounts[] = {
            {"amount", s.grandTotal}, {"received_amount", s.cashReceived}, {"change_amount", s.changeAmount}};
        // For a sale of 250 paid with 300, a payment without amounts gets 250, 300 and 50 from the
        // sale. A change_amount sent as 0 stays 0.
        for (const auto& [key, fallback] : amounts)
            p.insert(QLatin1String(key), hasValue(p, key) ? numberOf(p.value(QLatin1String(key))) : fallback);
        bundle.payment = Payment::fromMap(p, clock);
    }
    return bundle;
}

// The future gives the number of sales stored, or 0 at once when the backend is not reachable or
// there is no token. Errors, including one from reading the context, are delivered through the
// future and not thrown to the caller.
QFuture<int> RemoteSalesPull::pullRemoteTransactions() {
    // Cleared before the early returns, so a pull that stops there does not leave the list of an
    // earlier one behind.
    lastLeftOut_.clear();
    SyncContext context;
    try {
        context = deps_.contexts.read();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<int>(std::current_exception());
    }
    if (!context.reachable()) return QtFuture::makeReadyFuture(0);
    if (context.token.isEmpty()) {
        qCDebug(lcSync) << "Remote transaction pull skipped: bearer token missing.";
        return QtFuture::makeReadyFuture(0);
    }
    auto run = std::make_shared<Run>();
    // The promise has to be started before results or exceptions are reported on it.
    run->promise.start();
    run->now = (deps_.clock ? *deps_.clock : Clock::system()).now().toIso();
    QFuture<int> future = run->promise.future();
    // The continuation takes the future itself, not its value, so it also runs when the request
    // failed; result() then rethrows the error inside the try block. Running it on guard_ puts the
    // storing in that object's thread.
    deps_.api.getJson(context.endpoint, pullPath(context), context.token)
        .then(guard_.get(), [this, run](QFuture<QJsonObject> answer) {
            try {
                run->rows = extractRemoteTransactionRows(answer.result());
            } catch (const std::exception& e) {
                // An AppError is kept with its own details; another exception is wrapped, so
                // callers of the future meet one error type.
                const AppError error = dynamic_cast<const AppError*>(&e) ? *dynamic_cast<const AppError*>(&e)
                                                                         : AppError::plain(errorText(e));
                qCDebug(lcSync).noquote()
                    << "Remote transaction pull failed: " + AppConstants::safeBackendErrorMessage(error.message());
                // No slice runs after this, so the promise must be finished here or the caller
                // would wait without end.
                run->promise.setException(std::make_exception_ptr(error));
                run->promise.finish();
                return;
            }
            storeSlice(run);
        });
    return future;
}

void RemoteSalesPull::storeSlice(const std::shared_ptr<Run>& run) {
    // With 120 rows and 50 per turn the slices are 0 to 49, 50 to 99 and 100 to 119. The minimum
    // of 1 matters: with 0 the position would not move and the timer would repeat forever.
    const qsizetype end = std::min<qsizetype>(run->rows.size(), run->next + std::max(1, deps_.salesPerTurn));
    const auto uuid = [this] { return newUuid(); };
    // Keeps only the first error of the whole pull, across slices; later ones are dropped.
    const auto remember = [&run](const std::exception& e) {
        if (run->firstError) return;
        auto* app = dynamic_cast<const AppError*>(&e);
        run->firstError = app ? *app : AppError::plain(errorText(e));
    };
    const qsizetype from = run->next;
    // Counted locally and added to the run only after inOneCommit returns, so sales of a slice
    // whose commit failed are not reported as stored.
    int stored = 0;
    QStringList leftOut;
    try {
        // The slice shares one commit; each sale is still stored whole or not at all.
        deps_.sales.inOneCommit([&] {
            for (qsizetype i = from; i < end; ++i) {
                const QJsonValue entry = run->rows.at(i);
                if (!entry.isObject()) continue;
                // Caught per sale, inside the commit, so that one malformed row does not undo the
                // rest of its slice.
                try {
                    const auto bundle =
                        bundleFromRemoteRow(entry.toObject().toVariantMap(), uuid, run->now, deps_.clock);
                    if (!bundle) continue;
                    QString why;
                    const auto saved = deps_.sales.saveTransactionBundleFromRemote(*bundle, &why);
                    // Only a sale actually stored is counted. One refused because its invoice
                    // number is in use is noted with the reason and is not an error; other
                    // outcomes leave no trace here.
                    if (saved == TransactionRepository::RemoteSave::Stored) ++stored;
                    if (saved == TransactionRepository::RemoteSave::InvoiceNumberInUse) leftOut << why;
                } catch (const std::exception& e) {
                    remember(e);
                }
            }
        });
        run->stored += stored;
        run->leftOut << leftOut;
    } catch (const std::exception& e) {
        remember(e);
    }
    run->next = end;
    if (run->next < run->rows.size()) {
        // A zero timer queues the next slice behind pending events, so a long list does not block
        // the thread's event loop.
        QTimer::singleShot(0, guard_.get(), [this, run] { storeSlice(run); });
        return;
    }
    run->rows = QJsonArray();
    // Published before the promise finishes, so whoever waits on the future can already read it.
    lastLeftOut_ = run->leftOut;
    // One failed row makes the whole result an error, although the sales stored from other rows
    // stay in the database; their count is not reported then.
    if (run->firstError) {
        qCDebug(lcSync).noquote() << "Remote transaction pull failed: " +
                                         AppConstants::safeBackendErrorMessage(run->firstError->message());
        run->promise.setException(std::make_exception_ptr(*run->firstError));
    } else {
        run->promise.addResult(run->stored);
    }
    run->promise.finish();
}

}  // namespace qpos
