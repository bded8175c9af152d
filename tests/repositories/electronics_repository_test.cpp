/*
 * Exercises the saves and loads of ElectronicsRepository for repair jobs, warranty claims,
 * trade-ins, serial items and print templates. The fixture gives a test its own database, a clock
 * that stands still until it is advanced, counted ids, and a user and module switch that can be
 * turned off. A test passes a record to a save, checks the record that comes back, and in places
 * reads the stored row to see that both agree. A returned record carries its id, so saving it
 * again updates the same row; the time stamp tests depend on this.
 */
#include "repositories/electronics_repository.h"

#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "support/catalog_fixture.h"
#include "utils/clock.h"

using namespace qpos;

namespace {

// Members are built in declaration order, so repo has to stay last: it takes the database,
// pointers to user and clock, and lambdas that read moduleOn and ids. The lambdas capture this, so
// the fixture must stay where it was built.
struct ElectronicsFixture {
    ElectronicsFixture()
        : clock(QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7))),
          repo({.db = fresh.db(),
                .user = &user,
                .moduleEnabled = [this] { return moduleOn; },
                .uuid = [this] { return QStringLiteral("id-%1").arg(++ids); },
                .clock = &clock}) {}
    // An id without a row gives an empty map, which lets a test prove that a row is gone.
    QVariantMap row(const QString& table, const QString& id) {
        return fresh.db().query(table, {}, "id = ?", {id}).value(0);
    }

    test::FreshDatabase fresh;
    FakeClock clock;
    test::FakePermissions user;
    // Read through the lambda when the repository asks, so a test can flip it after repo is built.
    bool moduleOn = true;
    int ids = 0;
    ElectronicsRepository repo;
};

}  // namespace

// A number is the kind's prefix plus the clock's date and time as digits: 09:05:07 on 2026-12-16
// becomes 20261216090507. The three kinds share that second without a suffix, so a clash counts
// within one kind.
TEST(ElectronicsRepository, NewRecordsGetUniqueNumbersOfTheirKind) {
    ElectronicsFixture f;
    const auto claim = f.repo.saveWarrantyClaim({});
    const auto job = f.repo.saveRepairJob({});
    const auto trade = f.repo.saveTradeIn({});
    EXPECT_EQ(claim.claimNumber, "WC-20261216090507");
    EXPECT_EQ(job.jobNumber, "RJ-20261216090507");
    EXPECT_EQ(trade.tradeNumber, "TI-20261216090507");
    EXPECT_EQ(claim.receivedAt, "2026-12-16T09:05:07.000");
    EXPECT_EQ(claim.createdAt, claim.updatedAt);
    EXPECT_EQ(claim.syncStatus, "pending");
    EXPECT_FALSE(claim.id.isEmpty());

    // The same second again: the number on file is not given twice.
    EXPECT_EQ(f.repo.saveRepairJob({}).jobNumber, "RJ-20261216090507-2");
    EXPECT_EQ(f.repo.saveRepairJob({}).jobNumber, "RJ-20261216090507-3");
    // A number given is kept as it is; a saved record keeps its number.
    ElectronicsRepairJob typed;
    typed.jobNumber = " RJ-OWN ";
    EXPECT_EQ(f.repo.saveRepairJob(typed).jobNumber, " RJ-OWN ");
    f.clock.advance(std::chrono::seconds(5));
    // job still has the id from its first save, so this is an update. Five seconds after 09:05:07,
    // updatedAt moves to 09:05:12 while createdAt and the number stay.
    auto again = f.repo.saveRepairJob(job);
    EXPECT_EQ(again.jobNumber, "RJ-20261216090507");
    EXPECT_EQ(again.createdAt, job.createdAt);
    EXPECT_EQ(again.updatedAt, "2026-12-16T09:05:12.000");
    EXPECT_EQ(f.row("electronics_repair_jobs", job.id).value("job_number").toString(), "RJ-20261216090507");
}

