#include <gtest/gtest.h>

#include "repositories/row_stream.h"
#include "services/compliance_report_counting.h"
#include "services/report_fixture.h"

using namespace qpos;
using reportcount::SaleCount;
using reportcount::SaleTake;

// How each stored status counts, read by the rule and by its SQL alike: a
// counted sale (completed or partly refunded, trimmed, any case; a missing
// status reads "completed"), a voided, a refunded, and any other.
TEST(ReportSaleCount, TheRuleAndItsSqlClassEveryStatusAlike) {
    test::ReportFixture fx;
    const struct {
        QVariant stored;
        SaleCount count;
    } cases[] = {
        {QStringLiteral("completed"), SaleCount::counted},
        {QStringLiteral(" Completed "), SaleCount::counted},
        {QStringLiteral("partially_refunded"), SaleCount::counted},
        {QStringLiteral("PARTIALLY_REFUNDED"), SaleCount::counted},
        {QStringLiteral("voided"), SaleCount::voided},
        {QStringLiteral(" Voided"), SaleCount::voided},
        {QStringLiteral("refunded"), SaleCount::refunded},
        {QStringLiteral("held"), SaleCount::none},
        {QStringLiteral("unpaid"), SaleCount::none},
        {QStringLiteral("void"), SaleCount::none},
        {QStringLiteral(""), SaleCount::none},
        {QVariant(), SaleCount::counted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.isNull() ? std::string("(missing)") : c.stored.toString().toStdString());
        const QString read = c.stored.isNull() ? QStringLiteral("completed") : c.stored.toString();
        EXPECT_EQ(reportcount::saleCountOf(read), c.count);
        const auto rows = fx.db().rawQuery(
            QStringLiteral("SELECT %1 AS c FROM (SELECT ? AS status) t").arg(reportcount::countSql()), {c.stored});
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().value(QStringLiteral("c")).toInt(), int(c.count));
    }
}

// Each sale's parts as SaleTake gives them, added one by one, and as the
// database sums them over the same sales, agree: counted amounts at the share
// that remains, what a partial refund took back among the refunds, voids and
// refunds whole, held sales nowhere; goods of a counted sale whole.
TEST(ReportSaleCount, ATakeAndTheSummedSqlAddTheSameParts) {
    test::ReportFixture fx;
    const struct {
        const char* status;
        double total;
        double refunded;  // recorded against the sale
    } sales[] = {
        {"completed", 100, 0}, {"partially_refunded", 80, 20}, {"partially_refunded", 50, 70},
        {"voided", 30, 0},     {"refunded", 40, 40},           {"held", 25, 0},
    };
    double counted = 0, voided = 0, refunded = 0, goods = 0;
    qint64 countedSales = 0, voidedSales = 0, refundSales = 0;
    for (const auto& s : sales) {
        const auto t = fx.sale("2025-03-01T10:00:00.000", s.total, [&](PosTransaction& p) { p.status = s.status; });
        if (s.refunded > 0) fx.refund(t, s.refunded);
        const double share =
            fx.db()
                .rawQuery(
                    QStringLiteral("SELECT %1 AS sh FROM transactions t WHERE t.id = ?").arg(reportcount::shareSql()),
                    {t.id})
                .first()
                .value(QStringLiteral("sh"))
                .toDouble();
        const SaleTake take(QString::fromLatin1(s.status), share);
        counted += take.countedPart(s.total);
        voided += take.voidedPart(s.total);
        refunded += take.refundedPart(s.total);
        goods += take.countedWhole(3);
        countedSales += take.counted();
        voidedSales += take.countsAsVoid();
        refundSales += take.countsAsRefund();
    }
    EXPECT_DOUBLE_EQ(counted, 100 + 60);
    EXPECT_DOUBLE_EQ(refunded, 20 + 50 + 40);
    EXPECT_DOUBLE_EQ(voided, 30);
    EXPECT_DOUBLE_EQ(goods, 9);
    EXPECT_EQ(countedSales, 3);
    EXPECT_EQ(voidedSales, 1);
    EXPECT_EQ(refundSales, 3);

    using namespace reportcount;
    const QVariantMap summed =
        fx.db()
            .rawQuery(QStringLiteral("SELECT %1 AS counted, %2 AS voided, %3 AS refunded, %4 "
                                     "FROM (SELECT t.grand_total, %5 FROM transactions t)")
                          .arg(countedTotal(QStringLiteral("grand_total")), voidedTotal(QStringLiteral("grand_total")),
                               refundedTotal(QStringLiteral("grand_total")), takeCounts(), takeColumns()))
            .first();
    EXPECT_DOUBLE_EQ(summed.value(QStringLiteral("counted")).toDouble(), counted);
    EXPECT_DOUBLE_EQ(summed.value(QStringLiteral("voided")).toDouble(), voided);
    EXPECT_DOUBLE_EQ(summed.value(QStringLiteral("refunded")).toDouble(), refunded);
    EXPECT_EQ(summed.value(QStringLiteral("n")).toLongLong(), countedSales);
    EXPECT_EQ(summed.value(QStringLiteral("voids")).toLongLong(), voidedSales);
    EXPECT_EQ(summed.value(QStringLiteral("refunds")).toLongLong(), refundSales);
    // The counted condition holds for the counted sales, the whole one for
    // the plainly completed one only.
    const auto count = [&](const QString& condition) {
        return fx.db()
            .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM transactions t WHERE %1").arg(condition))
            .first()
            .value(QStringLiteral("n"))
            .toLongLong();
    };
    EXPECT_EQ(count(countedSql()), 3);
    EXPECT_EQ(count(wholeSql()), 1);
}
