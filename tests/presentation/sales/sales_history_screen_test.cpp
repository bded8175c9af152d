#include <gtest/gtest.h>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include "presentation/screens/sales/sale_correction_dialog.h"
#include "presentation/screens/sales/sales_history_screen.h"
#include "presentation/screens/sales/sales_profit_section.h"
#include "presentation/screens/sales/today_sales_print.h"
#include "presentation/screens/sales/transaction_details_screen.h"
#include "services/failed_attempt_throttle.h"
#include "services/financial_report_service.h"
#include "services/manager_approver.h"
#include "services/privileged_fakes.h"
#include "services/thermal_printer_service.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/fake_printing.h"
#include "support/theme_check.h"
#include "support/theme_scope.h"
#include "viewmodels/checkout_fixture.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/sales_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/item_limit_dropdown.h"
#include "widgets/modal_panel.h"
#include "widgets/responsive_data_view.h"
#include "widgets/search_field.h"

using namespace qpos;

namespace {

// Two cash sales rung up at the counter by the cashier Carla, who may void
// and refund; corrections need the PIN of the manager Mara ("m1", "1111").
struct SalesHistoryFixture : test::CheckoutFixture {
    SalesHistoryFixture() {
        openShift();
        stocked("p-can", 50, 10);
        compliance.pinForCorrections = true;
        pins.approvers.insert("m1", {"m1", "Mara", "manager"});
        pins.pinsById = {{"m1", "1111"}};
        CorrectionService::Dependencies deps{db(), trail, compliance};
        deps.approver = &approver;
        deps.userCan = [](const QString&, const QString&) { return true; };
        deps.findUser = [](const QString&) { return std::nullopt; };
        deps.clock = &clock;
        service = std::make_unique<CorrectionService>(deps);
        for (int i = 0; i < 2; ++i) {
            pos->addToCartWithQuantity(repo->getProductById("p-can").value(), i + 1);
            saleIds << checkoutCash(200);
        }
        sales = std::make_unique<SalesViewModel>(salesTables, &clock);
        sales->loadTransactions();
    }
    ~SalesHistoryFixture() {
        screen.reset();
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
    }
    void open(int width = 1366) {
        SalesHistoryScreen::Dependencies deps;
        deps.sales = sales.get();
        deps.currentUser = [] {
            User u;
            u.id = kCashier;
            u.name = "Carla";
            u.role = "cashier";
            return std::optional<User>(u);
        };
        deps.can = [this](const QString& key) { return !withheld.contains(key); };
        deps.corrections = service.get();
        deps.approvers = [](const QString&) { return QList<CorrectionApprover>{{"m1", "Mara"}}; };
        deps.refreshAfterCorrection = [this] { ++refreshes; };
        deps.print = &printer;
        deps.openRoute = [this](const QString& route, const QVariant& arg) { routes << qMakePair(route, arg); };
        deps.salesRecords = &salesTables;
        deps.buildProfitReport = profitBuilder;
        deps.chooseSavePath = [this](const QString& title, const QString& suggested, const QString& extension) {
            saveRequests << QStringList{title, suggested, extension};
            return savePath;
        };
        deps.storeName = [] { return QStringLiteral("Corner Shop"); };
        screen = std::make_unique<SalesHistoryScreen>(std::move(deps));
        screen->resize(width, 768);
        screen->show();
        AppMessenger::attachHost(screen.get());
        QCoreApplication::processEvents();
    }
    SalesProfitSection::ReportBuilder profitBuilder{};
    SaleCorrectionDialog* dialog() { return screen->findChild<SaleCorrectionDialog*>(); }
    void confirm(const QString& pin) {
        ASSERT_NE(dialog(), nullptr);
        dialog()->approverBox()->setCurrentIndex(dialog()->approverBox()->findData("m1"));
        dialog()->pinField()->setText(pin);
        dialog()->findChild<QPushButton*>("correctionConfirmButton")->click();
        test::drainQueuedCalls();
    }
    QString message() {
        QWidget* bar = AppMessenger::currentBar();
        return bar ? AppMessenger::barText(bar->findChild<QWidget*>()) : QString();
    }
    QString status(const QString& id) { return row("transactions", "id = ?", {id}).value("status").toString(); }
    QString invoiceOf(const QString& id) { return bundle(id).transaction.invoiceNumber; }

