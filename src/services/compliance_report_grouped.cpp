// The sales by cashier, by terminal and by payment method: streamed sale by
// sale when a text filter is set, summed by the database when only dates
// are; both add each sale as compliance_report_counting.h says.
#include <QHash>
#include <algorithm>
#include <vector>

#include "models/detail/sale_values.h"
#include "models/pos_transaction.h"
#include "repositories/row_stream.h"
#include "services/compliance_report_counting.h"
#include "services/compliance_report_family.h"
#include "services/compliance_report_sql.h"

namespace qpos::reports {

namespace {

using reportcount::SaleTake;

// The texts a sale reads with their stored defaults (PosTransaction::fromMap).
const QString kMethodSql = QStringLiteral("COALESCE(t.payment_method, 'Cash')");

// The sums of the sales `t` (narrowed by `where`) per stored value of the
// expression `key`, as SaleTake adds them: key, sales, discounts and the
// counts n, voids and refunds; with `newest` also the newest sale's time,
// the groups newest first.
QString groupSumsSql(const QString& key, const QString& where, bool newest) {
    using namespace reportcount;
    return QStringLiteral(
               "SELECT key, %1 AS sales, %2 AS discounts, %3%4 FROM (SELECT %5 AS key, t.grand_total, "
               "t.discount_total, t.created_at, %6 FROM transactions t%7) GROUP BY key")
               .arg(countedTotal(k("grand_total")), countedTotal(k("discount_total")), takeCounts(),
                    newest ? QStringLiteral(", MAX(created_at) AS newest") : QString(), key, takeColumns(), where) +
           (newest ? QStringLiteral(" ORDER BY newest DESC") : QString());
}

// One group's figures.
struct GroupTotals {
    double sales = 0, discounts = 0;
    qint64 count = 0, voids = 0, refunds = 0;
    QString newestInvoice, oldestInvoice;

    // A sale met newest first.
    void add(const SaleTake& take, const PosTransaction& t) {
        if (take.countsAsVoid()) voids += 1;
        if (take.countsAsRefund()) refunds += 1;
        if (!take.counted()) return;
        sales += take.countedPart(t.grandTotal);
        discounts += take.countedPart(t.discountTotal);
        if (count == 0) newestInvoice = t.invoiceNumber;
        oldestInvoice = t.invoiceNumber;
        count += 1;
    }
    QVariantList row(const QString& key, bool withRange) const {
        QVariantList cells{key,
                           moneyValue(sales),
                           reports::count(count),
                           moneyValue(discounts),
                           reports::count(voids),
                           reports::count(refunds)};
        if (withRange) cells << (count == 0 ? QString() : oldestInvoice + QStringLiteral(" - ") + newestInvoice);
        return cells;
    }
};

class GroupedSales final : public Report {
public:
    GroupedSales(ComplianceReportType type, const ReportContext& context) : Report(context), type_(type) {}

    QStringList columns() const override {
        const QString key = type_ == ComplianceReportType::cashierSales    ? k("Cashier")
                            : type_ == ComplianceReportType::terminalSales ? k("Terminal")
                                                                           : k("Payment Method");
        QStringList out{key, k("Sales"), k("Transactions"), k("Discounts"), k("Voids"), k("Refunds")};
        if (byTerminal()) out << k("Invoice Range");
        return out;
    }

    void rows(const ComplianceReportFilter& f, const RowSink& out) const override {
        if (reportsql::onlyDates(f) && byTerminal()) return terminalsSummed(f, out);
        Groups<GroupTotals> groups;
        if (reportsql::onlyDates(f))
            summed(f, groups);
        else
            forEachSale(db(), f, shareSelect(), [&](const PosTransaction& t, const QVariantMap& row) {
                const QString key = type_ == ComplianceReportType::cashierSales ? t.cashierName
                                    : byTerminal() ? t.terminalId.value_or(QStringLiteral("Unassigned"))
                                                   : t.paymentMethod;
                groups.at(key).add(takeOf(t, row), t);
            });
        for (const auto& [key, g] : groups.items) out.row(g.row(key, byTerminal()));
    }

private:
    bool byTerminal() const { return type_ == ComplianceReportType::terminalSales; }

    // Summed by the database, groups by their newest sale. Cashiers are
    // grouped by the stored name, in the order of the cashier index, and a
    // missing name joins the sales that read as "Cashier" here.
    void summed(const ComplianceReportFilter& f, Groups<GroupTotals>& groups) const {
        const bool byCashier = type_ == ComplianceReportType::cashierSales;
        QVariantList args;
        const QString sql = groupSumsSql(byCashier ? QStringLiteral("t.cashier_name") : kMethodSql,
                                         reportsql::exactWindow(f, args), true);
        // Stored values that read as one key (a missing cashier, in a
        // database from before the name was required, and "Cashier") add
        // up into one group.
        forEachRow(db(), sql, args, [&](const QVariantMap& row) {
            const QVariant stored = row.value(k("key"));
            GroupTotals& g = groups.at(byCashier && stored.isNull() ? k("Cashier") : stored.toString());
            g.sales += row.value(k("sales")).toDouble();
            g.discounts += row.value(k("discounts")).toDouble();
            g.count += row.value(k("n")).toLongLong();
            g.voids += row.value(k("voids")).toLongLong();
            g.refunds += row.value(k("refunds")).toLongLong();
        });
    }

    void terminalsSummed(const ComplianceReportFilter& f, const RowSink& out) const;

