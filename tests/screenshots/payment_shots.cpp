/*
 * Pictures the payment screen and the open bills screen, each laid over the same host widget at a
 * desktop and a phone size. A new fixture for each size keeps the sales and settings of one from
 * reaching the other. The first payment screen is taken through its states with a serialized item
 * in the cart, the next ones pay for a plain cart, and then the open bills follow. Pictures are
 * taken of the host, so dialogs opened over a screen are included, and they are closed before that
 * screen is deleted.
 */
#include "payment_shots.h"
#include "app/core_wiring.h"
#include "shot_support.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>

#include "models/store_settings.h"
#include "presentation/screens/open_bills/open_bills_screen.h"
#include "presentation/screens/payment/payment_screen.h"
#include "presentation/screens/pos/buyer_details_section.h"
#include "support/event_loop.h"
#include "support/pos_flow_fixture.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// The second pass handles layout and paint work that the first one may have queued.
void save(QWidget& host, const QString& folder, const char* base, QSize size, const QString& suffix) {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    host.grab().save(QDir(folder).filePath(shots::sized(base, size, suffix) + QStringLiteral(".png")));
}

// The list of panels is complete before the first one is closed, so closing does not disturb the
// loop. Queued calls are run before returning, because callers often delete the screen next and a
// late call should not find it gone.
void closeAll(QWidget& host) {
    for (ModalPanel* p : host.findChildren<ModalPanel*>())
        if (!p->isClosed()) p->reject();
    test::drainQueuedCalls();
}

// Five unpaid bills, one for each kitchen status and one without any. Totals rise by 120 from
// 185.50 to 665.50. The bills are built anew on each call but with the same ids, so a bill taken
// from a second call matches one in the list on screen.
QList<PosTransaction> sampleBills() {
    QList<PosTransaction> bills;
    const char* kitchen[] = {"new", "preparing", "ready", "completed", ""};
    for (int i = 0; i < 5; ++i) {
        PosTransaction b;
        b.id = QStringLiteral("bill-%1").arg(i);
        b.invoiceNumber = QStringLiteral("SI-MAIN-001-000010%1").arg(i);
        b.status = QStringLiteral("unpaid");
        b.kitchenStatus = QString::fromLatin1(kitchen[i]);
        // Bill 1 is the only take-out order and so has no table note; bill 0 sits at table 3.
        // Customers appear on the odd bills, 1 and 3.
        b.orderType = i == 1 ? QStringLiteral("take_out") : QStringLiteral("dine_in");
        if (i != 1) b.notes = QStringLiteral("Table: %1").arg(i + 3);
        if (i % 2) b.customerName = QStringLiteral("Maria Santos");
        b.grandTotal = 185.5 + 120 * i;
        // The index completes the hour: bill 0 gives 10:05 and bill 4 gives 14:05.
        b.createdAt = QStringLiteral("2026-12-15T1%1:05:00.000").arg(i);
        bills << b;
    }
    return bills;
}

}  // namespace

