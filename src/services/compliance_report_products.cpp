// The product sales: each product's goods sold and money taken over the
// counted sales (compliance_report_counting.h: the goods of a partly refunded
// sale count whole, its money at the share that remains), streamed with the
// sales when a text filter is set, summed line by line as SQL's GROUP BY
// would when only dates are.
#include <QHash>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "local_db/app_database.h"
#include "local_db/raw_row_reader.h"
#include "models/detail/sale_values.h"
#include "models/pos_transaction.h"
#include "repositories/row_stream.h"
#include "repositories/sale_line_cost.h"
#include "services/compliance_report_counting.h"
#include "services/compliance_report_family.h"
#include "services/compliance_report_sql.h"

namespace qpos::reports {

namespace {

using reportcount::SaleCount;
using reportcount::SaleTake;

// Text keys (product ids) by their bytes, as SQLite compares them. Texts sit
// in one block in the order they were added and a slot holds a key's hash
// and number, so a look-up touches one slot and, on a match, the key's bytes.
class TextKeys {
public:
    // The index added with `key`, or -1.
    qsizetype find(std::string_view key) const {
        if (slots_.empty()) return -1;
        const Slot& slot = slots_[probe(key, hashOf(key))];
        return slot.key < 0 ? -1 : values_[size_t(slot.key)];
    }
    // Adds `key` (not yet a key) with its index.
    void add(std::string_view key, qsizetype index) {
        if ((values_.size() + 1) * 2 > slots_.size()) rehash(std::max<size_t>(1024, slots_.size() * 2));
        const quint32 hash = hashOf(key);
        slots_[probe(key, hash)] = {hash, qint32(values_.size())};
        bytes_.append(key);
        ends_.push_back(bytes_.size());
        values_.push_back(index);
    }

private:
    struct Slot {
        quint32 hash = 0;
        qint32 key = -1;  // the key's number, -1 when free
    };
    static quint32 hashOf(std::string_view key) { return quint32(std::hash<std::string_view>{}(key)); }
    std::string_view keyOf(qint32 key) const {
        const size_t begin = key == 0 ? 0 : ends_[size_t(key) - 1];
        return std::string_view(bytes_).substr(begin, ends_[size_t(key)] - begin);
    }
    // The slot of the key, or the free slot where it would go.
    size_t probe(std::string_view key, quint32 hash) const {
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.key < 0 || (slot.hash == hash && keyOf(slot.key) == key)) return i;
        }
    }
    void rehash(size_t size) {
        slots_.assign(size, Slot{});
        const size_t mask = size - 1;
        for (qint32 key = 0; key < qint32(values_.size()); ++key) {
            const quint32 hash = hashOf(keyOf(key));
            size_t i = hash & mask;
            while (slots_[i].key >= 0) i = (i + 1) & mask;
            slots_[i] = {hash, key};
        }
    }
    std::string bytes_;
    std::vector<size_t> ends_;  // per key number, where its bytes end
    std::vector<qsizetype> values_;
    std::vector<Slot> slots_;
};

// A stored value as an ORDER BY of its column (BINARY texts) orders it:
// nulls, then numbers by value, then texts, then blobs, by their bytes.
struct OrderedValue {
    using Kind = RawRowReader::Kind;
    int rank = 0;  // 0 null, 1 number, 2 text, 3 blob
    bool integer = false;
    qint64 i = 0;
    double r = 0;
    std::string bytes;

    void read(const RawRowReader& q, int column) {
        switch (q.kind(column)) {
        case Kind::null: rank = 0; return;
        case Kind::integer: rank = 1, integer = true, i = q.integer(column); return;
        case Kind::real: rank = 1, integer = false, r = q.real(column); return;
        case Kind::text: {
            rank = 2;
            const QByteArrayView v = q.text(column);
            bytes.assign(v.data(), size_t(v.size()));
            return;
        }
        case Kind::blob: {
            rank = 3;
            const QByteArrayView v = q.blob(column);
            bytes.assign(v.data(), size_t(v.size()));
            return;
        }
        }
    }
    // Negative, 0 or positive as `a` sorts before, with or after `b`.
    friend int compare(const OrderedValue& a, const OrderedValue& b) {
        if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
        if (a.rank == 0) return 0;
        if (a.rank == 1) {
            if (a.integer && b.integer) return (a.i > b.i) - (a.i < b.i);
            // long double holds every 64-bit integer exactly.
            const long double x = a.integer ? static_cast<long double>(a.i) : a.r;
            const long double y = b.integer ? static_cast<long double>(b.i) : b.r;
            return (x > y) - (x < y);
        }
        const int c = a.bytes.compare(b.bytes);
        return (c > 0) - (c < 0);
    }
};

