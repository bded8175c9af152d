// Backup export and restore of a shop's year: 100,000 sales with two lines
// and a payment each, 2,000 products each with a 40 KiB image in the media
// folder. The fixture is built once and kept in the temporary folder
// (delete qpos_backup_bench/ there to rebuild it). Peak memory is the
// process's high-water mark: run export and restore in separate processes
// (--benchmark_filter=BackupExport, then BackupRestore) to see each one's.
#include <benchmark/benchmark.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <memory>

#include "bench_support.h"
#include "local_db/app_database.h"
#include "repositories/permission_checker.h"
#include "services/backup_service.h"
#include "utils/app_error.h"
#include "utils/iso_time.h"

using namespace qpos;
using qpos::bench::peakMemoryKiB;

namespace {

// Neither this nor the two sizes below is part of the database's file name: after a change, raise
// the version in that name or delete the folder, or the old fixture stays in use.
constexpr int kSales = 100000;
constexpr int kProducts = 2000;
// Must stay a multiple of 4, since the image is filled as 32-bit numbers: 10,240 of them here. The
// 2,000 images come to about 78 MiB.
constexpr int kImageBytes = 40 * 1024;

// Grants every right, so no permission check stands in the way of the measured export or restore.
class Admin : public PermissionChecker {
public:
    bool can(const QString&) const override { return true; }
    QString currentUserId() const override { return QStringLiteral("bench-admin"); }
    QString currentUserName() const override { return QStringLiteral("Bench Admin"); }
    QString currentUserRole() const override { return QStringLiteral("admin"); }
};

// Binds by position, so the values must come in the order of the statement's question marks. A
// failed insert throws, which ends the fill before the marker file is written.
void run(QSqlQuery& q, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values.at(i));
    if (!q.exec()) throw AppError::plain(QStringLiteral("insert failed"));
}

QSqlQuery prepared(QSqlDatabase& conn, const QString& sql) {
    QSqlQuery q(conn);
    if (!q.prepare(sql)) throw AppError::plain(QStringLiteral("cannot prepare ") + sql);
    return q;
}

// Writes the products with their image files first, then the sales, all rows in one transaction so
// that SQLite does not commit each insert by itself. The image files are outside that transaction;
// a repeated fill overwrites them under the same names.
void fill(AppDatabase& db, const QString& imagesFolder) {
    QSqlDatabase& conn = db.instance().connection();
    QDir().mkpath(imagesFolder);
    // The fixed seed gives the same image bytes on every rebuild. Random bytes hardly compress,
    // much like real photos.
    QRandomGenerator rng(42);
    // May start uninitialized because the loop fills the whole buffer anew for each product before
    // writing it.
    QByteArray bytes(kImageBytes, Qt::Uninitialized);
    db.transaction([&] {
        QSqlQuery product = prepared(conn, QStringLiteral("INSERT INTO products (id, name, barcode, selling_price, "
                                                          "cost_price, stock_qty, image_path, unit, low_stock_level) "
                                                          "VALUES (?, ?, ?, ?, ?, ?, ?, 'pcs', 5)"));
        for (int p = 0; p < kProducts; ++p) {
            rng.fillRange(reinterpret_cast<quint32*>(bytes.data()), kImageBytes / 4);
            const QString image = QDir(imagesFolder).filePath(QStringLiteral("p-%1.jpg").arg(p));
            QFile f(image);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            run(product, {QStringLiteral("p-%1").arg(p), QStringLiteral("Product %1").arg(p),
                          QStringLiteral("48000%1").arg(p), 20.0 + p % 180, 12.0 + p % 100, 100.0, image});
        }
        QSqlQuery sale =
            prepared(conn, QStringLiteral("INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, "
                                          "subtotal, discount_total, tax_total, "
                                          "grand_total, payment_method, cash_received, change_amount, status, "
                                          "created_at, updated_at, sync_status) "
                                          "VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, 'completed', ?, ?, 'synced')"));
        QSqlQuery item = prepared(conn, QStringLiteral("INSERT INTO transaction_items (id, transaction_id, product_id, "
                                                       "product_name, quantity, price, discount, total, "
                                                       "unit_cost_snapshot) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?)"));
        QSqlQuery payment = prepared(
            conn,
            QStringLiteral(
                "INSERT INTO payments (id, transaction_id, method, amount, received_amount, change_amount, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)"));
        const QDateTime first(QDate(2025, 1, 1), QTime(7, 0));
        for (int i = 0; i < kSales; ++i) {
            // Padded to six digits, so the ids sort as text in the order of the sales: sale-000042
            // comes before sale-000100.
            const QString id = QStringLiteral("sale-%1").arg(i, 6, 10, QLatin1Char('0'));
            // Sales 315 seconds apart make 100,000 of them last from 1 January to the evening of
            // 31 December 2025.
            const QString at = isoTimestamp(first.addSecs(qint64(i) * 315));
            // Two units at a and one at b. Sale 0 has a = 20 and b = 5, so the total is 45, the
            // 12% tax contained in it 45 * 12 / 112, about 4.82, and the cash received 65 with 20
            // in change.
            const double a = 20 + i % 180, b = 5 + i % 40, total = a * 2 + b;
            run(sale, {id, QStringLiteral("SI-%1").arg(i, 7, 10, QLatin1Char('0')),
                       QStringLiteral("cashier-%1").arg(i % 6), QStringLiteral("Cashier %1").arg(i % 6), total,
                       total * 12 / 112, total, QStringLiteral("Cash"), total + 20, 20.0, at, at});
            run(item, {id + QStringLiteral("-1"), id, QStringLiteral("p-%1").arg(i % kProducts),
                       QStringLiteral("Product %1").arg(i % kProducts), 2.0, a, a * 2, a * 0.6});
            // The offset of 7 gives the second line a different product from the first, also where
            // the numbers wrap: sale 1,995 has p-1995 and p-2.
            run(item, {id + QStringLiteral("-2"), id, QStringLiteral("p-%1").arg((i + 7) % kProducts),
                       QStringLiteral("Product %1").arg((i + 7) % kProducts), 1.0, b, b, b * 0.6});
            run(payment, {id + QStringLiteral("-pay"), id, QStringLiteral("cash"), total, total + 20, 20.0, at});
        }
    });
}

