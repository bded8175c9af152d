// The sales by day and by month: streamed sale by sale when a text filter is
// set, summed by the database when only dates are; both add each sale as
// compliance_report_counting.h says.
#include <QSet>
#include <algorithm>
#include <vector>

#include "local_db/raw_row_reader.h"
#include "models/detail/sale_values.h"
#include "models/pos_transaction.h"
#include "repositories/row_stream.h"
#include "services/compliance_report_counting.h"
#include "services/compliance_report_family.h"
#include "services/compliance_report_sql.h"

namespace qpos::reports {

namespace {

using reportcount::SaleTake;

// Key + total per payment method in order of first appearance; a blank
// method is "Other".
struct MethodTotals {
    QList<std::pair<QString, double>> totals;
    void add(const QString& method, double amount) {
        const QString key = method.trimmed().isEmpty() ? QStringLiteral("Other") : method;
        for (auto& entry : totals)
            if (entry.first == key) {
                entry.second += amount;
                return;
            }
        totals.append({key, amount});
    }
};

QString dayKey(const QString& createdAt) { return createdAt.left(10); }
QString monthKey(const QString& createdAt) { return createdAt.left(7); }

// The first ten characters of a time, as SQL's substr(text, 1, 10) counts
// them (a character outside the BMP is one, not two).
QStringView dayOf(const QString& at) {
    qsizetype units = 0;
    for (int chars = 0; chars < 10 && units < at.size(); ++chars)
        units += (at.at(units).isHighSurrogate() && units + 1 < at.size() && at.at(units + 1).isLowSurrogate()) ? 2 : 1;
    return QStringView(at).left(units);
}

// A sale's lines `i` as the quantity index holds them: the item count of a
// sale is read without visiting its lines. Named, since the statistics of an
// older database can still favour the narrower index on the same link.
const QString kItemQuantities = QStringLiteral("transaction_items i INDEXED BY idx_transaction_items_quantity");

// One day's sums.
struct Day {
    QString key, newest;  // the newest: read only by the summed report
    double gross = 0, net = 0, discount = 0, vat = 0, voids = 0, refunds = 0, items = 0;
    qint64 count = 0;

    // Everything of the sale but its payment method.
    void add(const SaleTake& take, double subtotal, double grandTotal, double discountTotal, double taxTotal,
             double itemCount) {
        voids += take.voidedPart(grandTotal);
        refunds += take.refundedPart(grandTotal);
        if (!take.counted()) return;
        gross += take.countedPart(subtotal);
        net += take.countedPart(grandTotal);
        discount += take.countedPart(discountTotal);
        vat += take.countedPart(taxTotal);
        items += take.countedWhole(itemCount);
        count += 1;
    }
    QVariantList row(const QString& businessDate, const MethodTotals& methods) const {
        return {businessDate,         moneyValue(gross),
                moneyValue(net),      reports::count(count),
                quantityValue(items), moneyValue(discount),
                moneyValue(vat),      moneyValue(voids),
                moneyValue(refunds),  ComplianceReportService::paymentBreakdown(methods.totals)};
    }
};

class DailySales final : public Report {
public:
    using Report::Report;

    QStringList columns() const override {
        return {k("Business Date"), k("Gross Sales"), k("Net Sales"),  k("Transactions"), k("Items"),
                k("Discount"),      k("VAT"),         k("Void Total"), k("Refund Total"), k("Payment Breakdown")};
    }

