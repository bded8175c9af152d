#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStringList>
#include <memory>

#include "local_db/app_database.h"
#include "local_db/sql_runner.h"
#include "models/permission_catalog.h"
#include "repositories/permission_checker.h"
#include "utils/app_error.h"
#include "utils/iso_time.h"

namespace qpos::bench {

// Categories "cat-0" … named "Category 0" …, the ids the fixtures' products point at.
inline void insertBenchCategories(AppDatabase& db, int count) {
    for (int c = 0; c < count; ++c)
        db.insert(QStringLiteral("categories"),
                  {{QStringLiteral("id"), QStringLiteral("cat-%1").arg(c)},
                   {QStringLiteral("name"), QStringLiteral("Category %1").arg(c)}},
                  AppDatabase::Conflict::Abort);
}

// A signed-in user who may do everything.
// Every right, or every right but seeing costs (withCost false).
class AllRights : public PermissionChecker {
public:
    bool can(const QString& key) const override { return withCost || key != permission_keys::kViewCost; }
    bool withCost = true;
    QString currentUserId() const override { return QStringLiteral("bench"); }
    QString currentUserName() const override { return QStringLiteral("Bench"); }
    QString currentUserRole() const override { return QStringLiteral("owner"); }
};

// Peak resident memory of the process in KiB, where the platform tells it.
inline double peakMemoryKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble();
    return 0;
}

// The machine's load over the last minute (/proc/loadavg; -1 where there
// is none), printed beside the figures of a benchmark that depends on it.
inline double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

// Starts a new high-water mark at the current resident memory, so that a
// later peakMemoryKiB() is the peak of what ran in between (Linux; elsewhere
// nothing happens and the peak stays the process's).
inline void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// The sale fixture: a year of a busy shop, 350,000 stored sales with two
// lines, a payment and a tax breakdown each, a few refunded or voided.
inline constexpr int kSales = 350000;
inline constexpr int kCashiers = 8;
inline constexpr int kSecondsApart = 90;  // about 960 sales a day: a year of sales
inline const QDateTime kFirstSale(QDate(2025, 1, 1), QTime(7, 0));

inline QDateTime saleTime(int i) { return kFirstSale.addSecs(qint64(i) * kSecondsApart); }
inline QString saleId(int i) { return QStringLiteral("sale-%1").arg(i, 6, 10, QLatin1Char('0')); }
inline QString cashierOf(int i) { return QStringLiteral("cashier-%1").arg(i % kCashiers); }

