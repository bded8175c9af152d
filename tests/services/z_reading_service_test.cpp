/*
 * Runs Z-Reading generation, the step that ends a cashier's shift, and checks that its parts
 * succeed or fail as one. A run sums the shift's completed sales, stores the numbered reading,
 * locks exactly those sales, closes the shift and writes two audit records. Tests let it fail,
 * race with a new sale or be killed at a chosen step, and expect the database to hold all of it or
 * none. Sales locked by one reading stay out of the next, whose running total starts where the
 * last one ended.
 */
#include "services/z_reading_service.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "services/reading_fixture.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

// Sets up a shift of Ana's and has the owner read it, since the cashier role is refused. The last
// test, outside the anonymous namespace, can still use the class because it is in the same
// translation unit.
class ZReadingTest : public ::testing::Test, public test::ReadingFixture {
protected:
    static QString errorOf(const std::function<void()>& fn) { return test::errorOf(fn); }
    int rows(const QString& table, const QString& where = {}) { return test::countRows(db, table, where); }
    // A shift of Ana's with three sales on this terminal.
    CashierShift shiftWithSales() {
        // The tests below rely on these numbers. Expected cash is 1000 plus the one completed cash
        // sale of 150, so 1150. Net sales are 150 + 200.5 + 99 = 449.5, and the cancelled 500
        // belongs to neither.
        const CashierShift s = openShiftFor(QStringLiteral("u-ana"), 1000);
        advance(5);
        sale(QStringLiteral("a"), 150, QStringLiteral("Cash"), {}, QStringLiteral("completed"), 133.93, 16.07);
        sale(QStringLiteral("b"), 200.5, QStringLiteral("Card"), {}, QStringLiteral("completed"), 179.02, 21.48);
        sale(QStringLiteral("c"), 99, QStringLiteral("Utang / Credit"));
        sale(QStringLiteral("x"), 500, QStringLiteral("Cash"), {}, QStringLiteral("cancelled"));
        advance(60);
        return s;
    }
    // counted is the cash found in the drawer; the cashier named on the reading comes from the
    // shift and not from by.
    ZReading close(const CashierShift& s, double counted, const QString& by = QStringLiteral("u-owner")) {
        return z.generate(by, QStringLiteral("Olive Owner"), s.id, counted);
    }
};

