/*
 * Lays out one sale's invoice as a tree of blocks and turns it into PDF bytes. invoiceDocument
 * picks the paper and the title, then hands the data to the roll builder or the A4 builder, which
 * stack blocks from the small shared helpers from top to bottom. The helpers keep no state and
 * calculate no amounts: figures are printed as InvoiceData holds them, so they must be final
 * before they get here.
 */
#include "services/documents/invoice_renderer.h"

#include "services/documents/document_support.h"
#include "services/documents/invoice_template_manager.h"
#include "utils/app_formatters.h"

namespace qpos {

using namespace doc;

namespace {

QString money(double v) { return AppFormatters::currency(v); }
// White space alone counts as blank, so a field holding only spaces is treated like an empty one.
bool blank(const QString& s) { return s.trimmed().isEmpty(); }
const QColor kGrey(0xBD, 0xBD, 0xBD);
// The white space between the A4 invoice's side-by-side header blocks.
constexpr double kHeaderGutter = 24;

}  // namespace

BlockPtr InvoiceRenderer::_center(const QString& t, double size, bool bold) {
    return text(t, TextStyle{size, bold}, Align::center);
}

// The label takes the flexible share of the width, which pushes the value to the right edge. _row
// does the reverse and gives the flexible share to the value, which suits long addresses.
BlockPtr InvoiceRenderer::_line(const QString& label, const QString& value, double size, bool bold) {
    const TextStyle s{size, bold};
    return row({{text(label, s), 1}, {space(0, 8)}, {text(value, s, Align::right)}}, VAlign::center);
}

// The rule is ordinary text at 12 points, whatever size the rest of the roll uses. When changing
// its length, check it against the narrowest roll: 161.57 points less two margins of 10 leaves
// 141.57.
BlockPtr InvoiceRenderer::_divider() { return pad(_center(QString(32, QLatin1Char('-')), 12), 6, 6); }

// A blank value prints as "-", so the row still shows that the field exists. Callers that want a
// blank field left out must test it before calling.
BlockPtr InvoiceRenderer::_row(const QString& label, const QString& value, bool bold) {
    const TextStyle s{12, bold};
    return pad(
        row({{text(label, s)}, {space(0, 10)}, {text(blank(value) ? QStringLiteral("-") : value, s, Align::right), 1}}),
        2, 2);
}

// One filled field is enough: a sale with nothing but an e-mail address still gets its buyer
// section. Both layouts ask this before they start that section.
bool InvoiceRenderer::_hasCustomerInfo(const InvoiceData& d) {
    for (const QString* s : {&d.customerName, &d.customerTin, &d.customerAddress, &d.customerContact,
                             &d.customerBusinessName, &d.customerEmail})
        if (!blank(*s)) return true;
    return false;
}

// Builds the centred store lines for both layouts, leaving out blank fields. The a4 flag adds the
// terminal line and fixes the last line at 9 points; on a roll that line follows the given size.
std::vector<BlockPtr> InvoiceRenderer::_businessHeader(const InvoiceData& d, double size, bool a4) {
    std::vector<BlockPtr> b;
    const QString name = d.businessName.trimmed(), trade = d.tradeName.trimmed();
    if (!name.isEmpty()) b.push_back(_center(name, size, true));
    // Compared after trimming but with case, so "Ana Store " beside "Ana Store" prints once, while
    // "ANA STORE" would print as a second line.
    if (!trade.isEmpty() && trade != name) b.push_back(_center(trade, size));
    if (!blank(d.tin)) b.push_back(_center(QStringLiteral("TIN: ") + d.tin.trimmed(), size));
    if (!blank(d.branchCode)) b.push_back(_center(QStringLiteral("Branch Code: ") + d.branchCode.trimmed(), size));
    if (!blank(d.branchAddress)) b.push_back(_center(d.branchAddress.trimmed(), size));
    // The roll leaves the terminal out here because _thermalInvoice prints it among the sale's own
    // lines.
    if (a4 && !blank(d.terminalId)) b.push_back(_center(QStringLiteral("Terminal: ") + d.terminalId.trimmed(), size));
    b.push_back(_center(QStringLiteral("BIR Compliance Preparation"), a4 ? 9 : size));
    return b;
}

std::vector<BlockPtr> InvoiceRenderer::_thermalInvoice(const QString& title, const InvoiceData& d, bool is80) {
    // The other sizes derive from this one: on 80 mm the title is 12, the total 10 and variant
    // details 8 points; on the narrower roll they are 11, 9 and 7.
    const double S = is80 ? 9 : 8;
    auto line = [&](const QString& l, const QString& v) { return _line(l, v, S); };
    std::vector<BlockPtr> b{_center(title, S + 3, true), space(6)};
    // The blocks are moved out of the temporary vector, which the range-for keeps alive until the
    // loop ends.
    for (BlockPtr& h : _businessHeader(d, S, false)) b.push_back(std::move(h));
    b.push_back(_divider());
    b.push_back(labelWholeValue(QStringLiteral("Invoice No."), d.invoiceNumber, TextStyle{S}));
    b.push_back(line(QStringLiteral("Date"), d.invoiceDate));
    b.push_back(line(QStringLiteral("Time"), d.invoiceTime));
    b.push_back(line(QStringLiteral("Cashier"), d.cashierName));
    // The pairs point into d instead of copying its strings, and their order is the print order. A
    // blank field drops its line, unlike the date, time and cashier above, which are printed
    // regardless.
    const std::pair<const char*, const QString*> optional[] = {{"Terminal", &d.terminalId},
                                                               {"Terminal No.", &d.terminalNumber},
                                                               {"Machine No.", &d.machineNumber},
                                                               {"Branch", &d.branchId}};
    for (const auto& [label, value] : optional)
        if (!blank(*value)) b.push_back(line(QString::fromLatin1(label), *value));
    // The setting alone is not enough: without the second test, a sale with no buyer details would
    // print two dividers with nothing between them.
    if (d.showCustomerInfo && _hasCustomerInfo(d)) {
        b.push_back(_divider());
        const std::pair<const char*, const QString*> buyer[] = {
            {"Customer", &d.customerName},         {"TIN", &d.customerTin},
            {"Address", &d.customerAddress},       {"Contact", &d.customerContact},
            {"Business", &d.customerBusinessName}, {"Email", &d.customerEmail}};
        for (const auto& [label, value] : buyer)
            if (!blank(*value)) b.push_back(line(QString::fromLatin1(label), *value));
    }
    b.push_back(_divider());
    // An item takes two or three lines: the description, the variant details one point smaller if
    // there are any, then quantity and unit price on the left with the amount on the right. The
    // amount comes from the item and is not multiplied out here.
    for (const InvoiceLineItem& item : d.lineItems) {
        b.push_back(text(item.description, TextStyle{S}));
        if (!blank(item.variantDetails))
            b.push_back(pad(text(item.variantDetails.trimmed(), TextStyle{S - 1}), 1, 0, 8));
        b.push_back(line(AppFormatters::quantity(item.quantity) + QStringLiteral(" x ") + money(item.unitPrice),
                         money(item.amount)));
    }
    b.push_back(_divider());
    // Amounts are printed even when they are zero, so this section has the same lines on every
    // roll invoice.
    b.push_back(line(QStringLiteral("Subtotal"), money(d.subtotal)));
    b.push_back(line(QStringLiteral("Gross Sales"), money(d.grossSales)));
    b.push_back(line(QStringLiteral("Discount"), money(d.discountTotal)));
    b.push_back(line(QStringLiteral("VATable Sales"), money(d.vatableSales)));
    b.push_back(line(QStringLiteral("VAT Exempt Sales"), money(d.vatExemptSales)));
    b.push_back(line(QStringLiteral("Zero-rated Sales"), money(d.zeroRatedSales)));
    b.push_back(line(QStringLiteral("Non-VAT Sales"), money(d.nonVatSales)));
    b.push_back(line(QStringLiteral("VAT"), money(d.taxTotal)));
    b.push_back(_line(QStringLiteral("Total Amount"), money(d.grandTotal), S + 1, true));
    b.push_back(_divider());
    b.push_back(line(QStringLiteral("Payment"), d.paymentMethod));
    b.push_back(line(QStringLiteral("Tendered"), money(d.cashReceived)));
    b.push_back(line(QStringLiteral("Change"), money(d.change)));
    if (!blank(d.footerNotes)) {
        b.push_back(space(8));
        b.push_back(_center(d.footerNotes.trimmed(), S));
    }
    return b;
}

// The invoice number does not pass through _row, so the dash for a blank number is put in here.
// Its padding of 2 and gap of 10 repeat those of _row to keep the column even; change them
// together.
BlockPtr InvoiceRenderer::_invoiceMeta(const InvoiceData& d) {
    const QString number = blank(d.invoiceNumber) ? QStringLiteral("-") : d.invoiceNumber;
    return column(
        {pad(labelWholeValue(QStringLiteral("Invoice Number"), number, TextStyle{12}, 10), 2, 2),
         _row(QStringLiteral("Date"), d.invoiceDate), _row(QStringLiteral("Time"), d.invoiceTime),
         _row(QStringLiteral("Cashier"), d.cashierName), _row(QStringLiteral("Terminal Number"), d.terminalId),
         _row(QStringLiteral("Terminal Serial"), d.terminalNumber),
         _row(QStringLiteral("Machine Number"), d.machineNumber), _row(QStringLiteral("Branch ID"), d.branchId)});
}

// Blank fields are left out here, where _row would give them a dash. Call it only when
// _hasCustomerInfo is true, or the heading stands alone. The six fields match those tested there
// and those on the roll, so a new buyer field belongs in all three places.
BlockPtr InvoiceRenderer::_customerBlock(const InvoiceData& d) {
    std::vector<BlockPtr> b{text(QStringLiteral("Customer Information"), TextStyle{12, true}), space(6)};
    const std::pair<const char*, const QString*> rows[] = {
        {"Customer Name", &d.customerName},         {"Customer TIN", &d.customerTin},
        {"Customer Address", &d.customerAddress},   {"Contact Number", &d.customerContact},
        {"Business Name", &d.customerBusinessName}, {"Email", &d.customerEmail}};
    for (const auto& [label, value] : rows)
        if (!blank(*value)) b.push_back(_row(QString::fromLatin1(label), *value));
    return column(std::move(b));
}

BlockPtr InvoiceRenderer::_cell(const QString& t, bool bold) { return text(t, TextStyle{12, bold}); }

BlockPtr InvoiceRenderer::_itemsTable(const InvoiceData& d) {
    DocTable t;
    // The weights add up to 8, so the item column gets half the table and the quantity an eighth.
    t.columns = {{4}, {1}, {1.5}, {1.5}};
    for (const char* h : {"Items", "Qty", "Unit Price", "Line Total"})
        t.header.push_back(_cell(QString::fromLatin1(h), true));
    for (const InvoiceLineItem& item : d.lineItems) {
        QString desc = item.description;
        // The variant goes into the same cell on a new line, which keeps it in the row of its
        // item.
        if (!blank(item.variantDetails)) desc += QLatin1Char('\n') + item.variantDetails.trimmed();
        t.rows.push_back({_cell(desc), _cell(AppFormatters::quantity(item.quantity)), _cell(money(item.unitPrice)),
                          _cell(money(item.amount))});
    }
    t.cellPadding = 6;
    t.borderWidth = 0.5;
    t.borderColor = kGrey;
    t.headerBackground = QColor(0xEE, 0xEE, 0xEE);
    t.repeatHeader = false;
    return table(std::move(t));
}

// The VAT amount is the same taxTotal that _totals prints beside this box, so the two figures
// cannot differ.
BlockPtr InvoiceRenderer::_vatBreakdown(const InvoiceData& d) {
    auto t = [](const QString& label, double v) { return text(label + money(v)); };
    return box(
        column({text(QStringLiteral("VAT Breakdown"), TextStyle{12, true}), space(5),
                t(QStringLiteral("VATable Sales: "), d.vatableSales), t(QStringLiteral("VAT Amount: "), d.taxTotal),
                t(QStringLiteral("VAT Exempt Sales: "), d.vatExemptSales),
                t(QStringLiteral("Zero-rated Sales: "), d.zeroRatedSales),
                t(QStringLiteral("Non-VAT Sales: "), d.nonVatSales)}),
        10, 0.5, kGrey);
}

// The bold last row is grandTotal, the figure the roll prints as "Total Amount".
BlockPtr InvoiceRenderer::_totals(const InvoiceData& d) {
    return column(
        {_row(QStringLiteral("Subtotal"), money(d.subtotal)), _row(QStringLiteral("Gross Sales"), money(d.grossSales)),
         _row(QStringLiteral("Discount"), money(d.discountTotal)), _row(QStringLiteral("VAT"), money(d.taxTotal)),
         _row(QStringLiteral("Net Amount Due"), money(d.grandTotal), true)});
}

BlockPtr InvoiceRenderer::_paymentBlock(const InvoiceData& d) {
    std::vector<BlockPtr> b{text(QStringLiteral("Payment"), TextStyle{12, true}), space(6),
                            _row(QStringLiteral("Payment Method"), d.paymentMethod)};
    // Tested first because _row would otherwise print a dash for a payment that has no reference,
    // such as cash.
    if (!blank(d.paymentReference)) b.push_back(_row(QStringLiteral("Reference No."), d.paymentReference.trimmed()));
    b.push_back(_row(QStringLiteral("Amount Tendered"), money(d.cashReceived)));
    b.push_back(_row(QStringLiteral("Change"), money(d.change)));
    return column(std::move(b));
}

std::vector<BlockPtr> InvoiceRenderer::_a4Invoice(const QString& title, const InvoiceData& d) {
    std::vector<BlockPtr> b{_center(title, 18, true), space(12)};
    for (BlockPtr& h : _businessHeader(d, 10, true)) b.push_back(std::move(h));
    b.push_back(space(18));
    // With a buyer, the two blocks share the width equally: 523.28 points inside the margins, less
    // the gutter of 24, leaves 249.64 for each. Without one, the sale's details take the full
    // width.
    if (d.showCustomerInfo && _hasCustomerInfo(d))
        b.push_back(row({{_invoiceMeta(d), 1}, {space(0, kHeaderGutter), 0, kHeaderGutter}, {_customerBlock(d), 1}}));
    else
        b.push_back(_invoiceMeta(d));
    b.push_back(space(18));
    b.push_back(_itemsTable(d));
    b.push_back(space(14));
    // The totals keep a fixed 220 points and the gap takes 20, so the VAT box gets the remaining
    // 303.28 - 20 = 283.28 points.
    b.push_back(row({{_vatBreakdown(d), 1}, {space(0, 20)}, {_totals(d), 0, 220}}));
    b.push_back(space(14));
    b.push_back(_paymentBlock(d));
    if (!blank(d.footerNotes)) {
        b.push_back(space(20));
        b.push_back(_center(d.footerNotes.trimmed(), 9));
    }
    return b;
}

// The type in the data is looked at before the template title, so a voided sale is headed "VOIDED"
// even if the store has set its own title.
Document InvoiceRenderer::invoiceDocument(const QString& templateTitle, const InvoiceData& data,
                                          const QString& paperSetting) const {
    const InvoicePaperSize paper = InvoiceTemplateManager::paperSizeFromPrinterSetting(paperSetting);
    const QString title = InvoiceTemplateManager::titleForType(data.invoiceType, templateTitle);
    Document d;
    if (paper == InvoicePaperSize::a4) {
        // Margins of 36 points, half an inch, leave 595.28 - 72 = 523.28 points for the content.
        d.addSection({documents::kA4Width, documents::kA4Height, QMarginsF(36, 36, 36, 36), _a4Invoice(title, data)});
    } else {
        // Height 0 stands for a page that grows with its content, as a roll has no fixed length.
        // The margins leave 141.57 points of width on the narrow roll and 206.77 on the 80 mm one.
        d.addSection({InvoiceTemplateManager::pageWidth(paper), 0, QMarginsF(10, 10, 10, 10),
                      _thermalInvoice(title, data, paper == InvoicePaperSize::thermal80)});
    }
    return d;
}

QByteArray InvoiceRenderer::buildInvoicePdf(const QString& templateTitle, const InvoiceData& data,
                                            const QString& paperSetting) const {
    return invoiceDocument(templateTitle, data, paperSetting).toPdf(data.invoiceNumber);
}

}  // namespace qpos
