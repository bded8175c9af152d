// The local host's kitchen, sale and shift routes of LocalHostDataRoutes:
// the kitchen feed and its status moves, a sale received from a terminal
// with its refunds and voids, the shift list and a received shift.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDriver>
#include <exception>
#include <tuple>

#include "local_db/app_database.h"
#include "local_db/sql_runner.h"
#include "models/cashier_shift.h"
#include "models/role_registry.h"
#include "models/transaction_bundle.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/transaction_repository.h"
#include "services/app_refresh_controller.h"
#include "services/local_host/local_host_data_routes.h"
#include "services/local_host/local_host_invoice_clash.h"
#include "services/local_host/local_host_route_replies.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/lenient.h"
#include "utils/money.h"

namespace qpos {

namespace P = LocalHostProtocol;
using Ordered = P::Ordered;

namespace {

using namespace local_host_replies;

// A received text field: a text or absent; any other JSON type is refused.
QString textField(const QJsonObject& body, const char* key, const QString& absent) {
    const QJsonValue v = body.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return absent;
    if (!v.isString()) throw AppError::format(QStringLiteral("%1 must be text").arg(QLatin1String(key)));
    return v.toString();
}

// A received record is the sending session's device's: one naming none
// becomes it, one naming another is refused (the refusal's text).
std::optional<QString> claimForSender(std::optional<QString>& deviceId, const LocalSession& caller,
                                      const QString& what) {
    const QString sender = caller.deviceId.trimmed();
    const QString named = deviceId.value_or(QString()).trimmed();
    if (named.isEmpty()) {
        deviceId = sender;
        return std::nullopt;
    }
    if (named == sender) return std::nullopt;
    return QStringLiteral("A %1 of another terminal cannot be sent from this device.").arg(what);
}

// Whether a stored row (its device_id) is another device's than the caller's;
// a row that names no device is nobody's yet.
bool storedForAnother(const QVariantMap& row, const LocalSession& caller) {
    const QString holder = readText(row.value(QStringLiteral("device_id"))).trimmed();
    return !holder.isEmpty() && holder != caller.deviceId.trimmed();
}

}  // namespace

// ---- kitchen, sales and shifts

QString LocalHostDataRoutes::databaseRevision() {
    const auto rows =
        access_.db->rawQuery(QStringLiteral("SELECT data_version AS v, total_changes() AS c FROM pragma_data_version"));
    if (rows.isEmpty()) return {};
    const QVariantMap& row = rows.first();
    // The open SQLite handle: a reopened file starts its counts again.
    const QVariant handle = access_.db->instance().connection().driver()->handle();
    const void* connection = handle.isValid() ? *static_cast<void* const*>(handle.constData()) : nullptr;
    return QStringLiteral("%1:%2:%3:%4")
        .arg(reinterpret_cast<quintptr>(connection))
        .arg(row.value(QStringLiteral("v")).toLongLong())
        .arg(row.value(QStringLiteral("c")).toLongLong())
        .arg(access_.refresh ? access_.refresh->revision() : 0);
}

LocalHostRouteReply LocalHostDataRoutes::kitchenOrders() {
    const QString revision = databaseRevision();
    if (revision.isEmpty() || revision != kitchenRevision_) {
        QList<QVariantMap> orders;
        for (const TransactionBundle& bundle : access_.transactions->getKitchenTransactionBundles())
            orders << bundle.toMap();
        kitchenJson_ = recordsReply("orders", orders).json;
        kitchenRevision_ = revision;
    }
    LocalHostRouteReply r;
    r.json = kitchenJson_;
    return r;
}

LocalHostRouteReply LocalHostDataRoutes::kitchenStatus(const QByteArray& body, const LocalSession& caller) {
    const QString role = RoleRegistry::normalize(caller.role);
    if (role != QLatin1String("kitchen") && role != QLatin1String("order_display") &&
        role != QLatin1String("manager") && !may(caller, QStringLiteral("sales.complete")))
        return json(403, failure(QStringLiteral("This account may not move kitchen orders.")));
    const QJsonObject request = P::readBody(body);
    const QString id = textField(request, "transaction_id", QString(QLatin1String("")));
    const QString status = textField(request, "status", QStringLiteral("new")).trimmed().toLower();
    if (!kitchenStatuses().contains(status)) return json(400, failure(QStringLiteral("Unknown kitchen status.")));
    // Only orders the kitchen shows move, and a completed order keeps the
    // time it was completed at: a late second "completed" changes nothing.
    const auto stored =
        access_.db->rawQuery(QStringLiteral("SELECT status, kitchen_status FROM transactions WHERE id = ?"), {id});
    if (stored.isEmpty()) return json(200, P::reply(true));
    const QString saleStatus = readText(stored.first().value(QStringLiteral("status"))).trimmed().toLower();
    const QString current = readText(stored.first().value(QStringLiteral("kitchen_status"))).trimmed().toLower();
    if (saleStatus != QLatin1String("completed") && saleStatus != QLatin1String("unpaid"))
        return json(200, P::reply(true));
    if (status == QLatin1String("completed") && current == QLatin1String("completed")) return json(200, P::reply(true));
    access_.transactions->updateKitchenStatus(id, status);
    bump();
    return json(200, P::reply(true));
}

namespace {

bool lockedCopy(const QVariantMap& row) {
    return flagBit(row.value(QStringLiteral("is_locked"))) ||
           !readText(row.value(QStringLiteral("z_reading_id"))).trimmed().isEmpty();
}

QString saleName(const PosTransaction& sale) {
    return sale.invoiceNumber.trimmed().isEmpty() ? sale.id : sale.invoiceNumber.trimmed();
}

LocalHostRouteReply refusal(const char* code, const QString& message) {
    LocalHostProtocol::Ordered o = failure(message);
    o["code"] = code;
    return json(409, o);
}

LocalHostRouteReply lockedRefusal(const PosTransaction& sale) {
    return refusal("SALE_LOCKED",
                   QStringLiteral("Sale %1 is locked by its Z reading on the host; a later change is not taken.")
                       .arg(saleName(sale)));
}

// The statuses a paid sale moves through by its corrections.
bool correctedStatus(const QString& status) {
    return status == QLatin1String("completed") || status == QLatin1String("partially_refunded") ||
           status == QLatin1String("refunded") || status == QLatin1String("voided");
}

// A later state a correction gives a stored paid sale: a void or a refund
// of a completed sale, the refund that completes a partly refunded one.
bool correctionOf(const QString& from, const QString& to) {
    if (from == QLatin1String("completed"))
        return to == QLatin1String("voided") || to == QLatin1String("partially_refunded") ||
               to == QLatin1String("refunded");
    return from == QLatin1String("partially_refunded") && to == QLatin1String("refunded");
}

QString statusWords(const QString& status) {
    QString words = status;
    words.replace(QLatin1Char('_'), QLatin1Char(' '));
    return words.isEmpty() ? QStringLiteral("no status") : QStringLiteral("\"%1\"").arg(words);
}

// The refund and void records a sale is sent with: for each, its id, and its
// row with the sale's id and number.
struct ReceivedCorrections {
    QList<QVariantMap> refunds;
    QList<QVariantMap> voids;
};

QList<QVariantMap> correctionRows(const QJsonObject& request, const char* key, const PosTransaction& sale,
                                  const char* what) {
    QList<QVariantMap> rows;
    const QJsonValue list = request.value(QLatin1String(key));
    if (list.isUndefined() || list.isNull()) return rows;
    if (!list.isArray()) throw AppError::format(QStringLiteral("%1 must be a list").arg(QLatin1String(key)));
    for (const QJsonValue& v : list.toArray()) {
        if (!v.isObject()) throw AppError::format(QStringLiteral("%1 must hold objects").arg(QLatin1String(key)));
        QVariantMap row = v.toObject().toVariantMap();
        const QString id = readText(row.value(QStringLiteral("id"))).trimmed();
        if (id.isEmpty())
            throw AppError::http(QStringLiteral("A %1 of sale %2 needs an id.").arg(QLatin1String(what), saleName(sale)),
                                 400);
        row.insert(QStringLiteral("id"), id);
        row.insert(QStringLiteral("sale_id"), sale.id);
        row.insert(QStringLiteral("invoice_number"), sale.invoiceNumber);
        rows << row;
    }
    return rows;
}

// The stored refunds of the sale, by id, in centavos.
QHash<QString, qint64> storedRefunds(AppDatabase& db, const QString& saleId) {
    QHash<QString, qint64> out;
    try {
        for (const QVariantMap& r : db.rawQuery(
                 QStringLiteral("SELECT id, refund_amount FROM refund_transactions WHERE sale_id = ?"), {saleId}))
            out.insert(readText(r.value(QStringLiteral("id"))),
                       toCentavos(readDouble(r.value(QStringLiteral("refund_amount")), 0)));
    } catch (const std::exception&) {
        // A host that never corrected a sale has no refunds table yet.
    }
    return out;
}

// Whether a correction record with this id is stored for another sale.
std::optional<QString> heldByAnotherSale(AppDatabase& db, const QString& table, const QList<QVariantMap>& rows,
                                         const PosTransaction& sale, const char* what) {
    for (const QVariantMap& row : rows) {
        const QString id = readText(row.value(QStringLiteral("id")));
        QList<QVariantMap> held;
        try {
            held = db.rawQuery(QStringLiteral("SELECT sale_id FROM %1 WHERE id = ?").arg(table), {id});
        } catch (const std::exception&) {
            return std::nullopt;  // no table yet: nothing is held
        }
        if (!held.isEmpty() && readText(held.first().value(QStringLiteral("sale_id"))) != sale.id)
            return QStringLiteral("Sale %1 was not stored: its %2 %3 belongs to another sale on the host.")
                .arg(saleName(sale), QLatin1String(what), id);
    }
    return std::nullopt;
}

// Stores the correction records not yet on file, each once. A reference
// another terminal's record already carries here (each terminal counts its
// references from 1) gets the sender's terminal code after it; a sale keeps
// at most one void.
void storeCorrections(AppDatabase& db, const QString& table, const QString& referenceColumn,
                      const QList<QVariantMap>& rows, const QString& senderCode) {
    if (rows.isEmpty()) return;
    const QStringList columns = db.instance().columnNames(table);
    const bool isVoid = table == QLatin1String("void_transactions");
    for (const QVariantMap& received : rows) {
        const QString id = readText(received.value(QStringLiteral("id")));
        if (!db.rawQuery(QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(table), {id}).isEmpty()) continue;
        if (isVoid && !db.rawQuery(QStringLiteral("SELECT 1 FROM void_transactions WHERE sale_id = ?"),
                                   {received.value(QStringLiteral("sale_id"))})
                           .isEmpty())
            continue;
        QVariantMap row;
        for (const QString& column : columns) {
            const QVariant v = received.value(column);
            if (v.isValid() && !v.isNull()) row.insert(column, v);
        }
        // The columns a record may not leave empty, from an older sender.
        for (const char* text : {"reason", "approved_by", "refund_method", "approved_by_id", "cashier_id",
                                 "cashier_name", "terminal_id", "last_reprinted_by", "last_reprinted_at"})
            if (columns.contains(QLatin1String(text)) && !row.contains(QLatin1String(text)))
                row.insert(QLatin1String(text), QStringLiteral(""));
        const QString at = isVoid ? QStringLiteral("voided_at") : QStringLiteral("refunded_at");
        if (!row.contains(at)) row.insert(at, QStringLiteral(""));
        QString reference = readText(row.value(referenceColumn)).trimmed();
        if (reference.isEmpty()) reference = id;
        const auto taken = [&](const QString& r) {
            return !db.rawQuery(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, referenceColumn), {r})
                        .isEmpty();
        };
        if (taken(reference)) reference += QLatin1Char('-') + senderCode;
        if (taken(reference)) reference += QLatin1Char('-') + id.left(8);
        row.insert(referenceColumn, reference);
        db.insert(table, row, AppDatabase::Conflict::Abort);
    }
}

// The sender's terminal code on the host, else the start of its device id.
QString senderCodeOf(AppDatabase& db, const QString& deviceId) {
    try {
        const auto rows = db.rawQuery(
            QStringLiteral("SELECT code FROM terminals WHERE device_id = ? AND TRIM(code) <> '' ORDER BY rowid LIMIT 1"),
            {deviceId.trimmed()});
        if (!rows.isEmpty()) return readText(rows.first().value(QStringLiteral("code"))).trimmed();
    } catch (const std::exception&) {
        // No terminals table: the device id names the sender.
    }
    return deviceId.trimmed().left(8);
}

}  // namespace

