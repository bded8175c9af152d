/*
 * Records inspection sessions, training sessions and demo data sets, and builds sample documents
 * from fixed text. Each recording call follows one path: prepare the schemas, make an id, insert a
 * row, then write an audit entry that refers to that id. The export does the same but first builds
 * seven documents and saves them as one file. The sample invoice asks the summary service for the
 * branch and terminal codes, so it depends on that service's permission check as well. Time, ids,
 * the export folder and the signed-in user come from the dependencies given at construction.
 */
#include "services/inspection_mode_service.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// The module name put on each audit entry written by this class.
const QString kModule = QStringLiteral("inspection_mode");
// A line of 32 dashes that sets the body of a sample document apart from its heading and footer.
const QString kRule = QString(32, QLatin1Char('-'));

// QJsonObject sorts its members; the payloads keep their written order, so
// they are joined by hand from compact member texts.
QString member(const QString& key, const QJsonValue& value) {
    // The value is wrapped in a one-element array so that QJsonDocument can write it, then the
    // brackets are cut off: 199 becomes [199] and then 199, and Cash comes out quoted and escaped.
    // The key is inserted without escaping, so it must be plain text.
    const QByteArray v = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QLatin1Char('"') + key + QStringLiteral("\":") + QString::fromUtf8(v.mid(1, v.size() - 2));
}

// Expects members that are already finished "key":value texts and joins them in the order given,
// without checking them.
QString object(const QStringList& members) {
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Both the demo and the training payload embed this text, so a change here changes what both store
// from then on.
QString sampleSalesJson() {
    return QLatin1Char('[') +
           object({member("invoice_number", "SI-SAMPLE-001-0000001"),
                   member("customer", InspectionModeService::kFirstCustomer), member("total", 199),
                   member("payment_method", "Cash")}) +
           QLatin1Char(',') +
           object({member("invoice_number", "SI-SAMPLE-001-0000002"),
                   member("customer", InspectionModeService::kSecondCustomer), member("total", 210),
                   member("payment_method", "GCash")}) +
           QLatin1Char(']');
}

QVariantList sampleSales() {
    return {QVariantMap{{"invoice_number", "SI-SAMPLE-001-0000001"},
                        {"customer", InspectionModeService::kFirstCustomer},
                        {"total", 199},
                        {"payment_method", "Cash"}},
            QVariantMap{{"invoice_number", "SI-SAMPLE-001-0000002"},
                        {"customer", InspectionModeService::kSecondCustomer},
                        {"total", 210},
                        {"payment_method", "GCash"}}};
}

}  // namespace

// deps_ is declared before summaries_ and is therefore initialised first. The summary service must
// be built from deps_, because the parameter has already been moved from; swapping the two
// declarations would hand it members that are not yet set up.
InspectionModeService::InspectionModeService(Dependencies deps)
    : deps_(std::move(deps)), summaries_(deps_.db, deps_.signedIn, deps_.deviceId) {}

// The recording methods call this before they insert, so their tables are prepared before the
// first row. The single-document methods do not call it.
void InspectionModeService::ensure() {
    deps_.db.ensureInspectionSchema();
    deps_.db.ensureBirProfileSchema();
    deps_.db.ensureInvoiceSeriesSchema();
    deps_.db.ensureBranchTerminalSchema();
    deps_.db.ensureAuditTrailSchema();
    deps_.db.ensureOfflineComplianceSchema();
    deps_.db.ensureBackupComplianceSchema();
}

// Uses the given clock, or the system clock when there is none. The summary service sorts its
// lists by these stored texts, newest first, so the format has to keep sorting by time.
QString InspectionModeService::now() const {
    return isoTimestamp((deps_.clock ? *deps_.clock : Clock::system()).nowDateTime());
}

// Gives ids of the form INS-1700000000000000-1a2b3c4d. The microseconds come from the same clock
// as the timestamps, and the UUID part keeps two ids apart when the clock returns the same value
// twice, as a fixed clock does.
QString InspectionModeService::newId(const QString& prefix) const {
    const qint64 micros = (deps_.clock ? *deps_.clock : Clock::system()).now().microsSinceEpoch();
    return prefix + QLatin1Char('-') + QString::number(micros) + QLatin1Char('-') + deps_.uuid().left(8);
}