    test::FakePinVerifier pins;
    QDateTime throttleNow{QDate(2025, 1, 6), QTime(9, 0)};
    FailedAttemptThrottle throttle{[this] { return throttleNow; }, 3, 30};
    ManagerApprover approver{{pins, trail, &throttle}};
    std::unique_ptr<CorrectionService> service;
    QStringList saleIds;
    std::unique_ptr<SalesViewModel> sales;
    test::FakePrintService printer;
    QSet<QString> withheld;
    QList<QPair<QString, QVariant>> routes;
    int refreshes = 0;
    std::optional<QString> savePath;  // what the save dialog answers; none: cancelled
    QList<QStringList> saveRequests;
    std::unique_ptr<SalesHistoryScreen> screen;
};

}  // namespace

// Open the history, search, open a sale's details, reprint it through the
// receipt preview, and void it with a manager's approval (a wrong PIN first).
TEST(SalesHistoryScreen, SearchDetailsReprintAndAManagerApprovedVoid) {
    SalesHistoryFixture f;
    f.open();
    EXPECT_EQ(f.screen->list()->model()->rowCount(), 2);
    EXPECT_EQ(f.screen->showingLabel()->text(), "Showing 2 of 2 receipts");
    EXPECT_EQ(f.screen->findChild<QLabel*>("salesCountValue")->text(), "2");

    const QString id = f.saleIds.first();
    f.screen->searchField()->setText(f.invoiceOf(id));
    ASSERT_TRUE(test::waitUntil([&] { return f.screen->list()->model()->rowCount() == 1; }));
    EXPECT_EQ(f.screen->list()->model()->index(0, 0).data(SalesHistoryListModel::SaleIdRole).toString(), id);

    // A tap on a wide page selects the sale and opens its details.
    f.screen->openSale(id);
    ASSERT_EQ(f.routes.size(), 1);
    EXPECT_EQ(f.routes.last(), qMakePair(QStringLiteral("/transaction-details"), QVariant(id)));
    TransactionDetailsScreen details({f.sales.get(), id, {}});
    test::drainQueuedCalls();
    EXPECT_TRUE(details.printButton()->isEnabled());
    const QList<QLabel*> labels = details.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == f.invoiceOf(id); }));

    // Reprint hands the sale to the receipt preview in its reprint form.
    f.screen->runAction(id, "reprint");
    EXPECT_EQ(f.routes.last().first, "/receipt-preview");
    EXPECT_EQ(receipt_preview_rules::saleIdFromArgument(f.routes.last().second), id);
    EXPECT_TRUE(f.routes.last().second.toMap().value("reprint").toBool());

    // Void: the cashier must name the approving manager and their PIN.
    QMenu* menu = f.screen->actionsMenuFor(id);
    QAction* voidAction = menu->findChild<QAction*>("salesAction-void");
    ASSERT_NE(voidAction, nullptr);
    ASSERT_TRUE(voidAction->isEnabled());
    voidAction->trigger();
    ASSERT_NE(f.dialog(), nullptr);
    EXPECT_NE(f.dialog()->pinField(), nullptr);
    f.confirm("0000");
    EXPECT_EQ(f.message(), "Manager approval failed. Check the PIN.");
    EXPECT_EQ(f.status(id), "completed");
    EXPECT_TRUE(f.printer.jobNames.isEmpty());
    // A wrong PIN keeps the form open for another try, the PIN emptied.
    ASSERT_NE(f.dialog(), nullptr);
    QPointer<ModalPanel> panel = ModalPanel::enclosing(f.dialog());
    ASSERT_FALSE(panel.isNull());
    EXPECT_FALSE(panel->isClosed());
    EXPECT_EQ(f.dialog()->pinField()->text(), "");

    AppMessenger::reset();
    AppMessenger::attachHost(f.screen.get());
    f.confirm("1111");
    EXPECT_TRUE(panel.isNull() || panel->isClosed());
    EXPECT_EQ(f.status(id), "voided");
    EXPECT_EQ(f.printer.jobNames, QStringList{"VOID-2025-000001.pdf"});
    EXPECT_EQ(f.message(), "Transaction voided: VOID-2025-000001");
    EXPECT_EQ(f.refreshes, 1);
    EXPECT_EQ(f.sales->selectedTransaction()->transaction.status, "voided");
    EXPECT_EQ(f.screen->list()->model()->index(0, 0).data(SalesHistoryListModel::BadgeTextRole).toString(), "VOIDED");
    // A voided sale offers neither correction any more.
    QMenu* after = f.screen->actionsMenuFor(id);
    EXPECT_FALSE(after->findChild<QAction*>("salesAction-void")->isEnabled());
    EXPECT_FALSE(after->findChild<QAction*>("salesAction-refund")->isEnabled());
}

