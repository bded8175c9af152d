/*
 * Runs the X-Reading service against the fixture's database and checks both what it returns and
 * what it leaves in the tables. The tests store sales, corrections, reprints and shifts through
 * the fixture's helpers, call generate, then read the outcome back through the history, the
 * reading repository or plain SQL. The fixture's clock starts at 08:00 on 2026-03-02 and the day
 * being summed runs from midnight to that instant. A reading is a snapshot: it takes a number and
 * writes audit rows, but leaves shifts open and sales unlocked.
 */
#include "services/x_reading_service.h"

#include <gtest/gtest.h>

#include "services/reading_fixture.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"

using namespace qpos;

namespace {

class XReadingTest : public ::testing::Test, public test::ReadingFixture {
protected:
    static QString errorOf(const std::function<void()>& fn) { return test::errorOf(fn); }
    int rows(const char* table) { return test::countRows(db, QString::fromLatin1(table)); }
};

TEST_F(XReadingTest, NumbersPerYearAndStoresADayWithoutSales) {
    const XReading first = x.generate(QStringLiteral("u-owner"), QStringLiteral("Olive Owner"));
    EXPECT_EQ(first.xReadingNumber, QStringLiteral("XR-2026-000001"));
    EXPECT_EQ(first.businessDate, QStringLiteral("2026-03-02"));
    EXPECT_EQ(first.generatedAt, QStringLiteral("2026-03-02T08:00:00.000"));
    EXPECT_EQ(first.invoiceCount, 0);
    EXPECT_EQ(first.beginningInvoice, QString());
    EXPECT_EQ(first.netSales, 0.0);
    // Without sales the average is 0 and not the NaN that 0.0 / 0 would give.
    EXPECT_EQ(first.averageSale, 0.0);
    EXPECT_EQ(first.branchCode, QStringLiteral("MAIN"));  // the profile has no branch code
    EXPECT_EQ(first.terminalId, device);
    EXPECT_EQ(first.terminalName, QStringLiteral("Front Counter"));
    EXPECT_EQ(first.address, QStringLiteral("Quezon City"));
    // Compares the whole struct, so a field that is lost or changed on its way through the table
    // fails here.
    EXPECT_EQ(x.getHistory().value(0), first);

    EXPECT_EQ(x.generate(QStringLiteral("u-mgr"), QStringLiteral("Mae")).xReadingNumber,
              QStringLiteral("XR-2026-000002"));
    // One second into 2027 is enough to start a new sequence at 1.
    clock = QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1));
    EXPECT_EQ(x.generate(QStringLiteral("u-owner"), QStringLiteral("Olive")).xReadingNumber,
              QStringLiteral("XR-2027-000001"));
    // The new year has its own row; the one for 2026 keeps its count of 2.
    EXPECT_EQ(db.rawQuery(QStringLiteral("SELECT current_number FROM x_reading_sequences WHERE year = 2026"))
                  .value(0)
                  .value(QStringLiteral("current_number"))
                  .toInt(),
              2);

    const auto audit = readings.auditRows(ReadingRepository::Kind::x, first.id);
    ASSERT_EQ(audit.size(), 1);
    EXPECT_EQ(audit.first().value(QStringLiteral("details")).toString(),
              QStringLiteral("0 completed transactions; no sales or shift state changed."));
    // A generation is logged twice: in the readings' own audit table above and in the general
    // audit_logs.
    const auto trail =
        db.rawQuery(QStringLiteral("SELECT * FROM audit_logs WHERE action = 'X_READING_GENERATED' "
                                   "AND reference_number = 'XR-2026-000001'"));
    ASSERT_EQ(trail.size(), 1);
    EXPECT_EQ(trail.first().value(QStringLiteral("module")).toString(), QStringLiteral("compliance"));
    EXPECT_EQ(trail.first().value(QStringLiteral("user_id")).toString(), QStringLiteral("u-owner"));
}

