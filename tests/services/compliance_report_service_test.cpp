/*
 * Runs the compliance reports over small sets of sales, lines, refunds and ledger entries written
 * through the report fixture, and checks rows, order, types and exported files. A report that is
 * filtered by dates alone is often read by a shorter path than one with a text filter, so many
 * tests run both paths over the same data, using a filter that every sale passes, and require the
 * same result. Other tests compare the listed result with the held one, or with a reference query
 * written here. The fixture's today is 2025-03-10, on which the overdue checks depend.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "models/product.h"
#include "repositories/row_stream.h"
#include "services/documents/compliance_report_renderer.h"
#include "services/report_fixture.h"
#include "support/python_readers.h"
#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "utils/number_text.h"

using namespace qpos;
using qpos::test::days;
using qpos::test::ReportFixture;
using T = ComplianceReportType;
namespace renderer = qpos::compliance_report_renderer;

namespace {

// Reads one cell by its column heading. It goes through value, so it serves a held result as well
// as a listed one.
QVariant cell(const ComplianceReportResult& r, qsizetype row, const char* column) {
    return r.value(row, QString::fromUtf8(column));
}

// Walks the listed rows, so it is of use only for a listed result: a held one leaves rows empty
// and would give an empty list here.
QStringList invoices(const ComplianceReportResult& r) {
    QStringList out;
    for (qsizetype i = 0; i < r.rows.size(); ++i) out << cell(r, i, "Invoice Number").toString();
    return out;
}

}  // namespace

TEST(ComplianceReportTypes, TwentyThreeInOrderWithNamesTitlesAndCategories) {
    const auto& all = allComplianceReportTypes();
    ASSERT_EQ(all.size(), 23);
    EXPECT_EQ(complianceReportName(all.first()), "dailySales");
    EXPECT_EQ(complianceReportName(all.last()), "grandAccumulatedSales");
    EXPECT_EQ(complianceReportTitle(T::seniorPwd), "Senior & PWD Report");
    EXPECT_EQ(complianceReportTitle(T::vatSales), "VAT / Non-VAT Sales Report");
    EXPECT_EQ(complianceReportCategory(T::paymentHistory), "Customer Ledger Reports");
    EXPECT_EQ(complianceReportCategory(T::terminalSales), "Terminal Reports");
    // The position in the list equals the enumerator's number, so a type added in the middle of
    // one must go to the same place in the other.
    for (int i = 0; i < all.size(); ++i) EXPECT_EQ(static_cast<int>(all.at(i)), i);
}

TEST(ComplianceReportMatching, ContainsAndDateRules) {
    struct Case {
        const char* text;
        const char* query;
        bool holds;
    } cases[] = {
        {"GCash", "  gcash ", true},          {"anything", "   ", true},           {"Cash GCash", "cash gcash", true},
        {"Cash  GCash", "cash gcash", false}, {"GCash Cash", "cash gcash", false}, {"Maria", "maria santos", false},
    };
    // The query is trimmed and compared without regard to case, as one run of text and not word by
    // word: "cash gcash" is found in "Cash GCash", but not with two blanks between the words or
    // with the words swapped. A blank query matches everything.
    for (const auto& c : cases)
        EXPECT_EQ(ComplianceReportService::contains(c.text, c.query), c.holds) << c.text << " / " << c.query;

    // A window of one day reaches from its first to its last millisecond, both included.
    const auto oneDay = days(QDate(2025, 3, 1), QDate(2025, 3, 1));
    EXPECT_TRUE(ComplianceReportService::dateMatches("2025-03-01T00:00:00.000", oneDay));
    EXPECT_TRUE(ComplianceReportService::dateMatches("2025-03-01T23:59:59.999", oneDay));
    EXPECT_FALSE(ComplianceReportService::dateMatches("2025-03-02T00:00:00.000", oneDay));
    // A time that cannot be read falls outside any window, yet passes when no dates are set.
    EXPECT_FALSE(ComplianceReportService::dateMatches("garbled", oneDay));
    EXPECT_TRUE(ComplianceReportService::dateMatches("garbled", {}));
}

TEST(ComplianceReportService, EmptyDatabaseGivesRowsOnlyForTheTwoSumReports) {
    ReportFixture fx;
    for (T type : allComplianceReportTypes()) {
        const auto r = fx.run(type);
        // These two reports add up fixed columns, so without sales they still give one row of
        // zeros. The others make a row for each thing found, and with no rows they have no columns
        // either.
        const bool sums = type == T::vatSales || type == T::discount;
        EXPECT_EQ(r.rows.size(), sums ? 1 : 0) << complianceReportName(type).toStdString();
        EXPECT_EQ(r.columns.isEmpty(), !sums);
        EXPECT_EQ(r.type, type);
    }
    const auto vat = fx.run(T::vatSales);
    EXPECT_EQ(vat.columns,
              QStringList({"VATable Sales", "VAT Amount", "VAT Exempt Sales", "Zero Rated Sales", "Non-VAT Sales"}));
    EXPECT_EQ(cell(vat, 0, "VAT Amount").toDouble(), 0.0);
}

TEST(ComplianceReportService, DailySalesSumsCompletedSalesAndBreaksDownPayments) {
    ReportFixture fx;
    // A blank payment method, which the breakdown shows as "Other".
    fx.sale("2025-03-01T09:00:00.000", 50, [](PosTransaction& t) { t.paymentMethod = ""; });
    const auto a = fx.sale("2025-03-01T10:00:00.000", 100, [](PosTransaction& t) {
        t.discountTotal = 5;
        t.taxTotal = 10.71;
    });
    const auto b = fx.sale("2025-03-01T11:00:00.000", 100);
    fx.sale("2025-03-01T12:00:00.000", 70, [](PosTransaction& t) { t.status = "voided"; });
    fx.sale("2025-03-01T13:00:00.000", 30, [](PosTransaction& t) { t.status = "refunded"; });
    // A day with nothing but a void still gets a row, with its sales at zero.
    fx.sale("2025-03-02T08:00:00.000", 40, [](PosTransaction& t) { t.status = "voided"; });
    fx.line(a.id, "p1", 2, 60);
    fx.line(b.id, "p1", 1.5, 40);

    const auto r = fx.run(T::dailySales);
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.columns.first(), "Business Date");
    // The newest day comes first.
    EXPECT_EQ(cell(r, 0, "Business Date").toString(), "2025-03-02");
    EXPECT_EQ(cell(r, 0, "Transactions").toLongLong(), 0);
    EXPECT_EQ(cell(r, 0, "Items").toDouble(), 0.0);
    EXPECT_EQ(cell(r, 0, "Void Total").toDouble(), 40.0);
    EXPECT_EQ(cell(r, 0, "Payment Breakdown").toString(), "");

    // 50 + 100 + 100. The voided 70 and the refunded 30 stay out and show in their own columns,
    // and the discount of 5 is not taken off the total again.
    EXPECT_EQ(cell(r, 1, "Net Sales").toDouble(), 250.0);
    EXPECT_EQ(cell(r, 1, "Transactions").toLongLong(), 3);
    // Counts stay whole numbers in the result; the type matters to whatever formats the cell
    // later.
    EXPECT_EQ(cell(r, 1, "Transactions").typeId(), QMetaType::LongLong);
    EXPECT_EQ(cell(r, 1, "Items").toDouble(), 3.5);
    EXPECT_EQ(cell(r, 1, "Discount").toDouble(), 5.0);
    EXPECT_EQ(cell(r, 1, "Void Total").toDouble(), 70.0);
    EXPECT_EQ(cell(r, 1, "Refund Total").toDouble(), 30.0);
    // Methods are listed by their newest sale: Cash was last used at 11:00, the blank method at
    // 09:00.
    EXPECT_EQ(cell(r, 1, "Payment Breakdown").toString(), "Cash: 200.00 | Other: 50.00");

    // Summed by the database (only dates set) or while the rows stream past
    // (a text filter set): the same report.
    ComplianceReportFilter viaRows = days(QDate(2025, 3, 1), QDate(2025, 3, 2));
    viaRows.cashier = "u-1";
    EXPECT_EQ(fx.run(T::dailySales, viaRows).rows, r.rows);
    // A window over the second day alone must give the same row that day has in the full report.
    EXPECT_EQ(fx.run(T::dailySales, days(QDate(2025, 3, 2), QDate(2025, 3, 2))).rows, r.rows.mid(0, 1));
}

// The daily report read in one pass (only dates set) against the one made
// from whole sales (a text filter set that every sale passes): stored out of
// time order, every status, blank and white-space methods, fractional lines.
TEST(ComplianceReportService, DailySalesOnePassMatchesTheWholeSaleRead) {
    // Several rows share a moment or go back in time on purpose: the order of the payment methods
    // depends on the newest sale of each, which a reader taking stored order for time order would
    // get wrong.
    struct Case {
        const char* at;
        const char* status;
        const char* method;
        double total, discount, tax, quantity;  // quantity 0: no line
        double refunded;
    } cases[] = {
        {"2025-03-02T09:00:00.000", "completed", "Cash", 10, 0, 1.25, 3, 0},
        {"2025-03-01T09:00:00.000", "completed", "Cash", 100, 5, 10.5, 2.5, 0},
        {"2025-03-01T09:30:00.000", "completed", "GCash", 40.25, 1.5, 4.25, 1, 0},
        {"2025-03-01T10:00:00.000", "voided", "Cash", 70, 0, 0, 1, 0},
        {"2025-03-01T10:30:00.000", "refunded", "Card", 30, 0, 0, 1, 30},
        {"2025-03-01T11:00:00.000", "partially_refunded", "Cash", 60, 0, 0, 2, 15},
        {"2025-03-01T11:30:00.000", "unpaid", "Utang / Credit", 25, 0, 0, 1, 0},
        {"2025-03-02T08:00:00.000", "completed", "", 12.5, 0, 0, 0.25, 0},
        {"2025-03-02T09:15:00.000", "completed", "\t", 2.75, 0, 0, 1, 0},
        {"2025-03-02T09:15:00.000", "completed", "GCash", 8, 0.5, 0, 0, 0},
        {"2025-03-01T09:30:00.000", "completed", "GCash", 3.5, 0, 0.75, 1.5, 0},
        {"2025-03-03T07:00:00.000", "voided", "Cash", 9, 0, 0, 1, 0},
        {"2025-03-03T08:00:00.000", "unpaid", "Cash", 4, 0, 0, 1, 0},
    };
    ReportFixture fx;
    for (const auto& c : cases) {
        const auto t = fx.sale(c.at, c.total, [&](PosTransaction& p) {
            p.status = c.status;
            p.paymentMethod = QString::fromUtf8(c.method);
            p.discountTotal = c.discount;
            p.taxTotal = c.tax;
        });
        if (c.quantity > 0) fx.line(t.id, "p1", c.quantity, c.total);
        // The refund is recorded apart from the sale's status; for a partly refunded sale its
        // amount decides what share still counts.
        if (c.refunded > 0) fx.refund(t, c.refunded);
    }
    // Adds a cashier text that every sale carries, which changes how the report is read but not
    // which sales are in it.
    const auto passed = [](ComplianceReportFilter f) {
        f.cashier = "u-1";
        return f;
    };
    const auto all = fx.run(T::dailySales);
    ASSERT_EQ(all.rows.size(), 3);
    EXPECT_EQ(all.rows, fx.run(T::dailySales, passed({})).rows);
    // Two methods whose newest sales share a moment: the one stored last first.
    EXPECT_EQ(cell(all, 1, "Payment Breakdown").toString(), "GCash: 8.00 | Other: 15.25 | Cash: 10.00");
    // 3 + 0.25 + 1; the GCash sale of 8 has no line and adds no items.
    EXPECT_EQ(cell(all, 1, "Items").toDouble(), 4.25);
    // The partly refunded sale (60, 15 taken back) counts at the 45 that
    // remain, its goods whole; its refund joins the full one.
    EXPECT_EQ(cell(all, 2, "Payment Breakdown").toString(), "Cash: 145.00 | GCash: 43.75");
    // Three completed sales and the partly refunded one.
    EXPECT_EQ(cell(all, 2, "Transactions").toLongLong(), 4);
    // 100 + 40.25 + 3.5 + 45.
    EXPECT_EQ(cell(all, 2, "Net Sales").toDouble(), 188.75);
    // 2.5 + 1 + 1.5 from the completed sales and the full 2 of the partly refunded one.
    EXPECT_EQ(cell(all, 2, "Items").toDouble(), 7.0);
    // 30 from the full refund and 15 from the partial one.
    EXPECT_EQ(cell(all, 2, "Refund Total").toDouble(), 45.0);
    EXPECT_EQ(cell(all, 2, "Void Total").toDouble(), 70.0);
    // The third day holds a void and an unpaid sale, neither of which counts as a transaction.
    EXPECT_EQ(cell(all, 0, "Transactions").toLongLong(), 0);
    for (const auto& window : {days(QDate(2025, 3, 2), QDate(2025, 3, 2)), days(QDate(2025, 3, 1), QDate(2025, 3, 2))})
        EXPECT_EQ(fx.run(T::dailySales, window).rows, fx.run(T::dailySales, passed(window)).rows);
}

TEST(ComplianceReportService, MonthlyAverageIsNetSalesOverDistinctSaleDays) {
    ReportFixture fx;
    for (const char* at :
         {"2025-03-01T09:00:00.000", "2025-03-01T10:00:00.000", "2025-03-05T09:00:00.000", "2025-03-09T09:00:00.000"})
        fx.sale(at, 225);
    // A month that has only a void, to reach the average without any sale day.
    fx.sale("2025-02-10T09:00:00.000", 10, [](PosTransaction& t) { t.status = "voided"; });
    const auto r = fx.run(T::monthlySales);
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(cell(r, 0, "Month").toString(), "2025-03");
    EXPECT_EQ(cell(r, 0, "Net Sales").toDouble(), 900.0);
    // 900 over the three different days, 1, 5 and 9 March; the two sales of 1 March count as one
    // day.
    EXPECT_EQ(cell(r, 0, "Average Daily Sales").toDouble(), 300.0);
    EXPECT_EQ(cell(r, 1, "Voids").toDouble(), 10.0);
    // With no sale day there is nothing to divide by, and the average is a plain 0.
    EXPECT_EQ(cell(r, 1, "Average Daily Sales"), QVariant::fromValue<qint64>(0));
    ComplianceReportFilter viaRows;  // streamed instead of summed by the database
    viaRows.cashier = "ana";
    EXPECT_EQ(fx.run(T::monthlySales, viaRows).rows, r.rows);
}

TEST(ComplianceReportService, SalesFiltersFollowTheMatchingRules) {
    ReportFixture fx;
    // The first three sales sit on the edges of 1 March: its first millisecond, its last, and the
    // first of the next day.
    fx.sale("2025-03-01T00:00:00.000", 10, [](PosTransaction& t) {
        t.invoiceNumber = "MID";
        t.paymentMethod = "GCash";
        t.terminalId = "T-2";
    });
    fx.sale("2025-03-01T23:59:59.999", 20, [](PosTransaction& t) {
        t.invoiceNumber = "LATE";
        t.customerName = "Juan";
        t.customerTin = "123-456-789";
    });
    fx.sale("2025-03-02T00:00:00.000", 30, [](PosTransaction& t) { t.invoiceNumber = "NEXT"; });
    // Listed first while no dates are set, and gone as soon as a window is.
    fx.sale("not a date", 40, [](PosTransaction& t) { t.invoiceNumber = "BAD"; });

    struct Case {
        const char* name;
        ComplianceReportFilter filter;
        QStringList expected;
    };
    // Each filter sets a single field, so a wrong list points to one rule. The texts differ from
    // the stored ones in case, blanks or length to show that the match is loose.
    ComplianceReportFilter gcash, tin, terminal, cashier, search;
    gcash.paymentMethod = " gcash ";
    tin.customer = "123-456";
    terminal.terminal = "t-2";
    // The id and the name are searched as one text, so a query may run from one into the other.
    cashier.cashier = "u-1 ana";
    // Spans the invoice number and the customer name of the same sale.
    search.search = "late juan";
    const Case cases[] = {
        {"no filter", {}, {"BAD", "NEXT", "LATE", "MID"}},
        {"one day, both ends", days(QDate(2025, 3, 1), QDate(2025, 3, 1)), {"LATE", "MID"}},
        {"payment method", gcash, {"MID"}},
        {"customer by TIN", tin, {"LATE"}},
        {"terminal", terminal, {"MID"}},
        {"cashier id and name", cashier, {"BAD", "NEXT", "LATE", "MID"}},
        {"search words in order", search, {"LATE"}},
    };
    for (const auto& c : cases) EXPECT_EQ(invoices(fx.run(T::invoiceRegister, c.filter)), c.expected) << c.name;
}

TEST(ComplianceReportService, InvoiceRegisterFlagsAndCountsReprints) {
    ReportFixture fx;
    const auto s = fx.sale("2025-03-01T10:00:00.000", 10, [](PosTransaction& t) { t.status = "partially_refunded"; });
    // Reprints are tied to a sale by document type and invoice number, not by the sale's id.
    for (int i = 0; i < 2; ++i)
        fx.db().insert("invoice_reprints",
                       {{"id", ReportFixture::newId()},
                        {"document_type", "sales_invoice"},
                        {"reference_number", s.invoiceNumber},
                        {"created_at", "2025-03-01T11:00:00.000"}},
                       AppDatabase::Conflict::Abort);
    const auto r = fx.run(T::invoiceRegister);
    ASSERT_EQ(r.rows.size(), 1);
    // A partly refunded sale shows as refunded and no longer as paid, though it still counts in
    // the sales figures.
    EXPECT_EQ(cell(r, 0, "Paid").toString(), "No");
    EXPECT_EQ(cell(r, 0, "Refunded").toString(), "Yes");
    EXPECT_EQ(cell(r, 0, "Reprints").toLongLong(), 2);
    EXPECT_EQ(cell(r, 0, "Cashier").toString(), "Ana");

    // Read with only its own columns (only dates set) or as whole sales (a
    // text filter set): the same register, stored gaps read the same way.
    fx.sale("2025-03-02T09:00:00.000", 20, [](PosTransaction& t) {
        t.terminalId = "  ";
        t.customerName = "Bea";
        t.status = "voided";
    });
    const auto bare = fx.sale("2025-03-03T09:00:00.000", 30);
    // Written past the sale record, to store a missing name and an amount given as text that the
    // record itself would not produce.
    fx.db().rawQuery("UPDATE transactions SET customer_name = NULL, grand_total = '30.5' WHERE id = ?", {bare.id});
    ComplianceReportFilter viaRows;
    viaRows.cashier = "u-1";
    const auto all = fx.run(T::invoiceRegister);
    ASSERT_EQ(all.rows.size(), 3);
    // The newest sale is the one altered above: its missing name reads as an empty text and its
    // amount as the number 30.5.
    EXPECT_EQ(cell(all, 0, "Customer").toString(), "");
    EXPECT_EQ(cell(all, 0, "Terminal").toString(), "");
    EXPECT_EQ(cell(all, 0, "Amount").toDouble(), 30.5);
    EXPECT_EQ(all.rows, fx.run(T::invoiceRegister, viaRows).rows);
    ComplianceReportFilter march2 = days(QDate(2025, 3, 2), QDate(2025, 3, 2)), march2Rows = march2;
    march2Rows.cashier = "u-1";
    // The middle row of the full register is the one sale of 2 March, whichever way it is read.
    EXPECT_EQ(fx.run(T::invoiceRegister, march2).rows, all.rows.mid(1, 1));
    EXPECT_EQ(fx.run(T::invoiceRegister, march2Rows).rows, all.rows.mid(1, 1));
}

// The register read by position (only dates set) against the one made from
// whole sales: runs of repeated and changing texts, stored gaps and every
// status, so a remembered text or flag never leaks into the next row.
TEST(ComplianceReportService, InvoiceRegisterByPositionMatchesTheWholeSaleRead) {
    struct Case {
        const char* status;
        const char* customer;  // nullptr: stored as NULL
        const char* cashier;
        const char* terminal;  // nullptr: none stored
    } cases[] = {
        {"completed", nullptr, "Ana", "T-1"}, {"completed", nullptr, "Ana", "T-1"},   {"voided", "Bea", "Ana", "T-1"},
        {"voided", "Bea", "Cy", nullptr},     {"partially_refunded", "  ", "Cy", ""}, {"refunded", "Bea", "Ana", "T-2"},
        {"unpaid", nullptr, "Ana", "T-2"},    {"completed", "Bea", "Cy", "T-1"},      {"completed", "", "", nullptr},
        {"refunded", nullptr, "Ana", "T-1"},
    };
    ReportFixture fx;
    int n = 0;
    for (const auto& c : cases) {
        // Stored in time order, three sales sharing each moment.
        const QString at =
            QStringLiteral("2025-03-0%1T09:%2:00.000").arg(1 + n / 4).arg(n / 3, 2, 10, QLatin1Char('0'));
        const auto t = fx.sale(at, 10 + n, [&](PosTransaction& p) {
            p.status = c.status;
            // Cashier names change between rows while the cashier id stays the one the filter
            // below looks for.
            p.cashierName = QString::fromUtf8(c.cashier);
            if (c.customer) p.customerName = QString::fromUtf8(c.customer);
            if (c.terminal) p.terminalId = QString::fromUtf8(c.terminal);
        });
        // The missing name has to be set afterwards in SQL, so that NULL and not an empty text is
        // stored.
        if (!c.customer) fx.db().rawQuery("UPDATE transactions SET customer_name = NULL WHERE id = ?", {t.id});
        ++n;
    }
    ComplianceReportFilter viaRows;
    viaRows.cashier = "u-1";
    const auto all = fx.run(T::invoiceRegister);
    ASSERT_EQ(all.rows.size(), 10);
    EXPECT_EQ(all.rows, fx.run(T::invoiceRegister, viaRows).rows);
    // Invoice numbers were handed out in stored order, so the newest sale carries the highest one.
    EXPECT_EQ(invoices(all).mid(0, 4), (QStringList{"SI-000010", "SI-000009", "SI-000008", "SI-000007"}));
    EXPECT_EQ(invoices(all).last(), "SI-000001");  // of three at one moment, the first stored is last
    QStringList flags;
    for (qsizetype i = 0; i < all.rows.size(); ++i)
        flags << cell(all, i, "Paid").toString() + cell(all, i, "Voided").toString() +
                     cell(all, i, "Refunded").toString();
    // Newest first, as paid, voided, refunded. The fourth entry is the unpaid sale, which is none
    // of the three; partly and fully refunded sales look alike.
    EXPECT_EQ(flags, (QStringList{"NoNoYes", "YesNoNo", "YesNoNo", "NoNoNo", "NoNoYes", "NoNoYes", "NoYesNo", "NoYesNo",
                                  "YesNoNo", "YesNoNo"}));
    ComplianceReportFilter march2 = days(QDate(2025, 3, 2), QDate(2025, 3, 2)), march2Rows = march2;
    march2Rows.cashier = "u-1";
    EXPECT_EQ(fx.run(T::invoiceRegister, march2).rows, fx.run(T::invoiceRegister, march2Rows).rows);
    // The sales numbered 5 to 8 fall on 2 March.
    EXPECT_EQ(fx.run(T::invoiceRegister, march2).rows.size(), 4);

    // A sale stored after later ones (a clock set back): still in time order.
    fx.sale("2025-03-01T08:00:00.000", 5, [](PosTransaction& p) { p.invoiceNumber = "SI-LATE"; });
    // Shares its moment with sales stored long before it, so that stored order has to settle the
    // tie.
    fx.sale("2025-03-02T09:02:00.000", 6, [](PosTransaction& p) { p.invoiceNumber = "SI-TIE"; });
    const auto late = fx.run(T::invoiceRegister);
    EXPECT_EQ(late.rows, fx.run(T::invoiceRegister, viaRows).rows);
    // Stored near the end but the earliest by time, so it must close the list. A reader that
    // simply walked the table backwards would put it near the top.
    EXPECT_EQ(invoices(late).last(), "SI-LATE");
}

// The register read straight from the stored cells against the whole-sale
// read, listed and held: texts outside ASCII (one not even UTF-8), numbers
// stored in text columns and a text in the amount, reprinted invoices.
TEST(ComplianceReportService, InvoiceRegisterReadsOddStoredCellsAsTheSaleRecordDoes) {
    // Each entry overwrites one column of one sale. The stored part goes into the UPDATE as an SQL
    // expression and not as a bound value, which is what allows a bare number or bytes cast to
    // text.
    const struct {
        const char* column;
        const char* stored;  // an SQL expression
    } odd[] = {
        {"customer_name", "'Ñora Peña 🛒'"}, {"cashier_name", "123"},         {"terminal_id", "4.5"},
        {"status", "'REFUND pending'"},      {"grand_total", "'12.50'"},      {"invoice_number", "'SI-Ñ1'"},
        {"customer_name", "CAST(X'41FF42' AS TEXT)"}, {"cashier_name", "''"}, {"invoice_number", "77"},
        {"created_at", "'2025-03-02T10:00:00.000Ñ'"},
    };
    ReportFixture fx;
    int n = 0;
    for (const auto& c : odd) {
        // The days go round in threes, so stored order and time order differ from the start.
        const auto t = fx.sale(QStringLiteral("2025-03-0%1T09:%2:00.000").arg(1 + n % 3).arg(n, 2, 10, QLatin1Char('0')),
                               10.25 + n);
        fx.db().rawQuery(QStringLiteral("UPDATE transactions SET %1 = %2 WHERE id = ?")
                             .arg(QString::fromLatin1(c.column), QString::fromUtf8(c.stored)),
                         {t.id});
        ++n;
    }
    // Refers to the invoice number with a letter outside ASCII, so the match between reprint and
    // sale is tried on such a text too.
    fx.db().insert("invoice_reprints",
                   {{"id", ReportFixture::newId()},
                    {"document_type", "sales_invoice"},
                    {"reference_number", "SI-Ñ1"},
                    {"created_at", "2025-03-01T11:00:00.000"}},
                   AppDatabase::Conflict::Abort);
    ComplianceReportFilter wholeSales;
    wholeSales.cashier = "u-1";
    const auto whole = fx.run(T::invoiceRegister, wholeSales);
    // Every odd sale must be there; an unreadable cell may not drop its row.
    ASSERT_EQ(whole.rows.size(), qsizetype(std::size(odd)));
    EXPECT_EQ(fx.run(T::invoiceRegister).rows, whole.rows);
    const auto held = fx.service.generateHeld(T::invoiceRegister, {});
    ASSERT_EQ(held.rowCount(), whole.rows.size());
    // The type is compared along with the value, because two variants can be equal while one holds
    // a text and the other a number.
    for (qsizetype r = 0; r < held.rowCount(); ++r)
        for (qsizetype c = 0; c < whole.columns.size(); ++c) {
            EXPECT_EQ(held.cell(r, c), whole.rows.at(r).at(c)) << r << "," << c;
            EXPECT_EQ(held.cell(r, c).typeId(), whole.rows.at(r).at(c).typeId()) << r << "," << c;
        }
    EXPECT_EQ(renderer::buildCsv(held), renderer::buildCsv(whole));
    // The same after the reprint is gone: the invoice is then not read as text.
    fx.db().rawQuery("DELETE FROM invoice_reprints");
    // The filtered read still goes through whole sales, so it stays the measure for the direct
    // one.
    EXPECT_EQ(renderer::buildCsv(fx.service.generateHeld(T::invoiceRegister, {})),
              renderer::buildCsv(fx.run(T::invoiceRegister, wholeSales)));
}

// The reports the database sums (only dates set) against the same reports
// summed while whole sales stream past (a text filter that every sale
// passes), over amounts that are not binary fractions: every status, voids
// and refunds, discounts, VAT, blank methods, fractional quantities, lines
// without a cost. Texts and counts alike, every amount to the centavo.
TEST(ComplianceReportService, SummedReportsAgreeWithTheStreamedOnesToTheCentavo) {
    ReportFixture fx;
    // A product with a cost of its own, for lines sold without a cost snapshot to fall back on.
    fx.db().insert("products", Product{.id = "p2", .name = "Two", .costPrice = 3.33}.toMap(),
                   AppDatabase::Conflict::Abort);
    const char* statuses[] = {"completed", "completed", "voided", "completed", "refunded", "partially_refunded"};
    const char* methods[] = {"Cash", "GCash", "", "Cash", "Card", " "};
    const char* cashiers[] = {"Ana", "Ben", "Cy"};
    // The lists have lengths of 6 and 3 and the other cycles run over 2, 4, 5, 7 and 9, so
    // statuses, methods, terminals and amounts meet in many mixtures without being written out.
    for (int n = 0; n < 90; ++n) {
        const QString at = QStringLiteral("2025-0%1-%2T%3:%4:00.000")
                               .arg(3 + n % 2)
                               .arg(1 + n % 3, 2, 10, QLatin1Char('0'))
                               .arg(8 + n % 9, 2, 10, QLatin1Char('0'))
                               .arg(n % 60, 2, 10, QLatin1Char('0'));
        // Steps of 7.07 from 12.35, for example 19.42 for the second sale: amounts with no exact
        // binary form, so small errors in adding do arise.
        const double total = 12.35 + n * 7.07;
        const auto t = fx.sale(at, total, [&](PosTransaction& p) {
            p.status = statuses[n % 6];
            p.paymentMethod = methods[n % 6];
            p.cashierName = cashiers[n % 3];
            // Every fourth sale has no terminal; the rest go to T-0 or T-1.
            p.terminalId = n % 4 == 0 ? QString() : QStringLiteral("T-%1").arg(n % 2);
            // The subtotal is the total plus the discount set on the next line, so the three
            // amounts agree with each other.
            p.subtotal = total + 0.1 * (n % 5);
            p.discountTotal = 0.1 * (n % 5);
            // The tax contained in a total that already includes 12 percent: 112 would give 12.
            p.taxTotal = total * 12 / 112;
        });
        // Every third sale's line has no cost at all, and a snapshot of 0 turns up as well; both
        // kinds must be handled alike by the two ways of summing.
        fx.line(t.id, n % 2 ? "p1" : "p2", 0.1 * (1 + n % 7), total * 0.7, n % 3 ? QVariant(1.11 * (n % 4)) : QVariant());
        fx.line(t.id, "p3", 0.3, total * 0.3, QVariant(0.7));
    }
    ComplianceReportFilter passAll;
    passAll.cashier = " ";  // blank: filters nothing, yet the rows stream past
    passAll.search = "i";   // every sale's invoice number holds it
    for (const T type : {T::dailySales, T::monthlySales, T::cashierSales, T::terminalSales, T::paymentMethods,
                         T::productSales}) {
        SCOPED_TRACE(complianceReportName(type).toStdString());
        const auto summed = fx.run(type);
        const auto streamed = fx.run(type, passAll);
        // Columns and row counts are asserted before the cells, since the loops below use one
        // result's sizes to index the other.
        ASSERT_EQ(summed.columns, streamed.columns);
        ASSERT_EQ(summed.rows.size(), streamed.rows.size());
        ASSERT_FALSE(summed.rows.isEmpty());
        for (qsizetype r = 0; r < summed.rows.size(); ++r)
            for (qsizetype c = 0; c < summed.columns.size(); ++c) {
                const QVariant a = summed.rows.at(r).at(c), b = streamed.rows.at(r).at(c);
                // The type decides how the pair is compared, so a mismatch ends the test here.
                ASSERT_EQ(a.typeId(), b.typeId()) << r << "," << c;
                // Half a centavo. The two ways may add the same amounts in a different order,
                // which moves the last bits of a sum, while texts and counts have to be equal.
                if (a.typeId() == QMetaType::Double)
                    EXPECT_NEAR(a.toDouble(), b.toDouble(), 0.005) << summed.columns.at(c).toStdString() << " " << r;
                else
                    EXPECT_EQ(a, b) << summed.columns.at(c).toStdString() << " " << r;
            }
    }
}

// The register as the application holds it (streamed from the query into
// the compact store) against the listed register: the same records, cell by
// cell and type by type, and the same CSV bytes, which Python's csv module
// reads back as the records shown; whichever way the rows are read (stored
// order, time order after a sale stored late, the date window, whole sales).
TEST(ComplianceReportService, HeldRegisterMatchesTheListedRegisterAndItsFile) {
    ReportFixture fx;
    const ComplianceReportFilter none;
    // With no rows the file is the title and a note, with no header line.
    EXPECT_EQ(renderer::buildCsv(fx.service.generateHeld(T::invoiceRegister, none)),
              QByteArray("Sales Invoice Register\nNo records found."));
    // Customers chosen for what they do to a CSV file: a comma, a leading equals sign with quotes,
    // no name, quotes within the text, and a line break.
    const struct {
        const char* at;
        const char* status;
        const char* customer;  // nullptr: stored as NULL
        double total;
    } cases[] = {{"2025-03-01T09:00:00.000", "completed", "Dela Cruz, Juan", 100.25},
                 {"2025-03-01T09:00:00.000", "voided", "=HYPERLINK(\"x\")", 12},
                 {"2025-03-02T10:00:00.000", "partially_refunded", nullptr, 0.1},
                 {"2025-03-02T11:00:00.000", "refunded", "Bea \"B\"", 30},
                 {"2025-03-03T07:00:00.000", "completed", "Ñora\nNew line", 45.5}};
    for (const auto& c : cases) {
        const auto t = fx.sale(c.at, c.total, [&](PosTransaction& p) {
            p.status = c.status;
            if (c.customer) p.customerName = QString::fromUtf8(c.customer);
        });
        if (!c.customer) fx.db().rawQuery("UPDATE transactions SET customer_name = NULL WHERE id = ?", {t.id});
    }
    // One reprinted invoice, so the reprint column holds something other than zeros.
    fx.db().insert("invoice_reprints",
                   {{"id", ReportFixture::newId()},
                    {"document_type", "sales_invoice"},
                    {"reference_number", "SI-000001"},
                    {"created_at", "2025-03-01T11:00:00.000"}},
                   AppDatabase::Conflict::Abort);
    ComplianceReportFilter wholeSales;
    wholeSales.cashier = "u-1";
    // Checks one filter both ways. An ASSERT in here leaves only the lambda, so a later call still
    // runs.
    const auto compare = [&](const ComplianceReportFilter& f, qsizetype expected) {
        const auto listed = fx.run(T::invoiceRegister, f);
        const auto held = fx.service.generateHeld(T::invoiceRegister, f);
        ASSERT_TRUE(held.held);
        // A held result keeps its records elsewhere and leaves this list empty; rowCount and cell
        // are the way to reach them.
        EXPECT_TRUE(held.rows.isEmpty());
        EXPECT_EQ(held.columns, listed.columns);
        ASSERT_EQ(listed.rows.size(), expected);
        ASSERT_EQ(held.rowCount(), expected);
        for (qsizetype r = 0; r < expected; ++r)
            for (qsizetype c = 0; c < listed.columns.size(); ++c) {
                EXPECT_EQ(held.cell(r, c), listed.rows.at(r).at(c)) << r << "," << c;
                EXPECT_EQ(held.cell(r, c).typeId(), listed.rows.at(r).at(c).typeId()) << r << "," << c;
            }
        EXPECT_EQ(renderer::buildCsv(held), renderer::buildCsv(listed));
        // The spreadsheet is built from the same cells, so it must come out the same byte for byte
        // too.
        EXPECT_EQ(renderer::buildExcel(held), renderer::buildExcel(listed));
    };
    compare(none, 5);
    compare(wholeSales, 5);
    // Two of the five sales fall on 2 March.
    compare(days(QDate(2025, 3, 2), QDate(2025, 3, 2)), 2);
    // The earliest sale by time but the last one stored, so the held register can no longer follow
    // stored order.
    fx.sale("2025-02-28T08:00:00.000", 5, [](PosTransaction& p) { p.invoiceNumber = "SI-LATE"; });
    compare(none, 6);

    QPOS_REQUIRE_PYTHON();
    // Generated anew, so that it includes the sale stored late.
    const auto held = fx.service.generateHeld(T::invoiceRegister, none);
    const test::PythonRead read = test::readCsvWithPython(renderer::buildCsv(held));
    ASSERT_TRUE(read.ran);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    // The header and six records. The line break inside a customer's name must not make an eighth.
    ASSERT_EQ(read.texts.size(), 7);
    // The fields come back joined by a control character that none of the test's texts contain, so
    // commas and line breaks inside a field do not disturb the split.
    EXPECT_EQ(read.texts.first().split(QChar(0x1f)), held.columns);
    for (qsizetype r = 0; r < held.rowCount(); ++r) {
        const QStringList fields = read.texts.at(r + 1).split(QChar(0x1f));
        ASSERT_EQ(fields.size(), held.columns.size());
        const QString customer = cell(held, r, "Customer").toString();
        // A text that begins with an equals sign is written with an apostrophe before it, which
        // keeps a spreadsheet from taking it for a formula. The other names come back unchanged.
        EXPECT_EQ(fields.at(2), customer.startsWith('=') ? QLatin1Char('\'') + customer : customer);
        EXPECT_EQ(fields.at(0), cell(held, r, "Invoice Number").toString());
        // Written as a bare whole number, without decimals.
        EXPECT_EQ(fields.at(10), QString::number(cell(held, r, "Reprints").toLongLong()));
    }
}

// Only completed sales count in the tax and discount figures, a partially
// refunded sale by the share left after its refunds; voided, refunded and
// held (unpaid) sales stay out.
TEST(ComplianceReportService, TaxAndDiscountReportsCountOnlyWhatWasSold) {
    ReportFixture fx;
    const struct {
        const char* status;
        double refunded;
    } sales[] = {{"completed", 0}, {"partially_refunded", 25}, {"voided", 0}, {"refunded", 0}, {"unpaid", 0}};
    // Every sale gets the same breakdown, so any amount beyond the first two sales' would show up
    // in the sums. The voided, refunded and unpaid ones have no refund recorded: their status
    // alone keeps them out.
    for (const auto& s : sales) {
        const auto t = fx.sale("2025-03-01T10:00:00.000", 100, [&](PosTransaction& p) { p.status = s.status; });
        fx.breakdown(t.id, {{"vatable_sales", 80},
                            {"vat_amount", 12},
                            {"non_vat_sales", 8},
                            {"senior_discount", 20},
                            {"pwd_discount", 0},
                            {"promo_discount", 4}});
        if (s.refunded > 0) fx.refund(t, s.refunded);
    }
    const auto vat = fx.run(T::vatSales);
    // 25 of 100 was refunded, which leaves a share of 0.75: 80 + 60 = 140.
    EXPECT_DOUBLE_EQ(cell(vat, 0, "VATable Sales").toDouble(), 80 + 80 * 0.75);
    EXPECT_DOUBLE_EQ(cell(vat, 0, "VAT Amount").toDouble(), 12 + 12 * 0.75);
    const auto discount = fx.run(T::discount);
    // 20 + 15 for the senior discount; the promo discount below is 4 + 3.
    EXPECT_DOUBLE_EQ(cell(discount, 0, "Senior Discount").toDouble(), 35.0);
    EXPECT_DOUBLE_EQ(cell(discount, 0, "Promo Discount").toDouble(), 7.0);
    EXPECT_EQ(cell(discount, 0, "PWD Discount").toDouble(), 0.0);
    ComplianceReportFilter viaRows;  // a text filter: the rows stream past instead of SQL sums
    viaRows.cashier = "ana";
    for (T type : {T::vatSales, T::discount})
        for (int c = 0; c < 5; ++c)
            EXPECT_NEAR(fx.run(type, viaRows).rows.at(0).at(c).toDouble(), fx.run(type).rows.at(0).at(c).toDouble(),
                        1e-9);

    const auto nonVat = fx.run(T::nonVatSales);
    // Two counted sales and a closing total row.
    ASSERT_EQ(nonVat.rows.size(), 3);
    EXPECT_EQ(cell(nonVat, 2, "Invoice Number").toString(), "TOTAL");
    EXPECT_EQ(cell(nonVat, 2, "Customer").toString(), "2 transaction(s)");
    // 8 + 6, the second amount again at the share of 0.75.
    EXPECT_DOUBLE_EQ(cell(nonVat, 2, "Non-VAT Total").toDouble(), 14.0);

    const auto senior = fx.run(T::seniorPwd);
    ASSERT_EQ(senior.rows.size(), 2);  // no PWD rows: its amount is 0
    EXPECT_EQ(senior.columns,
              QStringList({"Type", "Customer Name", "ID Number", "Invoice Number", "Discount Amount", "Date"}));
    EXPECT_EQ(cell(senior, 0, "Type").toString(), "Senior");
}

TEST(ComplianceReportService, SeniorAndPwdOnOneSaleGiveTwoRowsSeniorFirst) {
    ReportFixture fx;
    const auto t = fx.sale("2025-03-01T10:00:00.000", 100, [](PosTransaction& p) { p.customerName = "Lola"; });
    // Both discounts on one sale, so one sale has to give two rows.
    fx.breakdown(t.id, {{"senior_discount", 20}, {"pwd_discount", 5}});
    const auto r = fx.run(T::seniorPwd);
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(cell(r, 0, "Type").toString(), "Senior");
    EXPECT_EQ(cell(r, 1, "Type").toString(), "PWD");
    EXPECT_EQ(cell(r, 1, "Customer Name").toString(), "Lola");
    // No id number was stored with the breakdown, and the cell is then empty.
    EXPECT_EQ(cell(r, 1, "ID Number").toString(), "");
}

TEST(ComplianceReportService, GroupedReportsCountByKey) {
    ReportFixture fx;
    fx.sale("2025-03-01T09:00:00.000", 10, [](PosTransaction& t) {
        t.terminalId = "T-9";
        t.status = "voided";
    });
    fx.sale("2025-03-01T10:00:00.000", 10, [](PosTransaction& t) {
        t.terminalId = "T-9";
        t.status = "voided";
    });
    fx.sale("2025-03-01T11:00:00.000", 40, [](PosTransaction& t) { t.invoiceNumber = "A1"; });
    fx.sale("2025-03-01T12:00:00.000", 60, [](PosTransaction& t) {
        t.invoiceNumber = "A2";
        t.discountTotal = 3;
    });
    const auto r = fx.run(T::terminalSales);
    ASSERT_EQ(r.rows.size(), 2);
    // Groups stand in the order of their newest sale. The sales without a terminal are the latest
    // ones, so "Unassigned" comes before T-9.
    EXPECT_EQ(cell(r, 0, "Terminal").toString(), "Unassigned");
    EXPECT_EQ(cell(r, 0, "Sales").toDouble(), 100.0);
    // From the earliest counted invoice to the latest, although the sales are read newest first.
    EXPECT_EQ(cell(r, 0, "Invoice Range").toString(), "A1 - A2");
    EXPECT_EQ(cell(r, 1, "Terminal").toString(), "T-9");
    // A terminal with nothing but voids keeps its row: sales and transactions are 0, the voids are
    // counted, and the invoice range stays empty because voided invoices do not enter it.
    EXPECT_EQ(cell(r, 1, "Sales").toDouble(), 0.0);
    EXPECT_EQ(cell(r, 1, "Transactions").toLongLong(), 0);
    EXPECT_EQ(cell(r, 1, "Voids").toLongLong(), 2);
    EXPECT_EQ(cell(r, 1, "Invoice Range").toString(), "");

    ComplianceReportFilter viaRows;  // streamed instead of summed by the database
    viaRows.cashier = "ana";
    for (T type : {T::cashierSales, T::paymentMethods, T::terminalSales})
        EXPECT_EQ(fx.run(type, viaRows).rows, fx.run(type).rows) << complianceReportName(type).toStdString();
    const auto cashiers = fx.run(T::cashierSales);
    ASSERT_EQ(cashiers.rows.size(), 1);
    // The cashier report is grouped in a similar way but has no invoice range.
    EXPECT_FALSE(cashiers.columns.contains("Invoice Range"));
    EXPECT_EQ(cell(cashiers, 0, "Discounts").toDouble(), 3.0);
}

TEST(ComplianceReportService, TerminalSalesSummedLikeTheStreamedReport) {
    // Blank and missing terminals are one "Unassigned" group; sales at the
    // same moment are met in stored order, latest first, either way.
    struct Case {
        const char* at;
        const char* terminal;  // nullptr: none stored
        const char* status;
        const char* invoice;
    } cases[] = {
        {"2025-03-01T09:00:00.000", "T-1", "completed", "A"}, {"2025-03-01T09:00:00.000", "T-1", "completed", "B"},
        {"2025-03-01T09:00:00.000", "T-2", "voided", "C"},    {"2025-03-02T09:00:00.000", nullptr, "completed", "D"},
        {"2025-03-02T10:00:00.000", "  ", "completed", "E"},  {"2025-03-02T10:00:00.000", "", "refunded", "F"},
        {"2025-03-03T09:00:00.000", "T-1", "completed", "G"}, {"2025-03-03T09:00:00.000", "T-1", "completed", "H"},
        {"2025-03-03T09:00:00.000", "T-2", "completed", "I"}, {"2025-03-04T09:00:00.000", "T-3", "voided", "J"},
    };
    ReportFixture fx;
    for (const auto& c : cases)
        fx.sale(c.at, 10, [&](PosTransaction& t) {
            // Skipped for a null pointer, which leaves the fixture's own terminal value in place
            // of a stored text.
            if (c.terminal) t.terminalId = QString::fromUtf8(c.terminal);
            t.status = c.status;
            t.invoiceNumber = c.invoice;
        });
    ComplianceReportFilter viaRows;  // streamed instead of summed by the database
    viaRows.cashier = "ana";
    const auto summed = fx.run(T::terminalSales);
    EXPECT_EQ(summed.rows, fx.run(T::terminalSales, viaRows).rows);
    QStringList order, ranges;
    for (qsizetype i = 0; i < summed.rows.size(); ++i) {
        order << cell(summed, i, "Terminal").toString();
        ranges << cell(summed, i, "Invoice Range").toString();
    }
    EXPECT_EQ(order, (QStringList{"T-3", "T-2", "T-1", "Unassigned"}));
    // T-3 has only a void. T-2 leaves out its voided C and so begins and ends with I. T-1 runs
    // from the first stored of its earliest sales, A, to the last stored of its latest, H. The
    // refunded F is left out of "D - E".
    EXPECT_EQ(ranges, (QStringList{"", "I - I", "A - H", "D - E"}));
    // The refunded sale F has an empty terminal and still lands in the shared group.
    EXPECT_EQ(cell(summed, 3, "Refunds").toLongLong(), 1);
    // Covers 2 and 3 March, which cuts T-1 and T-2 off from their first sales and leaves T-3 out
    // altogether.
    const auto march2 = days(QDate(2025, 3, 2), QDate(2025, 3, 3));
    ComplianceReportFilter march2Rows = march2;
    march2Rows.cashier = "ana";
    EXPECT_EQ(fx.run(T::terminalSales, march2).rows, fx.run(T::terminalSales, march2Rows).rows);
}

TEST(ComplianceReportService, ProductSalesOfCompletedSalesWithProfit) {
    ReportFixture fx;
    const auto a = fx.sale("2025-03-01T09:00:00.000", 100);
    const auto v = fx.sale("2025-03-01T10:00:00.000", 100, [](PosTransaction& t) { t.status = "voided"; });
    fx.line(a.id, "p1", 2, 100, 30);
    fx.line(a.id, "p2", 1, 25);  // no cost snapshot: the whole line is profit
    // A line of the voided sale for the same product: counted by mistake, it would raise the
    // quantity from 2 to 7.
    fx.line(v.id, "p1", 5, 250, 30);
    const auto r = fx.run(T::productSales);
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(cell(r, 0, "Product").toString(), "Product p1");
    EXPECT_EQ(cell(r, 0, "Quantity Sold").toDouble(), 2.0);
    // 100 for the line less 2 at a cost of 30.
    EXPECT_EQ(cell(r, 0, "Profit").toDouble(), 40.0);
    EXPECT_EQ(cell(r, 1, "Profit").toDouble(), 25.0);
    ComplianceReportFilter viaRows;  // streamed instead of summed by the database
    viaRows.cashier = "ana";
    EXPECT_EQ(fx.run(T::productSales, viaRows).rows, r.rows);
}

// A line stored without a cost (or with 0) counts at the product's current
// cost, as the dashboard and the sales and profit figures count it.
TEST(ComplianceReportService, ProductSalesProfitCountsALineWithoutCostAtTheProductsCost) {
    ReportFixture fx;
    Product p2{.id = "p2", .name = "Product p2", .sellingPrice = 25};
    // The current cost, used only where a line brings none of its own.
    p2.costPrice = 10;
    fx.db().insert("products", p2.toMap(), AppDatabase::Conflict::Abort);
    const auto a = fx.sale("2025-03-01T09:00:00.000", 100);
    fx.line(a.id, "p2", 1, 25);     // no cost snapshot
    fx.line(a.id, "p2", 2, 50, 0);  // a 0 snapshot
    // A line with a real snapshot keeps it: 12 is charged here and not the product's 10.
    fx.line(a.id, "p2", 1, 25, 12);
    ComplianceReportFilter viaRows;  // streamed instead of summed by the database
    viaRows.cashier = "ana";
    for (const ComplianceReportFilter& f : {ComplianceReportFilter{}, viaRows}) {
        const auto r = fx.run(T::productSales, f);
        ASSERT_EQ(r.rows.size(), 1);
        // Sales of 100 less costs of 10, 20 and 12 leave 58.
        EXPECT_EQ(cell(r, 0, "Profit").toDouble(), 100.0 - 10 - 2 * 10 - 12);
    }
}

TEST(ComplianceReportService, TableExtractsHonourSearchTerminalAndCashierOnly) {
    ReportFixture fx;
    // A stock movement is stored with neither a terminal nor a cashier, in contrast to the void
    // below.
    fx.db().insert("stock_movements",
                   {{"id", "m1"},
                    {"product_id", "p1"},
                    {"product_name", "Rice"},
                    {"type", "sale"},
                    {"quantity", -2},
                    {"note", ""},
                    {"created_at", "2025-03-01T10:00:00.000"}},
                   AppDatabase::Conflict::Abort);
    fx.db().insert("void_transactions",
                   {{"id", "v1"},
                    {"void_reference", "VOID-1"},
                    {"sale_id", "s1"},
                    {"invoice_number", "SI-1"},
                    {"reason", "wrong item"},
                    {"approved_by", "Mgr"},
                    {"cashier_name", "Ana"},
                    {"terminal_id", "T-1"},
                    {"voided_at", "2025-03-01T10:00:00.000"}},
                   AppDatabase::Conflict::Abort);
    // Terminal, cashier and search are set one at a time on texts the void holds; the last filter
    // sets only fields that these reports pass over.
    ComplianceReportFilter terminal, cashier, search, other;
    terminal.terminal = "t-1";
    cashier.cashier = "ana";
    search.search = "wrong item";
    other.branch = "nowhere";
    other.customer = "nobody";
    EXPECT_EQ(fx.run(T::inventoryMovements).rows.size(), 1);
    // The filter applies even where the record has no such value, so it leaves no rows instead of
    // being ignored.
    EXPECT_EQ(fx.run(T::inventoryMovements, terminal).rows.size(), 0);
    EXPECT_EQ(fx.run(T::inventoryMovements, cashier).rows.size(), 0);
    EXPECT_EQ(fx.run(T::voids, terminal).rows.size(), 1);
    EXPECT_EQ(fx.run(T::voids, cashier).rows.size(), 1);
    EXPECT_EQ(fx.run(T::voids, search).rows.size(), 1);
    EXPECT_EQ(fx.run(T::voids, other).rows.size(), 1);  // branch and customer do not apply
    const auto r = fx.run(T::voids);
    // These reports show a table's own columns under their stored names.
    EXPECT_EQ(r.columns.first(), "id");
    EXPECT_EQ(cell(r, 0, "void_reference").toString(), "VOID-1");
    // The void was made on 1 March, so a window on the next day leaves it out.
    EXPECT_EQ(fx.run(T::voids, days(QDate(2025, 3, 2), QDate(2025, 3, 2))).rows.size(), 0);
}

// ---- Credit and customer ledger reports ----

TEST(ComplianceReportCredit, CreditIsTheCreditTypeOrTheUtangCodeNeverACard) {
    struct Case {
        const char* code;
        const char* type;
        const char* method;
        bool credit;
    } cases[] = {
        {"utang_credit", "", "Utang / Credit", true},
        {"", "Credit", "Charge", true},
        {"card", "Credit Card", "Credit Card", false},
        {"cash", "Credit Card", "Cash", false},
        {"", "", "Utang / Credit", true},
        {"", "", "Charge to Account", false},
    };
    // "Credit" as a type counts only when it is the whole text, otherwise "Credit Card" would
    // count as well. The method's name decides where code and type are blank, and "Charge to
    // Account" alone is not enough.
    for (const auto& c : cases) {
        PosTransaction t;
        t.paymentMethodId = c.code;
        t.paymentType = c.type;
        t.paymentMethod = c.method;
        EXPECT_EQ(ComplianceReportService::isCreditTransaction(t), c.credit) << c.method << " / " << c.type;
    }
}

TEST(ComplianceReportCredit, AmountDueAndBalanceStatus) {
    // A fixed moment on 10 March, so the statuses do not depend on the day the test is run.
    const QDateTime now(QDate(2025, 3, 10), QTime(9, 0));
    struct Case {
        double amountDue;
        const char* paymentStatus;
        const char* dueDate;
        double owed;
        const char* status;
    } cases[] = {
        {0, "", "2025-03-20", 500, "Not Due Yet"}, {0, "PAID", "2025-03-01", 0, "Paid"},
        {0.01, "", "2025-03-01", 0.01, "Paid"},    {120, "", "2025-03-10T18:00:00", 120, "Due Today"},
        {120, "", "2025-03-09", 120, "Overdue"},   {120, "", "someday", 120, "Not Due Yet"},
    };
    // With nothing recorded as due and no paid status, the whole total of 500 is owed; marked as
    // paid, nothing is. A remainder of a centavo or less reads as paid even when the due date is
    // past. Due dates are compared by day, so 18:00 today is still "Due Today", and a date that
    // cannot be read is not overdue.
    for (const auto& c : cases) {
        PosTransaction t;
        t.grandTotal = 500;
        t.amountDue = c.amountDue;
        t.paymentStatus = c.paymentStatus;
        t.dueDate = c.dueDate;
        EXPECT_DOUBLE_EQ(ComplianceReportService::amountDue(t), c.owed) << c.dueDate;
        EXPECT_EQ(ComplianceReportService::balanceStatus(t, now), c.status) << c.dueDate;
    }
}

TEST(ComplianceReportCredit, UtangAndOverdueReports) {
    ReportFixture fx;  // today is 2025-03-10
    // Builds the change applied to a sale. The inner lambda copies the two pointers; they point to
    // string literals, which outlive every call.
    const auto credit = [](const char* due, const char* invoice) {
        return [=](PosTransaction& t) {
            t.paymentMethod = "Utang / Credit";
            t.paymentMethodId = "utang_credit";
            t.dueDate = due;
            t.invoiceNumber = invoice;
        };
    };
    fx.sale("2025-03-01T09:00:00.000", 100, credit("2025-03-09", "YESTERDAY"));
    fx.sale("2025-03-02T09:00:00.000", 100, credit("2025-03-10", "TODAY"));
    fx.sale("2025-03-03T09:00:00.000", 100, credit("not a date", "UNREADABLE"));
    // Bought with a credit card and past its due date, yet it belongs in neither report.
    fx.sale("2025-03-04T09:00:00.000", 100, [](PosTransaction& t) {
        t.paymentMethod = "Credit Card";
        t.paymentMethodId = "card";
        t.paymentType = "Credit Card";
        t.dueDate = "2025-03-01";
    });
    const auto utang = fx.run(T::utangSales);
    ASSERT_EQ(utang.rows.size(), 3);
    // Newest sale first, whatever the due dates are.
    EXPECT_EQ(cell(utang, 0, "Invoice").toString(), "UNREADABLE");
    EXPECT_EQ(cell(utang, 0, "Balance Status").toString(), "Not Due Yet");
    EXPECT_EQ(cell(utang, 1, "Balance Status").toString(), "Due Today");
    EXPECT_EQ(cell(utang, 2, "Balance Status").toString(), "Overdue");
    EXPECT_EQ(cell(utang, 2, "Amount Due").toDouble(), 100.0);

    const auto overdue = fx.run(T::overdueAccounts);
    // Only a readable due date before today counts, so the sale due today and the one with the
    // unreadable date are left out.
    ASSERT_EQ(overdue.rows.size(), 1);
    EXPECT_EQ(cell(overdue, 0, "Invoice").toString(), "YESTERDAY");
    EXPECT_EQ(cell(overdue, 0, "Status").toString(), "Overdue");
}

TEST(ComplianceReportCredit, CreditReportsListExactlyTheSalesTheCreditRuleCounts) {
    // The database narrows the sales before the rule is applied: every way
    // of writing a credit sale must still reach the reports, and no other.
    struct Case {
        const char* code;
        const char* type;
        const char* method;
    } cases[] = {
        {"utang_credit", "", "Utang / Credit"},
        {"UTANG_CREDIT ", "", "Charge"},
        {"", " credit ", "Charge"},
        {"", "CREDIT", "Charge"},
        {"", "\tCredit\n", "Charge"},
        {"", "", "Utang / Credit"},
        {"", "", "  UTANG-credit!"},
        {"", "", "Utang Credit Card"},
        {"card", "Credit Card", "Credit Card"},
        {"cash", "Credit Card", "Cash"},
        {"", "", "Charge to Account"},
        {"", "Crédit", "Utang\u00a0Credit"},
        {"gcash", "", "Utang / Credit"},
        {"", "", "Cash"},
    };
    ReportFixture fx;  // today is 2025-03-10
    QStringList expected;
    int n = 0;
    for (const auto& c : cases) {
        const QString invoice = QStringLiteral("INV-%1").arg(++n, 2, 10, QLatin1Char('0'));
        const auto sale = fx.sale(QStringLiteral("2025-03-01T09:%1:00.000").arg(n, 2, 10, QLatin1Char('0')), 100,
                                  [&](PosTransaction& t) {
                                      t.paymentMethodId = QString::fromUtf8(c.code);
                                      t.paymentType = QString::fromUtf8(c.type);
                                      t.paymentMethod = QString::fromUtf8(c.method);
                                      // Before today and with nothing paid, so each credit sale is
                                      // overdue too and both reports must list the same invoices.
                                      t.dueDate = "2025-03-05";
                                      t.invoiceNumber = invoice;
                                  });
        // The rule itself decides what is expected. The sales are stored in time order and the
        // reports list the newest first, hence prepend.
        if (ComplianceReportService::isCreditTransaction(sale)) expected.prepend(invoice);
    }
    // Guards against an empty comparison: should the rule stop recognising credit sales, both
    // lists would shrink together and still agree.
    ASSERT_GE(expected.size(), 7);
    for (T type : {T::utangSales, T::overdueAccounts}) {
        const auto r = fx.run(type);
        QStringList listed;
        for (qsizetype i = 0; i < r.rows.size(); ++i) listed << cell(r, i, "Invoice").toString();
        EXPECT_EQ(listed, expected) << complianceReportName(type).toStdString();
    }
}

// The credit reports read by position (only dates set) against the ones made
// from whole sales: both credit rules, a card that never counts, every
// status, due today and overdue, the centavo threshold, stored gaps, ties
// at one moment and a sale stored after later ones.
TEST(ComplianceReportCredit, CreditReportsByPositionMatchTheWholeSaleRead) {
    struct Case {
        const char* code;
        const char* type;
        const char* method;
        const char* status;
        const char* due;
        double amountDue;
        const char* paymentStatus;
        const char* balanceStatus;
        const char* customer;  // nullptr: stored as NULL
    } cases[] = {
        {"utang_credit", "", "Utang / Credit", "completed", "2025-03-09", 0, "", "", "Bea"},
        {"", "Credit", "Charge", "completed", "2025-03-10", 0, "", "", "Bea"},
        {"card", "Credit Card", "Credit Card", "completed", "2025-03-01", 0, "", "", "Bea"},
        {"utang_credit", "", "Utang / Credit", "voided", "2025-03-01", 0, "", "", nullptr},
        {"utang_credit", "", "Utang / Credit", "refunded", "2025-03-01", 0, "", "", nullptr},
        {"", "Credit", "", "partially_refunded", "2025-03-01", 40, "", "", "  "},
        {"utang_credit", "", "Utang / Credit", "completed", "2025-03-01", 0.01, "", "", "Cy"},
        {"utang_credit", "", "Utang / Credit", "completed", "2025-03-01", 0.02, "", "", "Cy"},
        {"utang_credit", "", "Utang / Credit", "completed", "2025-03-01", 0, "PAID", "", "Cy"},
        {"UTANG_CREDIT ", "", "Charge", "completed", "2025-03-01", 0, "", "paid", "Cy"},
        {"", "", "Utang / Credit", "completed", "not a date", 0, "", "", "Cy"},
        {"", " credit ", "Charge", "completed", "2025-03-20", 0, "", "", "Bea"},
        {"", "", "Cash", "completed", "2025-03-01", 0, "", "", "Bea"},
        {"utang_credit", "", "Utang / Credit", "completed", "2025-03-10T18:00:00", 0, "", "", "Bea"},
    };
    ReportFixture fx;  // today is 2025-03-10
    int n = 0;
    for (const auto& c : cases) {
        // Stored in time order, three sales sharing each moment.
        const QString at =
            QStringLiteral("2025-03-0%1T09:%2:00.000").arg(1 + n / 5).arg(n / 3, 2, 10, QLatin1Char('0'));
        const auto t = fx.sale(at, 100 + n, [&](PosTransaction& p) {
            p.paymentMethodId = QString::fromUtf8(c.code);
            p.paymentType = QString::fromUtf8(c.type);
            p.paymentMethod = QString::fromUtf8(c.method);
            p.status = c.status;
            p.dueDate = c.due;
            p.amountDue = c.amountDue;
            p.paymentStatus = c.paymentStatus;
            p.balanceStatus = c.balanceStatus;
            if (c.customer) p.customerName = QString::fromUtf8(c.customer);
            // The fifth sale has no cashier name, the others alternate. Their shared cashier id is
            // what lets the filter below pass them all.
            p.cashierName = n == 4 ? "" : n % 2 ? "Ana" : "Cy";
        });
        if (!c.customer) fx.db().rawQuery("UPDATE transactions SET customer_name = NULL WHERE id = ?", {t.id});
        ++n;
    }
    ComplianceReportFilter viaRows;  // a text filter every sale passes: the whole sales are read
    viaRows.cashier = "u-1";
    // Runs both credit reports with the dates alone and again with the text filter added. It
    // returns the two results, so it can use only EXPECT: an ASSERT needs a function that returns
    // nothing.
    const auto compare = [&](const ComplianceReportFilter& dates, qsizetype utangRows, qsizetype overdueRows) {
        ComplianceReportFilter whole = dates;
        whole.cashier = viaRows.cashier;
        const auto utang = fx.run(T::utangSales, dates);
        EXPECT_EQ(utang.rows.size(), utangRows);
        EXPECT_EQ(utang.rows, fx.run(T::utangSales, whole).rows);
        EXPECT_EQ(utang.columns, fx.run(T::utangSales, whole).columns);
        const auto overdue = fx.run(T::overdueAccounts, dates);
        EXPECT_EQ(overdue.rows.size(), overdueRows);
        EXPECT_EQ(overdue.rows, fx.run(T::overdueAccounts, whole).rows);
        return std::pair{utang, overdue};
    };
    // Fourteen sales less the card and the cash one make twelve.
    const auto [utang, overdue] = compare({}, 12, 5);
    QStringList statuses;
    for (qsizetype i = 0; i < utang.rows.size(); ++i) statuses << cell(utang, i, "Balance Status").toString();
    // From the last sale stored back to the first. A due amount of 0.02 is overdue where 0.01 is
    // paid, and either the payment status or the balance status can mark a sale as paid, in any
    // case. The voided and refunded sales keep their place in the list.
    EXPECT_EQ(statuses, (QStringList{"Due Today", "Not Due Yet", "Not Due Yet", "Paid", "Paid", "Overdue", "Paid",
                                     "Overdue", "Overdue", "Overdue", "Due Today", "Overdue"}));
    EXPECT_EQ(cell(utang, 0, "Invoice").toString(), "SI-000014");
    EXPECT_EQ(cell(utang, 10, "Payment Method").toString(), "Charge");
    EXPECT_EQ(cell(utang, 7, "Payment Method").toString(), "");
    // The amount recorded as due goes before the total, which is 105 for this sale.
    EXPECT_DOUBLE_EQ(cell(utang, 7, "Amount Due").toDouble(), 40.0);
    EXPECT_EQ(cell(utang, 8, "Cashier").toString(), "");
    EXPECT_EQ(cell(utang, 8, "Amount Due").toDouble(), 104.0);  // refunded, nothing recorded as owed
    QStringList overdueInvoices;
    for (qsizetype i = 0; i < overdue.rows.size(); ++i) overdueInvoices << cell(overdue, i, "Invoice").toString();
    // Exactly the sales whose status above reads "Overdue", in the same order.
    EXPECT_EQ(overdueInvoices, (QStringList{"SI-000008", "SI-000006", "SI-000005", "SI-000004", "SI-000001"}));
    // The sixth to the tenth sale: five on credit, two of them overdue.
    compare(days(QDate(2025, 3, 2), QDate(2025, 3, 2)), 5, 2);

    // A sale stored after later ones (a clock set back) and one tied with a
    // stored time: still newest first, of equal times the first stored last.
    fx.sale("2025-03-01T08:00:00.000", 50, [](PosTransaction& p) {
        p.paymentMethodId = "utang_credit";
        p.dueDate = "2025-03-02";
        p.invoiceNumber = "SI-LATE";
    });
    // Credit by its type alone and at the moment of sales already stored, so both the rule and the
    // tie are tried on the late path.
    fx.sale("2025-03-02T09:02:00.000", 60, [](PosTransaction& p) {
        p.paymentType = "Credit";
        p.dueDate = "2025-03-02";
        p.invoiceNumber = "SI-TIE";
    });
    // Both new sales are on credit and overdue, so each count grows by two.
    const auto [late, lateOverdue] = compare({}, 14, 7);
    EXPECT_EQ(cell(late, late.rows.size() - 1, "Invoice").toString(), "SI-LATE");
    EXPECT_EQ(cell(lateOverdue, lateOverdue.rows.size() - 1, "Invoice").toString(), "SI-LATE");
}

TEST(ComplianceReportCredit, CustomerBalancesFromTheLedger) {
    ReportFixture fx;
    // The last argument is the credit limit. The 0 of the second customer means no limit, as the
    // "Unlimited" below shows.
    fx.customer("c1", "Bea", "0917", 1000);
    fx.customer("c2", "Carlo", "0918", 0);
    fx.customer("c3", "Dina", "0919", 500);
    // The same entries for both customers, so their rows can differ only through the limit.
    for (const char* id : {"c1", "c2"}) {
        fx.entry(id, "debit", 500, "2025-03-01T09:00:00.000");
        fx.entry(id, "credit", 200, "2025-03-02T09:00:00.000");
        fx.entry(id, "ADJUSTMENT", -50, "2025-03-03T09:00:00.000");
        fx.entry(id, "note", 999, "2025-03-03T09:00:00.000");  // counts in none of the sums
    }
    fx.entry("c3", "debit", 100, "2025-03-01T09:00:00.000");
    fx.entry("c3", "credit", 99.995, "2025-03-02T09:00:00.000");  // settled within a centavo

    const auto r = fx.run(T::customerBalances, days(QDate(2030, 1, 1), QDate(2030, 1, 1)));  // dates do not apply
    // Dina's remaining half centavo counts as settled, which keeps her out of the plain report.
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(cell(r, 0, "Customer").toString(), "Bea");
    // 500 less 200 paid, and the adjustment of -50 added with its sign; the limit of 1000 then
    // leaves 750.
    EXPECT_DOUBLE_EQ(cell(r, 0, "Remaining Balance").toDouble(), 250.0);
    EXPECT_DOUBLE_EQ(cell(r, 0, "Available Credit").toDouble(), 750.0);
    EXPECT_EQ(cell(r, 0, "Credit Status").toString(), "active");
    EXPECT_DOUBLE_EQ(cell(r, 0, "Adjustments").toDouble(), -50.0);
    // A text stands in a column that otherwise holds amounts, so a reader of this cell has to
    // expect either.
    EXPECT_EQ(cell(r, 1, "Available Credit").toString(), "Unlimited");

    ComplianceReportFilter search;
    // A phone number. A search brings a settled customer back into the report, as the one row
    // shows.
    search.search = "0919";
    const auto settled = fx.run(T::customerBalances, search);
    ASSERT_EQ(settled.rows.size(), 1);
    EXPECT_EQ(cell(settled, 0, "Customer").toString(), "Dina");
}

TEST(ComplianceReportCredit, CollectionsAndPaymentHistory) {
    ReportFixture fx;
    fx.customer("c1", "Bea", "0917", 1000);
    fx.entry("c1", "debit", 500, "2025-03-01T09:00:00.000");
    fx.entry("c1", "Credit", 200, "2025-03-02T09:00:00.000", "GCash");
    // An entry for a customer id without a customer record.
    fx.entry("gone", "credit", 50, "2025-03-03T09:00:00.000", "Cash");

    const auto collections = fx.run(T::collections);
    ASSERT_EQ(collections.rows.size(), 2);
    // The id stands in for the missing name. The debit is no collection and is not listed.
    EXPECT_EQ(cell(collections, 0, "Customer").toString(), "gone");
    EXPECT_EQ(cell(collections, 1, "Customer").toString(), "Bea");
    EXPECT_EQ(cell(collections, 1, "Amount Paid").toDouble(), 200.0);

    ComplianceReportFilter customer, method, invoice;
    // "gone" holds an "e" too, but the filter looks at the customer's name and not at the id shown
    // in its place, so only Bea is found.
    customer.customer = "e";  // the missing customer has no name to match
    method.paymentMethod = "gcash";
    invoice.invoiceNumber = "nothing";  // does not apply to the ledger
    EXPECT_EQ(fx.run(T::collections, customer).rows.size(), 1);
    EXPECT_EQ(fx.run(T::collections, method).rows.size(), 1);
    // All three entries, the debit among them, despite an invoice number that matches none.
    EXPECT_EQ(fx.run(T::paymentHistory, invoice).rows.size(), 3);
    const auto history = fx.run(T::paymentHistory);
    EXPECT_EQ(history.columns, QStringList({"Date", "Customer", "Type", "Invoice", "Payment Method", "Reference Number",
                                            "Amount", "Balance After"}));
    // The oldest entry comes last.
    EXPECT_EQ(cell(history, 2, "Type").toString(), "debit");
}

TEST(ComplianceReportService, GrandAccumulatedHonoursOnlyTheDates) {
    ReportFixture fx;
    fx.db().insert("z_readings",
                   {{"id", "z1"},
                    {"z_reading_number", "Z-0001"},
                    {"business_date", "2025-03-01"},
                    {"closed_at", "2025-03-01T23:00:00.000"},
                    {"previous_accumulated_total", 1000.0},
                    {"current_sales_total", 250.0},
                    {"current_accumulated_total", 1250.0},
                    {"terminal_id", "T-1"},
                    {"created_at", "2025-03-01T23:00:00.000"},
                    {"updated_at", "2025-03-01T23:00:00.000"}},
                   AppDatabase::Conflict::Abort);
    ComplianceReportFilter terminal;
    // Differs from the stored T-1, and the reading is listed all the same.
    terminal.terminal = "other";
    const auto r = fx.run(T::grandAccumulatedSales, terminal);
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.columns, QStringList({"Z Reading", "Business Date", "Previous Total", "Current Period Total",
                                      "Accumulated Total"}));
    EXPECT_EQ(cell(r, 0, "Accumulated Total").toDouble(), 1250.0);
    // The dates do apply: the reading belongs to 1 March.
    EXPECT_EQ(fx.run(T::grandAccumulatedSales, days(QDate(2025, 3, 2), QDate(2025, 3, 2))).rows.size(), 0);
}

// ---- The reports summed by the database (only dates set) against references
// made the way they were made before: the same cells, to the last bit of
// every sum, and the same files. ----

namespace {

// A sum as the reports write it: freed of the noise of binary addition (to a
// millionth), money then rounded to the centavo.
double asQuantity(const QVariant& sum) { return roundToPlaces(sum.toDouble(), 6); }
// The order of the two steps matters: a sum that noise has pushed just under half a centavo is
// first put back on the half and only then rounded to the centavo.
double asMoney(const QVariant& sum) { return roundMoney(asQuantity(sum)); }

// The product report as one GROUP BY over the lines of the counted sales:
// completed ones whole, partly refunded ones with their goods whole and
// their money at the share that remains; amounts to the centavo.
ComplianceReportResult summedProductsReference(AppDatabase& db, const ComplianceReportFilter& f) {
    // Comes before the query, which reads the refund records for every partly refunded sale.
    db.ensureCorrectionSchema();
    QStringList where{QStringLiteral(
        "lower(trim(COALESCE(t.status, 'completed'))) IN ('completed', 'partially_refunded')")};
    QVariantList args;
    // The bounds are compared as text, and a text such as "not a date" sorts after any year. The
    // pattern keeps those out, but only when a date is set, so that an open report still includes
    // them.
    if (f.from || f.to) where << QStringLiteral("t.created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'");
    if (f.from) {
        where << QStringLiteral("t.created_at >= ?");
        // Written as a local timestamp in the form the sales are stored in, which is what makes
        // comparing texts the same as comparing times.
        args << isoTimestamp(f.from->toLocalTime());
    }
    if (f.to) {
        where << QStringLiteral("t.created_at <= ?");
        args << isoTimestamp(f.to->toLocalTime());
    }
    // Name and SKU are bare columns beside MIN(i.rowid), and SQLite takes them from the row that
    // holds the minimum, so a product goes by its first stored line. A cost of NULL or 0 falls
    // back to the product's cost and then to 0. The share is the part of the total not refunded,
    // held between 0 and 1: 60 with 15 refunded gives 0.75. It multiplies amount and profit but
    // not the quantity.
    const QString sql =
        QStringLiteral(
            "SELECT i.product_id AS id, i.product_name AS name, i.sku AS sku, MIN(i.rowid) AS first, "
            "TOTAL(i.quantity) AS qty, TOTAL(i.total * %2) AS amount, "
            "TOTAL((i.total - coalesce(nullif(i.unit_cost_snapshot, 0), "
            "(SELECT p.cost_price FROM products p WHERE p.id = i.product_id), 0) * i.quantity) * %2) AS profit "
            "FROM transaction_items i JOIN transactions t ON t.id = i.transaction_id WHERE %1 "
            "GROUP BY i.product_id ORDER BY first")
            .arg(where.join(QStringLiteral(" AND ")),
                 QStringLiteral("(CASE WHEN lower(trim(t.status)) = 'partially_refunded' AND t.grand_total > 0 "
                                "THEN MAX(0.0, MIN(1.0, (t.grand_total - (SELECT TOTAL(r.refund_amount) FROM "
                                "refund_transactions r WHERE r.sale_id = t.id)) / t.grand_total)) ELSE 1.0 END)"));
    QList<OrderedMap<QVariant>> rows;
    forEachRow(db, sql, args, [&](const QVariantMap& row) {
        // The order of these entries becomes the order of the report's columns.
        rows << OrderedMap<QVariant>{{QStringLiteral("Product"), row.value(QStringLiteral("name")).toString()},
                                     {QStringLiteral("SKU"), row.value(QStringLiteral("sku")).toString()},
                                     {QStringLiteral("Quantity Sold"), asQuantity(row.value(QStringLiteral("qty")))},
                                     {QStringLiteral("Sales Amount"), asMoney(row.value(QStringLiteral("amount")))},
                                     {QStringLiteral("Profit"), asMoney(row.value(QStringLiteral("profit")))}};
    });
    return ComplianceReportResult::fromRecords(ComplianceReportType::productSales, rows);
}

// Every cell alike in type and value (a sum to its last bit), and the files
// made from both alike byte for byte.
void summedReportsExpectSame(const ComplianceReportResult& made, const ComplianceReportResult& reference) {
    ASSERT_EQ(made.columns, reference.columns);
    ASSERT_EQ(made.rowCount(), reference.rowCount());
    for (qsizetype r = 0; r < made.rowCount(); ++r)
        for (qsizetype c = 0; c < made.columns.size(); ++c) {
            const QVariant a = made.cell(r, c), b = reference.cell(r, c);
            ASSERT_EQ(a.typeId(), b.typeId()) << r << "," << c;
            if (a.typeId() == QMetaType::Double) {
                const double x = a.toDouble(), y = b.toDouble();
                // The bytes are compared because == is too lenient for this purpose: it takes 0.0
                // and -0.0 for equal.
                EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0)
                    << made.columns.at(c).toStdString() << " row " << r << ": " << x << " vs " << y;
            } else {
                EXPECT_EQ(a, b) << made.columns.at(c).toStdString() << " row " << r;
            }
        }
    EXPECT_EQ(compliance_report_renderer::buildCsv(made), compliance_report_renderer::buildCsv(reference));
    EXPECT_EQ(compliance_report_renderer::buildExcel(made), compliance_report_renderer::buildExcel(reference));
}

// A month of sales written as a shop writes them and as it should not:
// every status, sales of another terminal stored late with their lines
// between others', lines of a sale that is gone, the same product twice in
// a sale, amounts stored as text, blob and text ids alike in their bytes,
// and many small fractional amounts whose sum depends on the order added.
struct SummedReportsShop {
    ReportFixture fx;
    QStringList saleIds;

    SummedReportsShop() {
        // Has a cost of its own, for the lines below that come without a usable snapshot.
        Product costed{.id = "p-costed", .name = "Costed", .sellingPrice = 20};
        costed.costPrice = 7.3;
        fx.db().insert("products", costed.toMap(), AppDatabase::Conflict::Abort);
        const char* statuses[] = {"completed", "voided", "refunded",  "partially_refunded",
                                  "completed", "unpaid", "completed", "Completed"};
        const char* methods[] = {"Cash", "GCash", "Split", "Card", ""};
        // Eight statuses and five methods share no factor, so eighty sales go through each pairing
        // of the two lists twice.
        for (int n = 0; n < 80; ++n) {
            // The day starts over after 28 sales, so the later sales fall between the earlier ones
            // by time.
            const QString at = QStringLiteral("2025-03-%1T%2:%3:00.000")
                                   .arg(1 + n % 28, 2, 10, QLatin1Char('0'))
                                   .arg(8 + n % 11, 2, 10, QLatin1Char('0'))
                                   .arg(n % 60, 2, 10, QLatin1Char('0'));
            const double total = 0.1 * (n % 17) + 19.99 * (n % 5) + 0.07;
            const auto t = fx.sale(at, total, [&](PosTransaction& p) {
                p.status = statuses[n % 8];
                p.paymentMethod = methods[n % 5];
                p.terminalId = n % 3 ? QStringLiteral("T-1") : QStringLiteral("T-2");
                // The subtotal exceeds the total by exactly the discount on the next line.
                p.subtotal = total + 0.01 * (n % 7);
                p.discountTotal = 0.01 * (n % 7);
                // Every fourth sale carries no tax; those are the ones given exempt or zero rated
                // amounts below.
                p.taxTotal = n % 4 == 0 ? 0 : total * 12 / 112;
            });
            saleIds << t.id;
            if (n % 4 == 0)
                fx.breakdown(t.id, {{"vat_exempt_sales", total}, {"zero_rated_sales", n % 8 == 0 ? total : 0}});
            // A product sold in every sale by tenths, so its sums are long and show a difference
            // in the order of adding. Its snapshot is 0 in every fourth sale.
            fx.line(t.id, "p-small", 0.1 * (1 + n % 3), 0.1 + 0.01 * (n % 9), QVariant(0.03 * (n % 4)));
            // Odd sales sell p1 and even ones p2, and every third line has no cost.
            fx.line(t.id, n % 2 ? "p1" : "p2", 3 - n % 3, 1.1 * (n % 6) + 0.3, n % 3 ? QVariant(0.7) : QVariant());
            if (n % 5 == 0) fx.line(t.id, "p1", 1 + n % 2, 0.35, QVariant(0.15));  // the same product again
            // Sold at times with a snapshot of 0 and at times with none. Either way the product's
            // 7.3 applies, and the line earns 39.9 - 14.6 = 25.3.
            if (n % 6 == 0) fx.line(t.id, "p-costed", 2, 39.9, n % 12 ? QVariant(0) : QVariant());
        }
        // Another terminal's sales, made earlier and stored now, with their
        // lines stored between the lines of a newer sale.
        const auto late = fx.sale("2025-02-27T16:00:00.000", 60, [](PosTransaction& p) { p.terminalId = "T-9"; });
        const auto newer = fx.sale("2025-03-29T10:00:00.000", 12.3);
        // The order of these four inserts is the point: the late sale's lines get rowids between
        // those of the newer one.
        fx.line(newer.id, "p-small", 0.3, 0.17, 0.05);
        fx.line(late.id, "p-small", 0.7, 0.33, 0.05);
        fx.line(late.id, "p-late", 1, 60, 22);
        fx.line(newer.id, "p-small", 0.2, 0.19, 0.05);
        // Added in stored order 0.1 + 0.2 + 0.3 makes 0.6000000000000001; by
        // sale (the late one first), then quantity, 0.2 + 0.3 + 0.1 makes 0.6.
        fx.line(newer.id, "p-order", 2, 0.1);
        fx.line(late.id, "p-order", 1, 0.2);
        fx.line(newer.id, "p-order", 1, 0.3);
        fx.line(QStringLiteral("sale-gone"), "p-small", 5, 9.99, 1);  // its sale was deleted
        fx.line(QStringLiteral("sale-gone"), "p-orphan", 1, 5);
        // Amounts stored as text: one reads as its leading number, one as 0.
        fx.line(newer.id, "p-text", 1, 2.5, 1);
        // After the updates below the two lines give a quantity of 1 + 0 and an amount of 2.5 +
        // 4.5 = 7. The profit is 1.5 + 4.5 = 6, because a quantity read as 0 costs nothing.
        fx.line(newer.id, "p-text", 2, 4.5, 1);
        auto& db = fx.db();
        db.execute("UPDATE transaction_items SET total = '2.5 pesos' WHERE product_id = 'p-text' AND quantity = 1");
        db.execute("UPDATE transaction_items SET quantity = 'two' WHERE product_id = 'p-text' AND quantity = 2");
        // A product's first line named otherwise than its later ones, a line
        // without SKU, and a product id stored as a blob of the bytes "p2".
        db.execute(
            "UPDATE transaction_items SET product_name = 'Old name' WHERE rowid = "
            "(SELECT MIN(rowid) FROM transaction_items WHERE product_id = 'p1')");
        db.execute("UPDATE transaction_items SET sku = NULL WHERE product_id = 'p-late'");
        // Stored with a text id first and changed to the blob afterwards, which leaves this
        // product with a name of its own.
        fx.line(newer.id, "p-blob", 1, 1.25, 0.5);
        db.execute("UPDATE transaction_items SET product_id = X'7032' WHERE product_id = 'p-blob'");
    }
};

}  // namespace

TEST(ComplianceSummedReports, ProductSalesMatchTheGroupedReadToTheLastBit) {
    // Built anew for the test, with all its odd rows already in place before the first report is
    // run.
    SummedReportsShop shop;
    const ComplianceReportFilter everything;  // every line read once
    const auto all = shop.fx.run(ComplianceReportType::productSales, everything);
    // The eight are p-small, p1, p2, p-costed, p-late, p-order, p-text and the one with the blob
    // id.
    ASSERT_EQ(all.rows.size(), 8);  // the lines of the deleted sale's own product count nowhere
    summedReportsExpectSame(all, summedProductsReference(shop.fx.db(), everything));
    // The text product "p2" and the blob of its bytes stay two products.
    int p2 = 0;
    // SQLite does not hold a text and a blob equal even when their bytes are, so grouping keeps
    // the two apart. Merged, they would also have left seven rows above.
    for (qsizetype r = 0; r < all.rows.size(); ++r) p2 += all.value(r, "Product").toString() == "Product p2";
    EXPECT_EQ(p2, 1);
    // Date windows: their lines found through their sales.
    for (const auto& window : {days(QDate(2025, 2, 1), QDate(2025, 3, 31)), days(QDate(2025, 3, 5), QDate(2025, 3, 12)),
                               days(QDate(2025, 2, 27), QDate(2025, 2, 27))}) {
        // All three windows have a start, so it can be read without a check.
        SCOPED_TRACE(window.from->toString(Qt::ISODate).toStdString());
        summedReportsExpectSame(shop.fx.run(ComplianceReportType::productSales, window),
                                summedProductsReference(shop.fx.db(), window));
    }
    // Read inside a transaction already open on the connection: the same.
    shop.fx.db().transaction(
        [&] { summedReportsExpectSame(shop.fx.run(ComplianceReportType::productSales, everything), all); });
    // The held result the screen exports is the same file.
    const auto held = shop.fx.service.generateHeld(ComplianceReportType::productSales, everything);
    EXPECT_EQ(compliance_report_renderer::buildCsv(held), compliance_report_renderer::buildCsv(all));
}