TEST(ElectronicsRepository, RepairBalanceIsWhatRemainsNeverBelowZero) {
    struct Case {
        double diagnostic, labor, parts, paid, given, stored;
    };
    // With no balance given, it is the fees and parts less what was paid: 500 + 300 + 200 - 600 =
    // 400, and 1000 - 1200 is raised to 0. A positive given balance wins, so 50 is stored instead
    // of 400. A negative or NaN one counts as not given, so the sum of 100 is used.
    const Case cases[] = {
        {500, 300, 200, 1200, 0, 0},       {500, 300, 200, 600, 0, 400}, {500, 300, 200, 600, 50, 50},
        {100, 200, 50, 400, 0, 0},         {0.1, 0.2, 0, 0, 0, 0.3},     {100, 0, 0, 0, -20, 100},
        {100, 0, 0, 0, std::nan(""), 100},
    };
    ElectronicsFixture f;
    for (const Case& c : cases) {
        ElectronicsRepairJob job;
        job.diagnosticFee = c.diagnostic;
        job.laborFee = c.labor;
        job.partsTotal = c.parts;
        job.paidAmount = c.paid;
        job.balance = c.given;
        const auto saved = f.repo.saveRepairJob(job);
        EXPECT_DOUBLE_EQ(saved.balance, c.stored) << c.paid << " paid, " << c.given << " given";
        EXPECT_DOUBLE_EQ(f.row("electronics_repair_jobs", saved.id).value("balance").toDouble(), c.stored);
    }
}

// Each stamp takes the clock's time at the first save that has the matching status. Listing at
// 09:05:07 and selling an hour later gives 10:05:07 for soldAt, while listedAt and receivedAt keep
// the earlier time.
TEST(ElectronicsRepository, ATradeInIsStampedOnceWhenListedAndSold) {
    ElectronicsFixture f;
    ElectronicsTradeIn trade;
    trade.status = "listed";
    trade = f.repo.saveTradeIn(trade);
    EXPECT_EQ(trade.listedAt, "2026-12-16T09:05:07.000");
    EXPECT_TRUE(trade.soldAt.isEmpty());
    f.clock.advance(std::chrono::hours(1));
    trade = f.repo.saveTradeIn(trade);
    EXPECT_EQ(trade.listedAt, "2026-12-16T09:05:07.000") << "kept on later saves";
    trade.status = "sold";
    trade = f.repo.saveTradeIn(trade);
    EXPECT_EQ(trade.soldAt, "2026-12-16T10:05:07.000");
    EXPECT_EQ(trade.receivedAt, "2026-12-16T09:05:07.000");
}

// The "ready" save must leave releasedAt empty, so that the stamp shows the release at 11:05:07
// and not the first save at 09:05:07. The last save, an hour later with the status unchanged, must
// not move it.
TEST(ElectronicsRepository, AClaimOrRepairIsStampedOnceWhenReleased) {
    ElectronicsFixture f;
    ElectronicsWarrantyClaim claim;
    ElectronicsRepairJob job;
    claim.status = job.status = "ready";
    claim = f.repo.saveWarrantyClaim(claim);
    job = f.repo.saveRepairJob(job);
    EXPECT_TRUE(claim.releasedAt.isEmpty());
    EXPECT_TRUE(job.releasedAt.isEmpty());
    f.clock.advance(std::chrono::hours(2));
    claim.status = job.status = "released";
    claim = f.repo.saveWarrantyClaim(claim);
    job = f.repo.saveRepairJob(job);
    EXPECT_EQ(claim.releasedAt, "2026-12-16T11:05:07.000");
    EXPECT_EQ(job.releasedAt, "2026-12-16T11:05:07.000");
    EXPECT_EQ(f.row("electronics_repair_jobs", job.id).value("released_at").toString(), job.releasedAt);
    f.clock.advance(std::chrono::hours(1));
    claim = f.repo.saveWarrantyClaim(claim);
    job = f.repo.saveRepairJob(job);
    EXPECT_EQ(claim.releasedAt, "2026-12-16T11:05:07.000") << "kept on later saves";
    EXPECT_EQ(job.releasedAt, "2026-12-16T11:05:07.000");
    // A time the record already carries (from the backend) is kept.
    ElectronicsRepairJob pulled;
    pulled.status = "released";
    pulled.releasedAt = "2026-12-01T08:00:00.000";
    EXPECT_EQ(f.repo.saveRepairJob(pulled).releasedAt, "2026-12-01T08:00:00.000");
}