LocalHostRouteReply LocalHostDataRoutes::receiveSale(const QByteArray& body, const LocalSession& caller) {
    if (!may(caller, QStringLiteral("sales.complete")))
        return json(403, failure(QStringLiteral("This account may not complete sales.")));
    const QJsonObject request = P::readBody(body);
    TransactionBundle bundle = TransactionBundle::fromMap(request.toVariantMap(), &clock_);
    PosTransaction& sale = bundle.transaction;
    sale.id = sale.id.trimmed();
    if (sale.id.isEmpty()) return json(400, failure(QStringLiteral("A sale needs an id.")));
    // The sale is stored as the sending device's, whatever the body says.
    if (const auto refused = claimForSender(sale.deviceId, caller, QStringLiteral("sale")))
        return json(403, failure(*refused));
    const QString own = ownDeviceId();
    if (!own.isEmpty() && sale.deviceId.value_or(QString()).trimmed() == own)
        return json(403, failure(QStringLiteral("A sale of this terminal cannot be received from another.")));
    for (TransactionItem& line : bundle.items) line.transactionId = sale.id;
    if (bundle.payment) bundle.payment->transactionId = sale.id;
    ReceivedCorrections corrections;
    corrections.refunds = correctionRows(request, "refunds", sale, "refund");
    corrections.voids = correctionRows(request, "voids", sale, "void");

    AppDatabase& db = *access_.db;
    const auto stored = db.rawQuery(QStringLiteral("SELECT status, is_locked, z_reading_id, updated_at, device_id "
                                                   "FROM transactions WHERE id = ?"),
                                    {sale.id});
    if (!stored.isEmpty() && storedForAnother(stored.first(), caller))
        return json(403, failure(QStringLiteral("This sale belongs to another terminal and cannot be changed from "
                                                "this device.")));
    // Refunds can never come to more than the sale: those on file here and
    // those sent, each counted once.
    QHash<QString, qint64> refunds = storedRefunds(db, sale.id);
    for (const QVariantMap& r : corrections.refunds) {
        const double amount = readDouble(r.value(QStringLiteral("refund_amount")), 0);
        if (!isMoneyAmount(amount) || toCentavos(amount) <= 0)
            return refusal("REFUND_REFUSED", QStringLiteral("Sale %1 was not stored: one of its refunds has no amount "
                                                            "above zero.")
                                                 .arg(saleName(sale)));
        refunds.insert(readText(r.value(QStringLiteral("id"))), toCentavos(amount));
    }
    qint64 refunded = 0;
    for (const qint64 c : std::as_const(refunds)) refunded += c;
    if (refunded > toCentavos(sale.grandTotal))
        return refusal("REFUND_ABOVE_TOTAL",
                       QStringLiteral("Sale %1 was not stored: its refunds come to %2, more than its total of %3.")
                           .arg(saleName(sale), AppFormatters::currency(fromCentavos(refunded)),
                                AppFormatters::currency(sale.grandTotal)));
    for (const auto& [table, rows, what] :
         {std::tuple{QStringLiteral("refund_transactions"), &corrections.refunds, "refund"},
          std::tuple{QStringLiteral("void_transactions"), &corrections.voids, "void"}})
        if (const auto held = heldByAnotherSale(db, table, *rows, sale, what)) return refusal("SALE_CONFLICT", *held);

    // Only the sale's correction records are new to the host: its row stays.
    bool recordsOnly = false;
    if (!stored.isEmpty()) {
        const QVariantMap& row = stored.first();
        const QString status = readText(row.value(QStringLiteral("status"))).trimmed().toLower();
        const QString received = sale.status.trimmed().toLower();
        const QString storedAt = readText(row.value(QStringLiteral("updated_at"))).trimmed();
        const QString receivedAt = sale.updatedAt.value_or(QString()).trimmed();
        const bool newerHere = !storedAt.isEmpty() && !receivedAt.isEmpty() && storedAt > receivedAt;
        const bool hostsOwn = !own.isEmpty() && readText(row.value(QStringLiteral("device_id"))).trimmed() == own;
        // A copy its Z reading locked takes no later change.
        if (lockedCopy(row) && !receivedAt.isEmpty() && receivedAt > storedAt) return lockedRefusal(sale);
        // A voided or refunded copy still takes the lock of its Z reading.
        const bool takesLock = !lockedCopy(row) && (sale.isLocked || !sale.zReadingId.trimmed().isEmpty()) &&
                               received == status && receivedAt >= storedAt;
        const bool finalHere = status == QLatin1String("voided") || status == QLatin1String("refunded");
        // A paid sale moves on only by its corrections; a copy sent from
        // before the host's state (older) simply finds it there.
        if (correctedStatus(status) && received != status && !correctionOf(status, received) && !hostsOwn &&
            !lockedCopy(row)) {
            if (newerHere) return json(200, P::reply(true));
            return refusal("SALE_STATUS_REFUSED",
                           QStringLiteral("Sale %1 was not stored: its status cannot go from %2 to %3 on the host.")
                               .arg(saleName(sale), statusWords(status), statusWords(received)));
        }
        // A further partial refund keeps the status and adds its record.
        const bool correction = correctionOf(status, received) ||
                                (received == QLatin1String("partially_refunded") && received == status && !newerHere);
        const bool settled = (finalHere && !takesLock) || lockedCopy(row);
        if (hostsOwn) return json(200, P::reply(true));
        if (settled) {
            recordsOnly = true;
        } else if (newerHere && !correction) {
            return json(200, P::reply(true));
        }
    }
    if (!recordsOnly) {
        if (const auto clash = invoiceNumberClash(db, sale, caller.deviceId, own)) {
            Ordered o = failure(*clash);
            o["code"] = kInvoiceNumberInUse;
            return json(409, o);
        }
        // A line or payment id that another sale holds is not moved over.
        if (const auto refused = access_.transactions->rowOfAnotherSale(bundle)) return json(409, failure(*refused));
    }
    const bool withRecords = !corrections.refunds.isEmpty() || !corrections.voids.isEmpty();
    if (withRecords) db.ensureCorrectionSchema();
    const QString sender = withRecords ? senderCodeOf(db, caller.deviceId) : QString();
    // The sale's later state and its records are stored together or not at all.
    db.transaction([&] {
        if (!recordsOnly) access_.transactions->saveTransactionBundleFromRemote(bundle);
        storeCorrections(db, QStringLiteral("refund_transactions"), QStringLiteral("refund_reference"),
                         corrections.refunds, sender);
        storeCorrections(db, QStringLiteral("void_transactions"), QStringLiteral("void_reference"), corrections.voids,
                         sender);
    });
    if (!recordsOnly || withRecords) bump();
    return json(200, P::reply(true));
}

