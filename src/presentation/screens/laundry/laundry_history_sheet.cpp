/*
 * Builds the history sheet: active orders as compact cards, then completed and, if there are some,
 * cancelled orders as paged lists. The active ones come from the view model's memory, while the
 * other two are read through list models whose first page is loaded before their sections are
 * made. Choosing an order, and adding a new one, go back through the context's callbacks.
 */
#include "presentation/screens/laundry/laundry_history_sheet.h"

#include <QVBoxLayout>

#include "presentation/screens/laundry/laundry_history_section.h"
#include "presentation/screens/laundry/laundry_screen_parts.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"
#include "viewmodels/laundry_board_rules.h"
#include "viewmodels/laundry_history_list.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/section_card.h"
#include "widgets/state_views.h"

namespace qpos {

using namespace laundry_board;
using namespace laundry_screen_ui;

namespace {

// The context's now and compactCard are called without a check and have to be set; openNewOrder
// and openOrderMenu may be empty.
QWidget* historyView(const LaundryToolContext& context, QWidget* parent) {
    LaundryViewModel& m = *context.laundry;
    const int minutes = m.smsSettings().completedAutoRemoveMinutes;
    // The active orders are the board's (the view model holds every one); the
    // completed and cancelled ones reach past the board and are read a page
    // at a time into painted lists.
    const QList<LaundryOrder> active = m.orders();
    // d.active holds positions in this very list, so the two must be used together.
    const Directory d = orderDirectory(active);
    // Gives the reading function for one group. The model calls it later, when this scope has
    // ended, so it captures the view model's pointer and the group by value; the view model has to
    // outlive the list models.
    auto reader = [laundry = &m](LaundryHistoryGroup group) {
        return [laundry, group](const std::optional<LaundryHistoryCursor>& after, int limit) {
            return laundry->orderHistoryPage(group, after, limit);
        };
    };
    auto* completed = new LaundryHistoryListModel(reader(LaundryHistoryGroup::completed));
    auto* cancelled = new LaundryHistoryListModel(reader(LaundryHistoryGroup::cancelled));
    QString failure;
    // If the first read throws, the second is skipped and the cancelled model stays without rows,
    // so its card is left out. The failure text then takes the place of the empty text below.
    try {
        completed->reload();
        cancelled->reload();
    } catch (const std::exception& e) {
        const AppError* app = dynamic_cast<const AppError*>(&e);
        failure =
            QStringLiteral("Unable to load laundry history. ") + (app ? app->message() : QString::fromUtf8(e.what()));
        qCWarning(lcUi).noquote() << failure;
    }

    auto* holder = new QWidget(parent);
    auto* v = flatColumn(holder, 14);
    auto card = [&](const QString& title, QWidget* body, QWidget* action) {
        auto* c = new SectionCard(title, body, action, true, false, holder);
        c->setObjectName(QStringLiteral("laundryHistory-") + title);
        v->addWidget(c);
    };

    auto* list = new QWidget;
    auto* lv = flatColumn(list, 10);
    for (int i : d.active) lv->addWidget(context.compactCard(active.at(i), list));
    if (d.active.isEmpty())
        lv->addWidget(new EmptyState(QStringLiteral("No active laundry orders"),
                                     QStringLiteral("New laundry orders will appear here."), "inbox"));
    auto* add =
        new AppButton(AppButton::Role::text, QStringLiteral("laundryHistoryNewOrder"), QStringLiteral("Order"), "plus");
    // The button stays visible but disabled for a user who may not operate the laundry.
    add->setEnabled(m.canOperateLaundry());
    QObject::connect(add, &QPushButton::clicked, context.host, [open = context.openNewOrder] {
        if (open) open();
    });
    card(QStringLiteral("Active Orders"), list, add);

    // The section takes over the model. Each one gets its own delegate, with the time at which it
    // was made.
    auto section = [&](LaundryHistoryListModel* model, const QString& name, const QString& emptyText) {
        auto* s = new LaundryHistorySection(model, new LaundryHistoryCardDelegate(minutes, context.now()), name,
                                            failure.isEmpty() ? emptyText : failure);
        QObject::connect(s, &LaundryHistorySection::orderChosen, context.host,
                         [menu = context.openOrderMenu](const LaundryOrder& order, const QPoint& at) {
                             if (menu) menu(order, at);
                         });
        return s;
    };
    card(QStringLiteral("Completed / History"),
         section(completed, QStringLiteral("laundryHistoryCompleted"),
                 QStringLiteral("No completed laundry orders yet.")),
         nullptr);
    // Only a section gives a model an owner, so a cancelled model that gets no card has to be
    // deleted here.
    if (cancelled->rowCount() > 0)
        card(QStringLiteral("Cancelled"), section(cancelled, QStringLiteral("laundryHistoryCancelled"), QString()),
             nullptr);
    else
        delete cancelled;
    return holder;
}

}  // namespace

ModalPanel* openLaundryHistorySheet(const LaundryToolContext& context) {
    return openLaundryToolSheet(context, QStringLiteral("laundryHistorySheet"), QStringLiteral("Laundry History"),
                                &historyView, false);
}

}  // namespace qpos
