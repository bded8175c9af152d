// What the X- and Z-Readings count: partly refunded sales at what remains of
// them, and only the sales of this terminal.
#include <gtest/gtest.h>

#include "repositories/transaction_repository.h"
#include "services/reading_fixture.h"
#include "utils/app_formatters.h"
#include "utils/money.h"

using namespace qpos;

namespace {

class ReadingFiguresTest : public ::testing::Test, public test::ReadingFixture {
protected:
    QDateTime midnight() const { return QDateTime(clock.date(), QTime(0, 0)); }
    ZReading zOf(const CashierShift& s, double counted = 0) {
        return z.generate(QStringLiteral("u-owner"), QStringLiteral("Olive Owner"), s.id, counted);
    }
};

}  // namespace

// Tried: 103.50 refunded 18.50 took 103.50 off the day instead of 18.50.
TEST_F(ReadingFiguresTest, APartlyRefundedSaleCountsAtWhatRemains) {
    sale(QStringLiteral("p"), 103.5, QStringLiteral("Cash"), {}, QStringLiteral("partially_refunded"), 92.41, 11.09);
    refundRow(QStringLiteral("r"), QStringLiteral("p"), 18.5, nowText());
    sale(QStringLiteral("c"), 50, QStringLiteral("Card"));
    advance(1);
    const XReading r = x.generate(QStringLiteral("u-owner"), QStringLiteral("Olive Owner"));
    EXPECT_EQ(r.transactionCount, 2);
    EXPECT_EQ(r.beginningInvoice, QStringLiteral("SI-c"));
    EXPECT_EQ(r.endingInvoice, QStringLiteral("SI-p"));
    EXPECT_DOUBLE_EQ(r.netSales, 135);
    EXPECT_DOUBLE_EQ(r.grossSales, 135);
    EXPECT_DOUBLE_EQ(r.cashTotal, 85);
    EXPECT_DOUBLE_EQ(r.cardTotal, 50);
    EXPECT_DOUBLE_EQ(r.largestSale, 85);
    EXPECT_DOUBLE_EQ(r.vatableSales, 75.89);  // 92.41 × 85 / 103.50
    EXPECT_DOUBLE_EQ(r.vatAmount, 9.11);
    EXPECT_DOUBLE_EQ(r.refundTotal, 18.5);
}

// A 224 sale refunded 24 counts 200, in the reading as in the day's VAT report.
TEST_F(ReadingFiguresTest, TheDaysVatReportAndTheXReadingAgree) {
    sale(QStringLiteral("s"), 224, QStringLiteral("Cash"), {}, QStringLiteral("partially_refunded"), 200, 24);
    refundRow(QStringLiteral("r"), QStringLiteral("s"), 24, nowText());
    advance(1);
    const XReading r = x.generate(QStringLiteral("u-owner"), QStringLiteral("Olive Owner"));
    TransactionRepository sales({.db = db});
    const TaxBreakdown day = sales.getTaxBreakdownReport(midnight(), clock);
    EXPECT_DOUBLE_EQ(r.netSales, 200);
    EXPECT_DOUBLE_EQ(r.vatableSales, 178.57);
    EXPECT_DOUBLE_EQ(r.vatAmount, 21.43);
    EXPECT_DOUBLE_EQ(r.vatableSales, roundMoney(day.vatableSales));
    EXPECT_DOUBLE_EQ(r.vatAmount, roundMoney(day.vatAmount));
}

// The remainder enters the grand total, and the Z locks the sale like a
// completed one, so it cannot be refunded afterwards.
TEST_F(ReadingFiguresTest, AZReadingLocksAPartlyRefundedSaleAndCarriesWhatRemains) {
    const CashierShift s = openShiftFor(QStringLiteral("u-ana"));
    advance(5);
    sale(QStringLiteral("p"), 103.5, QStringLiteral("Cash"), {}, QStringLiteral("partially_refunded"));
    refundRow(QStringLiteral("r"), QStringLiteral("p"), 18.5, nowText());
    sale(QStringLiteral("c"), 50, QStringLiteral("Cash"));
    advance(5);
    const ZReading r = zOf(s, 1135);
    EXPECT_EQ(r.invoiceCount, 2);
    EXPECT_DOUBLE_EQ(r.netSales, 135);
    EXPECT_DOUBLE_EQ(r.cashTotal, 135);
    EXPECT_DOUBLE_EQ(r.currentAccumulatedTotal, 135);
    EXPECT_DOUBLE_EQ(r.expectedCash, 1135);  // the shift counts what remains too
    EXPECT_DOUBLE_EQ(r.shortOverAmount, 0);
    for (const char* id : {"p", "c"}) {
        const QVariantMap row = saleRow(QString::fromLatin1(id));
        EXPECT_EQ(row.value(QStringLiteral("is_locked")).toInt(), 1) << id;
        EXPECT_EQ(row.value(QStringLiteral("z_reading_id")).toString(), r.id) << id;
    }
}

