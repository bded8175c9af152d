#include <gtest/gtest.h>

#include <QDateTime>
#include <QSemaphore>
#include <QSignalSpy>
#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

#include "local_db/app_database.h"
#include "models/sales_figures.h"
#include "repositories/transaction_repository.h"
#include "support/event_loop.h"
#include "support/table_rows.h"
#include "support/temp_app_data.h"
#include "utils/background.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "viewmodels/sales_history_rules.h"
#include "viewmodels/sales_viewmodel.h"

using namespace qpos;
namespace history_rules = qpos::sales_history_rules;
using qpos::test::insertRow;

namespace {

QDateTime on(int month, int day, int hour, int minute = 0, int second = 0, int ms = 0) {
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second, ms));
}
QString at(int month, int day, int hour, int minute = 0) { return isoTimestamp(on(month, day, hour, minute)); }

// Newest first by the stored text, so a time that is not a date ("soon")
// sorts before the dated ones. A fresh database with sale rows written straight into the sales tables and
// the view model over them, on a clock standing at 13 December 2026 10:00.
struct SalesFixture {
    SalesFixture() {
        repo = std::make_unique<TransactionRepository>(
            TransactionRepository::Dependencies{.db = fresh.db(), .clock = &clock});
        vm = std::make_unique<SalesViewModel>(*repo, &clock);
    }
    void sale(const QString& id, const QString& createdAt, const QVariantMap& values = {}) {
        QVariantMap row = {{"id", id},
                           {"invoice_number", "SI-" + id},
                           {"cashier_id", "c1"},
                           {"cashier_name", "Carla"},
                           {"subtotal", 100.0},
                           {"discount_total", 0.0},
                           {"tax_total", 0.0},
                           {"grand_total", 100.0},
                           {"payment_method", "Cash"},
                           {"cash_received", 100.0},
                           {"change_amount", 0.0},
                           {"status", "completed"},
                           {"created_at", createdAt},
                           {"sync_status", "local"}};
        for (auto it = values.cbegin(); it != values.cend(); ++it) row.insert(it.key(), it.value());
        insertRow(fresh.db().instance(), "transactions", row);
    }
    void line(const QString& saleId, const QString& category, double total = 100) {
        insertRow(fresh.db().instance(), "transaction_items",
                  {{"id", QStringLiteral("line-%1").arg(++lines)},
                   {"transaction_id", saleId},
                   {"product_id", "p"},
                   {"product_name", "Product"},
                   {"category_name", category},
                   {"quantity", 1.0},
                   {"price", total},
                   {"discount", 0.0},
                   {"total", total}});
    }
    // A refund recorded against the sale (as CorrectionService records one).
    void refund(const QString& saleId, double amount) {
        insertRow(fresh.db().instance(), "refund_transactions",
                  {{"id", QStringLiteral("refund-%1").arg(++refunds)},
                   {"refund_reference", QStringLiteral("REF-%1").arg(refunds)},
                   {"sale_id", saleId},
                   {"invoice_number", "SI-" + saleId},
                   {"refund_amount", amount},
                   {"reason", "Returned"},
                   {"approved_by", "Mara"},
                   {"refunded_at", isoTimestamp(clock.nowDateTime())}});
    }
    QStringList ids() {
        QStringList out;
        for (const PosTransaction& t : vm->transactions()) out << t.id;
        return out;
    }

    test::FreshDatabase fresh;
    FakeClock clock{on(12, 13, 10)};
    std::unique_ptr<TransactionRepository> repo;
    std::unique_ptr<SalesViewModel> vm;
    int lines = 0;
    int refunds = 0;
};

}  // namespace

TEST(SalesHistoryRules, StatusWordsNeverShowTheStoredKey) {
    struct Case {
        const char* status;
        const char* text;
        history_rules::BadgeTone tone;
    } cases[] = {
        {"", "Completed", history_rules::BadgeTone::green},
        {" completed ", "Completed", history_rules::BadgeTone::green},
        {"partially_refunded", "Partly refunded", history_rules::BadgeTone::amber},
        {"Refunded", "Refunded", history_rules::BadgeTone::orange},
        {"voided", "Voided", history_rules::BadgeTone::red},
        {"pay_later", "Pay later", history_rules::BadgeTone::green},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(history_rules::saleStatusLabel(c.status).text, c.text) << c.status;
        EXPECT_EQ(history_rules::saleStatusLabel(c.status).tone, c.tone) << c.status;
    }
}

TEST(SalesHistoryRules, BadgeTonesAreStatusTonesOfTheTheme) {
    EXPECT_EQ(history_rules::statusTone(history_rules::BadgeTone::green), StatusTone::success);
    EXPECT_EQ(history_rules::statusTone(history_rules::BadgeTone::red), StatusTone::error);
    EXPECT_EQ(history_rules::statusTone(history_rules::BadgeTone::orange), StatusTone::warning);
    EXPECT_EQ(history_rules::statusTone(history_rules::BadgeTone::amber), StatusTone::caution);
}