    ComplianceReportType type_;
};

// A sale's place in the order the streamed report meets the sales: newest
// first, ties by the later stored row; a missing time sorts last.
struct SaleOrder {
    QVariant at;
    qint64 rowid = 0;
    bool after(const SaleOrder& other) const {
        if (at.isNull() != other.at.isNull()) return other.at.isNull();
        const int c = at.toString().compare(other.at.toString());
        return c != 0 ? c > 0 : rowid > other.rowid;
    }
};

// What the database summed for one stored terminal value.
struct StoredTerminal {
    QVariant terminal;
    double sales, discounts;
    qint64 count, voids, refunds;
};

// The terminal report for dates only. The database sums per stored terminal
// value; values that read as the same terminal (blank and missing are both
// "Unassigned") are merged here, in the order the streamed report meets them.
class TerminalsSummed {
public:
    TerminalsSummed(AppDatabase& db, const ComplianceReportFilter& f) : db_(db) {
        window_ = reportsql::exactConditions(f, args_);
    }

    void run(const RowSink& out) {
        QHash<QString, Group> byKey;
        for (const StoredTerminal& one : stored()) merge(byKey[terminalKey(one.terminal)], one);
        std::vector<std::pair<QString, Group>> ordered(byKey.keyValueBegin(), byKey.keyValueEnd());
        std::sort(ordered.begin(), ordered.end(),
                  [](const auto& a, const auto& b) { return a.second.newest.after(b.second.newest); });
        for (const auto& [key, g] : ordered) out.row(g.totals.row(key, true));
    }

private:
    struct Group {
        GroupTotals totals;
        SaleOrder newest, newestSold, oldestSold;
        bool seen = false;
    };

    static QString terminalKey(const QVariant& terminal) {
        return detail::sale::optionalText({{k("terminal_id"), terminal}}, k("terminal_id"))
            .value_or(QStringLiteral("Unassigned"));
    }

    std::vector<StoredTerminal> stored() const {
        const QString sql = groupSumsSql(
            QStringLiteral("t.terminal_id"),
            window_.isEmpty() ? QString() : QStringLiteral(" WHERE ") + window_.join(QStringLiteral(" AND ")), false);
        std::vector<StoredTerminal> out;
        forEachRow(db_, sql, args_, [&](const QVariantMap& row) {
            out.push_back({row.value(k("key")), row.value(k("sales")).toDouble(), row.value(k("discounts")).toDouble(),
                           row.value(k("n")).toLongLong(), row.value(k("voids")).toLongLong(),
                           row.value(k("refunds")).toLongLong()});
        });
        return out;
    }

    void merge(Group& g, const StoredTerminal& one) const {
        GroupTotals& totals = g.totals;
        totals.sales += one.sales;
        totals.discounts += one.discounts;
        totals.voids += one.voids;
        totals.refunds += one.refunds;
        const SaleOrder newest = edgeSale(one.terminal, false, false).first;
        if (!g.seen || newest.after(g.newest)) g.newest = newest;
        if (one.count > 0) {
            const auto [newestAt, newestInvoice] = edgeSale(one.terminal, true, false);
            const auto [oldestAt, oldestInvoice] = edgeSale(one.terminal, true, true);
            if (totals.count == 0 || newestAt.after(g.newestSold)) {
                g.newestSold = newestAt;
                totals.newestInvoice = newestInvoice;
            }
            if (totals.count == 0 || g.oldestSold.after(oldestAt)) {
                g.oldestSold = oldestAt;
                totals.oldestInvoice = oldestInvoice;
            }
        }
        totals.count += one.count;
        g.seen = true;
    }

    // The first (or, with `ascending`, the last) sale of one stored terminal
    // value in the order the streamed report meets them, with its invoice number.
    std::pair<SaleOrder, QString> edgeSale(const QVariant& terminal, bool soldOnly, bool ascending) const {
        QVariantList edgeArgs;
        QString where =
            terminal.isNull() ? QStringLiteral("t.terminal_id IS NULL") : QStringLiteral("t.terminal_id = ?");
        if (!terminal.isNull()) edgeArgs << terminal;
        if (soldOnly) where += QStringLiteral(" AND %1 = 1").arg(reportcount::countSql());
        edgeArgs << args_;
        const QString order = ascending ? QStringLiteral("t.created_at ASC, t.rowid ASC")
                                        : QStringLiteral("t.created_at DESC, t.rowid DESC");
        const QString windowAnd =
            window_.isEmpty() ? QString() : QStringLiteral(" AND ") + window_.join(QStringLiteral(" AND "));
        std::pair<SaleOrder, QString> edge;
        forEachRow(db_,
                   QStringLiteral("SELECT t.created_at AS at, t.rowid AS rid, t.invoice_number AS invoice_number "
                                  "FROM transactions t WHERE %1%2 ORDER BY %3 LIMIT 1")
                       .arg(where, windowAnd, order),
                   edgeArgs, [&](const QVariantMap& row) {
                       edge = {SaleOrder{row.value(k("at")), row.value(k("rid")).toLongLong()},
                               detail::sale::text(row, k("invoice_number"))};
                   });
        return edge;
    }

    AppDatabase& db_;
    QStringList window_;
    QVariantList args_;
};

void GroupedSales::terminalsSummed(const ComplianceReportFilter& f, const RowSink& out) const {
    TerminalsSummed(db(), f).run(out);
}

}  // namespace

std::unique_ptr<Report> groupedSalesReport(ComplianceReportType type, const ReportContext& context) {
    return std::make_unique<GroupedSales>(type, context);
}

}  // namespace qpos::reports
