/*
 * Reads and writes the tables behind reprint control through AppDatabase, holding no state beyond
 * the reference to it. A reprint leaves two separate traces: a row in the log and the counters on
 * the sale, so a caller that wants both must make both calls. First prints are stamped on the sale
 * itself, and reading an invoice's stamp falls back on the log. Values are bound as parameters,
 * while column names are put into the SQL text and so must come from code.
 */
#include "repositories/reprint_repository.h"

#include "local_db/app_database.h"
#include "utils/lenient.h"
#include "utils/service_support.h"

namespace qpos {

namespace {

// LIKE pattern that finds `text` anywhere, with its own wildcards escaped by '\'.
QString containsPattern(QString text) {
    // The backslash has to be doubled first; done later, it would double the ones added before %
    // and _. For example, 5%_a becomes %5\%\_a%, which finds the literal text 5%_a anywhere.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    text.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + text + QLatin1Char('%');
}

}  // namespace

void ReprintRepository::ensureSchema() { db_.ensureReprintControlSchema(); }

std::optional<QVariantMap> ReprintRepository::settingsRow() {
    ensureSchema();
    auto rows = db_.rawQuery(QStringLiteral("SELECT * FROM reprint_control_settings WHERE id = ? LIMIT 1"),
                             {QStringLiteral("default")});
    // Without an ORDER BY, which row this picks is up to the database when several exist.
    if (rows.isEmpty()) rows = db_.rawQuery(QStringLiteral("SELECT * FROM reprint_control_settings LIMIT 1"));
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
}

void ReprintRepository::putSettingsRow(const QVariantMap& row) {
    ensureSchema();
    // One pass over the keys fills marks and args, so each placeholder lines up with its column.
    // The row needs an id, because the upsert detects an existing row by it.
    const QStringList columns = row.keys();
    QStringList marks, updates;
    QVariantList args;
    for (const QString& column : columns) {
        marks << QStringLiteral("?");
        args << bindable(row.value(column));
        // The id is the conflict key and already equal, so it is left out of the update list. A
        // column missing from the map keeps its stored value on an update.
        if (column != QLatin1String("id")) updates << column + QStringLiteral(" = excluded.") + column;
    }
    // Column names come from ReprintControlSettings::toMap, a fixed list.
    db_.execute(QStringLiteral("INSERT INTO reprint_control_settings (") + columns.join(QStringLiteral(", ")) +
                    QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
                    QStringLiteral(") ON CONFLICT(id) DO UPDATE SET ") + updates.join(QStringLiteral(", ")),
                args);
}

// Both values must match exactly as stored, with no trimming or case folding here.
int ReprintRepository::countFor(const QString& documentType, const QString& referenceNumber) {
    ensureSchema();
    const auto rows = db_.rawQuery(
        QStringLiteral(
            "SELECT COUNT(*) AS total FROM invoice_reprints WHERE document_type = ? AND reference_number = ?"),
        {documentType, referenceNumber});
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("total")).toInt();
}

QList<QVariantMap> ReprintRepository::history(const QString& documentType, const QString& searchText) {
    ensureSchema();
    // Conditions and their arguments are appended together, which keeps the positional
    // placeholders in step whichever filters are present.
    QStringList parts;
    QVariantList args;
    const QString type = documentType.trimmed();
    if (!type.isEmpty()) {
        parts << QStringLiteral("document_type = ?");
        args << type;
    }
    const QString search = searchText.trimmed();
    if (!search.isEmpty()) {
        parts << QStringLiteral(
            "(reference_number LIKE ? ESCAPE '\\' OR reason LIKE ? ESCAPE '\\' OR user_name LIKE ? ESCAPE '\\')");
        // The same pattern is bound three times, once for each searched column.
        const QString pattern = containsPattern(search);
        args << pattern << pattern << pattern;
    }
    QString sql = QStringLiteral("SELECT * FROM invoice_reprints");
    if (!parts.isEmpty()) sql += QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
    // Records with the same created_at are ordered by rowid, so the one inserted later normally
    // comes first.
    sql += QStringLiteral(" ORDER BY created_at DESC, rowid DESC");
    return db_.rawQuery(sql, args);
}

