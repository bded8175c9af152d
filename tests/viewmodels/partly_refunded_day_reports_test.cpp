/*
 * Rings up one day with a void, a full refund and a partial refund, then compares every view of
 * that day with its X-Reading. The fixture builds the day in its constructor, and xReading() and
 * report() read the same database by the same clock, so any difference comes from how a view
 * counts and not from its data. The first test checks the X-Reading against amounts worked out by
 * hand before using it as the yardstick for the report pack; the second holds the sales history,
 * category cards and dashboard to it.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "repositories/dashboard_repository.h"
#include "repositories/reading_repository.h"
#include "services/compliance_report_service.h"
#include "services/documents/compliance_report_renderer.h"
#include "services/x_reading_service.h"
#include "utils/app_formatters.h"
#include "utils/number_text.h"
#include "viewmodels/checkout_fixture.h"
#include "viewmodels/report_pack_rules.h"
#include "viewmodels/sales_viewmodel.h"

using namespace qpos;
using T = ComplianceReportType;

namespace {

// A VAT-registered mini mart's day at one counter: five sales of 133.75,
// 133.00, 256.25, 56.25 and 38.00; the first voided, the second refunded in
// full, the third partly refunded (75.00 back, 181.25 kept). What the day
// sold is 94.25 + 181.25 = 275.50 in three sales of twelve items.
struct PartlyRefundedDay : test::CheckoutFixture {
    // The tax settings are saved before anything is sold, so all five sales are made under 12 %
    // VAT. The products must exist before sell() looks them up, and the corrections need the sales
    // they correct.
    PartlyRefundedDay() {
        settings.saveSettings(settings.getSettings().copyWith(
            {.taxRate = 0.12, .taxMode = QStringLiteral("vat_registered")}));
        pos->initialize();
        openShift();
        goods("day-rice", "Rice 1kg", "Rice & Grains", 53.50);
        goods("day-soap", "Bath Soap", "Toiletries", 26.75);
        goods("day-sugar", "Brown Sugar", "Baking", 19.00);
        goods("day-noodles", "Instant Noodles", "Noodles", 18.75);
        goods("day-oil", "Cooking Oil", "Baking", 39.50);
        // 2 x 53.50 + 26.75. Soap is sold in this sale only, so voiding it must remove the whole
        // Toiletries category from the day.
        voided = sell({{"day-rice", 2}, {"day-soap", 1}});                      // 133.75
        refunded = sell({{"day-sugar", 7}});                                     // 133.00
        // 3 x 53.50 + 3 x 18.75 + 39.50, seven items in three categories; the later refund of
        // 75.00 therefore has to be shared among categories.
        partly = sell({{"day-rice", 3}, {"day-noodles", 3}, {"day-oil", 1}});  // 256.25
        sell({{"day-noodles", 3}});                                              // 56.25
        sell({{"day-sugar", 2}});                                                // 38.00
        // The corrections come after the last sale, and the clock moves on after each, so no two
        // of them carry the same time.
        corrections->voidSale(bundle(voided), {}, "Wrong Item", kCashier, "Carla");
        clock.advance(std::chrono::minutes(3));
        corrections->refundSale(bundle(refunded), {}, "Damaged Product", "Cash", 133.00, kCashier, "Carla");
        clock.advance(std::chrono::minutes(3));
        // 256.25 - 75.00 leaves 181.25. No goods are named, so the seven items of this sale stay
        // sold: 7 + 3 + 2 makes the day's twelve.
        corrections->refundSale(bundle(partly), {}, "Customer Complaint", "Cash", 75.00, kCashier, "Carla");
        clock.advance(std::chrono::minutes(3));
    }

    // A stock of 100 is far above what the day takes of any product (nine of the sugar, the most),
    // so no sale can fail for want of stock.
    void goods(const char* id, const char* name, const char* category, double price) {
        Product p{.id = QString::fromLatin1(id), .name = QString::fromLatin1(name), .sellingPrice = price,
                  .stockQty = 100};
        p.categoryName = QString::fromUtf8(category);
        insertProduct(p);
    }
    // Sells the lines for cash and returns the id by which the constructor finds the sale again.
    // The 1000 tendered covers the dearest sale, 256.25, and differs from every total, so a report
    // that counted cash received instead of cash kept would show it. Five minutes pass before each
    // checkout, which keeps the sales apart in time.
    QString sell(const QList<std::pair<const char*, double>>& lines) {
        pos->initialize();
        for (const auto& [id, qty] : lines)
            pos->addToCartWithQuantity(repo->getProductById(QString::fromLatin1(id)).value(), qty);
        clock.advance(std::chrono::minutes(5));
        return checkoutCash(1000);
    }

    // Generates the reading as an owner with every permission granted, so that only the figures
    // are under test. It also leaves a record behind: the X-Reading history report later expects
    // exactly one row, so a test that counts that history must call this once.
    XReading xReading() {
        ReadingServiceDependencies d{db(), readings, shifts, trail};
        d.knownUserCan = [](const QString&, const QString&) -> std::optional<bool> { return true; };
        d.userRole = [](const QString&) { return QStringLiteral("owner"); };
        d.deviceId = [] { return QStringLiteral("device-1"); };
        d.deviceName = [] { return QStringLiteral("Front Counter"); };
        d.configuration = [this] { return stored.getConfiguration(); };
        d.clock = &clock;
        XReadingService x(d);
        return x.generate(QStringLiteral("u-owner"), QStringLiteral("Olive"), {});
    }

    // Runs one report over the whole calendar day of the fixture's clock, from midnight to its
    // last millisecond. Since the clock moves with each sale and correction, the day must not pass
    // midnight while it is being built.
    ComplianceReportResult report(T type, bool streamed = false) {
        ComplianceReportFilter day;
        day.from = QDateTime(clock.nowDateTime().date(), QTime(0, 0));
        day.to = QDateTime(clock.nowDateTime().date(), QTime(23, 59, 59, 999));
        // A blank cashier filter narrows nothing, yet the sales stream past
        // instead of being summed by the database: both ways count alike.
        if (streamed) day.search = QStringLiteral(" ");
        // The cashier's name is "Carla"; the filter must find her sales in lower case too, or the
        // streamed figures would fall short.
        if (streamed) day.cashier = QStringLiteral("carla");
        return ComplianceReportService(db(), &clock).generate(type, day);
    }

    // Both are built on db() from the base class, which is complete before these members and
    // before the constructor body that sells through it.
    ReadingRepository readings{db()};
    ComplianceConfigurationService stored{db(), trail};  // the shop's own switches
    QString voided, refunded, partly;
};

double cellOf(const ComplianceReportResult& r, qsizetype row, const char* column) {
    const QVariant v = r.value(row, QString::fromUtf8(column));
    EXPECT_TRUE(v.isValid()) << column;
    return v.toDouble();
}

// The sum of binary amounts can be off in its last digits, so callers round it where cells hold
// fractions of a peso. A report without rows gives 0.
double columnSum(const ComplianceReportResult& r, const char* column) {
    double sum = 0;
    for (qsizetype row = 0; row < r.rowCount(); ++row) sum += cellOf(r, row, column);
    return sum;
}

}  // namespace

// Every report of the pack over that day against its X-Reading: the partly
// refunded sale counts at the 181.25 that remain, its 75.00 refund among the
// refunds, its goods whole; every money figure is written as money.
TEST(PartlyRefundedDayReports, EveryReportOfThePackAgreesWithTheXReading) {
    PartlyRefundedDay day;
    const XReading x = day.xReading();
    // Everything below compares with x, so x itself is held to hand-worked figures first and a
    // mismatch ends the test. Refunds are 133.00 + 75.00 = 208.00; the voided 133.75 is kept apart
    // from them.
    ASSERT_DOUBLE_EQ(x.netSales, 275.50);
    ASSERT_DOUBLE_EQ(x.refundTotal, 208.00);
    ASSERT_DOUBLE_EQ(x.voidTotal, 133.75);
    ASSERT_EQ(x.transactionCount, 3);
    ASSERT_DOUBLE_EQ(x.itemCount, 12);
    // With no VAT in the reading, the VAT comparisons below would pass by matching 0 with 0.
    ASSERT_GT(x.vatAmount, 0);

    // Both ways of counting must give the same figures; the trace says which one failed.
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "summed by the database");
        const auto daily = day.report(T::dailySales, streamed);
        ASSERT_EQ(daily.rowCount(), 1);
        EXPECT_DOUBLE_EQ(cellOf(daily, 0, "Gross Sales"), x.grossSales);
        EXPECT_DOUBLE_EQ(cellOf(daily, 0, "Net Sales"), x.netSales);
        EXPECT_EQ(daily.value(0, "Transactions").toLongLong(), x.transactionCount);
        EXPECT_DOUBLE_EQ(cellOf(daily, 0, "Items"), x.itemCount);
        EXPECT_DOUBLE_EQ(cellOf(daily, 0, "Discount"), x.discountTotal);
        EXPECT_DOUBLE_EQ(cellOf(daily, 0, "VAT"), x.vatAmount);
        EXPECT_DOUBLE_EQ(cellOf(daily, 0, "Void Total"), x.voidTotal);
        EXPECT_DOUBLE_EQ(cellOf(daily, 0, "Refund Total"), x.refundTotal);
        // The money kept, after 75.00 went back and without the change given, not the 1000
        // tendered for each sale.
        EXPECT_EQ(daily.value(0, "Payment Breakdown").toString(), "Cash: 275.50");

        const auto monthly = day.report(T::monthlySales, streamed);
        ASSERT_EQ(monthly.rowCount(), 1);
        EXPECT_DOUBLE_EQ(cellOf(monthly, 0, "Gross Sales"), x.grossSales);
        EXPECT_DOUBLE_EQ(cellOf(monthly, 0, "Net Sales"), x.netSales);
        EXPECT_DOUBLE_EQ(cellOf(monthly, 0, "VAT"), x.vatAmount);
        EXPECT_DOUBLE_EQ(cellOf(monthly, 0, "Discounts"), x.discountTotal);
        EXPECT_DOUBLE_EQ(cellOf(monthly, 0, "Voids"), x.voidTotal);
        EXPECT_DOUBLE_EQ(cellOf(monthly, 0, "Refunds"), x.refundTotal);
        // The filter covers a single day, so the average is that day's net sales.
        EXPECT_DOUBLE_EQ(cellOf(monthly, 0, "Average Daily Sales"), x.netSales);

        // One cashier, one terminal and one payment method took the whole day, so each grouping
        // has a single row that must equal the day's totals. Voids and refunds are counts here,
        // not amounts.
        for (const T grouped : {T::cashierSales, T::terminalSales, T::paymentMethods}) {
            SCOPED_TRACE(complianceReportName(grouped).toStdString());
            const auto r = day.report(grouped, streamed);
            ASSERT_EQ(r.rowCount(), 1);
            EXPECT_DOUBLE_EQ(cellOf(r, 0, "Sales"), x.netSales);
            EXPECT_EQ(r.value(0, "Transactions").toLongLong(), x.transactionCount);
            EXPECT_DOUBLE_EQ(cellOf(r, 0, "Discounts"), x.discountTotal);
            EXPECT_EQ(r.value(0, "Voids").toLongLong(), x.voidCount);
            EXPECT_EQ(r.value(0, "Refunds").toLongLong(), x.refundCount);
        }

        const auto products = day.report(T::productSales, streamed);
        // The refund belongs to a sale and not to a product, so the product amounts agree with the
        // net sales only if the 75.00 is taken off them as well, while the quantities stay whole.
        EXPECT_DOUBLE_EQ(roundMoney(columnSum(products, "Sales Amount")), x.netSales);
        EXPECT_DOUBLE_EQ(columnSum(products, "Quantity Sold"), x.itemCount);
    }

    const auto vat = day.report(T::vatSales);
    ASSERT_EQ(vat.rowCount(), 1);
    EXPECT_DOUBLE_EQ(cellOf(vat, 0, "VATable Sales"), x.vatableSales);
    EXPECT_DOUBLE_EQ(cellOf(vat, 0, "VAT Amount"), x.vatAmount);
    EXPECT_DOUBLE_EQ(cellOf(vat, 0, "VAT Exempt Sales"), x.vatExemptSales);
    EXPECT_DOUBLE_EQ(cellOf(vat, 0, "Zero Rated Sales"), x.zeroRatedSales);
    EXPECT_DOUBLE_EQ(cellOf(vat, 0, "Non-VAT Sales"), x.nonVatSales);
    const auto discounts = day.report(T::discount);
    double discounted = 0;
    // The amount may stand in any of the columns, so the first row is added across; cells holding
    // plain text count as 0.
    for (const QString& column : discounts.columns) discounted += discounts.value(0, column).toDouble();
    EXPECT_DOUBLE_EQ(discounted, x.discountTotal);

    EXPECT_EQ(day.report(T::voids).rowCount(), x.voidCount);
    const auto refunds = day.report(T::refunds);
    EXPECT_EQ(refunds.rowCount(), x.refundCount);
    EXPECT_DOUBLE_EQ(columnSum(refunds, "refund_amount"), x.refundTotal);
    // The register lists all five sales, the voided and refunded ones included, unlike the three
    // that count as transactions.
    EXPECT_EQ(day.report(T::invoiceRegister).rowCount(), 5);
    const auto xHistory = day.report(T::xReadingHistory);
    ASSERT_EQ(xHistory.rowCount(), 1);
    EXPECT_DOUBLE_EQ(cellOf(xHistory, 0, "net_sales"), x.netSales);

    // Every money figure of every report, on screen and in every file, is
    // written with two decimals: 10.10, never 10.098214285714295 or 133.0.
    const QRegularExpression money(QStringLiteral("^-?\\d+\\.\\d\\d$"));
    for (const T type : allComplianceReportTypes()) {
        SCOPED_TRACE(complianceReportName(type).toStdString());
        const auto r = day.report(type);
        // One flag for each column, in column order, so the same index serves both lists.
        const QList<bool> isMoney = complianceMoneyColumns(r);
        for (qsizetype row = 0; row < r.rowCount(); ++row)
            for (qsizetype c = 0; c < r.columns.size(); ++c) {
                const QVariant v = r.cell(row, c);
                // Only numbers in money columns are checked; text and empty cells have no decimals
                // to get wrong.
                if (!isMoney.at(c) || !(v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong ||
                                        v.typeId() == QMetaType::Int))
                    continue;
                EXPECT_TRUE(money.match(report_pack::cellText(r.columns.at(c), v, true)).hasMatch())
                    << r.columns.at(c).toStdString() << " " << report_pack::cellText(r.columns.at(c), v, true).toStdString();
            }
    }
    // The commas on both sides pin whole cells and their order: net sales, transactions, items,
    // then voids beside refunds. Without them 275.50 would also be found inside 1275.50.
    const QString csv = QString::fromUtf8(compliance_report_renderer::buildCsv(day.report(T::dailySales)));
    EXPECT_TRUE(csv.contains(QStringLiteral(",275.50,3,12.0,")) && csv.contains(QStringLiteral(",133.75,208.00,")))
        << csv.toStdString();
    EXPECT_TRUE(csv.contains(QLatin1Char(',') + fixedText(x.vatAmount, 2) + QLatin1Char(','))) << csv.toStdString();
}

// The sales history, its category cards, the dashboard and the report pack's
// Sales card over that day: the partly refunded sale at what remains, its
// goods whole (an amount refunded returns no goods), and the categories
// adding up to the day's total to the centavo.
TEST(PartlyRefundedDayReports, TheHistoryCategoriesAndDashboardCountTheDayAsTheXReading) {
    PartlyRefundedDay day;
    const XReading x = day.xReading();

    SalesViewModel history(day.salesTables, &day.clock);
    history.loadTransactions();
    EXPECT_DOUBLE_EQ(roundMoney(history.totalSales()), x.netSales);

    const auto cards = history.categorySummaries();
    ASSERT_EQ(cards.size(), 3);  // rice, noodles and baking; the soap was voided
    // Whole centavos are added as integers, so the comparison is exact. Sharing 75.00 by value
    // gives fractions: rice is 160.50 of 256.25, which is 46.976 of the refund. Cards rounded one
    // by one could miss the day's total by a centavo.
    qint64 netCentavos = 0;
    double items = 0;
    for (const auto& card : cards) {
        SCOPED_TRACE(card.categoryName.toStdString());
        // Whole centavos and whole items on every card.
        EXPECT_DOUBLE_EQ(card.netSales, roundMoney(card.netSales));
        EXPECT_DOUBLE_EQ(card.quantitySold, std::round(card.quantitySold));
        netCentavos += std::llround(card.netSales * 100);
        items += card.quantitySold;
    }
    EXPECT_EQ(netCentavos, std::llround(x.netSales * 100));
    // Rice 3, noodles 3 + 3, and baking 1 oil + 2 sugar make the twelve.
    EXPECT_DOUBLE_EQ(items, x.itemCount);

    const DashboardMetrics today = DashboardRepository(day.db(), &day.clock).getMetrics(QStringLiteral("Today"));
    // The dashboard's raw sum may differ by less than half a centavo; the text shown for it on the
    // next line must match exactly.
    EXPECT_NEAR(today.totalSales, x.netSales, 0.005);
    EXPECT_EQ(report_pack::summaryMetrics(today).first().value, AppFormatters::currency(x.netSales));
}