TEST_F(ZReadingTest, LocksExactlyTheSalesItSumsAndClosesTheShift) {
    const CashierShift s = shiftWithSales();
    // One millisecond before the shift opened at 08:00, so it must be neither summed nor locked.
    sale(QStringLiteral("before"), 70, QStringLiteral("Cash"), QStringLiteral("2026-03-02T07:59:59.999"));
    const ZReading r = close(s, 1100);

    EXPECT_EQ(r.zReadingNumber, QStringLiteral("ZR-2026-000001"));
    EXPECT_EQ(r.cashierId, QStringLiteral("u-ana"));  // the shift's cashier, not the generating owner
    EXPECT_EQ(r.shiftId, s.id);
    EXPECT_EQ(r.businessDate, QStringLiteral("2026-03-02"));
    EXPECT_EQ(r.invoiceCount, 3);
    EXPECT_EQ(r.cancelledCount, 1);
    EXPECT_EQ(r.netSales, 449.5);
    EXPECT_EQ(r.totalSales, 449.5);
    EXPECT_EQ(r.cashTotal, 150);
    EXPECT_EQ(r.cardTotal, 200.5);
    EXPECT_EQ(r.otherPaymentTotal, 99);
    // 133.93 + 179.02; sale 'c' was stored without a VAT split and adds nothing.
    EXPECT_DOUBLE_EQ(r.vatableSales, 312.95);
    EXPECT_DOUBLE_EQ(r.vatAmount, 37.55);
    EXPECT_EQ(r.expectedCash, 1150);
    EXPECT_EQ(r.actualCash, 1100);
    // Counted minus expected, so a shortage is negative: 1100 - 1150.
    EXPECT_EQ(r.shortOverAmount, -50);
    // With no earlier reading the running total starts at 0 and ends at this reading's net sales.
    EXPECT_EQ(r.previousAccumulatedTotal, 0);
    EXPECT_EQ(r.currentAccumulatedTotal, 449.5);
    EXPECT_EQ(*z.getHistory().value(0).toMap().constFind(QStringLiteral("z_reading_number")), r.zReadingNumber);

    for (const char* id : {"a", "b", "c"}) {
        const QVariantMap row = saleRow(QString::fromLatin1(id));
        EXPECT_EQ(row.value(QStringLiteral("z_reading_id")).toString(), r.id) << id;
        EXPECT_EQ(row.value(QStringLiteral("is_locked")).toInt(), 1) << id;
        // Sales, shift and reading carry the same closing time, not one taken anew at each step.
        EXPECT_EQ(row.value(QStringLiteral("closed_at")).toString(), r.closedAt) << id;
    }
    for (const char* id : {"x", "before"})
        EXPECT_EQ(saleRow(QString::fromLatin1(id)).value(QStringLiteral("is_locked")).toInt(), 0) << id;

    const QVariantMap shift = shiftRow(s.id);
    EXPECT_EQ(shift.value(QStringLiteral("status")).toString(), QStringLiteral("closed"));
    EXPECT_EQ(shift.value(QStringLiteral("closing_notes")).toString(), QStringLiteral("Closed by Z-Reading"));
    EXPECT_EQ(shift.value(QStringLiteral("sync_status")).toString(), QStringLiteral("pending"));
    EXPECT_EQ(shift.value(QStringLiteral("closing_cash")).toDouble(), 1100);
    EXPECT_EQ(shift.value(QStringLiteral("difference_amount")).toDouble(), -50);
    EXPECT_EQ(shift.value(QStringLiteral("closed_at")).toString(), r.closedAt);
    // A close through a Z-Reading writes neither a closing report nor a SHIFT_CLOSE entry; the
    // audit records checked below stand for it.
    EXPECT_EQ(rows(QStringLiteral("shift_closing_reports")), 0);
    EXPECT_EQ(rows(QStringLiteral("audit_logs"), QStringLiteral("action = 'SHIFT_CLOSE'")), 0);

    const auto trail = db.rawQuery(QStringLiteral("SELECT * FROM audit_logs WHERE action = 'Z_READING_GENERATED'"));
    ASSERT_EQ(trail.size(), 1);
    EXPECT_EQ(trail.first().value(QStringLiteral("user_id")).toString(), QStringLiteral("u-owner"));
    EXPECT_EQ(trail.first().value(QStringLiteral("reason")).toString(), QStringLiteral("3 transactions locked."));
    const auto own = readings.auditRows(ReadingRepository::Kind::z, r.id);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own.first().value(QStringLiteral("user_name")).toString(), QStringLiteral("Olive Owner"));

    // The shift is closed once: neither another Z nor a plain close takes it again.
    EXPECT_EQ(errorOf([&] { close(s, 1100); }), QString::fromLatin1(ZReadingService::kAlreadyRead));
    // s was copied before the close and still says open, so the repository has to judge by the
    // stored row.
    EXPECT_EQ(errorOf([&] { repo.closeShift({}, s, 1100); }),
              QString::fromLatin1(CashierShiftRepository::kNoOpenShift));
}

TEST_F(ZReadingTest, TheNextReadingChainsTheTotalAndLeavesEarlierLockedSalesOut) {
    const ZReading first = close(shiftWithSales(), 1150);
    // A new shift opened on the same day: its span covers the first shift's sales again.
    clock = QDateTime(QDate(2026, 3, 2), QTime(7, 0));
    const CashierShift second = openShiftFor(QStringLiteral("u-ana"), 0);
    clock = QDateTime(QDate(2026, 3, 2), QTime(12, 0));
    sale(QStringLiteral("d"), 112, QStringLiteral("maya"), {}, QStringLiteral("completed"), 100, 12);
    const ZReading next = z.generate(QStringLiteral("u-admin"), QStringLiteral("Ada"), second.id, 0);
    EXPECT_EQ(next.zReadingNumber, QStringLiteral("ZR-2026-000002"));
    // The span from 07:00 to 12:00 holds a, b, c and d, but the first three already carry a lock,
    // so only d counts.
    EXPECT_EQ(next.invoiceCount, 1);
    EXPECT_EQ(next.netSales, 112);
    EXPECT_EQ(next.mayaTotal, 112);
    EXPECT_EQ(next.vatableSales, 100);  // never the VAT of sales the first reading locked
    EXPECT_EQ(next.vatAmount, 12);
    EXPECT_EQ(next.previousAccumulatedTotal, first.currentAccumulatedTotal);
    // 561.5: the chain adds this reading's net sales to the total the last one left.
    EXPECT_EQ(next.currentAccumulatedTotal, 449.5 + 112);
    EXPECT_EQ(saleRow(QStringLiteral("a")).value(QStringLiteral("z_reading_id")).toString(), first.id);
}

