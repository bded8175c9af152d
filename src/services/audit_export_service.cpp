/*
 * Turns audit entries into CSV, an Excel XML workbook or a PDF, and puts a permission check in
 * front of reading, retention changes and exports. The static renderers touch neither the audit
 * trail nor the user, which is what lets them run off the UI thread; the non-static methods call
 * require() first. An export goes through the check, the rendering, the writer and then the audit
 * entry, so a failure on the way leaves no entry that claims success. CSV and Excel share one
 * column list, while the PDF picks seven of those fields itself.
 */
#include "services/audit_export_service.h"

#include <QStringList>

#include "repositories/permission_checker.h"
#include "services/audit_trail_service.h"
#include "utils/app_error.h"
#include "utils/csv_text.h"
#include "utils/doc_layout/doc_layout.h"
#include "utils/xml_text.h"

namespace qpos {

namespace {

const QStringList& headers() {
    static const QStringList h = {QStringLiteral("Audit ID"),   QStringLiteral("Timestamp"),
                                  QStringLiteral("User"),       QStringLiteral("Role"),
                                  QStringLiteral("Branch"),     QStringLiteral("Terminal"),
                                  QStringLiteral("Device"),     QStringLiteral("Action"),
                                  QStringLiteral("Module"),     QStringLiteral("Reference"),
                                  QStringLiteral("Before"),     QStringLiteral("After"),
                                  QStringLiteral("Reason"),     QStringLiteral("Status"),
                                  QStringLiteral("IP Address"), QStringLiteral("Application Version")};
    return h;
}

// Must list its values in the order of headers(): both are plain lists of 16, and only the
// position ties a value to its title. A field added to one needs its partner at the same place in
// the other, or the columns after it show under the wrong titles.
QStringList cells(const AuditLog& e) {
    return {e.auditId,  e.createdAt,       e.userName,    e.role,
            e.branchId, e.terminalId,      e.deviceId,    e.action,
            e.module,   e.referenceNumber, e.beforeValue, e.afterValue,
            e.reason,   e.status,          e.ipAddress,   e.applicationVersion};
}

QString xmlRow(const QStringList& values) {
    QString row = QStringLiteral("<Row>");
    // Reasons and the stored before and after values may contain & or <, which would break the
    // markup without xmlText(). The String type keeps a reference such as 00123 from turning into
    // the number 123.
    for (const QString& v : values)
        row += QStringLiteral("<Cell><Data ss:Type=\"String\">") + xmlText(v) + QStringLiteral("</Data></Cell>");
    return row + QStringLiteral("</Row>");
}

QString csvRow(const QStringList& values) {
    QStringList quoted;
    quoted.reserve(values.size());
    // The guard runs before the quoting, so its apostrophe lands inside the quotes. The other way
    // round it would look at a cell that already begins with a quotation mark and miss a leading =
    // sign.
    for (const QString& v : values) quoted << quoteCsvCell(guardCsvText(v));
    return quoted.join(QLatin1Char(','));
}

}  // namespace

AuditExportService::AuditExportService(AuditTrailService& audit, const PermissionChecker* user)
    : audit_(audit), user_(user) {}

QByteArray AuditExportService::csv(const QList<AuditLog>& entries) {
    QStringList rows;
    rows.reserve(entries.size() + 1);
    rows << csvRow(headers());
    for (const AuditLog& e : entries) rows << csvRow(cells(e));
    return rows.join(QLatin1Char('\n')).toUtf8();
}

QByteArray AuditExportService::excel(const QList<AuditLog>& entries) {
    QString out = QStringLiteral(
        "<?xml version=\"1.0\"?><?mso-application progid=\"Excel.Sheet\"?>"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Audit Trail\"><Table>");
    out += xmlRow(headers());
    for (const AuditLog& e : entries) out += xmlRow(cells(e));
    out += QStringLiteral("</Table></Worksheet></Workbook>");
    return out.toUtf8();
}

QByteArray AuditExportService::pdf(const QList<AuditLog>& entries) {
    using namespace doc;
    DocTable t;
    const QStringList heads = {QStringLiteral("Timestamp"), QStringLiteral("User"),      QStringLiteral("Action"),
                               QStringLiteral("Module"),    QStringLiteral("Reference"), QStringLiteral("Status"),
                               QStringLiteral("Reason")};
    // Relative widths in the order of `heads`; a change here needs the same change there and in
    // `values` below. They add up to 8, so Reason with 1.8 gets 22.5 % of the width.
    const std::vector<double> weights = {1.3, 1, 1.3, 0.8, 1.1, 0.7, 1.8};
    for (double w : weights) t.columns.push_back({w, Align::left});
    for (const QString& h : heads) t.header.push_back(text(h, {12, true}));
    TextStyle cell{6, false};
    for (const AuditLog& e : entries) {
        const QStringList values = {e.createdAt, e.userName, e.action, e.module, e.referenceNumber, e.status, e.reason};
        std::vector<BlockPtr> row;
        for (const QString& v : values) row.push_back(text(v, cell));
        t.rows.push_back(std::move(row));
    }
    t.cellPadding = 2;
    t.borderWidth = 0.5;
    Section s;
    s.pageWidth = 841.89;
    s.pageHeight = 595.28;
    s.margins = QMarginsF(24, 24, 24, 24);
    s.blocks = {text(QStringLiteral("AUDIT TRAIL"), {16, true}), space(4),
                text(QStringLiteral("Immutable activity report • %1 records").arg(entries.size())), space(12),
                table(std::move(t))};
    Document d;
    d.addSection(std::move(s));
    return d.toPdf(QStringLiteral("Audit Trail"));
}

QByteArray AuditExportService::render(const QList<AuditLog>& entries, const QString& format) {
    if (format == QLatin1String("pdf")) return pdf(entries);
    if (format == QLatin1String("xls")) return excel(entries);
    return csv(entries);
}

void AuditExportService::require() const {
    // A missing user is refused like one without the permission, so past this check user_ is not
    // null. recordExport() relies on that when it reads the id, name and role.
    if (!user_ || !user_->can(kPermission))
        throw AppError::state(QStringLiteral("You do not have permission to view the audit trail."));
}

QList<AuditLog> AuditExportService::search(const AuditLogFilter& filter) {
    require();
    return audit_.search(filter);
}

void AuditExportService::setRetentionPolicy(const QString& policy) {
    require();
    audit_.setRetentionPolicy(policy);
}

QString AuditExportService::exportFormat(const QString& format) {
    return format == QLatin1String("pdf") || format == QLatin1String("xls") ? format : QStringLiteral("csv");
}

void AuditExportService::exportEntries(const QList<AuditLog>& entries, const QString& format, const Writer& write) {
    require();
    const QString fmt = exportFormat(format);
    // The writer has to throw when it fails: a plain return counts as success and the export is
    // recorded.
    write(render(entries, fmt));
    recordExport(entries.size(), fmt);
}

void AuditExportService::recordExport(qsizetype count, const QString& format) {
    // Checked again because a split export calls this on its own, after the bytes were written
    // elsewhere. The format is normalized again for the same reason: "xls" is recorded as
    // AUDIT_EXPORT_XLS, an unknown format as AUDIT_EXPORT_CSV.
    require();
    const QString fmt = exportFormat(format);
    AuditRecordOptions o;
    o.userId = user_->currentUserId();
    o.userName = user_->currentUserName().trimmed().isEmpty() ? QStringLiteral("System") : user_->currentUserName();
    o.role = user_->currentUserRole();
    o.reason = QString::number(count) + QStringLiteral(" filtered audit records exported.");
    audit_.record(QStringLiteral("AUDIT_EXPORT_") + fmt.toUpper(), QStringLiteral("audit"), o);
}

}  // namespace qpos