// A BIR reading belongs to one machine: sales of other terminals pulled into
// this file stay out; a sale stored with neither id is this terminal's.
TEST_F(ReadingFiguresTest, ReadingsCountOnlyTheSalesOfThisTerminal) {
    struct Case {
        const char* id;
        std::optional<QString> terminalId, deviceId;
        double total;
        bool ours;
    };
    const QList<Case> cases = {
        {"neither-id", std::nullopt, std::nullopt, 1, true},
        {"this-device", std::nullopt, QStringLiteral("device-A"), 2, true},
        {"this-terminal-elsewhere", QStringLiteral("T-1"), QStringLiteral("device-B"), 4, true},
        {"blank-terminal-this-device", QStringLiteral("  "), QStringLiteral("device-A"), 8, true},
        {"other-device", std::nullopt, QStringLiteral("device-B"), 16, false},
        {"other-terminal-this-device", QStringLiteral("T-9"), QStringLiteral("device-A"), 32, false},
    };
    const CashierShift s = openShiftFor(QStringLiteral("u-ana"));
    advance(1);
    double ours = 0;
    for (const Case& c : cases) {
        sale(QString::fromLatin1(c.id), c.total, QStringLiteral("Cash"), {}, QStringLiteral("completed"), 0, 0,
             c.terminalId, c.deviceId);
        refundRow(QStringLiteral("r-") + QString::fromLatin1(c.id), QString::fromLatin1(c.id), c.total / 2, nowText());
        if (c.ours) ours += c.total;
    }
    advance(1);
    const XReading xr = x.generate(QStringLiteral("u-owner"), QStringLiteral("Olive Owner"));
    EXPECT_DOUBLE_EQ(xr.netSales, ours);
    EXPECT_EQ(xr.transactionCount, 4);
    EXPECT_EQ(xr.refundCount, 4);
    EXPECT_DOUBLE_EQ(xr.refundTotal, ours / 2);

    const ZReading zr = zOf(s);
    EXPECT_DOUBLE_EQ(zr.netSales, ours);
    for (const Case& c : cases)
        EXPECT_EQ(saleRow(QString::fromLatin1(c.id)).value(QStringLiteral("is_locked")).toInt(), c.ours ? 1 : 0)
            << c.id;
}

// A closing day of awkward rows: the Z-Reading's cash figures are the shift
// counted row by row (the slow count the sums stand in for), and its sales
// and tax figures are the rows summed by hand: voids, full and partial
// refunds, discounts, VAT-exempt and zero-rated lines, a split payment, an
// amount stored as text and a sale of another terminal.
TEST_F(ReadingFiguresTest, AZReadingOfAwkwardRowsIsTheDayCountedRowByRow) {
    const CashierShift s = openShiftFor(QStringLiteral("u-ana"));
    advance(1);
    sale(QStringLiteral("cash"), 112, QStringLiteral("Cash"), {}, QStringLiteral("completed"), 100, 12);
    sale(QStringLiteral("void"), 70, QStringLiteral("Cash"), {}, QStringLiteral("voided"), 62.5, 7.5);
    voidRow(QStringLiteral("void"), nowText());
    sale(QStringLiteral("gone"), 30, QStringLiteral("Card"), {}, QStringLiteral("refunded"));
    refundRow(QStringLiteral("r-gone"), QStringLiteral("gone"), 30, nowText());
    sale(QStringLiteral("part"), 80, QStringLiteral("GCash"), {}, QStringLiteral("partially_refunded"), 80, 0);
    refundRow(QStringLiteral("r-part"), QStringLiteral("part"), 20, nowText());
    sale(QStringLiteral("split"), 100.5, QStringLiteral("Cash"));
    addPayment(QStringLiteral("split"), QStringLiteral("Cash"), 60.25);
    addPayment(QStringLiteral("split"), QStringLiteral("Card"), 40.25);
    sale(QStringLiteral("text"), 45.75, QStringLiteral("Cash"));
    db.execute(QStringLiteral("UPDATE transactions SET grand_total = '45.75', subtotal = 50, discount_total = 4.25 "
                              "WHERE id = 'text'"));
    db.execute(QStringLiteral("UPDATE tax_breakdowns SET vat_exempt_sales = 20, zero_rated_sales = 25.75 "
                              "WHERE transaction_id = 'text'"));
    sale(QStringLiteral("there"), 999, QStringLiteral("Cash"), {}, QStringLiteral("completed"), 0, 0,
         QStringLiteral("T-9"), QStringLiteral("device-B"));
    advance(1);
    const CashierShift before = *repo.getStoredShift(s.id);
    const CashierShift byRow = repo.countedByRow(before);
    const ZReading r = zOf(s, 1300);
    EXPECT_EQ(r.invoiceCount, 4);  // cash, part, split, text
    EXPECT_DOUBLE_EQ(r.netSales, 112 + 60 + 100.5 + 45.75);
    EXPECT_DOUBLE_EQ(r.cashTotal, 112 + 100.5 + 45.75);
    EXPECT_DOUBLE_EQ(r.gcashTotal, 60);
    EXPECT_DOUBLE_EQ(r.discountTotal, 4.25);
    EXPECT_DOUBLE_EQ(r.vatableSales, 100 + 60);
    EXPECT_DOUBLE_EQ(r.vatAmount, 12);
    EXPECT_DOUBLE_EQ(r.vatExemptSales, 20);
    EXPECT_DOUBLE_EQ(r.zeroRatedSales, 25.75);
    EXPECT_EQ(r.voidCount, 1);
    EXPECT_EQ(r.refundCount, 2);
    EXPECT_DOUBLE_EQ(r.refundTotal, 50);
    EXPECT_EQ(toCentavos(r.cashSales), toCentavos(byRow.cashSalesTotal));
    EXPECT_EQ(toCentavos(r.expectedCash), toCentavos(byRow.expectedCash));
    EXPECT_EQ(toCentavos(r.shortOverAmount), toCentavos(1300 - byRow.expectedCash));
    EXPECT_DOUBLE_EQ(r.voidTotal, 70);
}