// A sale a Z-Reading locked: Void and Refund are there, disabled, say why,
// and the menu draws them as disabled (the theme's sheet fades every
// disabled entry of a menu), in both themes; choosing one does nothing.
TEST(SalesHistoryScreen, AZLockedSaleShowsVoidAndRefundDisabledWithTheReason) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::ThemeScope theme(dark);
        SalesHistoryFixture f;
        const QString id = f.saleIds.first();
        f.db().execute("UPDATE transactions SET is_locked = 1, z_reading_id = 'z-1' WHERE id = ?", {id});
        f.sales->loadTransactions();
        f.open();
        QMenu* menu = f.screen->actionsMenuFor(id);
        QAction* view = menu->findChild<QAction*>("salesAction-view");
        QAction* voidAction = menu->findChild<QAction*>("salesAction-void");
        QAction* refund = menu->findChild<QAction*>("salesAction-refund");
        ASSERT_TRUE(view && voidAction && refund);
        EXPECT_TRUE(view->isEnabled());
        for (QAction* a : {voidAction, refund}) {
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
            EXPECT_TRUE(a->text().endsWith(" - Locked by Z-Reading")) << a->text().toStdString();
            EXPECT_EQ(a->toolTip(), "Locked by Z-Reading");
        }
        voidAction->trigger();
        refund->trigger();
        test::drainQueuedCalls();
        EXPECT_EQ(f.dialog(), nullptr);
        EXPECT_EQ(f.status(id), "completed");

        menu->popup(f.screen->mapToGlobal(QPoint(40, 40)));
        test::drainQueuedCalls();
        const QImage shown = menu->grab().toImage();
        const ColorTokens& t = AppTheme::tokens(dark);
        const QColor faded = test::washed(t.onSurfaceVariant, 0.7, t.dialog);
        const QImage viewRow = shown.copy(menu->actionGeometry(view));
        const QImage voidRow = shown.copy(menu->actionGeometry(voidAction));
        EXPECT_TRUE(test::imageHolds(viewRow, t.onSurface));
        EXPECT_FALSE(test::imageHolds(voidRow, t.onSurface));
        EXPECT_TRUE(test::imageHolds(voidRow, faded));
        menu->close();
        // An unlocked sale of the same list still offers both, drawn as enabled.
        QMenu* open = f.screen->actionsMenuFor(f.saleIds.last());
        EXPECT_TRUE(open->findChild<QAction*>("salesAction-void")->isEnabled());
        EXPECT_EQ(open->findChild<QAction*>("salesAction-void")->text(), "Void");
        open->deleteLater();
    }
}

