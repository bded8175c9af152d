/*
 * Walks one stock transfer screen through its states for each size and saves a picture of each,
 * then does the same for the branch stock editor shown over it. The screen, view model, repository
 * and fixture share one database and one clock. The steps build on each other: the draft is what
 * gets sent, and a second transfer has to be sent before one of the two can be received. Waits on
 * the view model separate the steps, so that a picture does not catch it loading.
 */
#include "stock_transfer_shots.h"

#include <QCoreApplication>
#include <QDir>

#include "presentation/screens/inventory/branch_stock_editor.h"
#include "presentation/screens/inventory/stock_transfer_screen.h"
#include "repositories/stock_transfer_repository.h"
#include "services/stock_transfer_sync.h"
#include "shot_support.h"
#include "support/event_loop.h"
#include "support/inventory_fixture.h"
#include "viewmodels/stock_transfer_viewmodel.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

void save(QWidget& w, const QString& folder, const QString& name) {
    settle();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Makes one row in the form the branch stock editor is given; active is 1 or 0.
QVariantMap branchRow(const char* id, const char* name, const char* code, double qty, double low, int active) {
    return {{"branch_id", id}, {"branch_name", name},    {"branch_code", code},
            {"quantity", qty}, {"low_stock_level", low}, {"is_active", active}};
}

}  // namespace

void renderStockTransferShots(const QString& folder, const QString& suffix) {
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        // Made anew for each size, because the round below sends and receives transfers and the
        // next size has to start from an empty queue again.
        test::InventoryFixture f;
        f.seedShop();
        f.products.loadProducts();
        // The id also serves as the branch code, and the setToBranch() call below relies on the id
        // QC.
        for (auto [id, name] : {std::pair{"QC", "Quezon City Branch"}, std::pair{"MKT", "Makati Branch"}})
            f.db().execute(
                "INSERT INTO branches (id, name, code, status, created_at, updated_at) VALUES (?, ?, ?, 'active', "
                "'x', 'x')",
                {id, name, id});
        StockTransferRepository repo{{.db = f.db(), .user = &f.user, .clock = &f.clock}};
        StockTransferSync sync{repo, nullptr};
        StockTransferViewModel vm{{repo, sync}};

        StockTransferScreen::Dependencies deps;
        deps.transfers = &vm;
        deps.products = &f.products;
        deps.settings = &f.settings;
        StockTransferScreen screen(deps);
        screen.resize(size);
        screen.show();
        // The branches must be there as well as the loading over, or the first picture could show
        // the screen without them.
        test::waitUntil([&] { return !vm.isLoading() && !vm.branches().isEmpty(); });
        save(screen, folder, shots::sized("stock-transfers-empty", size, suffix));

        const auto& products = f.products.products();
        // Quantities are i + 2, so the three lines get 2, 3 and 4; a shorter product list gives
        // fewer lines.
        for (int i = 0; i < 3 && i < products.size(); ++i) vm.addLine(products.at(i), i + 2);
        save(screen, folder, shots::sized("stock-transfers-draft", size, suffix));
        ModalPanel* add = screen.openAddProduct();
        save(screen, folder, shots::sized("stock-transfers-add-product", size, suffix));
        if (add) add->reject();
        settle();

        vm.send();
        test::waitUntil([&] { return !vm.isLoading() && !vm.isBusy(); });
        // Moves the clock on so that the second transfer is made three minutes after the first.
        f.clock.advance(std::chrono::minutes(3));
        // Needs at least four products from seedShop(), as at(3) is not guarded.
        vm.addLine(products.at(3), 12);
        vm.setToBranch(QStringLiteral("QC"));
        vm.send();
        test::waitUntil([&] { return !vm.isLoading() && !vm.isBusy(); });
        // Receives one of the two and leaves the entry at index 0 as it was, so the queue shows
        // both states. The size check keeps at(1) in range.
        if (vm.transfers().size() > 1) vm.receive(vm.transfers().at(1).value(QStringLiteral("id")).toString());
        test::waitUntil([&] { return !vm.isLoading() && !vm.isBusy(); });
        save(screen, folder, shots::sized("stock-transfers-queue", size, suffix));

        BranchStockAnswer ignored;
        // The rows cover a fractional quantity, a plain one and an inactive branch with 0 in
        // stock, below its low level of 1. The callback drops the answer, so nothing is written.
        ModalPanel* editor = showBranchStockEditor(
            &screen,
            {branchRow("MAIN", "Main Branch", "MAIN", 12.5, 2, 1), branchRow("MKT", "Makati Branch", "MKT", 4, 1, 1),
             branchRow("QC", "Quezon City Branch", "QC", 0, 1, 0)},
            QStringLiteral("Ingredient Branch Stock"), QStringLiteral("kg"), [](BranchStockAnswer) {});
        save(screen, folder, shots::sized("branch-stock-editor-ingredient", size, suffix));
        if (editor) editor->reject();
        settle();
        editor = showBranchStockEditor(
            &screen,
            {branchRow("MAIN", "Main Branch", "MAIN", 30, 5, 1), branchRow("MKT", "Makati Branch", "MKT", 18, 5, 1)},
            QStringLiteral("Laundry Supply Branch Stock"), QStringLiteral("L"), [](BranchStockAnswer) {});
        save(screen, folder, shots::sized("branch-stock-editor-laundry", size, suffix));
        if (editor) editor->reject();
        settle();
    }
}
