/*
 * Builds the form for taking a payment against a customer's ledger balance, keeps its dependent
 * parts in step and hands the payment to the view model. Edits to the method, amount or reference
 * lead to refreshState(), which reads the form through input() and passes it to the customer_rules
 * functions; save() starts from the same input(), so the display and the recorded payment rest on
 * one reading. The summary is copied at construction, so the balance stays as it was when the
 * dialog opened. Closing goes through the enclosing ModalPanel, which is looked up at the moment
 * it is needed because the form is built before the panel.
 */
#include "presentation/screens/customers/record_payment_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "presentation/screens/customers/customer_profile_panel.h"
#include "presentation/screens/customers/customer_widgets.h"
#include "utils/app_formatters.h"
#include "utils/log_categories.h"
#include "viewmodels/customer_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

// The fields are created before the method list is filled, because selectMethod() ends in
// refreshState(), which touches the method, amount, reference and remaining widgets. The signals
// are connected after the filling, so adding items to the combo box does not call back into a
// half-built form.
RecordPaymentDialog::RecordPaymentDialog(CustomerViewModel* customers, const CustomerScreenHooks& hooks,
                                         const CustomerSummary& summary, QWidget* parent)
    : QWidget(parent), customers_(customers), hooks_(hooks), summary_(summary) {
    setObjectName(QStringLiteral("recordPaymentDialog"));
    const ColorTokens& t = currentTokens();
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 18, 20, 18);
    v->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Record Customer Payment"), this);
    setTextStyle(title, TextStyle::titleMedium, 800);
    v->addWidget(title);
    auto* name = new QLabel(summary_.customer.name, this);
    setTextStyle(name, TextStyle::bodyLarge, 800);
    v->addWidget(name);
    auto* balance =
        new QLabel(QStringLiteral("Current balance: ") + AppFormatters::currency(summary_.ledgerBalance), this);
    balance->setObjectName(QStringLiteral("recordPaymentBalance"));
    setTextStyle(balance, TextStyle::bodyMedium, 500, TextTone::muted);
    v->addWidget(balance);
    // Strictly above the threshold: a laundry balance equal to kOwingThreshold gives no note.
    if (summary_.laundryBalance > CustomerSummary::kOwingThreshold) {
        auto* laundry =
            new QLabel(QStringLiteral("Laundry balance of ") + AppFormatters::currency(summary_.laundryBalance) +
                           QStringLiteral(" is paid with the laundry orders."),
                       this);
        laundry->setObjectName(QStringLiteral("recordPaymentLaundryNote"));
        laundry->setWordWrap(true);
        setTextStyle(laundry, TextStyle::bodySmall, 500, TextTone::caution);
        v->addWidget(laundry);
    }

    auto* methodLabel = new QLabel(QStringLiteral("Payment Method"), this);
    setTextStyle(methodLabel, TextStyle::bodySmall, 600, TextTone::muted);
    v->addWidget(methodLabel);
    method_ = new QComboBox(this);
    method_->setObjectName(QStringLiteral("recordPaymentMethod"));
    methodLabel->setBuddy(method_);
    v->addWidget(method_);

    AppTextFieldOptions amountOptions;
    amountOptions.keyboard = KeyboardType::decimal;
    amountOptions.name = QStringLiteral("recordPaymentAmountField");
    amount_ = new AppTextField(QStringLiteral("Payment Amount"), amountOptions, this);
    // Starts from the ledger balance, so a full settlement needs no typing.
    amount_->setText(customer_rules::amountText(summary_.ledgerBalance));
    // The validator ignores its text argument and judges the whole input(). That call also
    // dereferences reference_, so this must not run before the reference field is created below.
    amount_->setValidator([this](const QString&) { return customer_rules::amountFieldError(input()); });
    v->addWidget(amount_);

    AppTextFieldOptions refOptions;
    refOptions.name = QStringLiteral("recordPaymentReferenceField");
    reference_ = new AppTextField(QStringLiteral("Reference Number"), refOptions, this);
    reference_->setValidator([this](const QString&) { return customer_rules::referenceFieldError(input()); });
    v->addWidget(reference_);

    AppTextFieldOptions notesOptions;
    notesOptions.name = QStringLiteral("recordPaymentNotesField");
    notes_ = new AppTextField(QStringLiteral("Notes"), notesOptions, this);
    v->addWidget(notes_);

    auto* remainingRow = new QHBoxLayout;
    auto* remainingLabel = new QLabel(QStringLiteral("Remaining balance"), this);
    setTextStyle(remainingLabel, TextStyle::bodyMedium, 500);
    remaining_ = new QLabel(this);
    remaining_->setObjectName(QStringLiteral("recordPaymentRemaining"));
    setTextStyle(remaining_, TextStyle::bodyLarge, 800);
    remainingRow->addWidget(remainingLabel, 1);
    remainingRow->addWidget(remaining_);
    v->addLayout(remainingRow);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new AppButton(AppButton::Role::outlined, QStringLiteral("recordPaymentCancel"), QStringLiteral("Cancel"),
                            nullptr, this);
    saveButton_ = new AppButton(AppButton::Role::filled, QStringLiteral("recordPaymentSave"),
                                QStringLiteral("Save Payment"), "content-save", this);
    actions->addWidget(cancel_);
    actions->addWidget(saveButton_);
    v->addLayout(actions);

    // Without a paymentMethods hook the rules receive std::nullopt. The list is read once here, so
    // methods changed in the store later do not reach a dialog that is already open.
    methods_ = customer_rules::offeredMethods(hooks_.paymentMethods ? hooks_.paymentMethods() : std::nullopt);
    for (const PaymentMethodConfig& m : methods_) method_->addItem(m.name);
    selectMethod(customer_rules::selectedMethod(methods_, selected_).name);

    connect(method_, &QComboBox::currentTextChanged, this, [this](const QString& name) { selectMethod(name); });
    connect(amount_, &AppTextField::textChanged, this, [this] { refreshState(); });
    connect(reference_, &AppTextField::textChanged, this, [this] { refreshState(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (auto* panel = ModalPanel::enclosing(this)) panel->reject();
    });
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    // Submitting the amount field takes the same path as the Save button; the saving_ check inside
    // save() covers both.
    connect(amount_, &AppTextField::submitted, this, [this] { save(); });
    refreshState();
}