// A refund of part of the sale, then more than what remains; an amount of
// letters refunds nothing. Without the refund right the entry is disabled.
TEST(SalesHistoryScreen, RefundsGoThroughTheServiceAndItsRefusalsReachTheMessageBar) {
    SalesHistoryFixture f;
    f.open();
    const QString id = f.saleIds.last();  // two cans: 100
    struct Step {
        const char* amount;
        const char* status;
        const char* message;
    } steps[] = {
        {"abc", "completed", "Refund amount must be greater than zero."},
        {"40", "partially_refunded", "Refund recorded: REF-2025-000001"},
        {"70", "partially_refunded", "Refund amount cannot exceed remaining sale amount."},
        {"60", "refunded", "Refund recorded: REF-2025-000002"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.amount);
        AppMessenger::reset();
        AppMessenger::attachHost(f.screen.get());
        f.screen->runAction(id, "refund");
        ASSERT_NE(f.dialog(), nullptr);
        EXPECT_EQ(f.dialog()->amountField()->text(), "100.00");
        f.dialog()->amountField()->setText(s.amount);
        f.confirm("1111");
        EXPECT_EQ(f.status(id), s.status);
        EXPECT_EQ(f.message(), s.message);
        // A refusal keeps the form open with what was typed, for another try.
        const bool refused = !QString::fromLatin1(s.message).startsWith(QLatin1String("Refund recorded"));
        ASSERT_EQ(f.dialog() != nullptr, refused);
        if (refused) {
            EXPECT_EQ(f.dialog()->amountField()->text(), s.amount);
            ModalPanel::enclosing(f.dialog())->reject();
            test::drainQueuedCalls();
            QCoreApplication::processEvents();
        }
    }
    f.withheld = {"compliance.refund"};
    EXPECT_FALSE(f.screen->actionsMenuFor(f.saleIds.first())->findChild<QAction*>("salesAction-refund")->isEnabled());
    EXPECT_TRUE(f.screen->actionsMenuFor(f.saleIds.first())->findChild<QAction*>("salesAction-void")->isEnabled());
}

// The correction document's output is recorded only for a printed copy: the
// print dialog opens before anything is recorded, a cancelled dialog records
// nothing (the message still names the reference), a printed copy once.
TEST(SalesHistoryScreen, TheCorrectionDocumentIsRecordedOnlyWhenACopyIsPrinted) {
    const struct {
        const char* action;
        bool printed;
        const char* job;
        const char* message;
        const char* logAction;
    } cases[] = {
        {"void", false, "VOID-2025-000001.pdf", "Transaction voided: VOID-2025-000001", "VOID_PRINT"},
        {"void", true, "VOID-2025-000001.pdf", "Transaction voided: VOID-2025-000001", "VOID_PRINT"},
        {"refund", false, "REF-2025-000001.pdf", "Refund recorded: REF-2025-000001", "REFUND_PRINT"},
        {"refund", true, "REF-2025-000001.pdf", "Refund recorded: REF-2025-000001", "REFUND_PRINT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.printed ? " printed" : " cancelled"));
        SalesHistoryFixture f;
        f.open();
        const auto printLogs = [&] {
            return f.count("correction_audit_logs", "action = ?", {QString::fromLatin1(c.logAction)});
        };
        f.printer.answer = c.printed;
        int logsWhileOpen = -1;
        f.printer.whilePrinting = [&] { logsWhileOpen = printLogs(); };
        f.screen->runAction(f.saleIds.first(), c.action);
        f.confirm("1111");
        EXPECT_EQ(f.printer.jobNames, QStringList{c.job});
        EXPECT_EQ(logsWhileOpen, 0) << "recorded before the print dialog";
        EXPECT_EQ(printLogs(), c.printed ? 1 : 0);
        EXPECT_EQ(f.message(), c.message);
    }
}

// 600 wide is wide (details page); 599 is narrow (the sale sheet).
TEST(SalesHistoryScreen, TheWidthDecidesBetweenTheDetailsPageAndTheSaleSheet) {
    for (const auto& [width, wide] : {std::pair{600, true}, std::pair{599, false}}) {
        SalesHistoryFixture f;
        f.open(width);
        EXPECT_EQ(f.screen->isWide(), wide) << width;
        f.screen->openSale(f.saleIds.first());
        EXPECT_EQ(f.routes.size(), wide ? 1 : 0) << width;
        EXPECT_EQ(f.screen->findChild<QWidget*>("saleSheet") != nullptr, !wide) << width;
    }
}

// "Print Today Sales": connects once to a configured printer, prompts for
// set-up otherwise, and tells how the print went.
TEST(SalesHistoryScreen, TodaySalesPrintConnectsOncePromptsOrPrints) {
    struct Case {
        const char* what;
        const char* address;  // the configured printer; "" for none
        LinkConnectOutcome connect;
        bool writes;
        int answer;  // the prompt's button
        int prompts, connects;
        const char* route;
        const char* message;
    } cases[] = {
        {"no printer, set up", "", LinkConnectOutcome::connected(), true, 1, 1, 0, "/printer-setup", ""},
        {"no printer, cancel", "", LinkConnectOutcome::connected(), true, 0, 1, 0, "", ""},
        {"switched off", "AA:BB", LinkConnectOutcome::timedOut(), true, 0, 1, 1, "", ""},
        {"printed", "AA:BB", LinkConnectOutcome::connected(), true, 0, 0, 1, "", "Today sales summary printed."},
        {"write fails", "AA:BB", LinkConnectOutcome::connected(), false, 0, 0, 1, "",
         "Unable to print receipt. Please check your printer and try again."},
    };
    SalesHistoryFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakePrinterLink link;
        link.nextConnect = c.connect;
        link.writeSucceeds = c.writes;
        BluetoothPrinterService printer({link});
        StoreSettings settings;
        settings.storeName = "Corner Store";
        settings.printerMacAddress = c.address;
        int prompts = 0;
        QString route, message;
        TodaySalesPrint print;
        print.settings = [&] { return std::optional<StoreSettings>(settings); };
        print.printer = &printer;
        print.ask = [&](QWidget*, const QString& title, const QString&, const QStringList&) {
            ++prompts;
            EXPECT_EQ(title, "Printer Setup");
            return c.answer;
        };
        print.openRoute = [&](const QString& r) { route = r; };
        print.notify = [&](const QString& m) { message = m; };
        QWidget page;
        print.run(&page, *f.sales);
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(link.connectAddresses.size(), c.connects);
        EXPECT_EQ(route, c.route);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(link.writes.size(), c.prompts == 0 ? 1 : 0);
    }
}

