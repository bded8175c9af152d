/*
 * Lets the cashier settle the current cart: choose a payment method, enter an amount, reference or
 * credit due date, and ask for the sale to be completed. The widgets are built once from a
 * CheckoutDialogState; afterwards input goes into state_ first, and refresh() then writes the
 * whole state back to the widgets. While it does so refreshing_ is set, so that its own writes are
 * not taken for the cashier's input. Changes in the view model arrive through the connection made
 * by follow(), which copies the cart and customer facts into state_ and refreshes. A finished
 * dialog can be used again through reopen() as long as the same chips, methods and print switch
 * would be built. The sale itself is not made here: the dialog only emits completeRequested or
 * payLaterRequested.
 */
#include "presentation/screens/pos/pos_checkout_dialog.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/customer.h"
#include "models/store_settings.h"
#include "presentation/screens/pos/cashier_components.h"
#include "presentation/screens/pos/pos_dialog_parts.h"
#include "utils/app_formatters.h"
#include "utils/app_theme.h"
#include "utils/clock.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_text_field.h"
#include "widgets/icons.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/surface.h"
#include "widgets/switch_button.h"
#include "widgets/text_style.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace {

// For an ordinary method the label decides: exactly "Card" gets the card picture, any other label
// the phone. The return after the switch serves a value outside the listed kinds.
const char* chipIcon(QuickPayChip::Kind kind, const QString& label) {
    switch (kind) {
    case QuickPayChip::Kind::exactCash: return "cash";
    case QuickPayChip::Kind::credit: return "account";
    case QuickPayChip::Kind::customAmount: return "pencil";
    case QuickPayChip::Kind::payLater: return "timer-sand";
    case QuickPayChip::Kind::method: return label == QLatin1String("Card") ? "credit-card" : "cellphone";
    }
    return "cash";
}

// A fixed caption that always fits on one line: without word wrap the
// dialog's layout reads its size once instead of measuring its text again
// for every width it tries, each time the dialog opens.
QLabel* oneLine(QLabel* label) {
    label->setWordWrap(false);
    return label;
}

}  // namespace

