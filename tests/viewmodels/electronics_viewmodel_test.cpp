/*
 * Drives the electronics view model through its states and actions, mostly with callbacks and
 * fakes in place of the database and printer. refresh() puts the view model into loading and the
 * load runs later from the event loop, so tests must wait for it before reading lists or the
 * summary. Save and print calls answer at once with a text that is empty on success and holds the
 * message otherwise. The last two tests replace the fakes with a real PDF print service and with a
 * repository on a fresh database.
 */
#include "viewmodels/electronics_viewmodel.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/print_service.h"
#include "repositories/electronics_repository.h"
#include "support/temp_app_data.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/fake_printing.h"
#include "utils/app_error.h"
#include "utils/doc_layout/pdf_tools.h"

using namespace qpos;

namespace {

// Holds what the view model's callbacks read and record. Tests change the fields between calls and
// the callbacks see the new values, because they capture the rig itself and not copies. For the
// same reason a rig must stay where it was built while its view model is in use.
struct ElectronicsScreenRig {
    ElectronicsScreenRig() {
        user.grantAll();
        ElectronicsViewModel::Dependencies d;
        d.load = [this] {
            ++loads;
            if (!failWith.isEmpty()) throw AppError::state(failWith);
            return snapshot;
        };
        // The job is put into the snapshot, so a reload after a successful save shows it. A
        // failing save throws before anything is recorded.
        d.saveRepairJob = [this](const ElectronicsRepairJob& job) {
            if (!saveFails.isEmpty()) throw AppError::state(saveFails);
            saved << job.customerName;
            snapshot.repairJobs.prepend(job);
            return job;
        };
        // Having no stored template is not an error: the print tests still get their documents.
        // The recorded keys show which template each print asked for.
        d.printTemplate = [this](const QString& key) -> std::optional<ElectronicsPrintTemplate> {
            askedTemplates << key;
            return std::nullopt;
        };
        d.storeSettings = [this] { return settings; };
        d.print = &printer;
        d.user = &user;
        d.moduleEnabled = [this] { return moduleOn; };
        vm = std::make_unique<ElectronicsViewModel>(std::move(d));
    }
    // True as soon as loading ends, whether in ready or in failed, so callers still have to check
    // which of the two it was. False means the wait gave up.
    bool loaded() {
        return test::waitUntil([&] { return vm->state() != ElectronicsViewModel::State::loading; });
    }

    ElectronicsSnapshot snapshot;
    QString failWith, saveFails;
    int loads = 0;
    QStringList saved, askedTemplates;
    std::optional<StoreSettings> settings = StoreSettings{};
    bool moduleOn = true;
    test::FakePermissions user;
    test::FakePrintService printer;
    // Declared last so that it is destroyed first, while the fakes and fields its callbacks use
    // still exist.
    std::unique_ptr<ElectronicsViewModel> vm;
};

}  // namespace

TEST(ElectronicsViewModel, AFailedLoadShowsItsErrorUntilARetryLoads) {
    ElectronicsScreenRig rig;
    rig.failWith = "Database has not been initialized";
    rig.vm->refresh();
    // Checked before any event is processed: refresh() itself has to announce the loading state.
    EXPECT_EQ(rig.vm->state(), ElectronicsViewModel::State::loading);
    ASSERT_TRUE(rig.loaded());
    EXPECT_EQ(rig.vm->state(), ElectronicsViewModel::State::failed);
    EXPECT_EQ(rig.vm->loadError(), "Database has not been initialized");
    rig.failWith.clear();
    rig.snapshot.serialItems << ElectronicsSerialItem{.id = "s1", .status = "in_stock"};
    rig.vm->refresh();
    ASSERT_TRUE(rig.loaded());
    EXPECT_EQ(rig.vm->state(), ElectronicsViewModel::State::ready);
    EXPECT_EQ(rig.vm->summary().inStock, 1);
}

TEST(ElectronicsViewModel, TwoQuickRefreshesShowTheSecondOutcome) {
    ElectronicsScreenRig rig;
    rig.failWith = "first";
    rig.vm->refresh();
    // Nothing has run yet, since the events are first processed inside loaded(). The load counter
    // is therefore what tells the two refreshes apart: 2 would mean that the first one had been
    // carried out as well.
    rig.failWith.clear();
    rig.snapshot.repairJobs << ElectronicsRepairJob{.id = "r1", .balance = 50};
    rig.vm->refresh();
    ASSERT_TRUE(rig.loaded());
    EXPECT_EQ(rig.vm->state(), ElectronicsViewModel::State::ready);
    EXPECT_EQ(rig.vm->repairJobs().size(), 1);
    EXPECT_EQ(rig.loads, 1) << "the superseded load never ran";
}

