/*
 * Hands out invoice numbers from configured series and keeps a log row for the numbers it deals
 * with. A sale first reserves a number, which advances the series counter and logs the number as
 * "reserved"; marking it later turns that same log row into "used" or "voided". The series comes
 * from the device's terminal, or from the oldest active one where no terminals are registered. The
 * start-up repair finishes reservations whose sale was stored but never marked, and the report
 * reads its counts and range from the same log. Series edits are checked against the counter, so a
 * series that has issued numbers keeps its identity.
 */
#include "services/invoice_number_service.h"

#include <QDebug>
#include <QJsonDocument>

#include "local_db/app_database.h"
#include "local_db/batch_statement.h"
#include "repositories/permission_checker.h"
#include "services/audit_trail_service.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"
#include "utils/service_support.h"

namespace qpos {

namespace {

// Raised when terminals are registered but this device has no row, no assigned series, or an
// assigned one that is not active. kNoActiveSeries belongs to the fallback search and to a series
// that stops being active before its counter is written.
const QString kNoAssignedSeries = QStringLiteral("No active invoice series is assigned to this terminal.");
const QString kNoActiveSeries = QStringLiteral("No active invoice series configured.");
const QString kSettingsReason = QStringLiteral("Updated from Settings > Compliance");

QVariant nullText() { return QVariant(); }  // bound as NULL
// Only an absent optional becomes NULL; a present but empty text is passed on as text.
QVariant optionalText(const std::optional<QString>& v) { return v ? QVariant(*v) : nullText(); }

// activeSeries() needs this split: a failed query lets it fall back to another series, while its
// own refusals must reach the caller.
bool isDatabaseError(const AppError& e) { return e.isDatabaseFailure(); }

// Both the map and the JSON object keep their keys sorted, so two equal rows give identical text
// and old and new values in the series log can be compared directly.
QString jsonText(const QVariantMap& map) {
    return QString::fromUtf8(QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact));
}

}  // namespace

InvoiceNumberService::InvoiceNumberService(Dependencies deps) : deps_(std::move(deps)) {}

QString InvoiceNumberService::newId() const {
    if (deps_.uuid) return deps_.uuid();
    return newUuidV4();
}

// These texts end up in log_date, which report() sorts and compares as plain strings, so a change
// of format here would mix up the order of old and new rows.
QString InvoiceNumberService::nowText() const { return (deps_.clock ? *deps_.clock : Clock::system()).now().toIso(); }

// Keeps only ASCII letters and digits after upper-casing: " main-1 " becomes "MAIN1", and "--" has
// nothing left and gives the fallback. Dropping dashes matters because report() finds a branch by
// the dashes around its code inside the number.
QString InvoiceNumberService::cleanCode(const QString& value, const QString& fallback) {
    const QString upper = value.trimmed().toUpper();
    QString out;
    out.reserve(upper.size());
    for (const QChar c : upper) {
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out.append(c);
    }
    return out.isEmpty() ? fallback : out;
}

// The terminal is taken from the series, not from the device that is asking, and it is the column
// report() filters on. Abort makes a conflicting row an error instead of silently replacing a
// number's existing history.
void InvoiceNumberService::insertNumberLog(const InvoiceSeries& series, const QString& now, const QString& number,
                                           const QVariant& transactionId, const QVariant& userId,
                                           const QVariant& userName, const QString& reason, const QString& status) {
    deps_.db.insert(QStringLiteral("invoice_number_logs"),
                    bindableMap({{QStringLiteral("id"), newId()},
                                 {QStringLiteral("invoice_number"), number},
                                 {QStringLiteral("series_id"), series.id},
                                 {QStringLiteral("transaction_id"), transactionId},
                                 {QStringLiteral("log_date"), now},
                                 {QStringLiteral("terminal_id"), series.terminalId},
                                 {QStringLiteral("user_id"), userId},
                                 {QStringLiteral("user_name"), userName},
                                 {QStringLiteral("reason"), reason},
                                 {QStringLiteral("status"), status}}),
                    AppDatabase::Conflict::Abort);
}

