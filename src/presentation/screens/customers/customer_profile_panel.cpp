/*
 * Shows one customer's profile: a header with figures and buttons above tabs for the overview,
 * ledger, payments, purchases, statement and notes. A rebuild reads the summary, ledger entries,
 * sales and laundry orders from the view model into members, and the header and tabs are then made
 * from those members. It runs at construction and again whenever the view model reports a change
 * and is not loading. The header has to be filled before the tabs, because the ledger tab copies
 * the state of the collect button. Saving a statement uses the same members, so the PDF is made
 * from the data behind the tabs.
 */
#include "presentation/screens/customers/customer_profile_panel.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "presentation/screens/customers/customer_line_list.h"
#include "presentation/screens/customers/customer_widgets.h"
#include "services/documents/customer_statement_renderer.h"
#include "utils/app_formatters.h"
#include "utils/log_categories.h"
#include "viewmodels/customer_screen_rules.h"
#include "viewmodels/customer_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/smart_panel.h"
#include "widgets/state_views.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace {

QString money(double v) { return AppFormatters::currency(v); }

// Builds one header figure, a muted label over a bold value. The value label's object name is the
// box's name with "Value" added, so customerFigureBalance holds customerFigureBalanceValue. A
// flagged figure is drawn in the error colour.
QWidget* figure(const QString& label, const QString& value, bool flagged, const QString& name, QWidget* parent) {
    const ColorTokens& t = currentTokens();
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    box->setMinimumWidth(104);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 12, 0);
    v->setSpacing(0);
    auto* l = new QLabel(label, box);
    setTextStyle(l, TextStyle::bodySmall, 500, TextTone::muted);
    auto* val = new QLabel(value, box);
    val->setObjectName(name + QStringLiteral("Value"));
    setTextStyle(val, TextStyle::titleSmall, 800, flagged ? TextTone::error : TextTone::onSurface);
    v->addWidget(l);
    v->addWidget(val);
    return box;
}

QString dateOf(const QString& stored) { return customerDateLabel(readCustomerTime(stored)); }

QLabel* muted(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    setTextStyle(l, TextStyle::bodySmall, 400, TextTone::muted);
    return l;
}

EmptyState* emptyState(const QString& name, const QString& title, const QString& message, QWidget* parent) {
    auto* e = new EmptyState(title, message, "inbox", nullptr, parent);
    e->setObjectName(name);
    e->setMinimumHeight(220);
    return e;
}

// A tab's page and its column, 10 below the tab bar.
std::pair<QWidget*, QVBoxLayout*> tabPage(const QString& name, int spacing = 6, int bottom = 0) {
    // Made without a parent, so the caller must pass the page on to the tab widget or to a scroll
    // area, which then owns it.
    auto* w = new QWidget;
    w->setObjectName(name);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 10, 0, bottom);
    v->setSpacing(spacing);
    return {w, v};
}

}  // namespace

