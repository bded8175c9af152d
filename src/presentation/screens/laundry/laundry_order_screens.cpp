/*
 * Opens the dialogs and sheets for laundry orders, routes the choices of an order's menu, and
 * draws the compact card that offers them. The show functions share a pattern: check the context,
 * build the content, wrap it in a ModalPanel over the host's window, open it and return it, or
 * return null when refused. The card keeps copies of the context and the order and redraws from
 * them in rebuild. It does not follow view model changes by itself, so setOrder or refreshState
 * must be called to bring it up to date.
 */
#include "presentation/screens/laundry/laundry_order_screens.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/laundry_sms_service.h"
#include "presentation/screens/laundry/laundry_order_details.h"
#include "presentation/screens/laundry/laundry_order_dialog.h"
#include "presentation/screens/laundry/laundry_order_parts.h"
#include "presentation/screens/laundry/laundry_sms_sheets.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/laundry_order_rules.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/status_pill.h"
#include "widgets/text_style.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace {

// Lets a caller put in a clock of its own; a null one falls back to the system clock, so the
// callers below need no check.
const Clock& clockOf(const LaundryOrderScreenContext& context) {
    return context.clock ? *context.clock : Clock::system();
}

LaundrySmsService& senderOf(const LaundryOrderScreenContext& context) {
    // A function-local static lives until the program ends, so the returned reference stays valid
    // for dialogs that outlast this call. One desktop sender serves all contexts without their
    // own.
    static DesktopLaundrySmsService desktop;
    return context.sms ? *context.sms : desktop;
}

QWidget* windowOf(QWidget* host) { return host ? host->window() : nullptr; }

}  // namespace

// ---- the order dialog -----------------------------------------------------------------

ModalPanel* showLaundryOrderDialog(QWidget* host, const LaundryOrderScreenContext& context,
                                   const std::optional<LaundryOrder>& order, std::function<void()> closed) {
    // Captures by reference, which is fine only because it runs before this function returns. The
    // handler that outlives the call, connected to finished below, takes its own copy of closed.
    const auto finish = [&closed] {
        if (closed) closed();
    };
    if (!context.laundry) {
        finish();
        return nullptr;
    }
    LaundryViewModel& laundry = *context.laundry;
    // Asked before anything is loaded or built. A refusal also runs closed, so a caller waiting
    // for that callback is not left hanging when no dialog appears.
    if (const auto refused = LaundryOrderForm::openRefusal(laundry.services(), order)) {
        AppMessenger::showMessage(*refused, true);
        finish();
        return nullptr;
    }
    // Customers are loaded only when the list is still empty; otherwise the list already in memory
    // is used as it is.
    if (context.customers && context.customers->allCustomers().isEmpty()) context.customers->loadCustomers();

    LaundryOrderForm::Setup setup;
    setup.services = laundry.services();
    setup.supplies = laundry.supplies();
    setup.sms = laundry.smsSettings();
    // Null stands for a missing settings view model as well as for settings that hold no value
    // yet; paymentMethods takes the null in both cases.
    const StoreSettings* store =
        context.settings && context.settings->settings() ? &*context.settings->settings() : nullptr;
    setup.paymentMethods = laundry_rules::paymentMethods(store);
    if (context.customers) setup.customers = LaundryCustomerSearch(context.customers->allCustomers());
    // The time is taken once here, so the form starts from a single moment however long the dialog
    // stays open.
    setup.now = clockOf(context).nowDateTime();
    try {
        setup.history = laundry.customerHistory();
    } catch (const std::exception&) {
        // Without the history every customer reads as new; the order can still be taken.
    }
    LaundryOrderForm form(std::move(setup), order);
    // The recipe can be fetched only after the form exists, because the form decides which service
    // is selected. From here on setup has been moved from and must not be read.
    try {
        form.setRecipe(form.service().id, laundry.getRecipe(form.service().id));
    } catch (const std::exception&) {
        // Priced without the recipe; choosing the service again reloads it.
    }

    auto* dialog = new LaundryOrderDialog(context, std::move(form));
    auto* panel = new ModalPanel(windowOf(host), dialog, ModalPanel::Placement::centredDialog);
    panel->setObjectName(QStringLiteral("laundryOrderDialogPanel"));
    panel->setMaxContentWidth(560);
    panel->setContentWidth(560);
    // A click beside the dialog does not close it, so a half-filled order is not lost by a stray
    // click.
    panel->setBarrierDismisses(false);
    dialog->setPanel(panel);
    // The result code is ignored, so closed runs after a save and after a cancel alike. The panel
    // is the connection's context, which ends the connection together with it.
    QObject::connect(panel, &ModalPanel::finished, panel, [closed](int) {
        if (closed) closed();
    });
    panel->open();
    dialog->nameField()->lineEdit()->setFocus();
    return panel;
}

