/*
 * Runs the checkout page of a cart: it takes method, cash, reference, due date and buyer, then
 * stores the sale. Input and view model changes go into state_, and refresh copies that state back
 * into the widgets, while relayout places the cards by window width. Confirming is a chain of
 * callbacks: confirm, discount approval, askToConfirm, optional serial capture, store,
 * finishStored, showStored. state_.confirming is set at the start of the chain, and each path that
 * ends without a stored sale must clear it. Callbacks that may outlive the page hold it through a
 * QPointer and stop when it is gone.
 */
#include "presentation/screens/payment/payment_screen.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

#include "models/customer.h"
#include "models/store_settings.h"
#include "presentation/screens/pos/buyer_details_section.h"
#include "presentation/screens/pos/device_registration_panel.h"
#include "presentation/screens/pos/pos_dialog_parts.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "viewmodels/buyer_details_rules.h"
#include "viewmodels/checkout_dialog_rules.h"
#include "viewmodels/device_registration_offer.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_text_field.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/numeric_keypad.h"
#include "widgets/page_scaffold.h"
#include "widgets/section_card.h"

namespace qpos {

namespace {

// Compared with the width of the whole window, not of this widget: from 950 up the keypad card
// stands beside the summary, below that under it.
constexpr int kSideBySideWidth = 950;

// Half-open range: 768 and 1199 count as tablet, 1200 does not. It overlaps the side-by-side
// range, so a 1000 wide window is both.
bool isTabletWidth(int width) { return width >= 768 && width < 1200; }

}  // namespace

// Builds every widget once; later changes only show, hide, fill or move them. deps_.pos is
// dereferenced without a check and must not be null, while the other view models and callbacks are
// tested before use.
PaymentScreen::PaymentScreen(Dependencies deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("paymentScreen"));
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageScaffold(QStringLiteral("Payment"), true, this);
    outer->addWidget(page);
    connect(page->appBar(), &AppBar::backRequested, this, [this] {
        if (deps_.leave) deps_.leave();
    });
    barConfirm_ = new AppButton(AppButton::Role::text, QStringLiteral("paymentConfirmBarButton"),
                                QStringLiteral("Confirm Payment"), "check", page);
    page->appBar()->actions()->addWidget(barConfirm_);

    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("paymentScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* hv = new QVBoxLayout(holder);
    hv->setContentsMargins(16, 16, 16, 16);
    holder_ = holder;
    cards_ = new QWidget(holder);
    cards_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Centres the cards: they take nearly all the width (100 parts against 1 on each side) until
    // they reach the maximum width set in relayout, after which the two stretches share the rest.
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(cards_, 100);
    h->addStretch(1);
    hv->addLayout(h);
    hv->addStretch(1);
    scroll->setWidget(holder);
    page->body()->addWidget(scroll);

    // ---- summary
    auto* summary = new QWidget;
    auto* sv = new QVBoxLayout(summary);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(10);
    // Receives the caption label of rows whose caption stays fixed, and is overwritten by each
    // such row. The change row keeps its caption in lastRowName_ instead, because refresh rewrites
    // it.
    QLabel* name = nullptr;
    sv->addWidget(pos_ui::amountRow(QStringLiteral("Total Due"), name, total_, true, summary));
    total_->setObjectName(QStringLiteral("paymentTotalDue"));
    sv->addWidget(pos_ui::text(QStringLiteral("Payment Method"), TextStyle::bodySmall, 600, true, summary));
    method_ = new QComboBox(summary);
    method_->setObjectName(QStringLiteral("paymentMethodCombo"));
    sv->addWidget(method_);
    creditBox_ = new QWidget(summary);
    auto* cv = new QVBoxLayout(creditBox_);
    cv->setContentsMargins(0, 0, 0, 0);
    // Read-only, so text typed here never reaches state_.dueDate; the date is set through the
    // picker below or by the state itself.
    dueDate_ = new AppTextField(
        QStringLiteral("Credit Due Date"),
        {.prefixIcon = "calendar", .readOnly = true, .name = QStringLiteral("paymentDueDateField")}, creditBox_);
    auto* pick = new AppButton(AppButton::Role::outlined, QStringLiteral("paymentDueDatePick"),
                               QStringLiteral("Choose Date"), "calendar", creditBox_);
    cv->addWidget(dueDate_);
    cv->addWidget(
        pos_ui::text(QStringLiteral("Required for Utang / Credit sale"), TextStyle::bodySmall, 400, true, creditBox_));
    cv->addWidget(pick);
    cv->addWidget(pos_ui::amountRow(QStringLiteral("Amount Due"), name, amountDue_, false, creditBox_));
    sv->addWidget(creditBox_);
    referenceName_ = pos_ui::text(QStringLiteral("Reference Number"), TextStyle::bodySmall, 600, true, summary);
    referenceName_->setObjectName(QStringLiteral("paymentReferenceLabel"));
    sv->addWidget(referenceName_);
    reference_ = new AppTextField(QString(), {.name = QStringLiteral("paymentReferenceField")}, summary);
    // A reference of blanks only counts as missing. The check is run from refresh, and there only
    // while the method needs a reference.
    reference_->setValidator([](const QString& t) {
        return t.trimmed().isEmpty() ? QStringLiteral("Reference number is required") : QString();
    });
    sv->addWidget(reference_);
    cash_ = new AppTextField(QStringLiteral("Cash Received"),
                             {.keyboard = KeyboardType::decimal, .name = QStringLiteral("paymentCashField")}, summary);
    sv->addWidget(cash_);
    sv->addWidget(pos_ui::amountRow(QStringLiteral("Change"), lastRowName_, lastRow_, true, summary));
    lastRow_->setObjectName(QStringLiteral("paymentChangeValue"));
    deliveryRow_ = pos_ui::amountRow(QStringLiteral("Delivery Fee"), name, delivery_, false, summary);
    markupRow_ = pos_ui::amountRow(QStringLiteral("Partner Markup"), name, markup_, false, summary);
    loyaltyRow_ = pos_ui::amountRow(QStringLiteral("Loyalty Points"), name, loyalty_, false, summary);
    loyalty_->setObjectName(QStringLiteral("paymentLoyaltyPoints"));
    for (QWidget* row : {deliveryRow_, markupRow_, loyaltyRow_}) sv->addWidget(row);
    // Whether the buyer section exists is settled here, once, from the settings at hand. Without
    // it buyer_ stays null, which confirm and store allow for.
    const StoreSettings* settings = settingsNow();
    if (buyer_details::sectionShown(settings)) {
        buyer_ = new BuyerDetailsSection(settings, deps_.customers, summary);
        sv->addWidget(buyer_);
        // The choice goes to the view model rather than into state_, since refresh and store both
        // read the customer from there.
        connect(buyer_, &BuyerDetailsSection::customerChosen, this,
                [this](const Customer& c) { deps_.pos->selectCustomer(c); });
    }
    confirm_ = new AppButton(AppButton::Role::filled, QStringLiteral("paymentConfirmButton"),
                             QStringLiteral("Confirm Payment"), "check", summary);
    summaryCard_ = new SectionCard(QStringLiteral("Payment Summary"), summary, nullptr, false, false, cards_);
    keypad_ = new NumericKeypad(false);
    keypad_->setObjectName(QStringLiteral("paymentKeypad"));
    keypadCard_ = new SectionCard(QStringLiteral("Numeric Keypad"), keypad_, nullptr, false, false, cards_);
    // The grid starts empty; the first relayout call at the end of this constructor puts the two
    // cards into it.
    auto* cardsLayout = new QGridLayout(cards_);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(16);
    // Index 1 lies between the cards and the closing stretch. Inserting the button here also moves
    // it out of the summary widget it was created in, so it shows below both cards.
    hv->insertWidget(1, confirm_, 0, Qt::AlignHCenter);

    // activated fires only for a choice made by the user, so refresh can refill the list and set
    // the current method without coming back here.
    connect(method_, &QComboBox::activated, this, [this](int) { selectMethod(method_->currentText()); });
    // refresh writes to this field as well; while refreshing_ is set, the resulting signal must
    // not be taken for typing. The reference field below is guarded the same way.
    connect(cash_, &AppTextField::textChanged, this, [this](const QString& t) {
        if (!refreshing_) setCashText(t);
    });
    connect(reference_, &AppTextField::textChanged, this, [this](const QString& t) {
        if (!refreshing_) setReference(t);
    });
    // Keys change the state's cash text, not the field; refresh then carries the new text over to
    // it.
    connect(keypad_, &NumericKeypad::keyPressed, this, [this](const QString& key) {
        state_.pressKey(key);
        refresh();
    });
    // The state gets its chance to fill in a due date before the calendar opens. If the text still
    // can't be read as yyyy-MM-dd, the calendar starts 30 days from today; dates before today or
    // more than 3650 days ahead can't be picked.
    connect(pick, &QPushButton::clicked, this, [this] {
        state_.ensureCreditDueDate(today());
        refresh();
        auto* calendar = new QCalendarWidget;
        calendar->setObjectName(QStringLiteral("paymentDueDateCalendar"));
        calendar->setDateRange(today(), today().addDays(3650));
        const QDate current = QDate::fromString(state_.dueDate.trimmed(), QStringLiteral("yyyy-MM-dd"));
        calendar->setSelectedDate(current.isValid() ? current : today().addDays(30));
        ModalPanel* panel = pos_ui::openPanel(this, calendar, QStringLiteral("paymentDueDatePicker"), 340);
        QPointer<PaymentScreen> self(this);
        QPointer<ModalPanel> guard(panel);
        // activated comes with a double click or Enter, so a single click only marks a day and
        // leaves the panel open. The page and the panel are checked separately because either may
        // be gone by then.
        connect(calendar, &QCalendarWidget::activated, panel, [self, guard](const QDate& date) {
            if (self) {
                self->state_.dueDate = formatDateOnly(date);
                self->refresh();
            }
            if (guard) guard->accept();
        });
    });
    for (QPushButton* b : {confirm_, barConfirm_}) connect(b, &QPushButton::clicked, this, &PaymentScreen::confirm);
    connect(deps_.pos, &PosViewModel::changed, this, &PaymentScreen::refresh);
    if (deps_.settings) connect(deps_.settings, &SettingsViewModel::changed, this, &PaymentScreen::refresh);

    // A customer picked before this page opened sends no customerChosen signal, so the buyer
    // section is filled from the view model here.
    if (deps_.pos->selectedCustomer() && buyer_) buyer_->applyCustomer(*deps_.pos->selectedCustomer());
    refresh();
    relayout();
}

// Null without a settings view model and also while that model holds no settings, so callers must
// expect null at any time.
const StoreSettings* PaymentScreen::settingsNow() const {
    return deps_.settings && deps_.settings->settings() ? &*deps_.settings->settings() : nullptr;
}

// Shortcuts stay off until settings are present.
bool PaymentScreen::shortcutsOn() const {
    const StoreSettings* s = settingsNow();
    return s && s->enableKeyboardShortcuts;
}

// The credit due date and the limits of the picker are counted from this day; a clock handed in
// takes the place of the system clock.
QDate PaymentScreen::today() const { return (deps_.clock ? *deps_.clock : Clock::system()).nowDateTime().date(); }

void PaymentScreen::message(const QString& text) const { pos_ui::showMessage(deps_.showMessage, text); }

// Brings state_ up to date with the view models, then rewrites the widgets from it. Writing to the
// fields can lead back here through their signals; refreshing_ ends such a nested call at once, so
// it must be cleared on the way out.
void PaymentScreen::refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    PosViewModel& pos = *deps_.pos;
    const auto& customer = pos.selectedCustomer();
    // With no customer the due days are nullopt, which keeps that case apart from a customer whose
    // default is 0 days.
    state_.follow({.settings = settingsNow(),
                   .total = pos.total(),
                   .hasLines = !pos.cart().isEmpty(),
                   .hasCustomer = customer.has_value(),
                   .customerDueDays = customer ? std::optional<int>(customer->defaultDueDays) : std::nullopt,
                   .processing = pos.isProcessing()});
    total_->setText(AppFormatters::currency(state_.in.total));
    // The list is refilled only when the methods differ, since clearing it drops the selection.
    // The if with an initializer merely keeps the helper list local.
    if (QStringList current; true) {
        for (int i = 0; i < method_->count(); ++i) current << method_->itemText(i);
        if (current != state_.methods) {
            method_->clear();
            method_->addItems(state_.methods);
        }
    }
    // Needed after a refill, when the box would otherwise stand on its first entry instead of the
    // state's method.
    method_->setCurrentText(state_.method);
    creditBox_->setVisible(state_.isCredit());
    dueDate_->setText(state_.dueDate);
    amountDue_->setText(AppFormatters::currency(state_.in.total));
    reference_->setVisible(state_.referenceRequired());
    referenceName_->setVisible(state_.referenceRequired());
    referenceName_->setText(state_.referenceLabel());
    // Written only when different: setting the text moves the cursor to the end. Typing X into the
    // middle of AB gives AXB in field and state alike, so nothing is written and the cursor stays
    // behind the X.
    if (reference_->text() != state_.reference) reference_->setText(state_.reference);
    // Runs on every refresh, so a missing reference is marked as soon as such a method is chosen,
    // not first on confirming.
    if (state_.referenceRequired()) reference_->validate();
    cash_->setVisible(state_.isCash());
    if (cash_->text() != state_.cashText) cash_->setText(state_.cashText);
    lastRowName_->setText(state_.changeRowName());
    lastRow_->setText(state_.changeRowValue());
    // Fee, markup and points rows appear only above zero: a fee of 0 hides its row, and 12 points
    // show as "+12".
    const double fee = pos.deliveryFee();
    deliveryRow_->setVisible(fee > 0);
    delivery_->setText(AppFormatters::currency(fee));
    markupRow_->setVisible(pos.deliveryMarkupAmount() > 0);
    markup_->setText(AppFormatters::currency(pos.deliveryMarkupAmount()));
    const int points = pos.loyaltyPoints();
    loyaltyRow_->setVisible(points > 0);
    loyalty_->setText(QStringLiteral("+%1").arg(points));
    keypadCard_->setVisible(state_.isCash());
    const QString label = state_.busy() ? QStringLiteral("Processing...")
                                        : KeyboardActionScope::label(settingsNow(), QStringLiteral("Confirm Payment"),
                                                                     QStringLiteral("Enter"));
    // Both buttons are kept alike although just one is visible at a time, so a resize can swap
    // them without another refresh.
    for (QPushButton* b : {confirm_, barConfirm_}) {
        pos_ui::setButtonText(b, label, "check");
        b->setEnabled(state_.canConfirm());
    }
    refreshing_ = false;
}

