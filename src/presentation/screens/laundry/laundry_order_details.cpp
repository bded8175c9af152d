/*
 * Two widgets for a single laundry order. The details sheet reads the order, its SMS log and the
 * customer's history once in its constructor and then only displays them. The payment dialog keeps
 * its state in a LaundrySettlePayment: each edit is written to that object, and refresh redraws
 * the figures from it. confirm asks the same object for the updated order, saves it through the
 * view model and closes the panel. While a save runs, saving_ blocks a second one.
 */
#include "presentation/screens/laundry/laundry_order_details.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/screens/laundry/laundry_order_parts.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "viewmodels/laundry_order_rules.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace lr = laundry_rules;

// ---- details ------------------------------------------------------------------------

LaundryOrderDetailsSheet::LaundryOrderDetailsSheet(LaundryViewModel& laundry, const LaundryOrder& order,
                                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("laundryOrderDetails"));
    // Declared outside the try so that a failed read leaves usable defaults: no logs, no visits
    // and no last order.
    QList<LaundrySmsLog> logs;
    int visits = 0;
    QString lastOrder;
    try {
        // The reads share one try, so if the SMS log fails, the history is not read either and
        // both parts show their empty state.
        logs = laundry.getSmsLogs(order.id);
        const LaundryCustomerHistory history = laundry.customerHistoryBesides(order);
        // Visits are counted only for an order linked to a customer id, whereas the last order
        // date is also looked up for an unlinked one, by name and phone.
        if (!order.customerId.trimmed().isEmpty())
            visits = history.visitCount(order.customerName, order.contactNumber, order.customerId);
        lastOrder = history.lastOrderDate(order.customerName, order.contactNumber, order.customerId);
    } catch (const std::exception&) {
        // The sheet still shows the order itself.
    }
    // The order type, address and schedule are kept inside the notes text. orderMeta reads them
    // out, and visibleNotes gives the part shown as notes.
    const auto meta = lr::orderMeta(order.notes);
    const QString notes = lr::visibleNotes(order.notes);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 0, 4, 4);
    v->setSpacing(6);
    v->addWidget(laundry_ui::title(order.orderNumber, this));
    // Records each line in lines_ as well as drawing it, so lines() matches what the sheet shows.
    // Lines added past this helper would be missing there.
    const auto line = [&](const QString& label, const QString& value) {
        lines_ << label + QStringLiteral(": ") + value;
        laundry_ui::addDetailLine(v, label, value);
    };
    line(QStringLiteral("Customer"), order.customerName);
    line(QStringLiteral("Phone"), order.contactNumber);
    // A count of 2 reads "2 laundry visits"; 0 and 1 both read "New customer", which is also what
    // a failed history read gives.
    line(QStringLiteral("Visits"),
         visits > 1 ? QStringLiteral("%1 laundry visits").arg(visits) : QStringLiteral("New customer"));
    if (!lastOrder.isEmpty()) line(QStringLiteral("Last Order"), lastOrder);
    line(QStringLiteral("Service"), order.serviceName);
    line(QStringLiteral("Quantity"),
         AppFormatters::quantity(order.quantity) + QLatin1Char(' ') + lr::quantityUnit(order.quantityType));
    if (!order.addOns.isEmpty()) {
        QStringList labels;
        for (const LaundryAddOn& a : order.addOns) labels << lr::addOnLabel(a);
        line(QStringLiteral("Add-ons"), labels.join(QStringLiteral(", ")));
    }
    line(QStringLiteral("Total"), AppFormatters::currency(order.total));
    line(QStringLiteral("Paid"), AppFormatters::currency(order.paidAmount));
    line(QStringLiteral("Balance"), AppFormatters::currency(order.balance));
    line(QStringLiteral("Status"), lr::stageLabel(lr::displayStatus(order.status)));
    // An order whose notes carry no order type counts as a drop-off.
    line(QStringLiteral("Order Type"),
         lr::orderTypeLabel(meta.value(QStringLiteral("order_type"), QStringLiteral("drop_off"))));
    const QString address = meta.value(QStringLiteral("address"));
    if (!address.trimmed().isEmpty()) line(QStringLiteral("Address"), address);
    const QString schedule = meta.value(QStringLiteral("schedule"));
    if (!schedule.trimmed().isEmpty()) {
        QDateTime at = parseTimestamp(schedule);
        if (!at.isValid()) at = Clock::system().nowDateTime();
        line(QStringLiteral("Pick-up / Delivery"), AppFormatters::dateTime(at));
    }
    if (!notes.isEmpty()) line(QStringLiteral("Notes"), notes);

    v->addSpacing(8);
    v->addWidget(laundry_ui::sectionLabel(QStringLiteral("SMS History"), this));
    if (logs.isEmpty()) {
        // The placeholder goes into smsRows_ too, so that list is never empty once the sheet is
        // built.
        smsRows_ << QStringLiteral("No SMS sent yet.");
        auto* none = new QLabel(smsRows_.first(), this);
        none->setObjectName(QStringLiteral("laundryDetailsNoSms"));
        setTextStyle(none, TextStyle::bodyMedium, 500, TextTone::muted);
        v->addWidget(none);
    }
    for (const LaundrySmsLog& log : logs) {
        const QString title = log.messageType + QStringLiteral(" • ") + log.status;
        const QString when = lr::shortDate(log.sentAt);
        smsRows_ << title + QStringLiteral("  ") + when;
        auto* row = new QHBoxLayout;
        // Only the exact status "sent" gets the message icon; every other status is drawn in the
        // error tone.
        const bool sent = log.status == QLatin1String("sent");
        auto* icon = new IconLabel(sent ? "message-text" : "alert-circle", 20, this);
        icon->setTone(sent ? TextTone::primary : TextTone::error);
        auto* texts = new QVBoxLayout;
        auto* t = new QLabel(title, this);
        setTextStyle(t, TextStyle::bodyMedium, 700);
        auto* s = new QLabel(when, this);
        setTextStyle(s, TextStyle::bodySmall, 500, TextTone::muted);
        texts->addWidget(t);
        texts->addWidget(s);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addLayout(texts, 1);
        v->addLayout(row);
    }
    v->addStretch(1);
}