// The reference is the id of the row the action created, which ties the audit entry to that row.
void InspectionModeService::audit(const QString& action, const QVariantMap& after, const QString& reference) {
    recordAsSignedIn(deps_.audit, deps_.signedIn, action, kModule, reference, after);
}

// Returns the absolute path, which the caller stores with the export row. A failure to make the
// folder or write the file is thrown as an AppError, so the caller does not go on to record the
// export.
QString InspectionModeService::writeFile(const QString& fileName, const QByteArray& bytes) {
    const QString folder = deps_.exportFolder.isEmpty()
                               ? AppDatabase::getWritableAppDataPath(QStringLiteral("exports/inspection"))
                               : deps_.exportFolder;
    // mkpath creates missing parent folders too and succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) throw AppError::state(QStringLiteral("Cannot create the inspection export folder."));
    const QString path = QDir(folder).absoluteFilePath(fileName);
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed write
    // leaves no half-written pack under the final name.
    QSaveFile file(path);
    // The checks run in this order and stop at the first failure: a short write counts as one, and
    // commit is not tried after it.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError::state(QStringLiteral("Cannot write the report pack: ") + file.errorString());
    return path;
}

// The nested arrays are appended as raw text after a hand-written key. Passing them through
// member() would turn them into one quoted string. The flat list of report names holds no objects
// whose order could change, so it can use member().
QString InspectionModeService::demoPayloadJson() {
    const QString products =
        QLatin1Char('[') + object({member("name", "Sample Coffee"), member("price", 129)}) + QLatin1Char(',') +
        object({member("name", "Sample Laundry Service"), member("price", 210)}) + QLatin1Char(']');
    const QString customers =
        QLatin1Char('[') + object({member("name", kFirstCustomer), member("tin", "000-000-000")}) + QLatin1Char(']');
    const QString inventory =
        QLatin1Char('[') + object({member("item", "Sample Cup 16oz"), member("stock", 500)}) + QLatin1Char(']');
    return object({member("label", kSampleOnly), QStringLiteral("\"products\":") + products,
                   QStringLiteral("\"customers\":") + customers, QStringLiteral("\"sales\":") + sampleSalesJson(),
                   QStringLiteral("\"inventory\":") + inventory,
                   member("reports", QJsonArray{"Sample Sales", "Sample Audit", "Sample Inventory"})});
}

// Built in the same way as the demo payload, with the sample sales as raw text; the result is
// stored in the training session's row.
QString InspectionModeService::trainingPayloadJson() {
    return object({member("mode", "isolated"),
                   member("note", "Training records are sample-only and do not modify live sales."),
                   QStringLiteral("\"sample_sales\":") + sampleSalesJson()});
}

// Each call adds a new session, even while another is open. The dashboard counts rows whose status
// is exactly 'opened', so this word must match the query there.
QString InspectionModeService::openInspectionSession() {
    ensure();
    const QString id = newId(QStringLiteral("INS"));
    deps_.db.insert(QStringLiteral("inspection_sessions"),
                    {{"id", id},
                     {"session_type", "inspection"},
                     {"status", "opened"},
                     {"opened_by", ""},
                     {"opened_at", now()},
                     {"closed_at", ""},
                     {"notes", ""}},
                    AppDatabase::Conflict::Abort);
    // The audit entry follows the insert, so an insert that throws leaves no entry for a session
    // that was not stored.
    audit(QStringLiteral("INSPECTION_MODE_OPENED"), {{"opened_by", ""}}, id);
    return id;
}

// Works like openInspectionSession, but on its own table and with the sample payload saved in the
// row, so a later change to the sample text does not alter sessions already stored.
QString InspectionModeService::startTrainingSession() {
    ensure();
    const QString id = newId(QStringLiteral("TRN"));
    deps_.db.insert(QStringLiteral("training_sessions"),
                    {{"id", id},
                     {"session_name", "Training Session"},
                     {"status", "active"},
                     {"payload", trainingPayloadJson()},
                     {"started_by", ""},
                     {"started_at", now()},
                     {"ended_at", ""}},
                    AppDatabase::Conflict::Abort);
    audit(QStringLiteral("TRAINING_MODE_STARTED"), {{"session_name", "Training Session"}}, id);
    return id;
}

