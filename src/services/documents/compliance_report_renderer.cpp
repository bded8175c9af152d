/*
 * Turns one compliance report result into CSV, a spreadsheet XML workbook or a laid-out PDF. The
 * CSV and workbook writers append to a ChunkWriter's buffer, which goes out to the device in
 * pieces after whole rows; the build functions run the same writers against memory. The PDF takes
 * another path: buildDocument() lays out the complete table first and buildPdf() converts it. Cell
 * text follows one set of money columns, worked out once per export.
 */
#include "services/documents/compliance_report_renderer.h"

#include <QBuffer>
#include <functional>

#include "services/compliance_report_service.h"
#include "services/report_row_store.h"
#include "utils/csv_text.h"
#include "utils/doc_layout/doc_layout.h"
#include "utils/iso_time.h"
#include "utils/xml_text.h"

namespace qpos::compliance_report_renderer {

namespace {

// A4 landscape in points, with the margin on every side.
constexpr double kPageWidth = 841.89;
// 210 mm is 210 / 25.4 * 72 = 595.28 points, the short side of A4. With the margin on both sides,
// 841.89 - 48 = 793.89 points of width are left for the table.
constexpr double kPageHeight = 595.28;
constexpr double kMargin = 24;

const QString kNoRecords = QStringLiteral("No records found.");

// Goes by the variant's type and not its content, so a text such as "-5" counts as text and passes
// through the formula guard, while the number -5 does not.
bool isText(const QVariant& value) { return value.typeId() == QMetaType::QString; }

// A text cell is guarded against formulas; a number is written as it is,
// money with two decimals.
QString csvField(const QVariant& value, bool money = false) {
    const QString text = complianceCellText(value, money);
    // The guard comes before the quoting, so an added apostrophe lands inside the quotes as part
    // of the field.
    return csvCell(isText(value) ? guardCsvText(text) : text);
}

}  // namespace

QString csvCell(const QString& text) {
    // Inner quotes are doubled and the field is then wrapped: a"b,c becomes "a""b,c". Doubling
    // changes only texts that hold a quote, and those are wrapped as well, so the unwrapped return
    // gives the text unchanged.
    QString field = text;
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')))
        return QLatin1Char('"') + field + QLatin1Char('"');
    return field;
}

namespace {

// Text put together in pieces and written out as UTF-8 whenever a piece is
// long enough, so that a long report never has its whole file in memory.
// Pieces end between fields, never inside a character.
class ChunkWriter {
public:
    explicit ChunkWriter(QIODevice& out) : out_(out) {}
    // Callers keep this reference for the whole export. It stays valid across flushes because the
    // buffer is cleared, not replaced.
    QString& text() { return text_; }
    void piece() {
        // The size is counted in UTF-16 units, not bytes, and checked only when a caller asks, so
        // the buffer can run past 65536 by up to the last row appended.
        if (text_.size() >= kChunk) flush();
    }
    // Must be called at the end of an export: it writes the remainder that never reached the chunk
    // size and reports whether every write succeeded.
    bool finish() {
        flush();
        return ok_;
    }

private:
    static constexpr qsizetype kChunk = 1 << 16;
    void flush() {
        if (text_.isEmpty()) return;
        const QByteArray bytes = text_.toUtf8();
        // A short write counts as a failure. Once one has failed, the && skips later writes, yet
        // the buffer is still cleared, so memory stays bounded while the export runs to its end.
        ok_ = ok_ && out_.write(bytes) == bytes.size();
        text_.clear();
    }
    QIODevice& out_;
    QString text_;
    bool ok_ = true;
};

// The CSV field of a result's cell; a text held by a row store is read in
// place.
QString csvFieldAt(const ComplianceReportResult& result, qsizetype row, qsizetype column, bool money) {
    // Without a row store, or when the store has no text for this cell, the value is fetched as a
    // variant and formatted below. The money flag matters only on that second path.
    if (result.held)
        if (const std::optional<QString> text = result.held->textAt(row, column)) return csvCell(guardCsvText(*text));
    return csvField(result.cell(row, column), money);
}

// The text of a result's cell in every export, read in place where it can be.
QString valueTextAt(const ComplianceReportResult& result, qsizetype row, qsizetype column, bool money) {
    if (result.held)
        if (const std::optional<QString> text = result.held->textAt(row, column)) return *text;
    return complianceCellText(result.cell(row, column), money);
}

// Runs a streaming writer against a memory buffer, so the build functions return the very bytes
// the write functions send to a device. The whole file is in memory here.
QByteArray written(const std::function<bool(QIODevice&)>& write) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    return bytes;
}

}  // namespace

