/*
 * Turns one cashier shift into a narrow roll report that ends in a signature line. The small
 * helpers build centred text, label-value rows, money rows and dividers, and document() puts them
 * in one block list whose order is the print order. buildShiftReportPdf() renders that same
 * document to bytes, so a layout change reaches both entry points. Nothing is kept between calls.
 */
#include "services/documents/shift_report_pdf_service.h"

#include "services/documents/document_support.h"
#include "services/shift_figures.h"
#include "utils/app_formatters.h"

namespace qpos {

namespace {

using namespace doc;

constexpr double kBody = 12;
// Fixed width for each label, so the values share one column whatever the label length.
constexpr double kLabelColumn = 82;

BlockPtr center(const QString& text, bool bold = false, double size = 9) {
    return doc::text(text, {size, bold}, Align::center);
}

// An empty value prints as "-", so a missing cashier or device name still leaves a complete row.
// The value takes the width left beside the label column and is right-aligned.
BlockPtr row(const QString& label, const QString& value, bool bold = false) {
    const TextStyle style{kBody, bold};
    return pad(doc::row({{doc::text(label, style), 0, kLabelColumn},
                         {doc::text(value.isEmpty() ? QStringLiteral("-") : value, style, Align::right), 1}}),
               1.5, 1.5);
}

BlockPtr money(const QString& label, double amount, bool bold = false) {
    return row(label, AppFormatters::currency(amount), bold);
}

BlockPtr divider() { return rule(0.5, 10, QColor(0xBD, 0xBD, 0xBD)); }

}  // namespace

doc::Document ShiftReportPdfService::document(const CashierShift& shift, const QDateTime& now) {
    using namespace shift_rules;
    // Computed once, so the expected, actual and difference rows come from the same result. With
    // opening 1000, cash sales 500, cash in 200 and cash out 100, expected is 1600; a count of
    // 1550 gives -50. Non-cash sales are printed but stay outside this sum.
    const ShiftFigures figures = shiftFigures(shift);
    const QString dash = QStringLiteral("-");
    std::vector<BlockPtr> blocks{
        center(QStringLiteral("QUORVEL POS"), true, 12),
        center(QStringLiteral("SHIFT CLOSING REPORT"), true, 9),
        space(6),
        divider(),
        row(QStringLiteral("Cashier"), shift.cashierName),
        row(QStringLiteral("Device"), shift.deviceName),
        row(QStringLiteral("Status"), shift.status.toUpper()),
        row(QStringLiteral("Opened"), shiftDateTime(shift.openedAt, dash)),
        row(QStringLiteral("Closed"), shift.closedAt ? shiftDateTime(*shift.closedAt, dash) : dash),
        row(QStringLiteral("Duration"), hoursMinutes(shift.durationSeconds(now))),
        divider(),
        money(QStringLiteral("Opening Cash"), shift.openingCash),
        money(QStringLiteral("Cash Sales"), shift.cashSalesTotal),
        money(QStringLiteral("Non-Cash Sales"), shift.nonCashSalesTotal),
        money(QStringLiteral("Cash In"), shift.cashInTotal),
        money(QStringLiteral("Cash Out"), shift.cashOutTotal),
        money(QStringLiteral("Expected Cash"), figures.expected, true),
        money(QStringLiteral("Actual Cash"), figures.actual, true),
        money(QStringLiteral("Short / Over"), figures.difference, true),
        row(QStringLiteral("Transactions"), QString::number(shift.transactionCount)),
        divider(),
    };
    // Absent and whitespace-only notes both become empty here and get no row, unlike the names
    // above, which would print "-".
    const QString opening = shift.openingNotes.value_or(QString()).trimmed();
    if (!opening.isEmpty()) blocks.push_back(row(QStringLiteral("Opening Notes"), opening));
    const QString closing = shift.closingNotes.value_or(QString()).trimmed();
    if (!closing.isEmpty()) blocks.push_back(row(QStringLiteral("Closing Notes"), closing));
    blocks.push_back(space(12));
    blocks.push_back(center(QStringLiteral("Prepared by cashier")));
    // Leaves blank height above the rule for the handwritten signature.
    blocks.push_back(space(18));
    blocks.push_back(rule(1, 1, QColor(117, 117, 117)));
    blocks.push_back(center(QStringLiteral("Signature")));

    Document d;
    // Height 0 makes the page grow with its content, so long notes lengthen the page.
    d.addSection({documents::kRoll80, 0, QMarginsF(10, 10, 10, 10), std::move(blocks)});
    return d;
}

QByteArray ShiftReportPdfService::buildShiftReportPdf(const CashierShift& shift, const QDateTime& now) {
    return document(shift, now).toPdf(QStringLiteral("Shift Closing Report"));
}

}  // namespace qpos
