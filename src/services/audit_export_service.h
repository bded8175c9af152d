#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "models/audit_log.h"

namespace qpos {

class AuditTrailService;
class PermissionChecker;

// The audit trail's exports and its guarded reads. Every read and export
// needs the permission "compliance.view_audit"; a successful export is itself
// recorded ("AUDIT_EXPORT_CSV" …), a failed one records nothing.
class AuditExportService {
public:
    static inline const QString kPermission = QStringLiteral("compliance.view_audit");

    // Writes the bytes to the chosen target; throws on failure.
    using Writer = std::function<void(const QByteArray&)>;

    AuditExportService(AuditTrailService& audit, const PermissionChecker* user);

    // 16 quoted columns, "\n" between rows and none after the last; text
    // cells that a spreadsheet would run as a formula get a leading apostrophe.
    static QByteArray csv(const QList<AuditLog>& entries);
    // A one-sheet SpreadsheetML workbook "Audit Trail", every cell a String.
    static QByteArray excel(const QList<AuditLog>& entries);
    // A4 landscape, 24 pt margins: title, count line and the 7-column table.
    static QByteArray pdf(const QList<AuditLog>& entries);
    // "pdf", "xls", anything else CSV.
    static QByteArray render(const QList<AuditLog>& entries, const QString& format);

    // Throws a state error without the permission.
    QList<AuditLog> search(const AuditLogFilter& filter);
    void setRetentionPolicy(const QString& policy);
    // Renders, writes through `write` and then records the export entry with
    // the signed-in user; a render or write failure propagates and records nothing.
    void exportEntries(const QList<AuditLog>& entries, const QString& format, const Writer& write);
    // The same in parts, for an export whose bytes are rendered and written
    // off the UI thread: requireAccess() before, render() of exportFormat()
    // and the write elsewhere, then recordExport() once the write succeeded.
    void requireAccess() const { require(); }
    // "pdf", "xls", anything else "csv".
    static QString exportFormat(const QString& format);
    void recordExport(qsizetype count, const QString& format);

private:
    void require() const;

    AuditTrailService& audit_;
    const PermissionChecker* user_;
};

}  // namespace qpos