// The old and new values are free text whose meaning depends on the action: counter values for a
// reservation, the skipped number for a skip, JSON of the whole series for a change in settings.
void InvoiceNumberService::insertSeriesLog(const QString& seriesId, const QString& now, const QVariant& userId,
                                           const QVariant& userName, const QString& action, const QString& oldValue,
                                           const QString& newValue, const QString& reason) {
    deps_.db.insert(QStringLiteral("invoice_series_logs"),
                    bindableMap({{QStringLiteral("id"), newId()},
                                 {QStringLiteral("series_id"), seriesId},
                                 {QStringLiteral("log_date"), now},
                                 {QStringLiteral("user_id"), userId},
                                 {QStringLiteral("user_name"), userName},
                                 {QStringLiteral("action"), action},
                                 {QStringLiteral("old_value"), oldValue},
                                 {QStringLiteral("new_value"), newValue},
                                 {QStringLiteral("reason"), reason}}),
                    AppDatabase::Conflict::Abort);
}

// Only "inactive" and "closed" survive, in any case and with spaces around them. Everything else,
// an empty or misspelt status included, becomes "active", so a new status has to be added here
// before it can be stored.
QString InvoiceNumberService::normalizeStatus(const QString& value) {
    const QString s = value.trimmed().toLower();
    if (s == QLatin1String("inactive") || s == QLatin1String("closed")) return s;
    return QStringLiteral("active");
}

// Chooses the series in two stages: the one assigned to this device's terminal, then the oldest
// active one. The second stage is reached only without a device id, with no terminal rows at all,
// or after a database error in the first; a registered terminal without a usable series is
// refused, so it cannot number from another terminal's series.
InvoiceSeries InvoiceNumberService::activeSeries() {
    AppDatabase& db = deps_.db;
    const QString deviceId = deps_.deviceId ? deps_.deviceId().trimmed() : QString();
    if (!deviceId.isEmpty()) {
        // A database without the terminals table fails the lookup with a
        // database error and numbers from the first active series, so every
        // reservation is spared a search of the catalogue of tables.
        try {
            const auto rows = db.rawQuery(
                QStringLiteral("SELECT assigned_invoice_series_id FROM terminals WHERE device_id = ? LIMIT 1"),
                {deviceId});
            // Only a database without any terminal row yet (a new
            // installation) numbers from the first active series; once
            // terminals are registered, a device without its own row has
            // no series.
            if (rows.isEmpty()) {
                // An empty result has two meanings, told apart by this second query: any terminal
                // row at all means the device is simply not registered, and none means the
                // installation has no terminals yet and may fall through to the search below.
                if (!db.rawQuery(QStringLiteral("SELECT 1 FROM terminals LIMIT 1")).isEmpty())
                    throw AppError::state(kNoAssignedSeries);
            } else {
                const QString assigned =
                    readText(rows.first().value(QStringLiteral("assigned_invoice_series_id"))).trimmed();
                if (assigned.isEmpty()) throw AppError::state(kNoAssignedSeries);
                // The status is part of the lookup, so an assigned series that has been closed is
                // treated like a missing one and refused, not replaced by another active series.
                const auto series = db.rawQuery(
                    QStringLiteral("SELECT * FROM invoice_series WHERE id = ? AND status = 'active' LIMIT 1"),
                    {assigned});
                if (series.isEmpty()) throw AppError::state(kNoAssignedSeries);
                return InvoiceSeries::fromMap(series.first());
            }
        } catch (const AppError& e) {
            // The refusals thrown inside the try block are AppErrors too and land here. Without
            // this rethrow they would be swallowed and the device would number from the first
            // active series.
            if (!isDatabaseError(e)) throw;
            qCDebug(lcSales) << "Terminal series lookup failed; using the first active series:" << errorDetail(e);
        }
    }
    // Oldest first, with rowid settling equal creation times, so repeated calls keep choosing the
    // same series while several are active.
    const auto rows = db.rawQuery(QStringLiteral(
        "SELECT * FROM invoice_series WHERE status = 'active' ORDER BY created_at ASC, rowid ASC LIMIT 1"));
    if (rows.isEmpty()) throw AppError::state(kNoActiveSeries);
    return InvoiceSeries::fromMap(rows.first());
}