// The cases share one database and run in order, and each setUp works on top of the ones before
// it. Moving a case can therefore change which gate answers first.
TEST_F(XReadingTest, GatesRefuseAndStoreNothing) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        QString user;
        const char* message;
    };
    const QString noPermission = QString::fromLatin1(XReadingService::kNoPermission);
    const QString disabled = QString::fromLatin1(XReadingService::kDisabled);
    const Case cases[] = {
        {"unknown user", [] {}, QStringLiteral("u-nobody"), XReadingService::kNoPermission},
        {"cashier without the right", [] {}, QStringLiteral("u-ana"), XReadingService::kNoPermission},
        {"mode disabled", [this] { setSwitch("x_reading_mode", "disabled"); }, QStringLiteral("u-owner"),
         XReadingService::kDisabled},
        {"feature off",
         [this] {
             // Lifts the block of the previous case, so the feature flag alone is left to refuse.
             setSwitch("x_reading_mode", "optional");
             setSwitch("features_json", R"({"x_reading":false,"z_reading":true,"reprint_tracking":true})");
         },
         QStringLiteral("u-owner"), XReadingService::kDisabled},
        {"no active series",
         [this] {
             setSwitch("features_json", R"({"x_reading":true})");
             db.execute(QStringLiteral("UPDATE invoice_series SET status = 'inactive'"));
         },
         QStringLiteral("u-owner"), reading_support::kNoActiveSeries},
    };
    for (const Case& c : cases) {
        c.setUp();
        EXPECT_EQ(errorOf([&] { x.generate(c.user, QStringLiteral("Someone")); }), QString::fromLatin1(c.message))
            << c.name;
        EXPECT_EQ(rows("x_readings"), 0) << c.name;
        // An empty sequence table shows that a refused call doesn't even use up a number.
        EXPECT_EQ(rows("x_reading_sequences"), 0) << c.name;
    }
}

TEST_F(XReadingTest, SumsTodaysCompletedSalesGroupedByPayment) {
    struct Payment {
        const char* method;
        double total;
    };
    // One sale per method; the amounts are powers of two, so each group's sum names its members.
    const Payment payments[] = {{"Cash", 1},
                                {" CASH ", 2},
                                {"Card", 4},
                                {"GCash", 8},
                                {"maya", 16},
                                {"Bank Transfer", 32},
                                {"BDO BANK deposit", 64},
                                {"Utang / Credit", 128},
                                {"", 256},
                                {"Cash and card", 512}};
    int n = 0;
    // Each total is split as a price that includes the tax: 512 becomes about 457.14 vatable and
    // 54.86 VAT.
    for (const Payment& p : payments)
        sale(QStringLiteral("s%1").arg(++n), p.total, QString::fromLatin1(p.method), {}, QStringLiteral("completed"),
             p.total / 1.12, p.total - p.total / 1.12);
    // The day starts at midnight inclusive: this sale counts, while the next one, a millisecond
    // older, belongs to yesterday.
    sale(QStringLiteral("midnight"), 1000, QStringLiteral("Cash"), QStringLiteral("2026-03-02T00:00:00.000"));
    sale(QStringLiteral("yesterday"), 5000, QStringLiteral("Cash"), QStringLiteral("2026-03-01T23:59:59.999"));
    sale(QStringLiteral("cancelled"), 7000, QStringLiteral("Cash"), {}, QStringLiteral("cancelled"));
    // One millisecond after the clock's 08:00, so the reading must stop at its own moment and not
    // at the end of the day.
    sale(QStringLiteral("later"), 9000, QStringLiteral("Cash"), QStringLiteral("2026-03-02T08:00:00.001"));
    item(QStringLiteral("s1"), 2.5);
    item(QStringLiteral("s1"), 1);
    // Items of a cancelled sale stay out: the count is 2.5 + 1 = 3.5, not 43.5.
    item(QStringLiteral("cancelled"), 40);

    const XReading r = x.generate(QStringLiteral("u-owner"), QStringLiteral("Olive"));
    EXPECT_EQ(r.transactionCount, 11);
    EXPECT_EQ(r.invoiceCount, 11);
    // The method is compared without regard to case or surrounding spaces, so " CASH " joins
    // "Cash": 1 + 2 + 1000 = 1003.
    EXPECT_EQ(r.cashTotal, 1 + 2 + 1000);
    EXPECT_EQ(r.cardTotal, 4);
    EXPECT_EQ(r.gcashTotal, 8);
    EXPECT_EQ(r.mayaTotal, 16);
    // For banks a part of the name is enough, as in "BDO BANK deposit".
    EXPECT_EQ(r.bankTotal, 32 + 64);
    // Cash and card need the whole name, so "Cash and card" lands here with the credit sale and
    // the one without a method: 128 + 256 + 512 = 896.
    EXPECT_EQ(r.otherTotal, 128 + 256 + 512);
    EXPECT_EQ(r.netSales, 2023);
    EXPECT_EQ(r.grossSales, 2023);
    EXPECT_EQ(r.largestSale, 1000);
    EXPECT_EQ(r.smallestSale, 1);
    EXPECT_DOUBLE_EQ(r.averageSale, roundMoney(2023.0 / 11));
    EXPECT_DOUBLE_EQ(r.itemCount, 3.5);
    // The midnight sale was given no VAT split, so only the ten payments, 1023 in all, count here.
    // The expected value rounds each sum once, not sale by sale.
    EXPECT_DOUBLE_EQ(r.vatableSales + r.vatAmount, roundMoney(1023.0 / 1.12) + roundMoney(1023 - 1023.0 / 1.12));
    EXPECT_EQ(r.beginningInvoice, QStringLiteral("SI-midnight"));
    // The ten payments have the same time, so the text order decides which is last, and there "s9"
    // comes after "s10".
    EXPECT_EQ(r.endingInvoice, QStringLiteral("SI-s9"));
}