PosCheckoutDialog::PosCheckoutDialog(PosViewModel& pos, SettingsViewModel* settings, bool openBillsVisible,
                                     const Clock* clock, QWidget* parent)
    : QWidget(parent), pos_(pos), settings_(settings), clock_(clock) {
    setObjectName(QStringLiteral("posCheckoutDialog"));
    // The state comes before any widget because the chips, the method list and the print row are
    // built from it. Its shape is kept so that reopen can tell whether these widgets still fit.
    state_ = openState(pos, settings, openBillsVisible);
    shape_ = shapeOf(state_);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);

    auto* title = new QHBoxLayout;
    title->addWidget(oneLine(pos_ui::text(QStringLiteral("Checkout"), TextStyle::titleLarge, 800, false, this)), 1);
    close_ =
        new AppButton(AppButton::Role::icon, QStringLiteral("checkoutClose"), QStringLiteral("Close"), "close", this);
    connect(close_, &QAbstractButton::clicked, this, &PosCheckoutDialog::closeRequested);
    title->addWidget(close_);
    v->addLayout(title);

    // amountRow hands back its caption and value labels through the two pointers. The caption is
    // needed only here, while total_ is kept for refresh to write.
    QLabel* totalName = nullptr;
    v->addWidget(pos_ui::amountRow(QStringLiteral("Total"), totalName, total_, true, this));
    oneLine(totalName);
    total_->setObjectName(QStringLiteral("checkoutTotal"));

    auto* chipBox = new QWidget(this);
    auto* wrap = new WrapLayout(8, 8, chipBox);
    wrap->setContentsMargins(0, 0, 0, 0);
    // The label is each chip's key: tapChip finds the chip by it and refresh finds the button by
    // it, so the labels must differ from one another.
    for (const QuickPayChip& c : state_.chips()) {
        auto* b = new AppButton(AppButton::Role::outlined, QStringLiteral("checkoutChip_") + c.label, c.label,
                                chipIcon(c.kind, c.label), chipBox);
        // A checkable button flips its own mark on a click, before the clicked handler runs.
        // refresh then sets the mark to what the state says is selected.
        b->setCheckable(true);
        setChoiceButton(b);
        connect(b, &QPushButton::clicked, this, [this, label = c.label] { tapChip(label); });
        chips_.insert(c.label, b);
        wrap->addWidget(b);
    }
    v->addWidget(chipBox);

    v->addWidget(oneLine(pos_ui::text(QStringLiteral("Payment Method"), TextStyle::bodySmall, 600, true, this)));
    method_ = new QComboBox(this);
    method_->setObjectName(QStringLiteral("checkoutPaymentMethod"));
    method_->addItems(state_.methods);
    // activated comes from a choice made by the user, not from setCurrentIndex, so refresh can
    // move the selection without choosing a method again.
    connect(method_, &QComboBox::activated, this, [this](int index) {
        if (!refreshing_) selectMethod(method_->itemText(index));
    });
    v->addWidget(method_);

    AppTextFieldOptions ref;
    ref.name = QStringLiteral("checkoutReferenceField");
    reference_ = new AppTextField(QStringLiteral("Reference Number"), ref, this);
    connect(reference_, &AppTextField::textChanged, this, [this](const QString& text) {
        if (!refreshing_) setReference(text);
    });
    v->addWidget(reference_);

    // Everything a credit sale needs sits in this one box, so refresh shows or hides it with a
    // single call.
    dueBox_ = new QWidget(this);
    auto* dueV = new QVBoxLayout(dueBox_);
    dueV->setContentsMargins(0, 0, 0, 0);
    dueV->setSpacing(4);
    auto* dueRow = new QHBoxLayout;
    AppTextFieldOptions due;
    due.name = QStringLiteral("checkoutDueDateField");
    // The date cannot be typed. It comes from the calendar or from the state, which keeps its text
    // in one format.
    due.readOnly = true;
    due.prefixIcon = "calendar";
    dueDate_ = new AppTextField(QStringLiteral("Credit Due Date"), due, dueBox_);
    dueRow->addWidget(dueDate_, 1);
    duePick_ = new AppButton(AppButton::Role::icon, QStringLiteral("checkoutDueDatePick"),
                             QStringLiteral("Credit Due Date"), "calendar", dueBox_);
    connect(duePick_, &QAbstractButton::clicked, this, &PosCheckoutDialog::pickDueDate);
    dueRow->addWidget(duePick_, 0, Qt::AlignBottom);
    dueV->addLayout(dueRow);
    dueHelp_ = pos_ui::text({}, TextStyle::bodySmall, 500, true, dueBox_);
    dueHelp_->setObjectName(QStringLiteral("checkoutDueDateHelp"));
    dueV->addWidget(dueHelp_);
    // A credit sale needs its customer: picked here, without leaving the checkout.
    customerPicker_ = new CustomerSelector(true, dueBox_);
    customerPicker_->setObjectName(QStringLiteral("checkoutCustomerPicker"));
    // Only existing customers can be picked here; the button for creating one stays hidden.
    customerPicker_->createButton()->hide();
    customerPicker_->hide();
    // The due days go into the state before the view model is told, so a refresh set off by its
    // changed signal already finds them. hasCustomer is not set here: it follows from that signal
    // through syncFromViewModel, and only then does the picker hide.
    connect(customerPicker_, &CustomerSelector::customerChosen, this, [this](const std::optional<Customer>& c) {
        if (refreshing_ || state_.completing || !c) return;
        state_.customerChosen(c->defaultDueDays, today());
        pos_.selectCustomer(c);
    });
    dueV->addWidget(customerPicker_);
    v->addWidget(dueBox_);

    AppTextFieldOptions amount;
    amount.name = QStringLiteral("checkoutAmountField");
    amount.keyboard = KeyboardType::decimal;
    amount_ = new AppTextField(QStringLiteral("Amount Received"), amount, this);
    connect(amount_, &AppTextField::textChanged, this, [this](const QString& text) {
        if (!refreshing_) setAmountText(text);
    });
    v->addWidget(amount_);

    QLabel* methodName = nullptr;
    QLabel* changeName = nullptr;
    v->addWidget(pos_ui::amountRow(QStringLiteral("Payment Method"), methodName, summaryMethod_, false, this));
    v->addWidget(pos_ui::amountRow(QStringLiteral("Amount Received"), summaryAmountName_, summaryAmount_, false, this));
    changeRow_ = pos_ui::amountRow(QStringLiteral("Change"), changeName, change_, false, this);
    for (QLabel* name : {methodName, summaryAmountName_, changeName}) oneLine(name);
    change_->setObjectName(QStringLiteral("checkoutChange"));
    summaryAmount_->setObjectName(QStringLiteral("checkoutAmountSummary"));
    v->addWidget(changeRow_);

    // Without settings there is no print row and no switch, which is why refresh tests print_
    // before using it.
    if (state_.settingsPresent) {
        auto* row = new QHBoxLayout;
        row->addWidget(oneLine(pos_ui::text(QStringLiteral("Print Receipt"), TextStyle::bodyMedium, 600, false, this)),
                       1);
        print_ = new SwitchButton(this);
        print_->setObjectName(QStringLiteral("checkoutPrintReceipt"));
        print_->setChecked(state_.printReceipt);
        connect(print_, &SwitchButton::toggled, this, [this](bool on) {
            if (!refreshing_) state_.printReceipt = on;
        });
        row->addWidget(print_);
        v->addLayout(row);
    }

    complete_ = new AppButton(AppButton::Role::filled, QStringLiteral("checkoutComplete"),
                              QStringLiteral("Complete Sale"), "check", this);
    // The state is asked again at the click instead of relying on the button being disabled. The
    // argument tells the receiver how the request came: false from the button, true from
    // enterPressed.
    connect(complete_, &QPushButton::clicked, this, [this] {
        if (state_.canComplete()) emit completeRequested(false);
    });
    v->addWidget(complete_);

    // This must stay at the end: refresh writes to nearly every widget made above, and so does
    // each change signal once the dialog follows the view model.
    follow();
    refresh();
}