// The count line follows the "Show" limit; "Print Today Sales" waits for a
// completed sale of today; a category of the period shows its card alone.
TEST(SalesHistoryScreen, TheLimitTheTodayButtonAndTheCategoryCards) {
    SalesHistoryFixture f;
    f.stocked("p-gum", 5, 100);
    for (int i = 0; i < 21; ++i) {
        f.pos->addToCartWithQuantity(f.repo->getProductById("p-gum").value(), 1);
        f.checkoutCash(100);
    }
    f.sales->loadTransactions();
    f.open();
    EXPECT_EQ(f.screen->showingLabel()->text(), "Showing 20 of 23 receipts");
    EXPECT_EQ(f.screen->list()->model()->rowCount(), 20);
    f.screen->limitDropdown()->setLimit(std::nullopt);
    emit f.screen->limitDropdown()->limitChanged(std::nullopt);
    EXPECT_EQ(f.screen->showingLabel()->text(), "Showing 23 of 23 receipts");
    EXPECT_EQ(f.screen->list()->model()->rowCount(), 23);

    EXPECT_EQ(f.screen->printTodayButton(), nullptr);                            // no print path given
    EXPECT_EQ(f.screen->findChildren<QWidget*>("salesCategoryCard").size(), 1);  // "Uncategorized"
    f.sales->setCategoryFilter("Uncategorized");
    EXPECT_EQ(f.screen->findChildren<QWidget*>("salesCategoryCard").size(), 1);
    f.clock.advance(std::chrono::hours(24));
    f.sales->setFilter("Today");
    EXPECT_EQ(f.screen->findChildren<QWidget*>("salesCategoryCard").size(), 0);
    EXPECT_TRUE(f.screen->findChild<QLabel*>("salesCategoryEmpty")->isVisibleTo(f.screen.get()));
    EXPECT_EQ(f.sales->categoryFilter(), "All Categories");
}