TEST(SalesHistoryRules, BadgesAndCorrectionChoicesFollowTheStatus) {
    struct Case {
        const char* status;
        bool locked;
        const char* badge;
        history_rules::BadgeTone tone;
        bool voidable, refundable;
    } cases[] = {
        {"completed", false, "PAID", history_rules::BadgeTone::green, true, true},
        {" Completed ", false, "PAID", history_rules::BadgeTone::green, true, true},
        {"partially_refunded", false, "PARTIAL REFUND", history_rules::BadgeTone::amber, false, true},
        {"refunded", false, "REFUNDED", history_rules::BadgeTone::orange, false, false},
        {"VOIDED", false, "VOIDED", history_rules::BadgeTone::red, false, false},
        {"completed", true, "PAID", history_rules::BadgeTone::green, false, false},
        {"partially_refunded", true, "PARTIAL REFUND", history_rules::BadgeTone::amber, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        PosTransaction sale;
        sale.status = c.status;
        sale.isLocked = c.locked;
        EXPECT_EQ(history_rules::badgeFor(sale.status).text, c.badge);
        EXPECT_EQ(history_rules::badgeFor(sale.status).tone, c.tone);
        EXPECT_EQ(history_rules::correctionsFor(sale, true, true).voidable, c.voidable);
        EXPECT_EQ(history_rules::correctionsFor(sale, true, true).refundable, c.refundable);
        EXPECT_FALSE(history_rules::correctionsFor(sale, false, false).voidable);
        EXPECT_FALSE(history_rules::correctionsFor(sale, false, false).refundable);
    }
}

// A correction the user cannot make is not offered as if he could: disabled,
// with the reason (the control off, or the role's right missing).
TEST(SalesHistoryRules, RefusedCorrectionsSayWhy) {
    using history_rules::CorrectionGates;
    struct Case {
        const char* what;
        CorrectionGates gates;
        bool voidable, refundable;
        const char* voidWhy;
        const char* refundWhy;
    };
    const Case cases[] = {
        {"all open", {true, true, true, true}, true, true, "", ""},
        {"controls off", {true, true, false, false}, false, false, "Void control is off in Compliance Configuration.",
         "Refund control is off in Compliance Configuration."},
        {"no rights", {false, false, true, true}, false, false,
         "Your role may not void sales. Ask a manager or the owner to do it.",
         "Your role may not refund sales. Ask a manager or the owner to do it."},
        {"refund only", {false, true, true, true}, false, true,
         "Your role may not void sales. Ask a manager or the owner to do it.", ""},
    };
    PosTransaction sale;
    sale.status = "completed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto choices = history_rules::correctionsFor(sale, c.gates);
        EXPECT_EQ(choices.voidable, c.voidable);
        EXPECT_EQ(choices.refundable, c.refundable);
        EXPECT_EQ(choices.voidWhy, c.voidWhy);
        EXPECT_EQ(choices.refundWhy, c.refundWhy);
    }
    sale.status = "voided";  // nothing to correct: no reason either
    const auto none = history_rules::correctionsFor(sale, CorrectionGates{});
    EXPECT_TRUE(none.voidWhy.isEmpty() && none.refundWhy.isEmpty());

    // A sale a Z-Reading locked says so on each correction its status
    // allows, whatever the user may do.
    sale.isLocked = true;
    for (const char* status : {"completed", "partially_refunded", "refunded"}) {
        SCOPED_TRACE(status);
        sale.status = status;
        const auto locked = history_rules::correctionsFor(sale, CorrectionGates{true, true, true, true});
        EXPECT_FALSE(locked.voidable);
        EXPECT_FALSE(locked.refundable);
        EXPECT_EQ(locked.voidWhy, sale.status == "completed" ? "Locked by Z-Reading" : "");
        EXPECT_EQ(locked.refundWhy, sale.status == "refunded" ? "" : "Locked by Z-Reading");
    }
}

