/*
 * Checks the report pack's text, paging, chart and card rules as direct function calls, then
 * drives the view model built on them. The view model asks a runner for a report and is answered
 * through callbacks. HeldRunner queues those requests, so a test decides when and in which order
 * the answers land. The filter is taken when a load starts, while the pager, page model and export
 * work from the last accepted result. One test uses the threaded runner instead, whose answer
 * needs a running event loop to arrive.
 */
#include <gtest/gtest.h>

#include "services/report_fixture.h"
#include "support/event_loop.h"
#include "viewmodels/report_pack_rules.h"
#include "viewmodels/report_pack_viewmodel.h"

using namespace qpos;
using namespace qpos::report_pack;
using T = ComplianceReportType;

// The shape of the value matters as much as the column. A JSON object becomes one line per key in
// sorted order, so void before refund in the input comes out as Refund, then Void. A nested object
// of switches names the true ones: a_b is shown, c is left out. An array gives its size, and text
// that does not parse is shown as it stands. A whole double keeps one decimal, 1500.0, where a
// 64-bit integer has none.
TEST(ReportPackRules, CellTexts) {
    struct Case {
        const char* column;
        QVariant value;
        const char* shown;
    } cases[] = {
        {"Transactions", QVariant::fromValue<qint64>(1200), "1200"},
        {"Status", "completed", "Completed"},
        {"action", "VOID_TRANSACTION", "Void Transaction"},
        {"Balance Status", "not-due", "Not Due"},
        {"module", "VAT PWD id", "VAT PWD Id"},
        {"after_value", "{\"void\":true,\"refund\":false}", "Refund: No\nVoid: Yes"},
        {"Notes", "[1,2,3]", "3 item(s)"},
        {"before_value", "{}", "No recorded values"},
        {"before_value", "not json", "not json"},
        {"after_value", "{\"flags\":{\"a_b\":true,\"c\":false},\"n\":2.5}", "Flags: A B\nN: 2.5"},
        {"Amount", 1500.0, "1500.0"},
        {"Amount", 12.5, "12.5"},
        {"Name", "  padded  ", "padded"},
        {"Name", QVariant(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cellText(c.column, c.value), c.shown) << c.column;
}

TEST(ReportPackRules, CompactNumbersPagerAndFileNames) {
    // 1260000 is 1.26 million, rounded to one decimal. Below a thousand there is no suffix: a
    // whole number stays whole and a fraction gets two decimals.
    EXPECT_EQ(compactNumber(1260000), "1.3M");
    EXPECT_EQ(compactNumber(1500), "1.5K");
    EXPECT_EQ(compactNumber(12), "12");
    EXPECT_EQ(compactNumber(12.5), "12.50");
    // The page index is zero-based and shown plus one. The page count rounds up, so 26 records at
    // 25 a page take 2 pages, but no records give 0 pages rather than 1, which matters to code
    // that derives a last page index from it.
    EXPECT_EQ(pagerText(0, 26, 25), "Page 1 of 2 | 26 records");
    EXPECT_EQ(pagerText(0, 26, 50), "Page 1 of 1 | 26 records");
    EXPECT_EQ(pageCount(0, 25), 0);
    EXPECT_EQ(exportFileName(T::seniorPwd, "csv"), "seniorPwd.csv");
    EXPECT_EQ(exportFileName(T::dailySales, "xls"), "dailySales.xls");
    EXPECT_EQ(dateRangeLabel(std::nullopt), "All Dates");
    EXPECT_EQ(dateRangeLabel(std::pair{QDate(2025, 3, 1), QDate(2025, 3, 3)}), "Mar 01, 2025 - Mar 03, 2025");
}

TEST(ReportPackRules, CatalogueChipsAndRecentList) {
    EXPECT_EQ(reportsIn("All Reports").size(), 23);
    EXPECT_TRUE(reportsIn("Customers").isEmpty());
    EXPECT_TRUE(reportsIn("System").isEmpty());
    EXPECT_EQ(reportsIn("Ledger").size(), 5);
    EXPECT_EQ(businessCategory(T::terminalSales), "Branches");
    EXPECT_EQ(businessCategory(T::invoiceRegister), "Sales");
    EXPECT_EQ(businessCategory(T::auditTrail), "Compliance");
    QList<T> recent;
    // withRecent returns the new list, so the result has to be assigned. It holds four entries,
    // newest first: the fifth report pushes out dailySales. Adding refunds again moves it from
    // third place to the front instead of repeating it.
    for (T t : {T::dailySales, T::voids, T::refunds, T::auditTrail, T::seniorPwd}) recent = withRecent(recent, t);
    EXPECT_EQ(recent, QList<T>({T::seniorPwd, T::auditTrail, T::refunds, T::voids}));
    EXPECT_EQ(withRecent(recent, T::refunds), QList<T>({T::refunds, T::seniorPwd, T::auditTrail, T::voids}));
}

// The limit of eight counts records, not bars: the three special records plus r0 to r4 use it up,
// and r5 to r7 are not reached even though one record gives no bar.
TEST(ReportPackRules, ChartTakesTheFirstEightRecordsWithANumber) {
    using Record = OrderedMap<QVariant>;
    QList<Record> records;
    // With both text cells blank the label falls back to the record's position, counted from 1.
    // The amount 0.0 still counts as a number and gets a bar.
    records << Record{{"Name", ""}, {"Who", ""}, {"Amount", 0.0}};
    // A name of spaces counts as blank, so the label comes from the next text cell, and -30 is
    // charted by its size, 30.
    records << Record{{"Name", "  "}, {"Who", "Ana"}, {"Amount", -30.0}};
    records << Record{{"Name", "no number"}, {"Who", "x"}, {"Amount", QVariant()}};
    for (int i = 0; i < 8; ++i)
        records << Record{{"Name", QStringLiteral("r%1").arg(i)}, {"Who", ""}, {"Amount", double(i)}};
    const auto bars = chartValues(ComplianceReportResult::fromRecords(T::discount, records));
    ASSERT_EQ(bars.size(), 7);  // 8 records looked at, one without a number
    EXPECT_EQ(bars.at(0), (ChartValue{"Record 1", 0.0}));
    EXPECT_EQ(bars.at(1), (ChartValue{"Ana", 30.0}));
    EXPECT_EQ(bars.at(2).label, "r0");
}

namespace {

// Answers when told, so a test can hold a load open.
class HeldRunner final : public ComplianceReportRunner {
public:
    explicit HeldRunner(ComplianceReportService& service) : service_(service) {}
    void run(ComplianceReportType type, const ComplianceReportFilter& filter,
             std::function<void(ComplianceReportResult)> done, std::function<void(QString)> failed) override {
        // The copies keep the filter and both callbacks alive after run() has returned, and freeze
        // the filter as it was at the request. failNext is read through this, so its value at the
        // time of the answer counts, not at the time of the request.
        pending << [=, this] {
            if (failNext)
                failed(QStringLiteral("disk I/O error"));
            else
                done(service_.generate(type, filter));
        };
    }
    // The entry leaves the list before it runs, so later entries move down one index and a load
    // started from a callback is appended without disturbing this call.
    void answer(int i) { pending.takeAt(i)(); }
    QList<std::function<void()>> pending;
    // Stays set until a test clears it; answering does not reset it.
    bool failNext = false;

private:
    ComplianceReportService& service_;
};

}  // namespace

TEST(ReportPackViewModel, PagesLoadsOnlyTheNewestAnswerAndKeepsAResultOnFailure) {
    test::ReportFixture fx;
    // The minutes are padded to two digits, so the 26 sales run from 10:00 to 10:25 with valid
    // timestamps.
    for (int i = 0; i < 26; ++i) fx.sale(QStringLiteral("2025-03-01T10:%1:00.000").arg(i, 2, 10, QLatin1Char('0')), 10);
    HeldRunner runner(fx.service);
    ReportPackViewModel vm(runner);
    EXPECT_TRUE(vm.isLoading());
    vm.selectReport(T::invoiceRegister);
    // Index 0 is the request made by selectReport: the view model already reports loading before a
    // request has been queued.
    runner.answer(0);
    ASSERT_FALSE(vm.isLoading());
    EXPECT_EQ(vm.pagerText(), "Page 1 of 2 | 26 records");
    EXPECT_EQ(vm.workspaceLine(), "Sales | 26 records");
    EXPECT_EQ(vm.pageModel()->rowCount(), 25);
    vm.nextPage();
    EXPECT_EQ(vm.pageModel()->rowCount(), 1);
    // The second page, holding the 26th record, no longer exists at 50 a page, so the view model
    // has to come back to the first.
    vm.setPageSize(50);
    EXPECT_EQ(vm.pagerText(), "Page 1 of 1 | 26 records");

    // Two loads in flight: the older answer, arriving last, is dropped.
    vm.search = "nothing matches";
    // Setting search does not load by itself; each load() takes the text as it is then, so the two
    // queued requests carry different filters.
    vm.load();
    vm.search.clear();
    vm.load();
    // Answering index 1 first delivers the newest request and leaves the older one at index 0.
    runner.answer(1);
    runner.answer(0);
    EXPECT_EQ(vm.recordCount(), 26);

    runner.failNext = true;
    vm.load();
    runner.answer(0);
    EXPECT_FALSE(vm.isLoading());
    EXPECT_EQ(vm.loadError(), "disk I/O error");
    EXPECT_EQ(vm.recordCount(), 26);
    EXPECT_EQ(vm.exportFileNameFor("csv"), "invoiceRegister.csv");
}

TEST(ReportPackViewModel, FilterIndicatorAndExport) {
    test::ReportFixture fx;
    HeldRunner runner(fx.service);
    ReportPackViewModel vm(runner);
    EXPECT_FALSE(vm.filtersApplied());
    // A customer of spaces filters nothing, so it must not light the indicator.
    vm.customer = "  ";
    EXPECT_FALSE(vm.filtersApplied());
    vm.customer = "Bea";
    EXPECT_TRUE(vm.filtersApplied());
    vm.clearGlobalFilters();
    EXPECT_FALSE(vm.filtersApplied());
    vm.setDateRange({QDate(2025, 3, 1), QDate(2025, 3, 3)});
    EXPECT_TRUE(vm.filtersApplied());
    // The end of the range is the last millisecond of its day, so sales made during March 3 are
    // included.
    EXPECT_EQ(vm.filter().to, QDateTime(QDate(2025, 3, 3), QTime(23, 59, 59, 999)));

    EXPECT_FALSE(vm.exportTo(fx.fresh.appData().path() + "/none.csv", "csv"));  // nothing loaded yet
    // The last entry is the newest request; an earlier one would be dropped as outdated and leave
    // nothing to export.
    runner.answer(runner.pending.size() - 1);
    const QString path = fx.fresh.appData().path() + "/dailySales.csv";
    EXPECT_TRUE(vm.exportTo(path, "csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An empty report still exports successfully, as its title and one message line with no line
    // break at the end.
    EXPECT_EQ(f.readAll(), QByteArray("Daily Sales Report\nNo records found."));
    // The export does not create missing folders; it returns false and leaves a message in
    // exportError.
    EXPECT_FALSE(vm.exportTo(fx.fresh.appData().path() + "/missing/folder/x.csv", "csv"));
    EXPECT_FALSE(vm.exportError().isEmpty());
}

// The application's runner: its own connection on a worker thread, the
// answer back on this thread; a database that cannot be opened says so.
TEST(ReportPackViewModel, ThreadedRunnerAnswersOnTheCallersThread) {
    test::ReportFixture fx;
    fx.sale("2025-03-01T10:00:00.000", 10);
    ThreadedComplianceReportRunner runner(fx.db().databasePath());
    std::optional<ComplianceReportResult> got;
    runner.run(
        T::invoiceRegister, {}, [&](ComplianceReportResult r) { got = std::move(r); }, [](QString) {});
    // waitFor keeps the event loop running, which the answer needs to get back to this thread.
    // That also means got is written and read on one thread and needs no lock.
    ASSERT_TRUE(test::waitFor([&] { return got.has_value(); }));
    EXPECT_EQ(got->rowCount(), 1);
    EXPECT_TRUE(got->held);  // the rows are kept compactly, not as lists

    ThreadedComplianceReportRunner broken(fx.fresh.appData().path());  // a folder, not a database file
    QString error;
    broken.run(
        T::dailySales, {}, [](ComplianceReportResult) {}, [&](QString e) { error = e; });
    ASSERT_TRUE(test::waitFor([&] { return !error.isEmpty(); }));
}

TEST(ReportPackRules, SummaryCardsReadTheDashboardFiguresOrZero) {
    const auto texts = [](const QList<SummaryMetric>& cards) {
        QStringList out;
        for (const SummaryMetric& c : cards) out << c.label + QStringLiteral("=") + c.value;
        return out;
    };
    EXPECT_EQ(texts(summaryMetrics(std::nullopt)),
              (QStringList{"Sales=PHP 0.00", "Profit=PHP 0.00", "Transactions=0", "Customers=0",
                           "Inventory Value=PHP 0.00", "Receivables=PHP 0.00"}));
    DashboardMetrics m;
    // Both sales fields get the same amount, so the Sales card does not show which of the two it
    // reads.
    m.totalSales = m.periodSales = 12345.675;
    // A negative amount puts the minus sign before the currency: -PHP 5.00.
    m.grossProfit = -5;
    m.transactionCount = 1204;
    m.customerCount = 7;
    m.inventoryValue = 0.004;
    m.pendingLedgerBalance = 980.5;
    m.expectedCash = 999;  // not a card
    EXPECT_EQ(texts(summaryMetrics(m)),
              (QStringList{"Sales=PHP 12,345.68", "Profit=-PHP 5.00", "Transactions=1,204", "Customers=7",
                           "Inventory Value=PHP 0.00", "Receivables=PHP 980.50"}));
    for (const SummaryMetric& c : summaryMetrics(m)) EXPECT_NE(c.icon[0], '\0') << c.label.toStdString();
    QList<StatusTone> tones;
    for (const SummaryMetric& c : summaryMetrics(m)) tones << c.tone;
    EXPECT_EQ(tones, (QList<StatusTone>{StatusTone::primary, StatusTone::success, StatusTone::special,
                                        StatusTone::info, StatusTone::warning, StatusTone::error}));
    // A withheld figure reads Hidden rather than PHP 0.00, so it cannot be taken for a real zero;
    // the other cards keep their values.
    m.profitWithheld = m.costWithheld = true;  // a user without the profit and cost rights
    EXPECT_EQ(texts(summaryMetrics(m)),
              (QStringList{"Sales=PHP 12,345.68", "Profit=Hidden", "Transactions=1,204", "Customers=7",
                           "Inventory Value=Hidden", "Receivables=PHP 980.50"}));

    // Widths on both sides of each limit: six columns from 1200, three from 768, two below that.
    const std::pair<int, int> columns[] = {{1366, 6}, {1200, 6}, {1199, 3}, {768, 3}, {767, 2}, {390, 2}};
    for (const auto& [width, n] : columns) EXPECT_EQ(summaryColumns(width), n) << width;
}
