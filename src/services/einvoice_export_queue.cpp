/*
 * Exports a sale to a file and keeps its state in local tables. exportInvoice renders the
 * document, writes the file and then records the export, its queue row, the log lines and the
 * audit entries in one transaction. retryQueue and cancelQueue move a queue row to another status
 * and log the step, while the remaining methods give capped lists, newest first, and the
 * dashboard's counts. Times are ISO text from one clock, and ids are built from that clock's
 * microseconds.
 */
#include "services/einvoice_export_queue.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "local_db/app_database.h"
#include "repositories/audit_recorder.h"
#include "repositories/permission_checker.h"
#include "services/signed_in_audit.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/iso_time.h"

namespace qpos {

namespace {

const QString kModule = QStringLiteral("e_invoice");

// A null QString binds as SQL NULL; the NOT NULL text columns want ''.
QString text(const QString& value) { return value.isNull() ? QStringLiteral("") : value; }

}  // namespace

EInvoiceExportQueue::EInvoiceExportQueue(Dependencies deps) : deps_(std::move(deps)) {}

// Uses the clock from the dependencies when there is one, else the system clock. freeId makes the
// same choice, so ids and stamps follow one source.
QString EInvoiceExportQueue::now() const {
    return isoTimestamp((deps_.clock ? *deps_.clock : Clock::system()).nowDateTime());
}

// A configured folder is created with its parents if needed, and one that already exists is
// accepted. With none configured, the app's writable data path is used.
QString EInvoiceExportQueue::exportFolder() const {
    if (!deps_.exportFolder.isEmpty()) {
        if (!QDir().mkpath(deps_.exportFolder))
            throw AppError::state(QStringLiteral("Cannot create the export folder."));
        return deps_.exportFolder;
    }
    return AppDatabase::getWritableAppDataPath(QString::fromLatin1(einvoice::kExportFolder));
}

// Counts up from the current microsecond until the id is unused: if EQ-1000 is taken, EQ-1001 is
// tried next. Two ids asked for within one microsecond, or under a clock that stands still, would
// otherwise be equal. Nothing is reserved, so the row must be inserted before another id is asked
// for the same table. The table name is joined into the SQL and must be a fixed name from the
// code.
QString EInvoiceExportQueue::freeId(const QString& table, const QString& prefix) {
    qint64 micros = (deps_.clock ? *deps_.clock : Clock::system()).now().microsSinceEpoch();
    for (;; ++micros) {
        const QString id = prefix + QLatin1Char('-') + QString::number(micros);
        if (deps_.db.rawQuery(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE id = ?"), {id})
                .isEmpty())
            return id;
    }
}

// Adds one line to the transmission log. It opens no transaction itself; the callers here run it
// inside theirs, so the line is kept or dropped together with the change it describes. Abort makes
// a clashing id an error and not a replaced row.
void EInvoiceExportQueue::log(const QString& action, const QString& exportId, const QString& invoiceNumber,
                              const QString& message, const QString& status, const QString& queueId) {
    deps_.db.insert(QStringLiteral("transmission_logs"),
                    {{"id", freeId(QStringLiteral("transmission_logs"), QStringLiteral("TL"))},
                     {"export_id", text(exportId)},
                     {"queue_id", text(queueId)},
                     {"invoice_number", text(invoiceNumber)},
                     {"action", action},
                     {"status", status},
                     {"message", message},
                     {"created_at", now()}},
                    AppDatabase::Conflict::Abort);
}

void EInvoiceExportQueue::audit(const QString& action, const QString& reference,
                                const std::optional<QVariantMap>& after) {
    recordAsSignedIn(deps_.audit, deps_.signedIn, action, kModule, reference, after);
}

EInvoiceExportPackage EInvoiceExportQueue::exportInvoice(EInvoiceExportFormat format, const QString& saleId) {
    // The data is fetched once and the document built from it, because the invoice number and the
    // cashier are needed again below for the file name and the rows.
    const InvoiceData data = deps_.documents.invoiceData(saleId);
    const QString rendered = EInvoiceDocument::fromInvoiceData(data).render(format);
    const QByteArray bytes = rendered.toUtf8();
    const QString extension = eInvoiceFormatExtension(format);
    const QString fileName = einvoice::exportFileName(data.invoiceNumber, format);
    // The path is settled before a file is opened, so a refused name leaves nothing on disk.
    const QString path = einvoice::pathInsideFolder(exportFolder(), fileName);

    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or short
    // write leaves an earlier file of that name as it was. Exporting the same invoice again in the
    // same format replaces the file but adds new rows.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError::state(QStringLiteral("Cannot write the export file: ") + file.errorString());

    // Runs after the file is committed, so no row is recorded for a file that could not be
    // written. The transaction keeps the export row, queue row and log lines together: a failing
    // insert must not leave an export without its queue entry.
    deps_.db.transaction([&] {
        // One stamp for both fields, so a new export has equal created_at and updated_at.
        const QString stamp = now();
        const QString exportId = freeId(QStringLiteral("compliance_exports"), QStringLiteral("EINV"));
        deps_.db.insert(QStringLiteral("compliance_exports"),
                        {{"id", exportId},
                         {"invoice_number", text(data.invoiceNumber)},
                         {"transaction_id", saleId},
                         {"export_type", extension},
                         {"file_name", fileName},
                         {"file_path", path},
                         {"status", "queued"},
                         {"user_id", text(data.cashierId)},
                         {"error_message", ""},
                         {"created_at", stamp},
                         {"updated_at", stamp}},
                        AppDatabase::Conflict::Abort);
        // Logged before the queue row exists, so this line carries no queue id; the "queued" line
        // below does.
        log(QStringLiteral("generated"), exportId, data.invoiceNumber,
            QStringLiteral("Structured ") + eInvoiceFormatLabel(format) + QStringLiteral(" invoice export generated."),
            QStringLiteral("generated"));
        const QString queueId = freeId(QStringLiteral("export_queue"), QStringLiteral("EQ"));
        // The payload keeps the full rendered text, so the queue entry does not depend on the file
        // staying on disk. An empty time means that step has not happened yet.
        deps_.db.insert(QStringLiteral("export_queue"),
                        {{"id", queueId},
                         {"export_id", exportId},
                         {"invoice_number", text(data.invoiceNumber)},
                         {"transaction_id", saleId},
                         {"export_type", extension},
                         {"status", "queued"},
                         {"retry_count", 0},
                         {"payload", text(rendered)},
                         {"last_error", ""},
                         {"queued_at", now()},
                         {"processing_at", ""},
                         {"sent_at", ""},
                         {"cancelled_at", ""}},
                        AppDatabase::Conflict::Abort);
        log(QStringLiteral("queued"), exportId, data.invoiceNumber,
            QStringLiteral("Invoice export queued locally for future transmission."), QStringLiteral("queued"),
            queueId);
        audit(QStringLiteral("INVOICE_EXPORT_QUEUED"), data.invoiceNumber, QVariantMap{{"queue_id", queueId}});
        audit(QStringLiteral("INVOICE_EXPORT"), data.invoiceNumber,
              QVariantMap{{"export_id", exportId}, {"format", extension}, {"queued", true}});
    });
    // These are the same bytes that were written to the file, so the caller need not read it back.
    return {bytes, fileName};
}

std::optional<QVariantMap> EInvoiceExportQueue::queueItem(const QString& queueId) {
    const QList<QVariantMap> found =
        deps_.db.rawQuery(QStringLiteral("SELECT * FROM export_queue WHERE id = ? LIMIT 1"), {queueId});
    if (found.isEmpty()) return std::nullopt;
    return found.first();
}

// Puts a queue row back to queued, closes its open failures and logs the step, all in one
// transaction. An unknown id returns quietly and changes nothing.
void EInvoiceExportQueue::retryQueue(const QString& queueId) {
    deps_.db.ensureEInvoiceSchema();
    deps_.db.transaction([&] {
        const std::optional<QVariantMap> item = queueItem(queueId);
        if (!item) return;
        const QVariantMap& row = *item;
        bool numeric = false;
        // The count is read through its text, so a NULL or unreadable value is told apart from a
        // number and counts as no earlier retry: "2" becomes 3, while "" becomes 1.
        const qint64 stored = row.value(QStringLiteral("retry_count")).toString().toLongLong(&numeric);
        const qint64 count = numeric ? stored + 1 : 1;
        const QString stamp = now();
        deps_.db.execute(QStringLiteral("UPDATE export_queue SET status = 'queued', retry_count = ?, last_error = '', "
                                        "queued_at = ? WHERE id = ?"),
                         {count, stamp, queueId});
        // The failure must be closed here as well, or failedExports and the dashboard would go on
        // showing it. The status test leaves failures closed earlier with their own count and
        // resolved_at.
        deps_.db.execute(
            QStringLiteral("UPDATE failed_exports SET status = 'retried', retry_count = ?, resolved_at = ? "
                           "WHERE queue_id = ? AND status = 'failed'"),
            {count, stamp, queueId});
        log(QStringLiteral("retried"), row.value(QStringLiteral("export_id")).toString(),
            row.value(QStringLiteral("invoice_number")).toString(),
            QStringLiteral("Failed invoice export returned to queue."), QStringLiteral("queued"), queueId);
    });
}

void EInvoiceExportQueue::retryAllFailed() {
    // The list is read in full before the first retry, so closing failures does not disturb the
    // loop. It holds at most kListLimit rows, so a longer backlog takes several calls. Each retry
    // has its own transaction, and those already done stay done if a later one throws.
    for (const QVariantMap& row : failedExports()) {
        const QString queueId = row.value(QStringLiteral("queue_id")).toString();
        if (!queueId.isEmpty()) retryQueue(queueId);
    }
}

void EInvoiceExportQueue::cancelQueue(const QString& queueId) {
    // Taken before the schema check and the transaction, so cancelled_at is the moment of the
    // call, however long those take. The log line gets its own, later time.
    const QString began = now();
    deps_.db.ensureEInvoiceSchema();
    deps_.db.transaction([&] {
        const std::optional<QVariantMap> item = queueItem(queueId);
        if (!item) return;
        const QVariantMap& row = *item;
        const QString invoice = row.value(QStringLiteral("invoice_number")).toString();
        deps_.db.execute(QStringLiteral("UPDATE export_queue SET status = 'cancelled', cancelled_at = ? WHERE id = ?"),
                         {began, queueId});
        log(QStringLiteral("cancelled"), row.value(QStringLiteral("export_id")).toString(), invoice,
            QStringLiteral("Pending invoice export cancelled locally."), QStringLiteral("cancelled"), queueId);
        audit(QStringLiteral("INVOICE_EXPORT_CANCELLED"), invoice, std::nullopt);
    });
}

// The SQL must hold exactly one placeholder, the limit. The schema is ensured here so that each
// list can be asked for without an export having run first.
QList<QVariantMap> EInvoiceExportQueue::rows(const QString& sql, int limit) {
    deps_.db.ensureEInvoiceSchema();
    return deps_.db.rawQuery(sql, {limit});
}

QList<QVariantMap> EInvoiceExportQueue::transmissionLogs() {
    // Rows can share a time, as when one export logs two lines at once; rowid then puts the later
    // insert first.
    return rows(QStringLiteral("SELECT * FROM transmission_logs ORDER BY created_at DESC, rowid DESC LIMIT ?"),
                kListLimit);
}

QList<QVariantMap> EInvoiceExportQueue::failedExports() {
    // A retried failure has another status and so drops out of this list, which is also what
    // retryAllFailed works through.
    return rows(QStringLiteral("SELECT * FROM failed_exports WHERE status = 'failed' "
                               "ORDER BY failed_at DESC, rowid DESC LIMIT ?"),
                kListLimit);
}

QList<QVariantMap> EInvoiceExportQueue::exportHistory(int limit) {
    return rows(QStringLiteral("SELECT * FROM compliance_exports ORDER BY created_at DESC, rowid DESC LIMIT ?"), limit);
}

QList<QVariantMap> EInvoiceExportQueue::queue() {
    // Cancelled rows are left out, so a cancelled export disappears from this list while its row
    // stays in the table.
    return rows(QStringLiteral("SELECT * FROM export_queue WHERE status IN ('queued', 'processing', 'failed') "
                               "ORDER BY queued_at DESC, rowid DESC LIMIT ?"),
                kListLimit);
}

QList<QVariantMap> EInvoiceExportQueue::transactionsForExport() {
    return rows(QStringLiteral("SELECT * FROM transactions WHERE status = 'completed' "
                               "ORDER BY created_at DESC LIMIT ?"),
                kListLimit);
}

QString EInvoiceExportQueue::healthOf(qint64 queued, qint64 failed) {
    // Failures are tested first and outweigh waiting entries: 3 queued and 1 failed gives "Needs
    // attention".
    if (failed >= 1) return QStringLiteral("Needs attention");
    if (queued >= 1) return QStringLiteral("Queued");
    return QStringLiteral("Ready");
}

QVariantMap EInvoiceExportQueue::dashboardSummary() {
    deps_.db.ensureEInvoiceSchema();
    // Each statement must name its count n, since the result is read by that name.
    auto count = [&](const QString& sql, const QString& status) -> qint64 {
        const QList<QVariantMap> rows = deps_.db.rawQuery(sql, {status});
        return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("n")).toLongLong();
    };
    const qint64 queued = count(QStringLiteral("SELECT COUNT(*) AS n FROM export_queue WHERE status = ?"), "queued");
    // Failures are counted in failed_exports and not by queue status, so the figure falls as soon
    // as retryQueue closes them.
    const qint64 failed = count(QStringLiteral("SELECT COUNT(*) AS n FROM failed_exports WHERE status = ?"), "failed");
    // One row is enough for the time of the newest export; with no exports yet, last_export is an
    // empty text.
    const QList<QVariantMap> newest = exportHistory(1);
    return {
        {"queued", queued},
        {"failed", failed},
        {"last_export", newest.isEmpty() ? QString() : newest.first().value(QStringLiteral("created_at")).toString()},
        {"health", healthOf(queued, failed)}};
}

}  // namespace qpos