TEST(SalesHistoryRules, TextsOfRowsSheetsDetailsAndDialogs) {
    PosTransaction sale;
    sale.invoiceNumber = "SI-1";
    sale.cashierName = "Carla";
    sale.paymentMethod = "Utang / Credit";
    sale.createdAt = "not a time";
    sale.customerName = QString("  ");
    sale.grandTotal = 250;
    sale.status = "partially_refunded";
    EXPECT_EQ(history_rules::rowSubtitle(sale), "Utang / Credit | not a time");
    const history_rules::Rows sheet = history_rules::sheetRows(sale);
    EXPECT_TRUE(sheet.contains(qMakePair(QStringLiteral("Status"), QStringLiteral("PARTIALLY_REFUNDED"))));
    // "Amount Due" is what is still owed: nothing once a credit sale is collected.
    const struct {
        const char* method;
        const char* type;
        double due;
        const char* shown;  // nullptr: no row
    } dues[] = {{"Utang / Credit", "", 0, "PHP 0.00"},
                {"Utang / Credit", "", 300, "PHP 300.00"},
                {"Cash", "credit", 120.5, "PHP 120.50"},
                {"Utang / Credit", "", -5, "PHP 0.00"},
                {"Cash", "cash", 300, nullptr}};
    for (const auto& d : dues) {
        PosTransaction credit = sale;
        credit.paymentMethod = d.method;
        credit.paymentType = d.type;
        credit.amountDue = d.due;
        const history_rules::Rows rows = history_rules::sheetRows(credit);
        const auto due = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.first == "Amount Due"; });
        if (!d.shown)
            EXPECT_EQ(due, rows.end()) << d.method;
        else
            EXPECT_EQ(due != rows.end() ? due->second : QString(), d.shown) << d.method << " " << d.due;
    }
    // Blank customer fields stay out; four rows remain.
    sale.customerName.reset();
    EXPECT_EQ(history_rules::detailRows(sale).size(), 4);

    TransactionItem line;
    line.quantity = 2;
    line.sku = "SKU-9";
    EXPECT_EQ(history_rules::lineSubtitle(line), "Qty 2 | SKU-9");
    line.sku.clear();
    line.variantName = "Large";
    line.variantDetails = QString();  // an empty detail text wins over the name
    EXPECT_EQ(history_rules::lineSubtitle(line), "Qty 2");

    const struct {
        const char* text;
        double amount;
    } amounts[] = {{" 12.50 ", 12.5}, {"abc", 0}, {"nan", 0}, {"inf", 0}, {"", 0}};
    for (const auto& a : amounts) EXPECT_DOUBLE_EQ(history_rules::refundAmountOf(a.text), a.amount) << a.text;
    EXPECT_EQ(history_rules::chosenReason("Other", "  Torn box "), "Torn box");
    EXPECT_EQ(history_rules::chosenReason("Wrong Item", "ignored"), "Wrong Item");
    EXPECT_TRUE(history_rules::canApproveOwnCorrection("Owner"));
    EXPECT_FALSE(history_rules::canApproveOwnCorrection("manager"));
    EXPECT_EQ(history_rules::showingLine(20, 35), "Showing 20 of 35 receipts");
}

// The period edges: a rolling week, calendar days, a custom range of whole
// days, and a time that does not read as a date counting as now.
TEST(SalesViewModel, PeriodsFollowTheLocalCalendarAndTheRollingWeek) {
    SalesFixture f;
    f.sale("week-in", isoTimestamp(on(12, 6, 10)) + "001");  // 10:00:00.000001
    f.sale("week-out", isoTimestamp(on(12, 6, 10)));
    f.sale("yesterday-late", at(12, 12, 23, 50));
    f.sale("today", at(12, 13, 9));
    f.sale("future", at(12, 20, 9));
    f.sale("month", at(12, 1, 9));
    f.sale("year", at(3, 1, 9));
    f.sale("last-year", isoTimestamp(QDateTime(QDate(2025, 12, 31), QTime(23, 0))));
    f.sale("garbled", "soon");
    f.vm->loadTransactions();
    const struct {
        const char* period;
        QStringList ids;
    } cases[] = {
        {"Today", {"garbled", "today"}},
        {"Yesterday", {"yesterday-late"}},
        {"This Week", {"garbled", "future", "today", "yesterday-late", "week-in"}},
        {"This Month", {"garbled", "future", "today", "yesterday-late", "week-in", "week-out", "month"}},
        {"This Year", {"garbled", "future", "today", "yesterday-late", "week-in", "week-out", "month", "year"}},
        {"Custom",
         {"garbled", "future", "today", "yesterday-late", "week-in", "week-out", "month", "year", "last-year"}},
    };
    for (const auto& c : cases) {
        f.vm->setFilter(c.period);
        EXPECT_EQ(f.ids(), c.ids) << c.period;
        EXPECT_EQ(f.vm->totalTransactions(), c.ids.size()) << c.period;
    }
    f.vm->setCustomRange({QDate(2026, 12, 6), QDate(2026, 12, 6)});
    EXPECT_EQ(f.vm->filter(), "Custom");
    EXPECT_EQ(f.ids(), (QStringList{"week-in", "week-out"}));
    f.vm->setCustomRange({QDate(2026, 12, 13), QDate(2026, 12, 14)});
    EXPECT_EQ(f.ids(), (QStringList{"garbled", "today"}));

    // At 00:30 a sale of 23:50 the evening before is yesterday's.
    f.clock.set(on(12, 13, 0, 30));
    f.vm->setFilter("Yesterday");
    EXPECT_EQ(f.ids(), (QStringList{"yesterday-late"}));
}

