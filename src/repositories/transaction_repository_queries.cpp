// The read side of TransactionRepository: bundles, the kitchen list, the sales
// list with its category figures, and the tax and drawer summaries.
#include <QDate>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "local_db/app_database.h"
#include "local_db/sql_runner.h"
#include "models/category_sales_summary.h"
#include "models/detail/sale_values.h"
#include "models/drawer_closing_summary.h"
#include "models/sales_figures.h"
#include "repositories/reading_repository.h"
#include "repositories/row_stream.h"
#include "repositories/transaction_repository.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/iso_time.h"

namespace qpos {

namespace {

// Ids bound per statement: well below SQLite's limit on bound parameters
// (999 in older builds).
constexpr int kIdsPerStatement = 500;

const QString kUncategorized = QStringLiteral("Uncategorized");

const QString kCompleted = QStringLiteral("completed");

QStringList distinctIds(const QStringList& ids) {
    QStringList out;
    QSet<QString> seen;
    out.reserve(ids.size());
    for (const QString& id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    return out;
}

QString placeholders(qsizetype n) {
    QString marks;
    marks.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i) marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return marks;
}

// Runs `sqlFor(marks)` once per slice of the (distinct) ids and hands every
// row of every slice to `onRow`. A sale's lines always fall into one slice.
template <typename OnRow>
void forIdSlices(AppDatabase& db, const QStringList& ids, const std::function<QString(const QString&)>& sqlFor,
                 OnRow&& onRow) {
    const QStringList unique = distinctIds(ids);
    for (qsizetype from = 0; from < unique.size(); from += kIdsPerStatement) {
        const QStringList slice = unique.mid(from, kIdsPerStatement);
        QVariantList args;
        args.reserve(slice.size());
        for (const QString& id : slice) args.append(id);
        for (const QVariantMap& row : db.rawQuery(sqlFor(placeholders(slice.size())), args)) onRow(row);
    }
}

// The columns a PosTransaction reads, quoted for a select list (the rest of
// the row is not read, which matters when every stored sale is listed).
const QString& saleColumns() {
    static const QString list = [] {
        QStringList quoted;
        for (const QString& c : PosTransaction::columns()) quoted << SqlRunner::quoteIdentifier(c);
        return quoted.join(QStringLiteral(", "));
    }();
    return list;
}

// The text form of a stored value; empty for null.
QString text(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }

QString categoryKey(const QVariant& name) {
    const QString key = text(name).trimmed();
    return key.isEmpty() ? kUncategorized : key;
}

}  // namespace

std::optional<TransactionBundle> TransactionRepository::getTransactionBundle(const QString& transactionId) {
    AppDatabase& db = deps_.db;
    const auto sale = db.query(QStringLiteral("transactions"), {}, QStringLiteral("id = ?"), {transactionId}, {}, 1);
    if (sale.isEmpty()) return std::nullopt;
    TransactionBundle bundle;
    bundle.transaction = PosTransaction::fromMap(sale.first(), &clock());
    for (const QVariantMap& row :
         db.query(QStringLiteral("transaction_items"), {}, QStringLiteral("transaction_id = ?"), {transactionId},
                  QStringLiteral("rowid")))
        bundle.items.append(TransactionItem::fromMap(row));
    const auto payment = db.query(QStringLiteral("payments"), {}, QStringLiteral("transaction_id = ?"), {transactionId},
                                  QStringLiteral("rowid"), 1);
    if (!payment.isEmpty()) bundle.payment = Payment::fromMap(payment.first());
    return bundle;
}

QList<PosTransaction> TransactionRepository::getKitchenTransactions() {
    QList<PosTransaction> out;
    forEachRow(deps_.db,
               // The partial kitchen index holds exactly these rows; without
               // statistics the planner would walk the status index instead.
               QStringLiteral("SELECT %1 FROM transactions INDEXED BY idx_transactions_kitchen_open "
                              "WHERE status IN ('completed', 'unpaid') "
                              "AND kitchen_status <> 'completed' ORDER BY created_at ASC")
                   .arg(saleColumns()),
               {}, [&](const QVariantMap& row) { out.append(PosTransaction::fromMap(row, &clock())); });
    return out;
}

QList<TransactionBundle> TransactionRepository::getKitchenTransactionBundles() {
    // The displays ask for this every few seconds: the orders, then the lines
    // and payments of all of them a slice of ids at a time, not three reads
    // per order.
    const QList<PosTransaction> sales = getKitchenTransactions();
    QStringList ids;
    ids.reserve(sales.size());
    for (const PosTransaction& sale : sales) ids << sale.id;
    QHash<QString, QList<TransactionItem>> lines;
    forIdSlices(
        deps_.db, ids,
        [](const QString& marks) {
            return QStringLiteral("SELECT * FROM transaction_items WHERE transaction_id IN (%1) ORDER BY rowid")
                .arg(marks);
        },
        [&](const QVariantMap& row) {
            lines[text(row.value(QStringLiteral("transaction_id")))].append(TransactionItem::fromMap(row));
        });
    QHash<QString, Payment> payments;
    forIdSlices(
        deps_.db, ids,
        [](const QString& marks) {
            return QStringLiteral("SELECT * FROM payments WHERE transaction_id IN (%1) ORDER BY rowid").arg(marks);
        },
        [&](const QVariantMap& row) {
            const QString id = text(row.value(QStringLiteral("transaction_id")));
            if (!payments.contains(id)) payments.insert(id, Payment::fromMap(row));
        });
    QList<TransactionBundle> out;
    out.reserve(sales.size());
    for (const PosTransaction& sale : sales) {
        TransactionBundle bundle;
        bundle.transaction = sale;
        bundle.items = lines.value(sale.id);
        if (const auto paid = payments.constFind(sale.id); paid != payments.constEnd()) bundle.payment = *paid;
        out.append(std::move(bundle));
    }
    return out;
}

void TransactionRepository::updateKitchenStatus(const QString& transactionId, const QString& status) {
    QString kitchenStatus = status.trimmed().toLower();
    if (kitchenStatus.isNull()) kitchenStatus = QStringLiteral("");
    // "completed" stamps only an order not completed yet: every terminal runs
    // its own ready countdown, and a late one must not move the first time.
    if (kitchenStatus == kCompleted) {
        deps_.db.execute(QStringLiteral("UPDATE transactions SET kitchen_status = ?, kitchen_completed_at = ? "
                                        "WHERE id = ? AND kitchen_status IS NOT ?"),
                         {kitchenStatus, nowText(), transactionId, kitchenStatus});
        return;
    }
    deps_.db.execute(
        QStringLiteral("UPDATE transactions SET kitchen_status = ?, kitchen_completed_at = ? WHERE id = ?"),
        {kitchenStatus, QVariant(), transactionId});
}

QList<PosTransaction> TransactionRepository::getTransactions() {
    QList<PosTransaction> out;
    // Sized up front: growing a list of this many large records copies them.
    out.reserve(deps_.db.instance().scalar(QStringLiteral("SELECT COUNT(*) FROM transactions")).toLongLong());
    forEachRow(deps_.db, QStringLiteral("SELECT %1 FROM transactions ORDER BY created_at DESC").arg(saleColumns()), {},
               [&](const QVariantMap& row) { out.append(PosTransaction::fromMap(row, &clock())); });
    return out;
}

QList<CategorySalesSummary> TransactionRepository::getCategorySalesSummaries(const QStringList& transactionIds) {
    if (transactionIds.isEmpty()) return {};
    // Sums per category over every slice of ids first; the order is applied
    // to the merged groups.
    CategorySalesGroups groups;
    forIdSlices(
        deps_.db, transactionIds,
        [](const QString& marks) {
            return QStringLiteral(
                       "SELECT category_name, TOTAL(quantity) AS quantity_sold, "
                       "TOTAL(price * quantity) AS gross_sales, TOTAL(total) AS net_sales "
                       "FROM transaction_items WHERE transaction_id IN (%1) GROUP BY category_name")
                .arg(marks);
        },
        [&](const QVariantMap& row) { groups.addRow(row); });
    return groups.take();
}

QMap<QString, QStringList> TransactionRepository::getTransactionCategoryNamesById(const QStringList& transactionIds) {
    QMap<QString, QStringList> out;
    if (transactionIds.isEmpty()) return out;
    forIdSlices(
        deps_.db, transactionIds,
        [](const QString& marks) {
            return QStringLiteral(
                       "SELECT transaction_id, category_name FROM transaction_items "
                       "WHERE transaction_id IN (%1) ORDER BY rowid")
                .arg(marks);
        },
        [&](const QVariantMap& row) {
            const QString id = text(row.value(QStringLiteral("transaction_id")));
            if (id.isEmpty()) return;
            QStringList& names = out[id];
            const QString key = categoryKey(row.value(QStringLiteral("category_name")));
            if (!names.contains(key)) names.append(key);
        });
    return out;
}

TaxBreakdown TransactionRepository::getTaxBreakdownReport(const QDateTime& start, const QDateTime& end) {
    deps_.db.ensureCorrectionSchema();
    // The sales of every terminal in this database, through the readings'
    // own query of a span's tax totals, so the day's report and a reading of
    // the same span cannot disagree.
    return ReadingRepository(deps_.db).taxTotals(
        {isoTimestamp(start.toLocalTime()), isoTimestamp(end.toLocalTime()), std::nullopt}, false);
}

DrawerClosingSummary TransactionRepository::getDrawerClosingSummary(const QString& cashierId,
                                                                    const QString& cashierName, const QDateTime& start,
                                                                    const QDateTime& end) {
    AppDatabase& db = deps_.db;
    db.ensureCorrectionSchema();
    const LocalTimestamp from(start.toLocalTime());
    const LocalTimestamp to(end.toLocalTime());
    const LocalTimestamp now = clock().now();
    // The window is checked on the parsed times below. The text bounds, a day
    // wider on each side, only keep the cashier's other days out of the read;
    // times not written as a date first are read and parsed as well.
    const QString lowText = isoDate(start.toLocalTime().date().addDays(-1));
    const QString highText = isoDate(end.toLocalTime().date().addDays(2));
    const QString select =
        QStringLiteral(
            "SELECT t.created_at, t.grand_total, t.payment_method, "
            "CASE WHEN t.status = 'partially_refunded' THEN %1 ELSE 0 END AS refunded FROM transactions t "
            "WHERE t.cashier_id = ? AND t.status IN ('completed', 'partially_refunded') AND ")
            .arg(sales_figures::refundedSql());
    const QString datedFirst = QStringLiteral("t.created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'");
    QString sql = select + datedFirst + QStringLiteral(" AND t.created_at >= ? AND t.created_at < ?");
    QVariantList args = {cashierId, lowText, highText};
    // A time that does not parse counts as now, so those rows matter only
    // when the window holds the present.
    if (from <= now && now <= to) {
        sql += QStringLiteral(" UNION ALL ") + select + QStringLiteral("NOT (") + datedFirst + QStringLiteral(")");
        args << cashierId;
    }

    DrawerClosingSummary summary{.cashierName = cashierName};
    forEachRow(db, sql, args, [&](const QVariantMap& row) {
        const auto parsed = LocalTimestamp::parse(text(row.value(QStringLiteral("created_at"))));
        const LocalTimestamp at = parsed ? *parsed : now;
        if (at < from || at > to) return;
        const double refunded = detail::sale::numberOf(row.value(QStringLiteral("refunded")));
        const double amount =
            sales_figures::remainingAmount(detail::sale::numberOf(row.value(QStringLiteral("grand_total"))), refunded);
        summary.transactionCount += 1;
        summary.totalSales += amount;
        if (text(row.value(QStringLiteral("payment_method"))).toLower() == QStringLiteral("cash"))
            summary.cashSales += amount;
    });
    summary.nonCashSales = summary.totalSales - summary.cashSales;
    return summary;
}

}  // namespace qpos
