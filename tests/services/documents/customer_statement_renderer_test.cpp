/*
 * Checks that a customer's ledger statement is laid out on A4 portrait pages, grows with the
 * number of entries and can be written as a PDF. The builder makes a statement of any length with
 * a consistent running balance, and the test compares page counts for short, long and empty
 * ledgers.
 */
#include <gtest/gtest.h>

#include "services/documents/customer_statement_renderer.h"

using namespace qpos;

namespace {

CustomerStatement statementWith(int entries) {
    CustomerStatement s;
    s.storeName = "Tindahan ni Aling Nena";
    s.customer = Customer{.id = "c", .name = "Juan / Dela Cruz", .address = "Quezon City", .creditLimit = 5000};
    double balance = 0;
    for (int i = 0; i < entries; ++i) {
        CustomerLedgerEntry e;
        e.id = QString::number(i);
        e.customerId = "c";
        // Two debits are followed by one credit, so the running balance over the first five
        // entries is 100, 200, 100, 200, 300.
        e.entryType = i % 3 == 2 ? "credit" : "debit";
        e.amount = 100;
        balance += e.isDebit() ? 100 : -100;
        e.balanceAfter = balance;
        e.invoiceNumber = e.isDebit() ? QStringLiteral("INV-%1").arg(i) : QString();
        // The day runs from 01 to 28 and then starts again, which keeps every date valid for
        // December however many entries are asked for.
        e.createdAt = QStringLiteral("2026-12-%1T09:00:00.000").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        s.entries.append(e);
    }
    s.ledgerBalance = balance;
    s.laundryBalance = 250;
    s.generatedAt = QDateTime(QDate(2026, 12, 15), QTime(10, 0));
    return s;
}

}  // namespace

TEST(CustomerStatementRenderer, PaginatesLongLedgersOnA4AndWritesAPdf) {
    const CustomerStatementRenderer renderer;
    const doc::Document shortOne = renderer.document(statementWith(3));
    ASSERT_EQ(shortOne.pageCount(), 1);
    EXPECT_NEAR(shortOne.pages().front().size.width(), 595.28, 0.01);
    EXPECT_NEAR(shortOne.pages().front().size.height(), 841.89, 0.01);
    EXPECT_GT(renderer.document(statementWith(200)).pageCount(), 2);
    EXPECT_EQ(renderer.document(statementWith(0)).pageCount(), 1);
    const QByteArray pdf = renderer.renderPdf(statementWith(5));
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // The slash and the spaces around it each become an underscore, so " / " turns into three.
    EXPECT_EQ(CustomerStatementRenderer::fileName(statementWith(0).customer), "statement_Juan___Dela_Cruz.pdf");
}