// The payload is built once, and the stored text, the audit entry and the returned map all come
// from it, so they cannot differ in content.
QVariantMap InspectionModeService::generateDemoDataSet() {
    ensure();
    const QString id = newId(QStringLiteral("DEMO"));
    const QString payload = demoPayloadJson();
    deps_.db.insert(QStringLiteral("demo_data_sets"),
                    {{"id", id},
                     {"dataset_name", "Compliance Demo Data"},
                     {"dataset_type", "sample"},
                     {"payload", payload},
                     {"created_by", ""},
                     {"created_at", now()},
                     {"is_active", 1}},
                    AppDatabase::Conflict::Abort);
    // Parsing the stored text back avoids keeping a second, hand-written map of the same data in
    // step.
    const QVariantMap content = QJsonDocument::fromJson(payload.toUtf8()).object().toVariantMap();
    audit(QStringLiteral("DEMO_DATA_GENERATED"), content, id);
    // The id is added to a copy after the audit call; the audit entry carries it as its reference,
    // not among the content.
    QVariantMap result = content;
    result.insert(QStringLiteral("id"), id);
    return result;
}

// Lays out the label, title, subtitle, time, rule, body, rule and footer, one per line; an empty
// body string gives a blank line. Callers pass the subtitle before the title, and since both are
// strings, a swap would still compile.
QString InspectionModeService::sampleDocument(const QStringList& body, const QString& subtitle,
                                              const QString& title) const {
    QStringList lines{QString::fromLatin1(kSampleOnly), title, subtitle, QStringLiteral("Generated: ") + now(), kRule};
    lines << body << kRule << QString::fromLatin1(kSampleFooter);
    return lines.join(QLatin1Char('\n'));
}

// Reading the terminal runs the summary service's permission check, so this throws for a signed-in
// user without that permission. The paper name only appears in the subtitle; it does not change
// the line width.
QByteArray InspectionModeService::sampleInvoice(const QString& paperName) {
    // The codes the terminal information reports; a sample names "MAIN" and
    // "001" where it reports none.
    QString branch = QStringLiteral("MAIN");
    QString code = QStringLiteral("001");
    for (const auto& [key, value] : summaries_.terminalInformation()) {
        // Skipping blank values is what keeps the two defaults above in force.
        if (value.trimmed().isEmpty()) continue;
        if (key == QLatin1String("branch_code")) branch = value;
        if (key == QLatin1String("terminal_code")) code = value;
    }
    // The figures add up: 1 x 129 + 2 x 35 = 199, and 200 tendered leaves 1 in change. Change them
    // together.
    const QStringList body{QStringLiteral("Invoice No.: SI-SAMPLE-001-0000001"),
                           QStringLiteral("Branch: ") + branch,
                           QStringLiteral("Terminal: ") + code,
                           QStringLiteral("Cashier: Demo User"),
                           QString(),
                           QStringLiteral("Customer: ") + QString::fromLatin1(kFirstCustomer),
                           QStringLiteral("TIN: 000-000-000"),
                           QString(),
                           QStringLiteral("Items"),
                           QStringLiteral("1 x Sample Coffee @ PHP 129.00 = PHP 129.00"),
                           QStringLiteral("2 x Sample Bread @ PHP 35.00 = PHP 70.00"),
                           QString(),
                           QStringLiteral("Subtotal: PHP 199.00"),
                           QStringLiteral("VAT Breakdown Placeholder"),
                           QStringLiteral("Total Amount: PHP 199.00"),
                           QStringLiteral("Payment Method: Cash"),
                           QStringLiteral("Amount Tendered: PHP 200.00"),
                           QStringLiteral("Change: PHP 1.00")};
    return sampleDocument(body, paperName + QStringLiteral(" SALES INVOICE"), QStringLiteral("SALES INVOICE SAMPLE"))
        .toUtf8();
}