// Not a pure check: a taken number also leaves a "skip_number" row in the series log, and a log
// row of its own if it had none. Call it only for a number about to be handed out, inside the
// transaction that reserves it. Any log row counts as taken whatever its status, so reserved and
// voided numbers are not issued again.
bool InvoiceNumberService::numberTaken(const QString& number, const InvoiceSeries& series, const QString& now) {
    AppDatabase& db = deps_.db;
    const bool logged =
        !db.rawQuery(QStringLiteral("SELECT 1 FROM invoice_number_logs WHERE invoice_number = ? LIMIT 1"), {number})
             .isEmpty();
    // Sales are searched as well as the log, because a stored sale can carry a number that was
    // never logged.
    const auto sales =
        db.rawQuery(QStringLiteral("SELECT id FROM transactions WHERE invoice_number = ? LIMIT 1"), {number});
    if (!logged && sales.isEmpty()) return false;

    qCWarning(lcSales).noquote() << QStringLiteral("Invoice number %1 is already %2; skipped")
                                        .arg(number, sales.isEmpty() ? QStringLiteral("in the number log")
                                                                     : QStringLiteral("on a stored sale"));
    if (!logged) {
        // The sale holds the number without a log row: log it as used by that sale.
        insertNumberLog(series, now, number, readText(sales.first().value(QStringLiteral("id"))), nullText(),
                        nullText(), QStringLiteral("Already on a stored sale; skipped"), QStringLiteral("used"));
    }
    // The skipped number goes in as the old value and the new value stays empty, since the number
    // finally chosen is not known yet.
    insertSeriesLog(series.id, now, nullText(), nullText(), QStringLiteral("skip_number"), number, QString(),
                    QStringLiteral("Invoice number already used"));
    return true;
}

// Choosing the series, probing for a free number, moving the counter and logging all share one
// transaction, so two reservations cannot both settle on the same number. The number returned is
// only reserved; it still has to be marked once the sale is stored.
QString InvoiceNumberService::reserveInvoiceNumber() {
    AppDatabase& db = deps_.db;
    db.instance();  // "Database has not been initialized" without an open handle
    return db.transaction([&] {
        const InvoiceSeries series = activeSeries();
        const QString now = nowText();
        qint64 next = series.nextNumber();
        QString number = series.formatNumber(next);
        // Steps over numbers already in use. If next is 42 and both 42 and 43 are taken, the loop
        // ends at 44 and 44 is stored as the current number, so later reservations do not probe 42
        // and 43 again.
        while (numberTaken(number, series, now)) {
            ++next;
            number = series.formatNumber(next);
        }
        const int changed = db.update(QStringLiteral("invoice_series"),
                                      {{QStringLiteral("current_number"), next},
                                       {QStringLiteral("updated_by"), nullText()},
                                       {QStringLiteral("updated_at"), now}},
                                      QStringLiteral("id = ? AND status = 'active'"), {series.id});
        // The update repeats the status condition, so a count other than 1 means the series is
        // gone or no longer active. Throwing here leaves the transaction body before the number is
        // logged as reserved or returned.
        if (changed != 1) throw AppError::state(kNoActiveSeries);
        // Sale and user are still unknown, so they stay NULL until the number is marked. The
        // repair at start-up looks for exactly this "reserved" status.
        insertNumberLog(series, now, number, nullText(), nullText(), nullText(), QStringLiteral("POS sale"),
                        QStringLiteral("reserved"));
        insertSeriesLog(series.id, now, nullText(), nullText(), QStringLiteral("reserve_number"),
                        QString::number(series.currentNumber), QString::number(next), QStringLiteral("POS sale"));
        return number;
    });
}

// For callers outside the saving of a sale: it goes through markNumber(), which opens its own
// transaction and throws on a blank number or a missing series. Inside a sale's transaction
// markInvoiceNumberUsedInSale() reports those two cases by its result instead.
void InvoiceNumberService::markInvoiceNumberUsed(const QString& invoiceNumber,
                                                 const std::optional<QString>& transactionId,
                                                 const std::optional<QString>& userId,
                                                 const std::optional<QString>& userName) {
    markNumber(invoiceNumber, transactionId, userId, userName, QStringLiteral("transaction saved"),
               QStringLiteral("used"));
}