struct Year {
    Year() {
        folder = QDir(QDir::tempPath()).filePath(QStringLiteral("qpos_backup_bench"));
        QDir().mkpath(folder);
        // Set before the database is opened and before the image folder's path is asked for below,
        // so that application data goes to the bench folder.
        qputenv("APPDATA", folder.toUtf8());
        const QString path = QDir(folder).filePath(QStringLiteral("year_v1.db"));
        const QString ready = path + QStringLiteral(".ready");
        if (!QFile::exists(ready)) {
            // Clears what an unfinished build left behind, side files included, before the
            // database is opened; the fixed ids would otherwise be inserted a second time.
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(path + suffix);
        }
        db = std::make_unique<AppDatabase>(path);
        db->initialize();
        db->repairSchema();
        if (!QFile::exists(ready)) {
            fill(*db, AppDatabase::getWritableAppDataPath(QStringLiteral("product_images")));
            // The empty marker comes after the fill has returned, so its presence means that all
            // rows and images were written.
            QFile marker(ready);
            marker.open(QIODevice::WriteOnly);
        }
        backupFile = QDir(folder).filePath(QStringLiteral("year_backup.json"));
    }

    // Wires a service to the given database: the fixture itself for an export, the fresh one for a
    // restore. It is handed a pointer to admin, so the Year must outlive it, which the static in
    // year() ensures.
    BackupService service(AppDatabase& target) {
        return BackupService({target, nullptr, nullptr, &admin, nullptr, &Clock::system()});
    }

    QString folder;
    QString backupFile;
    Admin admin;
    std::unique_ptr<AppDatabase> db;
};

// Built on the first call, which both benchmarks make before their loops, so the long first fill
// is not timed.
Year& year() {
    static Year y;
    return y;
}

}  // namespace

// Arg 0 writes the plain file and arg 1 the encrypted one, with .enc added to the name. Both files
// stay in the folder, where the restore benchmark picks them up.
static void BM_BackupExportYear(benchmark::State& state) {
    Year& y = year();
    BackupService s = y.service(*y.db);
    qint64 size = 0;
    for (auto _ : state) {
        BackupExportOptions options;
        options.encrypted = state.range(0) == 1;
        options.password = QStringLiteral("bench password");
        const auto outcome =
            s.exportToFile(y.backupFile + (options.encrypted ? QStringLiteral(".enc") : QString()), options);
        size = outcome.sizeBytes;
        benchmark::DoNotOptimize(outcome.embeddedFiles);
    }
    state.counters["file_MiB"] = double(size) / (1024.0 * 1024.0);
    // The mark never falls within a process, so the figure for arg 1 also covers what arg 0
    // reached before it; filter for a single arg to see its own peak.
    state.counters["peak_rss_MiB"] = peakMemoryKiB() / 1024.0;
}
BENCHMARK(BM_BackupExportYear)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

// A replace restore of the year into a fresh database (its safety backup is
// of that fresh database). Arg 1 restores the protected file.
static void BM_BackupRestoreYear(benchmark::State& state) {
    Year& y = year();
    const bool encrypted = state.range(0) == 1;
    const QString file = y.backupFile + (encrypted ? QStringLiteral(".enc") : QString());
    // Lets the restore run without an earlier export. This export is not timed, but it counts
    // towards the process's peak memory, so have the file ready before reading that figure.
    if (!QFile::exists(file)) {
        BackupService s = y.service(*y.db);
        BackupExportOptions options;
        options.encrypted = encrypted;
        options.password = QStringLiteral("bench password");
        s.exportToFile(file, options);
    }
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The target starts empty each time: files of an earlier run are removed and the schema is
        // set up while the clock is paused, which leaves the import as the measured work.
        const QString targetPath = QDir(y.folder).filePath(QStringLiteral("restore_target.db"));
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(targetPath + suffix);
        AppDatabase target(targetPath);
        target.initialize();
        target.repairSchema();
        BackupService s = y.service(target);
        state.ResumeTiming();
        BackupRestoreOptions options;
        options.password = encrypted ? QStringLiteral("bench password") : QString();
        options.confirmAccessReplace = true;
        rows = s.importFile(file, options).savedRows;
    }
    // The rows the import reports as saved, a quick check that the whole year came back and not
    // just part of it.
    state.counters["rows"] = double(rows);
    state.counters["file_MiB"] = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peakMemoryKiB() / 1024.0;
}
BENCHMARK(BM_BackupRestoreYear)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);
