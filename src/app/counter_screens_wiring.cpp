#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <limits>
#include <memory>
#include <utility>
#include "app/app_services.h"
#include "app/sync_exchange_part.h"
#include "app/back_office_wiring.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "app/payment_wiring.h"
#include "app/pos_flow_wiring.h"
#include "app/quorvel_pos_app.h"
#include "app/window_wiring.h"
#include "presentation/screens/pos/pos_mobile_checkout_bar.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/screens/receipt_preview/receipt_preview_screen.h"
#include "presentation/screens/reprint/reprint_authorization_dialog.h"
#include "presentation/screens/reprint/reprint_history_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/customer_repository.h"
#include "repositories/open_bill_repository.h"
#include "repositories/product_repository.h"
#include "repositories/reprint_repository.h"
#include "repositories/transaction_repository.h"
#include "services/reprint_control_service.h"
#include "services/sale_document_printer.h"
#include "services/session_service.h"
#include "utils/log_categories.h"
#include "viewmodels/access_context.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/pos_catalog_follower.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/reprint_history_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/search_field.h"

namespace qpos {

// The counter: the cashier screen (its route and the cashier shell's body),
// the payment, open bills, receipts and reprints, the sales history, the
// shift screens and the printer setup.
void QuorvelPosApp::registerCounterScreens() {
    // The cashier screen: on "/pos" with its own title bar, and as the
    // cashier shell's body without one.
    auto makePos = [this](bool embedded) -> QWidget* {
        PosScreen::Dependencies deps;
        deps.pos = &services_->counter().posViewModel();
        deps.catalog = &services_->backOffice().productViewModel();
        deps.settings = &services_->core().settings();
        deps.access = access_;
        deps.shifts = &services_->counter().cashierShifts();
        deps.sync = &services_->sync().backendSync();
        deps.customers = [this] { return services_->backOffice().customers().getCustomers(); };
        deps.activePromos = [this] { return services_->core().session().getActivePromos(); };
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        deps.embedded = embedded;
        deps.hostSync = posHostSyncDependencies(*services_);
        try {
            // The counter's copy is the catalogue's: a screen made again reads nothing twice.
            deps.pos->initialize();
            if (deps.catalog->products().isEmpty() && !deps.catalog->isLoading())
                deps.catalog->loadProductsInBackground(QStringLiteral("pos_screen"));
        } catch (const std::exception& e) {
            qCWarning(lcUi).noquote() << QStringLiteral("Cashier screen load failed: ") + QString::fromUtf8(e.what());
        }
        auto* screen = showing(new PosScreen(std::move(deps)),
                               {&services_->counter().posViewModel().revisions(), &services_->backOffice().productViewModel().revisions()});
        // The dialogs, the sale completion and the keyboard live as long as the screen.
        SaleCompletionFlow* flows = makePosScreenFlows(posFlowDependencies(*services_, *navigator_)).release();
        flows->setParent(screen);
        screen->setFlows(flows);
        PosShortcuts::Dependencies keys = posKeyDependencies(*services_, *navigator_, flows);
        keys.searchField = [screen]() -> QLineEdit* { return screen->searchField(); };
        keys.selectedCartIndex = [screen] { return screen->selectedCartIndex(); };
        keys.editQuantity = [this, screen](const CartItem& line) {
            const QList<CartItem>& cart = services_->counter().posViewModel().cart();
            for (int i = 0; i < cart.size(); ++i)
                if (cart.at(i).product.id == line.product.id && cart.at(i).variantName == line.variantName)
                    screen->showLineQuantityDialog(i);
        };
        keys.toggleFullScreen = [screen] { screen->toggleFullScreen(); };
        keys.addProduct = [screen](const Product& product) { screen->addScannedProduct(product); };
        PosShortcuts* shortcuts = installPosScanner(screen, std::move(keys));
        QObject::connect(screen, &PosScreen::searchSubmitted, shortcuts, &PosShortcuts::submitSearch);
        auto* bar = new PosMobileCheckoutBar(services_->counter().posViewModel(), screen);
        QObject::connect(bar, &PosMobileCheckoutBar::cartRequested, screen, &PosScreen::openCartSheet);
        QObject::connect(bar, &PosMobileCheckoutBar::checkoutRequested, screen,
                         [screen, flows] { flows->checkout(screen, false); });
        screen->setMobileCheckoutBar(bar);
        return screen;
    };
    navigator_->setScreenFactory(routes::pos, [makePos](const QVariant&) { return makePos(false); });
    // After a sale the catalogue re-reads only the products the sale changed.
    auto* soldProducts = new PosCatalogFollower(services_->counter().posViewModel(), services_->backOffice().productViewModel(), this);
    soldProducts->setDatabasePath(services_->database().databasePath());
    homeBodies_.pos = [makePos] { return makePos(true); };
    // Reprints ask for their reason and approval over this window.
    QPointer<QuorvelPosApp> window(this);
    services_->counter().setReprintAuthorizer(
        std::make_unique<DialogReprintAuthorizer>([window]() -> QWidget* { return window.data(); }));
    // A sale's receipt: the argument is its id, or a map with "transactionId";
    // whether a print is a reprint is the sale's own record, never the argument's.
    navigator_->setScreenFactory(routes::receiptPreview, [this](const QVariant& args) -> QWidget* {
        ReceiptPreviewViewModel::Dependencies deps;
        deps.loadSale = [this](const QString& id) {
            return services_->counter().transactions().getTransactionBundle(id);
        };
        deps.settings = [this] { return services_->core().settings().settings(); };
        deps.printer = &services_->counter().saleDocuments();
        auto* preview = new ReceiptPreviewViewModel(deps);
        preview->open(receipt_preview_rules::saleIdFromArgument(args).value_or(QString()));
        // Closing goes back to where the receipt was opened from (the
        // sales history, the POS); a receipt that is the only page goes home.
        ReceiptPreviewScreen::Dependencies screen{preview, [this] {
                                                      if (!navigator_->pop())
                                                          navigator_->pushAndRemoveAll(routes::home);
                                                  }};
        screen.chooseSavePath = [this](const QString& suggested) {
            return QFileDialog::getSaveFileName(this, QStringLiteral("Export PDF"), suggested,
                                                QStringLiteral("PDF (*.pdf)"));
        };
        return new ReceiptPreviewScreen(std::move(screen));
    });
    // The full payment screen over the POS cart, and the open bills.
    navigator_->setScreenFactory(routes::payment, [this](const QVariant&) -> QWidget* {
        return new PaymentScreen(paymentScreenDependencies(*services_, *navigator_));
    });
    navigator_->setScreenFactory(routes::openBills, [this](const QVariant&) -> QWidget* {
        return new OpenBillsScreen(openBillsDependencies(*services_, *navigator_));
    });
    navigator_->setScreenFactory(routes::reprintHistory, [this](const QVariant&) -> QWidget* {
        auto* history = new ReprintHistoryViewModel(services_->counter().reprintControl());
        auto* screen = new ReprintHistoryScreen(*history);
        history->setParent(screen);
        return screen;
    });
    registerSalesScreens();
    registerShiftScreens();
    registerPrinterSetupScreen();
}

}  // namespace qpos