// ---- details, menu and payment -------------------------------------------------------------

ModalPanel* showLaundryOrderDetails(QWidget* host, const LaundryOrderScreenContext& context,
                                    const LaundryOrder& order) {
    if (!context.laundry) return nullptr;
    auto* sheet = new LaundryOrderDetailsSheet(*context.laundry, order);
    auto* panel = new ModalPanel(windowOf(host), sheet, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("laundryOrderDetailsPanel"));
    panel->setSheetMaxWidth(720);
    panel->open();
    return panel;
}

ModalPanel* showLaundrySettlePayment(QWidget* host, const LaundryOrderScreenContext& context,
                                     const LaundryOrder& order) {
    if (!context.laundry) return nullptr;
    // A payment and a stage move of the same order must not overlap. The refusal is silent: null
    // comes back and no message is shown.
    if (context.hooks.isMoving && context.hooks.isMoving(order.id)) return nullptr;
    const StoreSettings* store =
        context.settings && context.settings->settings() ? &*context.settings->settings() : nullptr;
    auto* dialog = new LaundrySettlePaymentDialog(context, LaundrySettlePayment(order, store));
    auto* panel = new ModalPanel(windowOf(host), dialog, ModalPanel::Placement::centredDialog);
    panel->setObjectName(QStringLiteral("laundrySettlePaymentPanel"));
    panel->setMaxContentWidth(440);
    panel->setContentWidth(440);
    // The dialog gets its panel before opening, so it is already there for anything the dialog
    // does once shown.
    dialog->setPanel(panel);
    panel->open();
    dialog->amountField()->lineEdit()->setFocus();
    // With the whole amount selected, the first key typed replaces it.
    dialog->amountField()->lineEdit()->selectAll();
    return panel;
}

// Compares the key with each known entry in turn and runs the matching action; the panels opened
// on the way are not returned. Actions that belong to the screen go through hooks, and an empty
// hook makes the entry do nothing.
void handleLaundryOrderMenu(QWidget* host, const LaundryOrderScreenContext& context, const LaundryOrder& order,
                            const QString& key) {
    const LaundryOrderScreenHooks& hooks = context.hooks;
    if (key == QLatin1String("details")) {
        showLaundryOrderDetails(host, context, order);
    } else if (key == QLatin1String("edit")) {
        // The lock is checked here to give its own message. showLaundryOrderDialog still runs
        // openRefusal afterwards, which looks at the services too.
        if (!laundry_rules::canEditOrder(order))
            AppMessenger::showMessage(laundry_rules::kEditLocked, true);
        else
            showLaundryOrderDialog(host, context, order);
    } else if (key == QLatin1String("sms")) {
        showLaundrySmsDialog(host, context, order, QStringLiteral("ready"));
    } else if (key == QLatin1String("payment_sms")) {
        showLaundrySmsDialog(host, context, order, QStringLiteral("payment"));
    } else if (key == QLatin1String("mark_paid")) {
        showLaundrySettlePayment(host, context, order);
    } else if (key == QLatin1String("keep_board")) {
        if (!context.laundry) return;
        // The order passed in is const, so the flag and the new update time go into a copy, and
        // that copy is saved. The caller's order stays as it was, even after a successful save.
        LaundryOrder kept = order;
        kept.keepOnBoard = true;
        kept.updatedAt = clockOf(context).now().toIso();
        try {
            context.laundry->saveOrder(kept);
        } catch (const AppError& e) {
            // Only an AppError becomes a message; any other exception leaves this function.
            AppMessenger::showMessage(e.message(), true);
        }
    } else if (key == QLatin1String("stub")) {
        // The second argument picks the paper: false prints the claim stub, true the final
        // receipt.
        if (hooks.print) hooks.print(order, false);
    } else if (key == QLatin1String("receipt")) {
        // An order that is not completed gets the explanation even when there is no print hook.
        if (!order.isCompleted())
            AppMessenger::showMessage(laundry_rules::kReceiptAfterCompletion);
        else if (hooks.print)
            hooks.print(order, true);
    } else if (key == QLatin1String("cancel")) {
        if (hooks.confirmCancel) hooks.confirmCancel(order);
    }
}

// ---- SMS ---------------------------------------------------------------------------------