    void rows(const ComplianceReportFilter& f, const RowSink& out) const override {
        if (reportsql::onlyDates(f)) return summed(f, out);
        struct Streamed {
            Day day;
            MethodTotals methods;
        };
        Groups<Streamed> days;
        // A refund returns money, not goods: a counted sale's items count whole.
        const QString extra =
            QStringLiteral(
                "CASE WHEN %2 = 1 THEN (SELECT TOTAL(i.quantity) FROM %1 WHERE i.transaction_id = t.id) "
                "ELSE 0 END AS item_qty, %3")
                .arg(kItemQuantities, reportcount::countSql(), shareSelect());
        forEachSale(db(), f, extra, [&](const PosTransaction& t, const QVariantMap& row) {
            Streamed& d = days.at(dayKey(t.createdAt));
            const SaleTake take = takeOf(t, row);
            d.day.add(take, t.subtotal, t.grandTotal, t.discountTotal, t.taxTotal,
                      detail::sale::numberOf(row.value(QStringLiteral("item_qty"))));
            if (take.counted()) d.methods.add(t.paymentMethod, take.countedPart(t.grandTotal));
        });
        for (const auto& [key, d] : days.items) out.row(d.day.row(key, d.methods));
    }

private:
    // One pass in stored order, no grouping by the database: each sum is
    // built the way TOTAL builds it (a double added row by row, in stored
    // order, nulls skipped), and every per-row value (number read, method
    // name, the sale's item quantity) is still made by SQL.
    void summed(const ComplianceReportFilter& f, const RowSink& out) const;
};

// A cell as QVariant::toDouble reads the driver's value; null reads 0.
double cellNumber(const RawRowReader& q, int column) {
    using Kind = RawRowReader::Kind;
    switch (q.kind(column)) {
    case Kind::null: return 0;
    case Kind::real: return q.real(column);
    case Kind::integer: return double(q.integer(column));
    default: return q.value(column).toDouble();
    }
}

// A cell as QVariant::toString reads the driver's value.
QString cellText(const RawRowReader& q, int column) {
    if (q.kind(column) == RawRowReader::Kind::text) {
        const QByteArrayView bytes = q.text(column);
        if (ascii(bytes)) return QString::fromLatin1(bytes.data(), bytes.size());
    }
    return q.value(column).toString();
}

// A day of the summed report: its sums and its payment methods, each with
// the newest sale that used it.
struct SummedDay {
    struct Method {
        QString name;
        QString newest;
        qint64 newestRow = 0;  // of the sales at `newest`, the last one stored
        double total = 0;
    };
    Day day;
    std::vector<Method> methods;

    void addMethod(const QString& name, const QString& at, qint64 row, double amount) {
        auto m = std::find_if(methods.begin(), methods.end(), [&](const Method& one) { return one.name == name; });
        if (m == methods.end()) {
            m = methods.insert(methods.end(), Method{name, at, row, 0});
        } else if (at >= m->newest) {
            m->newest = at;
            m->newestRow = row;
        }
        m->total += amount;
    }
    // The methods in the order a newest-first read meets them: by their
    // newest sale, at equal moments the last stored first.
    MethodTotals orderedMethods() {
        std::sort(methods.begin(), methods.end(), [](const Method& a, const Method& b) {
            return a.newest != b.newest ? a.newest > b.newest : a.newestRow > b.newestRow;
        });
        MethodTotals out;
        for (const Method& m : methods) out.add(m.name, m.total);
        return out;
    }
};

void DailySales::summed(const ComplianceReportFilter& f, const RowSink& out) const {
    QVariantList args;
    const QString window = reportsql::exactWindow(f, args);
    const QString sql = QStringLiteral(
                            "SELECT t.created_at, %1, CAST(t.grand_total AS REAL), "
                            "CASE WHEN %1 = 1 THEN CAST(t.subtotal AS REAL) END, "
                            "CASE WHEN %1 = 1 THEN CAST(t.discount_total AS REAL) END, "
                            "CASE WHEN %1 = 1 THEN CAST(t.tax_total AS REAL) END, "
                            "CASE WHEN %1 = 1 THEN (SELECT TOTAL(i.quantity) FROM %3 "
                            "WHERE i.transaction_id = t.id) END, "
                            "CASE WHEN %1 <> 1 THEN NULL WHEN t.payment_method IS NULL THEN 'Cash' "
                            "WHEN trim(t.payment_method) = '' THEN 'Other' ELSE t.payment_method END, "
                            "CASE WHEN %1 = 1 THEN %4 END "
                            "FROM transactions t%2 ORDER BY t.rowid")
                            .arg(reportcount::countSql(), window, kItemQuantities, reportcount::shareSql());
    Groups<SummedDay> days;
    SummedDay* last = nullptr;
    QString lastKey;
    RawRowReader q(db(), sql, args);
    qint64 row = 0;  // rows come in stored order
    while (q.next()) {
        ++row;
        const QString at = cellText(q, 0);
        const QStringView key = dayOf(at);
        if (!last || key != QStringView(lastKey)) {
            lastKey = key.toString();
            last = &days.at(lastKey);
            last->day.key = lastKey;
        }
        Day& d = last->day;
        if (d.newest.isNull() || at > d.newest) d.newest = at;
        const auto kind = reportcount::SaleCount(q.integer(1));
        const SaleTake take(kind, kind == reportcount::SaleCount::counted ? cellNumber(q, 8) : 1);
        const double grand = cellNumber(q, 2);
        d.add(take, cellNumber(q, 3), grand, cellNumber(q, 4), cellNumber(q, 5), cellNumber(q, 6));
        if (take.counted()) last->addMethod(cellText(q, 7), at, row, take.countedPart(grand));
    }
    // Days newest first.
    std::vector<SummedDay*> ordered;
    ordered.reserve(days.items.size());
    for (auto& [key, d] : days.items) ordered.push_back(&d);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const SummedDay* a, const SummedDay* b) { return a->day.newest > b->day.newest; });
    for (SummedDay* d : ordered) out.row(d->day.row(d->day.key, d->orderedMethods()));
}