LocalHostRouteReply LocalHostDataRoutes::shiftList() {
    return recordsReply(
        "shifts", access_.db->query(QStringLiteral("cashier_shifts"), {}, {}, {}, QStringLiteral("opened_at DESC")));
}

LocalHostRouteReply LocalHostDataRoutes::receiveShift(const QByteArray& body, const LocalSession& caller) {
    if (!may(caller, QStringLiteral("sales.complete")))
        return json(403, failure(QStringLiteral("This account may not send cashier shifts.")));
    CashierShift shift = CashierShift::fromMap(P::readBody(body).toVariantMap());
    shift.id = shift.id.trimmed();
    if (shift.id.isEmpty()) return json(400, failure(QStringLiteral("A shift needs an id.")));
    std::optional<QString> device = shift.deviceId;
    if (const auto refused = claimForSender(device, caller, QStringLiteral("shift")))
        return json(403, failure(*refused));
    shift.deviceId = device.value_or(QString());
    const QString own = ownDeviceId();
    if (!own.isEmpty() && shift.deviceId.trimmed() == own)
        return json(403, failure(QStringLiteral("A shift of this terminal cannot be received from another.")));
    const auto stored =
        access_.db->rawQuery(QStringLiteral("SELECT device_id FROM cashier_shifts WHERE id = ?"), {shift.id});
    if (!stored.isEmpty() && storedForAnother(stored.first(), caller))
        return json(403, failure(QStringLiteral("This shift belongs to another terminal and cannot be changed from "
                                                "this device.")));
    access_.shifts->saveRemoteShift(shift);
    bump();
    return json(200, P::reply(true));
}

}  // namespace qpos