// ---- settle payment ----------------------------------------------------------------------

LaundrySettlePaymentDialog::LaundrySettlePaymentDialog(const LaundryOrderScreenContext& context,
                                                       LaundrySettlePayment payment, QWidget* parent)
    : QWidget(parent), context_(context), payment_(std::move(payment)) {
    setObjectName(QStringLiteral("laundrySettlePayment"));
    // Taken from payment_, not from the constructor argument, which has already been moved from at
    // this point.
    const LaundryOrder& order = payment_.order();
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(laundry_ui::title(QStringLiteral("Payment • ") + order.orderNumber, this));
    auto* name = new QLabel(order.customerName, this);
    setTextStyle(name, TextStyle::bodyLarge, 800);
    v->addWidget(name);
    laundry_ui::addDetailLine(v, QStringLiteral("Total"), AppFormatters::currency(order.total));
    laundry_ui::addDetailLine(v, QStringLiteral("Already Paid"), AppFormatters::currency(order.paidAmount));
    laundry_ui::addDetailLine(v, QStringLiteral("Current Balance"), AppFormatters::currency(order.balance));
    // The method name serves both as the label and as the stored value, so currentData gives back
    // the name itself.
    QList<QPair<QString, QString>> methods;
    for (const QString& m : payment_.methods()) methods.append({m, m});
    method_ = laundry_ui::addChoice(v, QStringLiteral("Payment Method"), QStringLiteral("laundrySettleMethod"), methods,
                                    this);
    laundry_ui::selectValue(method_, payment_.method());
    AppTextFieldOptions a;
    a.name = QStringLiteral("laundrySettleAmountField");
    a.keyboard = KeyboardType::decimal;
    amount_ = new AppTextField(QStringLiteral("Paid Amount"), a, this);
    // The method and the amount are filled in before the signals are connected below, so the
    // starting values do not count as edits.
    amount_->setText(payment_.paidText());
    v->addWidget(amount_);
    AppTextFieldOptions r;
    r.name = QStringLiteral("laundrySettleReferenceField");
    reference_ = new AppTextField(QStringLiteral("Reference Number"), r, this);
    v->addWidget(reference_);
    AppTextFieldOptions cash;
    cash.name = QStringLiteral("laundrySettleCashField");
    cash.keyboard = KeyboardType::decimal;
    cash_ = new AppTextField(QStringLiteral("Cash Received"), cash, this);
    v->addWidget(cash_);
    // A wrapper around the "Change" line, so that its label and value are hidden together when the
    // method is not cash.
    changeRow_ = new QWidget(this);
    auto* changeLayout = new QVBoxLayout(changeRow_);
    changeLayout->setContentsMargins(0, 0, 0, 0);
    change_ = laundry_ui::addDetailLine(changeLayout, QStringLiteral("Change"), QString(),
                                        QStringLiteral("laundrySettleChange"));
    v->addWidget(changeRow_);
    newPaid_ =
        laundry_ui::addDetailLine(v, QStringLiteral("New Paid"), QString(), QStringLiteral("laundrySettleNewPaid"));
    newBalance_ = laundry_ui::addDetailLine(v, QStringLiteral("New Balance"), QString(),
                                            QStringLiteral("laundrySettleNewBalance"));
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new AppButton(AppButton::Role::text, QStringLiteral("laundrySettleCancel"), QStringLiteral("Cancel"),
                            nullptr, this);
    confirm_ = new AppButton(AppButton::Role::filled, QStringLiteral("laundrySettleConfirm"),
                             QStringLiteral("Confirm Payment"), "cash-check", this);
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    v->addLayout(actions);

    connect(method_, &QComboBox::currentIndexChanged, this, [this] {
        payment_.setMethod(method_->currentData().toString());
        refresh();
    });
    connect(amount_, &AppTextField::textChanged, this, [this](const QString& t) {
        payment_.setPaidText(t);
        refresh();
    });
    // No refresh here: the reference changes none of the figures shown.
    connect(reference_, &AppTextField::textChanged, this, [this](const QString& t) { payment_.setReferenceText(t); });
    connect(cash_, &AppTextField::textChanged, this, [this](const QString& t) {
        payment_.setCashText(t);
        refresh();
    });
    // Enter in the cash field confirms, as it does in the amount field; confirm itself turns away
    // a second call during a save.
    connect(cash_, &AppTextField::submitted, this, [this] { confirm(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (panel_) panel_->reject();
    });
    connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(amount_, &AppTextField::submitted, this, [this] { confirm(); });
    // The first run fills the lines created empty above and hides the fields the starting method
    // does not use.
    refresh();
}

// Redraws everything that depends on the payment state. It writes to labels, the placeholder and
// visibility but not to the text of a field, so it cannot set off the edit handlers that call it.
void LaundrySettlePaymentDialog::refresh() {
    const bool needsReference = payment_.needsReference();
    reference_->setVisible(needsReference);
    if (needsReference) {
        // The label follows the method; the typed reference stays.
        auto* label = reference_->findChild<QLabel*>(QStringLiteral("laundrySettleReferenceLabel"));
        // The label is found by object name, so renaming the reference field above means changing
        // this name as well.
        if (label) label->setText(payment_.referenceLabel());
    }
    const bool cash = payment_.takesCash();
    cash_->setVisible(cash);
    changeRow_->setVisible(cash);
    if (cash) {
        // While nothing is typed the field offers the amount paid now.
        cash_->lineEdit()->setPlaceholderText(AppFormatters::currency(payment_.payNow()));
        change_->setText(AppFormatters::currency(payment_.change()));
    }
    newPaid_->setText(AppFormatters::currency(payment_.newPaid()));
    newBalance_->setText(AppFormatters::currency(payment_.newBalance()));
    confirm_->setEnabled(!saving_);
    cancel_->setEnabled(!saving_);
    // Showing or hiding the reference and cash rows changes the needed height, so the enclosing
    // panel is laid out again; outside a panel this is skipped.
    if (auto* panel = ModalPanel::enclosing(this)) panel->relayout();
}

// Returns true only when the order was stored. Without a view model, or during a running save,
// nothing happens.
bool LaundrySettlePaymentDialog::confirm() {
    if (saving_ || !context_.laundry) return false;
    // The context's clock is preferred and the system clock is the fallback; the time is passed on
    // as ISO text.
    const auto answer = payment_.confirm((context_.clock ? *context_.clock : Clock::system()).now().toIso());
    if (answer.refusal) {
        AppMessenger::showMessage(*answer.refusal, true);
        return false;
    }
    // Neither a refusal nor an order means there is nothing to save, and no message is shown.
    if (!answer.order) return false;
    // Set before refresh so that both buttons are disabled while the order is being saved.
    saving_ = true;
    refresh();
    const QString id = answer.order->id;
    // The hook and the id are copied into locals because both are needed after the save, when the
    // dialog and its context may be gone.
    const auto setMoving = context_.hooks.setMoving;
    if (setMoving) setMoving(id, true);
    QPointer<LaundrySettlePaymentDialog> guard(this);
    bool saved = false;
    try {
        context_.laundry->saveOrder(*answer.order);
        saved = true;
    } catch (const std::exception&) {
        AppMessenger::showMessage(QString::fromLatin1(LaundrySettlePayment::kFailed), true);
    }
    // Runs after success and failure alike, so the order does not stay marked as busy. It also
    // comes before the panel is accepted: when the hook is LaundryOrderActions::setMoving, the
    // completing move that follows a full payment would be refused while the id is still marked.
    if (setMoving) setMoving(id, false);
    // From here on members are used, so a dialog destroyed meanwhile stops with the result it
    // already has.
    if (!guard) return saved;
    saving_ = false;
    if (saved) {
        AppMessenger::showMessage(QString::fromLatin1(LaundrySettlePayment::kSaved));
        // Accepting is what tells a listener on the panel's finished signal that the payment was
        // made. The buttons stay disabled on this path, since only a failure calls refresh to
        // enable them again.
        if (panel_) panel_->accept();
    } else {
        refresh();
    }
    return saved;
}

}  // namespace qpos