ModalPanel* showLaundrySmsDialog(QWidget* host, const LaundryOrderScreenContext& context, const LaundryOrder& order,
                                 const QString& messageType) {
    if (!context.laundry) return nullptr;
    // The message type chooses the template the dialog starts with; the menu passes "ready" or
    // "payment".
    auto* dialog = new LaundrySmsDialog(*context.laundry, senderOf(context), order, messageType);
    auto* panel = new ModalPanel(windowOf(host), dialog, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("laundrySmsDialogPanel"));
    panel->setSheetMaxWidth(640);
    panel->open();
    return panel;
}

ModalPanel* showLaundrySmsSettings(QWidget* host, const LaundryOrderScreenContext& context) {
    if (!context.laundry) return nullptr;
    auto* sheet = new LaundrySmsSettingsSheet(*context.laundry, senderOf(context));
    auto* panel = new ModalPanel(windowOf(host), sheet, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("laundrySmsSettingsPanel"));
    panel->setSheetMaxWidth(640);
    // The sheet is told its panel before the panel opens, as with the order and payment dialogs.
    sheet->setPanel(panel);
    panel->open();
    return panel;
}

// ---- the compact card -----------------------------------------------------------------------

LaundryCompactOrderCard::LaundryCompactOrderCard(const LaundryOrderScreenContext& context, const LaundryOrder& order,
                                                 QWidget* parent)
    : QWidget(parent), context_(context), order_(order) {
    // The copied context still holds plain pointers, so the view models, clock and sender behind
    // it must outlive the card. The order id in the name tells apart the cards of one list.
    setObjectName(QStringLiteral("laundryCompactCard_") + order.id);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto* card = new AppCard(inner, this);
    outer->addWidget(card);

    auto* top = new QHBoxLayout;
    title_ = new QLabel(inner);
    title_->setObjectName(QStringLiteral("laundryCardTitle"));
    setTextStyle(title_, TextStyle::bodyLarge, 800);
    title_->setMinimumWidth(40);
    // The Ignored policy leaves the text's width out of the layout, so a long customer name cannot
    // widen the card. The minimum of 40 keeps the title from shrinking to nothing beside the
    // payment pill.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    payment_ = new QLabel(inner);
    payment_->setObjectName(QStringLiteral("laundryCardPayment"));
    top->addWidget(title_, 1);
    top->addWidget(payment_);
    column->addLayout(top);
    service_ = new QLabel(inner);
    service_->setObjectName(QStringLiteral("laundryCardService"));
    service_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextStyle(service_, TextStyle::bodyMedium, 500, TextTone::muted);
    column->addWidget(service_);
    badges_ = new QWidget(inner);
    badges_->setObjectName(QStringLiteral("laundryCardBadges"));
    // Passing badges_ as parent installs the layout on it, which is why rebuild can reach it
    // through badges_->layout().
    new WrapLayout(6, 6, badges_);
    column->addWidget(badges_);

    auto* actions = new QHBoxLayout;
    stage_ = new AppButton(AppButton::Role::tonal, QStringLiteral("laundryCardStage"), QString(), "arrow-right", inner);
    print_ = new AppButton(AppButton::Role::outlined, QStringLiteral("laundryCardPrint"), QStringLiteral("Print"),
                           "printer", inner);
    more_ = new QToolButton(inner);
    more_->setObjectName(QStringLiteral("laundryCardMore"));
    more_->setToolTip(QStringLiteral("More"));
    more_->setAccessibleName(QStringLiteral("More"));
    more_->setText(QStringLiteral("⋮"));
    more_->setPopupMode(QToolButton::InstantPopup);
    // The menu starts empty and is filled on aboutToShow; the button owns it.
    more_->setMenu(new QMenu(more_));
    actions->addWidget(stage_);
    actions->addWidget(print_);
    actions->addStretch(1);
    actions->addWidget(more_);
    column->addLayout(actions);

    connect(stage_, &QPushButton::clicked, this, [this] {
        // The next stage is worked out at the click from the current order_, so a setOrder in
        // between counts. Without a next stage the click does nothing.
        const auto next = laundry_rules::nextStageFor(order_);
        if (next && context_.hooks.moveOrder) context_.hooks.moveOrder(order_, *next);
    });
    connect(print_, &QPushButton::clicked, this, [this] {
        if (context_.hooks.print) context_.hooks.print(order_, order_.isCompleted());
    });
    // Entries are made anew at each opening, so they follow the order, role and SMS settings of
    // that moment. clear also removes the old actions the menu owns, together with their
    // connections.
    connect(more_->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu* menu = more_->menu();
        menu->clear();
        for (const auto& [key, label] : menuEntries()) {
            QAction* a = menu->addAction(label);
            a->setObjectName(QStringLiteral("laundryCardMenu_") + key);
            // The init capture copies the key into the lambda: the loop variable is gone by the
            // time the entry is chosen, and C++17 does not allow capturing a structured binding by
            // its name alone.
            connect(a, &QAction::triggered, this, [this, key = key] {
                // The card may be rebuilt by what the entry does; work on a copy.
                const LaundryOrderScreenContext context = context_;
                const LaundryOrder order = order_;
                handleLaundryOrderMenu(this, context, order, key);
            });
        }
    });
    // Must come last, since rebuild writes to all the widgets created above.
    rebuild();
}

