/*
 * Lays out a stored X- or Z-reading as a printable document, PDF bytes or a two-column CSV. Layout
 * gathers blocks and hands them over as one section, so the order of calls in the document
 * functions is the order on paper; CsvRows does the same for label and value lines. Figures are
 * shown as the reading holds them, except the payment total, which is added up here, and the
 * reprint number, which is one above the stored count. Nothing is kept from one call to the next.
 */
#include "services/documents/reading_document_renderer.h"

#include <vector>

#include "services/documents/document_support.h"
#include "utils/app_formatters.h"
#include "utils/csv_text.h"
#include "utils/iso_time.h"
#include "utils/number_text.h"

namespace qpos {

using namespace doc;

namespace reading_document {

// An empty side takes its separator with it: "B01" and "Main" give "B01 - Main", "B01" and an
// empty name give "B01", and two empty texts give an empty string.
QString join(const QString& a, const QString& b) {
    QStringList parts;
    if (!a.isEmpty()) parts << a;
    if (!b.isEmpty()) parts << b;
    return parts.join(QStringLiteral(" - "));
}

// Trimming applies to the parse alone, so a text that does not parse comes back with its own
// spaces. Returning it instead of throwing lets a reading with an odd timestamp still print.
QString dateTime(const QString& stored) {
    const auto ts = LocalTimestamp::parse(stored.trimmed());
    return ts ? AppFormatters::dateTime(ts->toDateTime()) : stored;
}

QString date(const QString& stored) {
    const auto ts = LocalTimestamp::parse(stored.trimmed());
    return ts ? AppFormatters::date(ts->toDateTime()) : stored;
}

// Uses the 24-hour clock and drops the seconds without rounding: 13:05:59 reads 13:05.
QString time(const QString& stored) {
    const auto ts = LocalTimestamp::parse(stored.trimmed());
    return ts ? ts->toDateTime().toString(QStringLiteral("HH:mm")) : stored;
}

// Guards first and quotes second, so that the quotes enclose the guarded text.
QString csvText(const QString& value) { return quoteCsvCell(guardCsvText(value)); }
// Numbers skip guardCsvText, so a negative value stays a number inside the quotes and is not
// treated as formula text.
QString csvInteger(qint64 value) { return quoteCsvCell(QString::number(value)); }
QString csvReal(double value) { return quoteCsvCell(numberText(value)); }

}  // namespace reading_document

namespace {

using namespace reading_document;

// The blocks of one reading document, top to bottom.
class Layout {
public:
    explicit Layout(InvoicePaperSize paper) : paper_(paper) {}

    // A reprint puts the marker on the first line at the title size and moves the report name
    // below it at center's fixed 12 points. On a roll the marker is therefore 11 points and the
    // name 12; on A4 they are 18 and 12.
    void title(bool reprint, const QString& name) {
        const double size = paper_ == InvoicePaperSize::a4 ? 18 : 11;
        blocks_.push_back(text(reprint ? QStringLiteral("REPRINT COPY") : name, TextStyle{size, true}, Align::center));
        if (reprint) center(name, true);
        blocks_.push_back(space(6));
    }
    // Empty fields leave no blank line, but the divider is added in any case, so the rows below
    // start under a line even when no business details are stored.
    void header(const QString& business, const QString& trade, const QString& tin, const QString& address) {
        if (!business.isEmpty()) center(business, true);
        if (!trade.isEmpty()) center(trade);
        if (!tin.isEmpty()) center(QStringLiteral("TIN: ") + tin);
        if (!address.isEmpty()) center(address);
        divider();
    }
    // Label left, value right on one line; where both do not fit (long
    // invoice numbers and times on a 57 mm roll) the value goes on the line
    // below, right-aligned, so the label never breaks into single letters.
    void row(const QString& label, const QString& value, bool bold = false) {
        // The blocks are built before the choice because their natural widths decide it. With 145
        // points of content width, a label of 60 and a value of 70 need 60 + 8 + 70 = 138 and
        // share a line; a value of 80 needs 148 and goes below.
        BlockPtr left = text(label);
        BlockPtr right = text(value, TextStyle{12, bold}, Align::right);
        if (left->naturalWidth() + 8 + right->naturalWidth() <= contentWidth()) {
            // The label has weight 1 and takes the slack, which pushes the value to the right
            // edge. The spacer of 8 matches the 8 in the width test; change both together, or a
            // row may pass the test and then not fit.
            blocks_.push_back(doc::row({{std::move(left), 1}, {space(0, 8)}, {std::move(right)}}));
        } else {
            blocks_.push_back(std::move(left));
            blocks_.push_back(std::move(right));
        }
    }
    void money(const QString& label, double amount, bool bold = false) {
        row(label, AppFormatters::currency(amount), bold);
    }
    void count(const QString& label, qint64 n) { row(label, QString::number(n)); }
    void section(const QString& title) { blocks_.push_back(pad(text(title, TextStyle{12, true}), 7, 2)); }
    void center(const QString& t, bool bold = false) { blocks_.push_back(text(t, TextStyle{12, bold}, Align::center)); }
    void divider() { blocks_.push_back(rule(1, 9)); }

