/*
 * Builds the sheets in which staff create a queue ticket, move a ticket to another service or
 * counter, and look through the service setup. Each open function creates its form first, wraps it
 * in a bottom-sheet panel and opens that. The ticket and transfer forms then get the panel through
 * setPanel(), which lets them close it themselves; without a panel they still work but close
 * nothing. Both forms pass the chosen texts to the shared view model. The setup sheet is a plain
 * widget filled once from the view model, so later changes don't appear in it.
 */
#include "presentation/screens/queueing/queueing_sheets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "viewmodels/queueing_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/choice_field.h"
#include "widgets/form_row.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/status_pill.h"
#include "widgets/surface.h"
#include "widgets/theme_context.h"

namespace qpos {

using namespace queueing;

void showQueueMessage(const QString& text, bool isError) {
    AppMessenger::showSnackBar(text, isError ? SnackBarStyle::Error : SnackBarStyle::Normal, 4000);
}

namespace {

// Keeps the view model's order, which matters to the ticket form: its first name becomes the
// preselected service.
QStringList serviceNames(const QueueingViewModel& queue) {
    QStringList out;
    for (const auto& s : queue.services()) out << s.name;
    return out;
}

}  // namespace

// ---- Ticket sheet ----------------------------------------------------------------

QueueTicketForm::QueueTicketForm(QueueingViewModel& queue, QWidget* parent) : QWidget(parent), queue_(queue) {
    setObjectName(QStringLiteral("queueTicketForm"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(themedLabel(QStringLiteral("Generate Queue Ticket"), TextStyle::titleLarge, 800, false, this));

    AppTextFieldOptions customerOptions;
    customerOptions.prefixIcon = "account";
    customerOptions.name = QStringLiteral("queueTicketCustomerField");
    customer_ = new AppTextField(QStringLiteral("Customer Name"), customerOptions, this);
    // Only a starting value; openQueueTicketSheet() selects it whole, so that typing replaces it.
    customer_->setText(queue_vocab::walkInCustomer());
    v->addWidget(customer_);
    // value(0) gives an empty string for an empty list where at(0) would assert, so the form can
    // be built even when no service is loaded.
    const QStringList services = serviceNames(queue_);
    service_ = ChoiceField(new GlyphComboBox(this), QStringLiteral("queueTicketService"))
                   .items(services, services.value(0))
                   .box();
    v->addWidget(new FormRow(QStringLiteral("Service"), service_, this, FormRowLabel{TextStyle::bodyMedium}));
    // The choices travel as text: create() reads the current text of both boxes, so the entries
    // shown are the very values the view model receives.
    priority_ = ChoiceField(new GlyphComboBox(this), QStringLiteral("queueTicketPriority"))
                    .items(queue_vocab::priorities(), QStringLiteral("Normal"))
                    .box();
    v->addWidget(new FormRow(QStringLiteral("Priority"), priority_, this, FormRowLabel{TextStyle::bodyMedium}));
    AppTextFieldOptions manualOptions;
    manualOptions.hint = QStringLiteral("Leave blank to auto-generate.");
    manualOptions.name = QStringLiteral("queueTicketManualField");
    manual_ = new AppTextField(QStringLiteral("Manual Queue Number (optional)"), manualOptions, this);
    v->addWidget(manual_);
    v->addWidget(themedLabel(QStringLiteral("Leave blank to auto-generate."), TextStyle::bodySmall, 400, true, this));

    auto* cancel = new AppButton(AppButton::Role::outlined, QStringLiteral("queueTicketCancel"),
                                 QStringLiteral("Cancel"), nullptr, this);
    create_ = new AppButton(AppButton::Role::filled, QStringLiteral("queueTicketCreate"),
                            QStringLiteral("Create Ticket"), "ticket", this);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(create_);
    v->addLayout(buttons);
    // The explicit this-> is needed because the local button named cancel hides the method of the
    // same name.
    connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
    connect(create_, &QPushButton::clicked, this, [this] { create(); });
    // Submitting either text field does the same as the Create button, so a ticket can be made
    // without the mouse.
    connect(customer_, &AppTextField::submitted, this, [this] { create(); });
    connect(manual_, &AppTextField::submitted, this, [this] { create(); });
}

// The customer text goes through sheetCustomerName() and the manual number is trimmed, so a number
// of blanks alone arrives as an empty string, the same as a field left blank.
bool QueueTicketForm::create() {
    const bool created = queue_.createTicket(sheetCustomerName(customer_->text()), manual_->text().trimmed(),
                                             priority_->currentText(), service_->currentText());
    // Runs for a refused ticket as well. The outcome is held in a local and returned after the
    // panel has closed; panel_ is null when no panel was set or it has already been destroyed.
    if (panel_) panel_->accept();
    return created;
}

void QueueTicketForm::cancel() {
    if (panel_) panel_->reject();
}

// The service check comes before anything is created, so the null path leaves no form or panel
// behind.
ModalPanel* openQueueTicketSheet(QWidget* host, QueueingViewModel& queue) {
    if (queue.services().isEmpty()) {
        showQueueMessage(noServiceMessage(), true);
        return nullptr;
    }
    auto* form = new QueueTicketForm(queue);
    auto* panel = new ModalPanel(host, form, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("queueTicketSheet"));
    panel->setSheetMaxWidth(680);
    // Set before the sheet opens, so that Cancel and Create have a panel to close from the first
    // moment.
    form->setPanel(panel);
    panel->open();
    // Focus and selection follow open(), when the field is on screen.
    form->customerField()->lineEdit()->setFocus();
    form->customerField()->lineEdit()->selectAll();
    return panel;
}

// ---- Transfer sheet ----------------------------------------------------------------

QueueTransferForm::QueueTransferForm(QueueingViewModel& queue, TicketView ticket, const TransferChoice& start,
                                     QWidget* parent)
    : QWidget(parent), queue_(queue), ticket_(std::move(ticket)) {
    setObjectName(QStringLiteral("queueTransferForm"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    // Reads the member, not the parameter: the ticket was moved into ticket_ by the initialiser
    // list and the parameter may be empty by now.
    v->addWidget(themedLabel(QStringLiteral("Transfer ") + ticket_.number, TextStyle::titleLarge, 800, false, this));
    // With the services A and B and a ticket of service C, the box lists C, A, B and starts on C,
    // so confirming without a change keeps the service.
    QStringList services = serviceNames(queue_);
    // A ticket of a service that is no longer offered keeps it as a choice.
    if (!services.contains(start.service)) services.prepend(start.service);
    service_ = ChoiceField(new GlyphComboBox(this), QStringLiteral("queueTransferService"))
                   .items(services, start.service)
                   .box();
    // Unlike the services, the counters are listed just as loaded. The start counter comes from
    // transferDefaults(), which is given this same list by openQueueTransferSheet().
    QStringList counters;
    for (const auto& c : queue_.counters()) counters << c.name;
    counter_ = ChoiceField(new GlyphComboBox(this), QStringLiteral("queueTransferCounter"))
                   .items(counters, start.counter)
                   .box();
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new FormRow(QStringLiteral("Service"), service_, this, FormRowLabel{TextStyle::bodyMedium}), 1);
    row->addWidget(new FormRow(QStringLiteral("Counter"), counter_, this, FormRowLabel{TextStyle::bodyMedium}), 1);
    v->addLayout(row);
    transfer_ = new AppButton(AppButton::Role::filled, QStringLiteral("queueTransferConfirm"),
                              QStringLiteral("Transfer"), "swap-horizontal", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(transfer_);
    v->addLayout(buttons);
    connect(transfer_, &QPushButton::clicked, this, [this] { transfer(); });
}

bool QueueTransferForm::transfer() {
    // Sends the ticket as it was copied when the form was built, even if the queue has changed
    // since. Counter comes before service; both are strings, so the compiler wouldn't notice a
    // swap.
    const bool ok = queue_.transfer(ticket_, counter_->currentText(), service_->currentText());
    // Closes on success only, unlike the ticket form, so the user can pick another counter and try
    // again.
    if (ok && panel_) panel_->accept();
    return ok;
}

ModalPanel* openQueueTransferSheet(QWidget* host, QueueingViewModel& queue, const TicketView& ticket) {
    // The optional start choice is tested before it is dereferenced below, and before a form
    // exists that would need deleting.
    const auto start = transferDefaults(ticket, queue.counters());
    if (!start) return nullptr;
    auto* form = new QueueTransferForm(queue, ticket, *start);
    auto* panel = new ModalPanel(host, form, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("queueTransferSheet"));
    panel->setSheetMaxWidth(680);
    form->setPanel(panel);
    panel->open();
    form->serviceBox()->setFocus();
    return panel;
}

// ---- Service setup sheet ----------------------------------------------------------------

ModalPanel* openQueueServiceSetupSheet(QWidget* host, QueueingViewModel& queue) {
    // A plain widget is enough because the sheet only displays data; its one action, closing, is
    // connected to the panel at the end.
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("queueServiceSetupForm"));
    auto* v = new QVBoxLayout(form);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(themedLabel(QStringLiteral("Queue Service Setup"), TextStyle::titleLarge, 800, false, form));
    v->addWidget(
        themedLabel(QStringLiteral("Review service names, prefixes, active counters, and current waiting tickets."),
                    TextStyle::bodyMedium, 400, true, form));
    auto* scroll = new QScrollArea(form);
    scroll->setObjectName(QStringLiteral("queueServiceSetupList"));
    // Lets the list take the width of the view, so with the horizontal bar switched off the rows
    // fit themselves to the sheet and scroll vertically only.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(8);
    // Numbers the rows from 0 for their object names: queueServiceSetupRow0, queueServiceSetupRow1
    // and so on, in the order of the services.
    int row = 0;
    for (const ServiceView& s : queue.services()) {
        auto* r = new QFrame(list);
        r->setObjectName(QStringLiteral("queueServiceSetupRow%1").arg(row++));
        setSurface(r, Surface::outlined);
        auto* h = new QHBoxLayout(r);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(12);
        auto* icon = new IconTile(s.icon, 38, 19, 20, r);
        icon->setTone(s.tone, 0.18);
        h->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(themedLabel(s.name, TextStyle::bodyLarge, 700, false, r));
        auto* line = themedLabel(setupLine(s.name), TextStyle::bodySmall, 400, true, r);
        line->setObjectName(QStringLiteral("queueServiceSetupLine"));
        texts->addWidget(line);
        // The texts take the spare width, which pushes the waiting badge to the right edge of the
        // row.
        h->addLayout(texts, 1);
        // Tickets are matched to the service by its name and counted when the sheet is built.
        QLabel* badge =
            statusPill(QStringLiteral("%1 waiting").arg(waitingOfService(queue.tickets(), s.name)), s.tone, r);
        h->addWidget(badge);
        lv->addWidget(r);
    }
    if (queue.services().isEmpty())
        lv->addWidget(themedLabel(emptyText(QStringLiteral("service setup")), TextStyle::bodyMedium, 400, true, list));
    // Takes up the leftover height, so a few rows stay together at the top instead of spreading
    // out.
    lv->addStretch(1);
    scroll->setWidget(list);
    // Allows 70 per service plus 20, up to 360: three services give 230, four give 300, and five
    // would give 370 and are held at 360, with the rest reached by scrolling. The cast makes both
    // arguments of std::min the same type.
    scroll->setMinimumHeight(std::min(360, int(queue.services().size()) * 70 + 20));
    v->addWidget(scroll, 1);
    auto* done = new AppButton(AppButton::Role::filled, QStringLiteral("queueServiceSetupDone"), QStringLiteral("Done"),
                               nullptr, form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(done);
    v->addLayout(buttons);
    auto* panel = new ModalPanel(host, form, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("queueServiceSetupSheet"));
    panel->setSheetMaxWidth(720);
    // The panel exists only now, after the form has been filled, so Done is connected here. As the
    // context object it also ends the connection when it is destroyed.
    QObject::connect(done, &QPushButton::clicked, panel, [panel] { panel->accept(); });
    panel->open();
    return panel;
}

}  // namespace qpos