void LaundryCompactOrderCard::setOrder(const LaundryOrder& order) {
    order_ = order;
    rebuild();
}

void LaundryCompactOrderCard::refreshState() { rebuild(); }

// Works the badges out again with the inputs rebuild uses, rather than reading the widgets, so the
// result reflects the clock at the time of the call.
QStringList LaundryCompactOrderCard::badgeTexts() const {
    QStringList out;
    const int minutes = context_.laundry ? context_.laundry->smsSettings().completedAutoRemoveMinutes : 0;
    for (const auto& b : laundry_rules::cardBadges(order_, minutes, clockOf(context_).nowDateTime())) out << b.text;
    return out;
}

// Without a laundry view model the rules get no operating right and default SMS settings; without
// the canSendSms hook they are told that SMS is not allowed.
QList<QPair<QString, QString>> LaundryCompactOrderCard::menuEntries() const {
    const bool operate = context_.laundry && context_.laundry->canOperateLaundry();
    const bool sms = context_.hooks.canSendSms && context_.hooks.canSendSms();
    const LaundrySmsSettings settings = context_.laundry ? context_.laundry->smsSettings() : LaundrySmsSettings{};
    QList<QPair<QString, QString>> out;
    for (const auto& e : laundry_rules::menuEntries(order_, operate, sms, settings)) out.append({e.key, e.label});
    return out;
}

// Brings all changing parts of the card in line with order_, the hooks and the clock. It can be
// repeated at will, because texts are overwritten and badges replaced.
void LaundryCompactOrderCard::rebuild() {
    const QString title = order_.orderNumber + QStringLiteral(" • ") + order_.customerName;
    title_->setText(title);
    // The label may be cut off in a narrow card, so the tooltip carries the full title.
    title_->setToolTip(title);
    payment_->setText(laundry_rules::paymentLabel(order_.paymentStatus));
    setPillTone(payment_, laundry_ui::statusTone(laundry_rules::paymentTone(order_.paymentStatus)));
    service_->setText(order_.serviceName + QStringLiteral(" • ") + AppFormatters::quantity(order_.quantity) +
                      QLatin1Char(' ') + laundry_rules::quantityUnit(order_.quantityType));
    // takeAt only detaches an item from the layout and leaves its widget alive, so both are
    // deleted here. The loop ends when takeAt returns null on an empty layout.
    while (QLayoutItem* item = badges_->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int minutes = context_.laundry ? context_.laundry->smsSettings().completedAutoRemoveMinutes : 0;
    for (const auto& b : laundry_rules::cardBadges(order_, minutes, clockOf(context_).nowDateTime()))
        badges_->layout()->addWidget(laundry_ui::badge(b.text, b.tone, badges_));

    const bool operate = context_.laundry && context_.laundry->canOperateLaundry();
    const bool open = !order_.isCompleted() && !order_.isCancelled();
    const bool moving = context_.hooks.isMoving && context_.hooks.isMoving(order_.id);
    // The role and the order's state decide whether the button is seen; a running move only
    // disables it and changes its label. Completed and cancelled orders have no stage button.
    stage_->setVisible(operate && open);
    stage_->setEnabled(!moving);
    stage_->setLabel(moving ? QStringLiteral("Saving...") : laundry_rules::stageButtonLabel(order_));
    // The key names the print this button would start: order "42" gives "42:receipt" once
    // completed and "42:stub" before. A stub printed from the menu of a completed order therefore
    // leaves the button enabled.
    const QString printKey = order_.id + (order_.isCompleted() ? QStringLiteral(":receipt") : QStringLiteral(":stub"));
    const bool printing = context_.hooks.isPrinting && context_.hooks.isPrinting(printKey);
    print_->setVisible(operate);
    print_->setEnabled(!printing);
    print_->setLabel(printing ? QStringLiteral("Printing...") : QStringLiteral("Print"));
}

}  // namespace qpos