TEST(SalesViewModel, SearchStatusesCategoriesAndTotals) {
    SalesFixture f;
    f.sale("a", at(12, 13, 9), {{"customer_name", "Ana Reyes"}, {"customer_tin", "123-456"}, {"grand_total", 150.0}});
    f.sale("b", at(12, 13, 8), {{"customer_business_name", "Reyes Hardware"}, {"status", "partially_refunded"}});
    f.sale("c", at(12, 13, 7), {{"customer_contact", "0917 555"}, {"status", "voided"}});
    f.sale("open", at(12, 13, 6), {{"status", "unpaid"}});
    f.sale("month", at(12, 1, 6));
    f.line("a", "Drinks");
    f.line("b", "Drinks");
    f.line("month", "Snacks");
    f.refund("b", 25);
    f.vm->loadTransactions();
    EXPECT_EQ(f.ids(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(f.vm->totalTransactions(), 3);
    EXPECT_DOUBLE_EQ(f.vm->totalSales(), 225);  // the partly refunded sale at what remains, the voided one nothing
    EXPECT_EQ(f.vm->categoryOptions(), (QStringList{"All Categories", "Drinks"}));
    ASSERT_EQ(f.vm->todayCompletedTransactions().size(), 1);

    const struct {
        const char* search;
        QStringList ids;
    } searches[] = {{"REYES", {"a", "b"}},    {"123-456", {"a"}},   {"0917", {"c"}},
                    {"   ", {"a", "b", "c"}}, {"reyes 123", {"a"}}, {"nobody", {}}};
    for (const auto& s : searches) {
        f.vm->setQuery(s.search);
        EXPECT_EQ(f.ids(), s.ids) << s.search;
    }
    f.vm->setQuery({});

    // One category: the counted sales with a line of it, the partly refunded
    // one too; the voided sale goes.
    f.vm->setCategoryFilter("Drinks");
    EXPECT_EQ(f.ids(), (QStringList{"a", "b"}));
    // A category of this month that today lacks falls back to all categories.
    f.vm->setFilter("This Month");
    f.vm->setCategoryFilter("Snacks");
    EXPECT_EQ(f.ids(), (QStringList{"month"}));
    f.vm->setFilter("Today");
    EXPECT_EQ(f.vm->categoryFilter(), "All Categories");
    EXPECT_EQ(f.ids(), (QStringList{"a", "b", "c"}));
}

// What a sale adds to the totals: a completed one its grand total, a partly
// refunded one what remains after its refunds (kept between 0 and the grand
// total), a refunded or voided one nothing; each counts once.
TEST(SalesViewModel, PartlyRefundedSalesCountAtWhatRemains) {
    const struct {
        const char* what;
        const char* status;
        double grand;
        QList<double> refunds;
        double counted;
    } cases[] = {
        {"completed", "completed", 1000, {}, 1000},
        {"partly refunded", "partially_refunded", 1000, {250}, 750},
        {"two refunds", "partially_refunded", 1000, {100, 150}, 750},
        {"status with blanks and capitals", " Partially_Refunded ", 1000, {250}, 750},
        {"refunds beyond the total", "partially_refunded", 1000, {600, 600}, 0},
        {"partly refunded, no refund recorded", "partially_refunded", 1000, {}, 1000},
        {"refunded", "refunded", 1000, {1000}, 0},
        {"voided", "voided", 1000, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SalesFixture f;
        f.sale("s", at(12, 13, 9), {{"status", c.status}, {"grand_total", c.grand}});
        f.sale("other", at(12, 13, 8), {{"grand_total", 40.0}});
        for (double r : c.refunds) f.refund("s", r);
        f.vm->loadTransactions();
        EXPECT_EQ(f.vm->totalTransactions(), 2);
        EXPECT_DOUBLE_EQ(f.vm->totalSales(), c.counted + 40);
    }
}

// The Category Sales cards count a partly refunded sale at the share that
// remains of its money (100 refunded 25: three quarters); its goods count
// whole, since a refund of an amount returns none.
TEST(SalesViewModel, CategorySalesCountAPartlyRefundedSaleAtWhatRemains) {
    SalesFixture f;
    f.sale("a", at(12, 13, 9));
    f.sale("b", at(12, 13, 8), {{"status", "partially_refunded"}});
    f.sale("c", at(12, 13, 7), {{"status", "voided"}});
    f.line("a", "Drinks");
    f.line("b", "Drinks");
    f.line("c", "Drinks");
    f.refund("b", 25);
    f.vm->loadTransactions();
    const auto cards = f.vm->categorySummaries();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_DOUBLE_EQ(cards[0].quantitySold, 2);
    EXPECT_DOUBLE_EQ(cards[0].grossSales, 175);
    EXPECT_DOUBLE_EQ(cards[0].netSales, 175);
}

// What remains of a partly refunded sale is shared out over its categories
// in whole centavos that add up to it: 30.00 in three equal categories,
// 10.01 refunded, leaves 19.99 (6.67 + 6.66 + 6.66), where rounding each
// category's 6.6633 alone would lose a centavo.
TEST(SalesViewModel, CategoryCardsOfAPartlyRefundedSaleAddUpToWhatRemains) {
    SalesFixture f;
    f.sale("a", at(12, 13, 9), {{"status", "partially_refunded"}, {"subtotal", 30.0}, {"grand_total", 30.0}});
    f.sale("b", at(12, 13, 8));
    for (const char* category : {"Drinks", "Snacks", "Frozen"}) f.line("a", category, 10);
    f.line("b", "Drinks", 100);
    f.refund("a", 10.01);
    f.vm->loadTransactions();
    const auto cards = f.vm->categorySummaries();
    ASSERT_EQ(cards.size(), 3);
    qint64 net = 0, gross = 0;
    for (const auto& card : cards) {
        EXPECT_DOUBLE_EQ(card.quantitySold, card.categoryName == "Drinks" ? 2 : 1) << card.categoryName.toStdString();
        net += std::llround(card.netSales * 100);
        gross += std::llround(card.grossSales * 100);
    }
    EXPECT_EQ(net, 100'00 + 19'99);
    EXPECT_EQ(gross, 100'00 + 19'99);
    EXPECT_EQ(net, std::llround(f.vm->totalSales() * 100));
}

TEST(SalesFigures, ShareOutCentavosGivesTheLeftOverToTheLargestRemainders) {
    struct Case {
        qint64 centavos;
        QList<double> weights;
        QList<qint64> parts;
    } cases[] = {
        {1999, {10, 10, 10}, {667, 666, 666}},
        {1000, {1, 2, 1}, {250, 500, 250}},
        {101, {2, 1}, {67, 34}},
        {-1999, {10, 10, 10}, {-667, -666, -666}},
        {500, {0, 3, -1}, {0, 500, 0}},
        {500, {0, 0}, {500, 0}},
        {0, {1, 1}, {0, 0}},
        {7, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centavos);
        EXPECT_EQ(sales_figures::shareOutCentavos(c.centavos, c.weights), c.parts);
    }
}

// The reports center's figures: every listed sale of the period, not the
// fetched page; tax without the voided and refunded sales and at the share
// that remains of a partly refunded one; read only while followed.
TEST(SalesViewModel, TheFiguresSumEveryListedSaleWhileFollowed) {
    SalesFixture f;
    f.fresh.db().transaction([&] {
        for (int i = 0; i < 350; ++i)
            f.sale(QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0')), isoTimestamp(on(12, 1, 8).addSecs(i * 60)),
                   {{"discount_total", 2.0},
                    {"tax_total", 10.0},
                    {"payment_method", i % 7 == 0 ? "GCash" : (i % 50 == 1 ? " " : "Cash")}});
        f.sale("void", at(12, 13, 9), {{"discount_total", 3.0}, {"tax_total", 12.0}, {"status", "voided"}});
        f.sale("refunded", at(12, 13, 9, 5), {{"tax_total", 12.0}, {"status", "refunded"}, {"payment_method", "Maya"}});
        f.sale("partial", at(12, 13, 9, 10),
               {{"grand_total", 200.0}, {"tax_total", 24.0}, {"status", "partially_refunded"}});
        f.sale("last-month", at(11, 30, 9), {{"discount_total", 5.0}, {"tax_total", 50.0}});
    });
    f.refund("refunded", 100);
    f.refund("partial", 50);
    f.vm->setFilter("This Month");
    f.vm->loadTransactions();
    ASSERT_EQ(f.vm->totalTransactions(), 353);
    ASSERT_EQ(f.vm->transactions().size(), SalesViewModel::kPageSize);
    EXPECT_FALSE(f.vm->figures()) << "nobody follows the figures yet";

    EXPECT_DOUBLE_EQ(f.vm->totalSales(), 350 * 100 + 150);

    auto follower = std::make_unique<QObject>();
    f.vm->followFigures(follower.get());
    ASSERT_TRUE(f.vm->figures());
    // While followed, the totals come from the figures' grouped statement: the same.
    f.vm->loadTransactions();
    EXPECT_EQ(f.vm->totalTransactions(), 353);
    EXPECT_DOUBLE_EQ(f.vm->totalSales(), 350 * 100 + 150);
    ASSERT_TRUE(f.vm->figures());
    const SalesHistoryFigures& all = *f.vm->figures();
    EXPECT_DOUBLE_EQ(all.discounts, 350 * 2 + 3);
    EXPECT_DOUBLE_EQ(all.tax, 350 * 10 + 24 * 0.75);
    // Newest first: the partly refunded "Cash" sale, then the refunded "Maya" one.
    QStringList methods;
    for (const auto& m : all.payments) methods << m.method;
    EXPECT_EQ(methods, (QStringList{"Cash", "Maya", "GCash", "Other"}));
    // 50 sales in GCash, 6 with a blank method (the seventh, s301, is in GCash).
    EXPECT_DOUBLE_EQ(all.payments[0].total, 100.0 * (350 - 50 - 6) + 100 + 200);
    EXPECT_DOUBLE_EQ(all.payments[1].total, 100);
    EXPECT_DOUBLE_EQ(all.payments[2].total, 100.0 * 50);
    EXPECT_DOUBLE_EQ(all.payments[3].total, 100.0 * 6);

    // A new list sums again; the figures follow the search.
    f.vm->setQuery("SI-partial");
    ASSERT_TRUE(f.vm->figures());
    EXPECT_DOUBLE_EQ(f.vm->figures()->tax, 18);
    EXPECT_EQ(f.vm->figures()->payments, (QList<SalesHistoryFigures::Method>{{"Cash", 200}}));
    // Once the follower is gone, new lists read no figures.
    follower.reset();
    f.vm->setQuery({});
    EXPECT_DOUBLE_EQ(f.vm->figures()->tax, 18) << "not read again without a follower";

    // A failed read shows no figures of another list and says why.
    auto again = std::make_unique<QObject>();
    f.fresh.db().execute("ALTER TABLE transactions RENAME TO transactions_away");
    f.vm->followFigures(again.get());
    EXPECT_FALSE(f.vm->figures());
    EXPECT_FALSE(f.vm->figuresError().isEmpty());
    f.fresh.db().execute("ALTER TABLE transactions_away RENAME TO transactions");
    f.vm->loadTransactions();
    ASSERT_TRUE(f.vm->figures());
    EXPECT_TRUE(f.vm->figuresError().isEmpty());
    EXPECT_DOUBLE_EQ(f.vm->figures()->discounts, 703);
}

// Read on workers (as the application reads them), the list brings the
// figures only while followed, and a follower's first read that answers late
// never replaces the figures a newer list brought.
TEST(SalesViewModel, FiguresReadInTheBackgroundKeepTheNewestAnswer) {
    SalesFixture f;
    QSemaphore gate;
    std::atomic_int figureReads{0};
    std::atomic_int listReads{0};
    std::atomic_bool askedFigures{false};
    f.vm->setBackgroundFiguresReader([&](const SalesHistoryQuery&) {
        figureReads.fetch_add(1);
        gate.acquire();
        return SalesHistoryFigures{0, -1, {{"Stale", 1}}};
    });
    f.vm->setBackgroundReader([&](const SalesViewModel::ReadRequest& r) {
        SalesViewModel::ReadAnswer answer;
        answer.totals = {1, 100};
        askedFigures = r.figures;
        if (r.figures) answer.figures = SalesHistoryFigures{2, 5, {{"Cash", 100}}};
        listReads.fetch_add(1);
        return answer;
    });
    f.vm->setQuery("a");
    ASSERT_TRUE(test::waitUntil([&] { return listReads.load() == 1 && !f.vm->isLoading(); }));
    EXPECT_FALSE(askedFigures.load()) << "nobody follows the figures";
    EXPECT_FALSE(f.vm->figures());

    QObject follower;
    f.vm->followFigures(&follower);
    ASSERT_TRUE(test::waitUntil([&] { return figureReads.load() == 1; }));
    f.vm->setQuery("ab");
    ASSERT_TRUE(test::waitUntil([&] { return listReads.load() == 2 && !f.vm->isLoading(); }));
    EXPECT_TRUE(askedFigures.load());
    ASSERT_TRUE(f.vm->figures());
    EXPECT_DOUBLE_EQ(f.vm->figures()->tax, 5);
    gate.release();
    ASSERT_TRUE(workerPool().waitForDone(5000));
    test::drainQueuedCalls();
    ASSERT_TRUE(f.vm->figures());
    EXPECT_DOUBLE_EQ(f.vm->figures()->tax, 5) << "an older read replaced the newest figures";
}

TEST(SalesViewModel, AnEmptyDatabaseSelectionAndRefreshRevisions) {
    SalesFixture f;
    QSignalSpy changed(f.vm.get(), &SalesViewModel::changed);
    f.vm->loadTransactions();
    EXPECT_TRUE(f.vm->transactions().isEmpty());
    EXPECT_EQ(f.vm->categoryOptions(), QStringList{"All Categories"});
    EXPECT_EQ(f.vm->totalTransactions(), 0);
    EXPECT_DOUBLE_EQ(f.vm->totalSales(), 0);
    EXPECT_FALSE(f.vm->isLoading());

    changed.clear();
    f.vm->selectTransaction("missing");
    EXPECT_FALSE(f.vm->selectedTransaction().has_value());
    EXPECT_EQ(changed.size(), 1);

    f.sale("s1", at(12, 13, 9));
    f.vm->revisions().revisionArrived(0);
    test::drainQueuedCalls();
    EXPECT_TRUE(f.vm->transactions().isEmpty());
    f.vm->revisions().revisionArrived(4);
    test::drainQueuedCalls();
    EXPECT_EQ(f.ids(), QStringList{"s1"});
    f.sale("s2", at(12, 13, 9, 30));
    f.vm->revisions().revisionArrived(4);
    test::drainQueuedCalls();
    EXPECT_EQ(f.ids(), QStringList{"s1"});

    f.vm->selectTransaction("s1");
    f.fresh.db().execute("UPDATE transactions SET status = 'voided' WHERE id = 's1'");
    f.vm->reloadSelectedTransaction();
    EXPECT_EQ(f.vm->selectedTransaction()->transaction.status, "voided");
    EXPECT_EQ(f.ids(), (QStringList{"s2", "s1"}));
}

// A failing load clears isLoading, so later refresh revisions still reload.
TEST(SalesViewModel, AFailedLoadLeavesTheViewModelReadyForTheNextRevision) {
    SalesFixture f;
    f.fresh.db().execute("ALTER TABLE transactions RENAME TO transactions_away");
    EXPECT_ANY_THROW(f.vm->loadTransactions());
    EXPECT_FALSE(f.vm->isLoading());
    f.vm->revisions().revisionArrived(1);
    test::drainQueuedCalls();
    EXPECT_FALSE(f.vm->loadError().isEmpty());
    f.fresh.db().execute("ALTER TABLE transactions_away RENAME TO transactions");
    f.sale("s1", at(12, 13, 9));
    f.vm->revisions().revisionArrived(2);
    test::drainQueuedCalls();
    EXPECT_TRUE(f.vm->loadError().isEmpty());
    EXPECT_EQ(f.ids(), QStringList{"s1"});
}

// The list model shows at most its cap and fetches pages as the view asks.
TEST(SalesViewModel, TheListModelPagesUpToItsCap) {
    SalesFixture f;
    f.fresh.db().transaction([&] {
        for (int i = 0; i < 250; ++i)
            f.sale(QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0')), isoTimestamp(on(12, 13, 9).addSecs(i)));
    });
    f.vm->loadTransactions();
    SalesHistoryListModel& model = *f.vm->listModel();
    EXPECT_EQ(model.rowCount(), 20);
    EXPECT_EQ(model.shownCount(), 20);
    EXPECT_FALSE(model.hasMore());
    model.setCap(std::nullopt);
    EXPECT_EQ(model.rowCount(), SalesViewModel::kPageSize);
    while (model.hasMore()) model.loadMore();
    EXPECT_EQ(model.rowCount(), 250);
    EXPECT_EQ(model.data(model.index(0), SalesHistoryListModel::SaleIdRole).toString(), "s249");
    EXPECT_EQ(model.data(model.index(249), SalesHistoryListModel::SaleIdRole).toString(), "s000");
    model.setCap(150);
    while (model.hasMore()) model.loadMore();
    EXPECT_EQ(model.rowCount(), 150);
}

TEST(SalesHistoryRules, TodaySalesSummaryLines) {
    auto sale = [](const char* invoice, const char* method, double total, const char* at) {
        PosTransaction t;
        t.invoiceNumber = invoice;
        t.paymentMethod = method;
        t.grandTotal = total;
        t.createdAt = at;
        return t;
    };
    const QDateTime now(QDate(2026, 12, 13), QTime(18, 5));
    const QList<PosTransaction> sales = {
        sale("SI-3", "Cash", 10.10, "2026-12-13T17:45:00.000"), sale("SI-2", "GCash", 20.20, "2026-12-13T12:00:00.000"),
        sale("SI-1", " Cash ", 0.05, "garbled"), sale("SI-0", "  ", 5, "2026-12-13T08:00:00.000")};
    const QString rule(32, '-');
    EXPECT_EQ(
        history_rules::todaySalesLines("  ", sales, now),
        (QStringList{"TODAY SALES SUMMARY", "Dec 13, 2026", rule, "05:45 PM SI-3", "Cash PHP 10.10", "12:00 PM SI-2",
                     "GCash PHP 20.20", "06:05 PM SI-1", " Cash  PHP 0.05", "08:00 AM SI-0", "   PHP 5.00", rule,
                     "Transactions: 4", "Total Sales: PHP 35.35", "Payment Summary:", "Cash: PHP 10.15",
                     "GCash: PHP 20.20", "Unknown: PHP 5.00", "Printed: Dec 13, 2026 06:05 PM"}));
    EXPECT_EQ(history_rules::todaySalesLines(" Corner Store ", {}, now).first(), "Corner Store");
}

namespace {

// A history whose times repeat across page boundaries (runs of seven sales
// stamped alike), with times that are not dates, every listed status and an
// unlisted open bill; answers the listed ids in the list's order: created_at
// descending as stored text, the later stored first among equal times.
QStringList fillTiedHistory(SalesFixture& f) {
    struct Row {
        QString id, at;
        int stored;
        bool listed;
    };
    QList<Row> rows;
    const char* statuses[] = {"completed", "voided", "refunded", "partially_refunded", "unpaid", " Completed "};
    f.fresh.db().transaction([&] {
        for (int i = 0; i < 330; ++i) {
            const QString id = QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0'));
            // Stored out of time order, so that storage order alone is not the answer.
            const QString created = isoTimestamp(on(12, 1 + (i * 37) % 12, 9).addSecs((i * 53 % 47) / 7 * 60));
            const char* status = statuses[i % 11 == 0 ? 4 : (i % 13 == 0 ? (i / 13) % 6 : 0)];
            f.sale(id, created, {{"status", status}, {"grand_total", 10.0 + i}});
            rows.append({id, created, i, QString::fromLatin1(status) != QLatin1String("unpaid")});
        }
        for (const char* undated : {"soon", "", "0 later"}) {
            const QString id = QStringLiteral("u-%1").arg(QString::fromLatin1(undated).trimmed());
            f.sale(id, QString::fromLatin1(undated));
            rows.append({id, QString::fromLatin1(undated), int(rows.size()), true});
        }
    });
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.at != b.at ? a.at > b.at : a.stored > b.stored;
    });
    QStringList ids;
    for (const Row& r : rows)
        if (r.listed) ids << r.id;
    return ids;
}

QStringList idsOf(const QList<PosTransaction>& sales) {
    QStringList ids;
    for (const PosTransaction& t : sales) ids << t.id;
    return ids;
}

}  // namespace

// Pages read one after the other, each after the last sale of the one before,
// give the whole list in its order: ties on one time and times that are not
// dates included, none repeated or skipped; the same as one read of it all.
TEST(SalesViewModel, KeysetPagesAddUpToTheWholeListInOrder) {
    SalesFixture f;
    const QStringList expected = fillTiedHistory(f);
    for (const char* period : {"This Month", "Custom"}) {
        SCOPED_TRACE(period);
        f.vm->setFilter(period);
        f.vm->loadTransactions();
        SalesHistoryListModel& model = *f.vm->listModel();
        model.setCap(std::nullopt);
        while (model.hasMore()) model.loadMore();
        EXPECT_EQ(f.ids(), expected);
        EXPECT_EQ(f.vm->totalTransactions(), expected.size());
        EXPECT_EQ(idsOf(f.repo->getSalesHistoryPage(f.vm->currentQuery(), 0, std::numeric_limits<int>::max())),
                  expected);
        // Pages of odd sizes meet at the same places.
        QStringList paged;
        std::optional<SalesHistoryCursor> after;
        for (;;) {
            const SalesHistoryPage page = f.repo->getSalesHistoryPageAfter(f.vm->currentQuery(), after, 7);
            paged += idsOf(page.rows);
            if (page.rows.size() < 7) break;
            after = page.last;
        }
        EXPECT_EQ(paged, expected);
    }
}

// The totals summed by the database equal those of the rows the list shows,
// summed one by one as the screen counts them.
TEST(SalesViewModel, TotalsEqualTheSumOfEveryListedRow) {
    SalesFixture f;
    fillTiedHistory(f);
    f.refund("s039", 5);    // partially refunded, grand total 49
    f.refund("s026", 100);  // refunded
    f.vm->setFilter("This Month");
    f.vm->loadTransactions();
    SalesHistoryListModel& model = *f.vm->listModel();
    model.setCap(std::nullopt);
    while (model.hasMore()) model.loadMore();
    double counted = 0;
    for (const PosTransaction& t : f.vm->transactions()) {
        if (!sales_figures::counts(t.status)) continue;
        counted += t.id == QLatin1String("s039") ? t.grandTotal - 5 : t.grandTotal;
    }
    EXPECT_EQ(f.vm->totalTransactions(), f.vm->transactions().size());
    EXPECT_NEAR(f.vm->totalSales(), counted, 1e-6);
}

// With its pages read on workers, a new list shows its first rows while its
// totals are still being read, and further pages come from workers too; a
// page of a list the user has left is dropped.
TEST(SalesViewModel, FirstRowsComeBeforeTheTotalsAndPagesReadOnWorkers) {
    SalesFixture f;
    const QStringList expected = fillTiedHistory(f);
    QSemaphore gate;
    std::atomic_bool askedPage{true};
    f.vm->setPageDatabase(f.fresh.db().databasePath());
    f.vm->setBackgroundReader([&](const SalesViewModel::ReadRequest& r) {
        askedPage = r.page;
        gate.acquire();
        SalesViewModel::ReadAnswer answer;
        answer.totals = {int(expected.size()), 1234};
        return answer;
    });
    f.vm->setFilter("This Month");
    ASSERT_TRUE(test::waitUntil([&] { return !f.vm->isLoading(); }));
    EXPECT_FALSE(askedPage.load()) << "the first page is read on its own";
    EXPECT_TRUE(f.vm->totalsPending());
    EXPECT_EQ(f.ids(), expected.mid(0, SalesViewModel::kPageSize));
    gate.release();
    ASSERT_TRUE(test::waitUntil([&] { return !f.vm->totalsPending(); }));
    EXPECT_EQ(f.vm->totalTransactions(), expected.size());
    EXPECT_DOUBLE_EQ(f.vm->totalSales(), 1234);

    SalesHistoryListModel& model = *f.vm->listModel();
    model.setCap(std::nullopt);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.loadMore();
    EXPECT_EQ(model.rowCount(), SalesViewModel::kPageSize) << "the page is read on a worker, not here";
    ASSERT_TRUE(test::waitUntil([&] { return inserted.size() == 1; }));
    while (model.hasMore()) {
        const int before = model.rowCount();
        model.loadMore();
        ASSERT_TRUE(test::waitUntil([&] { return model.rowCount() > before || !model.hasMore(); }));
    }
    EXPECT_EQ(f.ids(), expected);

    // A page asked for before a new list came is not added to it.
    gate.release(4);
    f.vm->setFilter("Today");
    ASSERT_TRUE(test::waitUntil([&] { return !f.vm->isLoading() && !f.vm->totalsPending(); }));
    f.vm->setFilter("This Month");
    ASSERT_TRUE(test::waitUntil([&] { return !f.vm->isLoading(); }));
    model.loadMore();
    f.vm->setQuery("s0");
    ASSERT_TRUE(workerPool().waitForDone(5000));
    test::drainQueuedCalls();
    for (const PosTransaction& t : f.vm->transactions()) EXPECT_TRUE(t.id.startsWith("s0")) << t.id.toStdString();
}