// Left in the navigation stack, the screen builds nothing for the changes it
// misses and follows the newest once it is shown again.
TEST(SalesHistoryScreen, AHiddenScreenFollowsOnlyOnceShownAgain) {
    SalesHistoryFixture f;
    f.open();
    ASSERT_EQ(f.screen->findChildren<QWidget*>("salesCategoryCard").size(), 1);
    f.screen->hide();
    f.clock.advance(std::chrono::hours(24));
    f.sales->setFilter("Today");
    EXPECT_EQ(f.screen->findChildren<QWidget*>("salesCategoryCard").size(), 1);
    EXPECT_EQ(f.screen->showingLabel()->text(), "Showing 2 of 2 receipts");

    f.screen->show();
    EXPECT_EQ(f.screen->findChildren<QWidget*>("salesCategoryCard").size(), 0);
    EXPECT_TRUE(f.screen->findChild<QLabel*>("salesCategoryEmpty")->isVisibleTo(f.screen.get()));
    EXPECT_EQ(f.screen->showingLabel()->text(), "Showing 0 of 0 receipts");
}

// The Sales & Profit section: the report of the listed completed sales, the
// narrow page's collapsed tile, the CSV export (cancel writes nothing), a
// void taking the sale out of the report, and no section without the cost
// permission.
TEST(SalesHistoryScreen, TheSalesAndProfitSectionReportsAndExportsTheListedSales) {
    SalesHistoryFixture f;
    f.open();
    SalesProfitSection* section = f.screen->profitSection();
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->content()->isVisible());
    EXPECT_FALSE(section->detailsToggle()->isVisible());
    const auto chip = [&](const char* label) {
        for (QLabel* l : section->findChildren<QLabel*>("chipValue"))
            if (l->accessibleName() == QLatin1String(label)) return l->text();
        return QString();
    };
    EXPECT_EQ(chip("Net Sales"), "PHP 150.00");
    EXPECT_EQ(chip("Items Sold"), "3");
    ASSERT_EQ(section->report().cashiers.size(), 1);
    EXPECT_EQ(section->report().cashiers.first().transactionCount, 2);
    EXPECT_TRUE(section->csvButton()->isEnabled());

    section->csvButton()->click();  // cancelled
    ASSERT_EQ(f.saveRequests.size(), 1);
    EXPECT_EQ(f.saveRequests[0][0], "Export Sales & Profit Report");
    EXPECT_TRUE(f.saveRequests[0][1].startsWith("sales_profit_report_"));
    EXPECT_TRUE(f.saveRequests[0][1].endsWith(".csv"));
    EXPECT_EQ(f.message(), "");

    QTemporaryDir dir;
    f.savePath = dir.filePath("report.csv");
    section->csvButton()->click();
    EXPECT_EQ(f.message(), "Sales & Profit CSV exported.");
    QFile file(*f.savePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith("Carla,")) << lines[1].toStdString();

    // Searching one invoice reports on that sale alone.
    f.screen->searchField()->setText(f.invoiceOf(f.saleIds.first()));
    ASSERT_TRUE(test::waitUntil([&] { return section->report().summary.transactionCount == 1; }));
    EXPECT_EQ(chip("Net Sales"), "PHP 50.00");

    SalesHistoryFixture narrow;
    narrow.withheld.insert("financial.view_cost");
    narrow.open(390);
    EXPECT_EQ(narrow.screen->profitSection(), nullptr);
    narrow.screen.reset();
    narrow.withheld.clear();
    narrow.open(390);
    ASSERT_NE(narrow.screen->profitSection(), nullptr);
    EXPECT_TRUE(narrow.screen->profitSection()->detailsToggle()->isVisible());
    EXPECT_FALSE(narrow.screen->profitSection()->content()->isVisible());
    narrow.screen->profitSection()->detailsToggle()->click();
    EXPECT_TRUE(narrow.screen->profitSection()->content()->isVisible());
}