// Marks the number as part of the sale's own transaction, so sale and log row are committed
// together. A blank number, or an unlogged one with no series to log it under, gives a warning and
// false, which lets the sale itself go through; database errors still propagate.
bool InvoiceNumberService::markInvoiceNumberUsedInSale(const QString& invoiceNumber, const QString& transactionId,
                                                       const QString& userId, const QString& userName) {
    AppDatabase& db = deps_.db;
    // Outside a transaction the mark could be committed without its sale, so this is refused
    // before anything is written.
    if (!db.inTransaction())
        throw AppError::state(QStringLiteral("A sale's invoice number is marked inside its database transaction."));
    const QString number = invoiceNumber.trimmed();
    if (number.isEmpty()) {
        qCWarning(lcSales) << "A sale without an invoice number was stored:" << transactionId;
        return false;
    }
    const QString now = nowText();
    const QString reason = QStringLiteral("transaction saved");
    const QString status = QStringLiteral("used");
    static const QString kMarkUsed = QStringLiteral(
        "UPDATE invoice_number_logs SET transaction_id = ?, log_date = ?, user_id = ?, "
        "user_name = ?, reason = ?, status = ? WHERE invoice_number = ?");
    // Updates first and looks at the change count afterwards, which saves the usual case, a number
    // reserved earlier, a separate lookup. The values below must follow the order of the
    // placeholders, with the number last for the WHERE clause.
    BatchStatement& mark = db.keptStatement(kMarkUsed);
    mark.run({transactionId, now, userId, userName, reason, status, number});
    if (mark.changes() > 0) return true;
    // No log row held this number, so it was not reserved here. It is logged now under the series
    // this device uses, already as "used".
    try {
        const InvoiceSeries series = activeSeries();
        insertNumberLog(series, now, number, transactionId, userId, userName, reason, status);
        return true;
    } catch (const AppError& e) {
        // Only a State error, such as no series being available, is tolerated. Any other kind is
        // passed on, so a failed write is not mistaken for a number that merely could not be
        // logged.
        if (e.kind() != AppError::Kind::State) throw;
        qCWarning(lcSales).noquote() << QStringLiteral("Invoice number %1 not logged: %2").arg(number, e.message());
        return false;
    }
}

// Finds numbers still "reserved" although a stored sale carries them, and marks them used by that
// sale with its cashier. A reservation without a sale is left alone, and a second run finds
// nothing more to do for the repaired ones. Returns the repaired numbers.
QStringList InvoiceNumberService::repairNumbersOfStoredSales(
    const std::function<void(const QString&, const QString&)>& queueRecord) {
    AppDatabase& db = deps_.db;
    db.instance();
    // Brought up to date before the transaction starts, because the query below relies on the
    // number log existing.
    db.ensureInvoiceSeriesSchema();
    QStringList repaired;
    db.transaction([&] {
        // The result is a complete list before the first update, so changing the status that the
        // query filters on does not disturb the loop.
        const auto rows = db.rawQuery(
            QStringLiteral("SELECT l.invoice_number, t.id AS transaction_id, t.cashier_id, t.cashier_name "
                           "FROM invoice_number_logs l JOIN transactions t ON t.invoice_number = l.invoice_number "
                           "WHERE l.status = 'reserved' ORDER BY l.rowid"));
        const QString now = nowText();
        for (const QVariantMap& row : rows) {
            const QString number = readText(row.value(QStringLiteral("invoice_number")));
            const QString saleId = readText(row.value(QStringLiteral("transaction_id")));
            db.execute(QStringLiteral("UPDATE invoice_number_logs SET transaction_id = ?, log_date = ?, user_id = ?, "
                                      "user_name = ?, reason = ?, status = 'used' WHERE invoice_number = ?"),
                       {saleId, now, row.value(QStringLiteral("cashier_id")), row.value(QStringLiteral("cashier_name")),
                        QStringLiteral("transaction saved (repaired at start-up)"), number});
            // Called inside the transaction, after the row's update. An exception from the
            // callback therefore ends the repair at that number and leaves the transaction body.
            if (queueRecord) queueRecord(number, saleId);
            repaired << number;
        }
    });
    if (!repaired.isEmpty())
        qCInfo(lcSales).noquote() << QStringLiteral("Repaired %1 invoice number(s) of stored sales: %2")
                                         .arg(repaired.size())
                                         .arg(repaired.join(QStringLiteral(", ")));
    return repaired;
}

