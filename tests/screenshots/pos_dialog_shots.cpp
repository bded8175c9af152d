/*
 * Pictures the dialogs of the selling screen at a desktop and a phone size, opened through the
 * fixture's sale flow over a plain host. One fixture serves a whole size, so cart, shift and
 * device registration carry over from step to step and the order of the steps matters. Each step
 * opens a dialog, saves one or more pictures and closes it before the next begins.
 */
#include "pos_dialog_shots.h"
#include "models/store_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>

#include "models/customer.h"
#include "presentation/screens/pos/open_shift_dialog.h"
#include "presentation/screens/pos/device_registration_panel.h"
#include "presentation/screens/pos/pos_barcode_scanner.h"
#include "presentation/screens/pos/pos_checkout_dialog.h"
#include "presentation/screens/pos/pos_mobile_checkout_bar.h"
#include "presentation/screens/pos/variant_selection_dialog.h"
#include "widgets/app_text_field.h"
#include "support/event_loop.h"
#include "support/pos_flow_fixture.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// Puts the size between the base and the suffix: "pos-variant" at 390 by 844 becomes
// "pos-variant-390x844", then the suffix and ".png".
void save(QWidget& host, const QString& folder, const QString& base, QSize size, const QString& suffix) {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    host.grab().save(QDir(folder).filePath(QStringLiteral("%1-%2x%3").arg(base).arg(size.width()).arg(size.height()) +
                                           suffix + QStringLiteral(".png")));
}

// The search goes through all levels below the host, so a panel opened inside another one is
// closed as well.
void closeAll(QWidget& host) {
    for (ModalPanel* p : host.findChildren<ModalPanel*>())
        if (!p->isClosed()) p->reject();
    test::drainQueuedCalls();
}

}  // namespace

void renderPosDialogShots(const QString& folder, const QString& suffix) {
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        test::PosFlowFixture f;
        // Changed before anything is opened, so that the dialogs are built with these settings in
        // force.
        f.changeSettings([](StoreSettings& s) {
            s.enablePayLater = true;
            s.enableRestaurantFeatures = true;
            s.autoPrintAfterPayment = true;
        });
        f.host->resize(size);
        f.host->setStyleSheet(QStringLiteral("QWidget#posHost { background: palette(window); }"));
        QWidget& host = *f.host;

        f.flow->chooseVariant(&host, f.latte);
        save(host, folder, QStringLiteral("pos-variant"), size, suffix);
        if (auto* dialog = host.findChild<VariantSelectionDialog*>()) {
            // Taps on the dialog that is already open, so the two pictures show the same product
            // before and after choosing.
            for (const char* option : {"Large", "Pearl", "Cheese"}) dialog->tapOption(option);
        }
        save(host, folder, QStringLiteral("pos-variant-chosen"), size, suffix);
        closeAll(host);

        f.pos->addToCartWithQuantity(f.coke, 3);
        f.flow->checkout(&host, false);
        save(host, folder, QStringLiteral("pos-checkout-cash"), size, suffix);
        // The dialog is asked for again at each step and skipped if it is gone. The same one goes
        // through all four states, so a later picture also depends on the steps before it.
        if (PosCheckoutDialog* dialog = f.flow->checkoutDialog()) dialog->setAmountText(QStringLiteral("50"));
        save(host, folder, QStringLiteral("pos-checkout-insufficient"), size, suffix);
        if (PosCheckoutDialog* dialog = f.flow->checkoutDialog()) dialog->tapChip(QStringLiteral("Utang"));
        save(host, folder, QStringLiteral("pos-checkout-credit"), size, suffix);
        if (PosCheckoutDialog* dialog = f.flow->checkoutDialog()) dialog->tapChip(QStringLiteral("GCash"));
        save(host, folder, QStringLiteral("pos-checkout-reference"), size, suffix);
        closeAll(host);

        // Has to come before openShift() below, while this code has not yet opened one.
        f.flow->showOpenShiftDialog(&host);
        save(host, folder, QStringLiteral("pos-open-shift"), size, suffix);
        closeAll(host);

        f.openShift();
        // Opened directly with an id, as no sale has been completed up to here.
        f.flow->showSaleSuccessDialog(&host, QStringLiteral("sale-1"));
        save(host, folder, QStringLiteral("pos-sale-success"), size, suffix);
        if (auto* newSale = host.findChild<QPushButton*>(QStringLiteral("saleSuccessNewSale"))) {
            // With the Tab reason the button takes focus as if reached by keyboard, so its focus
            // mark can be seen.
            newSale->setFocus(Qt::TabFocusReason);
            save(host, folder, QStringLiteral("pos-sale-success-focused"), size, suffix);
        }
        closeAll(host);

        // Works on the three items added for the checkout above, which was closed without being
        // completed.
        f.flow->payLater(&host);
        save(host, folder, QStringLiteral("pos-open-bill-question"), size, suffix);
        closeAll(host);

        // The checkout bar of narrow layouts, at the bottom of the stand-in screen.
        {
            auto* bar = new PosMobileCheckoutBar(*f.pos, &host);
            // The bar takes the bottom 72 pixels, so at a height of 844 it starts at 772.
            bar->setGeometry(0, size.height() - 72, size.width(), 72);
            bar->show();
            save(host, folder, QStringLiteral("pos-mobile-checkout-bar"), size, suffix);
            delete bar;
        }

        // Numbering refuses this device: the checkout offers its registration.
        if (size.width() > 1000) {
            // Done late and at the wide size only, because the device stays unregistered for the
            // rest of the pass. The barcode list that follows does not sell anything.
            f.unregisterThisDevice(QStringLiteral("4321"));
            f.pos->addToCartWithQuantity(f.coke, 1);
            f.flow->checkout(&host, false);
            if (auto* complete = host.findChild<QPushButton*>(QStringLiteral("checkoutComplete"))) complete->click();
            save(host, folder, QStringLiteral("pos-device-registration"), size, suffix);
            if (auto* offer = host.findChild<DeviceRegistrationPanel*>()) {
                // A different number from the one given to unregisterThisDevice, which brings up
                // the refusal in the next picture.
                offer->pinField()->setText(QStringLiteral("1111"));
                offer->submit();
            }
            save(host, folder, QStringLiteral("pos-device-registration-refused"), size, suffix);
            closeAll(host);
        }

        // Gathers the fixture's products that share one barcode and hands them straight to the
        // list, without a scan.
        QList<Product> twins;
        for (const Product& p : f.pos->products())
            if (p.barcode == QLatin1String("7777")) twins << p;
        PosBarcodeScanner::showMatches(&host, twins, {});
        save(host, folder, QStringLiteral("pos-barcode-matches"), size, suffix);
        closeAll(host);
    }
}