// Works from the window's width. At 600 the cards are stacked with the button in the app bar; at
// 1000 they stand side by side with the button below and margins of 24; at 1300 still side by
// side, but with the bar button and margins of 16.
void PaymentScreen::relayout() {
    const int width = window() ? window()->width() : this->width();
    auto* grid = static_cast<QGridLayout*>(cards_->layout());
    // Both cards are taken out before they go into their new cells. On the first call they are not
    // in the grid yet and the removal does nothing.
    grid->removeWidget(summaryCard_);
    grid->removeWidget(keypadCard_);
    const bool wide = width >= kSideBySideWidth;
    if (wide) {
        // Top alignment keeps the shorter card at its own height instead of stretching it to match
        // the taller one.
        grid->addWidget(summaryCard_, 0, 0, Qt::AlignTop);
        grid->addWidget(keypadCard_, 0, 1, Qt::AlignTop);
        grid->setColumnStretch(0, 5);
        grid->setColumnStretch(1, 4);
    } else {
        grid->addWidget(summaryCard_, 0, 0);
        grid->addWidget(keypadCard_, 1, 0);
        // A grid keeps its column stretch after the column empties. Without this reset the unused
        // second column would still claim 4 of 9 parts of the width after a change from wide to
        // narrow.
        grid->setColumnStretch(1, 0);
    }
    const int margin = isTabletWidth(width) ? 24 : 16;
    holder_->layout()->setContentsMargins(margin, margin, margin, margin);
    cards_->setMaximumWidth(wide ? 1180 : 820);
    const bool tablet = isTabletWidth(width);
    // Exactly one of the two confirm buttons is visible at any width.
    confirm_->setVisible(tablet);
    barConfirm_->setVisible(!tablet);
}

void PaymentScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// The refresh has to come before the focus change, because it is what makes the reference field
// visible.
void PaymentScreen::selectMethod(const QString& name) {
    state_.selectMethod(name, today());
    refresh();
    // A method that needs a reference takes the typing there.
    if (state_.referenceRequired() && reference_->lineEdit()) reference_->lineEdit()->setFocus(Qt::OtherFocusReason);
}

// If the state keeps a text other than the one typed, refresh writes the state's version back into
// the field.
void PaymentScreen::setCashText(const QString& text) {
    state_.typeCash(text);
    refresh();
}

void PaymentScreen::setReference(const QString& text) {
    state_.reference = text;
    refresh();
}

// Sees only keys the focused child has not used, so a D typed into a text field stays there. Keys
// handled here are accepted even when they have no effect, such as Enter while confirming is not
// possible; others go on to the base class.
void PaymentScreen::keyPressEvent(QKeyEvent* event) {
    if (!shortcutsOn()) return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Escape:
        if (deps_.leave) deps_.leave();
        break;
    case Qt::Key_F2:
        state_.exactAmount();
        refresh();
        // Placed explicitly, because refresh leaves the field and its cursor alone when the exact
        // amount was already entered.
        if (cash_->lineEdit()) cash_->lineEdit()->setCursorPosition(static_cast<int>(state_.cashText.size()));
        break;
    case Qt::Key_F3:
        state_.clearAmount();
        refresh();
        break;
    case Qt::Key_F4:
    case Qt::Key_D: message(QStringLiteral("Add discounts from the POS screen.")); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter confirms whatever the confirm control would, credit sales included.
        if (state_.canConfirm()) confirm();
        break;
    default: return QWidget::keyPressEvent(event);
    }
    event->accept();
}