// Builds the parts that last as long as the panel: name, figure area, buttons and the empty tab
// widget. What depends on the customer's data is filled in by rebuild(), called at the end once
// those widgets exist.
CustomerProfilePanel::CustomerProfilePanel(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), summary_(deps_.summary) {
    setObjectName(QStringLiteral("customerProfilePanel"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(10);
    // The panel takes the width the sheet or dialog gives; its rows wrap or elide.
    v->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* head = new QHBoxLayout;
    head->addWidget(new CustomerAvatar(summary_.customer.name, 22, this));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("customerProfileName"));
    setTextStyle(name_, TextStyle::titleMedium, 800);
    subtitle_ = muted({}, this);
    names->addWidget(name_);
    names->addWidget(subtitle_);
    head->addLayout(names, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("customerProfileClose"));
    close->setToolTip(QStringLiteral("Close"));
    close->setFont(iconFont(20));
    close->setText(iconText("close"));
    close->setAutoRaise(true);
    // Asks the surrounding sheet or dialog to close, as the panel itself is just its content.
    connect(close, &QToolButton::clicked, this, [this] { SmartPanel::close(this); });
    head->addWidget(close, 0, Qt::AlignTop);
    v->addLayout(head);

    figures_ = new QWidget(this);
    new WrapLayout(8, 8, figures_);
    figures_->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(figures_);
    laundryNote_ = muted({}, this);
    laundryNote_->setObjectName(QStringLiteral("customerLaundryNote"));
    v->addWidget(laundryNote_);

    auto* buttons = new QHBoxLayout;
    collect_ = new AppButton(AppButton::Role::filled, QStringLiteral("customerCollectPaymentButton"),
                             QStringLiteral("Collect Payment"), "cash-multiple", this);
    edit_ = new AppButton(AppButton::Role::outlined, QStringLiteral("customerEditButton"), QStringLiteral("Edit"),
                          "pencil", this);
    connect(collect_, &QPushButton::clicked, this, &CustomerProfilePanel::collectPayment);
    connect(edit_, &QPushButton::clicked, this, [this] {
        // Asked again at the click, because the access may have changed since the header was last
        // filled, and the hook may not be set.
        if (!deps_.customers->access().mayManage || !deps_.hooks.openForm) return;
        // Both are copied first because closing may destroy the panel along with summary_ and
        // deps_. After the close only these local copies are used.
        const Customer customer = summary_.customer;
        const auto openForm = deps_.hooks.openForm;
        SmartPanel::close(this);
        openForm(customer);
    });
    buttons->addWidget(collect_);
    buttons->addWidget(edit_);
    buttons->addStretch(1);
    v->addLayout(buttons);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("customerProfileTabs"));
    tabs_->setUsesScrollButtons(true);
    tabs_->setDocumentMode(true);
    tabs_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    tabs_->setMinimumWidth(0);
    v->addWidget(tabs_, 1);

    connect(deps_.customers, &CustomerViewModel::changed, this, [this] {
        // A change reported while loading is passed over, so the profile keeps its present content
        // until a change arrives with loading finished.
        if (!deps_.customers->isLoading()) rebuild();
    });
    rebuild();
}

// Reads the data first and touches the widgets afterwards. A failed read is logged and leaves its
// lists empty, so the panel still opens with what could be read.
void CustomerProfilePanel::rebuild() {
    // If the view model no longer has this customer, the last known summary stays on show.
    if (auto fresh = deps_.customers->summaryFor(summary_.customer.id)) summary_ = *fresh;
    try {
        entries_ = deps_.customers->ledgerEntries(summary_.customer.id);
        // The flag lets the payments tab tell a failed read from a customer without payments; the
        // list is empty in both cases.
        entriesFailed_ = false;
    } catch (const std::exception& e) {
        entries_.clear();
        entriesFailed_ = true;
        qCWarning(lcDb).noquote() << "Customer ledger read failed:" << e.what();
    }
    try {
        sales_ = deps_.customers->salesOf(summary_.customer);
        laundry_ = deps_.customers->laundryOrdersOf(summary_.customer);
    } catch (const std::exception& e) {
        // The two reads share one try block, so if the laundry read fails the sales already read
        // are dropped too.
        sales_.clear();
        laundry_.clear();
        qCWarning(lcDb).noquote() << "Customer activity read failed:" << e.what();
    }
    // Must come before the tabs are built: buildLedger() takes the enabled state of its payment
    // button from collect_, which is set here.
    fillHeader();
    // Remembers the open tab so that a refresh does not throw the user back to the first one. With
    // no tabs yet the index is -1, which becomes 0.
    const int current = std::max(0, tabs_->currentIndex());
    while (tabs_->count() > 0) {
        QWidget* w = tabs_->widget(0);
        tabs_->removeTab(0);
        // Removing a tab does not delete its page. The deletion is deferred because a rebuild may
        // be started from within a page, for example by a payment recorded through the ledger
        // tab's button, whose click handler is then still running.
        w->deleteLater();
    }
    tabs_->addTab(scrolled(buildOverview()), QStringLiteral("Overview"));
    // The tabs are always added in the same order and number, even when a page is empty, which is
    // what keeps the remembered index pointing at the same tab.
    for (auto [page, label] : {std::pair{buildLedger(), "Ledger"}, std::pair{buildPayments(), "Payments"},
                               std::pair{buildPurchases(), "Purchases"}, std::pair{buildStatement(), "SOA"}}) {
        // Ignoring the page's own preferred width keeps a wide table or long row from pushing the
        // panel wider than its sheet.
        page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        page->setMinimumWidth(0);
        tabs_->addTab(page, QString::fromLatin1(label));
    }
    tabs_->addTab(scrolled(buildNotes()), QStringLiteral("Notes"));
    tabs_->setCurrentIndex(current);
    // A new payments stack starts on its first page, the table, whatever the width, so the choice
    // has to be made again after each rebuild.
    updatePaymentsForm();
}