TEST_F(ZReadingTest, WithoutSalesTheShiftStaysOpenAndNoNumberIsUsed) {
    const CashierShift s = openShiftFor(QStringLiteral("u-ana"));
    advance(30);
    sale(QStringLiteral("gone"), 50, QStringLiteral("Cash"), {}, QStringLiteral("cancelled"));
    EXPECT_EQ(errorOf([&] { close(s, 1000); }), QString::fromLatin1(ZReadingService::kNoSales));
    EXPECT_EQ(shiftRow(s.id).value(QStringLiteral("status")).toString(), QStringLiteral("open"));
    EXPECT_EQ(rows(QStringLiteral("z_readings")), 0);
    sale(QStringLiteral("one"), 50);
    // One completed sale is enough for the same shift to be read, and it gets number 1 because the
    // refused attempt used none.
    EXPECT_EQ(close(s, 1050).zReadingNumber, QStringLiteral("ZR-2026-000001"));
}

TEST_F(ZReadingTest, GatesRefuseBeforeAnythingIsWritten) {
    const CashierShift s = shiftWithSales();
    const CashierShift elsewhere =
        storeShift(QStringLiteral("far"), QStringLiteral("u-ana"), QStringLiteral("device-B"), nowText());
    struct Case {
        const char* name;
        std::function<void()> setUp;
        QString user, shiftId;
        const char* message;
    };
    // These run in order on one database, each setUp adding to the last, so the order decides
    // which gate answers. The manager is refused despite holding the right, because the role
    // counts as well. An empty shift id means the user's own open shift, which the owner doesn't
    // have.
    const Case cases[] = {
        {"unknown user", [] {}, QStringLiteral("u-nobody"), s.id, ZReadingService::kNoPermission},
        {"cashier", [] {}, QStringLiteral("u-ana"), s.id, ZReadingService::kNoPermission},
        {"manager holding the right", [] {}, QStringLiteral("u-mgr"), s.id, ZReadingService::kNoPermission},
        {"shift of another device", [] {}, QStringLiteral("u-owner"), elsewhere.id, ZReadingService::kNoShift},
        {"owner without a shift of their own", [] {}, QStringLiteral("u-owner"), QString(), ZReadingService::kNoShift},
        {"mode disabled", [this] { setSwitch("z_reading_mode", "disabled"); }, QStringLiteral("u-owner"), s.id,
         ZReadingService::kDisabled},
        {"feature off",
         [this] {
             // Undoes the disabled mode, so that only the feature flag can refuse; the last case
             // turns that flag back on in the same way.
             setSwitch("z_reading_mode", "optional");
             setSwitch("features_json", R"({"z_reading":false})");
         },
         QStringLiteral("u-owner"), s.id, ZReadingService::kDisabled},
        {"no active series",
         [this] {
             setSwitch("features_json", R"({"z_reading":true})");
             db.execute(QStringLiteral("UPDATE invoice_series SET status = 'closed'"));
         },
         QStringLiteral("u-admin"), s.id, reading_support::kNoActiveSeries},
    };
    for (const Case& c : cases) {
        c.setUp();
        EXPECT_EQ(errorOf([&] { z.generate(c.user, QStringLiteral("Someone"), c.shiftId, 0); }),
                  QString::fromLatin1(c.message))
            << c.name;
        EXPECT_EQ(rows(QStringLiteral("z_readings")), 0) << c.name;
        EXPECT_EQ(rows(QStringLiteral("transactions"), QStringLiteral("is_locked = 1")), 0) << c.name;
        EXPECT_EQ(shiftRow(s.id).value(QStringLiteral("status")).toString(), QStringLiteral("open")) << c.name;
    }
}

