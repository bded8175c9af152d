/*
 * Lays out a stock printout as an A4 document: a heading, a table for each section that has rows,
 * and a line of totals. build() sorts the rows into sections and hands each group to
 * sectionTable(), which formats quantities through withUnit(). The rows, status texts and low and
 * out counts arrive ready-made in the printout; only formatting and grouping happen here.
 */
#include "services/documents/stock_report_document.h"

#include "services/documents/document_support.h"
#include "utils/app_formatters.h"

namespace qpos {

namespace {

using namespace doc;

const QColor kMuted(0x55, 0x55, 0x55);
const QColor kFlagged(0xB0, 0x1E, 0x1E);
const QColor kHeaderFill(0xEE, 0xF2, 0xF7);
const QColor kBorder(0xBB, 0xBB, 0xBB);

// A blank unit adds nothing, not even the space: 5 with "kg" gives "5 kg", while 5 with "  " gives
// just "5".
QString withUnit(double quantity, const QString& unit) {
    const QString q = AppFormatters::quantity(quantity);
    return unit.trimmed().isEmpty() ? q : q + QLatin1Char(' ') + unit;
}

BlockPtr sectionTable(const QString& title, const QList<StockReportRow>& lines) {
    const TextStyle head{9, true};
    const TextStyle cell{9};
    DocTable t;
    // These columns, the header names and the cells pushed for each row must keep the same order
    // and number; adding a column means changing all three.
    t.columns = {{3.2}, {2}, {1.4, Align::right}, {1.2, Align::right}, {1.2, Align::right}, {1.4, Align::right}, {1.8}};
    for (const char* h : {"Name", "Category", "Stock", "In", "Out", "Low Alert", "Status"})
        t.header.push_back(text(QString::fromLatin1(h), head));
    for (const auto& l : lines) {
        // The colour follows the low and out flags while the wording comes from l.status, so the
        // caller must keep the two in agreement. Either flag alone is enough for red; otherwise
        // the text is green.
        TextStyle status{9, true, l.low || l.out ? kFlagged : QColor(0x1B, 0x7F, 0x3B)};
        t.rows.push_back({text(l.name, cell), text(l.category, cell),
                          text(withUnit(l.stock, l.unit), cell, Align::right),
                          text(withUnit(l.stockIn, l.unit), cell, Align::right),
                          text(withUnit(l.stockOut, l.unit), cell, Align::right),
                          text(withUnit(l.lowStockLevel, l.unit), cell, Align::right), text(l.status, status)});
    }
    t.cellPadding = 4;
    t.borderWidth = 0.6;
    t.borderColor = kBorder;
    t.headerBackground = kHeaderFill;
    return column({pad(text(title, {12, true}), 12, 6), table(std::move(t))});
}

}  // namespace

doc::Document StockReportDocument::build(const StockReportPrintout& p) {
    std::vector<BlockPtr> blocks;
    // A blank store name falls back to the report title, so the top line is never empty.
    const QString store = p.storeName.trimmed().isEmpty() ? QStringLiteral("Inventory Report") : p.storeName;
    blocks.push_back(text(store, {16, true}));
    blocks.push_back(text(QStringLiteral("Inventory Report"), {13, true}));
    blocks.push_back(
        text(p.periodLabel + QStringLiteral(" - ") + AppFormatters::dateTime(p.printedAt), {10, false, kMuted}));
    blocks.push_back(space(6));
    blocks.push_back(rule(0.8, 6));

    // The list fixes the print order, products first. Rows are matched by exact, case-sensitive
    // section text and keep their order from p.rows within each table.
    for (const QString& section : {QStringLiteral("Product"), QStringLiteral("Coffee Ingredient")}) {
        QList<StockReportRow> lines;
        for (const auto& l : p.rows)
            if (l.section == section) lines.append(l);
        // Skipped so that no title and header appear above an empty table.
        if (lines.isEmpty()) continue;
        blocks.push_back(sectionTable(
            section == QLatin1String("Product") ? QStringLiteral("Products") : QStringLiteral("Coffee Ingredients"),
            lines));
    }
    if (p.rows.isEmpty()) blocks.push_back(pad(text(QStringLiteral("No stocks to show"), {10, false, kMuted}), 12, 0));

    blocks.push_back(space(10));
    blocks.push_back(rule(0.8, 6));
    // Items counts p.rows, whereas Low and Out are printed as supplied and not recounted from the
    // row flags.
    blocks.push_back(
        text(QStringLiteral("Items: %1    Low: %2    Out: %3").arg(p.rows.size()).arg(p.lowCount).arg(p.outCount),
             {10, true}));

    Section s;
    s.pageWidth = documents::kA4Width;
    s.pageHeight = documents::kA4Height;
    // Margins of 15 mm on both sides leave 180 mm of the 210 mm A4 width for the tables.
    s.margins = QMarginsF(documents::mm(15), documents::mm(15), documents::mm(15), documents::mm(15));
    s.blocks = std::move(blocks);
    Document d;
    d.addSection(std::move(s));
    return d;
}

}  // namespace qpos