TEST(ElectronicsViewModel, AQueryMatchingNothingEmptiesTheListsButNotTheSummary) {
    ElectronicsScreenRig rig;
    rig.snapshot.serialItems << ElectronicsSerialItem{.id = "s1", .productName = "iPhone", .status = "in_stock"};
    rig.snapshot.repairJobs << ElectronicsRepairJob{.id = "r1", .balance = 50, .status = "released"};
    rig.vm->refresh();
    ASSERT_TRUE(rig.loaded());
    rig.vm->setQuery("  nothing like it ");
    EXPECT_EQ(rig.vm->query(), "nothing like it");
    EXPECT_TRUE(rig.vm->serialItems().isEmpty());
    EXPECT_TRUE(rig.vm->repairJobs().isEmpty());
    EXPECT_EQ(rig.vm->summary().inStock, 1);
    // The summary comes from the whole snapshot while the lists follow the query, so the job
    // hidden above still adds its 50, held as 5000 centavos.
    EXPECT_EQ(rig.vm->summary().repairBalanceCentavos, 5000) << "released jobs count in the balance";
    rig.vm->setQuery(" IPHONE ");
    EXPECT_EQ(rig.vm->serialItems().size(), 1);
}

TEST(ElectronicsViewModel, PrintingNeedsTheSettingsAndNamesTheDocument) {
    ElectronicsScreenRig rig;
    rig.settings.reset();
    ElectronicsWarrantyClaim claim;
    claim.claimNumber = "WC 12/05";
    EXPECT_EQ(rig.vm->printWarrantyClaim(claim), "Store settings are not loaded yet.");
    EXPECT_TRUE(rig.printer.jobNames.isEmpty());

    rig.settings = StoreSettings{};
    ElectronicsSerialItem unit;
    unit.imeiNumber = "356789";
    EXPECT_EQ(rig.vm->printWarrantyCertificate(unit), "");
    EXPECT_EQ(rig.vm->printWarrantyCertificate({}), "");
    EXPECT_EQ(rig.vm->printWarrantyClaim(claim), "");
    ElectronicsRepairJob job;
    job.jobNumber = "RJ-1";
    EXPECT_EQ(rig.vm->printRepairJob(job), "");
    EXPECT_EQ(rig.printer.jobNames,
              (QStringList{"warranty_356789.pdf", "warranty_document.pdf", "claim_WC_12_05.pdf", "repair_RJ-1.pdf"}));
    // Four keys for five print calls: the claim refused for lack of settings never got as far as
    // asking for a template. The two warranty prints ask for the same key, even though the second
    // record is empty.
    EXPECT_EQ(rig.askedTemplates,
              (QStringList{"warranty_certificate", "warranty_certificate", "claim_release_form", "repair_job_order"}));
    EXPECT_EQ(rig.printer.pageCounts, (QList<int>{1, 1, 1, 1}));
}

TEST(ElectronicsViewModel, ActionsNeedASignedInUserWithTheModule) {
    struct Case {
        bool signedIn, module;
        bool allowed;
    };
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        ElectronicsScreenRig rig;
        rig.moduleOn = c.module;
        // An empty user id is what signed out means here; the rights granted by the rig stay in
        // place, so the refusal can't come from a missing right.
        if (!c.signedIn) rig.user.userId.clear();
        ElectronicsRepairJob job;
        job.customerName = "Ana";
        const QString saved = rig.vm->saveRepairJob(job);
        const QString printed = rig.vm->printRepairJob(job);
        EXPECT_EQ(saved.isEmpty(), c.allowed);
        EXPECT_EQ(printed.isEmpty(), c.allowed);
        EXPECT_EQ(rig.saved.size(), c.allowed ? 1 : 0);
        EXPECT_EQ(rig.printer.jobNames.size(), c.allowed ? 1 : 0);
        if (!c.allowed) {
            EXPECT_EQ(saved, ElectronicsViewModel::kAccessRefused);
        }
        rig.vm->refresh();
        ASSERT_TRUE(rig.loaded());
        // Loading is guarded like the actions, and a refused load ends in failed instead of an
        // empty ready screen.
        EXPECT_EQ(rig.vm->state(),
                  c.allowed ? ElectronicsViewModel::State::ready : ElectronicsViewModel::State::failed);
    }
}