// Net sales and VAT add up to the gross: 1,116.07 + 133.93 = 1,250.00.
QByteArray InspectionModeService::sampleXReading() {
    return sampleDocument({"Gross Sales: PHP 1,250.00", "Net Sales: PHP 1,116.07", "VAT Placeholder: PHP 133.93",
                           "Transactions: 8", "Cash Drawer Opens: 4"},
                          QStringLiteral("Mid-shift reading example"), QStringLiteral("X READING SAMPLE"))
        .toUtf8();
}

// Uses the X reading's gross and net figures, and the invoice range 0000001 to 0000008 fits its
// eight transactions.
QByteArray InspectionModeService::sampleZReading() {
    return sampleDocument({"Beginning SI: SI-SAMPLE-001-0000001", "Ending SI: SI-SAMPLE-001-0000008",
                           "Gross Sales: PHP 1,250.00", "Net Sales: PHP 1,116.07", "Voided: 0", "Refunded: 0"},
                          QStringLiteral("End-of-day closing example"), QStringLiteral("Z READING SAMPLE"))
        .toUtf8();
}

QByteArray InspectionModeService::sampleVoidDocument() {
    return sampleDocument({"Reference: SI-SAMPLE-001-0000004", "Reason: Customer cancelled before pickup",
                           "Approved By: Manager Sample", "Total Voided: PHP 210.00"},
                          QStringLiteral("Void copy example"), QStringLiteral("VOID DOCUMENT SAMPLE"))
        .toUtf8();
}

// The refunded 129.00 is the price of the Sample Coffee in the sample invoice.
QByteArray InspectionModeService::sampleRefundDocument() {
    return sampleDocument({"Reference: SI-SAMPLE-001-0000005", "Reason: Returned item", "Approved By: Manager Sample",
                           "Refunded Amount: PHP 129.00"},
                          QStringLiteral("Refund copy example"), QStringLiteral("REFUND DOCUMENT SAMPLE"))
        .toUtf8();
}

// The documents come first, then the file, the row and the audit entry. A missing permission shows
// up while the sample invoice is built, before a file or row exists.
QByteArray InspectionModeService::exportDemoReportPack() {
    ensure();
    const QString id = newId(QStringLiteral("INSEXP"));
    // The sample methods return UTF-8 bytes, so they are decoded here to be joined with the two
    // documents that are built in place. In the sales report, cash 700 and GCash 550 make up the
    // 1,250 gross.
    const QStringList documents{
        QString::fromUtf8(sampleInvoice(QStringLiteral("58mm"))),
        QString::fromUtf8(sampleXReading()),
        QString::fromUtf8(sampleZReading()),
        QString::fromUtf8(sampleVoidDocument()),
        QString::fromUtf8(sampleRefundDocument()),
        sampleDocument({"INSPECTION_MODE_OPENED", "DEMO_DATA_GENERATED", "SAMPLE_REPORTS_EXPORTED"},
                       QStringLiteral("Compliance audit trail example"), QStringLiteral("AUDIT REPORT SAMPLE")),
        sampleDocument(
            {"Transactions: 8", "Gross Sales: PHP 1,250.00", "Payment Breakdown: Cash PHP 700.00 | GCash PHP 550.00"},
            QStringLiteral("Sample sales report"), QStringLiteral("SALES REPORT SAMPLE"))};
    // The first line feed ends a document's footer and the second makes the empty line between
    // documents.
    const QByteArray bytes = documents.join(QStringLiteral("\n\n")).toUtf8();
    // The id in the name gives each export a file of its own, so an earlier pack is not
    // overwritten.
    const QString fileName = QStringLiteral("inspection_demo_report_pack_") + id + QStringLiteral(".txt");
    const QString path = writeFile(fileName, bytes);
    // The row is inserted only once the file is in place, so a failed write leaves no row pointing
    // to a missing file.
    deps_.db.insert(QStringLiteral("inspection_exports"),
                    {{"id", id},
                     {"export_type", "demo_report_pack"},
                     {"file_name", fileName},
                     {"file_path", path},
                     {"status", "generated"},
                     {"created_by", ""},
                     {"created_at", now()}},
                    AppDatabase::Conflict::Abort);
    audit(QStringLiteral("SAMPLE_REPORTS_EXPORTED"), {{"file_name", fileName}}, id);
    return bytes;
}

}  // namespace qpos