// The cashier table shows every row whole at any page width: where its
// columns are wider than the table, the scroll bar takes room below the rows
// and each cell is reached by scrolling, never covered.
TEST(SalesHistoryScreen, TheCashierTableKeepsItsRowsWholeAtEveryWidth) {
    test::ThemeScope theme;
    for (int width : {1366, 1024, 760, 390}) {
        SalesHistoryFixture f;
        f.open(width);
        SalesProfitSection* section = f.screen->profitSection();
        ASSERT_NE(section, nullptr);
        if (section->detailsToggle()->isVisible()) section->detailsToggle()->click();
        QCoreApplication::processEvents();
        auto* table = section->findChild<QTableView*>(QStringLiteral("salesProfitCashierTable"));
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(table->isVisible()) << width;
        ASSERT_EQ(table->model()->rowCount(), 1);
        const int visibleHeight = table->viewport()->height();
        for (int column = 0; column < table->model()->columnCount(); ++column) {
            table->scrollTo(table->model()->index(0, column));
            const QRect cell = table->visualRect(table->model()->index(0, column));
            EXPECT_LE(cell.bottom(), visibleHeight) << width << " px, column " << column;
            EXPECT_GE(cell.left(), 0) << width << " px, column " << column;
            EXPECT_LE(cell.right(), table->viewport()->width()) << width << " px, column " << column;
            const QString text = table->model()->index(0, column).data().toString();
            EXPECT_GE(cell.width(), table->fontMetrics().horizontalAdvance(text)) << width << " px: " << text.toStdString();
        }
    }
}

// Each cashier cell is as wide as the table's delegate draws its text (no
// name cut to its first letters, no "PHP 2…"), and while the columns fit they
// share the table's whole width instead of leaving a third of it empty.
TEST(SalesHistoryScreen, TheCashierTableFitsEveryCellAndSpansTheTable) {
    test::ThemeScope theme;
    for (int width : {1366, 1024}) {
        SalesHistoryFixture f;
        f.open(width);
        SalesProfitSection* section = f.screen->profitSection();
        ASSERT_NE(section, nullptr);
        if (section->detailsToggle()->isVisible()) section->detailsToggle()->click();
        test::drainQueuedCalls();
        auto* table = section->findChild<QTableView*>(QStringLiteral("salesProfitCashierTable"));
        ASSERT_TRUE(table && table->isVisible()) << width;
        int total = 0;
        for (int column = 0; column < table->model()->columnCount(); ++column) {
            const QModelIndex cell = table->model()->index(0, column);
            EXPECT_GE(table->columnWidth(column), table->sizeHintForIndex(cell).width())
                << width << " px: " << cell.data().toString().toStdString();
            EXPECT_GE(table->columnWidth(column), table->horizontalHeader()->sectionSizeHint(column)) << width;
            total += table->columnWidth(column);
        }
        if (table->horizontalScrollBar()->maximum() == 0)
            EXPECT_GE(total, table->viewport()->width()) << width << " px: the rows span the table";
    }
}

// Built away from the screen, the report shows when its build answers, and an
// older build that answers late never replaces a newer one.
TEST(SalesHistoryScreen, TheSalesAndProfitReportBuiltInTheBackgroundKeepsTheNewestAnswer) {
    SalesHistoryFixture f;
    QList<QPair<SalesHistoryQuery, std::function<void(Result<FinancialReport>)>>> pending;
    f.profitBuilder = [&](const SalesHistoryQuery& query, std::function<void(Result<FinancialReport>)> done) {
        pending.append({query, std::move(done)});
    };
    f.open();
    SalesProfitSection* section = f.screen->profitSection();
    ASSERT_NE(section, nullptr);
    ASSERT_FALSE(pending.isEmpty());
    EXPECT_FALSE(section->csvButton()->isEnabled()) << "nothing to export while the first build runs";

    f.screen->searchField()->setText(f.invoiceOf(f.saleIds.first()));
    ASSERT_TRUE(test::waitUntil([&] { return pending.size() >= 2; }));
    FinancialReportService reports(f.salesTables);
    auto newest = pending.takeLast();
    newest.second(Result<FinancialReport>::success(reports.buildReport(newest.first)));
    EXPECT_EQ(section->report().summary.transactionCount, 1);
    for (auto& older : pending) older.second(Result<FinancialReport>::success(reports.buildReport(older.first)));
    EXPECT_EQ(section->report().summary.transactionCount, 1) << "an older build replaced the newest";
    EXPECT_TRUE(section->csvButton()->isEnabled());
}

