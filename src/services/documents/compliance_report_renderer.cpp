#include "services/documents/compliance_report_renderer.h"

#include "services/compliance_report_service.h"
#include "utils/csv_text.h"
#include "utils/doc_layout/doc_layout.h"
#include "utils/iso_time.h"
#include "utils/xml_text.h"

namespace qpos::compliance_report_renderer {

namespace {

// A4 landscape in points, with the margin on every side.
constexpr double kPageWidth = 841.89;
constexpr double kPageHeight = 595.28;
constexpr double kMargin = 24;

const QString kNoRecords = QStringLiteral("No records found.");

bool isText(const QVariant& value) { return value.typeId() == QMetaType::QString; }

// A text cell is guarded against formulas; a number is written as it is.
QString csvField(const QVariant& value) {
    const QString text = complianceValueText(value);
    return csvCell(isText(value) ? guardCsvText(text) : text);
}

}  // namespace

QString csvCell(const QString& text) {
    QString field = text;
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')))
        return QLatin1Char('"') + field + QLatin1Char('"');
    return field;
}

QByteArray buildCsv(const ComplianceReportResult& result) {
    if (result.columns.isEmpty())
        return (csvField(complianceReportTitle(result.type)) + QLatin1Char('\n') + kNoRecords).toUtf8();
    QStringList lines;
    lines.reserve(result.rows.size() + 1);
    QStringList fields;
    for (const QString& column : result.columns) fields << csvField(column);
    lines << fields.join(QLatin1Char(','));
    for (const QVariantList& row : result.rows) {
        fields.clear();
        for (qsizetype c = 0; c < result.columns.size(); ++c) fields << csvField(row.value(c));
        lines << fields.join(QLatin1Char(','));
    }
    return lines.join(QLatin1Char('\n')).toUtf8();
}

QByteArray buildExcel(const ComplianceReportResult& result) {
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\"?><?mso-application progid=\"Excel.Sheet\"?>"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
        "<Worksheet ss:Name=\"Compliance Report\"><Table>");
    const auto cell = [&xml](const QString& text) {
        xml += QStringLiteral("<Cell><Data ss:Type=\"String\">") + xmlText(text) + QStringLiteral("</Data></Cell>");
    };
    xml += QStringLiteral("<Row>");
    for (const QString& column : result.columns) cell(column);
    xml += QStringLiteral("</Row>");
    for (const QVariantList& row : result.rows) {
        xml += QStringLiteral("<Row>");
        for (qsizetype c = 0; c < result.columns.size(); ++c) cell(complianceValueText(row.value(c)));
        xml += QStringLiteral("</Row>");
    }
    xml += QStringLiteral("</Table></Worksheet></Workbook>");
    return xml.toUtf8();
}

QByteArray buildPdf(const ComplianceReportResult& result, const QDateTime& generatedAt) {
    return buildDocument(result, generatedAt).toPdf(complianceReportTitle(result.type));
}

doc::Document buildDocument(const ComplianceReportResult& result, const QDateTime& generatedAt) {
    using namespace doc;
    std::vector<BlockPtr> blocks;
    blocks.push_back(text(QStringLiteral("Compliance Report Pack"), {.size = 18, .bold = true}));
    blocks.push_back(text(complianceReportTitle(result.type)));
    blocks.push_back(text(QStringLiteral("Generated: ") + isoTimestamp(generatedAt)));
    blocks.push_back(space(12));
    if (result.rows.isEmpty()) {
        blocks.push_back(text(kNoRecords));
    } else {
        DocTable t;
        t.cellPadding = 2;
        t.borderWidth = 0.5;
        t.borderColor = QColor(0x99, 0x99, 0x99);
        t.headerBackground = QColor(0xEE, 0xEE, 0xEE);
        for (const QString& column : result.columns) {
            t.columns.push_back({});
            t.header.push_back(text(column, {.size = 7, .bold = true}));
        }
        t.rows.reserve(result.rows.size());
        for (const QVariantList& row : result.rows) {
            std::vector<BlockPtr> cells;
            cells.reserve(result.columns.size());
            for (qsizetype c = 0; c < result.columns.size(); ++c)
                cells.push_back(text(complianceValueText(row.value(c)), {.size = 6}));
            t.rows.push_back(std::move(cells));
        }
        blocks.push_back(table(std::move(t)));
    }
    Document document;
    document.addSection({.pageWidth = kPageWidth,
                         .pageHeight = kPageHeight,
                         .margins = QMarginsF(kMargin, kMargin, kMargin, kMargin),
                         .blocks = std::move(blocks)});
    return document;
}

}  // namespace qpos::compliance_report_renderer
