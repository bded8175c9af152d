/*
 * Supplies the data, the clocks and the comparison writer for timing sales. Shop creates a
 * database and fills its catalogue from productAt, and saleOf builds its cart from the same
 * function, so the cart's product ids match stored rows. BareWriter opens a connection of its own
 * to a database path and writes such a sale with plain SQL; the tables must exist before it is
 * constructed, because it prepares its statements there. Callers collect the microseconds from
 * timed or cpuTimed in a vector and pass it to reportPercentiles.
 */
#pragma once

// What the sale benchmarks share: a shop database with 50 products, a sale of
// n lines, the timing helpers, and the baseline writer that stores the rows of
// a walk-in cash sale with bare prepared statements in one transaction.
#include <benchmark/benchmark.h>
#include <QDir>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include "local_db/app_database.h"
#include "models/cart_item.h"
#include "models/payment.h"
#include "models/pos_transaction.h"
#include "models/tax_breakdown.h"
#include "models/transaction_item.h"

namespace qpos::bench {

// Also the number of products saleOf cycles through, so a Shop built with fewer lacks some
// products of a longer cart.
inline constexpr int kProducts = 50;

inline QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Depends on i alone, so the catalogue and the carts agree without a lookup. The number is padded
// to nine digits in the barcode: i = 7 gives 480000000007.
inline Product productAt(int i) {
    Product p{.id = QStringLiteral("p-%1").arg(i), .name = QStringLiteral("Product %1").arg(i)};
    p.sku = QStringLiteral("SKU-%1").arg(i);
    p.barcode = QStringLiteral("480%1").arg(i, 9, 10, QLatin1Char('0'));
    p.categoryId = QStringLiteral("cat-1");
    p.categoryName = QStringLiteral("Drinks");
    p.costPrice = 10;
    p.sellingPrice = 20;
    // Large enough that repeated sales do not run into the floor of zero in the stock update,
    // which would change what is written.
    p.stockQty = 1e9;
    return p;
}

// A given folder serves as a name template: QTemporaryDir creates a new directory with a random
// suffix and removes that one at the end, not the folder named by the caller.
struct Shop {
    // folder empty: a temporary folder (the system's, which may live in memory).
    // products: the size of the catalogue ("p-0" ... as productAt makes them).
    explicit Shop(const QString& name, const QString& folder = {}, int products = kProducts)
        : dir(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/qpos-bench-XXXXXX") : folder) {
        // Set before the database object is made, so code that reads APPDATA from then on gets the
        // temporary folder. It applies to the whole process, and the latest Shop wins.
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(name));
        db->initialize();
        db->repairSchema();
        db->ensureCustomerLedgerSchema();
        db->ensureOpenBillSchema();
        db->ensureInvoiceSeriesSchema();
        // One transaction for the whole catalogue saves a commit per product.
        db->transaction([&] {
            for (int i = 0; i < products; ++i)
                db->insert(QStringLiteral("products"), productAt(i).toMap(), AppDatabase::Conflict::Abort);
        });
    }
    // Declared before db so that it is destroyed after it: the database object is gone before the
    // folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
};

// The sale as it stands in memory before saving. It holds no item rows; BareWriter::write derives
// those from the cart.
struct Sale {
    QList<CartItem> cart;
    Payment payment;
    TaxBreakdown tax;
    PosTransaction transaction;
};

// Product i % kProducts goes on line i, so a 60-line cart has products 0 to 9 twice, on separate
// lines. Every line costs 20: three lines with n = 42 total 60 and get the number
// SI-BENCH-3-000000042. A different n keeps sales of the same length apart.
inline Sale saleOf(int lines, int n) {
    Sale s;
    for (int i = 0; i < lines; ++i)
        s.cart << CartItem{.product = productAt(i % kProducts), .quantity = 1, .unitPrice = 20};
    s.transaction.id = uuid();
    s.transaction.invoiceNumber = QStringLiteral("SI-BENCH-%1-%2").arg(lines).arg(n, 9, 10, QLatin1Char('0'));
    s.transaction.cashierId = QStringLiteral("u-1");
    s.transaction.cashierName = QStringLiteral("Bench");
    s.transaction.subtotal = s.transaction.grandTotal = s.transaction.cashReceived = 20.0 * lines;
    s.transaction.paymentMethodId = QStringLiteral("cash");
    s.transaction.paymentType = QStringLiteral("Cash");
    s.transaction.createdAt = QStringLiteral("2025-03-04T10:00:00.000");
    s.payment.id = uuid();
    s.payment.transactionId = s.transaction.id;
    s.payment.amount = s.transaction.grandTotal;
    s.payment.createdAt = s.transaction.createdAt;
    s.tax.grossSales = s.tax.nonVatSales = s.tax.netDue = s.transaction.grandTotal;
    return s;
}