// The refresh comes first so that the checks judge the current cart, total and customer. Nothing
// is stored here; after the checks the work continues in the callbacks.
void PaymentScreen::confirm() {
    refresh();
    if (state_.busy()) return;
    const StoreSettings* settings = settingsNow();
    const bool may = !deps_.can || deps_.can(QStringLiteral("sales.complete"));
    // Without a buyer section there is nothing to validate, and no error is passed on.
    const std::optional<QString> buyerError =
        buyer_ ? buyer_details::validationError(settings, buyer_->buyer()) : std::nullopt;
    if (const auto refusal = state_.refusal(may, buyerError)) {
        message(*refusal);
        return;
    }
    // Set before the approval starts, so the page shows the running confirmation while the dialogs
    // are open. From here every way out without a sale has to reset it.
    state_.confirming = true;
    refresh();
    QPointer<PaymentScreen> self(this);
    // A discount the cashier may not give alone: a manager approves it
    // first; Cancel keeps the cart and the screen as they were.
    discount_approval::ensureApproved(
        this, *deps_.pos, deps_.discountApproval,
        [self] {
            if (self) self->askToConfirm();
        },
        [self] {
            if (!self) return;
            self->state_.confirming = false;
            self->refresh();
        });
}

// Asks the final question, then gathers serial numbers if that feature is on. Declining the
// question or leaving the capture clears confirming and keeps the entered values.
void PaymentScreen::askToConfirm() {
    QPointer<PaymentScreen> self(this);
    pos_ui::ask(this, deps_.settings,
                {.objectName = QStringLiteral("paymentConfirmDialog"),
                 .title = QStringLiteral("Confirm Payment"),
                 .text = QStringLiteral("Save this transaction and complete checkout?")},
                [self](bool confirmed) {
                    if (!self) return;
                    if (!confirmed) {
                        self->state_.confirming = false;
                        self->refresh();
                        return;
                    }
                    if (!self->deps_.serialCaptureOn || !self->deps_.serialCaptureOn()) {
                        self->store({});
                        return;
                    }
                    SerialCapture::Dependencies serials = self->deps_.serials;
                    // Messages from the capture go to this page's own message path unless the
                    // caller supplied another.
                    if (!serials.showMessage)
                        serials.showMessage = [self](const QString& t) {
                            if (self) self->message(t);
                        };
                    // No value means the capture was given up and the sale is dropped; an empty
                    // list is a valid answer, and the sale goes on with no units to mark.
                    SerialCapture::run(self, self->deps_.pos->cart(), serials,
                                       [self](std::optional<QList<ElectronicsSoldSerialInput>> units) {
                                           if (!self) return;
                                           if (!units) {
                                               self->state_.confirming = false;
                                               self->refresh();
                                               return;
                                           }
                                           self->store(*units);
                                       });
                });
}