TEST_F(ZReadingTest, TheCashierClosesTheirOwnShiftWhenNoShiftIsNamedOnlyAsOwner) {
    // Ana has to become an owner first: as a cashier she would be refused even for her own shift.
    people[QStringLiteral("u-ana")].role = QStringLiteral("owner");
    const CashierShift s = shiftWithSales();
    const ZReading r = z.generate(QStringLiteral("u-ana"), QStringLiteral("Ana"), QString(), 1150);
    EXPECT_EQ(r.shiftId, s.id);
    EXPECT_EQ(r.shortOverAmount, 0);
    EXPECT_EQ(z.openShifts().size(), 0);
}

TEST_F(ZReadingTest, OpenShiftsListsThisDevicesShiftsOfEveryCashier) {
    const CashierShift ana = openShiftFor(QStringLiteral("u-ana"));
    // Separates the opening times, as the list is sorted newest first and Ben has to come before
    // Ana.
    advance(1);
    const CashierShift ben = openShiftFor(QStringLiteral("u-ben"));
    storeShift(QStringLiteral("far"), QStringLiteral("u-cy"), QStringLiteral("device-B"), nowText());
    QStringList ids;
    for (const auto& s : z.openShifts()) ids << s.id;
    EXPECT_EQ(ids, (QStringList{ben.id, ana.id}));
}

TEST_F(ZReadingTest, AFailureAtAnyStepTakesBackAllOfIt) {
    const CashierShift s = shiftWithSales();
    // All five rounds try the same shift and sales, so a round only gets its chance if the one
    // before was undone completely.
    for (const char* step : {"insert", "lock", "close_shift", "reading_audit", "audit_trail"}) {
        failAt = step;
        EXPECT_THROW(close(s, 1150), std::runtime_error) << step;
        EXPECT_EQ(rows(QStringLiteral("z_readings")), 0) << step;
        EXPECT_EQ(rows(QStringLiteral("z_reading_audit_logs")), 0) << step;
        // A lock consists of the flag and the reading's id, so either one left behind counts as a
        // failure.
        EXPECT_EQ(rows(QStringLiteral("transactions"), QStringLiteral("is_locked = 1 OR z_reading_id <> ''")), 0)
            << step;
        EXPECT_EQ(shiftRow(s.id).value(QStringLiteral("status")).toString(), QStringLiteral("open")) << step;
        EXPECT_EQ(rows(QStringLiteral("audit_logs"), QStringLiteral("action = 'Z_READING_GENERATED'")), 0) << step;
    }
    failAt.clear();
    EXPECT_EQ(close(s, 1150).zReadingNumber, QStringLiteral("ZR-2026-000001"));
}

TEST_F(ZReadingTest, ASaleThatSlipsInBetweenTheFiguresAndTheLockIsRefused) {
    const CashierShift s = shiftWithSales();
    ReadingServiceDependencies d = deps();
    // The service calls this hook with the name of the step it has just written. After "insert"
    // the reading's sums are fixed but nothing is locked yet, which is the gap a late sale could
    // use.
    d.afterWrite = [this](const char* step) {
        if (std::string(step) == "insert") sale(QStringLiteral("late"), 10);
    };
    ZReadingService racing(d);
    // Three sales were summed and a fourth now lies in the shift. Locking it would close a sale
    // that no reading counted, so the run ends with an AppError.
    EXPECT_THROW(racing.generate(QStringLiteral("u-owner"), QStringLiteral("Olive"), s.id, 0), AppError);
    EXPECT_EQ(rows(QStringLiteral("transactions"), QStringLiteral("is_locked = 1")), 0);
    EXPECT_EQ(shiftRow(s.id).value(QStringLiteral("status")).toString(), QStringLiteral("open"));
}