// Overwrites the number's existing log row instead of adding a second one, so a used number
// becomes voided and moves from one count of the report to the other. Pass the sale's id again,
// since leaving it out clears the link.
void InvoiceNumberService::markInvoiceNumberVoided(const QString& invoiceNumber,
                                                   const std::optional<QString>& transactionId,
                                                   const std::optional<QString>& userId,
                                                   const std::optional<QString>& userName) {
    markNumber(invoiceNumber, transactionId, userId, userName, QStringLiteral("transaction voided"),
               QStringLiteral("voided"));
}

// Shared by the used and voided marks. It updates the number's log row, or creates one under the
// device's current series if there is none; in that case a missing series is an error for the
// caller. Surrounding spaces are removed first, so the number matches the form in which it was
// logged.
void InvoiceNumberService::markNumber(const QString& invoiceNumber, const std::optional<QString>& transactionId,
                                      const std::optional<QString>& userId, const std::optional<QString>& userName,
                                      const QString& reason, const QString& status) {
    AppDatabase& db = deps_.db;
    db.instance();
    const QString number = invoiceNumber.trimmed();
    if (number.isEmpty()) throw AppError::state(QStringLiteral("Invoice number is required."));
    db.transaction([&] {
        const QString now = nowText();
        const auto existing = db.rawQuery(
            QStringLiteral("SELECT id FROM invoice_number_logs WHERE invoice_number = ? LIMIT 1"), {number});
        if (existing.isEmpty()) {
            const InvoiceSeries series = activeSeries();
            insertNumberLog(series, now, number, optionalText(transactionId), optionalText(userId),
                            optionalText(userName), reason, status);
        } else {
            // Every column is replaced, not merged: an argument left out writes NULL over an
            // earlier sale or user. log_date moves to the time of this mark, and report() orders
            // by it.
            db.update(QStringLiteral("invoice_number_logs"),
                      {{QStringLiteral("transaction_id"), optionalText(transactionId)},
                       {QStringLiteral("log_date"), now},
                       {QStringLiteral("user_id"), optionalText(userId)},
                       {QStringLiteral("user_name"), optionalText(userName)},
                       {QStringLiteral("reason"), reason},
                       {QStringLiteral("status"), status}},
                      QStringLiteral("invoice_number = ?"), {number});
        }
    });
}