void renderPaymentShots(const QString& folder, const QString& suffix) {
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        test::PosFlowFixture f;
        f.openShift();
        QWidget& host = *f.host;
        host.resize(size);
        // The selector names the host alone, so the background is not forced on the widgets inside
        // it.
        host.setStyleSheet(QStringLiteral("QWidget#posHost { background: palette(window); }"));
        // Copied from the other product, so every field not set here stays as it is there. The id
        // has to change, or the two would count as the same product.
        Product phone = f.coke;
        phone.id = QStringLiteral("phone-a15");
        phone.name = QStringLiteral("Galaxy A15 128GB");
        phone.sellingPrice = 8999;
        phone.stockQty = 10;
        phone.isSerializedItem = phone.serialNumberRequired = true;
        f.pos->addToCartWithQuantity(f.coke, 3);
        f.pos->addToCartWithQuantity(phone, 2);

        PaymentScreen::Dependencies deps;
        deps.pos = f.pos.get();
        deps.settings = &f.services->core().settings();
        deps.serialCaptureOn = [] { return true; };
        // Offers the same two units whatever the item, as many as the cart has phones. The second
        // has no IMEI, so both kinds of entry can be seen.
        deps.serials.available = [](const CartItem&) {
            return QList<ElectronicsSerialItem>{
                {.id = "u1", .serialNumber = "R58W20ABCDE", .imeiNumber = "356789012345678"},
                {.id = "u2", .serialNumber = "R58W20FGHIJ", .imeiNumber = ""}};
        };
        // The one known customer, whom the search for "maria" finds below and whom the bill
        // payment dialog offers later.
        deps.customers = [] {
            Customer c;
            c.id = "c1";
            c.name = "Maria Santos";
            c.mobileNumber = "09171234567";
            return QList<Customer>{c};
        };
        deps.showMessage = [](const QString&) {};
        auto* screen = new PaymentScreen(deps, &host);
        screen->setGeometry(0, 0, size.width(), size.height());
        screen->show();
        screen->setCashText(QStringLiteral("5000"));
        save(host, folder, "payment-cash", size, suffix);
        screen->setCashText(QStringLiteral("20"));
        save(host, folder, "payment-insufficient", size, suffix);
        screen->buyerSection()->setExpanded(true);
        screen->buyerSection()->chooseFirstSuggestion(QStringLiteral("maria"));
        screen->selectMethod(QStringLiteral("Utang / Credit"));
        save(host, folder, "payment-credit-buyer", size, suffix);
        screen->selectMethod(QStringLiteral("Cash"));
        screen->setCashText(QStringLiteral("5000"));
        screen->confirm();
        save(host, folder, "payment-confirm", size, suffix);
        if (QWidget* panel = f.panel("paymentConfirmDialog"))
            if (auto* yes = panel->findChild<QPushButton*>("paymentConfirmDialogConfirm")) yes->click();
        save(host, folder, "payment-serial", size, suffix);
        closeAll(host);
        // Deleted here, or it would stay on the host beneath the screens that follow.
        delete screen;

        // The sale stored: "Payment Saved", once plain and once after a failed print.
        f.pos->clearCart();
        // No serialized item this time, so the payment can go through without serial numbers.
        f.pos->addToCartWithQuantity(f.coke, 2);
        for (bool autoPrint : {false, true}) {
            f.changeSettings([autoPrint](StoreSettings& st) {
                // Keeps a receipt preview from coming up in place of the saved message.
                st.receiptPreviewAfterPayment = false;
                st.autoPrintAfterPayment = autoPrint;
            });
            // Starts from the first screen's dependencies and adds what storing a sale calls for,
            // the user, the clock and a printer.
            PaymentScreen::Dependencies plain = deps;
            plain.serialCaptureOn = [] { return false; };
            plain.currentUser = [&f] { return std::optional<User>(f.cashier); };
            plain.clock = &f.clock;
            // Reports failure at once. This gives the failed print picture in the pass where
            // automatic printing is on.
            plain.printReceipt = [](const QString&, std::function<void(bool)> done) { done(false); };
            auto* paying = new PaymentScreen(plain, &host);
            paying->setGeometry(0, 0, size.width(), size.height());
            paying->show();
            paying->setCashText(QStringLiteral("500"));
            paying->confirm();
            // confirm() does not hand back the dialog it opens, so it is looked up by object name.
            if (QWidget* panel = f.panel("paymentConfirmDialog"))
                if (auto* yes = panel->findChild<QPushButton*>("paymentConfirmDialogConfirm")) yes->click();
            save(host, folder, autoPrint ? "payment-saved-print-failed" : "payment-saved", size, suffix);
            closeAll(host);
            delete paying;
            // Fills the cart again so that the next pass has something to pay for.
            f.pos->addToCartWithQuantity(f.coke, 2);
        }

        OpenBillsScreen::Dependencies bills;
        bills.loadBills = [] { return sampleBills(); };
        bills.settings = &f.services->core().settings();
        bills.showMessage = [](const QString&) {};
        bills.customers = deps.customers;
        auto* open = new OpenBillsScreen(bills, &host);
        open->setGeometry(0, 0, size.width(), size.height());
        open->show();
        save(host, folder, "open-bills", size, suffix);
        open->payBill(sampleBills().at(1));
        save(host, folder, "open-bills-pay", size, suffix);
        closeAll(host);
        // Credit: the customer and the due date.
        open->payBill(sampleBills().at(0));
        if (auto* method = host.findChild<QComboBox*>(QStringLiteral("openBillPayMethod"))) {
            method->setCurrentText(QStringLiteral("Utang / Credit"));
            // Qt emits activated only when a user picks an entry, not when code sets the text, so
            // it is emitted by hand for a dialog that listens to it.
            emit method->activated(method->currentIndex());
        }
        // Bill 0 comes without a customer, so one is picked here: the second entry if there is
        // one, otherwise the first.
        if (auto* customer = host.findChild<QComboBox*>(QStringLiteral("openBillPayCustomer")))
            customer->setCurrentIndex(customer->count() > 1 ? 1 : 0);
        save(host, folder, "open-bills-pay-credit", size, suffix);
        closeAll(host);
        open->voidBill(sampleBills().at(0));
        save(host, folder, "open-bills-void", size, suffix);
        closeAll(host);
        delete open;
    }
}