    // Moves the collected blocks into the section, so a Layout is finished once and not added to
    // afterwards. The roll height is a page length in millimetres and is ignored on A4.
    Document finish(double rollHeightMm) {
        const double height = paper_ == InvoicePaperSize::a4 ? documents::kA4Height : documents::mm(rollHeightMm);
        const double m = margin();
        Document d;
        d.addSection({pageWidth(), height, QMarginsF(m, m, m, m), std::move(blocks_)});
        return d;
    }

private:
    // Any size other than A4 and the 80 mm roll is laid out at the 57 mm width, so a new
    // InvoicePaperSize value needs its own case here.
    double pageWidth() const {
        if (paper_ == InvoicePaperSize::a4) return documents::kA4Width;
        return paper_ == InvoicePaperSize::thermal80 ? documents::kRoll80 : documents::kRoll57;
    }
    double margin() const { return paper_ == InvoicePaperSize::a4 ? 32 : 8; }
    // The page width less 64 on A4 and less 16 on a roll. row measures against this, so it must
    // use the same margin that finish gives the section.
    double contentWidth() const { return pageWidth() - 2 * margin(); }

    InvoicePaperSize paper_;
    std::vector<BlockPtr> blocks_;
};

// Used on paper for an empty invoice bound; the CSV leaves the same cell empty.
QString orDash(const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; }

// Label/value rows joined as the reading CSV files are: CRLF between rows,
// none after the last, UTF-8 without a byte-order mark.
class CsvRows {
public:
    void text(const char* label, const QString& v) { add(label, csvText(v)); }
    void integer(const char* label, qint64 v) { add(label, csvInteger(v)); }
    void real(const char* label, double v) { add(label, csvReal(v)); }
    // An amount of money: two decimals, rounded to the centavo, no currency.
    void money(const char* label, double v) { add(label, quoteCsvCell(fixedText(v, 2))); }
    QByteArray bytes() const { return rows_.join(QStringLiteral("\r\n")).toUtf8(); }

private:
    // The label is quoted here while the cell arrives already quoted, so integer("Void Count", 3)
    // yields "Void Count","3". Quoting the cell again would double its quotes. Labels are read as
    // Latin-1 and must stay within that set.
    void add(const char* label, const QString& cell) {
        rows_ << csvText(QString::fromLatin1(label)) + QLatin1Char(',') + cell;
    }
    QStringList rows_;
};

// Adds the amounts as they are and rounds the sum once, so a binary residue such as 0.1 + 0.2 =
// 0.30000000000000004 is handled in one step. Both printed readings and the Z CSV share it, which
// keeps the printed and exported Z totals equal.
double paymentTotal(double a, double b, double c, double d, double e, double f) {
    return roundMoney(a + b + c + d + e + f);
}

}  // namespace

Document XReadingRenderer::document(const XReading& r, InvoicePaperSize paper, bool reprint) {
    Layout l(paper);
    l.title(reprint, QStringLiteral("X-READING REPORT"));
    l.header(r.businessName, r.tradeName, r.tin, r.address);
    l.row(QStringLiteral("X-Reading No."), r.xReadingNumber, true);
    l.row(QStringLiteral("Business Date"), r.businessDate);
    l.row(QStringLiteral("Generated"), dateTime(r.generatedAt));
    l.row(QStringLiteral("Cashier"), r.shownCashier());
    if (r.shownCashier() != r.generatedByName) l.row(QStringLiteral("Generated By"), r.generatedByName);
    l.row(QStringLiteral("Branch"), join(r.branchCode, r.branchName));
    l.row(QStringLiteral("Terminal"), join(r.terminalId, r.terminalName));

    l.section(QStringLiteral("INVOICE SUMMARY"));
    l.row(QStringLiteral("Beginning Invoice"), orDash(r.beginningInvoice));
    l.row(QStringLiteral("Ending Invoice"), orDash(r.endingInvoice));
    l.count(QStringLiteral("Used Invoices"), r.invoiceCount);
    l.count(QStringLiteral("Voided"), r.voidCount);
    l.count(QStringLiteral("Refunded"), r.refundCount);
    l.count(QStringLiteral("Invoice Reprints"), r.invoiceReprintCount);
    l.money(QStringLiteral("Void Total"), r.voidTotal);
    l.money(QStringLiteral("Refund Total"), r.refundTotal);

    l.section(QStringLiteral("SALES SUMMARY"));
    l.money(QStringLiteral("Gross Sales"), r.grossSales);
    l.money(QStringLiteral("Discounts"), r.discountTotal);
    l.money(QStringLiteral("Net Sales"), r.netSales, true);

    l.section(QStringLiteral("VAT / TAX SUMMARY"));
    l.money(QStringLiteral("VATable Sales"), r.vatableSales);
    l.money(QStringLiteral("VAT Amount"), r.vatAmount);
    l.money(QStringLiteral("VAT Exempt"), r.vatExemptSales);
    l.money(QStringLiteral("Zero Rated"), r.zeroRatedSales);
    l.money(QStringLiteral("Non-VAT Sales"), r.nonVatSales);

    l.section(QStringLiteral("PAYMENT SUMMARY"));
    l.money(QStringLiteral("Cash"), r.cashTotal);
    l.money(QStringLiteral("Card"), r.cardTotal);
    l.money(QStringLiteral("GCash"), r.gcashTotal);
    l.money(QStringLiteral("Maya"), r.mayaTotal);
    l.money(QStringLiteral("Bank Transfer"), r.bankTotal);
    l.money(QStringLiteral("Other"), r.otherTotal);
    // Summed from the six rows above and not read from the reading, so a new payment method needs
    // both a row and a place in this sum.
    l.money(QStringLiteral("Payment Total"),
            paymentTotal(r.cashTotal, r.cardTotal, r.gcashTotal, r.mayaTotal, r.bankTotal, r.otherTotal), true);

    l.section(QStringLiteral("TRANSACTION SUMMARY"));
    l.count(QStringLiteral("Transactions"), r.transactionCount);
    l.row(QStringLiteral("Items Sold"), AppFormatters::quantity(r.itemCount));
    l.money(QStringLiteral("Average Sale"), r.averageSale);
    l.money(QStringLiteral("Largest Sale"), r.largestSale);
    l.money(QStringLiteral("Smallest Sale"), r.smallestSale);

    l.section(QStringLiteral("CASH DRAWER / SHIFT"));
    l.money(QStringLiteral("Opening Cash"), r.openingCash);
    l.money(QStringLiteral("Cash In"), r.cashIn);
    l.money(QStringLiteral("Cash Out"), r.cashOut);
    l.money(QStringLiteral("Expected Cash"), r.expectedCash, true);
    if (!r.shiftStartedAt.isEmpty()) l.row(QStringLiteral("Shift Started"), dateTime(r.shiftStartedAt));
    l.money(QStringLiteral("Shift Sales"), r.shiftSales);
    l.count(QStringLiteral("Shift Transactions"), r.shiftTransactions);
    l.count(QStringLiteral("Drawer Opens"), r.drawerOpenCount);
    l.count(QStringLiteral("Manual Drawer Opens"), r.manualDrawerOpenCount);
    l.count(QStringLiteral("No-Sale Drawer Opens"), r.noSaleDrawerOpenCount);

    l.divider();
    l.center(QStringLiteral("This report does not close the shift or reset sales."));
    // Counts the copy being printed: a stored count of 0 prints 1. The cast widens the value
    // before the addition, so the + 1 cannot overflow a narrower integer. The reading itself is
    // not changed.
    if (reprint) l.center(QStringLiteral("Reprint count: ") + QString::number(qint64(r.reprintCount) + 1));
    return l.finish(500);
}

// First print and reprint differ in the document alone; toPdf gets the same reading number for
// both.
QByteArray XReadingRenderer::render(const XReading& r, InvoicePaperSize paper, bool reprint) {
    return document(r, paper, reprint).toPdf(r.xReadingNumber);
}

// Empty and zero values still produce their row, so the position of a label does not depend on the
// data. The generation time is written as stored, not in display form, and the person is
// generatedByName, where the paper leads with shownCashier.
QByteArray XReadingRenderer::csv(const XReading& r) {
    CsvRows c;
    c.text("X-Reading Number", r.xReadingNumber);
    c.text("Business Date", r.businessDate);
    c.text("Generated At", r.generatedAt);
    c.text("Generated By", r.generatedByName);
    c.text("Branch", join(r.branchCode, r.branchName));
    c.text("Terminal", join(r.terminalId, r.terminalName));
    c.text("Beginning Invoice", r.beginningInvoice);
    c.text("Ending Invoice", r.endingInvoice);
    c.integer("Invoice Count", r.invoiceCount);
    c.integer("Void Count", r.voidCount);
    c.integer("Refund Count", r.refundCount);
    c.integer("Invoice Reprint Count", r.invoiceReprintCount);
    c.money("Void Total", r.voidTotal);
    c.money("Refund Total", r.refundTotal);
    c.money("Gross Sales", r.grossSales);
    c.money("Discount Total", r.discountTotal);
    c.money("Net Sales", r.netSales);
    c.money("VATable Sales", r.vatableSales);
    c.money("VAT Amount", r.vatAmount);
    c.money("VAT Exempt Sales", r.vatExemptSales);
    c.money("Zero Rated Sales", r.zeroRatedSales);
    c.money("Non-VAT Sales", r.nonVatSales);
    c.money("Cash", r.cashTotal);
    c.money("Card", r.cardTotal);
    c.money("GCash", r.gcashTotal);
    c.money("Maya", r.mayaTotal);
    c.money("Bank Transfer", r.bankTotal);
    c.money("Other Payments", r.otherTotal);
    c.integer("Transactions", r.transactionCount);
    c.real("Items Sold", r.itemCount);
    c.money("Expected Cash", r.expectedCash);
    return c.bytes();
}

// Follows the same Layout sequence as the X-reading and adds actual cash, the short or over amount
// and the accumulated totals. These are printed as stored, so the rows do not correct one another
// if they disagree.
Document ZReadingRenderer::document(const ZReading& r, InvoicePaperSize paper, bool reprint) {
    Layout l(paper);
    l.title(reprint, QStringLiteral("Z-READING REPORT"));
    l.header(r.businessName, r.tradeName, r.tin, r.address);
    l.row(QStringLiteral("Z-Reading No."), r.zReadingNumber, true);
    l.row(QStringLiteral("Business Date"), r.businessDate);
    // One stored timestamp fills both rows. If it does not parse, date and time both fall back to
    // it and the same raw text appears twice.
    l.row(QStringLiteral("Date Closed"), date(r.closedAt));
    l.row(QStringLiteral("Time Closed"), time(r.closedAt));
    l.row(QStringLiteral("Cashier"), r.cashierName);
    l.row(QStringLiteral("Branch"), join(r.branchCode, r.branchName));
    l.row(QStringLiteral("Terminal"), join(r.terminalId, r.terminalName));

    l.section(QStringLiteral("INVOICE RANGE"));
    l.row(QStringLiteral("Beginning Invoice"), orDash(r.beginningInvoice));
    l.row(QStringLiteral("Ending Invoice"), orDash(r.endingInvoice));
    l.count(QStringLiteral("Total Invoice Count"), r.invoiceCount);
    l.count(QStringLiteral("Cancelled Count"), r.cancelledCount);
    l.count(QStringLiteral("Void Count"), r.voidCount);
    l.count(QStringLiteral("Refund Count"), r.refundCount);
    l.count(QStringLiteral("Reprint Count"), r.invoiceReprintCount);

    l.section(QStringLiteral("SALES SUMMARY"));
    l.money(QStringLiteral("Gross Sales"), r.grossSales);
    l.money(QStringLiteral("Discount Total"), r.discountTotal);
    l.money(QStringLiteral("Void Total"), r.voidTotal);
    l.money(QStringLiteral("Refund Total"), r.refundTotal);
    l.money(QStringLiteral("Net Sales"), r.netSales);
    l.money(QStringLiteral("Total Sales"), r.totalSales, true);

    l.section(QStringLiteral("VAT SUMMARY"));
    l.money(QStringLiteral("VATable Sales"), r.vatableSales);
    l.money(QStringLiteral("VAT Amount"), r.vatAmount);
    l.money(QStringLiteral("VAT Exempt Sales"), r.vatExemptSales);
    l.money(QStringLiteral("Zero Rated Sales"), r.zeroRatedSales);
    l.money(QStringLiteral("Non-VAT Sales"), r.nonVatSales);

    l.section(QStringLiteral("PAYMENT BREAKDOWN"));
    l.money(QStringLiteral("Cash Total"), r.cashTotal);
    l.money(QStringLiteral("Card Total"), r.cardTotal);
    l.money(QStringLiteral("GCash Total"), r.gcashTotal);
    l.money(QStringLiteral("Maya Total"), r.mayaTotal);
    l.money(QStringLiteral("Bank Transfer Total"), r.bankTransferTotal);
    l.money(QStringLiteral("Other Payment Total"), r.otherPaymentTotal);
    // Uses the same helper and the same six amounts as the CSV, so a payment type added to the
    // reading has to be added to both calls.
    l.money(QStringLiteral("Grand Total Payments"),
            paymentTotal(r.cashTotal, r.cardTotal, r.gcashTotal, r.mayaTotal, r.bankTransferTotal, r.otherPaymentTotal),
            true);

    l.section(QStringLiteral("CASH DRAWER SUMMARY"));
    l.money(QStringLiteral("Opening Cash"), r.openingCash);
    l.money(QStringLiteral("Cash Sales"), r.cashSales);
    l.money(QStringLiteral("Cash In"), r.cashIn);
    l.money(QStringLiteral("Cash Out"), r.cashOut);
    l.money(QStringLiteral("Expected Cash"), r.expectedCash);
    l.money(QStringLiteral("Actual Cash"), r.actualCash);
    l.money(QStringLiteral("Short / Over"), r.shortOverAmount, true);
    l.count(QStringLiteral("Drawer Opens"), r.drawerOpenCount);
    l.count(QStringLiteral("Manual Drawer Opens"), r.manualDrawerOpenCount);
    l.count(QStringLiteral("No-Sale Drawer Opens"), r.noSaleDrawerOpenCount);

    l.section(QStringLiteral("ACCUMULATED TOTALS"));
    l.money(QStringLiteral("Previous Accumulated"), r.previousAccumulatedTotal);
    l.money(QStringLiteral("Current Sales"), r.currentSalesTotal);
    l.money(QStringLiteral("Current Accumulated"), r.currentAccumulatedTotal, true);

    l.divider();
    l.center(QStringLiteral("Closed transactions are locked and read-only."));
    if (reprint) l.center(QStringLiteral("Report reprint: ") + QString::number(qint64(r.reprintCount) + 1));
    return l.finish(650);
}

QByteArray ZReadingRenderer::render(const ZReading& r, InvoicePaperSize paper, bool reprint) {
    return document(r, paper, reprint).toPdf(r.zReadingNumber);
}

// Row positions are fixed here too, whatever the values. Closed At is a single cell with the
// stored text, where the paper splits it into date and time.
QByteArray ZReadingRenderer::csv(const ZReading& r) {
    CsvRows c;
    c.text("Z-Reading Number", r.zReadingNumber);
    c.text("Business Date", r.businessDate);
    c.text("Closed At", r.closedAt);
    c.text("Cashier", r.cashierName);
    c.text("Branch", join(r.branchCode, r.branchName));
    c.text("Terminal", join(r.terminalId, r.terminalName));
    c.text("Beginning Invoice", r.beginningInvoice);
    c.text("Ending Invoice", r.endingInvoice);
    c.integer("Invoice Count", r.invoiceCount);
    c.integer("Cancelled Count", r.cancelledCount);
    c.integer("Void Count", r.voidCount);
    c.integer("Refund Count", r.refundCount);
    c.integer("Reprint Count", r.invoiceReprintCount);
    c.money("Gross Sales", r.grossSales);
    c.money("Discount Total", r.discountTotal);
    c.money("Net Sales", r.netSales);
    c.money("Total Sales", r.totalSales);
    c.money("VATable Sales", r.vatableSales);
    c.money("VAT Amount", r.vatAmount);
    c.money("VAT Exempt Sales", r.vatExemptSales);
    c.money("Zero Rated Sales", r.zeroRatedSales);
    c.money("Non-VAT Sales", r.nonVatSales);
    c.money("Cash Total", r.cashTotal);
    c.money("Card Total", r.cardTotal);
    c.money("GCash Total", r.gcashTotal);
    c.money("Maya Total", r.mayaTotal);
    c.money("Bank Transfer Total", r.bankTransferTotal);
    c.money("Other Payment Total", r.otherPaymentTotal);
    c.money("Grand Total Payments",
           paymentTotal(r.cashTotal, r.cardTotal, r.gcashTotal, r.mayaTotal, r.bankTransferTotal, r.otherPaymentTotal));
    c.money("Opening Cash", r.openingCash);
    c.money("Expected Cash", r.expectedCash);
    c.money("Actual Cash", r.actualCash);
    c.money("Short / Over", r.shortOverAmount);
    c.money("Previous Accumulated", r.previousAccumulatedTotal);
    c.money("Current Accumulated", r.currentAccumulatedTotal);
    return c.bytes();
}

}  // namespace qpos