// Creates or updates a series, depending on whether its id is already stored. The row, its series
// log entry and the audit record are written in one transaction, after the right to manage
// settings has been checked and before anything has been touched.
InvoiceSeries InvoiceNumberService::saveSeries(const SeriesInput& input) {
    if (!mayManageSettings(deps_.signedIn)) throw AppError::state(QString::fromLatin1(kSeriesRefused));
    const QString userId = deps_.signedIn->currentUserId();
    const QString userName = deps_.signedIn->currentUserName();
    AppDatabase& db = deps_.db;
    db.instance();
    const QString now = nowText();
    InvoiceSeries series = cleanedSeries(input);
    const QString givenId = input.id.value_or(QString()).trimmed();
    // A blank id always means a new series. A given id that is not stored yet is not an error: the
    // series is created under that id.
    series.id = givenId.isEmpty() ? newId() : givenId;
    series.createdBy = userId;
    series.updatedBy = userId;
    series.createdAt = now;
    series.updatedAt = now;

    db.transaction([&] {
        const auto stored =
            db.rawQuery(QStringLiteral("SELECT * FROM invoice_series WHERE id = ? LIMIT 1"), {series.id});
        const bool exists = !stored.isEmpty();
        QVariantMap oldRow;
        InvoiceSeries row = series;
        if (exists) {
            oldRow = stored.first();
            const InvoiceSeries old = InvoiceSeries::fromMap(oldRow);
            // Once a number has been issued, the fields that identify the series are frozen;
            // status and reset policy may still change. The comparison uses the cleaned input, so
            // entering "si-" for a stored prefix "SI" is no change, while raising the padding from
            // 6 to 8 is refused.
            if (old.currentNumber > 0 && (old.branchId != series.branchId || old.terminalId != series.terminalId ||
                                          old.prefix != series.prefix || old.startingNumber != series.startingNumber ||
                                          old.numberPadding != series.numberPadding)) {
                throw AppError::state(QStringLiteral(
                    "Used invoice series identity cannot be changed. Close it and create a new series."));
            }
            // The counter belongs to reserveInvoiceNumber(). Keeping the stored value, whatever
            // the input says, stops an edit in settings from rewinding it; creation time and
            // creator are kept in the same way.
            row.currentNumber = old.currentNumber;
            row.createdAt = old.createdAt;
            row.createdBy = old.createdBy;
            QVariantMap values = bindableMap(row.toMap());
            // The id only selects the row and must not be among the values being set.
            values.remove(QStringLiteral("id"));
            // Only the row of this id changes; a second active series of the
            // branch and terminal is refused by the unique index.
            db.update(QStringLiteral("invoice_series"), values, QStringLiteral("id = ?"), {series.id});
        } else {
            // Only a new series takes its current number from the input, which lets numbering
            // continue from a counter reached elsewhere.
            db.insert(QStringLiteral("invoice_series"), bindableMap(row.toMap()), AppDatabase::Conflict::Abort);
        }
        insertSeriesLog(series.id, now, userId, userName.isEmpty() ? nullText() : QVariant(userName),
                        exists ? QStringLiteral("updated") : QStringLiteral("created"),
                        exists ? jsonText(oldRow) : QString(), jsonText(series.toMap()), kSettingsReason);

        AuditRecordOptions options;
        options.userId = userId;
        // The audit record always carries a name, while the series log above stores NULL when the
        // user has none.
        options.userName = userName.isEmpty() ? QStringLiteral("System") : userName;
        options.role = deps_.signedIn->currentUserRole();
        options.branchId = series.branchId;
        options.terminalId = series.terminalId;
        options.referenceNumber = series.id;
        // Left unset for a new series, so a creation has no earlier state in the audit trail.
        if (exists) options.beforeValue = oldRow;
        options.afterValue = series.toMap();
        options.reason = kSettingsReason;
        const QString action =
            exists ? QStringLiteral("INVOICE_SERIES_CHANGED") : QStringLiteral("INVOICE_SERIES_CREATED");
        if (deps_.audit) {
            deps_.audit->record(action, QStringLiteral("compliance"), options);
        } else {
            // Without an injected audit service a temporary one is built on the same database, so
            // the record is written within this transaction.
            AuditTrailService(db).record(action, QStringLiteral("compliance"), options);
        }
    });
    return series;
}

// Brings the input into the form that is stored and compared, without touching the database; ids,
// users and times are left to saveSeries(). Padding is held between 4 and 12, so 3 becomes 4 and
// 20 becomes 12. A starting number of 0 or below becomes 1 and a negative current number becomes
// 0. The reset policy is only trimmed, with "never" for a blank one.
InvoiceSeries InvoiceNumberService::cleanedSeries(const SeriesInput& input) {
    InvoiceSeries series;
    series.branchId = cleanCode(input.branchId, QStringLiteral("MAIN"));
    series.terminalId = cleanCode(input.terminalId, QStringLiteral("001"));
    series.prefix = cleanCode(input.prefix, QStringLiteral("SI"));
    series.numberPadding = qBound(4, input.numberPadding, 12);
    series.startingNumber = input.startingNumber <= 0 ? 1 : input.startingNumber;
    series.currentNumber = input.currentNumber < 0 ? 0 : input.currentNumber;
    const QString policy = input.resetPolicy.trimmed();
    series.resetPolicy = policy.isEmpty() ? QStringLiteral("never") : policy;
    series.status = normalizeStatus(input.status);
    return series;
}

// Returns series of every status, newest first, which is the reverse of the order activeSeries()
// searches in.
QList<InvoiceSeries> InvoiceNumberService::getSeries() {
    AppDatabase& db = deps_.db;
    db.instance();
    QList<InvoiceSeries> out;
    for (const auto& row :
         db.rawQuery(QStringLiteral("SELECT * FROM invoice_series ORDER BY created_at DESC, rowid DESC")))
        out << InvoiceSeries::fromMap(row);
    return out;
}

