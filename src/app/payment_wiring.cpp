/*
 * Fills the dependency structs of the payment and open bills screens with callbacks into the
 * application's services, so the screens need not know where a service lives. The callbacks run
 * long after these functions return: they hold plain pointers to the services and the auth view
 * model, which must outlive the screens, and a guarded pointer to the navigator, which is tested
 * before use. Users, permissions and settings are read when a callback runs, so a change of user
 * or settings is seen without wiring again.
 */
#include "app/payment_wiring.h"
#include "app/accounts_wiring.h"
#include "app/back_office_wiring.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"

#include <QPointer>

#include "app/app_services.h"
#include "app/pos_flow_wiring.h"
#include "models/store_settings.h"
#include "platform/print_service.h"
#include "presentation/shell/navigator.h"
#include "repositories/customer_repository.h"
#include "repositories/transaction_repository.h"
#include "services/app_refresh_controller.h"
#include "services/documents/receipt_pdf_service.h"
#include "services/sale_document_printer.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/open_bills_rules.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

namespace {

// Shown both when the bill can no longer be read and when the print itself fails.
const QString kPrintProblem = QStringLiteral("Unable to print receipt. Please check your printer and try again.");

}  // namespace

PaymentScreen::Dependencies paymentScreenDependencies(AppServices& services, Navigator& navigator) {
    PaymentScreen::Dependencies deps;
    AppServices* s = &services;
    AuthViewModel* auth = &services.accounts().auth();
    QPointer<Navigator> nav(&navigator);
    deps.pos = &services.counter().posViewModel();
    deps.settings = &services.core().settings();
    deps.can = [auth](const QString& key) { return auth->can(key); };
    deps.currentUser = [auth] { return auth->currentUser(); };
    // True limits serial capture to users who can see the serial feature, on top of the store's
    // own module setting.
    SerialSaleWiring serials = serialSaleWiring(services, true);
    deps.serialCaptureOn = std::move(serials.on);
    deps.serials = std::move(serials.capture);
    deps.markSerialsSold = std::move(serials.markSold);
    deps.discountApproval = discountApprovalDependencies(services);
    deps.customers = [s] { return s->backOffice().customerViewModel().allCustomers(); };
    // The list the screen offers comes from the customer view model, not the repository, so it is
    // reloaded after the save; otherwise the new buyer would be missing from it.
    deps.saveBuyer = [s](const Customer& buyer) {
        s->backOffice().customers().saveBuyerAsCustomer(buyer);
        s->backOffice().customerViewModel().loadCustomers();
    };
    deps.printReceipt = [s](const QString& saleId, std::function<void(bool)> done) {
        s->counter().saleDocuments().printSaleReceipt(saleId, [done = std::move(done)](const PrintOutcome& out) {
            // The caller may pass no callback, and calling an empty std::function would throw.
            if (done) done(out.printed());
        });
    };
    // The sale's own revision (bumped by checkout) already reaches every view
    // model; the catalogue patches the sold products (PosCatalogFollower).
    deps.openPreview = [nav](const QString& saleId) {
        // Replaces the payment page rather than covering it, so going back from the receipt does
        // not return to a payment already made.
        if (nav) nav->replace(routes::receiptPreview, saleId);
    };
    deps.leave = [nav] {
        if (nav) nav->pop();
    };
    deps.registerDevice = checkoutDeviceRegistration(services);
    return deps;
}

OpenBillsScreen::Dependencies openBillsDependencies(AppServices& services, Navigator& navigator) {
    OpenBillsScreen::Dependencies deps;
    AppServices* s = &services;
    AuthViewModel* auth = &services.accounts().auth();
    QPointer<Navigator> nav(&navigator);
    deps.loadBills = [s] { return s->counter().openBills().getOpenBills(); };
    deps.pay = [s](const OpenBillRepository::BillPayment& payment) { s->counter().openBills().markTransactionPaid(payment); };
    deps.voidBill = [s](const QString& id, const QString& reason) { s->counter().openBills().voidOpenBill(id, reason); };
    // Returns an empty string on success and otherwise the message to show. Settings are checked
    // first, then the stored bill, and only then is anything sent to the printer.
    deps.printTemporaryBill = [s](const PosTransaction& bill) -> QString {
        const auto& settings = s->core().settings().settings();
        if (!settings) return QStringLiteral("Printer is not configured. Please set up printer in Settings.");
        const std::optional<TransactionBundle> bundle = s->counter().transactions().getTransactionBundle(bill.id);
        if (!bundle) return kPrintProblem;
        const StoreSettings store = *settings;
        const TransactionBundle sale = *bundle;
        // The document is built by a callback that owns copies of the store, sale and bill, so it
        // does not depend on settings or locals that may change or go away. For invoice "A-12" the
        // name is "temporary_bill_A-12.pdf".
        const bool printed = s->counter().printService().printDocument(
            QStringLiteral("temporary_bill_") + bill.invoiceNumber + QStringLiteral(".pdf"), [store, sale, bill] {
                return ReceiptPdfService().temporaryBillDocument(sale, open_bills::kitchenStatusLabel(bill), store,
                                                                 open_bills::tableLabel(bill));
            });
        return printed ? QString() : kPrintProblem;
    };
    deps.can = [auth](const QString& key) { return auth->can(key); };
    deps.customers = [s] { return s->backOffice().customerViewModel().allCustomers(); };
    deps.viewBill = [nav](const QString& id) {
        // Without a details screen registered, the receipt preview stands in, so viewing a bill
        // still leads somewhere.
        if (nav && nav->hasScreen(routes::transactionDetails))
            nav->push(routes::transactionDetails, id);
        else if (nav)
            nav->push(routes::receiptPreview, id);
    };
    deps.openReceipt = [nav](const QString& id) {
        if (nav) nav->push(routes::receiptPreview, id);
    };
    // Moves the refresh revision on, which is how the other views learn that a bill was paid or
    // voided.
    deps.changed = [s] { s->core().refresh().bump(); };
    deps.settings = &services.core().settings();
    return deps;
}

}  // namespace qpos
