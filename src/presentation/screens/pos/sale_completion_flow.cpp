/*
 * Takes a cart from the checkout dialog to a stored sale, its success dialog and receipt, or saves
 * it as an open bill. A completion passes permission, discount approval, serial number and shift
 * checks before the view model stores the sale; a prompt on the way either resumes it through its
 * callback or returns the focus to the checkout. The kept pointers name the panel that is reused
 * between sales, while the checkout pointers name the sale in progress and are cleared once it is
 * stored. One flag, asking_, blocks a second completion while an approval or serial dialog is up.
 * Callbacks hold the flow and the screen weakly, because either may be gone when a dialog or the
 * printer answers.
 */
#include "presentation/screens/pos/sale_completion_flow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "models/module_visibility.h"
#include "models/store_settings.h"
#include "presentation/screens/pos/device_registration_panel.h"
#include "presentation/screens/pos/open_shift_dialog.h"
#include "presentation/screens/pos/pos_checkout_dialog.h"
#include "presentation/screens/pos/pos_dialog_parts.h"
#include "presentation/screens/pos/variant_selection_dialog.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/checkout_dialog_rules.h"
#include "viewmodels/device_registration_offer.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/keyboard_action_scope.h"

namespace qpos {

namespace {

// Set again on each reopening, since the success dialog narrows the same panel to 440.
constexpr int kCheckoutWidth = 460;
const QString kPrinted = QStringLiteral("Receipt printed.");
const QString kPrintFailed = QStringLiteral("Unable to print receipt. Please check your printer and try again.");

// Runs `action` for a press of `key` anywhere inside `inside` while the store
// shortcuts are on; lives as long as `owner` (by default `inside`).
class KeyInside : public QObject {
public:
    KeyInside(QWidget* inside, SettingsViewModel* settings, int key, std::function<void()> action,
              QObject* owner = nullptr)
        : QObject(owner ? owner : inside), inside_(inside), settings_(settings), key_(key), action_(std::move(action)) {
        // Filtering on the application sees the press before the focused child does, whichever
        // child that is. Qt drops the filter by itself when this object is destroyed.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Auto-repeat is skipped so that holding the key runs the action once. Qt also delivers
        // key presses to the window object, which is no QWidget; those pass through and the press
        // is handled at the widget.
        if (key->key() != key_ || key->isAutoRepeat() || !widget || !inside_) return false;
        if (widget != inside_ && !inside_->isAncestorOf(widget)) return false;
        if (!KeyboardActionScope::shortcutsEnabled(settings_)) return false;
        action_();
        // Consumes the press, so the focused widget does not act on it too.
        return true;
    }

private:
    // Held weakly because an owner other than `inside` may outlive it; the filter then lets every
    // key through.
    QPointer<QWidget> inside_;
    QPointer<SettingsViewModel> settings_;
    int key_;
    std::function<void()> action_;
};

// Without a selected customer the details are empty, not an error; payLater checks beforehand
// whether the store settings demand a name, TIN or address.
PosViewModel::BuyerDetails buyerOf(const std::optional<Customer>& customer) {
    if (!customer) return {};
    return {.name = customer->name,
            .tin = customer->tin,
            .address = customer->address,
            .contact = customer->mobileNumber,
            .businessName = customer->businessName,
            .email = customer->email};
}

}  // namespace

SaleCompletionFlow::SaleCompletionFlow(Dependencies deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
    Q_ASSERT(deps_.pos);
    // The text is stored instead of shown at once: completeQuickSale clears it before a sale, and
    // completeWithSerials hands it to the success dialog afterwards.
    connect(deps_.pos, &PosViewModel::followUpWarning, this, [this](const QString& text) { followUpWarning_ = text; });
}

SaleCompletionFlow::~SaleCompletionFlow() {
    dropClosedPanels();
    if (keptPanel_) {
        // Open now: it goes once closed, as any panel; closed: it goes now.
        keptPanel_->setAttribute(Qt::WA_DeleteOnClose, true);
        if (keptPanel_->isClosed()) delete keptPanel_.data();
    }
}

// Closing no longer deletes the panel; it stays in the list until dropClosedPanels finds it
// closed.
void SaleCompletionFlow::keepUntilNextPanel(ModalPanel* panel) {
    if (!panel) return;
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    closedPanels_ << QPointer<ModalPanel>(panel);
}

// Deletes the closed panels at once, not through the event loop, and keeps the open ones listed
// for a later call. Entries whose panel is already gone drop out.
void SaleCompletionFlow::dropClosedPanels() {
    QList<QPointer<ModalPanel>> still;
    for (const QPointer<ModalPanel>& p : std::as_const(closedPanels_)) {
        if (!p) continue;
        if (p->isClosed()) delete p.data();
        else still << p;
    }
    closedPanels_ = still;
}

void SaleCompletionFlow::message(const QString& text) const { pos_ui::showMessage(deps_.showMessage, text); }

// With no permission check supplied, everything is allowed.
bool SaleCompletionFlow::can(const QString& permission) const { return !deps_.can || deps_.can(permission); }

// Missing information counts as off here, the opposite of can(): settings not yet loaded or no
// module lookup switch the features off. The restaurant argument needs both the store setting and
// its module, so the setting alone is not enough.
bool SaleCompletionFlow::openBillsVisible() const {
    const std::optional<StoreSettings>* loaded = deps_.settings ? &deps_.settings->settings() : nullptr;
    const bool restaurantOn = loaded && *loaded && (*loaded)->enableRestaurantFeatures;
    auto module = [this](const char* key) {
        return deps_.moduleEnabled && deps_.moduleEnabled(QString::fromLatin1(key));
    };
    const std::optional<User> user = deps_.currentUser ? deps_.currentUser() : std::nullopt;
    return ModuleVisibility::openBills(restaurantOn && module("restaurant_features"), module("open_bills"),
                                       loaded && *loaded && (*loaded)->enablePayLater, module("pos_sales"),
                                       user ? user->role : QString());
}

// ---- variants

void SaleCompletionFlow::chooseVariant(QWidget* screen, const Product& product) {
    // The selection arrives later, when the screen may be gone; then nothing is added to the cart.
    // The product is captured by value, so the caller's reference need not last that long.
    QPointer<QWidget> shown(screen);
    PosViewModel* pos = deps_.pos;
    VariantSelectionDialog::open(
        screen, product, *pos, deps_.settings, [shown, pos, product](std::optional<VariantSelection> selection) {
            if (!selection || !shown) return;
            pos->addToCartWithQuantity(product, 1, selection->variantName, selection->addOnTotal);
        });
}

// ---- checkout

void SaleCompletionFlow::checkout(QWidget* screen, bool /*viaKeyboard*/) {
    // How the dialog was opened does not matter: how the sale is completed
    // inside it (button or Enter) decides what a missing shift leads to.
    if (deps_.pos->cart().isEmpty() || (checkoutPanel_ && !checkoutPanel_->isClosed())) return;
    // Closed success panels from earlier sales go here, before the checkout is shown again or
    // built.
    dropClosedPanels();
    if (!reopenCheckout(screen)) buildCheckout(screen);
    // After a sale checkoutPanel_ is null while keptPanel_ still shows the success dialog. A
    // checkout started at that point passes the check above, finds the kept panel open, and gets a
    // newly built one.
    checkoutDialog_ = keptDialog_;
    checkoutPanel_ = keptPanel_;
    if (checkoutDialog_) checkoutDialog_->focusAmount();
}

// Returns false when a new checkout must be built, and by then the old panel has been deleted or
// told to delete itself. On success the panel is open again and showing the checkout.
bool SaleCompletionFlow::reopenCheckout(QWidget* screen) {
    ModalPanel* panel = keptPanel_;
    if (!panel) return false;
    // The panel must belong to the window the screen is in now, so a screen moved to another
    // window gets a new checkout. The dialog is asked last, once the panel and screen are known to
    // match, and may still refuse.
    const bool usable = panel->isClosed() && keptDialog_ && keptScope_ && keptScreen_ == screen && screen &&
                        panel->parentWidget() == screen->window() && keptDialog_->reopen(openBillsVisible());
    if (!usable) {
        // Built for another screen or other settings: a new one replaces it.
        keptPanel_ = nullptr;
        // An open panel may still be showing the last success dialog, so it is left to the user
        // and goes when closed.
        if (panel->isClosed())
            delete panel;
        else
            panel->setAttribute(Qt::WA_DeleteOnClose, true);
        return false;
    }
    // The last sale's success dialog goes; the checkout shows again in the
    // same panel, scrolled to its top.
    delete keptSuccess_.data();
    // Undoes what showSaleSuccessIn did to the panel: it hid this scope, renamed the panel and set
    // the narrower width.
    keptScope_->show();
    panel->setObjectName(QStringLiteral("posCheckoutPanel"));
    panel->setContentWidth(kCheckoutWidth);
    if (auto* scroll = panel->findChild<QScrollArea*>(QStringLiteral("modalPanelScroll")))
        scroll->verticalScrollBar()->setValue(0);
    panel->reopen();
    return true;
}

// Nests the dialog in a keyboard scope, the scope in a holder and the holder in the panel. Callers
// get the result through the kept fields, which checkout() then copies.
void SaleCompletionFlow::buildCheckout(QWidget* screen) {
    auto* dialog = new PosCheckoutDialog(*deps_.pos, deps_.settings, openBillsVisible(), deps_.clock);
    if (deps_.customers) dialog->setCustomerSource(deps_.customers);
    QPointer<SaleCompletionFlow> self(this);
    // The panel does not exist yet when the scope is built, so the cancel action looks up
    // keptPanel_ when it runs.
    auto* scope = new KeyboardActionScope(
        dialog, deps_.settings, [dialog] { dialog->enterPressed(); },
        [self] {
            if (self && self->keptPanel_) self->keptPanel_->reject();
        });
    // The checkout's panel holds the success dialog after the sale: a holder
    // it can be swapped in. Panel and dialog are kept for the next sale,
    // which opens them again (reopenCheckout) instead of building them anew.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("posCheckoutHolder"));
    auto* held = new QVBoxLayout(holder);
    held->setContentsMargins(0, 0, 0, 0);
    held->setSpacing(0);
    held->addWidget(scope);
    auto* panel = new ModalPanel(screen, holder, ModalPanel::Placement::centredDialog);
    panel->setObjectName(QStringLiteral("posCheckoutPanel"));
    panel->setContentWidth(kCheckoutWidth);
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    // Opened for every sale over the whole counter: the counter under the
    // barrier is its last frame, not its widgets painted again.
    panel->setFrozenBackdrop(true);
    panel->open();
    // These fields describe one checkout and are replaced together. reopenCheckout compares
    // keptScreen_ with the asking screen, and the success pointer is cleared because the new
    // holder has no success dialog yet.
    keptPanel_ = panel;
    keptDialog_ = dialog;
    keptScope_ = scope;
    keptScreen_ = screen;
    keptSuccess_ = nullptr;
    QPointer<QWidget> shown(screen);
    // Connected once here and kept for later sales; reopenCheckout must not connect again, or one
    // press would run its handler twice.
    connect(dialog, &PosCheckoutDialog::closeRequested, panel, [panel] { panel->reject(); });
    connect(dialog, &PosCheckoutDialog::completeRequested, this, [this, shown](bool viaEnter) {
        if (shown) complete(shown, viaEnter);
    });
    connect(dialog, &PosCheckoutDialog::payLaterRequested, this, [this, panel, shown] {
        // The checkout closes first, so the open bill prompts appear over the counter. If payLater
        // then stops at a check, the checkout stays closed.
        panel->reject();
        if (shown) payLater(shown);
    });
}

// Stores the sale and returns its id. An exception that leaves here means checkout() did not
// return an id; problems after that point are logged or become followUpWarning_. The caller must
// have made sure that checkoutDialog_ exists.
QString SaleCompletionFlow::completeQuickSale(QWidget* screen, const QList<ElectronicsSoldSerialInput>& units) {
    const CheckoutDialogState& s = checkoutDialog_->state();
    const std::optional<User> user = deps_.currentUser ? deps_.currentUser() : std::nullopt;
    // Copied before the sale, so a change to the dialog's state while saving cannot alter the
    // choice.
    const bool print = s.printReceipt;
    // Must come before checkout(): the view model's warning signal may fill it during the sale,
    // and text from the previous sale would otherwise show up again.
    followUpWarning_.clear();
    // A unit sold meanwhile (on this counter or another) is refused before
    // anything is stored: one unit is never sold twice.
    if (deps_.serials.isSold)
        for (const ElectronicsSoldSerialInput& unit : units)
            if (deps_.serials.isSold(unit.serialNumber, unit.imeiNumber))
                throw AppError::state(serial_capture::kAlreadySold);
    // Read before checkout(), so the serial numbers are recorded against the customer this sale
    // was made for, even if the selection changes while it is stored.
    const std::optional<Customer> buyer = deps_.pos->selectedCustomer();
    // The due date is passed for credit sales only. With nobody signed in, the sale goes under an
    // empty user id and the name Cashier.
    const QString saleId = deps_.pos->checkout(
        user ? user->id : QString(), user ? user->name : QStringLiteral("Cashier"),
        s.isCredit() ? s.dueDate : QString(), s.method, s.config(), s.amountReceived(), s.reference);
    // The sale is stored: nothing from here on may turn it into a failure.
    QPointer<QWidget> shown(screen);
    if (!units.isEmpty() && deps_.markSerialsSold) {
        // An exception is caught here because letting it out would make completeWithSerials report
        // the stored sale as a failed payment and invite a second one.
        try {
            const QString soldAt = (deps_.clock ? *deps_.clock : Clock::system()).now().toIso();
            deps_.markSerialsSold(buyer ? buyer->id : QString(), units, soldAt, saleId);
        } catch (const std::exception& e) {
            qCWarning(lcSales).noquote() << QStringLiteral("Marking the sold serial numbers failed: ") + errorText(e);
            // A state refusal carries a message meant for the cashier and is shown as it is. Other
            // errors stay in the log, and the cashier gets the general hint.
            const auto* refusal = dynamic_cast<const AppError*>(&e);
            followUpWarning_ = QStringLiteral("The sale was saved, but its serial numbers were not recorded: ") +
                               (refusal && refusal->kind() == AppError::Kind::State
                                    ? refusal->message()
                                    : QStringLiteral("record them from the Serials screen."));
        }
    }
    try {
        if (shown && deps_.saleStored) deps_.saleStored();
    } catch (const std::exception& e) {
        qCWarning(lcSales).noquote() << QStringLiteral("Reload after a sale failed: ") + errorText(e);
        // An earlier warning is kept: if the serial numbers were not recorded, that text stays and
        // the failed refresh appears in the log alone.
        if (followUpWarning_.isEmpty())
            followUpWarning_ = QStringLiteral("The sale was saved, but refreshing the screen failed: ") + errorText(e);
    }
    if (print && deps_.printer) {
        // Started once the success dialog is up, so the print never holds it.
        QPointer<SaleCompletionFlow> self(this);
        QTimer::singleShot(0, this, [self, shown, saleId] {
            if (!self || !shown) return;
            // A printer that is not ready is passed over silently on this automatic print; the
            // Print Receipt button goes through printReceipt, which offers the setup.
            self->deps_.printer->printSaleReceipt(saleId, [self, shown](SaleReceiptPrinter::Outcome outcome) {
                if (!self || !shown) return;
                if (outcome == SaleReceiptPrinter::Outcome::printed)
                    self->message(kPrinted);
                else if (outcome == SaleReceiptPrinter::Outcome::failed)
                    self->message(kPrintFailed);
            });
        });
    }
    return saleId;
}

// Asks for approval outside a completion. Approval and cancel both just clear asking_, and nothing
// resumes afterwards.
void SaleCompletionFlow::approveDiscounts(QWidget* screen) {
    if (asking_ || !screen) return;
    asking_ = true;
    QPointer<SaleCompletionFlow> self(this);
    auto done = [self] {
        if (self) self->asking_ = false;
    };
    discount_approval::ensureApproved(screen, *deps_.pos, deps_.discountApproval, done, done);
}

// Runs the checks in order: permission, discount approval, serial numbers, shift, then the sale.
// After an approval or a device registration it is called again from the top, so a cart changed
// meanwhile is checked anew.
void SaleCompletionFlow::complete(QWidget* screen, bool viaEnter) {
    // A second Enter or click ends here while a prompt is up, while the sale is being stored, or
    // after it was stored and checkoutPanel_ was cleared.
    if (asking_ || !checkoutDialog_ || !checkoutPanel_ || checkoutPanel_->isClosed() ||
        checkoutDialog_->state().completing)
        return;
    if (!can(QStringLiteral("sales.complete"))) {
        message(kPermissionDenied);
        return;
    }
    QPointer<SaleCompletionFlow> self(this);
    QPointer<QWidget> shown(screen);
    QPointer<PosCheckoutDialog> dialog = checkoutDialog_;
    // Shared by both cancel paths. It must clear asking_, or later attempts to complete would be
    // ignored.
    const auto backToCheckout = [self, dialog] {
        if (self) self->asking_ = false;
        if (dialog) dialog->focusAmount();
    };
    if (deps_.pos->hasUnapprovedDiscount()) {
        // Approved: the sale goes on from here; Cancel keeps the checkout.
        asking_ = true;
        discount_approval::ensureApproved(
            screen, *deps_.pos, deps_.discountApproval,
            [self, shown, viaEnter] {
                if (!self) return;
                // Cleared before the next call, which would otherwise return at its first check.
                self->asking_ = false;
                if (shown) self->complete(shown, viaEnter);
            },
            backToCheckout);
        return;
    }
    bool captures = deps_.serialCaptureOn && deps_.serialCaptureOn();
    if (captures) {
        const serial_capture::Plan plan = serial_capture::planFor(deps_.pos->cart(), deps_.serials.product);
        // A plan with a refusal but no lines still counts as capturing, so it goes through
        // SerialCapture::run and not straight to the sale. A cart that yields neither skips the
        // capture.
        captures = !plan.lines.isEmpty() || !plan.refusal.isEmpty();
    }
    if (!captures) {
        // The shift is not checked on this path. A missing one comes back as an exception from the
        // sale, and completeWithSerials opens the shift dialog for it.
        completeWithSerials(screen, viaEnter, {});
        return;
    }
    // The shift comes before the serials, so that none is typed for a sale
    // that cannot be stored yet.
    if (deps_.shifts && !deps_.shifts->hasActiveShift()) {
        // The sale does not go on by itself once the shift is open: whatever the dialog reports,
        // the focus returns to the amount and the cashier completes again.
        showOpenShiftDialog(shown, [dialog](bool) {
            if (dialog) dialog->focusAmount();
        });
        return;
    }
    // Works on a copy, so the fallback message handler is not written back into deps_.
    SerialCapture::Dependencies serials = deps_.serials;
    if (!serials.showMessage)
        serials.showMessage = [self](const QString& text) {
            if (self) self->message(text);
        };
    asking_ = true;
    SerialCapture::run(screen, deps_.pos->cart(), serials,
                       [self, shown, viaEnter, backToCheckout](std::optional<QList<ElectronicsSoldSerialInput>> units) {
                           if (!self) return;
                           // No value means the capture was given up, which differs from an empty
                           // list; the checkout then stays open with nothing stored.
                           if (!units || !shown) {
                               backToCheckout();
                               return;
                           }
                           self->asking_ = false;
                           // Goes on to the storing step, not back to complete(), which would ask
                           // for the same serial numbers again.
                           self->completeWithSerials(shown, viaEnter, *units);
                       });
}

// Stores the sale, then either shows the success dialog or sorts the error into a prompt, a retry
// or a message. The checks are repeated because the checkout may have been closed while the serial
// numbers were being typed.
void SaleCompletionFlow::completeWithSerials(QWidget* screen, bool viaEnter,
                                             const QList<ElectronicsSoldSerialInput>& units) {
    if (!checkoutDialog_ || !checkoutPanel_ || checkoutPanel_->isClosed() || checkoutDialog_->state().completing)
        return;
    QPointer<QWidget> shown(screen);
    QPointer<PosCheckoutDialog> dialog = checkoutDialog_;
    // Blocks re-entry while the sale is stored, and is lifted again when it fails so that the
    // cashier can retry.
    dialog->setCompleting(true);
    QString saleId;
    try {
        saleId = completeQuickSale(screen, units);
    } catch (const std::exception& e) {
        // The shortened text is matched and shown below, while the log keeps the full one.
        const QString text = withoutExceptionPrefix(errorText(e));
        if (dialog) dialog->setCompleting(false);
        if (!shown) return;
        qCDebug(lcSales).noquote() << QStringLiteral("Quick sale payment failed: ") + errorText(e);
        if (isMissingShiftError(text)) {
            // Enter and the button alike: the checkout stays as it was typed
            // under the shift dialog and takes the focus back once it closes.
            (void)viaEnter;
            showOpenShiftDialog(shown, [dialog](bool) {
                if (dialog) dialog->focusAmount();
            });
            return;
        }
        // Both conditions are needed. If the error named a discount but none was waiting for
        // approval, complete() would skip the approval, fail the same way and call itself without
        // end.
        if (text.contains(QString::fromLatin1(PosViewModel::kDiscountNeedsApproval)) &&
            deps_.pos->hasUnapprovedDiscount()) {
            // A discount changed while the sale was being completed: asked again.
            complete(shown, viaEnter);
            return;
        }
        // Offered only if a way to register was supplied; otherwise the refusal is shown like
        // other payment errors.
        if (deps_.registerDevice && device_registration_offer::offeredFor(text)) {
            offerRegistration(shown, text, viaEnter);
            return;
        }
        message(friendlyPaymentError(text));
        return;
    }
    // Stored: the sale stands whatever happens next.
    const QString warning = followUpWarning_;
    if (!checkoutPanel_ || checkoutPanel_->isClosed()) return;  // closed while completing: no success dialog
    ModalPanel* panel = checkoutPanel_;
    // From here complete() returns early, so the stored sale cannot be completed a second time,
    // and checkout() accepts the next cart even with the success dialog still open.
    checkoutPanel_ = nullptr;
    // With the screen gone there is nothing to show a success dialog over, so the panel is closed
    // as accepted.
    if (!shown) {
        panel->accept();
        return;
    }
    // The success dialog takes the checkout's place on the same barrier: only
    // the dialog's own area repaints, not the whole window under the barrier.
    // The checkout, hidden from now on, no longer follows the next cart.
    if (checkoutDialog_) checkoutDialog_->stopFollowing();
    showSaleSuccessIn(panel, shown, saleId, warning);
}

void SaleCompletionFlow::offerRegistration(QWidget* screen, const QString& refusal, bool viaEnter) {
    QPointer<SaleCompletionFlow> self(this);
    QPointer<QWidget> shown(screen);
    // A successful registration restarts the completion from its first check, so an item that
    // needs a serial number has it asked for again.
    DeviceRegistrationPanel::offer(screen, refusal, deps_.registerDevice,
                                   [self, shown, viaEnter](const QVariantMap& registration) {
                                       if (!self || !shown) return;
                                       self->message(device_registration_offer::registeredText(registration));
                                       self->complete(shown, viaEnter);
                                   });
}

// ---- success dialog and printing

ModalPanel* SaleCompletionFlow::showSaleSuccessDialog(QWidget* screen, const QString& saleId, const QString& warning) {
    // Without a panel to take over, the dialog opens in one of its own.
    return showSaleSuccessIn(nullptr, screen, saleId, warning);
}

// Builds the success content once, then either swaps it into the given panel's holder or opens a
// new panel for it. The returned panel is the one that shows the dialog, which may not be the one
// passed in.
ModalPanel* SaleCompletionFlow::showSaleSuccessIn(ModalPanel* panel, QWidget* screen, const QString& saleId,
                                                  const QString& warning) {
    if (deps_.focusSearch)
        deps_.focusSearch(screen);
    else if (QLineEdit* search = pos_ui::searchFieldOf(screen))
        search->setFocus(Qt::OtherFocusReason);
    // A warning replaces the usual message and is repeated inside the dialog, where it stays
    // readable.
    message(warning.isEmpty() ? QStringLiteral("Sale Completed") : warning);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("saleSuccessDialog"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    v->addWidget(pos_ui::text(QStringLiteral("Sale Completed"), TextStyle::titleLarge, 800, false, content));
    if (!warning.isEmpty()) {
        auto* note = pos_ui::label(warning, TextStyle::bodyMedium, 600, TextTone::error, content);
        note->setObjectName(QStringLiteral("saleSuccessWarning"));
        v->addWidget(note);
    }
    auto* newSale = new AppButton(AppButton::Role::text, QStringLiteral("saleSuccessNewSale"),
                                  QStringLiteral("New Sale"), nullptr, content);
    auto* print = new AppButton(AppButton::Role::outlined, QStringLiteral("saleSuccessPrint"),
                                QStringLiteral("Print Receipt"), "printer", content);
    auto* view = new AppButton(AppButton::Role::filled, QStringLiteral("saleSuccessViewReceipt"),
                               QStringLiteral("View Receipt"), "receipt", content);
    // Side by side where they fit, else stacked with the main action first.
    const bool narrow = screen && screen->window() && screen->window()->width() < 480;
    if (narrow) {
        v->addWidget(view);
        v->addWidget(print);
        v->addWidget(newSale);
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(newSale);
        row->addStretch(1);
        row->addWidget(print);
        row->addWidget(view);
        v->addLayout(row);
    }

    // The button actions are made before it is known which panel will show them. They share this
    // pointer, which is filled in below by whichever branch runs.
    auto guard = std::make_shared<QPointer<ModalPanel>>();
    auto close = [guard] {
        if (*guard) (*guard)->reject();
    };
    QPointer<QWidget> shown(screen);
    QPointer<SaleCompletionFlow> self(this);
    auto viewReceipt = [self, guard, saleId] {
        // The dialog closes before the receipt route opens, so it does not stay over the new
        // screen.
        if (*guard) (*guard)->accept();
        if (self && self->deps_.openRoute) self->deps_.openRoute(routes::receiptPreview, saleId);
    };
    auto* scope = new KeyboardActionScope(content, deps_.settings, close, close);
    connect(newSale, &QPushButton::clicked, content, close);
    connect(view, &QPushButton::clicked, content, viewReceipt);
    connect(print, &QPushButton::clicked, content, [self, shown, saleId] {
        if (self && shown) self->printReceipt(shown, saleId);
    });
    // Stays null without a panel, or when its content has no layout to swap into; the dialog then
    // gets a panel of its own.
    QLayout* held = panel && panel->content() ? panel->content()->layout() : nullptr;
    if (held && panel == keptPanel_) keptSuccess_ = scope;  // goes when the checkout opens again
    if (held) {
        // The checkout stays hidden in the holder until the panel goes.
        for (int i = 0; i < held->count(); ++i)
            if (QWidget* w = held->itemAt(i)->widget()) w->hide();
        // Added after the loop, which would otherwise hide it along with the checkout.
        held->addWidget(scope);
        // The holder is already on screen, so a widget added now has to be shown; the focus search
        // below passes over hidden ones.
        scope->show();
        panel->setObjectName(QStringLiteral("saleSuccessPanel"));
        panel->setContentWidth(440);
        panel->relayout();
        *guard = panel;
        QWidget* first = nullptr;
        // Children come in the order they were created, so New Sale is tried before the other two
        // buttons, even in the stacked layout that puts it last.
        for (QWidget* w : content->findChildren<QWidget*>())
            if (w->isVisibleTo(panel) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                first = w;
                break;
            }
        (first ? first : static_cast<QWidget*>(panel))->setFocus(Qt::PopupFocusReason);
    } else {
        dropClosedPanels();
        // A panel that cannot take the content is closed first, so its barrier does not remain
        // under the new one.
        if (panel) panel->accept();
        // Dimmed over the counter's last frame, as when it takes the checkout's panel.
        auto* own = new ModalPanel(screen, scope, ModalPanel::Placement::centredDialog);
        own->setObjectName(QStringLiteral("saleSuccessPanel"));
        own->setContentWidth(440);
        own->setFrozenBackdrop(true);
        own->open();
        *guard = own;
        keepUntilNextPanel(*guard);
    }
    // Both live as long as this success dialog (its panel may be opened again).
    new KeyInside(*guard, deps_.settings, Qt::Key_F10, viewReceipt, scope);
    // The next customer's first scan goes into the search field.
    connect(*guard, &ModalPanel::finished, scope, [self, shown] {
        // The connection ends with the scope, which reopenCheckout deletes. Cancelling a later
        // checkout in the same panel therefore does not run this handler.
        if (!self || !shown) return;
        if (self->deps_.focusSearch)
            self->deps_.focusSearch(shown);
        else if (QLineEdit* search = pos_ui::searchFieldOf(shown))
            search->setFocus(Qt::OtherFocusReason);
    });
    return *guard;
}

// Prints on request. Having no printer object and a printer that reports it is not ready lead to
// the same setup prompt.
void SaleCompletionFlow::printReceipt(QWidget* screen, const QString& saleId) {
    QPointer<QWidget> shown(screen);
    QPointer<SaleCompletionFlow> self(this);
    auto setupPrompt = [self, shown] {
        if (!self || !shown) return;
        pos_ui::ask(shown, self->deps_.settings,
                    {.objectName = QStringLiteral("printerSetupPrompt"),
                     .title = QStringLiteral("Printer Setup"),
                     .text = QStringLiteral("Printer is not configured on this device."),
                     .confirmText = QStringLiteral("Set Up Printer"),
                     .confirmIcon = "printer",
                     .keyLabels = false},
                    [self](bool setUp) {
                        if (setUp && self && self->deps_.openRoute)
                            self->deps_.openRoute(routes::printerSetup, {});
                    });
    };
    if (!deps_.printer) {
        setupPrompt();
        return;
    }
    // The outcome may arrive after the success dialog has closed; it is still reported as long as
    // the screen and this flow exist.
    deps_.printer->printSaleReceipt(saleId, [self, shown, setupPrompt](SaleReceiptPrinter::Outcome outcome) {
        if (!self || !shown) return;
        switch (outcome) {
        case SaleReceiptPrinter::Outcome::printed: self->message(kPrinted); break;
        case SaleReceiptPrinter::Outcome::failed: self->message(kPrintFailed); break;
        case SaleReceiptPrinter::Outcome::notReady: setupPrompt(); break;
        }
    });
}

// ---- open shift

void SaleCompletionFlow::showOpenShiftDialog(QWidget* screen, std::function<void(bool)> done) {
    // Passes this flow's own dependencies on, so the dialog works with the same shifts, user,
    // permissions and clock as the sale.
    OpenShiftDialog::Dependencies deps;
    deps.shifts = deps_.shifts;
    deps.settings = deps_.settings;
    deps.can = deps_.can;
    deps.currentUser = deps_.currentUser;
    deps.clock = deps_.clock;
    deps.showMessage = deps_.showMessage;
    OpenShiftDialog::open(screen, std::move(deps), std::move(done));
}

// ---- pay later

void SaleCompletionFlow::payLater(QWidget* screen) {
    // Saves the cart as an open bill once permission, shift, customer details and discount have
    // been checked and the cashier has confirmed. A failed check ends the attempt, and the first
    // missing customer detail is the one reported.
    if (!can(QStringLiteral("sales.open_bill"))) {
        message(kPermissionDenied);
        return;
    }
    // No shift view model counts as no shift here, whereas complete() skips its own check in that
    // case.
    if (!deps_.shifts || !deps_.shifts->hasActiveShift()) {
        // The bill is not saved in this run, even once a shift is opened.
        showOpenShiftDialog(screen);
        return;
    }
    const std::optional<Customer> customer = deps_.pos->selectedCustomer();
    const std::optional<StoreSettings>* loaded = deps_.settings ? &deps_.settings->settings() : nullptr;
    if (loaded && *loaded && (*loaded)->customerInvoiceCheckoutEnabled) {
        const StoreSettings& s = **loaded;
        // Trimmed before the test, so a name of blanks counts as missing.
        if (s.customerInvoiceRequireName && (!customer || customer->name.trimmed().isEmpty())) {
            message(QStringLiteral("Select a customer before saving this open bill."));
            return;
        }
        if (s.customerInvoiceRequireTin && (!customer || customer->tin.trimmed().isEmpty())) {
            message(QStringLiteral("Customer TIN is required before saving this open bill."));
            return;
        }
        if (s.customerInvoiceRequireAddress && (!customer || customer->address.trimmed().isEmpty())) {
            message(QStringLiteral("Customer address is required before saving this open bill."));
            return;
        }
    }
    // Copied now, so the bill is saved with the buyer that passed the checks, even if the
    // selection changes while the confirmation is open. The user is read later, at the moment of
    // saving.
    const PosViewModel::BuyerDetails buyer = buyerOf(customer);
    QPointer<QWidget> shown(screen);
    QPointer<SaleCompletionFlow> self(this);
    if (deps_.pos->hasUnapprovedDiscount()) {
        // The bill keeps its discount only with a manager's approval; once
        // approved the bill goes on to its confirmation.
        if (asking_) return;
        asking_ = true;
        auto done = [self] {
            if (self) self->asking_ = false;
        };
        discount_approval::ensureApproved(
            screen, *deps_.pos, deps_.discountApproval,
            [self, shown, done] {
                // Must run before payLater is called again: if another discount were waiting by
                // then, the set flag would end that call without a prompt.
                done();
                if (self && shown) self->payLater(shown);
            },
            done);
        return;
    }
    pos_ui::ask(screen, deps_.settings,
                {.objectName = QStringLiteral("saveOpenBillDialog"),
                 .title = QStringLiteral("Save as Open Bill"),
                 .text = QStringLiteral("This order will be saved as unpaid and can be paid from Open Bills later."),
                 .confirmText = QStringLiteral("Save"),
                 .confirmKey = QStringLiteral("S")},
                [self, shown, buyer](bool confirmed) {
                    // Declining the confirmation leaves the cart as it is.
                    if (!confirmed || !self || !shown) return;
                    const std::optional<User> user = self->deps_.currentUser ? self->deps_.currentUser() : std::nullopt;
                    try {
                        self->deps_.pos->payLater(user ? user->id : QString(),
                                                  user ? user->name : QStringLiteral("Cashier"), buyer);
                    } catch (const std::exception& e) {
                        // The screen is tested again because saving runs other code, which may
                        // have closed it since the check above.
                        if (shown) self->message(friendlyPaymentError(errorText(e)));
                        return;
                    }
                    if (!shown) return;
                    self->message(QStringLiteral("Open bill saved."));
                    if (self->deps_.openBillSaved) self->deps_.openBillSaved(shown);
                });
}

// The caller's unique_ptr owns the flow. Dialog callbacks still pending when it is destroyed find
// their weak pointer empty and do nothing to it.
std::unique_ptr<SaleCompletionFlow> makePosScreenFlows(SaleCompletionFlow::Dependencies deps) {
    return std::make_unique<SaleCompletionFlow>(std::move(deps));
}

}  // namespace qpos