// Settings that are absent or not loaded yet are passed on as a null pointer, and without a
// selected customer the due days stay empty instead of becoming 0.
CheckoutDialogState PosCheckoutDialog::openState(const PosViewModel& pos, const SettingsViewModel* settings,
                                                 bool openBillsVisible) {
    // Read while the state is made (it keeps what it needs, not the settings).
    const StoreSettings* loaded = settings && settings->settings() ? &*settings->settings() : nullptr;
    const auto& customer = pos.selectedCustomer();
    CheckoutDialogState state = CheckoutDialogState::open(
        {.settings = loaded,
         .total = pos.total(),
         .hasLines = !pos.cart().isEmpty(),
         .hasCustomer = customer.has_value(),
         .customerDueDays = customer ? std::optional<int>(customer->defaultDueDays) : std::nullopt,
         .openBillsVisible = openBillsVisible});
    state.processing = pos.isProcessing();
    return state;
}

// Lists in order what the constructor builds from a state, for example "method:Card" or "print:1".
// Whether a chip is selected or enabled is left out, since refresh can change that on existing
// buttons. Anything new that the constructor builds from the state belongs in this list too, or
// reopen would keep widgets that no longer fit.
QStringList PosCheckoutDialog::shapeOf(const CheckoutDialogState& state) {
    QStringList shape;
    for (const QuickPayChip& c : state.chips())
        shape << QStringLiteral("chip:%1:%2").arg(static_cast<int>(c.kind)).arg(c.label);
    for (const QString& m : state.methods) shape << QStringLiteral("method:") + m;
    shape << QStringLiteral("print:%1").arg(state.settingsPresent ? 1 : 0);
    return shape;
}