bool writeCsv(const ComplianceReportResult& result, QIODevice& out) {
    ChunkWriter w(out);
    QString& text = w.text();
    // The title form depends on missing columns, not missing rows: a result with columns but no
    // rows gives its header line alone.
    if (result.columns.isEmpty()) {
        text = csvField(complianceReportTitle(result.type)) + QLatin1Char('\n') + kNoRecords;
        return w.finish();
    }
    const qsizetype columns = result.columns.size();
    const QList<bool> money = complianceMoneyColumns(result);
    for (qsizetype c = 0; c < columns; ++c) {
        if (c > 0) text += QLatin1Char(',');
        text += csvField(result.columns.at(c));
    }
    const qsizetype rows = result.rowCount();
    for (qsizetype r = 0; r < rows; ++r) {
        // The line feed goes before each row, which separates it from the header or the previous
        // row and leaves none after the last.
        text += QLatin1Char('\n');
        for (qsizetype c = 0; c < columns; ++c) {
            if (c > 0) text += QLatin1Char(',');
            text += csvFieldAt(result, r, c, money.at(c));
        }
        // Asked only between rows, so the device receives whole rows in each piece.
        w.piece();
    }
    return w.finish();
}

QByteArray buildCsv(const ComplianceReportResult& result) {
    return written([&](QIODevice& out) { return writeCsv(result, out); });
}

bool writeExcel(const ComplianceReportResult& result, QIODevice& out) {
    ChunkWriter w(out);
    QString& xml = w.text();
    xml = QStringLiteral(
        "<?xml version=\"1.0\"?><?mso-application progid=\"Excel.Sheet\"?>"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
        "<Worksheet ss:Name=\"Compliance Report\"><Table>");
    // Each value is escaped for XML and typed String, amounts included, so money keeps its two
    // decimals as text. The CSV formula guard is not applied here.
    const auto cell = [&xml](const QString& text) {
        xml += QStringLiteral("<Cell><Data ss:Type=\"String\">") + xmlText(text) + QStringLiteral("</Data></Cell>");
    };
    xml += QStringLiteral("<Row>");
    for (const QString& column : result.columns) cell(column);
    xml += QStringLiteral("</Row>");
    const qsizetype rows = result.rowCount();
    const QList<bool> money = complianceMoneyColumns(result);
    for (qsizetype r = 0; r < rows; ++r) {
        xml += QStringLiteral("<Row>");
        for (qsizetype c = 0; c < result.columns.size(); ++c) cell(valueTextAt(result, r, c, money.at(c)));
        xml += QStringLiteral("</Row>");
        w.piece();
    }
    xml += QStringLiteral("</Table></Worksheet></Workbook>");
    return w.finish();
}

QByteArray buildExcel(const ComplianceReportResult& result) {
    return written([&](QIODevice& out) { return writeExcel(result, out); });
}

QByteArray buildPdf(const ComplianceReportResult& result, const QDateTime& generatedAt) {
    return buildDocument(result, generatedAt).toPdf(complianceReportTitle(result.type));
}

// Builds the document for both the PDF and printing. Unlike the streamed exports, it holds a text
// block for every cell at once, so memory grows with rows times columns.
doc::Document buildDocument(const ComplianceReportResult& result, const QDateTime& generatedAt) {
    using namespace doc;
    std::vector<BlockPtr> blocks;
    blocks.push_back(text(QStringLiteral("Compliance Report Pack"), {.size = 18, .bold = true}));
    blocks.push_back(text(complianceReportTitle(result.type)));
    blocks.push_back(text(QStringLiteral("Generated: ") + isoTimestamp(generatedAt)));
    blocks.push_back(space(12));
    const qsizetype rows = result.rowCount();
    if (rows == 0) {
        blocks.push_back(text(kNoRecords));
    } else {
        DocTable t;
        t.cellPadding = 2;
        t.borderWidth = 0.5;
        t.borderColor = QColor(0x99, 0x99, 0x99);
        t.headerBackground = QColor(0xEE, 0xEE, 0xEE);
        for (const QString& column : result.columns) {
            // One column with default settings goes in for each header cell, keeping the columns,
            // the header and the cells of each row equal in number.
            t.columns.push_back({});
            t.header.push_back(text(column, {.size = 7, .bold = true}));
        }
        t.rows.reserve(size_t(rows));
        const QList<bool> money = complianceMoneyColumns(result);
        for (qsizetype r = 0; r < rows; ++r) {
            std::vector<BlockPtr> cells;
            cells.reserve(result.columns.size());
            for (qsizetype c = 0; c < result.columns.size(); ++c)
                cells.push_back(text(complianceCellText(result.cell(r, c), money.at(c)), {.size = 6}));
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