// Refills the header from summary_ and the current access rights. The name, note and button
// widgets are reused, while the figures are made afresh.
void CustomerProfilePanel::fillHeader() {
    const Customer& c = summary_.customer;
    const CustomerAccess access = deps_.customers->access();
    name_->setText(c.name);
    subtitle_->setText(customer_rules::profileSubtitle(c));
    subtitle_->setVisible(!subtitle_->text().isEmpty());
    // Taking an item out of a layout leaves both the item and its widget to the caller, so each is
    // deleted here. Without this, the old figures would stay on the panel beside the new ones.
    while (QLayoutItem* item = figures_->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* wrap = figures_->layout();
    wrap->addWidget(figure(QStringLiteral("Current Balance"), money(summary_.outstandingBalance), summary_.owes(),
                           QStringLiteral("customerFigureBalance"), figures_));
    wrap->addWidget(figure(QStringLiteral("Credit Limit"), customer_rules::creditLimitLabel(c.creditLimit), false,
                           QStringLiteral("customerFigureLimit"), figures_));
    wrap->addWidget(figure(QStringLiteral("Available Credit"),
                           customer_rules::availableCreditLabel(c.creditLimit, summary_.outstandingBalance), false,
                           QStringLiteral("customerFigureAvailable"), figures_));
    // The fourth figure is the overdue amount when there is one worth showing, and the credit
    // status otherwise, so the header keeps four figures.
    if (summary_.overdueAmount > CustomerSummary::kOwingThreshold)
        wrap->addWidget(figure(QStringLiteral("Overdue"), money(summary_.overdueAmount), true,
                               QStringLiteral("customerFigureOverdue"), figures_));
    else
        wrap->addWidget(figure(QStringLiteral("Credit Status"), c.creditStatus, false,
                               QStringLiteral("customerFigureStatus"), figures_));
    const bool laundry = summary_.laundryBalance > CustomerSummary::kOwingThreshold;
    laundryNote_->setVisible(laundry);
    if (laundry)
        laundryNote_->setText(QStringLiteral("Includes ") + money(summary_.laundryBalance) +
                              QStringLiteral(" owed on laundry orders, paid with the orders. Credit balance: ") +
                              money(summary_.ledgerBalance) + QStringLiteral("."));
    // Looks at the ledger balance and not at the outstanding balance in the header, since laundry
    // orders are paid with the orders. A customer who owes 300 on laundry and 0 on the ledger sees
    // the note above, but cannot start a collection here.
    collect_->setEnabled(access.mayCollect && summary_.ledgerBalance > CustomerSummary::kOwingThreshold);
    edit_->setVisible(access.mayManage);
}

// Wraps a page that may be taller than the panel. The area takes ownership of the content, and
// with horizontal scrolling off the content is fitted to the width.
QWidget* CustomerProfilePanel::scrolled(QWidget* content) {
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    area->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    return area;
}

// Builds the overview from summary_ alone, with figure tiles first, then the contact and credit
// cards.
QWidget* CustomerProfilePanel::buildOverview() {
    const Customer& c = summary_.customer;
    auto [w, v] = tabPage(QStringLiteral("customerOverviewTab"), 10, 10);
    auto* tilesBox = new QWidget(w);
    auto* tiles = new WrapLayout(10, 10, tilesBox);
    tiles->setContentsMargins(0, 0, 0, 0);
    using E = customer_directory::OverviewTile::Emphasis;
    tiles->addWidget(new CustomerFigureTile(
        {QStringLiteral("Total Purchases"), money(summary_.totalPurchases), "cash", E::none}, tilesBox));
    // Stands out only when the summary says the customer owes.
    tiles->addWidget(new CustomerFigureTile({QStringLiteral("Outstanding"), money(summary_.outstandingBalance),
                                             "cash-multiple", summary_.owes() ? E::danger : E::none},
                                            tilesBox));
    tiles->addWidget(new CustomerFigureTile(
        {QStringLiteral("Activities"), QString::number(summary_.activityCount), "format-list-bulleted", E::none},
        tilesBox));
    v->addWidget(tilesBox);
    auto* contact = new CustomerInfoCard(QStringLiteral("Contact Information"), w);
    contact->addRow(QStringLiteral("Phone"), c.mobileNumber);
    contact->addRow(QStringLiteral("Email"), c.email);
    contact->addRow(QStringLiteral("Address"), c.address);
    contact->addRow(QStringLiteral("TIN"), c.tin);
    contact->addRow(QStringLiteral("Business"), c.businessName);
    v->addWidget(contact);
    auto* credit = new CustomerInfoCard(QStringLiteral("Credit Limit"), w);
    credit->addRow(QStringLiteral("Credit Enabled"), c.creditEnabled ? QStringLiteral("Yes") : QStringLiteral("No"));
    credit->addRow(QStringLiteral("Status"), c.creditStatus);
    credit->addRow(QStringLiteral("Credit Limit"), customer_rules::creditLimitLabel(c.creditLimit));
    // A limit of zero or less means there is no limit, so it reads "Unlimited"; with a limit of
    // 5000 the customer's own availableCredit is shown.
    credit->addRow(QStringLiteral("Available Credit"),
                   c.creditLimit > 0 ? money(c.availableCredit) : QStringLiteral("Unlimited"));
    credit->addRow(QStringLiteral("Total Utang"), money(c.currentBalance));
    credit->addRow(QStringLiteral("Laundry Balance"), summary_.laundryBalance > CustomerSummary::kOwingThreshold
                                                          ? money(summary_.laundryBalance)
                                                          : QString());
    credit->addRow(QStringLiteral("Overdue Amount"), money(summary_.overdueAmount));
    // A dash stands in when there is no next due date.
    credit->addRow(QStringLiteral("Next Due"),
                   summary_.nextDueDate ? customerDateLabel(summary_.nextDueDate) : QStringLiteral("-"));
    v->addWidget(credit);
    v->addStretch(1);
    return w;
}

// Lists the credit sales first and the laundry orders after them, each in the order they were
// read; the two groups are not merged by date. Sales that were not on credit are left out and
// appear under purchases.
QWidget* CustomerProfilePanel::buildLedger() {
    const ColorTokens& t = currentTokens();
    auto [w, v] = tabPage(QStringLiteral("customerLedgerTab"));
    QList<CustomerLine> lines;
    for (const CustomerSaleLine& s : sales_) {
        if (!s.isCreditSale()) continue;
        // A negative amount due counts as zero, so no negative debt can appear.
        const double owed = std::max(0.0, s.amountDue);
        // A sale is open while more than the threshold is owed and it is neither voided nor
        // refunded. The status is compared without regard to case or outer spaces, so " Voided "
        // also closes it.
        const bool open = owed > CustomerSummary::kOwingThreshold &&
                          s.status.trimmed().toLower() != QStringLiteral("voided") &&
                          s.status.trimmed().toLower() != QStringLiteral("refunded");
        // The values follow the field order of CustomerLine. An empty colour is an invalid QColor,
        // for which the delegate uses its theme colour.
        lines.append({"wallet",
                      customer_ui::warning(t),
                      s.invoiceNumber + QStringLiteral(" - POS Credit"),
                      dateOf(s.createdAt) + QStringLiteral(" | Due ") +
                          (s.dueDate.trimmed().isEmpty() ? QStringLiteral("not set") : s.dueDate.trimmed()),
                      open ? money(owed) : QStringLiteral("Paid"),
                      open ? QColor() : customer_ui::success(t),
                      QStringLiteral("Total ") + money(s.grandTotal),
                      {}});
    }
    for (const CustomerLaundryLine& o : laundry_) {
        const bool open = o.balance > CustomerSummary::kOwingThreshold;
        // Here the order's total is the main value and the balance goes beneath it, the reverse of
        // a credit sale. An order of 500 with 200 paid and a balance of 300 shows 500 over
        // "Balance" 300, with the clock icon.
        lines.append({open ? "clock" : "check-circle",
                      open ? customer_ui::warning(t) : customer_ui::success(t),
                      o.orderNumber + QStringLiteral(" - ") + o.serviceName,
                      dateOf(o.createdAt) + QStringLiteral(" | Paid ") + money(o.paidAmount),
                      money(o.total),
                      {},
                      open ? QStringLiteral("Balance ") + money(o.balance) : QStringLiteral("Paid"),
                      open ? customer_ui::warning(t) : customer_ui::success(t)});
    }
    if (lines.isEmpty()) {
        v->addWidget(emptyState(QStringLiteral("customerLedgerEmpty"), QStringLiteral("No ledger records"),
                                QStringLiteral("Outstanding POS credit and laundry account records will appear here."),
                                w));
        v->addStretch(1);
        return w;
    }
    auto* top = new QHBoxLayout;
    auto* outstanding = new QLabel(QStringLiteral("Outstanding <b>%1</b>").arg(money(summary_.outstandingBalance)), w);
    outstanding->setObjectName(QStringLiteral("customerLedgerOutstanding"));
    setTextStyle(outstanding, TextStyle::bodyLarge, 500);
    v->addWidget(outstanding);
    auto* record = new AppButton(AppButton::Role::outlined, QStringLiteral("customerRecordPaymentButton"),
                                 QStringLiteral("Record Payment"), "cash-multiple", w);
    // Follows the header's button, so both offer a collection under the same condition. The next
    // rebuild makes a new button with the new state.
    record->setEnabled(collect_->isEnabled());
    connect(record, &QPushButton::clicked, this, &CustomerProfilePanel::collectPayment);
    top->addWidget(record);
    top->addStretch(1);
    v->addLayout(top);
    auto* list = new CustomerLineList(w);
    list->setObjectName(QStringLiteral("customerLedgerList"));
    list->setLines(lines);
    v->addWidget(list, 1);
    return w;
}

// Shows the ledger entries that are credits. The rows are built twice, as a table for wide panels
// and as cards for narrow ones, and updatePaymentsForm() picks the one to show.
QWidget* CustomerProfilePanel::buildPayments() {
    const ColorTokens& t = currentTokens();
    auto [w, v] = tabPage(QStringLiteral("customerPaymentsTab"));
    QList<CustomerLedgerEntry> collections;
    for (const CustomerLedgerEntry& e : entries_)
        if (e.isCredit()) collections.append(e);
    if (entriesFailed_ || collections.isEmpty()) {
        // The failure is tested first, because a failed read also leaves no entries and would
        // otherwise be reported as "no payments".
        v->addWidget(entriesFailed_
                         ? emptyState(QStringLiteral("customerPaymentsFailed"), QStringLiteral("Payments unavailable"),
                                      QStringLiteral("Close this profile and try opening it again."), w)
                         : emptyState(QStringLiteral("customerPaymentsEmpty"), QStringLiteral("No collection payments"),
                                      QStringLiteral("Recorded partial and full payments will appear here."), w));
        v->addStretch(1);
        return w;
    }
    auto* stack = new QStackedWidget(w);
    paymentsStack_ = stack;
    auto* table = new QTableWidget(int(collections.size()), 5, stack);
    table->setObjectName(QStringLiteral("customerPaymentsTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Reference"), QStringLiteral("Method"),
                                      QStringLiteral("Payment"), QStringLiteral("Balance")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    // The five columns share the width evenly.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    QList<CustomerLine> cards;
    for (int i = 0; i < collections.size(); ++i) {
        const CustomerLedgerEntry& e = collections.at(i);
        const QString ref = e.referenceNumber.trimmed();
        const QString method = e.paymentMethod.trimmed();
        // Fills one cell of the current row; the table takes ownership of the item. Amounts are
        // aligned right so that they can be compared down the column.
        const auto cell = [&](int col, const QString& text, bool right) {
            auto* item = new QTableWidgetItem(text);
            if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(i, col, item);
        };
        cell(0, dateOf(e.createdAt), false);
        cell(1, ref.isEmpty() ? QStringLiteral("-") : ref, false);
        cell(2, method.isEmpty() ? QStringLiteral("Payment") : method, false);
        cell(3, money(e.amount), true);
        cell(4, money(e.balanceAfter), true);
        // The same entry as a card. With a blank method and the reference "A12", the table shows
        // "A12" and "Payment", while the card is titled "Customer payment" and has "Ref A12" after
        // the date. Without a reference the card leaves that part out, where the table has a dash.
        cards.append({"cash-multiple",
                      customer_ui::success(t),
                      method.isEmpty() ? QStringLiteral("Customer payment") : method,
                      dateOf(e.createdAt) + (ref.isEmpty() ? QString() : QStringLiteral(" | Ref ") + ref),
                      money(e.amount),
                      customer_ui::success(t),
                      QStringLiteral("Bal ") + money(e.balanceAfter),
                      {}});
    }
    auto* list = new CustomerLineList(stack);
    list->setObjectName(QStringLiteral("customerPaymentsCards"));
    list->setLines(cards);
    // The order is relied on elsewhere: paymentsAsTable() and updatePaymentsForm() take index 0 as
    // the table and index 1 as the cards.
    stack->addWidget(table);
    stack->addWidget(list);
    v->addWidget(stack, 1);
    return w;
}

// False also when there is no stack to ask.
bool CustomerProfilePanel::paymentsAsTable() const { return paymentsStack_ && paymentsStack_->currentIndex() == 0; }

// Decides by the width of the whole panel, not of the tab page. Both forms already exist, so a
// resize merely switches between them.
void CustomerProfilePanel::updatePaymentsForm() {
    if (paymentsStack_) paymentsStack_->setCurrentIndex(width() >= kPaymentsTableWidth ? 0 : 1);
}

void CustomerProfilePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updatePaymentsForm();
}

// Lists each sale that was read, however it was paid, so a credit sale appears here with its full
// total as well as in the ledger tab.
QWidget* CustomerProfilePanel::buildPurchases() {
    auto [w, v] = tabPage(QStringLiteral("customerPurchasesTab"));
    QList<CustomerLine> lines;
    for (const CustomerSaleLine& s : sales_)
        lines.append({"receipt",
                      {},
                      s.invoiceNumber,
                      dateOf(s.createdAt) + QStringLiteral(" | ") + s.paymentMethod,
                      money(s.grandTotal),
                      {},
                      {},
                      {}});
    if (lines.isEmpty()) {
        v->addWidget(emptyState(QStringLiteral("customerPurchasesEmpty"), QStringLiteral("No transactions"),
                                QStringLiteral("Customer-linked POS transactions will appear here."), w));
        v->addStretch(1);
        return w;
    }
    auto* list = new CustomerLineList(w);
    list->setObjectName(QStringLiteral("customerPurchasesList"));
    list->setLines(lines);
    v->addWidget(list, 1);
    return w;
}

// Shows the account as the PDF will have it: totals on top, then the ledger entries in the order
// they were read.
QWidget* CustomerProfilePanel::buildStatement() {
    const ColorTokens& t = currentTokens();
    const Customer& c = summary_.customer;
    auto [w, v] = tabPage(QStringLiteral("customerStatementTab"), 8);
    auto* top = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Statement of Account"), w);
    setTextStyle(title, TextStyle::titleSmall, 800);
    titles->addWidget(title);
    auto* who = new QLabel(c.name, w);
    setTextStyle(who, TextStyle::bodyMedium, 600);
    titles->addWidget(who);
    if (!c.address.trimmed().isEmpty()) titles->addWidget(muted(c.address.trimmed(), w));
    top->addLayout(titles, 1);
    auto* pdf = new AppButton(AppButton::Role::outlined, QStringLiteral("customerStatementPdfButton"),
                              QStringLiteral("Save PDF"), "file-pdf", w);
    // The click handler calls this hook without testing it, which holds only because the button
    // stays disabled when the hook is not set.
    pdf->setEnabled(static_cast<bool>(deps_.hooks.choosePdfPath));
    connect(pdf, &QPushButton::clicked, this, [this] {
        const QString path = deps_.hooks.choosePdfPath(CustomerStatementRenderer::fileName(summary_.customer));
        // An empty path means no file was chosen, so it ends quietly with neither a success nor an
        // error message.
        if (path.isEmpty()) return;
        if (saveStatement(path))
            AppMessenger::showMessage(QStringLiteral("Statement saved."));
        else
            AppMessenger::showMessage(QStringLiteral("Unable to save the statement."), true);
    });
    top->addWidget(pdf, 0, Qt::AlignTop);
    v->addLayout(top);

    // The debit and credit totals are added up from the entries, whereas the ending balance below
    // comes from the summary.
    const auto totals = statementTotals(entries_);
    using E = customer_directory::OverviewTile::Emphasis;
    auto* tilesBox = new QWidget(w);
    auto* tiles = new WrapLayout(10, 10, tilesBox);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->addWidget(new CustomerFigureTile(
        {QStringLiteral("Total Debit"), money(totals.debit), "arrow-up", totals.debit > 0.01 ? E::danger : E::none},
        tilesBox));
    tiles->addWidget(new CustomerFigureTile(
        {QStringLiteral("Total Credit"), money(totals.credit), "arrow-down", E::none}, tilesBox));
    tiles->addWidget(new CustomerFigureTile({QStringLiteral("Ending Balance"), money(summary_.ledgerBalance),
                                             "scale-balance", summary_.ledgerBalance > 0.01 ? E::danger : E::none},
                                            tilesBox));
    // Shown as a tile of its own, because the ending balance beside it is the ledger's.
    if (summary_.laundryBalance > CustomerSummary::kOwingThreshold)
        tiles->addWidget(new CustomerFigureTile(
            {QStringLiteral("Laundry Balance"), money(summary_.laundryBalance), "clock", E::warning}, tilesBox));
    v->addWidget(tilesBox);
    if (entries_.isEmpty()) {
        v->addWidget(emptyState(QStringLiteral("customerStatementEmpty"), QStringLiteral("No ledger entries"),
                                QStringLiteral("The statement will populate after credit activity."), w));
        v->addStretch(1);
    } else {
        QList<CustomerLine> lines;
        for (const CustomerLedgerEntry& e : entries_) {
            // An entry that is not a debit is shown as a credit: arrow down, success colour and a
            // minus sign. A charge of 800 reads 800 and a payment of 300 reads -300, each over the
            // balance after it.
            const bool debit = e.isDebit();
            lines.append({debit ? "arrow-up" : "arrow-down",
                          debit ? customer_ui::warning(t) : customer_ui::success(t),
                          customer_rules::statementEntryTitle(e),
                          dateOf(e.createdAt),
                          debit ? money(e.amount) : QStringLiteral("-") + money(e.credit()),
                          debit ? customer_ui::warning(t) : customer_ui::success(t),
                          QStringLiteral("Bal ") + money(e.balanceAfter),
                          {}});
        }
        auto* list = new CustomerLineList(w);
        list->setObjectName(QStringLiteral("customerStatementList"));
        list->setLines(lines);
        v->addWidget(list, 1);
    }
    return w;
}

QWidget* CustomerProfilePanel::buildNotes() {
    auto [w, v] = tabPage(QStringLiteral("customerNotesTab"), 10, 10);
    auto* notes = new CustomerInfoCard(QStringLiteral("Customer Notes"), w);
    // Missing notes and notes made up of spaces are treated alike and give the "No notes added."
    // text.
    const QString text = summary_.customer.notes.value_or(QString()).trimmed();
    notes->addRow(QStringLiteral("Notes"), text.isEmpty() ? QStringLiteral("No notes added.") : text);
    v->addWidget(notes);
    auto* docs = new CustomerInfoCard(QStringLiteral("Documents & Reminders"), w);
    docs->addRow(QStringLiteral("Status"),
                 QStringLiteral("Document attachments and reminder schedules are not configured."));
    v->addWidget(docs);
    v->addStretch(1);
    return w;
}

// Renders the statement and writes it to the given path, replacing a file that is already there.
// It returns false when the file cannot be opened or fully written, and leaves telling the user to
// the caller.
bool CustomerProfilePanel::saveStatement(const QString& path) {
    CustomerStatement s;
    // The store hooks are optional; without them the name and address stay empty.
    s.storeName = deps_.hooks.storeName ? deps_.hooks.storeName() : QString();
    s.storeAddress = deps_.hooks.storeAddress ? deps_.hooks.storeAddress() : QString();
    s.customer = summary_.customer;
    s.entries = entries_;
    s.ledgerBalance = summary_.ledgerBalance;
    s.laundryBalance = summary_.laundryBalance;
    s.generatedAt = QDateTime::currentDateTime();
    // Rendered before the file is opened, because opening truncates it. If rendering throws, an
    // existing file is still whole.
    const QByteArray bytes = CustomerStatementRenderer().renderPdf(s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A short write counts as failure, and so does a failed flush, since buffered data may first
    // meet a full disk there.
    return file.write(bytes) == bytes.size() && file.flush();
}

// Shared by the header's button and the ledger tab's. The check also covers direct calls, which
// get null when nothing can be collected or the user may not collect.
ModalPanel* CustomerProfilePanel::collectPayment() {
    if (!collect_->isEnabled()) return nullptr;
    return openRecordPaymentDialog(this, deps_.customers, deps_.hooks, summary_);
}

}  // namespace qpos