void PosCheckoutDialog::follow() {
    // A second call while connected does nothing; two connections would refresh twice for each
    // change.
    if (following_) return;
    following_ = connect(&pos_, &PosViewModel::changed, this, [this] {
        syncFromViewModel();
        refresh();
    });
}

// Until follow runs again, changes in the view model do not reach state_. reopen makes up for what
// was missed by reading a whole new state.
void PosCheckoutDialog::stopFollowing() {
    disconnect(following_);
    following_ = {};
}

// Returns false, with the dialog and its state untouched, when the new state needs other chips,
// methods or print row; the caller then needs a new dialog.
bool PosCheckoutDialog::reopen(bool openBillsVisible) {
    CheckoutDialogState fresh = openState(pos_, settings_.data(), openBillsVisible);
    if (shapeOf(fresh) != shape_) return false;
    state_ = std::move(fresh);
    // The fields as a new dialog has them: empty, without an error; the
    // amount and the rest are filled by refresh from the new state.
    refreshing_ = true;
    reference_->setText(QString());
    dueDate_->setText(QString());
    for (AppTextField* field : {reference_, dueDate_, amount_}) {
        if (!field->errorText().isEmpty()) field->clearError();
        field->setEnabled(true);
    }
    // Validators from the last sale are dropped; refresh installs them again when the chosen
    // method calls for them.
    reference_->setValidator({});
    dueDate_->setValidator({});
    // What refresh leaves alone while the method is not credit.
    duePick_->setEnabled(true);
    dueHelp_->clear();
    customerPicker_->setEnabled(true);
    // The picker's customers are read again when a credit method needs them.
    if (customersShown_) customerPicker_->setCustomers({}, std::nullopt);
    customerPicker_->hide();
    customersShown_ = false;
    refreshing_ = false;
    follow();
    refresh();
    return true;
}

// A required reference takes the focus before the amount does. The visibility test also fails
// while the dialog itself is not on screen, so call this after showing it. Selecting the whole
// amount lets the first key typed replace it.
void PosCheckoutDialog::focusAmount() {
    if (state_.referenceRequired()) {
        focusReference();
        return;
    }
    QLineEdit* edit = amount_->lineEdit();
    if (!edit || !amount_->isEnabled() || !amount_->isVisible()) return;
    edit->setFocus(Qt::PopupFocusReason);
    edit->selectAll();
}

void PosCheckoutDialog::focusReference() {
    QLineEdit* edit = reference_->lineEdit();
    // isHidden is true only when the field itself was hidden, so unlike isVisible it lets the
    // focus be set before the dialog is shown.
    if (!edit || !reference_->isEnabled() || reference_->isHidden()) return;
    edit->setFocus(Qt::OtherFocusReason);
    edit->end(false);
}

QDate PosCheckoutDialog::today() const { return (clock_ ? *clock_ : Clock::system()).nowDateTime().date(); }

// Copies only what the view model owns. The method, amount, reference, due date and print choice
// stay as the cashier left them, and the caller has to refresh afterwards.
void PosCheckoutDialog::syncFromViewModel() {
    state_.total = pos_.total();
    state_.hasLines = !pos_.cart().isEmpty();
    const auto& customer = pos_.selectedCustomer();
    state_.hasCustomer = customer.has_value();
    state_.customerDueDays = customer ? std::optional<int>(customer->defaultDueDays) : std::nullopt;
    state_.processing = pos_.isProcessing();
}

// While completing is set, the editing methods return early and refresh disables the inputs.
// Emitting completeRequested does not set it, so whoever handles the sale must turn it on, and off
// again if the sale fails.
void PosCheckoutDialog::setCompleting(bool completing) {
    state_.completing = completing;
    refresh();
}

