/*
 * Runs ProductImportJob on parsed CSV rows against a real catalog database and checks what is
 * stored, counted and reported. The job is built with the rows and the known products, start()
 * begins the run, progressChanged follows its steps of 50 records, and ended comes once, after
 * which summary() and failure() are read. The tests cover a full run, a cancelled one, a failing
 * record, a failing commit and a missing right.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

#include "services/product_csv_service.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "viewmodels/product_import_job.h"

using namespace qpos;

namespace {

class ProductImportJobTest : public ::testing::Test {
protected:
    void SetUp() override { f.user.rights << permission_keys::kImportProducts; }

    // Gives a header line and n records numbered from 0, so SKU-3 is "Item 3" and the fourth
    // record. The header is not counted in totalRows().
    static QList<QStringList> rows(int n) {
        QStringList lines{QStringLiteral("sku,barcode,name,retail_price,stock_qty")};
        for (int i = 0; i < n; ++i) lines << QStringLiteral("SKU-%1,480%1,Item %1,12.5,3").arg(i);
        return product_csv::parseCsv(lines.join(QLatin1Char('\n')));
    }
    // Counts by the name pattern of rows(), so products a test inserted under other names are left
    // out.
    int imported() { return f.count(QStringLiteral("products"), QStringLiteral("name LIKE 'Item %'")); }

    test::CatalogFixture f;
};

TEST_F(ProductImportJobTest, SavesOnAWorkerAndReportsOnThisThread) {
    // The stored SKU differs from the imported one only in case. Matching ignores that, so update
    // mode changes this product instead of adding one: 119 created and 1 updated.
    f.insertProduct(
        Product{.id = QStringLiteral("p-old"), .name = QStringLiteral("Old"), .sku = QStringLiteral("sku-3")});
    ProductImportJob job(*f.repo, &f.user, rows(120), f.repo->getProducts(), {.mode = DuplicateMode::update});
    EXPECT_EQ(job.totalRows(), 120);
    QList<QThread*> reportedOn;
    QList<int> progress;
    // A lambda connected without a context object runs on the thread that emits the signal, so
    // currentThread() here shows where the job really reports from.
    QObject::connect(&job, &ProductImportJob::progressChanged, [&](int done, int) {
        reportedOn << QThread::currentThread();
        progress << done;
    });
    QSignalSpy ended(&job, &ProductImportJob::ended);
    job.start();
    ASSERT_TRUE(test::waitFor([&] { return ended.count() == 1; }, 20000));
    EXPECT_TRUE(job.failure().isEmpty()) << job.failure().toStdString();
    EXPECT_EQ(job.summary().created, 119);
    EXPECT_EQ(job.summary().updated, 1);  // SKU-3 matched the stored sku-3
    EXPECT_EQ(imported(), 120);           // Old is now "Item 3"
    // Two full steps of 50, then the remaining 20.
    EXPECT_EQ(progress, (QList<int>{50, 100, 120}));
    for (QThread* t : reportedOn) EXPECT_EQ(t, QThread::currentThread());
    // The application's hooks hear of every save once, on this thread, when the run ends.
    EXPECT_EQ(f.sync.saved.size(), 120);
    ASSERT_EQ(f.alertChecks.size(), 1);
    EXPECT_TRUE(f.alertChecks[0].startsWith(QLatin1String("product_save:")));
}

TEST_F(ProductImportJobTest, CancelStopsBetweenRecordsAndKeepsWhatWasSaved) {
    ProductImportJob job(*f.repo, &f.user, rows(3000), {}, {.mode = DuplicateMode::update});
    // The first progress signal already asks for the stop, but the run may have gone on by then,
    // so the checks below fix no exact count.
    QObject::connect(&job, &ProductImportJob::progressChanged, &job, &ProductImportJob::cancel);
    QSignalSpy ended(&job, &ProductImportJob::ended);
    job.start();
    ASSERT_TRUE(test::waitFor([&] { return ended.count() == 1; }, 60000));
    const ProductImportRun::Summary& s = job.summary();
    EXPECT_TRUE(job.failure().isEmpty());
    EXPECT_EQ(imported(), s.created);  // every record counted is stored, and only those
    // Holds for a run that finished before the cancel as well, because 3000 is itself a multiple
    // of 50.
    EXPECT_EQ(s.created % 50, 0);      // the run stops between steps, never inside a record
    if (s.cancelled) EXPECT_LT(s.created, 3000);
    EXPECT_GT(s.created, 0);
}

TEST_F(ProductImportJobTest, AFailingRecordEndsTheRunAndEarlierSavesStay) {
    // B repeats the barcode of A. The list of known products is empty, so B is not taken as an
    // update of A and its save fails. A stays stored although both belong to the same step, and C
    // is not reached.
    ProductImportJob job(*f.repo, &f.user, product_csv::parseCsv("barcode,name,retail_price\nX1,A,1\nX1,B,1\n,C,1"), {},
                         {.mode = DuplicateMode::update});
    QSignalSpy ended(&job, &ProductImportJob::ended);
    job.start();
    ASSERT_TRUE(test::waitFor([&] { return ended.count() == 1; }, 20000));
    EXPECT_TRUE(job.failure().startsWith(QLatin1String("Product import failed: "))) << job.failure().toStdString();
    EXPECT_EQ(f.count(QStringLiteral("products"), QStringLiteral("name = 'A'")), 1);
    EXPECT_EQ(f.count(QStringLiteral("products"), QStringLiteral("name IN ('B', 'C')")), 0);
}

// A step whose commit fails (here through a deferred check that only the
// commit makes) stores none of its records: the counts and the hooks keep
// only the steps stored before it.
TEST_F(ProductImportJobTest, AStepWhoseCommitFailsCountsAndReportsOnlyTheStoredSteps) {
    // "Item 70" falls in the second step, records 51 to 100. Its trigger adds a row whose parent
    // does not exist, and the deferred foreign key is checked only at commit. This needs a
    // connection that enforces foreign keys.
    for (const char* sql : {"CREATE TABLE commit_guard_parent (id TEXT PRIMARY KEY)",
                            "CREATE TABLE commit_guard (parent TEXT REFERENCES commit_guard_parent(id) "
                            "DEFERRABLE INITIALLY DEFERRED)",
                            "CREATE TRIGGER commit_guard_row AFTER INSERT ON products WHEN NEW.name = 'Item 70' "
                            "BEGIN INSERT INTO commit_guard VALUES ('none'); END"})
        f.db().execute(QString::fromLatin1(sql));
    ProductImportJob job(*f.repo, &f.user, rows(120), {}, {.mode = DuplicateMode::update});
    QSignalSpy ended(&job, &ProductImportJob::ended);
    job.start();
    ASSERT_TRUE(test::waitFor([&] { return ended.count() == 1; }, 20000));
    EXPECT_TRUE(job.failure().startsWith(QLatin1String("Product import failed: "))) << job.failure().toStdString();
    EXPECT_EQ(imported(), 50);
    EXPECT_EQ(job.summary().created, 50);
    EXPECT_EQ(f.sync.saved.size(), 50);
    ASSERT_EQ(f.alertChecks.size(), 1);
    // The single alert check lists the saved ids separated by commas, so 50 ids give 49 commas.
    EXPECT_EQ(f.alertChecks[0].count(QLatin1Char(',')), 49) << f.alertChecks[0].toStdString();
}

TEST_F(ProductImportJobTest, NeedsTheImportRight) {
    f.user.rights.remove(permission_keys::kImportProducts);
    // The right is checked in the constructor, so the error comes before start() is ever called.
    EXPECT_EQ(test::errorOf([&] { ProductImportJob(*f.repo, &f.user, rows(1), {}, {}); }),
              QStringLiteral("You do not have permission to import products."));
}

}  // namespace
