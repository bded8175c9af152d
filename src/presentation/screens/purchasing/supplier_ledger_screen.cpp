/*
 * Shows what is owed to suppliers and records payments to them. The screen mirrors the ledger view
 * model: rebuild() turns its summary, suppliers and payables into cards, and the search text goes
 * straight back to it. A card's button leads to openPaymentSheet() or showStatement(), and both
 * test the user's right again before they open anything. The payment sheet works on its own copy
 * of the supplier and the methods, gathers its fields in input() and has save() pass them to the
 * same view model. While saving_ is set, the sheet refuses a second save, a change of method and
 * the date picker.
 */
#include "presentation/screens/purchasing/supplier_ledger_screen.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/inventory/inventory_center_nav.h"
#include "repositories/purchasing_access.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "viewmodels/purchasing_rules.h"
#include "viewmodels/supplier_ledger_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/search_field.h"
#include "widgets/state_views.h"

namespace qpos {

namespace {
// Maximum width of the sheet's content; open() adds 48 for the panel around it, which makes 588.
constexpr int kSheetWidth = 540;
// Both bounds are inclusive and serve two places, the clamp in setPaymentDate() and the range of
// the calendar. Change them here so that the calendar can't offer a day that the clamp would then
// move.
const QDate kFirstDate(2020, 1, 1);
const QDate kLastDate(2100, 1, 1);
}  // namespace

// ---------------------------------------------------------------- payment sheet

SupplierPaymentSheet::SupplierPaymentSheet(SupplierLedgerViewModel* ledger, SupplierProfile supplier,
                                           QList<PaymentMethodConfig> methods, QString userName, QDate paymentDate,
                                           QWidget* parent)
    : QWidget(parent),
      ledger_(ledger),
      supplier_(std::move(supplier)),
      methods_(methods.isEmpty() ? PaymentMethodConfig::defaultMethods() : std::move(methods)),
      userName_(std::move(userName)),
      date_(paymentDate) {
    // methods_ is already settled here: the initialiser list swaps an empty list for the default
    // methods. That matters because method_ starts at 0 and methods_.at(0) is read while the
    // fields are built, so the list must hold at least one entry.
    setObjectName(QStringLiteral("supplierPaymentSheet"));
    setMaximumWidth(kSheetWidth);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(10);
    v->addWidget(headingLabel(QStringLiteral("Supplier Payment"), this));
    v->addWidget(mutedLabel(supplier_.name, this));
    v->addWidget(mutedLabel(
        QStringLiteral("Current Balance: ") + AppFormatters::currency(supplier_.currentPayableBalance), this));
    amount_ = numberField(QStringLiteral("paymentAmount"), {}, 200, this);
    amount_->setMaximumWidth(QWIDGETSIZE_MAX);
    v->addWidget(labelledField(QStringLiteral("Amount to Pay"), amount_, this));
    methodPicker_ = new QComboBox;
    methodPicker_->setObjectName(QStringLiteral("paymentMethodPicker"));
    // Entries go in list order, so a picker index is also an index into methods_. Sorting or
    // filtering only one of the two would save the payment under another method.
    for (const PaymentMethodConfig& m : methods_) methodPicker_->addItem(m.name);
    v->addWidget(labelledField(QStringLiteral("Payment Method"), methodPicker_, this));
    reference_ = numberField(QStringLiteral("paymentReference"), {}, 200, this, false);
    reference_->setMaximumWidth(QWIDGETSIZE_MAX);
    // labelledField() hands its caption label back through the last argument. selectMethod()
    // rewrites that label, so it has to be set before a method can be picked.
    v->addWidget(labelledField(referenceLabel(), reference_, this, &referenceCaption_));
    dateButton_ =
        new AppButton(AppButton::Role::outlined, QStringLiteral("paymentDateButton"), QString(), "calendar", this);
    v->addWidget(dateButton_, 0, Qt::AlignLeft);
    notes_ = notesField(QStringLiteral("Notes"), QStringLiteral("paymentNotesField"), 2, this);
    v->addWidget(notes_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    cancel_ = new AppButton(AppButton::Role::outlined, QStringLiteral("paymentCancelButton"), QStringLiteral("Cancel"),
                            nullptr, this);
    save_ = new AppButton(AppButton::Role::filled, QStringLiteral("paymentSaveButton"), QStringLiteral("Save"),
                          "content-save", this);
    row->addWidget(cancel_);
    row->addWidget(save_);
    v->addLayout(row);
    // The date button was made without text; this call writes its caption and also pulls the
    // initial date into the allowed range.
    setPaymentDate(date_);
    // activated fires for a choice made by the user, not for setCurrentIndex(), so the picker
    // update inside selectMethod() doesn't call back into it.
    connect(methodPicker_, &QComboBox::activated, this, &SupplierPaymentSheet::selectMethod);
    connect(dateButton_, &QPushButton::clicked, this, [this] { pickDate(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (auto* panel = ModalPanel::enclosing(this)) panel->reject();
    });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
}

// The sheet is created without a parent and handed to openSheet() together with the host, the
// panel's object name and its width.
ModalPanel* SupplierPaymentSheet::open(QWidget* host, SupplierLedgerViewModel* ledger, const SupplierProfile& supplier,
                                       const QList<PaymentMethodConfig>& methods, const QString& userName,
                                       QDate paymentDate) {
    return openSheet(host, new SupplierPaymentSheet(ledger, supplier, methods, userName, paymentDate),
                     QStringLiteral("supplierPaymentPanel"), kSheetWidth + 48);
}

// The caption follows the method at method_, so it is right only after method_ has been updated.
QString SupplierPaymentSheet::referenceLabel() const { return purchasing::referenceLabel(methods_.at(method_)); }

void SupplierPaymentSheet::selectMethod(int index) {
    // With three methods, 0 to 2 pass, while -1 (a picker without a selection) and 3 are ignored.
    // This check is what keeps methods_.at(method_) valid in referenceLabel() and input().
    if (index < 0 || index >= methods_.size() || saving_) return;
    method_ = index;
    // After a pick by the user the picker already stands on index; this brings it along when the
    // method is chosen from code.
    if (methodPicker_->currentIndex() != index) methodPicker_->setCurrentIndex(index);
    referenceCaption_->setText(referenceLabel());
}

void SupplierPaymentSheet::setPaymentDate(const QDate& date) {
    // An invalid date leaves the previous date and caption as they were.
    if (!date.isValid()) return;
    // Out-of-range dates are clamped, not refused: 2019-12-31 becomes 2020-01-01.
    date_ = qBound(kFirstDate, date, kLastDate);
    setGlyphText(dateButton_, QStringLiteral("Payment Date: ") + date_.toString(Qt::ISODate), "calendar");
}

// Returns null while a save runs; otherwise returns the opened panel without waiting for a pick,
// which arrives later through the two connections below.
ModalPanel* SupplierPaymentSheet::pickDate() {
    if (saving_) return nullptr;
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("paymentDateCalendar"));
    calendar->setDateRange(kFirstDate, kLastDate);
    calendar->setSelectedDate(date_);
    auto* panel = new ModalPanel(window(), calendar, ModalPanel::Placement::centredDialog);
    panel->setObjectName(QStringLiteral("paymentDatePicker"));
    panel->setContentWidth(340);
    // The picker's panel is created on the window, not on this sheet, so the sheet may be gone
    // before a day is picked. The guarded pointer turns null in that case and the pick just closes
    // the panel.
    QPointer<SupplierPaymentSheet> self(this);
    // activated covers Return and a double-click, clicked below covers a single mouse click.
    // Either one takes the date and closes the picker; the panel is the context object, so the
    // connections end with it.
    connect(calendar, &QCalendarWidget::activated, panel, [self, panel](const QDate& picked) {
        if (self) self->setPaymentDate(picked);
        panel->accept();
    });
    connect(calendar, &QCalendarWidget::clicked, panel, [self, panel](const QDate& picked) {
        if (self) self->setPaymentDate(picked);
        panel->accept();
    });
    panel->open();
    return panel;
}

// Takes a snapshot of the sheet without checking it. The amount goes through typedNumber(), the
// reference and notes are passed as typed, and the date becomes ISO text such as 2024-05-01.
SupplierPaymentInput SupplierPaymentSheet::input() const {
    const PaymentMethodConfig& m = methods_.at(method_);
    SupplierPaymentInput in;
    in.supplier = supplier_;
    in.amount = purchasing::typedNumber(amount_->text());
    in.paymentMethod = m.name;
    // Travels with the payment so that the receiver knows whether this method needs a reference,
    // without looking the method up again by name.
    in.requiresReference = m.requiresReferenceNumber;
    in.paymentReference = reference_->text();
    in.paymentDate = date_.toString(Qt::ISODate);
    in.notes = notes_->text();
    in.userName = userName_;
    return in;
}

// Locks the picker, the date and both buttons for the time of a save and swaps the caption and
// icon of Save. The amount, reference and notes fields stay enabled; typing there doesn't alter
// the running save, because save() has copied them beforehand.
void SupplierPaymentSheet::setSaving(bool saving) {
    saving_ = saving;
    // The list type is spelled out because the four pointers have different classes, from which no
    // common element type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{methodPicker_, dateButton_, cancel_, save_})
        w->setEnabled(!saving);
    setGlyphText(save_, saving ? QStringLiteral("Saving...") : QStringLiteral("Save"),
                 saving ? "timer-sand" : "content-save");
}

bool SupplierPaymentSheet::save() {
    // A second click or call during a save returns false and doesn't add the payment twice.
    if (saving_) return false;
    // Read before setSaving() can run, so the payment holds the values as they stood at the click.
    // The action below captures this local by reference and may therefore only run before save()
    // returns.
    const SupplierPaymentInput in = input();
    return saveFromSheet(
        this, [this](bool on) { setSaving(on); }, [&] { ledger_->addPayment(in); },
        QStringLiteral("Supplier payment saved."));
}

// ---------------------------------------------------------------- screen

SupplierLedgerScreen::SupplierLedgerScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("supplierLedgerScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new PurchasingPage(QStringLiteral("Supplier Ledger"), QStringLiteral("supplierLedger"), this);
    outer->addWidget(page_);
    // The cards and lists are parented to the widget that carries the content layout, not to the
    // screen itself.
    QWidget* body = page_->content()->parentWidget();
    nav_ = new InventoryCenterNav(InventoryCenterSection::suppliers, nullptr, deps_.openRoute, body);
    page_->content()->addWidget(nav_);
    // The order is fixed: rebuild() fills these cards by index, 0 for the supplier count up to 4
    // for the amount paid this month. The zeros stand until then.
    metrics_ = {new KpiCard(QStringLiteral("Suppliers"), QStringLiteral("0"), "account-multiple"),
                new KpiCard(QStringLiteral("Total Payables"), AppFormatters::currency(0), "cash-multiple"),
                new KpiCard(QStringLiteral("Overdue"), AppFormatters::currency(0), "alert-circle-outline"),
                new KpiCard(QStringLiteral("Due Today"), AppFormatters::currency(0), "calendar-today"),
                new KpiCard(QStringLiteral("Paid This Month"), AppFormatters::currency(0), "check-circle-outline")};
    page_->content()->addWidget(metricRow(metrics_, 150, body));
    search_ = new SearchField(QStringLiteral("Search supplier name, code, phone"), body);
    search_->setObjectName(QStringLiteral("supplierSearchField"));
    page_->content()->addWidget(search_);
    page_->content()->addWidget(headingLabel(QStringLiteral("Suppliers"), body));
    noSuppliers_ =
        new EmptyState(QStringLiteral("No supplier ledger yet"),
                       QStringLiteral("Receive an approved purchase order to create supplier payables automatically."),
                       "wallet", nullptr, body);
    noSuppliers_->setObjectName(QStringLiteral("supplierEmptyState"));
    suppliers_ = new RecordCardList(QStringLiteral("supplierList"), body);
    page_->content()->addWidget(noSuppliers_);
    page_->content()->addWidget(suppliers_);
    page_->content()->addWidget(headingLabel(QStringLiteral("Accounts Payable"), body));
    noPayables_ =
        new EmptyState(QStringLiteral("No outstanding payables"),
                       QStringLiteral("Supplier balances will appear here after receiving."), "receipt", nullptr, body);
    noPayables_->setObjectName(QStringLiteral("payableEmptyState"));
    payables_ = new RecordCardList(QStringLiteral("payableList"), body);
    page_->content()->addWidget(noPayables_);
    page_->content()->addWidget(payables_);
    page_->content()->addStretch(1);

    connect(search_, &QLineEdit::textChanged, deps_.ledger, &SupplierLedgerViewModel::setSearch);
    connect(suppliers_, &RecordCardList::buttonClicked, this, [this](int row, int id) {
        // The row comes from the cards of the last rebuild and counts as an index into the view
        // model's suppliers. It is checked against the current list, which may have become shorter
        // since.
        if (row < 0 || row >= deps_.ledger->suppliers().size()) return;
        // Copied by value, so the profile outlives a change of the view model's list while the
        // sheet or the statement is being opened.
        const SupplierProfile supplier = deps_.ledger->suppliers().at(row);
        if (id == payButton)
            openPaymentSheet(supplier);
        else
            showStatement(supplier);
    });
    // Restores the search kept by the view model. Since the signal is already connected, a
    // non-empty text is sent back to setSearch() once with the value it came from; an empty one
    // changes nothing and sends nothing.
    search_->setText(deps_.ledger->search());
    // Registered last because rebuild() uses the metric cards, lists and empty states created
    // above.
    page_->follow(deps_.ledger, [this] { rebuild(); });
}

// Replaces the cards of both lists in full instead of updating single ones. Suppliers must keep
// the view model's order, as the click handler finds a supplier by its card's row.
void SupplierLedgerScreen::rebuild() {
    const SupplierLedgerViewModel& vm = *deps_.ledger;
    const SupplierLedgerSummary& s = vm.summary();
    metrics_[0]->setValue(QString::number(s.suppliers));
    metrics_[1]->setValue(AppFormatters::currency(s.totalPayables));
    metrics_[2]->setValue(AppFormatters::currency(s.overdue));
    metrics_[3]->setValue(AppFormatters::currency(s.dueToday));
    metrics_[4]->setValue(AppFormatters::currency(s.paidThisMonth));
    const bool payRight = deps_.user.holds(purchasing_rights::kAddSupplierPayment);
    const bool statementRight = deps_.user.holds(purchasing_rights::kExportSupplierStatement);
    QList<RecordCard> cards;
    for (const SupplierProfile& p : vm.suppliers()) {
        RecordCard card;
        card.title = p.name;
        card.chip = SupplierStatus::label(p.status);
        card.lines = {p.supplierCode, QStringLiteral("Balance: ") + AppFormatters::currency(p.currentPayableBalance) +
                                          QStringLiteral(" | Terms: ") + p.creditTerms +
                                          QStringLiteral(" | Due days: ") + QString::number(p.defaultDueDays)};
        // The last value is whether the button is enabled. Pay uses the same mayPay() rule as
        // openPaymentSheet(), so the two agree on who can be paid.
        card.buttons = {CardButton{payButton, QStringLiteral("Pay"), "cash", purchasing::mayPay(p, payRight)},
                        CardButton{statementButton, QStringLiteral("Statement"), "file-document", statementRight}};
        cards << card;
    }
    suppliers_->setCards(std::move(cards));
    // Exactly one of the empty state and the list is visible; the payables below follow the same
    // pattern.
    noSuppliers_->setVisible(vm.suppliers().isEmpty());
    suppliers_->setVisible(!vm.suppliers().isEmpty());
    QList<RecordCard> payables;
    for (const SupplierPayable& p : vm.payables()) {
        RecordCard card;
        card.title = p.referenceNumber;
        card.chip = SupplierPayableStatus::label(p.status);
        card.lines = {p.supplierName + QStringLiteral(" | Due: ") + p.dueDate,
                      QStringLiteral("Original: ") + AppFormatters::currency(p.originalAmount) +
                          QStringLiteral(" | Paid: ") + AppFormatters::currency(p.paidAmount) +
                          QStringLiteral(" | Balance: ") + AppFormatters::currency(p.balance)};
        payables << card;
    }
    payables_->setCards(std::move(payables));
    noPayables_->setVisible(vm.payables().isEmpty());
    payables_->setVisible(!vm.payables().isEmpty());
}

ModalPanel* SupplierLedgerScreen::openPaymentSheet(const SupplierProfile& supplier) {
    // Repeated here because this method is public and can be reached without the button, and
    // because the balance or right may differ from what the card showed.
    if (!purchasing::mayPay(supplier, deps_.user.holds(purchasing_rights::kAddSupplierPayment))) return nullptr;
    // Without a callback the offer is built from an empty list. If the offered list is still empty
    // after that, the sheet falls back to its default methods.
    const QList<PaymentMethodConfig> methods =
        purchasing::offeredPaymentMethods(deps_.paymentMethods ? deps_.paymentMethods() : QList<PaymentMethodConfig>{});
    // The sheet starts on today's date by this clock, so a clock passed in the dependencies
    // decides which day is proposed.
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    return SupplierPaymentSheet::open(window(), deps_.ledger, supplier, methods, deps_.user.nameOrSystem(),
                                      clock.nowDateTime().date());
}

ModalPanel* SupplierLedgerScreen::showStatement(const SupplierProfile& supplier) {
    if (!deps_.user.holds(purchasing_rights::kExportSupplierStatement)) return nullptr;
    try {
        // The text is built from the supplier's id before the preview is called, so an exception
        // from it opens no window; it ends as an error message and a null result.
        return showTextPreview(window(), QStringLiteral("supplierStatement"), QStringLiteral("Supplier Statement"),
                               deps_.ledger->statementText(supplier.id), 620);
    } catch (const std::exception& e) {
        AppMessenger::showMessage(failureText(e), true);
        return nullptr;
    }
}

}  // namespace qpos