// The terminal narrows the whole report, but the branch narrows only the beginning and ending
// number; the counts cover all branches of the terminal. Both are trimmed and otherwise compared
// as given, so they must be written like the stored codes. A blank one means no restriction.
InvoiceNumberReport InvoiceNumberService::report(const QString& branchId, const QString& terminalId) {
    AppDatabase& db = deps_.db;
    db.instance();
    const QString terminal = terminalId.trimmed();
    const QString branch = branchId.trimmed();
    // Counted and picked by SQLite over the terminal's (terminal_id, status,
    // log_date) index: the log of a busy terminal holds hundreds of thousands
    // of numbers, none of which needs to reach this side.
    QString where = terminal.isEmpty() ? QStringLiteral(" WHERE 1") : QStringLiteral(" WHERE terminal_id = ?");
    QVariantList args;
    if (!terminal.isEmpty()) args << terminal;

    InvoiceNumberReport report;
    QStringList statuses;
    for (const auto& row : db.rawQuery(QStringLiteral("SELECT status, COUNT(*) AS n FROM invoice_number_logs") + where +
                                           QStringLiteral(" GROUP BY status"),
                                       args)) {
        const QString status = readText(row.value(QStringLiteral("status")), QLatin1String(""));
        // The status is kept exactly as stored, since the queries below compare it exactly.
        // Statuses without a count, such as "reserved", are kept too, so a reserved number can
        // still be the first or last one.
        statuses << status;
        const int n = readInt(row.value(QStringLiteral("n")));
        // Grouping separates different spellings, so "Used" and "used" arrive as two rows;
        // lower-casing here and adding up brings them into one count.
        const QString key = status.toLower();
        if (key == QLatin1String("used"))
            report.usedCount += n;
        else if (key == QLatin1String("cancelled"))
            report.cancelledCount += n;
        else if (key == QLatin1String("voided"))
            report.voidedCount += n;
        else if (key == QLatin1String("refunded"))
            report.refundedCount += n;
    }

    // The first and the last number of the branch ("-MAIN-" inside it; any
    // non-empty number without a branch) in log order, picked within each
    // status (an index range each) and compared here.
    QVariantList pickArgs = args;
    pickArgs << QString();  // the status
    QString match = where + QStringLiteral(" AND status = ?");
    if (branch.isEmpty()) {
        match += QStringLiteral(" AND invoice_number <> ''");
    } else {
        match += QStringLiteral(" AND instr(invoice_number, ?) > 0");
        // The dashes on both sides keep "MAIN" from matching a number of branch "MAIN2". This
        // argument comes last because its placeholder follows those of the terminal and the
        // status.
        pickArgs << QLatin1Char('-') + branch + QLatin1Char('-');
    }
    struct Pick {
        QString number, logDate;
        qint64 row = 0;
    };
    std::optional<Pick> first, last;
    // Must order rows exactly as the query's ORDER BY does, by log_date and then by rowid;
    // otherwise the best row of each status could not be compared with those of the others.
    const auto before = [](const Pick& a, const Pick& b) {
        return a.logDate < b.logDate || (a.logDate == b.logDate && a.row < b.row);
    };
    for (const QString& status : statuses) {
        // The status sits right after the terminal argument, at index 1 with a terminal and 0
        // without. Only this slot changes from one status to the next.
        pickArgs[args.size()] = status;
        for (const bool ascending : {true, false}) {
            const QString order = ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
            const auto rows = db.rawQuery(QStringLiteral("SELECT invoice_number, log_date, rowid AS row_number "
                                                         "FROM invoice_number_logs") +
                                              match + QStringLiteral(" ORDER BY log_date") + order +
                                              QStringLiteral(", rowid") + order + QStringLiteral(" LIMIT 1"),
                                          pickArgs);
            if (rows.isEmpty()) continue;
            const Pick p{readText(rows.first().value(QStringLiteral("invoice_number"))),
                         readText(rows.first().value(QStringLiteral("log_date"))),
                         rows.first().value(QStringLiteral("row_number")).toLongLong()};
            // Keeps the earliest of the ascending picks and the latest of the descending ones. If
            // the first used number was logged at 09:00 and the first voided one at 08:30, the
            // voided number becomes the beginning number.
            if (ascending && (!first || before(p, *first))) first = p;
            if (!ascending && (!last || before(*last, p))) last = p;
        }
    }
    // With no matching number both picks stay empty and the report keeps its default texts.
    if (first) report.beginningNumber = first->number;
    if (last) report.endingNumber = last->number;
    return report;
}

}  // namespace qpos