TEST_F(XReadingTest, CountsCorrectionsByTheirOwnTimesAndReprintsFromTheReprintRecords) {
    // Sold in February but voided today, so its 250 belongs to today's voids.
    sale(QStringLiteral("old"), 250, QStringLiteral("Cash"), QStringLiteral("2026-02-27T10:00:00.000"), "voided");
    voidRow(QStringLiteral("old"), QStringLiteral("2026-03-02T07:00:00.000"));
    sale(QStringLiteral("old2"), 300, QStringLiteral("Cash"), QStringLiteral("2026-03-02T01:00:00.000"), "voided");
    voidRow(QStringLiteral("old2"), QStringLiteral("2026-03-01T23:00:00.000"));  // voided before today
    // Refunds go by their own time as well: the 40.25 of today counts and the 10 of yesterday
    // doesn't, though both are for the same old sale.
    refundRow(QStringLiteral("r1"), QStringLiteral("old"), 40.25, QStringLiteral("2026-03-02T07:30:00.000"));
    refundRow(QStringLiteral("r2"), QStringLiteral("old"), 10, QStringLiteral("2026-03-01T07:30:00.000"));
    // Of the four records two count: p3 is a reprint of a reading, not of a receipt or invoice,
    // and p4 is from yesterday.
    reprintRow(QStringLiteral("p1"), QStringLiteral("receipt"), QStringLiteral("2026-03-02T06:00:00.000"));
    reprintRow(QStringLiteral("p2"), QStringLiteral("invoice"), QStringLiteral("2026-03-02T06:30:00.000"));
    reprintRow(QStringLiteral("p3"), QStringLiteral("x_reading"), QStringLiteral("2026-03-02T06:40:00.000"));
    reprintRow(QStringLiteral("p4"), QStringLiteral("receipt"), QStringLiteral("2026-03-01T06:40:00.000"));
    // A sale typed "reprint" is no reprint record.
    sale(QStringLiteral("typed"), 10);
    db.execute(QStringLiteral("UPDATE transactions SET invoice_type = 'reprint' WHERE id = 'typed'"));

    const XReading r = x.generate(QStringLiteral("u-owner"), QStringLiteral("Olive"));
    EXPECT_EQ(r.voidCount, 1);
    EXPECT_EQ(r.voidTotal, 250);
    EXPECT_EQ(r.refundCount, 1);
    EXPECT_EQ(r.refundTotal, 40.25);
    EXPECT_EQ(r.invoiceReprintCount, 2);
    // Only the sale 'typed' is left: 'old2' is dated today but voided, and 'old' is neither
    // today's nor completed.
    EXPECT_EQ(r.transactionCount, 1);
}