void PosCheckoutDialog::selectMethod(const QString& name, bool exact) {
    if (state_.completing) return;
    // The refresh has to come before the focus moves: it is what shows and enables the reference
    // field, and focusReference gives up on a hidden or disabled one.
    state_.selectMethod(name, exact, today());
    refresh();
    if (QLineEdit* edit = amount_->lineEdit()) edit->end(false);
    // A method that needs a reference takes the typing there (a chip keeps
    // no keys: what the cashier types next is the reference).
    if (state_.referenceRequired()) focusReference();
}

// The chips are worked out anew from the state, so a click is judged by what is enabled now. Pay
// later only emits its signal, custom amount selects its method without the exact amount, and the
// other kinds select theirs with it.
void PosCheckoutDialog::tapChip(const QString& label) {
    for (const QuickPayChip& c : state_.chips()) {
        if (c.label != label || !c.enabled) continue;
        switch (c.kind) {
        case QuickPayChip::Kind::payLater: emit payLaterRequested(); return;
        case QuickPayChip::Kind::customAmount: selectMethod(c.method, false); return;
        default: selectMethod(c.method, true); return;
        }
    }
    refresh();  // a disabled chip only drops its own check mark
}

void PosCheckoutDialog::setAmountText(const QString& text) {
    if (state_.completing) return;
    state_.setAmountText(text);
    refresh();
}

void PosCheckoutDialog::setReference(const QString& text) {
    if (state_.completing) return;
    state_.reference = text;
    refresh();
}

// An invalid date leaves the earlier one in place.
void PosCheckoutDialog::setDueDate(const QDate& date) {
    if (state_.completing || !date.isValid()) return;
    state_.dueDate = formatDateOnly(date);
    refresh();
}

void PosCheckoutDialog::pickDueDate() {
    if (state_.completing) return;
    // A due date is put in place before the calendar opens, so closing the calendar without a
    // choice still leaves one in the field.
    state_.ensureCreditDueDate(today());
    refresh();
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("checkoutDueDateCalendar"));
    const QDate now = today();
    calendar->setMinimumDate(now);
    calendar->setMaximumDate(now.addDays(3650));
    // The state keeps the date as text, so it is parsed back here; empty or unreadable text starts
    // the calendar 30 days from today.
    QDate initial = QDate::fromString(state_.dueDate.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!initial.isValid()) initial = now.addDays(30);
    calendar->setSelectedDate(initial);
    ModalPanel* panel = pos_ui::openPanel(this, calendar, QStringLiteral("checkoutDueDatePicker"), 340);
    // The panel is the connections' context, so they end with it, but the dialog may be gone
    // earlier: both pointers are tested before use. A mouse click arrives as clicked and the Enter
    // key as activated, and either one sets the date and closes the panel.
    QPointer<PosCheckoutDialog> self(this);
    QPointer<ModalPanel> guard(panel);
    connect(calendar, &QCalendarWidget::activated, panel, [self, guard](const QDate& date) {
        if (self) self->setDueDate(date);
        if (guard) guard->accept();
    });
    connect(calendar, &QCalendarWidget::clicked, panel, [self, guard](const QDate& date) {
        if (self) self->setDueDate(date);
        if (guard) guard->accept();
    });
}

// Clearing customersShown_ makes the next refresh that needs the picker read from the new source.
// An empty function keeps the picker hidden.
void PosCheckoutDialog::setCustomerSource(std::function<QList<Customer>()> customers) {
    customers_ = std::move(customers);
    customersShown_ = false;
    refresh();
}

// Returns whether the key was used: false means that the sale cannot be completed yet and nothing
// was emitted.
bool PosCheckoutDialog::enterPressed() {
    if (!state_.canComplete()) return false;
    emit completeRequested(true);
    return true;
}