TEST(ElectronicsRepository, TheFirstLoadSeedsTheThreeTemplates) {
    ElectronicsFixture f;
    const ElectronicsSnapshot first = f.repo.load();
    QStringList keys;
    for (const auto& t : first.printTemplates) keys << t.templateKey;
    EXPECT_EQ(keys, (QStringList{"claim_release_form", "repair_job_order", "warranty_certificate"}));
    // Index 1 is repair_job_order, as fixed by the key order checked above.
    EXPECT_EQ(first.printTemplates.at(1).signatureName, "Technician / Staff");
    EXPECT_EQ(first.printTemplates.at(1).syncStatus, "pending");
    EXPECT_TRUE(first.printTemplates.at(0).showQr);
    EXPECT_TRUE(first.serialItems.isEmpty());
    EXPECT_EQ(f.repo.load().printTemplates.size(), 3) << "seeded once";
    ASSERT_TRUE(f.repo.printTemplate("warranty_certificate"));
    EXPECT_EQ(f.repo.printTemplate("warranty_certificate")->name, "A4 Warranty Certificate");
    EXPECT_FALSE(f.repo.printTemplate("Warranty_Certificate")) << "the key matches exactly";
}

// A template key belongs to one row. Saving "mine" under a seeded key removes the seeded row,
// although the ids differ, so the count stays at three.
TEST(ElectronicsRepository, ATemplateWithATakenKeyReplacesThatTemplate) {
    ElectronicsFixture f;
    f.repo.load();
    // The pointer-like result is read without a check, which relies on the load above having
    // seeded this key.
    const QString oldId = f.repo.printTemplate("repair_job_order")->id;
    ElectronicsPrintTemplate mine;
    mine.id = "mine";
    mine.templateKey = "repair_job_order";
    mine.termsText = "Our terms";
    mine.showQr = false;
    f.repo.savePrintTemplate(mine);
    const auto stored = f.repo.printTemplate("repair_job_order");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->id, "mine");
    EXPECT_FALSE(stored->showQr);
    EXPECT_TRUE(f.row("electronics_print_templates", oldId).isEmpty());
    EXPECT_EQ(f.repo.load().printTemplates.size(), 3);

    // The same template under a new key leaves its old key free.
    mine.templateKey = "custom_form";
    // The id is unchanged, so the save moves the row to the new key and keeps its terms text.
    f.repo.savePrintTemplate(mine);
    EXPECT_FALSE(f.repo.printTemplate("repair_job_order"));
    EXPECT_EQ(f.repo.printTemplate("custom_form")->termsText, "Our terms");
}

// The module and the user are refused separately: the module is switched back on before the user
// id is cleared, so the later throws can't come from the module check.
TEST(ElectronicsRepository, SavesNeedASignedInUserWithTheModule) {
    ElectronicsFixture f;
    f.moduleOn = false;
    EXPECT_THROW(f.repo.saveRepairJob({}), AppError);
    f.moduleOn = true;
    f.user.userId.clear();
    EXPECT_THROW(f.repo.saveSerialItem({}), AppError);
    EXPECT_THROW(f.repo.savePrintTemplate({}), AppError);
    EXPECT_EQ(f.fresh.db().rawQuery("SELECT COUNT(*) AS n FROM electronics_repair_jobs").value(0).value("n").toInt(),
              0);
}

// The one-minute step gives the two units different times, so the expected order doesn't rest on a
// tie.
TEST(ElectronicsRepository, LoadListsTheNewestRowsOfEachKind) {
    ElectronicsFixture f;
    ElectronicsSerialItem unit;
    unit.serialNumber = "SN-OLD";
    f.repo.saveSerialItem(unit);
    f.clock.advance(std::chrono::minutes(1));
    unit.serialNumber = "SN-NEW";
    // The first save's result was dropped, so unit still has no id here and becomes a second row
    // instead of changing the first.
    unit = f.repo.saveSerialItem(unit);
    EXPECT_TRUE(f.row("electronics_serial_items", unit.id).value("branch_id").isNull())
        << "an empty reference is stored NULL";
    const ElectronicsSnapshot s = f.repo.load();
    ASSERT_EQ(s.serialItems.size(), 2);
    EXPECT_EQ(s.serialItems.first().serialNumber, "SN-NEW");
}