QStringList RecordPaymentDialog::offeredMethodNames() const {
    QStringList out;
    for (const PaymentMethodConfig& m : methods_) out << m.name;
    return out;
}

// Stores the name of the method the rules return, not the raw argument. Setting the combo box
// emits currentTextChanged, which calls back here; by then the box already shows that name, so the
// inner call does not set it again and the recursion ends.
void RecordPaymentDialog::selectMethod(const QString& name) {
    selected_ = customer_rules::selectedMethod(methods_, name).name;
    if (method_->currentText() != selected_) method_->setCurrentText(selected_);
    refreshState();
}

customer_rules::PaymentInput RecordPaymentDialog::input() const {
    return {amount_->text(), reference_->text(), customer_rules::selectedMethod(methods_, selected_),
            summary_.ledgerBalance};
}

QString RecordPaymentDialog::remainingText() const { return remaining_->text(); }

// Brings everything that depends on the input up to date: the reference field, both validations
// and the remaining balance. It runs after each edit and each method change, so it must not change
// the fields' text itself.
void RecordPaymentDialog::refreshState() {
    const auto in = input();
    const bool needsReference = in.method.requiresReferenceNumber;
    reference_->setVisible(needsReference);
    if (needsReference) {
        const QString label = in.method.referenceLabel.trimmed();
        if (auto* l = reference_->findChild<QLabel*>(QStringLiteral("recordPaymentReferenceLabel")))
            l->setText(label.isEmpty() ? QStringLiteral("Reference Number") : label);
        reference_->validate();
    }
    // Checked on a method change too, since the amount rule receives the chosen method along with
    // the text.
    amount_->validate();
    remaining_->setText(AppFormatters::currency(customer_rules::remainingBalance(in)));
    // Showing or hiding the reference field changes the height the form needs. While the form has
    // no panel around it, as during construction without a parent, this is skipped.
    if (auto* panel = ModalPanel::enclosing(this)) panel->relayout();
}

// The flag stops save() when it is called directly, and the disabled widgets stop the user; both
// are needed because save() is public.
void RecordPaymentDialog::setSaving(bool saving) {
    saving_ = saving;
    for (QWidget* w :
         {static_cast<QWidget*>(method_), static_cast<QWidget*>(amount_), static_cast<QWidget*>(reference_),
          static_cast<QWidget*>(notes_), static_cast<QWidget*>(cancel_), static_cast<QWidget*>(saveButton_)})
        w->setEnabled(!saving);
    saveButton_->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("Save Payment"));
}

bool RecordPaymentDialog::save() {
    if (saving_) return false;
    const auto in = input();
    if (const auto refusal = customer_rules::paymentRefusal(in)) {
        AppMessenger::showMessage(*refusal, true);
        return false;
    }
    setSaving(true);
    // Recording the payment may lead to this dialog being destroyed before the call returns, so
    // members are touched afterwards only if this pointer is still set.
    QPointer<RecordPaymentDialog> self(this);
    try {
        // The parsed amount is dereferenced without a check, so paymentRefusal() above has to turn
        // back any text that parseAmount() cannot read.
        customers_->recordLedgerPayment({}, summary_.customer.id, notes_->text().trimmed(), in.method.name,
                                        in.reference.trimmed(), *customer_rules::parseAmount(in.amountText), {});
    } catch (const std::exception& e) {
        qCWarning(lcSales).noquote() << "Customer payment refused:" << e.what();
        if (self) setSaving(false);
        AppMessenger::showMessage(customer_rules::kPaymentFailed, true);
        return false;
    }
    // Saving stays switched on after a success, so a further save() during closing returns false
    // and does not record the payment twice.
    if (self) {
        if (auto* panel = ModalPanel::enclosing(this)) panel->accept();
    }
    AppMessenger::showMessage(customer_rules::kPaymentSaved);
    return true;
}

// The form is created without a parent and handed to the panel as its content. The panel gets the
// host's top-level window, not the host itself; a null host is accepted and gives a null window.
ModalPanel* openRecordPaymentDialog(QWidget* host, CustomerViewModel* customers, const CustomerScreenHooks& hooks,
                                    const CustomerSummary& summary) {
    auto* dialog = new RecordPaymentDialog(customers, hooks, summary);
    auto* panel = new ModalPanel(host ? host->window() : nullptr, dialog, ModalPanel::Placement::centredDialog);
    panel->setMaxContentWidth(460);
    panel->setContentWidth(460);
    panel->open();
    return panel;
}

}  // namespace qpos