TEST_F(ZReadingTest, AShiftWithoutSalesClosesWithoutAZReadingWhenOneIsRequired) {
    // Makes a Z-Reading compulsory for closing a shift, but only for one that has sales.
    requireZReading();
    const CashierShift empty = openShiftFor(QStringLiteral("u-ana"));
    advance(30);
    // Has to be allowed: a Z-Reading without sales is refused, so an empty shift could otherwise
    // never be closed.
    EXPECT_EQ(repo.closeShift({}, empty, 1000).status, QStringLiteral("closed"));

    const CashierShift busy = shiftWithSales();
    EXPECT_EQ(errorOf([&] { repo.closeShift({}, busy, 1150); }),
              QString::fromLatin1(CashierShiftRepository::kZReadingRequired));
    // The reading itself closes the shift, so the rule that stopped closeShift doesn't stand in
    // its way.
    close(busy, 1150);
    EXPECT_EQ(shiftRow(busy.id).value(QStringLiteral("status")).toString(), QStringLiteral("closed"));
}

TEST_F(ZReadingTest, ReprintRaisesTheCountAndStampsTheRow) {
    const ZReading r = close(shiftWithSales(), 1150);
    z.recordOutput(QStringLiteral("export_csv"), r, QStringLiteral("u-owner"), QStringLiteral("Olive"));
    EXPECT_EQ(readings.findZ(r.id)->reprintCount, 0);
    advance(1);
    z.recordOutput(QStringLiteral("reprint"), r, QStringLiteral("u-owner"), QStringLiteral("Olive"));
    EXPECT_EQ(readings.findZ(r.id)->reprintCount, 1);
    EXPECT_EQ(db.rawQuery(QStringLiteral("SELECT updated_at FROM z_readings")).value(0).value("updated_at").toString(),
              nowText());
    EXPECT_EQ(rows(QStringLiteral("audit_logs"), QStringLiteral("action = 'Z_READING_REPRINTED'")), 1);
    EXPECT_EQ(rows(QStringLiteral("audit_logs"), QStringLiteral("action = 'Z_READING_OUTPUT'")), 1);
}

// The kill test: a child process generates a Z-Reading and dies without any
// clean-up at a chosen point; the database it leaves holds all or none of it.
constexpr const char* kKillStepVar = "QPOS_Z_KILL_STEP";
// Names a file the child writes for its parent: the database path, then the shift id, one on each
// line.
constexpr const char* kKillFileVar = "QPOS_Z_KILL_FILE";