class MonthlySales final : public Report {
public:
    using Report::Report;

    QStringList columns() const override {
        return {k("Month"),     k("Gross Sales"), k("Net Sales"), k("VAT"),
                k("Discounts"), k("Voids"),       k("Refunds"),   k("Average Daily Sales")};
    }

    void rows(const ComplianceReportFilter& f, const RowSink& out) const override {
        if (reportsql::onlyDates(f)) return summed(f, out);
        struct Month {
            double gross = 0, net = 0, vat = 0, discounts = 0, voids = 0, refunds = 0;
            QSet<QString> days;
        };
        Groups<Month> months;
        forEachSale(db(), f, shareSelect(), [&](const PosTransaction& t, const QVariantMap& row) {
            Month& m = months.at(monthKey(t.createdAt));
            const SaleTake take = takeOf(t, row);
            m.voids += take.voidedPart(t.grandTotal);
            m.refunds += take.refundedPart(t.grandTotal);
            if (!take.counted()) return;
            m.gross += take.countedPart(t.subtotal);
            m.net += take.countedPart(t.grandTotal);
            m.vat += take.countedPart(t.taxTotal);
            m.discounts += take.countedPart(t.discountTotal);
            m.days.insert(dayKey(t.createdAt));
        });
        for (const auto& [key, m] : months.items)
            out.row(row(key, m.gross, m.net, m.vat, m.discounts, m.voids, m.refunds, m.days.size()));
    }

private:
    static QVariantList row(const QString& month, double gross, double net, double vat, double discounts, double voids,
                            double refunds, qint64 days) {
        return {month,
                moneyValue(gross),
                moneyValue(net),
                moneyValue(vat),
                moneyValue(discounts),
                moneyValue(voids),
                moneyValue(refunds),
                days == 0 ? count(0) : moneyValue(net / double(days))};
    }

    void summed(const ComplianceReportFilter& f, const RowSink& out) const {
        using namespace reportcount;
        QVariantList args;
        const QString window = reportsql::exactWindow(f, args);
        const QString sql =
            QStringLiteral(
                "SELECT substr(created_at, 1, 7) AS month, %1 AS gross, %2 AS net, %3 AS vat, %4 AS discounts, "
                "%5 AS voids, %6 AS refunds, "
                "COUNT(DISTINCT CASE WHEN c = 1 THEN substr(created_at, 1, 10) END) AS days, MAX(created_at) AS newest "
                "FROM (SELECT t.created_at, t.subtotal, t.grand_total, t.tax_total, t.discount_total, %7 "
                "FROM transactions t%8) GROUP BY month ORDER BY newest DESC")
                .arg(countedTotal(k("subtotal")), countedTotal(k("grand_total")), countedTotal(k("tax_total")),
                     countedTotal(k("discount_total")), voidedTotal(k("grand_total")), refundedTotal(k("grand_total")),
                     takeColumns(), window);
        forEachRow(db(), sql, args, [&](const QVariantMap& r) {
            out.row(row(r.value(k("month")).toString(), r.value(k("gross")).toDouble(), r.value(k("net")).toDouble(),
                        r.value(k("vat")).toDouble(), r.value(k("discounts")).toDouble(),
                        r.value(k("voids")).toDouble(), r.value(k("refunds")).toDouble(),
                        r.value(k("days")).toLongLong()));
        });
    }
};

}  // namespace

std::unique_ptr<Report> salesByPeriodReport(ComplianceReportType type, const ReportContext& context) {
    if (type == ComplianceReportType::monthlySales) return std::make_unique<MonthlySales>(context);
    return std::make_unique<DailySales>(context);
}

}  // namespace qpos::reports