void PosCheckoutDialog::refresh() {
    // This is a plain flag, not a counter: a refresh started from within this one would clear it
    // too early, and later writes would come back as input. Nothing called before the end, the
    // customer source included, may lead back here.
    refreshing_ = true;
    const bool editing = !state_.completing;
    const bool credit = state_.isCredit();
    close_->setEnabled(editing);
    total_->setText(AppFormatters::currency(state_.total));
    for (const QuickPayChip& c : state_.chips()) {
        QPushButton* b = chips_.value(c.label);
        if (!b) continue;
        b->setChecked(c.selected);
        b->setEnabled(c.enabled);
    }
    // A method missing from the list gives -1, and the box then keeps the entry it had.
    const int index = method_->findText(state_.method);
    if (index >= 0) method_->setCurrentIndex(index);
    method_->setEnabled(editing);

    reference_->setVisible(state_.referenceRequired());
    if (state_.referenceRequired()) {
        reference_->setEnabled(editing);
        // Each key typed comes back here through setReference. Setting equal text again would move
        // the cursor to the end while the cashier edits in the middle, so only a difference is
        // written; the due date and amount are treated alike.
        if (reference_->text() != state_.reference) reference_->setText(state_.reference);
        reference_->setValidator([](const QString& text) {
            return text.trimmed().isEmpty() ? QStringLiteral("Reference number is required") : QString();
        });
        // Runs after the text is written, so the message judges the current text and an empty
        // field shows its error at once.
        reference_->validate();
    }
    // The reference field's label is the method's own.
    if (auto* label = reference_->findChild<QLabel*>(QStringLiteral("checkoutReferenceLabel")))
        label->setText(state_.referenceLabel());

    dueBox_->setVisible(credit);
    if (credit) {
        if (dueDate_->text() != state_.dueDate) dueDate_->setText(state_.dueDate);
        duePick_->setEnabled(editing);
        dueHelp_->setText(state_.hasCustomer ? QStringLiteral("Required for Utang / Credit sale")
                                             : QStringLiteral("Select a customer before using Utang."));
        // The picker appears only while no customer is selected and a source is set. The list is
        // read at the first such refresh and not again on later ones, until reopen or
        // setCustomerSource clears customersShown_.
        const bool pick = !state_.hasCustomer && customers_;
        if (pick && !customersShown_) {
            customerPicker_->setCustomers(customers_(), std::nullopt);
            customersShown_ = true;
        }
        customerPicker_->setVisible(pick);
        customerPicker_->setEnabled(editing);
        dueDate_->setValidator([](const QString& text) {
            return text.trimmed().isEmpty() ? QStringLiteral("Due date is required") : QString();
        });
        dueDate_->validate();
    }

    amount_->setVisible(!credit);
    // Only cash lets the amount be typed; other methods that are not credit show it disabled.
    amount_->setEnabled(editing && state_.isCash());
    if (amount_->text() != state_.amountText) amount_->setText(state_.amountText);

    summaryMethod_->setText(state_.method);
    summaryAmountName_->setText(credit ? QStringLiteral("Amount Due") : QStringLiteral("Amount Received"));
    // On credit nothing is received yet, so a total of 500 reads "Amount Due" with 500, and the
    // change row below is hidden.
    summaryAmount_->setText(AppFormatters::currency(credit ? state_.total : state_.amountReceived()));
    changeRow_->setVisible(!credit);
    const bool covered = state_.changeCoversTotal();
    change_->setText(state_.changeText());
    setTextStyle(change_, covered ? TextStyle::titleMedium : TextStyle::bodyMedium, covered ? 800 : 500,
                 covered ? TextTone::accent : TextTone::error);
    if (print_) {
        print_->setChecked(state_.printReceipt);
        print_->setEnabled(editing);
    }
    // The button can be disabled while still reading "Complete Sale", when something required is
    // missing. "Completing..." appears only while the sale is being made.
    complete_->setEnabled(state_.canComplete());
    pos_ui::setButtonText(
        complete_,
        editing ? KeyboardActionScope::label(settings_.data(), QStringLiteral("Complete Sale"), QStringLiteral("Enter"))
                : QStringLiteral("Completing..."),
        editing ? "check" : "timer-sand");
    refreshing_ = false;
}

}  // namespace qpos
