/*
 * Shows the unpaid bills as cards that can be searched and filtered, and lets the cashier view,
 * print, pay or void each one through the functions in deps_. reload() replaces bills_ from the
 * store and then calls rebuild(), which recreates the cards from bills_, the search text and the
 * chosen status, so a filter change needs no new load. The pay and void dialogs only gather input
 * and set a shared confirmed flag before they accept. The store is written afterwards, in the
 * handler of the panel's finished signal, and the list is reloaded only if that write did not
 * throw.
 */
#include "presentation/screens/open_bills/open_bills_screen.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "models/store_settings.h"
#include "presentation/screens/pos/pos_dialog_parts.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/shown_text.h"
#include "viewmodels/checkout_dialog_rules.h"
#include "viewmodels/open_bills_rules.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/app_text_field.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/page_scaffold.h"
#include "widgets/state_views.h"
#include "widgets/status_pill.h"
#include "widgets/text_style.h"

namespace qpos {

namespace {

// The screen width from which the cards are laid out as a grid; anything narrower gets a single
// column of cards without a fixed height.
constexpr int kGridWidth = 820;

// Sees the function keys of the payment dialog before its fields do.
class OpenBillPayKeys : public QObject {
public:
    // The filter goes on root and on the descendants it has at this moment, so the object must be
    // created after the dialog's fields; widgets added later are not covered. As a child of root
    // it is destroyed together with it.
    OpenBillPayKeys(QWidget* root, std::function<bool(int key)> handle) : QObject(root), handle_(std::move(handle)) {
        root->installEventFilter(this);
        for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
    }

protected:
    // Returning true swallows the key before the focused field sees it, and false lets it go on as
    // usual. Keys other than F2, F3 and F9 never reach handle_.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_F2 && key != Qt::Key_F3 && key != Qt::Key_F9) return false;
        return handle_(key);
    }

private:
    std::function<bool(int)> handle_;
};

// Falls back to the current time when createdAt parses in neither ISO form, so the card has a time
// to show in either case.
QString timeLabel(const PosTransaction& bill) {
    QDateTime at = QDateTime::fromString(bill.createdAt, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(bill.createdAt, Qt::ISODate);
    if (!at.isValid()) at = QDateTime::currentDateTime();
    return AppFormatters::time(at);
}

}  // namespace

// The order matters here: the status entries are added before the signals are connected, so
// filling the box starts no rebuild, and reload() comes last because it ends in rebuild(), which
// uses search_, status_, count_ and grid_.
OpenBillsScreen::OpenBillsScreen(Dependencies deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("openBillsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageScaffold(QStringLiteral("Open Bills"), true, this);
    outer->addWidget(page);
    auto* refresh = new AppButton(AppButton::Role::icon, QStringLiteral("openBillsRefresh"), QStringLiteral("Refresh"),
                                  "refresh", page);
    page->appBar()->actions()->addWidget(refresh);
    connect(refresh, &QToolButton::clicked, this, &OpenBillsScreen::reload);

    auto* filters = new QWidget(page);
    auto* fl = new QBoxLayout(QBoxLayout::LeftToRight, filters);
    filters_ = fl;
    fl->setContentsMargins(16, 12, 16, 0);
    fl->setSpacing(10);
    search_ = new QLineEdit(filters);
    search_->setObjectName(QStringLiteral("openBillsSearch"));
    search_->setPlaceholderText(QStringLiteral("Search receipt, table, customer"));
    status_ = new QComboBox(filters);
    status_->setObjectName(QStringLiteral("openBillsStatus"));
    status_->addItems(open_bills::statusFilters());
    status_->setToolTip(QStringLiteral("Status"));
    count_ = statusPill(QStringLiteral("0 open"), StatusTone::primary, filters, PillSize::small);
    count_->setObjectName(QStringLiteral("openBillsCount"));
    fl->addWidget(search_, 3);
    fl->addWidget(status_, 2);
    fl->addWidget(count_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    page->body()->addWidget(filters);

    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("openBillsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent because setWidget() hands it to the scroll area. The filters sit
    // outside that area and stay in view while the cards scroll.
    list_ = new QWidget;
    grid_ = new QGridLayout(list_);
    grid_->setContentsMargins(16, 12, 16, 16);
    grid_->setSpacing(12);
    scroll->setWidget(list_);
    page->body()->addWidget(scroll, 1);

    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(status_, &QComboBox::currentTextChanged, this, [this] { rebuild(); });
    reload();
}

void OpenBillsScreen::message(const QString& text) const { pos_ui::showMessage(deps_.showMessage, text); }

// The load runs synchronously; refreshing_ turns away a call that arrives while loadBills is still
// at work, for instance from a second press of Refresh handled inside it.
void OpenBillsScreen::reload() {
    if (refreshing_) return;
    refreshing_ = true;
    try {
        bills_ = deps_.loadBills();
        loadError_.clear();
    } catch (const std::exception& e) {
        // The previous bills are dropped on failure, so the screen shows the error alone and not a
        // list that may no longer be true.
        bills_.clear();
        loadError_ = shownErrorText(e);
    }
    refreshing_ = false;
    rebuild();
}

void OpenBillsScreen::setSearch(const QString& text) { search_->setText(text); }

// Goes through the box so that its signal triggers the rebuild. A status that is not among the
// entries leaves the selection as it was.
void OpenBillsScreen::setStatusFilter(const QString& status) { status_->setCurrentText(status); }

// Filters afresh on each call and leaves bills_ whole, which the open count and the choice between
// the empty views depend on.
QList<PosTransaction> OpenBillsScreen::shownBills() const {
    return open_bills::filtered(bills_, search_->text(), status_->currentText());
}

// The 712 is the 680 of usable width plus the filter row's side margins of 16 each: at 712 the
// filters stand side by side, at 700 they stack. The cards are recreated only when the number of
// columns changes, not on every step of a resize.
void OpenBillsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Side by side from 680 wide, stacked below.
    filters_->setDirection(width() >= 712 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    const int columns = width() >= kGridWidth ? open_bills::gridColumns(width()) : 1;
    if (columns != columns_) rebuild();
}

void OpenBillsScreen::rebuild() {
    // takeAt() gives up ownership of the layout item, so it is deleted here, while the widget it
    // held is a separate object. deleteLater() puts off the widget's end until control is back in
    // the event loop, so a card is not destroyed in the middle of one of its own signals.
    while (QLayoutItem* item = grid_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // Counts all the loaded bills, not just those that pass the filters.
    count_->setText(QStringLiteral("%1 open").arg(bills_.size()));
    const bool gridMode = width() >= kGridWidth;
    columns_ = gridMode ? open_bills::gridColumns(width()) : 1;
    // Stretch factors outlive the cards, so the unused columns must be set back to 0. Going from
    // three columns to two, the third would otherwise go on claiming a share of the width.
    for (int c = 0; c < 3; ++c) grid_->setColumnStretch(c, c < columns_ ? 1 : 0);
    QWidget* empty = nullptr;
    const QList<PosTransaction> shown = shownBills();
    // The error is tested first because a failed load also leaves bills_ empty and would otherwise
    // read as "No open bills". Only when there are bills can an empty result be put down to the
    // filters.
    if (!loadError_.isEmpty())
        empty = new EmptyState(QStringLiteral("Could not load bills"), loadError_);
    else if (bills_.isEmpty())
        empty = new EmptyState(QStringLiteral("No open bills"), QStringLiteral("Pay Later orders will appear here."));
    else if (shown.isEmpty())
        empty = new EmptyState(QStringLiteral("No matching bills"),
                               QStringLiteral("Try another receipt, table, customer, or status."));
    if (empty) {
        empty->setObjectName(QStringLiteral("openBillsEmpty"));
        grid_->addWidget(empty, 0, 0, 1, columns_);
        grid_->setRowStretch(1, 1);
        return;
    }
    // Cards fill the grid row by row: with three columns, the card at index 4 lands in row 1,
    // column 1.
    int i = 0;
    for (const PosTransaction& bill : shown) {
        grid_->addWidget(card(bill, gridMode), i / columns_, i % columns_);
        ++i;
    }
    // Division rounded up gives the first row below the cards: 7 cards in 3 columns give 9 / 3 =
    // 3, after rows 0 to 2, and 6 cards give 8 / 3 = 2.
    grid_->setRowStretch((i + columns_ - 1) / columns_, 1);
}

// Builds one card with its four actions. The object names of the card and its buttons end in the
// bill's id, which tells them apart from those of the other cards.
QWidget* OpenBillsScreen::card(const PosTransaction& bill, bool gridMode) {
    const ColorTokens& t = currentTokens();
    auto* card = new AppCard(nullptr, list_);
    card->setObjectName(QStringLiteral("openBillCard_") + bill.id);
    // Equal heights keep the cards of a grid row level; the stretch added above the buttons then
    // pushes these to the bottom edge. In the single column the height follows the content.
    if (gridMode) card->setFixedHeight(214);
    QVBoxLayout* v = card->contentLayout();
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(pos_ui::text(bill.invoiceNumber, TextStyle::titleSmall, 800, false, card));
    titles->addWidget(
        pos_ui::text(open_bills::tableLabel(bill) + QStringLiteral(" • ") + open_bills::customerLabel(bill),
                     TextStyle::bodySmall, 500, true, card));
    header->addLayout(titles, 1);
    auto* amounts = new QVBoxLayout;
    auto* total =
        pos_ui::label(AppFormatters::currency(bill.grandTotal), TextStyle::titleSmall, 800, TextTone::primary, card);
    total->setAlignment(Qt::AlignRight);
    amounts->addWidget(total);
    auto* time = pos_ui::text(timeLabel(bill), TextStyle::bodySmall, 500, true, card);
    time->setAlignment(Qt::AlignRight);
    amounts->addWidget(time);
    header->addLayout(amounts);
    v->addLayout(header);
    v->addSpacing(gridMode ? 12 : 8);
    auto* chips = new QHBoxLayout;
    // The label is compared in lower case, so "Completed" and "completed" both turn the pill to
    // the success tone; any other kitchen status keeps the primary tone.
    const QString kitchen = open_bills::kitchenStatusLabel(bill);
    chips->addWidget(statusPill(open_bills::statusLabel(bill), StatusTone::error, card, PillSize::small));
    chips->addWidget(
        statusPill(kitchen, kitchen.toLower() == QLatin1String("completed") ? StatusTone::success : StatusTone::primary,
                   card, PillSize::small));
    chips->addWidget(statusPill(timeLabel(bill), StatusTone::primary, card, PillSize::small));
    chips->addStretch(1);
    v->addLayout(chips);
    if (gridMode)
        v->addStretch(1);
    else
        v->addSpacing(12);
    auto* actions = new QHBoxLayout;
    auto* view = new AppButton(AppButton::Role::icon, QStringLiteral("openBillView_") + bill.id,
                               QStringLiteral("View Bill"), "eye", card);
    auto* print = new AppButton(AppButton::Role::icon, QStringLiteral("openBillPrint_") + bill.id,
                                QStringLiteral("Print Bill"), "printer", card);
    auto* pay = new AppButton(AppButton::Role::filled, QStringLiteral("openBillPay_") + bill.id,
                              QStringLiteral("Pay Now"), "cash", card);
    pay->setMinimumHeight(42);
    auto* cancel = new AppButton(AppButton::Role::icon, QStringLiteral("openBillVoid_") + bill.id,
                                 QStringLiteral("Void"), "close", card);
    setTextTone(cancel, TextTone::error);
    actions->addWidget(view);
    actions->addWidget(print);
    actions->addWidget(pay, 1);
    actions->addWidget(cancel);
    v->addLayout(actions);
    // The handlers hold a copy of the bill, or of its id, because the next reload replaces bills_
    // and a reference into it would dangle.
    QPointer<OpenBillsScreen> self(this);
    connect(view, &QToolButton::clicked, this, [self, id = bill.id] {
        if (self && self->deps_.viewBill) self->deps_.viewBill(id);
    });
    connect(print, &QToolButton::clicked, this, [self, bill] {
        if (self) self->printBill(bill);
    });
    connect(pay, &QPushButton::clicked, this, [self, bill] {
        if (self) self->payBill(bill);
    });
    connect(cancel, &QToolButton::clicked, this, [self, bill] {
        if (self) self->voidBill(bill);
    });
    return card;
}

// Prints the bill without changing it; both the card and the payment dialog come here. Nothing is
// sent to the printer until the store settings have been loaded.
void OpenBillsScreen::printBill(const PosTransaction& bill) {
    if (!deps_.settings || !deps_.settings->settings()) {
        message(QStringLiteral("Printer is not configured. Please set up printer in Settings."));
        return;
    }
    // The function answers with the text of what went wrong, and an empty answer means there is
    // nothing to report. Where no print function was supplied, the fixed text takes the place of
    // its answer.
    const QString problem = deps_.printTemporaryBill
                                ? deps_.printTemporaryBill(bill)
                                : QStringLiteral("Unable to print receipt. Please check your printer and try again.");
    if (!problem.isEmpty()) message(problem);
}

// Opens the payment dialog and returns; the payment itself is made later, when the panel finishes.
// The right is asked for before anything is built, and only where deps_.can was supplied.
void OpenBillsScreen::payBill(const PosTransaction& bill) {
    if (deps_.can && !deps_.can(QString::fromLatin1(OpenBillRepository::kPayRight))) {
        message(kPermissionDenied);
        return;
    }
    const StoreSettings* settings =
        deps_.settings && deps_.settings->settings() ? &*deps_.settings->settings() : nullptr;
    // Shared because the dialog's handlers and the finished handler run after this function has
    // returned. The widgets write what the user enters into this state, and refreshDialog() shows
    // what follows from it.
    auto state = std::make_shared<open_bills::PayState>(open_bills::PayState::open(settings, bill));
    // Taken once as the dialog opens; each later choice of a method works from this same date,
    // even if the dialog stays open past midnight.
    const QDate today = (deps_.clock ? *deps_.clock : Clock::system()).nowDateTime().date();
    const QList<Customer> customers = deps_.customers ? deps_.customers() : QList<Customer>{};

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("openBillPayDialog"));
    auto* v = new QVBoxLayout(content);
    v->setSpacing(10);
    // The invoice number wraps as a whole: a word joiner after each of its
    // hyphens keeps "SI-MAIN-001-…" from breaking on a phone.
    QString unbroken = bill.invoiceNumber;
    unbroken.replace(QLatin1Char('-'), QStringLiteral("-\u2060"));
    auto* title =
        pos_ui::text(QStringLiteral("Payment Summary - ") + unbroken, TextStyle::titleMedium, 800, false, content);
    // Ignoring the width hint keeps a long title from forcing the dialog wider than the space it
    // has.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    v->addWidget(title);
    QLabel *name = nullptr, *value = nullptr;
    // Each call overwrites name and value with the labels of the row it adds, which suits rows
    // whose text stays fixed. The last row changes with the input, so it keeps its labels in
    // lastName and last.
    auto row = [&](const QString& label, const QString& text, bool emphasised = false) {
        v->addWidget(pos_ui::amountRow(label, name, value, emphasised, content));
        value->setText(text);
        return value;
    };
    row(QStringLiteral("Order"),
        open_bills::tableLabel(bill) + QStringLiteral(" | ") + open_bills::customerLabel(bill));
    row(QStringLiteral("Payment Status"), open_bills::statusLabel(bill));
    row(QStringLiteral("Kitchen Status"), open_bills::kitchenStatusLabel(bill));
    row(QStringLiteral("Total Due"), AppFormatters::currency(bill.grandTotal), true);
    auto* method = new QComboBox(content);
    method->setObjectName(QStringLiteral("openBillPayMethod"));
    method->addItems(state->methods);
    method->setCurrentText(state->method);
    v->addWidget(pos_ui::text(QStringLiteral("Payment Method"), TextStyle::bodySmall, 600, true, content));
    v->addWidget(method);
    auto* refName = pos_ui::text(state->referenceLabel(), TextStyle::bodySmall, 600, true, content);
    auto* reference = new AppTextField(QString(), {.name = QStringLiteral("openBillPayReferenceField")}, content);
    auto* refError = pos_ui::label(QStringLiteral("Reference number is required"), TextStyle::bodySmall, 500,
                                   TextTone::error, content);
    auto* amount = new AppTextField(QStringLiteral("Amount Received"),
                                    {.hint = QStringLiteral("F2 exact | F3 clear"),
                                     .keyboard = KeyboardType::decimal,
                                     .name = QStringLiteral("openBillPayAmountField")},
                                    content);
    amount->setText(state->amountText);
    auto* customer = new QComboBox(content);
    customer->setObjectName(QStringLiteral("openBillPayCustomer"));
    // The first entry carries an empty id and stands for no customer; each of the others carries
    // the customer's id as its data.
    customer->addItem(QStringLiteral("Select customer"), QString());
    for (const Customer& c : customers) customer->addItem(c.name, c.id);
    // The customer already in the state may be missing from the loaded list; it is then appended,
    // so the box can show it and not fall back to "Select customer". This happens before the box's
    // signal is connected, so the state is not written back.
    if (!state->customerId.isEmpty()) {
        const int at = customer->findData(state->customerId);
        if (at >= 0)
            customer->setCurrentIndex(at);
        else
            customer->addItem(state->customerName, state->customerId), customer->setCurrentIndex(customer->count() - 1);
    }
    auto* due = new AppTextField(QStringLiteral("Credit Due Date"),
                                 {.hint = QStringLiteral("YYYY-MM-DD"), .name = QStringLiteral("openBillPayDueField")},
                                 content);
    for (QWidget* w :
         {static_cast<QWidget*>(refName), static_cast<QWidget*>(reference), static_cast<QWidget*>(refError),
          static_cast<QWidget*>(amount), static_cast<QWidget*>(customer), static_cast<QWidget*>(due)})
        v->addWidget(w);
    QLabel* lastName = nullptr;
    QLabel* last = nullptr;
    v->addWidget(pos_ui::amountRow(QStringLiteral("Change"), lastName, last, true, content));
    last->setObjectName(QStringLiteral("openBillPayLastRow"));
    // On a narrow window the buttons stack from the bottom up: Cancel, added first, ends lowest
    // and Pay Now stands on top.
    const bool narrow = window() && window()->width() < 480;
    auto* buttons = new QBoxLayout(narrow ? QBoxLayout::BottomToTop : QBoxLayout::LeftToRight);
    auto* cancel = new AppButton(AppButton::Role::text, QStringLiteral("openBillPayCancel"),
                                 KeyboardActionScope::label(settings, QStringLiteral("Cancel"), QStringLiteral("Esc")),
                                 nullptr, content);
    auto* printButton = new AppButton(
        AppButton::Role::text, QStringLiteral("openBillPayPrint"),
        KeyboardActionScope::label(settings, QStringLiteral("Print Bill"), QStringLiteral("F9")), "printer", content);
    auto* payNow = new AppButton(
        AppButton::Role::filled, QStringLiteral("openBillPayNow"),
        KeyboardActionScope::label(settings, QStringLiteral("Pay Now"), QStringLiteral("Enter")), "cash", content);
    buttons->addWidget(cancel);
    buttons->addWidget(printButton);
    if (!narrow) buttons->addStretch(1);
    buttons->addWidget(payNow);
    v->addLayout(buttons);

    // Brings the whole dialog in line with the state: which fields are visible, the last row and
    // whether Pay Now can be pressed. Each input handler must update the state before calling it,
    // or the old values would be shown.
    auto refreshDialog = [=] {
        refName->setText(state->referenceLabel());
        for (QWidget* w : {static_cast<QWidget*>(refName), static_cast<QWidget*>(reference)})
            w->setVisible(state->referenceRequired());
        refError->setVisible(state->referenceRequired() && state->reference.trimmed().isEmpty());
        amount->setVisible(state->isCash());
        customer->setVisible(state->isCredit());
        due->setVisible(state->isCredit());
        // The comparison keeps the field from being rewritten when it already agrees. The state
        // holds the trimmed date, so a space typed at either end is removed from the field at
        // once.
        if (due->text() != state->dueDate) due->setText(state->dueDate);
        lastName->setText(state->lastRowName());
        last->setText(state->lastRowValue());
        payNow->setEnabled(state->payable());
    };
    // activated comes from the user's choice and not from setCurrentText(). It also fires when the
    // same method is picked again, which clears the reference too.
    connect(method, &QComboBox::activated, content, [=](int) {
        state->selectMethod(method->currentText(), today);
        reference->setText(QString());
        refreshDialog();
    });
    connect(reference, &AppTextField::textChanged, content, [=](const QString& t) {
        state->reference = t;
        refreshDialog();
    });
    // The state takes the filtered text, and the field is rewritten only when the filter altered
    // it, so ordinary typing is left undisturbed.
    connect(amount, &AppTextField::textChanged, content, [=](const QString& t) {
        const QString kept = filterAmountText(t);
        if (kept != t) amount->setText(kept);
        state->amountText = kept;
        refreshDialog();
    });
    // At index 0 both the id and the name become empty, so the prompt text "Select customer" is
    // never taken for a name.
    connect(customer, &QComboBox::currentIndexChanged, content, [=](int) {
        state->customerId = customer->currentData().toString();
        state->customerName = customer->currentIndex() > 0 ? customer->currentText() : QString();
        refreshDialog();
    });
    connect(due, &AppTextField::textChanged, content, [=](const QString& t) {
        state->dueDate = t.trimmed();
        refreshDialog();
    });
    // The first call sets up what the opening method needs, since the handlers above run only on
    // later changes.
    refreshDialog();

    // The lambdas below are needed to build the scope, and the scope to build the panel, so they
    // share a pointer that is filled in once the panel exists. The QPointer inside turns null when
    // the panel is destroyed.
    auto guard = std::make_shared<QPointer<ModalPanel>>();
    // Tells a confirmed payment from a cancelled one; the finished handler relies on this flag and
    // ignores the signal's own result code.
    auto confirmed = std::make_shared<bool>(false);
    auto close = [guard] {
        if (*guard) (*guard)->reject();
    };
    // Checks payable() again because the keyboard scope calls this directly, without passing
    // through the Pay Now button and its disabled state.
    auto confirm = [guard, state, confirmed] {
        if (!state->payable()) return;
        state->saving = true;
        *confirmed = true;
        if (*guard) (*guard)->accept();
    };
    auto* scope = new KeyboardActionScope(content, deps_.settings, confirm, close);
    QPointer<OpenBillsScreen> self(this);
    connect(cancel, &QPushButton::clicked, content, close);
    connect(payNow, &QPushButton::clicked, content, confirm);
    // Printing leaves the payment dialog open, so the bill can be handed over first and paid
    // afterwards.
    connect(printButton, &QPushButton::clicked, content, [self, bill] {
        if (self) self->printBill(bill);
    });
    // F2 exact amount, F3 clear, F9 the temporary bill: only with keyboard
    // shortcuts on; the amount keys act whatever method is chosen.
    auto* keys = new OpenBillPayKeys(scope, [=](int key) {
        // The settings are looked up at each key press, so switching the shortcuts on or off takes
        // effect while the dialog is open.
        const StoreSettings* now = self && self->deps_.settings && self->deps_.settings->settings()
                                       ? &*self->deps_.settings->settings()
                                       : nullptr;
        if (!now || !now->enableKeyboardShortcuts) return false;
        if (key == Qt::Key_F2) {
            // The state works out the exact amount first and the field then shows it. F3 needs
            // only the field, whose change handler passes the cleared text on to the state.
            state->exactAmount();
            amount->setText(state->amountText);
        } else if (key == Qt::Key_F3) {
            amount->setText(QString());
        } else if (key == Qt::Key_F9 && self) {
            self->printBill(bill);
        } else {
            return false;
        }
        return true;
    });
    // The pointer is not needed any further: the filter is owned by scope and works through its
    // event hooks.
    Q_UNUSED(keys);
    *guard = pos_ui::openPanel(this, scope, QStringLiteral("openBillPayPanel"), 460);
    // Runs for every way the panel can end, and goes on only after a confirmation. The state and
    // the bill are held by the handler itself, so nothing is read from the dialog's widgets here.
    connect(*guard, &ModalPanel::finished, this, [self, state, confirmed, bill](int) {
        if (!self || !*confirmed) return;
        const PaymentMethodConfig config = state->config();
        OpenBillRepository::BillPayment payment;
        payment.saleId = bill.id;
        payment.paymentMethod = state->method;
        payment.paymentMethodId = config.code;
        payment.paymentMethodName = config.name;
        payment.paymentType = config.type;
        payment.reference = state->reference.trimmed();
        payment.receivedAmount = state->received();
        payment.changeAmount = state->change();
        // The customer and due date go along only for a credit method. If the cashier picked a
        // customer under credit and then changed to cash, that choice stays out of the payment.
        if (state->isCredit()) {
            payment.customerId = state->customerId;
            payment.customerName = state->customerName;
            payment.dueDate = state->dueDate;
        }
        // If the store refuses, the reason is logged and shown, and the steps for a paid bill are
        // skipped. The panel has already finished, so another try starts from the card.
        try {
            self->deps_.pay(payment);
        } catch (const std::exception& e) {
            qCDebug(lcSales).noquote() << QStringLiteral("Open bill payment failed: ") + errorText(e);
            self->message(QStringLiteral("Unable to pay bill: ") + withoutExceptionPrefix(shownErrorText(e)));
            return;
        }
        // Reached only when the payment did not throw. The list is read again first, then the
        // optional hooks follow: changed for the rest of the program and openReceipt with the
        // bill's id.
        self->reload();
        if (self->deps_.changed) self->deps_.changed();
        self->message(bill.invoiceNumber + QStringLiteral(" paid and saved to sales."));
        if (self->deps_.openReceipt) self->deps_.openReceipt(bill.id);
    });
}

// Asks for a reason before the bill is voided. It follows the pattern of payBill(): confirm sets a
// flag and accepts the panel, and the store is called once the panel has finished.
void OpenBillsScreen::voidBill(const PosTransaction& bill) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("openBillVoidDialog"));
    auto* v = new QVBoxLayout(content);
    v->addWidget(pos_ui::text(QStringLiteral("Void ") + bill.invoiceNumber + QStringLiteral("?"),
                              TextStyle::titleMedium, 800, false, content));
    v->addWidget(
        pos_ui::text(QStringLiteral("This cancels the unpaid bill and restores product stock where applicable."),
                     TextStyle::bodyMedium, 400, false, content));
    auto* reason =
        new AppTextField(QStringLiteral("Reason"), {.name = QStringLiteral("openBillVoidReasonField")}, content);
    v->addWidget(reason);
    const StoreSettings* settings =
        deps_.settings && deps_.settings->settings() ? &*deps_.settings->settings() : nullptr;
    auto* row = new QHBoxLayout;
    auto* cancel = new AppButton(AppButton::Role::text, QStringLiteral("openBillVoidCancel"),
                                 KeyboardActionScope::label(settings, QStringLiteral("Cancel"), QStringLiteral("Esc")),
                                 nullptr, content);
    auto* confirmButton = new AppButton(
        AppButton::Role::danger, QStringLiteral("openBillVoidConfirm"),
        KeyboardActionScope::label(settings, QStringLiteral("Void Bill"), QStringLiteral("Enter")), nullptr, content);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(confirmButton);
    v->addLayout(row);
    // A reason made of spaces alone counts as empty and leaves the button disabled; confirm
    // repeats the test because the keyboard scope can call it without the button.
    auto refreshButton = [=] { confirmButton->setEnabled(!reason->text().trimmed().isEmpty()); };
    connect(reason, &AppTextField::textChanged, content, refreshButton);
    refreshButton();
    auto guard = std::make_shared<QPointer<ModalPanel>>();
    auto confirmed = std::make_shared<bool>(false);
    auto close = [guard] {
        if (*guard) (*guard)->reject();
    };
    auto confirm = [guard, confirmed, reason] {
        // A void is kept on record with why it was made.
        if (reason->text().trimmed().isEmpty()) return;
        *confirmed = true;
        if (*guard) (*guard)->accept();
    };
    auto* scope = new KeyboardActionScope(content, deps_.settings, confirm, close);
    connect(cancel, &QPushButton::clicked, content, close);
    connect(confirmButton, &QPushButton::clicked, content, confirm);
    *guard = pos_ui::openPanel(this, scope, QStringLiteral("openBillVoidPanel"), 420);
    QPointer<OpenBillsScreen> self(this);
    // The reason is read from the field only now, as the panel finishes; the QPointer guards
    // against a field that has been destroyed by then.
    connect(*guard, &ModalPanel::finished, this, [self, confirmed, bill, reason = QPointer<AppTextField>(reason)](int) {
        if (!self || !*confirmed) return;
        const QString why = reason ? reason->text().trimmed() : QString();
        try {
            self->deps_.voidBill(bill.id, why);
        } catch (const std::exception& e) {
            // Shown rather than lost: the bill stays open and the cashier sees why.
            self->message(QStringLiteral("Unable to void bill: ") + withoutExceptionPrefix(shownErrorText(e)));
            return;
        }
        // Only a void that went through gets here; reloading then fetches the open bills afresh,
        // and the message goes by the invoice number in the copied bill.
        if (self->deps_.changed) self->deps_.changed();
        self->reload();
        self->message(bill.invoiceNumber + QStringLiteral(" voided."));
    });
}

}  // namespace qpos
