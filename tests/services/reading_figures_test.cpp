// What the X- and Z-Readings count: partly refunded sales at what remains of
// them, and only the sales of this terminal.
#include <gtest/gtest.h>

#include "repositories/transaction_repository.h"
#include "services/reading_fixture.h"
#include "utils/app_formatters.h"
#include "utils/money.h"
#include "utils/service_support.h"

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

// The day's tax report is the readings' own query of a span's tax totals,
// over every terminal's sales and not rounded; a reading takes the same sums
// of this terminal's sales, rounded once.
TEST_F(ReadingFiguresTest, TheDaysTaxReportIsTheReadingsQueryOverEveryTerminal) {
    sale(QStringLiteral("ours"), 11.2, QStringLiteral("Cash"), {}, QStringLiteral("completed"), 10.004, 1.196);
    sale(QStringLiteral("theirs"), 5.6, QStringLiteral("Cash"), {}, QStringLiteral("completed"), 5.003, 0.597,
         QStringLiteral("T-9"), QStringLiteral("device-B"));
    sale(QStringLiteral("part"), 224, QStringLiteral("Cash"), {}, QStringLiteral("partially_refunded"), 200, 24);
    refundRow(QStringLiteral("r"), QStringLiteral("part"), 56, nowText());
    sale(QStringLiteral("void"), 50, QStringLiteral("Cash"), {}, QStringLiteral("voided"), 44.64, 5.36);
    advance(1);

    TransactionRepository sales({.db = db});
    const TaxBreakdown day = sales.getTaxBreakdownReport(midnight(), clock);
    const TaxBreakdown all = readings.taxTotals({isoTimestamp(midnight()), isoTimestamp(clock), std::nullopt}, false);
    EXPECT_EQ(day, all);
    EXPECT_NEAR(day.vatableSales, 10.004 + 5.003 + 150, 1e-9);
    EXPECT_NEAR(day.vatAmount, 1.196 + 0.597 + 18, 1e-9);

    const XReading r = x.generate(QStringLiteral("u-owner"), QStringLiteral("Olive Owner"));
    EXPECT_DOUBLE_EQ(r.vatableSales, 160);  // 10.004 + 150, the other terminal's sale left out
    EXPECT_DOUBLE_EQ(r.vatAmount, 19.2);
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

// Statuses and methods as other terminals and older releases store them:
// padded, upper-cased, "canceled"; the Z groups and counts them as the plain
// ones, a partly refunded sale at what remains, its VAT too.
TEST_F(ReadingFiguresTest, AZReadingReadsStatusesAndMethodsWrittenAnyWay) {
    struct Row {
        const char* id;
        const char* method;
        const char* status;
        double total;
        bool counted;
    };
    // Powers of two, so each sum names its members.
    const Row rows[] = {{"a", "Cash", "completed", 1, true},      {"b", " CASH ", "completed", 2, true},
                        {"c", "cash", " Completed ", 4, true},    {"d", "GCASH", "COMPLETED", 8, true},
                        {"e", "Maya", "completed", 16, true},     {"f", "BDO Bank", "completed", 32, true},
                        {"g", "Card", "completed", 64, true},     {"h", "GCash", "partially_refunded", 128, true},
                        {"i", "Cash", " Cancelled ", 256, false}, {"j", "Cash", "canceled", 512, false},
                        {"k", "Cash", "voided", 1024, false},     {"l", "Utang / Credit", "completed", 2048, true}};
    const CashierShift s = openShiftFor(QStringLiteral("u-ana"));
    advance(1);
    for (const Row& r : rows)
        sale(QString::fromLatin1(r.id), r.total, QString::fromLatin1(r.method), {}, QString::fromLatin1(r.status),
             r.total, 0);
    refundRow(QStringLiteral("r-h"), QStringLiteral("h"), 28, nowText());
    advance(1);
    const ZReading r = zOf(s);
    EXPECT_EQ(r.invoiceCount, 9);
    EXPECT_EQ(r.cancelledCount, 2);
    EXPECT_EQ(r.beginningInvoice, QStringLiteral("SI-a"));
    EXPECT_EQ(r.endingInvoice, QStringLiteral("SI-l"));
    EXPECT_DOUBLE_EQ(r.cashTotal, 1 + 2 + 4);
    EXPECT_DOUBLE_EQ(r.gcashTotal, 8 + 100);
    EXPECT_DOUBLE_EQ(r.mayaTotal, 16);
    EXPECT_DOUBLE_EQ(r.bankTransferTotal, 32);
    EXPECT_DOUBLE_EQ(r.cardTotal, 64);
    EXPECT_DOUBLE_EQ(r.otherPaymentTotal, 2048);
    EXPECT_DOUBLE_EQ(r.netSales, 7 + 108 + 16 + 32 + 64 + 2048);
    EXPECT_DOUBLE_EQ(r.grossSales, r.netSales);
    EXPECT_DOUBLE_EQ(r.vatableSales, r.netSales);
    for (const Row& row : rows)
        EXPECT_EQ(saleRow(QString::fromLatin1(row.id)).value(QStringLiteral("is_locked")).toInt(), row.counted ? 1 : 0)
            << row.id;
}

// The Z takes the shift's kept totals as stored only while a count now would
// give them again: rows dated after their count that the shift takes (a sale
// not linked to any shift, a refund from this drawer) or a change after it
// make the Z count the shift again; another terminal's sale does not. Either
// way its cash figures are the shift counted row by row at the reading.
TEST(KeptTotalsZReadingTest, AZReadingTakesKeptTotalsOnlyWhileACountNowGivesThemAgain) {
    using Day = test::ReadingFixture;
    struct Case {
        const char* name;
        // Stored before the count (rows dated past it) or made after it.
        std::function<void(Day&, const QString& later)> rows;
        bool afterTheCount;
        bool kept;
    };
    const QList<Case> cases = {
        {"nothing after the count", [](Day&, const QString&) {}, false, true},
        {"an unlinked sale of the cashier dated past the count",
         [](Day& t, const QString& later) {
             t.addSale({.id = QStringLiteral("pulled"), .total = 40, .createdAt = later});
         },
         false, false},
        {"another terminal's sale dated past the count",
         [](Day& t, const QString& later) {
             t.addSale({.id = QStringLiteral("there"),
                        .cashierId = QStringLiteral("u-ben"),
                        .total = 40,
                        .createdAt = later,
                        .deviceId = QStringLiteral("device-B")});
         },
         false, true},
        {"a refund from this drawer dated past the count",
         [](Day& t, const QString& later) {
             t.addSale({.id = QStringLiteral("earlier"),
                        .total = 60,
                        .createdAt = QStringLiteral("2026-03-01T09:00:00.000"),
                        .shiftId = QStringLiteral("old-shift"),
                        .deviceId = t.device});
             t.refundRow(QStringLiteral("r-earlier"), QStringLiteral("earlier"), 20, later);
         },
         false, false},
        {"a void after the count",
         [](Day& t, const QString&) {
             t.db.execute(QStringLiteral("UPDATE transactions SET status = 'voided' WHERE id = 'rung-2'"));
             t.voidRow(QStringLiteral("rung-2"), t.nowText());
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Day t;
        const CashierShift s = t.openShiftFor(QStringLiteral("u-ana"));
        t.advance(5);
        for (const char* id : {"rung-1", "rung-2"})
            t.addSale({.id = QString::fromLatin1(id), .total = 75.5, .shiftId = s.id, .deviceId = t.device});
        const QString later = isoLocal(t.clock.addSecs(10 * 60));
        if (!c.afterTheCount) c.rows(t, later);
        t.repo.refreshShiftTotals(*t.repo.getStoredShift(s.id));  // counted now, before `later`
        t.advance(15);
        if (c.afterTheCount) c.rows(t, later);
        EXPECT_EQ(t.repo.keptTotalsCurrent(s.id), c.kept);
        const CashierShift byRow = t.repo.countedByRow(*t.repo.getStoredShift(s.id));
        const ZReading r = t.z.generate(QStringLiteral("u-owner"), QStringLiteral("Olive Owner"), s.id, 1200);
        EXPECT_EQ(toCentavos(r.cashSales), toCentavos(byRow.cashSalesTotal));
        EXPECT_EQ(toCentavos(r.expectedCash), toCentavos(byRow.expectedCash));
        EXPECT_EQ(toCentavos(r.shortOverAmount), toCentavos(1200 - byRow.expectedCash));
        const QVariantMap closed = t.shiftRow(s.id);
        EXPECT_EQ(toCentavos(closed.value(QStringLiteral("cash_sales_total")).toDouble()),
                  toCentavos(byRow.cashSalesTotal));
        EXPECT_EQ(closed.value(QStringLiteral("transaction_count")).toInt(), byRow.transactionCount);
    }
}
