#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QIODevice;

namespace qpos {

namespace doc {
class Document;
}
struct ComplianceReportResult;

// The files of a report of the compliance report pack: a landscape A4 PDF, a
// SpreadsheetML 2003 workbook (saved as ".xls") and CSV. Every value is
// written as complianceCellText gives it (money with two decimals). The renderers keep no state and
// use no database; the PDF is built on the GUI thread (document layout).
namespace compliance_report_renderer {

// "Compliance Report Pack", the report's title, "Generated: " + the ISO time
// of `generatedAt`, then the table (or "No records found.").
QByteArray buildPdf(const ComplianceReportResult& result, const QDateTime& generatedAt);
// The same laid-out document, for printing.
doc::Document buildDocument(const ComplianceReportResult& result, const QDateTime& generatedAt);
// One worksheet "Compliance Report"; the header row then one row per record,
// every cell typed String. No rows: one empty row.
QByteArray buildExcel(const ComplianceReportResult& result);
// The same bytes written to `out` piece by piece; false when a write failed.
bool writeExcel(const ComplianceReportResult& result, QIODevice& out);
// The report pack's own dialect: quotes only where a field holds a comma, a
// double quote or a line feed; lines joined by LF, none after the last. A
// text cell that a spreadsheet would run as a formula gets the leading
// apostrophe of the CSV guard. No rows: the title, LF, "No records found.".
QByteArray buildCsv(const ComplianceReportResult& result);
// The same bytes written to `out` piece by piece; false when a write failed.
bool writeCsv(const ComplianceReportResult& result, QIODevice& out);
// One CSV field of that dialect (no formula guard).
QString csvCell(const QString& text);

}  // namespace compliance_report_renderer
}  // namespace qpos