// The rowids of the lines that count for no sale, in ascending order: their
// sale's rowid is in `notCounted` (sorted), or there is no such sale. The
// sales' ids and the lines' sale ids are walked side by side, both read in
// the order of their indexes; false when one did not come in the order
// expected (nothing is answered then).
bool linesOfNoCountedSale(AppDatabase& db, const std::vector<qint64>& notCounted, std::vector<qint64>& out) {
    RawRowReader sales(db, QStringLiteral("SELECT t.id, t.rowid FROM transactions t ORDER BY t.id"));
    OrderedValue sale, previousSale;
    bool counted = false;
    bool more = sales.next();
    if (more) {
        sale.read(sales, 0);
        counted = !std::binary_search(notCounted.begin(), notCounted.end(), sales.integer(1));
    }
    RawRowReader lines(db, QStringLiteral("SELECT i.transaction_id, i.rowid FROM transaction_items i "
                                          "ORDER BY i.transaction_id"));
    OrderedValue line, previousLine;
    bool first = true;
    while (lines.next()) {
        line.read(lines, 0);
        if (!first && compare(previousLine, line) > 0) return false;
        first = false;
        while (more && compare(sale, line) < 0) {
            std::swap(previousSale, sale);
            more = sales.next();
            if (!more) break;
            sale.read(sales, 0);
            if (compare(previousSale, sale) > 0) return false;
            counted = !std::binary_search(notCounted.begin(), notCounted.end(), sales.integer(1));
        }
        if (!(more && counted && line.rank != 0 && compare(sale, line) == 0)) out.push_back(lines.integer(1));
        std::swap(previousLine, line);
    }
    std::sort(out.begin(), out.end());
    return true;
}

// One product's sums, in the order its first line was met.
struct ProductSums {
    qint64 firstLine = 0;
    QString name, sku;
    double quantity = 0, amount = 0, profit = 0;

    // A line of a counted sale: its goods whole, its money at the sale's share.
    void add(const SaleTake& take, double lineQuantity, double lineTotal, double lineProfit) {
        quantity += take.countedWhole(lineQuantity);
        amount += take.countedPart(lineTotal);
        profit += take.countedPart(lineProfit);
    }
    QVariantList row() const { return {name, sku, quantityValue(quantity), moneyValue(amount), moneyValue(profit)}; }
};

// The products of the summed report, found by the stored product id of a
// line as GROUP BY tells ids apart: texts by their bytes, nulls together,
// numbers by value.
class ProductIndex {
public:
    std::vector<ProductSums> products;

    // The product of the line the reader is on (its id in column 1).
    ProductSums& of(const RawRowReader& q, qint64 line) {
        qsizetype at = -1;
        if (q.kind(1) == RawRowReader::Kind::text) {
            const QByteArrayView bytes = q.text(1);
            const std::string_view key(bytes.data(), size_t(bytes.size()));
            at = texts_.find(key);
            if (at < 0) {
                at = qsizetype(products.size());
                texts_.add(key, at);
                products.push_back(firstMetAt(line));
            }
        } else {
            OrderedValue key;
            key.read(q, 1);
            const auto it = std::find_if(others_.cbegin(), others_.cend(),
                                         [&](const auto& one) { return compare(one.first, key) == 0; });
            if (it != others_.cend()) {
                at = it->second;
            } else {
                at = qsizetype(products.size());
                others_.emplace_back(std::move(key), at);
                products.push_back(firstMetAt(line));
            }
        }
        ProductSums& p = products[size_t(at)];
        p.firstLine = std::min(p.firstLine, line);
        return p;
    }

private:
    static ProductSums firstMetAt(qint64 line) {
        ProductSums p;
        p.firstLine = line;
        return p;
    }

