/*
 * Puts the real electronics screen, view model and repository on top of the catalogue fixture, so
 * a test can drive the screen and then look at the tables, the printer or the opened routes. The
 * usual order is to seed first, then call open(), which builds the view model and the screen and
 * waits for the first load. Settings and the module switch are read through callbacks when they
 * are needed, so a test can change them on the fixture at a later point.
 */
#pragma once

#include <QSize>
#include <memory>
#include <optional>

#include "models/store_settings.h"
#include "presentation/screens/electronics/electronics_screen.h"
#include "repositories/electronics_repository.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/fake_printing.h"
#include "utils/clock.h"
#include "viewmodels/electronics_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "widgets/app_messenger.h"

namespace qpos::test {

// The electronics screen over a fresh database: the module's repository, the
// catalogue's view model (bundles), a fake office printer, store settings
// and a user with every right.
struct ElectronicsScreenFixture {
    // The catalogue fixture is declared first because the repository uses its database and user,
    // and the product view model uses its repository. The clock stands at 2026-12-16 09:05:07.
    ElectronicsScreenFixture()
        : clock(QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7))),
          repo({.db = catalog.db(),
                .user = &catalog.user,
                .moduleEnabled = [this] { return moduleOn; },
                .clock = &clock}),
          products(*catalog.repo, &catalog.user) {
        catalog.user.grantAll();
    }

    // A test that needs one dependency changed can take this set, alter it and pass it to open().
    // The callbacks capture the fixture, so it must outlive any view model built from them.
    ElectronicsViewModel::Dependencies deps() {
        auto d = ElectronicsViewModel::over(repo);
        d.storeSettings = [this] { return settings; };
        d.print = &printer;
        d.user = &catalog.user;
        d.moduleEnabled = [this] { return moduleOn; };
        return d;
    }

    // The screen, shown at `size`, once its first load is in.
    ElectronicsScreen* open(QSize size = {1366, 768}, std::optional<ElectronicsViewModel::Dependencies> with = {}) {
        // A set passed in replaces deps() as a whole; nothing is merged from the defaults.
        vm = std::make_unique<ElectronicsViewModel>(with ? std::move(*with) : deps());
        ElectronicsScreen::Dependencies d;
        d.electronics = vm.get();
        d.products = &products;
        d.can = [this](const QString& key) { return catalog.user.can(key); };
        // Routes are noted instead of followed, so a test can check where a button would lead.
        d.openRoute = [this](const QString& route) { opened << route; };
        screen = std::make_unique<ElectronicsScreen>(d);
        screen->resize(size);
        screen->show();
        AppMessenger::attachHost(screen.get());
        settle();
        return screen.get();
    }
    // Needed again after any action that starts a load. The extra event rounds let work run that
    // was queued when the state changed, so the widgets have caught up before the test looks at
    // them.
    void settle() {
        waitUntil([this] { return vm && vm->state() != ElectronicsViewModel::State::loading; });
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // A small day of records in every tab.
    void seedRecords() {
        ElectronicsSerialItem phone;
        phone.productName = "Apple iPhone 15 128GB";
        phone.serialNumber = "F2LX91Q0PL";
        phone.imeiNumber = "356789104455667";
        phone.modelNumber = "A3090";
        phone.supplierName = "Globe Distributor";
        phone.cost = 42000;
        phone.sellingPrice = 49990;
        repo.saveSerialItem(phone);
        // This unit has an IMEI but no serial number, while the phone above has both, so the two
        // ways of identifying an item are covered.
        ElectronicsSerialItem sold;
        sold.productName = "Samsung Galaxy A54";
        sold.imeiNumber = "351234567890123";
        sold.status = "sold";
        // Six months after the fixture's clock, so the warranty is still running.
        sold.warrantyEndDate = "2027-06-16";
        repo.saveSerialItem(sold);
        ElectronicsWarrantyClaim claim;
        claim.customerName = "Maria Santos";
        claim.customerContact = "0917 555 0101";
        claim.productName = "Samsung Galaxy A54";
        // The claim holds the sold phone's IMEI in its serial field, which gives both records the
        // same number. Change them together.
        claim.serialNumber = "351234567890123";
        claim.reportedIssue = "Screen flickers after a week";
        repo.saveWarrantyClaim(claim);
        ElectronicsRepairJob job;
        job.customerName = "Jose Reyes";
        job.deviceName = "Lenovo IdeaPad 3";
        job.technicianName = "Ben";
        job.reportedIssue = "No power";
        job.status = "waiting_parts";
        // The charges add up to 300 + 800 + 1500 = 2600; with 1000 paid, 1600 is still open.
        job.diagnosticFee = 300;
        job.laborFee = 800;
        job.partsTotal = 1500;
        job.paidAmount = 1000;
        repo.saveRepairJob(job);
        ElectronicsTradeIn trade;
        trade.customerName = "Ana Cruz";
        trade.productName = "iPhone 12";
        trade.brandModel = "Apple A2403";
        trade.conditionGrade = "fair";
        // Resale is 3500 above the appraisal (15500 - 12000).
        trade.appraisalValue = 12000;
        trade.resalePrice = 15500;
        trade.status = "sold";
        repo.saveTradeIn(trade);
    }
    // Two regular products and a bundle of them.
    void seedCatalogue(bool withBundle = true) {
        catalog.insertProduct(Product{.id = "cpu",
                                      .name = "Ryzen 5 5600",
                                      .sku = "CPU-5600",
                                      .costPrice = 1500,
                                      .sellingPrice = 2000,
                                      .stockQty = 12});
        catalog.insertProduct(
            Product{.id = "fan", .name = "Case Fan 120mm", .costPrice = 250, .sellingPrice = 400, .stockQty = 30});
        // The rows above went straight into the table, so the view model has to load them before
        // it can know them.
        products.loadProducts();
        if (!withBundle) return;
        Product set{.name = "Starter PC Set", .barcode = "SET-01", .sku = "SET-01", .sellingPrice = 3500};
        set.productType = "combo";
        set.categoryName = "Bundles";
        // One set uses two cpu and one fan. Stock of 12 and 30 is enough for 6 sets, with the cpu
        // as the limit. The parts cost 2 x 1500 + 250 = 3250, below the set's price of 3500.
        set.comboComponents = {ProductComboComponent{.componentProductId = "cpu", .qtyUsed = 2},
                               ProductComboComponent{.componentProductId = "fan", .qtyUsed = 1}};
        // The save finishes through the event loop, so this waits for it and rethrows a failure.
        // The reload after it then reads the stored bundle.
        waitResult(products.saveProduct(set));
        products.loadProducts();
    }

    CatalogFixture catalog;
    FakeClock clock;
    bool moduleOn = true;
    ElectronicsRepository repo;
    ProductViewModel products;
    FakePrintService printer;
    // Holds default settings from the start; a test can reset it to see the screen without any
    // store settings.
    std::optional<StoreSettings> settings = StoreSettings{};
    QStringList opened;
    std::unique_ptr<ElectronicsViewModel> vm;
    // Declared after vm so that it is destroyed first, as the screen keeps a plain pointer to the
    // view model.
    std::unique_ptr<ElectronicsScreen> screen;
};

}  // namespace qpos::test