// Sorts the caller's vector in place, so the order of the samples is lost. Without samples no
// counter is set.
inline void reportPercentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    // For an even count this is the upper of the two middle values: with 10 samples, index 5, the
    // sixth smallest.
    state.counters["median_us"] = micros[micros.size() / 2];
    // With 100 samples this is index 95, the 96th smallest; with 20 or fewer it is the largest
    // sample.
    state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
}

// The CPU time of this thread spent in f, in microseconds: what a loaded
// machine takes from the wall times but not from these.
template <typename F>
double cpuTimed(F&& f) {
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    // The nanosecond part may be negative, and the seconds make up for it: from 1.9 s to 2.1 s
    // gives 1,000,000 - 800,000 = 200,000. Time spent waiting for the disk, or by other threads,
    // is not in the result.
    return double(b.tv_sec - a.tv_sec) * 1e6 + double(b.tv_nsec - a.tv_nsec) / 1e3;
}

template <typename F>
double timed(F&& f) {
    // The steady clock does not jump when the system time is set. Waits for the disk and for locks
    // are included, unlike in cpuTimed.
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// The same rows as a walk-in cash sale, written with prepared statements.
class BareWriter {
public:
    explicit BareWriter(const QString& path) {
        static int connections = 0;
        // Qt finds connections by name, and adding one under a name in use replaces the old one,
        // so each writer takes a new number.
        name_ = QStringLiteral("bench-bare-%1").arg(++connections);
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db_.setDatabaseName(path);
        db_.open();
        // Waits up to five seconds for a lock held by another connection, such as the Shop's.
        // Without it a busy database would fail at once, and a failure here ends the process.
        run(QStringLiteral("PRAGMA busy_timeout = 5000"));
        run(QStringLiteral("PRAGMA journal_mode = WAL"));
        sale_ = prepared(QStringLiteral("transactions"), PosTransaction::columns());
        payment_ = prepared(QStringLiteral("payments"), Payment::columns());
        tax_ = prepared(QStringLiteral("tax_breakdowns"), TaxBreakdown::columns());
        item_ = prepared(QStringLiteral("transaction_items"), TransactionItem::columns());
        // The column order here and in the statements below must match the order in which write
        // and queue add their values, since binding goes by position.
        audit_ = prepared(
            QStringLiteral("audit_logs"),
            {QStringLiteral("id"), QStringLiteral("audit_id"), QStringLiteral("user_id"), QStringLiteral("user_name"),
             QStringLiteral("action"), QStringLiteral("module"), QStringLiteral("reference_number"),
             QStringLiteral("after_value"), QStringLiteral("status"), QStringLiteral("created_at")});
        offline_ =
            prepared(QStringLiteral("offline_transactions"),
                     {QStringLiteral("id"), QStringLiteral("local_transaction_id"), QStringLiteral("source_table"),
                      QStringLiteral("source_id"), QStringLiteral("record_type"), QStringLiteral("reference_number"),
                      QStringLiteral("payload"), QStringLiteral("created_at"), QStringLiteral("updated_at")});
        movement_ = prepared(QStringLiteral("stock_movements"),
                             {QStringLiteral("id"), QStringLiteral("product_id"), QStringLiteral("product_name"),
                              QStringLiteral("type"), QStringLiteral("quantity"), QStringLiteral("note"),
                              QStringLiteral("created_at"), QStringLiteral("sync_status")});
        stock_ = QSqlQuery(db_);
        // The quantity is bound first, then the product id. Stock stops at zero: 3 in stock less 5
        // sold leaves 0.
        stock_.prepare(QStringLiteral("UPDATE products SET stock_qty = max(0, stock_qty - ?) WHERE id = ?"));
        invoiceLog_ = prepared(QStringLiteral("invoice_number_logs"),
                               {QStringLiteral("id"), QStringLiteral("invoice_number"), QStringLiteral("series_id"),
                                QStringLiteral("transaction_id"), QStringLiteral("log_date"),
                                QStringLiteral("terminal_id"), QStringLiteral("reason"), QStringLiteral("status")});
    }
    // Order matters: the queries are released first, then the connection is closed and its handle
    // dropped, and only then is the name removed. Qt warns that the connection is still in use if
    // a query or handle is left, so a new query member must join this list.
    ~BareWriter() {
        cached_.clear();
        for (QSqlQuery* q : {&sale_, &payment_, &tax_, &item_, &audit_, &offline_, &invoiceLog_, &movement_, &stock_})
            *q = QSqlQuery();
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }

    // numberReserved: the invoice number's log row was written when it was
    // reserved and is marked used instead of inserted.
    void write(const Sale& s, bool numberReserved = false) {
        // Takes the write lock at the start, so any wait for another writer happens here and not
        // halfway through the sale.
        run(QStringLiteral("BEGIN IMMEDIATE"));
        const QVariantMap saleMap = s.transaction.toMap();
        bind(sale_, saleMap, PosTransaction::columns());
        const QVariantMap paymentMap = s.payment.toMap();
        bind(payment_, paymentMap, Payment::columns());
        bind(tax_, s.tax.toMap(uuid(), s.transaction.id, s.transaction.createdAt), TaxBreakdown::columns());
        // Each cart line costs four statements: the item, the stock update, the movement and its
        // queue row. With the nine others before the invoice log is touched, a three-line sale
        // runs 21.
        for (const CartItem& c : s.cart) {
            TransactionItem line{.id = uuid(),
                                 .transactionId = s.transaction.id,
                                 .productId = c.product.id,
                                 .productName = c.product.name,
                                 .quantity = c.quantity,
                                 .price = c.unitPrice,
                                 .total = c.lineTotal(),
                                 .unitCostSnapshot = c.product.costPrice};
            bind(item_, line.toMap(), TransactionItem::columns());
            stock_.addBindValue(c.quantity);
            stock_.addBindValue(c.product.id);
            exec(stock_);
            // Kept in a variable because the queue row below refers to the movement by this id.
            const QString movementId = uuid();
            for (const QVariant& v : QVariantList{movementId, c.product.id, c.product.name, QStringLiteral("stock_out"),
                                                  c.quantity, QStringLiteral("Sold via ") + s.transaction.invoiceNumber,
                                                  s.transaction.createdAt, QStringLiteral("pending")})
                movement_.addBindValue(v);
            exec(movement_);
            queue(QStringLiteral("stock_movements"), movementId, QStringLiteral("inventory_movement"),
                  s.transaction.invoiceNumber, s.transaction.createdAt);
        }
        const QString now = s.transaction.createdAt;
        for (const char* action : {"COMPLETE_SALE", "PAYMENT_RECEIVED"}) {
            const QString id = uuid();
            audit_.addBindValue(id);
            audit_.addBindValue(QStringLiteral("AUD-") + id);
            audit_.addBindValue(s.transaction.cashierId);
            audit_.addBindValue(s.transaction.cashierName);
            audit_.addBindValue(QString::fromLatin1(action));
            audit_.addBindValue(QStringLiteral("sales"));
            audit_.addBindValue(s.transaction.invoiceNumber);
            audit_.addBindValue(QStringLiteral("{}"));
            audit_.addBindValue(QStringLiteral("success"));
            audit_.addBindValue(now);
            exec(audit_);
            queue(QStringLiteral("audit_logs"), id, QStringLiteral("audit"), s.transaction.invoiceNumber, now);
        }
        queue(QStringLiteral("transactions"), s.transaction.id, QStringLiteral("sale"), s.transaction.invoiceNumber,
              now);
        queue(QStringLiteral("payments"), s.payment.id, QStringLiteral("payment"), s.transaction.invoiceNumber, now);
        if (numberReserved) {
            // Marked in the sale's own commit, as the sale recorder marks it.
            execCached(QStringLiteral("UPDATE invoice_number_logs SET transaction_id = ?, log_date = ?, reason = ?, "
                                      "status = 'used' WHERE invoice_number = ?"),
                       {s.transaction.id, now, QStringLiteral("transaction saved"), s.transaction.invoiceNumber});
            run(QStringLiteral("COMMIT"));
        } else {
            // The sale is committed before the log row is inserted, so that insert commits on its
            // own and adds a second commit to the measured time.
            run(QStringLiteral("COMMIT"));
            for (const QVariant& v :
                 QVariantList{uuid(), s.transaction.invoiceNumber, QStringLiteral("default-series"), s.transaction.id,
                              now, QStringLiteral("001"), QStringLiteral("Invoice used"), QStringLiteral("used")})
                invoiceLog_.addBindValue(v);
            exec(invoiceLog_);
        }
        // Runs after COMMIT in both branches and so is a commit of its own. It refers to the log
        // by invoice number, which is known whether the row was inserted or updated.
        queue(QStringLiteral("invoice_number_logs"), s.transaction.invoiceNumber, QStringLiteral("invoice"),
              s.transaction.invoiceNumber, now);
    }

    // Runs the statements in one transaction, each prepared once and kept.
    void writeAll(const QList<std::pair<QString, QVariantList>>& statements) {
        // No rollback path is needed here: a failing statement ends the process before COMMIT, and
        // SQLite discards the unfinished transaction.
        run(QStringLiteral("BEGIN IMMEDIATE"));
        for (const auto& [sql, args] : statements) execCached(sql, args);
        run(QStringLiteral("COMMIT"));
    }

private:
    // The SQL text is the key, so values belong in args and not in the text; otherwise each call
    // would prepare and keep another statement. The args must follow the order of the
    // placeholders.
    void execCached(const QString& sql, const QVariantList& args) {
        auto it = cached_.find(sql);
        if (it == cached_.end()) {
            it = cached_.insert(sql, QSqlQuery(db_));
            it->prepare(sql);
        }
        for (const QVariant& v : args) it->addBindValue(v);
        exec(*it);
    }
    // Builds an insert with one placeholder per column: table t with columns id and name gives
    // INSERT INTO "t" (id, name) VALUES (?, ?).
    QSqlQuery prepared(const QString& table, const QStringList& columns) {
        QSqlQuery q(db_);
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
        q.prepare(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                      .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        return q;
    }
    void bind(QSqlQuery& q, const QVariantMap& row, const QStringList& columns) {
        // Takes the values in the order of the list given to prepared, not in the map's own sorted
        // order. A column the row lacks is bound as NULL.
        for (const QString& c : columns) q.addBindValue(row.value(c));
        exec(q);
    }
    // Adds one offline_transactions row pointing at the source row. It opens no transaction, so it
    // belongs to the caller's if one is open.
    void queue(const QString& table, const QString& sourceId, const QString& type, const QString& reference,
               const QString& now) {
        for (const QVariant& v : QVariantList{uuid(), QStringLiteral("OFF-TXN-") + uuid(), table, sourceId, type,
                                              reference, QStringLiteral("{}"), now, now})
            offline_.addBindValue(v);
        exec(offline_);
    }
    // Stops the whole run on the first error, so no timing is reported for a sale that was only
    // partly written.
    void exec(QSqlQuery& q) {
        if (!q.exec()) qFatal("bench insert failed: %s", qPrintable(q.lastError().text()));
    }
    void run(const QString& sql) {
        QSqlQuery q(db_);
        if (!q.exec(sql)) qFatal("bench statement failed: %s", qPrintable(q.lastError().text()));
    }

    // Kept because the destructor still needs the name after db_ has been emptied.
    QString name_;
    QSqlDatabase db_;
    QSqlQuery sale_, payment_, tax_, item_, audit_, offline_, invoiceLog_, movement_, stock_;
    QHash<QString, QSqlQuery> cached_;
};

}  // namespace qpos::bench