// A build that fails shows its error line with "Retry" and disabled exports,
// never the empty state that reads as a period without sales; "Retry" builds
// again and the newest answer still wins.
TEST(SalesHistoryScreen, AFailedSalesAndProfitBuildOffersRetry) {
    SalesHistoryFixture f;
    QList<QPair<SalesHistoryQuery, std::function<void(Result<FinancialReport>)>>> pending;
    f.profitBuilder = [&](const SalesHistoryQuery& query, std::function<void(Result<FinancialReport>)> done) {
        pending.append({query, std::move(done)});
    };
    f.open();
    SalesProfitSection* section = f.screen->profitSection();
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(pending.size(), 1);
    const auto shows = [&](const char* name) { return section->findChild<QWidget*>(name)->isVisibleTo(section); };
    pending.takeFirst().second(Result<FinancialReport>::failure("database is locked"));
    EXPECT_TRUE(section->buildFailed());
    EXPECT_TRUE(shows("salesProfitErrorBar"));
    EXPECT_EQ(section->errorLine()->text(), "The Sales & Profit report could not be built: database is locked");
    EXPECT_TRUE(section->retryButton()->isEnabled());
    EXPECT_FALSE(shows("salesProfitEmpty")) << "a failure is not a period without sales";
    EXPECT_FALSE(section->csvButton()->isEnabled());
    EXPECT_FALSE(section->pdfButton()->isEnabled());

    section->retryButton()->click();
    ASSERT_EQ(pending.size(), 1) << "Retry builds again";
    EXPECT_FALSE(section->retryButton()->isEnabled()) << "while the build runs";
    // A newer build (the list searched again) answers first; the retried one fails late.
    f.screen->searchField()->setText(f.invoiceOf(f.saleIds.first()));
    ASSERT_TRUE(test::waitUntil([&] { return pending.size() >= 2; }));
    FinancialReportService reports(f.salesTables);
    auto newest = pending.takeLast();
    newest.second(Result<FinancialReport>::success(reports.buildReport(newest.first)));
    for (auto& older : pending) older.second(Result<FinancialReport>::failure("database is locked"));
    EXPECT_FALSE(section->buildFailed()) << "an older failure replaced the newest report";
    EXPECT_FALSE(shows("salesProfitErrorBar"));
    EXPECT_EQ(section->report().summary.transactionCount, 1);
    EXPECT_TRUE(section->csvButton()->isEnabled());

    // Built in place over a repository that throws: the same error line.
    SalesHistoryFixture inPlace;
    inPlace.open();
    SalesProfitSection* local = inPlace.screen->profitSection();
    ASSERT_NE(local, nullptr);
    inPlace.db().execute("ALTER TABLE transaction_items RENAME TO transaction_items_away");
    local->refresh();
    EXPECT_TRUE(local->buildFailed());
    EXPECT_TRUE(local->errorLine()->text().startsWith("The Sales & Profit report could not be built: "));
    EXPECT_FALSE(local->csvButton()->isEnabled());
    inPlace.db().execute("ALTER TABLE transaction_items_away RENAME TO transaction_items");
    local->retryButton()->click();
    EXPECT_FALSE(local->buildFailed());
    EXPECT_EQ(local->report().summary.transactionCount, 2);
}

// A theme switch repaints the receipts' icon circles in the dark theme's
// container colour and keeps the page's cards in the theme.
TEST(SalesHistoryScreen, ASwitchOfThemeRepaintsTheReceiptRows) {
    test::ThemeScope theme(false);
    SalesHistoryFixture f;
    f.open();
    auto* list = f.screen->list();
    ASSERT_TRUE(list && list->isVisible());
    auto expectRows = [&](bool dark) {
        const QImage shown = list->viewport()->grab().toImage();
        EXPECT_TRUE(test::imageHolds(shown, AppTheme::tokens(dark).primaryContainer));
        EXPECT_FALSE(test::imageHolds(shown, AppTheme::tokens(!dark).primaryContainer));
    };
    expectRows(false);
    test::expectThemeSwitchFollowed(*f.screen);
    expectRows(true);
}