    TextKeys texts_;
    std::vector<std::pair<OrderedValue, qsizetype>> others_;  // ids stored as anything but text
};

class ProductSales final : public Report {
public:
    using Report::Report;

    QStringList columns() const override {
        return {k("Product"), k("SKU"), k("Quantity Sold"), k("Sales Amount"), k("Profit")};
    }

    void rows(const ComplianceReportFilter& f, const RowSink& out) const override {
        if (reportsql::onlyDates(f)) return summed(f, out);
        Groups<ProductSums> products;
        const reportsql::DateWindow window = reportsql::dateWindow(QStringLiteral("t.created_at"), f);
        const QString sql =
            QStringLiteral(
                "SELECT %1, i.product_id AS i_product_id, i.product_name AS i_product_name, i.sku AS i_sku, "
                "i.quantity AS i_quantity, i.total AS i_total, %3 AS i_cost, %5 AS i_share "
                "FROM transaction_items i JOIN transactions t ON t.id = i.transaction_id "
                "LEFT JOIN products p ON p.id = i.product_id "
                "WHERE %4 = 1%2 ORDER BY i.rowid")
                .arg(reportsql::saleColumns(),
                     window.where.isEmpty() ? QString() : QStringLiteral(" AND ") + window.where,
                     sale_line_cost::kUnitCostSql, reportcount::countSql(), reportcount::shareSql());
        QString lastSale;
        bool lastMatched = false;
        forEachRow(db(), sql, window.args, [&](const QVariantMap& row) {
            const QString saleId = row.value(QStringLiteral("id")).toString();
            if (saleId != lastSale || lastSale.isEmpty()) {
                lastSale = saleId;
                lastMatched = ComplianceReportService::transactionMatches(PosTransaction::fromMap(row), f);
            }
            if (!lastMatched) return;
            const QString productId = row.value(QStringLiteral("i_product_id")).toString();
            const bool fresh = !products.index.contains(productId);
            ProductSums& p = products.at(productId);
            if (fresh) {
                p.name = row.value(QStringLiteral("i_product_name")).toString();
                p.sku = row.value(QStringLiteral("i_sku")).toString();
            }
            const double qty = detail::sale::numberOf(row.value(QStringLiteral("i_quantity")));
            const double total = detail::sale::numberOf(row.value(QStringLiteral("i_total")));
            const double cost = detail::sale::numberOf(row.value(QStringLiteral("i_cost")));
            const SaleTake take(SaleCount::counted, detail::sale::numberOf(row.value(QStringLiteral("i_share"))));
            p.add(take, qty, total, total - cost * qty);
        });
        for (const auto& [id, p] : products.items) out.row(p.row());
    }

private:
    // Each amount is added as SQL's TOTAL adds it (a double from 0, nulls
    // skipped) and in the order a GROUP BY over the join adds the lines: with
    // a date window the window's sales by time (the indexes that find them),
    // each sale's lines by quantity; with none every line in stored order. A
    // product's name and SKU are those of its first stored line, and
    // products come in the order of that line. Its reads share one moment.
    void summed(const ComplianceReportFilter& f, const RowSink& out) const {
        ProductIndex index;
        db().readTransaction([&] {
            addWholeSales(f, index);
            addOtherCountedSales(f, index);
            std::stable_sort(index.products.begin(), index.products.end(),
                             [](const ProductSums& a, const ProductSums& b) { return a.firstLine < b.firstLine; });
            readNames(index.products);
        });
        for (const ProductSums& p : index.products) out.row(p.row());
    }

    // What a line reads: its rowid, product id, quantity, total and profit.
    static QString lineColumns() {
        return QStringLiteral("i.rowid, i.product_id, i.quantity, i.total, i.total - %1 * i.quantity")
            .arg(sale_line_cost::kUnitCostLookupSql);
    }