TEST(ElectronicsViewModel, AFailedSaveAnswersItsMessageAndDoesNotReload) {
    ElectronicsScreenRig rig;
    rig.saveFails = "disk I/O error";
    EXPECT_EQ(rig.vm->saveRepairJob({}), "disk I/O error");
    // A few turns of the event loop give a wrongly queued reload the chance to run before the
    // counter is read.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(rig.loads, 0);
    rig.saveFails.clear();
    EXPECT_EQ(rig.vm->saveRepairJob({}), "");
    ASSERT_TRUE(rig.loaded());
    EXPECT_EQ(rig.loads, 1);
    EXPECT_EQ(rig.vm->repairJobs().size(), 1);
}

TEST(ElectronicsViewModel, TheRepairJobOrderPrintsToAPdfFile) {
    test::ensureDocumentFont();
    QPOS_REQUIRE_TOOL("pdftotext");
    QTemporaryDir dir;
    PdfFilePrintService pdf(dir.path());
    ElectronicsScreenRig rig;
    // Separate dependencies, because the rig's view model is already bound to the fake printer.
    // The load and save callbacks stay unset, so this view model must not be refreshed or asked to
    // save. Only the rig's user is borrowed.
    ElectronicsViewModel::Dependencies d;
    d.printTemplate = [](const QString&) { return std::nullopt; };
    d.storeSettings = [] { return StoreSettings{}; };
    d.print = &pdf;
    d.user = &rig.user;
    d.moduleEnabled = [] { return true; };
    ElectronicsViewModel vm(std::move(d));
    ElectronicsRepairJob job;
    job.jobNumber = "RJ 7";
    job.status = "released";
    job.releasedAt = "2026-12-16T15:30:00.000";
    ASSERT_EQ(vm.printRepairJob(job), "");
    // The space in the job number becomes an underscore in the file name, just as in the naming
    // rules.
    QFile file(pdf.filePathFor("repair_RJ_7.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QString text = test::pdfText(file.readAll());
    EXPECT_TRUE(text.contains("REPAIR JOB ORDER")) << text.toStdString();
    // The release time is printed as stored, not reformatted.
    EXPECT_TRUE(text.contains("2026-12-16T15:30:00.000")) << text.toStdString();
}

// Wired to read on a worker, a load writes what it must on this thread and
// reads the lists on the worker's own connection: the same snapshot.
TEST(ElectronicsViewModel, OnAWorkerTheLoadReadsTheSameLists) {
    test::FreshDatabase fresh;
    test::FakePermissions user;
    user.grantAll();
    ElectronicsRepository repo({.db = fresh.db(), .user = &user, .moduleEnabled = [] { return true; }});
    repo.ensureSchema();
    repo.saveSerialItem(ElectronicsSerialItem{.id = "s1", .productName = "iPhone", .status = "in_stock"});
    ElectronicsViewModel::Dependencies d = ElectronicsViewModel::over(repo);
    // over() wires the callbacks to the repository. The worker is given a path instead of the open
    // database, as it has to open a connection of its own; the user and module checks are then set
    // separately.
    d.workerDatabase = fresh.db().databasePath();
    d.user = &user;
    d.moduleEnabled = [] { return true; };
    ElectronicsViewModel vm(std::move(d));
    vm.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return vm.state() != ElectronicsViewModel::State::loading; }));
    ASSERT_EQ(vm.state(), ElectronicsViewModel::State::ready) << vm.loadError().toStdString();
    // Read on the test's own connection, as the yardstick for what the worker brought back.
    const ElectronicsSnapshot here = ElectronicsRepository::readSnapshot(fresh.db());
    ASSERT_EQ(vm.serialItems().size(), 1);
    EXPECT_EQ(vm.serialItems().first().productName, "iPhone");
    EXPECT_EQ(vm.printTemplates().size(), here.printTemplates.size());
    EXPECT_FALSE(here.printTemplates.isEmpty()) << "the default templates were seeded before the read";
    vm.setQuery("iphone");
    // Matches are positions in the serial list, not ids, so the one phone is 0.
    EXPECT_EQ(vm.matches().serials, QList<int>{0});
}