// Does the checkout and then the follow-up steps. Only a failed checkout ends the attempt; it
// returns before any unit is marked or buyer saved.
void PaymentScreen::store(const QList<ElectronicsSoldSerialInput>& units) {
    PosViewModel& pos = *deps_.pos;
    const std::optional<User> user = deps_.currentUser ? deps_.currentUser() : std::nullopt;
    // Customer and buyer are copied before the checkout, so the later steps don't depend on what
    // it does to the view model's selection.
    const std::optional<Customer> customer = pos.selectedCustomer();
    const StoreSettings* settings = settingsNow();
    // The buyer section wins when it exists; otherwise the selected customer supplies the details,
    // and with neither the buyer is blank.
    const buyer_details::Buyer buyer =
        buyer_ ? buyer_->buyer() : (customer ? buyer_details::fromCustomer(*customer) : buyer_details::Buyer{});
    QString saleId;
    try {
        // With nobody signed in the sale carries an empty user id and the name "Cashier". The due
        // date is passed for credit only, so one left from an earlier choice of credit doesn't end
        // up on a cash sale.
        saleId = pos.checkout(user ? user->id : QString(), user ? user->name : QStringLiteral("Cashier"),
                              state_.isCredit() ? state_.dueDate : QString(), state_.method, state_.config(),
                              state_.paidAmount(), state_.reference, buyer);
    } catch (const std::exception& e) {
        qCDebug(lcSales).noquote() << QStringLiteral("Payment completion failed: ") + errorText(e);
        // Has to be cleared before the registration offer below, whose callback gives up if the
        // state is still busy.
        state_.confirming = false;
        refresh();
        const QString text = withoutExceptionPrefix(errorText(e));
        if (deps_.registerDevice && device_registration_offer::offeredFor(text)) {
            offerRegistration(units, text);
            return;
        }
        message(friendlyPaymentError(text));
        return;
    }
    // Stored: from here on a failure is a warning beside the done sale.
    QStringList warnings;
    // One timestamp serves both the sold units and the new customer record.
    const QString now = (deps_.clock ? *deps_.clock : Clock::system()).now().toIso();
    // Marking units and saving the buyer each have their own try block, so a failure in one
    // doesn't skip the other. If both fail, the two warnings are joined with a space and shown as
    // one.
    if (!units.isEmpty() && deps_.markSerialsSold) {
        try {
            deps_.markSerialsSold(customer ? customer->id : QString(), units, now, saleId);
        } catch (const std::exception& e) {
            warnings << QStringLiteral("Serial numbers not recorded: ") + withoutExceptionPrefix(errorText(e));
        }
    }
    if (buyer_details::saveRequested(settings, buyer) && deps_.saveBuyer) {
        try {
            deps_.saveBuyer(buyer_details::newCustomerFor(buyer, now));
        } catch (const std::exception& e) {
            warnings << QStringLiteral("Customer not saved: ") + withoutExceptionPrefix(errorText(e));
        }
    }
    // Runs even when there are warnings, because the sale itself is stored.
    if (deps_.saleStored) deps_.saleStored(saleId);
    finishStored(saleId, warnings.join(QLatin1Char(' ')));
}