    // The lines of the sales stored plainly completed, counted whole.
    void addWholeSales(const ComplianceReportFilter& f, ProductIndex& index) const {
        QVariantList args;
        QStringList where = reportsql::exactConditions(f, args);
        const bool windowed = !where.isEmpty();
        where.prepend(reportcount::wholeSql());
        // Without a window every line is read once, skipping the lines of no
        // counted sale, which are found first from the indexes alone (the
        // join again when that fails).
        std::vector<qint64> skipped;
        const bool joined = windowed || !linesOfNoWholeSale(skipped);
        if (joined) skipped.clear();
        RawRowReader q(db(),
                       joined
                           ? QStringLiteral("SELECT %1 FROM transactions t JOIN transaction_items i "
                                            "ON i.transaction_id = t.id WHERE %2 ORDER BY %3")
                                 .arg(lineColumns(), where.join(QStringLiteral(" AND ")),
                                      windowed ? QStringLiteral("t.created_at, t.rowid, i.quantity, i.rowid")
                                               : QStringLiteral("i.rowid"))
                           : QStringLiteral("SELECT %1 FROM transaction_items i ORDER BY i.rowid").arg(lineColumns()),
                       args);
        // A null reads as 0, and a sum begun at +0 is never -0, so adding
        // the 0 leaves it as skipping the null does.
        const SaleTake whole(SaleCount::counted, 1.0);
        auto skip = skipped.cbegin();
        while (q.next()) {
            const qint64 line = q.integer(0);
            if (!joined) {
                while (skip != skipped.cend() && *skip < line) ++skip;
                if (skip != skipped.cend() && *skip == line) continue;
            }
            index.of(q, line).add(whole, q.real(2), q.real(3), q.real(4));
        }
    }

    // The lines of no plainly completed sale, in ascending order; false when
    // the indexes could not tell (then nothing is answered).
    bool linesOfNoWholeSale(std::vector<qint64>& out) const {
        // Any status but "completed" (a missing one reads "completed").
        std::vector<qint64> notWhole;
        {
            RawRowReader q(db(), QStringLiteral("SELECT t.rowid FROM transactions t "
                                                "WHERE t.status < 'completed' OR t.status > 'completed'"));
            while (q.next()) notWhole.push_back(q.integer(0));
        }
        std::sort(notWhole.begin(), notWhole.end());
        return linesOfNoCountedSale(db(), notWhole, out);
    }

    // The other counted sales (partly refunded ones, a status written
    // another way): their goods count whole, their money at the share that
    // remains.
    void addOtherCountedSales(const ComplianceReportFilter& f, ProductIndex& index) const {
        QVariantList args;
        QStringList where = reportsql::exactConditions(f, args);
        where.prepend(
            QStringLiteral("t.status IS NOT NULL AND t.status <> 'completed' AND %1 = 1").arg(reportcount::countSql()));
        RawRowReader q(db(),
                       QStringLiteral("SELECT %1, %2 FROM transactions t JOIN transaction_items i "
                                      "ON i.transaction_id = t.id WHERE %3 ORDER BY i.rowid")
                           .arg(lineColumns(), reportcount::shareSql(), where.join(QStringLiteral(" AND "))),
                       args);
        while (q.next())
            index.of(q, q.integer(0)).add(SaleTake(SaleCount::counted, q.real(5)), q.real(2), q.real(3), q.real(4));
    }

    // The names and SKUs of the products' first lines.
    void readNames(std::vector<ProductSums>& products) const {
        constexpr size_t kChunk = 500;
        for (size_t from = 0; from < products.size(); from += kChunk) {
            const size_t to = std::min(products.size(), from + kChunk);
            QStringList ids;
            QHash<qint64, size_t> byLine;
            for (size_t n = from; n < to; ++n) {
                ids << QString::number(products[n].firstLine);
                byLine.insert(products[n].firstLine, n);
            }
            RawRowReader q(db(), QStringLiteral("SELECT i.rowid, i.product_name, i.sku FROM transaction_items i "
                                                "WHERE i.rowid IN (%1)")
                                     .arg(ids.join(QLatin1Char(','))));
            while (q.next()) {
                ProductSums& p = products[byLine.value(q.integer(0))];
                p.name = q.value(1).toString();
                p.sku = q.value(2).toString();
            }
        }
    }
};

}  // namespace

std::unique_ptr<Report> productSalesReport(const ReportContext& context) {
    return std::make_unique<ProductSales>(context);
}

}  // namespace qpos::reports