// The DISABLED_ prefix keeps this out of a normal run; the parent test below starts it by name in
// a process of its own.
TEST(ZReadingKillChild, DISABLED_GeneratesAndDies) {
    const QString step = qEnvironmentVariable(kKillStepVar);
    const QString pathFile = qEnvironmentVariable(kKillFileVar);
    if (step.isEmpty() || pathFile.isEmpty()) GTEST_SKIP();
    // Never destroyed: the process ends by _Exit with its files left behind.
    auto* f = new test::ReadingFixture;
    const CashierShift s = f->openShiftFor(QStringLiteral("u-ana"), 1000);
    f->advance(5);
    // 50 sales of 10 on top of the opening 1000 give the 1500 counted below.
    for (int i = 0; i < 50; ++i) f->sale(QStringLiteral("k%1").arg(i), 10);
    f->advance(5);
    {
        // The block ends the file's life before the kill: its destructor writes out the buffer,
        // which _Exit could throw away.
        QFile out(pathFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write((f->db.databasePath() + QLatin1Char('\n') + s.id).toUtf8());
    }
    ReadingServiceDependencies d = f->deps();
    // _Exit runs no destructors and no exit handlers, so nothing rolls back the open transaction;
    // the process is simply gone in the middle of it.
    d.afterWrite = [step](const char* at) {
        if (step == QLatin1String(at)) std::_Exit(9);
    };
    ZReadingService service(d);
    service.generate(QStringLiteral("u-owner"), QStringLiteral("Olive"), s.id, 1500);
    // The step "committed" lets generate return and then leaves with the same code 9. With another
    // step, arriving here means the hook never saw that name, and 3 tells the parent so.
    std::_Exit(step == QLatin1String("committed") ? 9 : 3);
}

TEST(ZReadingKill, AKilledGenerationLeavesAllOrNothing) {
    for (const char* step : {"insert", "lock", "close_shift", "reading_audit", "audit_trail", "committed"}) {
        QTemporaryDir dir;
        const QString pathFile = dir.filePath(QStringLiteral("db-path.txt"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kKillStepVar), QString::fromLatin1(step));
        env.insert(QString::fromLatin1(kKillFileVar), pathFile);
        child.setProcessEnvironment(env);
        // The child is this same program, told to run just the one disabled test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=ZReadingKillChild.DISABLED_GeneratesAndDies")});
        ASSERT_TRUE(child.waitForFinished(60000)) << step;
        // Only a planned death gives 9. A skip would give 0 and a step never reached 3, so neither
        // can pass for a kill.
        ASSERT_EQ(child.exitCode(), 9) << step << child.readAllStandardOutput().toStdString();

        QFile in(pathFile);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << step;
        const QStringList written = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
        const QString dbPath = written.value(0);
        const QString shiftId = written.value(1);
        {
            // Opens the file as a restart after a crash would. The block closes the database again
            // before its folder is removed.
            AppDatabase db(dbPath);
            db.initialize();
            const int readings = test::countRows(db, QStringLiteral("z_readings"));
            const int locked = test::countRows(db, QStringLiteral("transactions"), QStringLiteral("is_locked = 1"));
            const int own = test::countRows(db, QStringLiteral("z_reading_audit_logs"));
            const int trail =
                test::countRows(db, QStringLiteral("audit_logs"), QStringLiteral("action = 'Z_READING_GENERATED'"));
            // A killed run must not use up a number either, or the next reading would leave a gap
            // in the sequence.
            const int numbers =
                test::countRows(db, QStringLiteral("z_reading_sequences"), QStringLiteral("current_number > 0"));
            const QString status =
                db.rawQuery(QStringLiteral("SELECT status FROM cashier_shifts WHERE id = ?"), {shiftId})
                    .value(0)
                    .value(QStringLiteral("status"))
                    .toString();
            // The other five steps lie inside the transaction and must leave nothing; only
            // "committed" leaves the whole result.
            const bool all = std::string(step) == "committed";
            EXPECT_EQ(readings, all ? 1 : 0) << step;
            EXPECT_EQ(locked, all ? 50 : 0) << step;
            EXPECT_EQ(own, all ? 1 : 0) << step;
            EXPECT_EQ(trail, all ? 1 : 0) << step;
            EXPECT_EQ(numbers, all ? 1 : 0) << step;
            EXPECT_EQ(status, all ? QStringLiteral("closed") : QStringLiteral("open")) << step;
        }
        // The child's temporary folder outlived it; remove it.
        QDir(QFileInfo(dbPath).absolutePath()).removeRecursively();
    }
}

}  // namespace

// A sale already sent goes again with its lock, so the shop's host and the
// backend hold it locked too; one never sent keeps its state.
TEST_F(ZReadingTest, TheLockOfASaleAlreadySentTravelsAgain) {
    const CashierShift s = shiftWithSales();
    db.execute(QStringLiteral("UPDATE transactions SET sync_status = 'synced' WHERE id IN ('a', 'b')"));
    db.execute(QStringLiteral("UPDATE transactions SET sync_status = 'local' WHERE id = 'c'"));
    const ZReading r = close(s, 1100);
    EXPECT_EQ(r.invoiceCount, 3);
    EXPECT_EQ(saleRow(QStringLiteral("a")).value(QStringLiteral("sync_status")).toString(), QStringLiteral("pending"));
    EXPECT_EQ(saleRow(QStringLiteral("b")).value(QStringLiteral("sync_status")).toString(), QStringLiteral("pending"));
    EXPECT_EQ(saleRow(QStringLiteral("c")).value(QStringLiteral("sync_status")).toString(), QStringLiteral("local"));
    // Sent or not, every sale carries the same lock.
    for (const QString id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        const QVariantMap row = saleRow(id);
        EXPECT_EQ(row.value(QStringLiteral("is_locked")).toInt(), 1) << qPrintable(id);
        EXPECT_EQ(row.value(QStringLiteral("z_reading_id")).toString(), r.id) << qPrintable(id);
        EXPECT_EQ(row.value(QStringLiteral("closed_at")).toString(), r.closedAt) << qPrintable(id);
        // The lock is a change to the row, so its updated_at moves to the closing time too.
        EXPECT_EQ(row.value(QStringLiteral("updated_at")).toString(), r.closedAt) << qPrintable(id);
    }
}