// One prepared statement, bound and run once per row.
class Insert {
public:
    Insert(QSqlDatabase& conn, const QString& table, const QStringList& columns) : q_(conn) {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
        if (!q_.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
            throw AppError::plain(QStringLiteral("cannot prepare the insert into ") + table);
    }
    void run(const QVariantList& values) {
        for (int i = 0; i < values.size(); ++i) q_.bindValue(i, values.at(i));
        if (!q_.exec()) throw AppError::plain(QStringLiteral("insert failed"));
    }

private:
    QSqlQuery q_;
};

// shiftSecs moves every sale by that many seconds (a fixture whose year ends today).
inline void fillSales(AppDatabase& db, qint64 shiftSecs = 0) {
    QSqlDatabase& conn = db.instance().connection();
    db.transaction([&] {
        Insert sale(
            conn, QStringLiteral("transactions"),
            {"id", "invoice_number", "cashier_id", "cashier_name", "subtotal", "discount_total", "tax_total",
             "grand_total", "payment_method", "payment_method_name", "cash_received", "change_amount", "status",
             "invoice_status", "created_at", "updated_at", "sync_status", "kitchen_status", "kitchen_completed_at"});
        Insert item(conn, QStringLiteral("transaction_items"),
                    {"id", "transaction_id", "product_id", "product_name", "category_id", "category_name", "quantity",
                     "price", "discount", "total", "unit_cost_snapshot"});
        Insert payment(conn, QStringLiteral("payments"),
                       {"id", "transaction_id", "method", "amount", "received_amount", "change_amount", "created_at",
                        "payment_method_name", "paid_at", "cashier_id"});
        Insert tax(conn, QStringLiteral("tax_breakdowns"),
                   {"id", "transaction_id", "sale_id", "gross_sales", "vatable_sales", "vat_amount", "discount_total",
                    "net_due", "net_amount_due", "created_at", "updated_at"});
        Insert refund(conn, QStringLiteral("refund_transactions"),
                      {"id", "refund_reference", "sale_id", "invoice_number", "refund_amount", "refund_method",
                       "reason", "approved_by", "refunded_at"});
        const QStringList methods = {"Cash", "Cash", "Cash", "GCash", "Card", "Utang / Credit"};
        for (int i = 0; i < kSales; ++i) {
            const QString id = saleId(i);
            const QString at = isoTimestamp(saleTime(i).addSecs(shiftSecs));
            const double a = 20 + i % 180, b = 5 + i % 40;
            const double total = a * 2 + b;
            const QString method = methods.at(i % methods.size());
            QString status = QStringLiteral("completed");
            if (i % 100 == 7) status = QStringLiteral("partially_refunded");
            if (i % 100 == 8) status = QStringLiteral("refunded");
            if (i % 100 == 9) status = QStringLiteral("voided");
            const double received = method == QLatin1String("Cash") ? total + 20 : total;
            sale.run({id, QStringLiteral("SI-%1").arg(i, 7, 10, QLatin1Char('0')), cashierOf(i),
                      QStringLiteral("Cashier %1").arg(i % kCashiers), total, 0, total * 12 / 112, total, method,
                      method, received, received - total, status, QStringLiteral("normal"), at, at,
                      QStringLiteral("synced"), QStringLiteral("completed"), at});
            item.run({id + QStringLiteral("-1"), id, QStringLiteral("p-%1").arg(i % 2000),
                      QStringLiteral("Product %1").arg(i % 2000), QStringLiteral("cat-%1").arg(i % 20),
                      QStringLiteral("Category %1").arg(i % 20), 2, a, 0, a * 2, a * 0.6});
            item.run({id + QStringLiteral("-2"), id, QStringLiteral("p-%1").arg((i + 7) % 2000),
                      QStringLiteral("Product %1").arg((i + 7) % 2000), QStringLiteral("cat-%1").arg((i + 7) % 20),
                      QStringLiteral("Category %1").arg((i + 7) % 20), 1, b, 0, b, b * 0.6});
            payment.run({id + QStringLiteral("-pay"), id, method, total, received, received - total, at, method, at,
                         cashierOf(i)});
            tax.run({id + QStringLiteral("-tax"), id, id, total, total / 1.12, total - total / 1.12, 0, total, total,
                     at, at});
            if (status == QLatin1String("partially_refunded") || status == QLatin1String("refunded"))
                refund.run({id + QStringLiteral("-ref"), QStringLiteral("REF-%1").arg(i), id,
                            QStringLiteral("SI-%1").arg(i, 7, 10, QLatin1Char('0')),
                            status == QLatin1String("refunded") ? total : total / 4, method, QStringLiteral("Returned"),
                            QStringLiteral("Manager"), at});
        }
    });
}

// The year of stored sales above, built once into the temporary folder and
// kept for later runs (delete qpos_sale_queries_bench/ there to rebuild it).
// Benchmarks that add rows of their own remove them again.
inline AppDatabase& storedSales() {
    static std::unique_ptr<AppDatabase> db = [] {
        const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("qpos_sale_queries_bench"));
        QDir().mkpath(folder);
        qputenv("APPDATA", folder.toUtf8());
        const QString path = QDir(folder).filePath(QStringLiteral("sales_%1_v1.db").arg(kSales));
        const QString ready = path + QStringLiteral(".ready");
        if (!QFile::exists(ready)) {
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(path + suffix);
        }
        auto opened = std::make_unique<AppDatabase>(path);
        opened->initialize();
        opened->repairSchema();
        if (!QFile::exists(ready)) {
            fillSales(*opened);
            opened->execute(QStringLiteral("ANALYZE"));
            QFile marker(ready);
            marker.open(QIODevice::WriteOnly);
        }
        return opened;
    }();
    return *db;
}

}  // namespace qpos::bench