// The units are kept by value for the second attempt, so they need not be captured again. That
// attempt goes straight to store, without repeating the approval or the question; should it meet
// the same refusal, the offer opens again.
void PaymentScreen::offerRegistration(const QList<ElectronicsSoldSerialInput>& units, const QString& refusal) {
    QPointer<PaymentScreen> self(this);
    DeviceRegistrationPanel::offer(this, refusal, deps_.registerDevice,
                                   [self, units](const QVariantMap& registration) {
                                       if (!self || self->state_.busy()) return;
                                       self->message(device_registration_offer::registeredText(registration));
                                       self->state_.confirming = true;
                                       self->refresh();
                                       self->store(units);
                                   });
}

// With automatic printing the result is shown only once the print callback reports back. If there
// is no print function, the dialog is told that printing was wanted but did not happen.
void PaymentScreen::finishStored(const QString& saleId, const QString& warning) {
    const StoreSettings* settings = settingsNow();
    const AfterPayment after = afterPaymentFor(settings);
    if (after.autoPrint && settings && deps_.printReceipt) {
        QPointer<PaymentScreen> self(this);
        deps_.printReceipt(saleId, [self, saleId, warning](bool printed) {
            if (self) self->showStored(saleId, warning, true, printed);
        });
        return;
    }
    showStored(saleId, warning, after.autoPrint, false);
}