TEST_F(XReadingTest, ShiftFiguresComeFromTheUsersOpenShiftOnly) {
    const CashierShift shift = openShiftFor(QStringLiteral("u-mgr"), 500);
    advance(10);
    saleCashier = QStringLiteral("u-mgr");
    sale(QStringLiteral("a"), 120, QStringLiteral("Cash"));
    sale(QStringLiteral("b"), 80, QStringLiteral("GCash"));
    repo.addCashMovement(QStringLiteral("u-mgr"), QStringLiteral("float"), QStringLiteral("cash_in"), 50);
    drawer.recordEvent(QStringLiteral("no_sale_open"), QStringLiteral("success"), QStringLiteral("change"), {},
                       QStringLiteral("u-mgr"));

    const XReading mine = x.generate(QStringLiteral("u-mgr"), QStringLiteral("Mae"));
    EXPECT_EQ(mine.openingCash, 500);
    EXPECT_EQ(mine.cashIn, 50);
    // Opening 500 plus cash sales 120 plus cash in 50; the 80 paid by GCash never reaches the
    // drawer.
    EXPECT_EQ(mine.expectedCash, 670);
    EXPECT_EQ(mine.shiftSales, 200);
    EXPECT_EQ(mine.shiftTransactions, 2);
    EXPECT_EQ(mine.shiftStartedAt, shift.openedAt);

    // The owner has no open shift, so the shift fields come back as zero or empty, while the day's
    // figures still cover the manager's sales.
    const XReading other = x.generate(QStringLiteral("u-owner"), QStringLiteral("Olive"));
    EXPECT_EQ(other.openingCash, 0);
    EXPECT_EQ(other.shiftSales, 0);
    EXPECT_EQ(other.shiftStartedAt, QString());
    EXPECT_EQ(other.noSaleDrawerOpenCount, 1);  // every shift's drawer events of today
    EXPECT_EQ(other.netSales, 200);
    EXPECT_EQ(shiftRow(shift.id).value(QStringLiteral("status")).toString(), QStringLiteral("open"));
    EXPECT_EQ(saleRow(QStringLiteral("a")).value(QStringLiteral("is_locked")).toInt(), 0);
}

TEST_F(XReadingTest, AFailureAtAnyStepLeavesNothingAndGivesTheNumberBack) {
    // failAt names the step at which the run is made to throw. The three rounds use one database,
    // so rows left by an earlier round would also show up in the next.
    for (const char* step : {"insert", "reading_audit", "audit_trail"}) {
        failAt = step;
        EXPECT_THROW(x.generate(QStringLiteral("u-owner"), QStringLiteral("Olive")), std::runtime_error) << step;
        EXPECT_EQ(rows("x_readings"), 0) << step;
        EXPECT_EQ(rows("x_reading_audit_logs"), 0) << step;
        EXPECT_EQ(test::countRows(db, QStringLiteral("audit_logs"), QStringLiteral("action = 'X_READING_GENERATED'")),
                  0)
            << step;
    }
    failAt.clear();
    // Still number 1 after three failed runs, so raising the sequence is undone together with the
    // rows it numbers.
    EXPECT_EQ(x.generate(QStringLiteral("u-owner"), QStringLiteral("Olive")).xReadingNumber,
              QStringLiteral("XR-2026-000001"));
}

