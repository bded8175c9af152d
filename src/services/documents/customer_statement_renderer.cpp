/*
 * Lays out a customer's statement of account on A4: store and customer details, the ledger in time
 * order, then the totals. document() does all the layout from a CustomerStatement and renderPdf()
 * converts its result. Nothing is looked up or stored here. Debit and credit sums come from the
 * listed entries, whereas the running balances and the ending balance are printed as supplied.
 */
#include "services/documents/customer_statement_renderer.h"

#include <algorithm>

#include "services/documents/document_support.h"
#include "utils/app_formatters.h"
#include "utils/iso_time.h"

namespace qpos {

using namespace doc;

namespace {

const QColor kMuted(0x55, 0x5b, 0x66);
const QColor kRuleColor(0xc8, 0xcd, 0xd4);

// A date that does not parse is shown as stored, so the ledger line keeps whatever was recorded.
QString entryDate(const QString& stored) {
    const QDateTime t = parseTimestamp(stored.trimmed());
    return t.isValid() ? AppFormatters::date(t) : stored;
}

QString money(double v) { return AppFormatters::currency(v); }

BlockPtr cellText(const QString& t, bool bold = false, Align align = Align::left) {
    return text(t, TextStyle{9, bold}, align);
}

// The label takes the spare width and the value keeps its own, with at least 12 points between
// them.
BlockPtr labelled(const QString& label, const QString& value, bool bold = false) {
    return row({{text(label, TextStyle{10, false, kMuted}), 1},
                {space(0, 12)},
                {text(value, TextStyle{10, bold}, Align::right)}});
}

}  // namespace

Document CustomerStatementRenderer::document(const CustomerStatement& s) const {
    std::vector<BlockPtr> b;
    // Blank store and customer details leave out their line altogether, so no empty gaps appear.
    // The customer's name is the exception and always takes its line.
    if (!s.storeName.trimmed().isEmpty()) b.push_back(text(s.storeName.trimmed(), TextStyle{14, true}));
    if (!s.storeAddress.trimmed().isEmpty()) b.push_back(text(s.storeAddress.trimmed(), TextStyle{9, false, kMuted}));
    b.push_back(space(10));
    b.push_back(text(QStringLiteral("STATEMENT OF ACCOUNT"), TextStyle{16, true}));
    b.push_back(space(8));

    const Customer& c = s.customer;
    std::vector<BlockPtr> who{text(c.name, TextStyle{11, true})};
    if (!c.businessName.trimmed().isEmpty()) who.push_back(text(c.businessName.trimmed(), TextStyle{9}));
    if (!c.address.trimmed().isEmpty()) who.push_back(text(c.address.trimmed(), TextStyle{9}));
    if (!c.mobileNumber.trimmed().isEmpty()) who.push_back(text(c.mobileNumber.trimmed(), TextStyle{9}));
    if (!c.tin.trimmed().isEmpty()) who.push_back(text(QStringLiteral("TIN: ") + c.tin.trimmed(), TextStyle{9}));
    // A credit limit of zero or less means no limit and prints as "Unlimited", not as a zero
    // amount.
    std::vector<BlockPtr> meta{
        labelled(QStringLiteral("Statement Date"), AppFormatters::date(s.generatedAt)),
        labelled(QStringLiteral("Credit Limit"),
                 c.creditLimit > 0 ? money(c.creditLimit) : QStringLiteral("Unlimited")),
        labelled(QStringLiteral("Default Terms"), QString::number(c.defaultDueDays) + QStringLiteral(" days"))};
    b.push_back(row({{column(std::move(who)), 1}, {space(0, 24)}, {column(std::move(meta)), 1}}));
    b.push_back(space(12));

    // The statement is const, so a copy is sorted. The stored timestamps are compared as they are,
    // which gives time order as long as they share one format. The stable sort keeps entries with
    // equal timestamps in the order they came, so their running balances still read in sequence.
    QList<CustomerLedgerEntry> entries = s.entries;
    std::stable_sort(entries.begin(), entries.end(), [](const CustomerLedgerEntry& a, const CustomerLedgerEntry& z) {
        return a.createdAt < z.createdAt;
    });
    DocTable t;
    // Six columns are fixed here; the header, each ledger row and the placeholder row must supply
    // six cells in this order.
    t.columns = {{1.3}, {2.2}, {1.2}, {1.4, Align::right}, {1.4, Align::right}, {1.5, Align::right}};
    t.header = {cellText(QStringLiteral("Date"), true),
                cellText(QStringLiteral("Reference"), true),
                cellText(QStringLiteral("Type"), true),
                cellText(QStringLiteral("Debit"), true, Align::right),
                cellText(QStringLiteral("Credit"), true, Align::right),
                cellText(QStringLiteral("Balance"), true, Align::right)};
    t.borderWidth = 0.5;
    t.borderColor = kRuleColor;
    t.headerBackground = QColor(0xf1, 0xf3, 0xf6);
    for (const CustomerLedgerEntry& e : entries) {
        // The invoice number wins and the reference number is used only when it is blank. A
        // payment then gets its method in front: "Cash" with invoice "INV-7" gives "Cash INV-7",
        // or just "Cash" when there is no reference.
        QString reference = e.invoiceNumber.trimmed();
        if (reference.isEmpty()) reference = e.referenceNumber.trimmed();
        if (e.isCredit() && !e.paymentMethod.trimmed().isEmpty())
            reference = reference.isEmpty() ? e.paymentMethod.trimmed()
                                            : e.paymentMethod.trimmed() + QStringLiteral(" ") + reference;
        // An entry that is neither debit nor credit shows its stored type. Its debit and credit
        // cells stay empty, but its balance is still printed.
        QString type = e.isDebit()    ? QStringLiteral("Credit sale")
                       : e.isCredit() ? QStringLiteral("Payment")
                                      : e.entryType;
        // The due date goes on a second line within the type cell, for credit sales that have one.
        if (e.isDebit() && !e.dueDate.trimmed().isEmpty()) type += QStringLiteral("\nDue ") + e.dueDate.trimmed();
        t.rows.push_back({cellText(entryDate(e.createdAt)),
                          cellText(reference.isEmpty() ? QStringLiteral("-") : reference), cellText(type),
                          cellText(e.isDebit() ? money(e.amount) : QString(), false, Align::right),
                          cellText(e.isCredit() ? money(e.amount) : QString(), false, Align::right),
                          cellText(money(e.balanceAfter), false, Align::right)});
    }
    // An empty ledger still gets one row, so the table does not end at its header.
    if (entries.isEmpty())
        t.rows.push_back({cellText(QStringLiteral("-")), cellText(QStringLiteral("No ledger entries")), cellText({}),
                          cellText({}), cellText({}), cellText({})});
    b.push_back(table(std::move(t)));
    b.push_back(space(12));

    // The sums cover the same entries as the table. The ending balance is the statement's own
    // ledgerBalance and is not derived from them, so the caller must supply entries and balance
    // that agree.
    const StatementTotals sums = statementTotals(entries);
    std::vector<BlockPtr> totals{labelled(QStringLiteral("Total Debit"), money(sums.debit)),
                                 labelled(QStringLiteral("Total Credit"), money(sums.credit)),
                                 rule(0.8, 10, kRuleColor),
                                 labelled(QStringLiteral("Ending Balance"), money(s.ledgerBalance), true)};
    // Amounts up to and including 0.01 are left out, which keeps rounding residue off the page.
    // The laundry balance is shown for information and is not added to the ending balance above
    // it.
    if (s.laundryBalance > 0.01)
        totals.push_back(labelled(QStringLiteral("Open laundry balance (billed separately)"), money(s.laundryBalance)));
    // The empty first half pushes the totals into the right half of the page.
    b.push_back(row({{space(0, 0), 1}, {column(std::move(totals)), 1}}));
    b.push_back(space(18));
    b.push_back(text(QStringLiteral("Please settle the balance on or before its due date. "
                                    "Contact the store for any question about this statement."),
                     TextStyle{8, false, kMuted}));

    Document d;
    d.addSection({documents::kA4Width, documents::kA4Height, QMarginsF(40, 40, 40, 40), std::move(b)});
    return d;
}

QByteArray CustomerStatementRenderer::renderPdf(const CustomerStatement& s) const {
    return document(s).toPdf(QStringLiteral("Statement of Account"));
}

// Depends on the customer's name alone, so two statements for the same customer are offered under
// the same name unless documentFileName() sets them apart.
QString CustomerStatementRenderer::fileName(const Customer& customer) {
    return documents::documentFileName(QStringLiteral("statement"), customer.name);
}

}  // namespace qpos
