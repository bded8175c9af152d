/*
 * Lays out the slip that documents a void or a refund. voidDocument() and refundDocument() each
 * translate their stored record, plus the sale's grand total, into one common Values, and
 * _render() turns that into blocks and a page for the chosen paper. The two kinds therefore share
 * one layout and differ only in wording, amounts and extra rows. The render functions convert the
 * finished document to PDF bytes.
 */
#include "services/documents/correction_document_renderer.h"

#include <algorithm>

#include "services/documents/document_support.h"
#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"

namespace qpos {

using namespace doc;

namespace {

// A column missing from the record reaches readText as an invalid QVariant, so records are read
// without first checking which columns they have.
QString field(const QVariantMap& m, const char* key) { return readText(m.value(QString::fromLatin1(key))); }
QString orDash(const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; }

// The label keeps its own width; a long value (a terminal code, a reference)
// wraps within the rest of the line instead of squeezing the label.
BlockPtr labelled(const QString& label, const QString& value, bool boldValue) {
    return row({{text(label, TextStyle{12})}, {space(0, 8)}, {text(value, TextStyle{12, boldValue}, Align::right), 1}});
}

}  // namespace

QString CorrectionDocumentRenderer::displayTime(const QString& stored) {
    // Only the parse sees the trimmed text; when it fails, the stored text is returned with its
    // spaces, so an unreadable time still appears on the document.
    const auto ts = LocalTimestamp::parse(stored.trimmed());
    return ts ? AppFormatters::dateTime(ts->toDateTime()) : stored;
}

BlockPtr CorrectionDocumentRenderer::_section(const QString& heading) {
    return pad(text(heading, TextStyle{12, true}), 7, 2);
}

BlockPtr CorrectionDocumentRenderer::_center(const QString& t, double size, bool bold) {
    return text(t, TextStyle{size, bold}, Align::center);
}

// Expects Values to be filled in completely by the caller. A blank terminal, cashier or approver
// prints as a dash; the other texts are printed as given, even when empty.
Document CorrectionDocumentRenderer::_render(const Values& v) const {
    std::vector<BlockPtr> b{_center(v.status, 12, true),
                            _center(v.title, 12, true),
                            space(8),
                            labelWholeValue(v.referenceLabel, v.reference, TextStyle{12, true}),
                            labelWholeValue(QStringLiteral("Original Invoice"), v.invoiceNumber, TextStyle{12}),
                            labelled(QStringLiteral("Date / Time"), v.time, false),
                            labelled(QStringLiteral("Terminal"), orDash(v.terminal), false),
                            labelled(QStringLiteral("Cashier"), orDash(v.cashier), false),
                            labelled(QStringLiteral("Approved By"), orDash(v.approver), false),
                            rule(1, 16),
                            labelled(v.amountLabel, AppFormatters::currency(v.amount), true)};
    // Extra rows follow the amount inside the same ruled block, in list order. A void has none, so
    // its amount is followed directly by the rule.
    for (const auto& [label, value] : v.extraRows) b.push_back(labelled(label, value, false));
    b.push_back(rule(1, 16));
    b.push_back(_section(QStringLiteral("Reason")));
    b.push_back(text(v.reason, TextStyle{12}));
    b.push_back(space(16));
    b.push_back(_center(QStringLiteral("Correction documents are traceable and audit logged.")));
    Document d;
    // Any paper other than A4 is treated as a roll: 360 mm high with 8 point margins, against 36
    // points on A4. The page width comes from the paper in both cases.
    const bool a4 = paper_ == InvoicePaperSize::a4;
    d.addSection({InvoiceTemplateManager::pageWidth(paper_), a4 ? documents::kA4Height : documents::mm(360),
                  a4 ? QMarginsF(36, 36, 36, 36) : QMarginsF(8, 8, 8, 8), std::move(b)});
    return d;
}

Document CorrectionDocumentRenderer::voidDocument(const QVariantMap& r, const TransactionBundle& sale) const {
    Values v;
    v.status = QStringLiteral("VOIDED");
    v.title = QStringLiteral("VOID DOCUMENT");
    v.referenceLabel = QStringLiteral("Void Reference");
    v.reference = field(r, "void_reference");
    v.invoiceNumber = field(r, "invoice_number");
    v.time = displayTime(field(r, "voided_at"));
    // The terminal's code is preferred and its id stands in when the code is empty. If both are
    // empty, _render() prints a dash.
    v.terminal = field(r, "terminal_code").isEmpty() ? field(r, "terminal_id") : field(r, "terminal_code");
    v.cashier = field(r, "cashier_name");
    v.approver = field(r, "approved_by");
    v.amountLabel = QStringLiteral("Original Amount");
    // A void covers the whole sale, so the amount comes from the sale itself and not from the void
    // record.
    v.amount = sale.transaction.grandTotal;
    v.reason = field(r, "reason");
    return _render(v);
}

Document CorrectionDocumentRenderer::refundDocument(const QVariantMap& r, const TransactionBundle& sale) const {
    Values v;
    v.status = QStringLiteral("REFUNDED");
    v.title = QStringLiteral("REFUND DOCUMENT");
    v.referenceLabel = QStringLiteral("Refund Reference");
    v.reference = field(r, "refund_reference");
    v.invoiceNumber = field(r, "invoice_number");
    v.time = displayTime(field(r, "refunded_at"));
    v.terminal = field(r, "terminal_code").isEmpty() ? field(r, "terminal_id") : field(r, "terminal_code");
    v.cashier = field(r, "cashier_name");
    v.approver = field(r, "approved_by");
    v.amountLabel = QStringLiteral("Refund Amount");
    // The amount comes from the refund record, and what remains is the sale's total less this
    // amount. A sale of 500.00 with 120.00 refunded leaves 380.00; a refund above the total would
    // give a negative figure, which the lower bound turns into 0.00.
    v.amount = readDouble(r.value(QStringLiteral("refund_amount")));
    // Both amounts are rounded to centavos first, so a full refund leaves exactly zero.
    const double remaining = std::max(0.0, roundMoney(sale.transaction.grandTotal) - roundMoney(v.amount));
    // Adding a row here is enough to print it, since _render() walks the list without knowing its
    // labels.
    v.extraRows = {{QStringLiteral("Refund Method"), field(r, "refund_method")},
                   {QStringLiteral("Remaining"), AppFormatters::currency(remaining)}};
    v.reason = field(r, "reason");
    return _render(v);
}

QByteArray CorrectionDocumentRenderer::renderVoid(const QVariantMap& r, const TransactionBundle& sale) const {
    // The reference goes into the PDF's title only; the page content is the same document that
    // printing uses.
    return voidDocument(r, sale).toPdf(QStringLiteral("Void ") + field(r, "void_reference"));
}

QByteArray CorrectionDocumentRenderer::renderRefund(const QVariantMap& r, const TransactionBundle& sale) const {
    return refundDocument(r, sale).toPdf(QStringLiteral("Refund ") + field(r, "refund_reference"));
}

}  // namespace qpos