TEST_F(XReadingTest, ReprintRaisesTheCountAndAnExportDoesNot) {
    const XReading r = x.generate(QStringLiteral("u-owner"), QStringLiteral("Olive"));
    x.recordOutput(QStringLiteral("export_pdf"), r, QStringLiteral("u-owner"), QStringLiteral("Olive"));
    x.recordOutput(QStringLiteral("export_csv"), r, QStringLiteral("u-owner"), QStringLiteral("Olive"));
    // Reads the row again, since r is a copy from the moment of generation and doesn't follow
    // later changes.
    EXPECT_EQ(readings.findX(r.id)->reprintCount, 0);
    advance(5);
    x.recordOutput(QStringLiteral("reprint"), r, QStringLiteral("u-mgr"), QStringLiteral("Mae"));
    const XReading after = *readings.findX(r.id);
    EXPECT_EQ(after.reprintCount, 1);
    EXPECT_EQ(after.lastReprintedBy, QStringLiteral("Mae"));
    EXPECT_EQ(after.lastReprintedAt, QStringLiteral("2026-03-02T08:05:00.000"));
    QStringList actions;
    for (const auto& row : readings.auditRows(ReadingRepository::Kind::x, r.id))
        actions << row.value(QStringLiteral("action")).toString();
    // One row for each event, in the order it happened, the generation itself included.
    EXPECT_EQ(actions, (QStringList{"generated", "export_pdf", "export_csv", "reprint"}));
    EXPECT_EQ(test::countRows(db, QStringLiteral("audit_logs"), QStringLiteral("action = 'X_READING_OUTPUT'")), 2);
    EXPECT_EQ(test::countRows(db, QStringLiteral("audit_logs"), QStringLiteral("action = 'X_READING_REPRINTED'")), 1);

    setSwitch("reprint_mode", "disabled");
    EXPECT_EQ(
        errorOf([&] { x.recordOutput(QStringLiteral("reprint"), r, QStringLiteral("u-mgr"), QStringLiteral("Mae")); }),
        QString::fromLatin1(reading_support::kReprintDisabled));
    EXPECT_EQ(readings.findX(r.id)->reprintCount, 1);
    x.recordOutput(QStringLiteral("export_pdf"), r, QStringLiteral("u-mgr"),
                   QStringLiteral("Mae"));  // exports still allowed
}

TEST_F(XReadingTest, HistorySearchesAndBoundsByGenerationTime) {
    x.generate(QStringLiteral("u-owner"), QStringLiteral("Olive"));
    advance(60);
    x.generate(QStringLiteral("u-mgr"), QStringLiteral("Mae Manager"));
    advance(60);
    x.generate(QStringLiteral("u-owner"), QStringLiteral("Olive"));
    QStringList numbers;
    for (const auto& r : x.getHistory()) numbers << r.xReadingNumber;
    EXPECT_EQ(numbers, (QStringList{"XR-2026-000003", "XR-2026-000002", "XR-2026-000001"}));
    // The search text is trimmed and compared without regard to case, here against the name of the
    // person who generated the reading.
    EXPECT_EQ(x.getHistory(std::nullopt, QStringLiteral(" manager ")).size(), 1);
    EXPECT_EQ(x.getHistory(std::nullopt, QStringLiteral("000001")).size(), 1);
    // Also matches the terminal name "Front Counter", which the three readings share.
    EXPECT_EQ(x.getHistory(std::nullopt, QStringLiteral("Front")).size(), 3);
    // The readings stand at 08:00, 09:00 and 10:00, so only the second lies in this range, and it
    // shows that the lower bound is inclusive.
    EXPECT_EQ(
        x.getHistory(QDateTime(QDate(2026, 3, 2), QTime(9, 0)), {}, QDateTime(QDate(2026, 3, 2), QTime(9, 30))).size(),
        1);
}

TEST_F(XReadingTest, ADatabaseThatIsNotOpenIsReportedAsSuch) {
    AppDatabase closed(fresh.appData().path() + QStringLiteral("/never-opened.db"));
    ReadingRepository closedReadings(closed);
    ReadingServiceDependencies d = deps();
    ReadingServiceDependencies over{closed, closedReadings, repo, audit};
    // The permission and configuration lookups come from the working fixture, so neither of those
    // gates is the one that answers.
    over.knownUserCan = d.knownUserCan;
    over.configuration = d.configuration;
    XReadingService service(over);
    ZReadingService zService(over);
    EXPECT_EQ(errorOf([&] { service.generate(QStringLiteral("u-owner"), QStringLiteral("Olive")); }),
              QStringLiteral("Database has not been initialized"));
    EXPECT_EQ(errorOf([&] { zService.getHistory(); }), QStringLiteral("Database has not been initialized"));
}

}  // namespace