void ReprintRepository::insertReprint(const ReprintRecord& r) {
    ensureSchema();
    // Abort makes a duplicate key fail the insert instead of replacing a record already in the
    // log.
    db_.insert(QStringLiteral("invoice_reprints"),
               bindableMap({{QStringLiteral("id"), r.id},
                            {QStringLiteral("document_type"), r.documentType},
                            {QStringLiteral("reference_number"), r.referenceNumber},
                            {QStringLiteral("user_id"), r.userId},
                            {QStringLiteral("user_name"), r.userName},
                            {QStringLiteral("branch_id"), r.branchId},
                            {QStringLiteral("terminal_id"), r.terminalId},
                            {QStringLiteral("reason"), r.reason},
                            {QStringLiteral("reprint_count"), r.reprintCount},
                            {QStringLiteral("approved_by"), r.approvedBy},
                            {QStringLiteral("approved_by_id"), r.approvedById},
                            {QStringLiteral("created_at"), r.createdAt}}),
               AppDatabase::Conflict::Abort);
}

void ReprintRepository::markSaleReprinted(const QString& reference, int reprintCount, const QString& at,
                                          const QString& userName) {
    ensureSchema();
    // The count is stored as given, not incremented, so the caller passes the new total. The
    // reference is bound twice, for the id and for the invoice number.
    db_.execute(QStringLiteral("UPDATE transactions SET reprint_count = ?, last_reprint_at = ?, last_reprinted_by = ? "
                               "WHERE id = ? OR invoice_number = ?"),
                bindableList({reprintCount, at, userName, reference, reference}));
}

namespace {

// The stamp column of a document type, from this fixed list only.
QString stampColumn(const QString& documentType) {
    // Every type other than exactly "invoice" uses the receipt's column.
    return documentType == QLatin1String("invoice") ? QStringLiteral("invoice_original_printed_at")
                                                    : QStringLiteral("original_printed_at");
}

}  // namespace

std::optional<QString> ReprintRepository::originalPrintedAt(const QString& saleId, const QString& documentType) {
    ensureSchema();
    const QString column = stampColumn(documentType);
    // A stamp that is not blank wins. Otherwise the subquery looks for the earliest logged reprint
    // under the sale's invoice number; its last condition holds only for invoices, so an unstamped
    // receipt yields an empty text. An unstamped invoice with reprints at 10:00 and 12:00 on one
    // day reads as 10:00.
    const auto rows = db_.rawQuery(
        QStringLiteral("SELECT CASE WHEN TRIM(COALESCE(t.%1, '')) <> '' THEN t.%1 "
                       "ELSE COALESCE((SELECT MIN(r.created_at) FROM invoice_reprints r WHERE r.document_type = ? "
                       "AND r.reference_number = t.invoice_number AND ? = 'invoice'), '') END AS stamp "
                       "FROM transactions t WHERE t.id = ? LIMIT 1")
            .arg(column),
        {documentType, documentType, saleId});
    // No row means the sale is unknown, which callers can tell apart from an empty stamp.
    if (rows.isEmpty()) return std::nullopt;
    return cleanText(rows.first().value(QStringLiteral("stamp"))).trimmed();
}

bool ReprintRepository::stampOriginalPrint(const QString& saleId, const QString& at, const QString& documentType) {
    ensureSchema();
    const QString column = stampColumn(documentType);
    // Testing for a blank stamp inside the UPDATE makes check and write one step, so a second call
    // changes no row, keeps the first time and returns false. An unknown sale also gives false.
    return db_.execute(QStringLiteral("UPDATE transactions SET %1 = ? WHERE id = ? AND TRIM(COALESCE(%1, '')) = ''")
                           .arg(column),
                       {at, saleId}) > 0;
}

void ReprintRepository::insertApprovalAttempt(const ApprovalAttempt& a) {
    // The approval log depends on the role permission schema, not on the one ensureSchema()
    // prepares.
    db_.ensureRolePermissionSchema();
    db_.insert(
        QStringLiteral("approval_logs"),
        bindableMap({{QStringLiteral("id"), a.id},
                     {QStringLiteral("action"), a.action},
                     {QStringLiteral("requester_id"), a.requesterId},
                     {QStringLiteral("requester_name"), a.requesterName},
                     {QStringLiteral("approver_id"), a.approverId},
                     {QStringLiteral("approver_name"), a.approverName},
                     {QStringLiteral("reference_number"), a.referenceNumber},
                     {QStringLiteral("reason"), a.reason},
                     {QStringLiteral("status"), a.approved ? QStringLiteral("approved") : QStringLiteral("denied")},
                     {QStringLiteral("created_at"), a.createdAt}}),
        AppDatabase::Conflict::Abort);
}

QList<QVariantMap> ReprintRepository::recentRows(int limit) {
    // Reprints with equal times have no fixed order here, as there is no second sort key.
    return db_.rawQuery(
        QStringLiteral("SELECT document_type, reference_number, user_name, reason, reprint_count, approved_by, "
                       "created_at FROM invoice_reprints ORDER BY created_at DESC LIMIT ?"),
        {limit});
}

}  // namespace qpos