void PaymentScreen::showStored(const QString& saleId, const QString& warning, bool autoPrint, bool printed) {
    const StoreSettings* settings = settingsNow();
    const AfterPayment after = afterPaymentFor(settings);
    if (!warning.isEmpty()) message(warning);
    // The preview takes the place of both the dialog and the leave call; a warning has then been
    // shown only as a message.
    if (after.preview) {
        if (deps_.openPreview) deps_.openPreview(saleId);
        return;
    }
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("paymentSavedDialog"));
    auto* v = new QVBoxLayout(content);
    v->addWidget(pos_ui::text(QStringLiteral("Payment Saved"), TextStyle::titleLarge, 800, false, content));
    auto* text = pos_ui::text(paymentSavedText(autoPrint, printed), TextStyle::bodyMedium, 400, false, content);
    text->setObjectName(QStringLiteral("paymentSavedText"));
    v->addWidget(text);
    if (!warning.isEmpty()) {
        auto* note = pos_ui::label(warning, TextStyle::bodyMedium, 600, TextTone::error, content);
        note->setObjectName(QStringLiteral("paymentSavedWarning"));
        v->addWidget(note);
    }
    auto* ok = new AppButton(AppButton::Role::filled, QStringLiteral("paymentSavedOk"),
                             KeyboardActionScope::label(settings, QStringLiteral("OK"), QStringLiteral("Enter")),
                             nullptr, content);
    v->addWidget(ok, 0, Qt::AlignRight);
    // close is needed by the scope before the panel exists, so it holds a shared slot that is
    // filled once the panel is open. Until then, and after the panel is gone, it does nothing.
    auto guard = std::make_shared<QPointer<ModalPanel>>();
    auto close = [guard] {
        if (*guard) (*guard)->accept();
    };
    auto* scope = new KeyboardActionScope(content, deps_.settings, close, close);
    connect(ok, &QPushButton::clicked, content, close);
    ModalPanel* panel = pos_ui::openPanel(this, scope, QStringLiteral("paymentSavedPanel"), 420);
    *guard = panel;
    QPointer<PaymentScreen> self(this);
    // Leaving the page is tied to the panel finishing, not to the OK button, so closing through
    // the keyboard scope ends the same way.
    connect(panel, &ModalPanel::finished, this, [self](int) {
        if (!self) return;
        self->state_.confirming = false;
        self->refresh();
        if (self->deps_.leave) self->deps_.leave();
    });
}

}  // namespace qpos
