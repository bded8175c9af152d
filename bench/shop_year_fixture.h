#pragma once

// A shop's year as the application stores it: 20,000 products in 20
// categories, 2,000 customers, and 350,000 sales, each with the rows a real
// sale writes beside it (two lines, a payment, a tax breakdown, the
// COMPLETE_SALE audit entry, the offline queue record, a stock movement per
// line and the invoice number's log). Built once into the temporary folder
// (delete qpos_shop_year_bench/ there to rebuild it); every run starts from
// a fresh copy, so what a benchmark sells never reaches the next run. The
// year ends an hour before the fixture was built: "Today", "Month" and
// "This Year" of the running clock hold the sales a shop has then (the file
// is built again on another day).
#include <QDir>
#include <QFile>
#include <QSqlDatabase>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "bench_support.h"
#include "models/product.h"

namespace qpos::bench {

inline constexpr int kYearProducts = 20000;
inline constexpr int kYearCustomers = 2000;

inline Product yearProduct(int i) {
    Product p{.id = QStringLiteral("p-%1").arg(i), .name = QStringLiteral("Product %1 Item").arg(i)};
    p.sku = QStringLiteral("SKU-%1").arg(i);
    p.barcode = QStringLiteral("480%1").arg(i, 9, 10, QLatin1Char('0'));
    p.categoryId = QStringLiteral("cat-%1").arg(i % 20);
    p.categoryName = QStringLiteral("Category %1").arg(i % 20);
    p.brandName = QStringLiteral("Brand %1").arg(i % 50);
    p.costPrice = 10 + i % 90;
    p.sellingPrice = p.costPrice * 1.3;
    p.stockQty = 100000;
    return p;
}

// Seconds that move the fixture's last sale to an hour before now.
inline qint64 shopYearShift() { return saleTime(kSales - 1).secsTo(QDateTime::currentDateTime().addSecs(-3600)); }

inline void fillShopYear(AppDatabase& db, qint64 shift) {
    QSqlDatabase& conn = db.instance().connection();
    db.transaction([&] {
        insertBenchCategories(db, 20);
        for (int i = 0; i < kYearProducts; ++i)
            db.insert(QStringLiteral("products"), yearProduct(i).toMap(), AppDatabase::Conflict::Abort);
        Insert customer(conn, QStringLiteral("customers"), {"id", "name", "mobile_number", "created_at"});
        for (int c = 0; c < kYearCustomers; ++c)
            customer.run({QStringLiteral("cust-%1").arg(c), QStringLiteral("Customer %1").arg(c),
                          QStringLiteral("0917%1").arg(c, 7, 10, QLatin1Char('0')),
                          isoTimestamp(kFirstSale.addSecs(shift))});
    });
    fillSales(db, shift);
    // What a real sale writes beside its own rows, and the product and
    // customer references of a shop whose catalogue is this one.
    db.transaction([&] {
        db.execute(
            QStringLiteral("UPDATE transaction_items SET product_id = 'p-' || (CAST(substr(product_id, 3) AS "
                           "INTEGER) * 10 + rowid % 10)"));
        db.execute(
            QStringLiteral("UPDATE transactions SET customer_id = 'cust-' || (rowid % 2000), customer_name = "
                           "'Customer ' || (rowid % 2000) WHERE rowid % 20 = 0"));
        Insert audit(conn, QStringLiteral("audit_logs"),
                     {"id", "audit_id", "user_id", "user_name", "role", "device_id", "action", "module",
                      "reference_number", "after_value", "created_at"});
        Insert queue(conn, QStringLiteral("offline_transactions"),
                     {"id", "local_transaction_id", "source_table", "source_id", "record_type", "reference_number",
                      "status", "payload", "created_at", "updated_at"});
        Insert movement(conn, QStringLiteral("stock_movements"),
                        {"id", "product_id", "product_name", "type", "quantity", "note", "created_at", "sync_status"});
        Insert numberLog(conn, QStringLiteral("invoice_number_logs"),
                         {"id", "invoice_number", "series_id", "transaction_id", "log_date", "terminal_id", "user_id",
                          "user_name", "reason", "status"});
        for (int i = 0; i < kSales; ++i) {
            const QString id = saleId(i);
            const QString at = isoTimestamp(saleTime(i).addSecs(shift));
            const QString invoice = QStringLiteral("SI-%1").arg(i, 7, 10, QLatin1Char('0'));
            const QString after = QStringLiteral(
                                      "{\"id\":\"%1\",\"invoice_number\":\"%2\",\"grand_total\":%3,\"status\":"
                                      "\"completed\",\"payment_method\":\"Cash\",\"created_at\":\"%4\"}")
                                      .arg(id, invoice)
                                      .arg(45 + i % 220)
                                      .arg(at);
            audit.run({id + QStringLiteral("-audit"), QStringLiteral("AUD-%1").arg(i), cashierOf(i),
                       QStringLiteral("Cashier %1").arg(i % kCashiers), QStringLiteral("cashier"),
                       QStringLiteral("device-1"), QStringLiteral("COMPLETE_SALE"), QStringLiteral("sales"), invoice,
                       after, at});
            queue.run({id + QStringLiteral("-queue"), id, QStringLiteral("transactions"), id, QStringLiteral("sale"),
                       invoice, QStringLiteral("synced"), after, at, at});
            for (int line = 1; line <= 2; ++line)
                movement.run(
                    {id + QStringLiteral("-mv%1").arg(line), QStringLiteral("p-%1").arg((i * 7 + line) % 20000),
                     QStringLiteral("Product %1 Item").arg((i * 7 + line) % 20000), QStringLiteral("stock_out"), -line,
                     QStringLiteral("Sale ") + invoice, at, QStringLiteral("synced")});
            numberLog.run({id + QStringLiteral("-num"), invoice, QStringLiteral("default-series"), id, at,
                           QStringLiteral("device-1"), cashierOf(i), QStringLiteral("Cashier %1").arg(i % kCashiers),
                           QStringLiteral("POS sale"), QStringLiteral("used")});
        }
    });
    db.execute(QStringLiteral("ANALYZE"));
}

// A fresh copy of the shop's year at the application's default database
// path, with APPDATA pointing at its folder; answers the file's path.
inline QString freshShopYearCopy() {
    const QString root = QDir(QDir::tempPath()).filePath(QStringLiteral("qpos_shop_year_bench"));
    const QString master = QDir(root).filePath(
        QStringLiteral("shop_year_v2_%1.db").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    const QString ready = master + QStringLiteral(".ready");
    if (!QFile::exists(ready)) {
        QDir(root).removeRecursively();  // an older day's file goes
        QDir().mkpath(root);
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(master + suffix);
        qputenv("APPDATA", root.toUtf8());
        {
            AppDatabase db(master);
            db.initialize();
            db.repairSchema();
            fillShopYear(db, shopYearShift());
            db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        QFile marker(ready);
        marker.open(QIODevice::WriteOnly);
    }
    const QString run = QDir(root).filePath(QStringLiteral("run"));
    QDir(run).removeRecursively();
    QDir().mkpath(run);
    qputenv("APPDATA", run.toUtf8());
    const QString path = AppDatabase::defaultDatabasePath();  // makes its folder
    QFile::copy(master, path);
#ifdef Q_OS_UNIX
    // The copy's gigabyte is written back now, not while a case is timed.
    QFile copy(path);
    if (copy.open(QIODevice::ReadOnly)) ::fsync(copy.handle());
#endif
    return path;
}

}  // namespace qpos::bench
