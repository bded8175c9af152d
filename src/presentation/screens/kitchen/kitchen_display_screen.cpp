/*
 * Shows kitchen orders as one column of cards per stage and lets staff advance, drag, print or
 * inspect them. The screen builds a whole page from the view model's orders, the station and
 * priority choices and its width, and keeps a text key of what it built. When a model signals a
 * change, an equal key means that only the card times are refreshed, while a different one queues
 * a single rebuild. Columns hold no logic for saving a move: buttons and drops go through
 * callbacks to the screen, which asks the view model to update the order, and the board then
 * follows that model's change signal.
 */
#include "presentation/screens/kitchen/kitchen_display_screen.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "utils/app_error.h"
#include "utils/responsive.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/chip_row.h"
#include "widgets/banner.h"
#include "widgets/icons.h"
#include "widgets/metric_tile.h"
#include "widgets/status_pill.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/modal_panel.h"
#include "widgets/page_scaffold.h"
#include "widgets/question_box.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace kr = kitchen_rules;

namespace {

// Hands the tile's number label back through valueLabel, so the caller can keep it apart from the
// tile that owns it.
QWidget* metricTile(const QString& label, const QString& value, StatusTone tone, const QString& name,
                    QLabel** valueLabel, QWidget* parent) {
    auto* tile = new MetricTile(name, label, value, tone, parent);
    *valueLabel = tile->valueLabel();
    return tile;
}

}  // namespace

// ---- stage column ----------------------------------------------------------

KdsStageColumn::KdsStageColumn(const kr::KdsStage& stage, const QList<TransactionBundle>& orders, Actions actions,
                               bool compact, const QDateTime& now, QWidget* parent)
    : QFrame(parent), stage_(stage), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("kdsColumn_") + stage.key);
    setAttribute(Qt::WA_StyledBackground, true);
    setAcceptDrops(true);
    // Gives the column its normal surface and sets the "highlighted" property from the start, not
    // just after the first drag.
    setHighlighted(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    auto* icon = new IconLabel(stage.icon, 22, this);
    setTextTone(icon, textTone(stage.tone));
    heading->addWidget(icon);
    heading->addWidget(themedLabel(stage.label, TextStyle::titleMedium, 700, false, this), 1);
    QLabel* count = statusPill(QString::number(orders.size()), stage.tone, this);
    count->setObjectName(QStringLiteral("kdsColumnCount_") + stage.key);
    heading->addWidget(count);
    column->addLayout(heading);

    if (orders.isEmpty()) {
        auto* empty = themedLabel(kr::emptyStageMessage(stage.key), TextStyle::bodyMedium, 500, true, this);
        empty->setObjectName(QStringLiteral("kdsEmpty_") + stage.key);
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(compact ? 120 : 220);
        column->addWidget(empty, 1);
    } else {
        auto* list = new QScrollArea(this);
        list->setObjectName(QStringLiteral("kdsColumnList_") + stage.key);
        list->setWidgetResizable(true);
        list->setFrameShape(QFrame::NoFrame);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* inner = new QWidget(list);
        auto* cards = new QVBoxLayout(inner);
        cards->setContentsMargins(0, 0, 0, 0);
        cards->setSpacing(10);
        for (const TransactionBundle& order : orders) {
            // The callbacks capture the order by value, so they don't depend on known_, which the
            // screen fills in after this constructor has run. actions_ is looked up at click time,
            // and an action that was not supplied does nothing.
            KdsOrderCard::Actions a;
            a.onView = [this, order] {
                if (actions_.onDetails) actions_.onDetails(order);
            };
            a.onPrint = [this, order] {
                if (actions_.onPrint) actions_.onPrint(order);
            };
            // An order whose status has no successor leaves onAdvance empty. The next status is
            // worked out now and copied into the callback, so a click sends the step that matched
            // the card when it was built.
            if (const auto next = kr::nextStatus(order.transaction.kitchenStatus))
                a.onAdvance = [this, order, status = *next] {
                    if (actions_.onMove) actions_.onMove(order, status);
                };
            auto* card = new KdsOrderCard(order, std::move(a), compact, now, inner);
            cards->addWidget(card);
            // Kept so that the screen can refresh the times on these cards without rebuilding the
            // column.
            cards_ << card;
        }
        // Takes up the spare height, so a few cards stay at the top instead of spreading over the
        // column.
        cards->addStretch(1);
        list->setWidget(inner);
        const int per = compact ? 235 : 285;
        const int n = static_cast<int>(orders.size());
        // Room for the cards, within limits; beyond the upper one the list scrolls. At 285 per
        // card, one order gives 360 (raised from 285), two give 570 and three give 720 (cut from
        // 855). In compact form, at 235 per card, the same counts give 240, 470 and 640.
        list->setMinimumHeight(compact ? std::clamp(n * per, 240, 640) : std::clamp(n * per, 360, 720));
        column->addWidget(list, 1);
    }
    setMinimumHeight(compact ? 220 : 360);
}

// Searches known_, which holds the filtered orders of the whole board and not just this column's,
// because a dragged card usually comes from another column. The pointer refers into known_ and is
// valid only while that list is unchanged and the column exists.
const TransactionBundle* KdsStageColumn::findOrder(const QString& id) const {
    for (const TransactionBundle& o : known_)
        if (o.transaction.id == id) return &o;
    return nullptr;
}

// Returns false for an order that is not on the board or that this stage does not accept. True
// means that the move was handed on, not that it was stored: the update finishes later and may
// still fail. The order passed on is a reference into known_, which survives the call because the
// screen defers its rebuild.
bool KdsStageColumn::dropOrder(const QString& transactionId) {
    const TransactionBundle* order = findOrder(transactionId);
    if (!order || !kr::acceptsDrop(*order, stage_.key)) return false;
    if (actions_.onMove) actions_.onMove(*order, stage_.key);
    return true;
}

// Besides the colours, the state is kept as a property, so it can be read from the widget.
void KdsStageColumn::setHighlighted(bool on) {
    setSurface(this, on ? Surface::marked(stage_.tone) : Surface::raised);
    setProperty("highlighted", on);
}

// Reads the order id from the drag data and lights the column up only if the drop would be
// allowed. An absent or unknown id finds no order and is refused like a forbidden move.
void KdsStageColumn::dragEnterEvent(QDragEnterEvent* event) {
    const QString id = QString::fromUtf8(event->mimeData()->data(kKitchenOrderMime));
    const TransactionBundle* order = findOrder(id);
    if (order && kr::acceptsDrop(*order, stage_.key)) {
        setHighlighted(true);
        event->acceptProposedAction();
        return;
    }
    // Qt sends no drop to a widget that ignored the drag's entry, so a refused order can't be
    // released here.
    event->ignore();
}

void KdsStageColumn::dragLeaveEvent(QDragLeaveEvent* event) {
    setHighlighted(false);
    QFrame::dragLeaveEvent(event);
}

void KdsStageColumn::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the highlight has to be cleared here as well.
    setHighlighted(false);
    const QString id = QString::fromUtf8(event->mimeData()->data(kKitchenOrderMime));
    // Deferred: the drag's own event loop must end before the board is rebuilt.
    QPointer<KdsStageColumn> self(this);
    // Accepted on the strength of the order being known; whether the stage takes it is checked
    // again in dropOrder.
    if (findOrder(id)) event->acceptProposedAction();
    // Only the id is carried over, since the event and its data are gone by then, and the order is
    // looked up afresh. If the column is destroyed first, the call is dropped.
    QTimer::singleShot(0, this, [self, id] {
        if (self) self->dropOrder(id);
    });
}

// ---- screen -----------------------------------------------------------------

KitchenDisplayScreen::KitchenDisplayScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("kitchenDisplayScreen"));
    // The fallbacks from here to the clock fill in dependencies that the caller left out, so later
    // code can call playSound and now without testing them. The default sound beeps for an alert
    // and stays silent for a click.
    if (!deps_.playSound)
        deps_.playSound = [](KitchenSound sound) {
            if (sound == KitchenSound::alert) QApplication::beep();
        };
    if (!deps_.ask) deps_.ask = &askQuestion;
    if (!deps_.notify) deps_.notify = [](const QString& m) { AppMessenger::showMessage(m); };
    if (!deps_.now) deps_.now = [] { return QDateTime::currentDateTime(); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // An embedded screen gets neither the app bar nor the exit button, which is why both pointers
    // are tested wherever they are used.
    if (!deps_.embedded) {
        appBar_ = new AppBar(QStringLiteral("Kitchen Display"), false, this);
        auto* printer = new AppButton(AppButton::Role::icon, QStringLiteral("kdsPrinterSetup"),
                                      QStringLiteral("Printer Setup"), "printer", appBar_);
        auto* full = new AppButton(AppButton::Role::icon, QStringLiteral("kdsFullScreen"),
                                   QStringLiteral("Full Screen"), "fullscreen", appBar_);
        auto* logout = new AppButton(AppButton::Role::icon, QStringLiteral("kdsLogout"), QStringLiteral("Logout"),
                                     "logout", appBar_);
        connect(printer, &QPushButton::clicked, this, [this] {
            if (deps_.openRoute) deps_.openRoute(routes::printerSetup);
        });
        connect(full, &QPushButton::clicked, this, &KitchenDisplayScreen::toggleFullScreen);
        connect(logout, &QPushButton::clicked, this, [this] {
            if (deps_.logout) deps_.logout();
        });
        appBar_->actions()->addWidget(printer);
        appBar_->actions()->addWidget(full);
        appBar_->actions()->addWidget(logout);
        outer->addWidget(appBar_);
    }
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("kdsPage"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_, 1);
    if (!deps_.embedded) {
        // Parented to the screen but put in no layout: it floats over the page, so its position
        // and stacking order are set by hand.
        auto* exit = new AppButton(AppButton::Role::icon, QStringLiteral("kdsExitFullScreen"),
                                   QStringLiteral("Exit Full Screen"), "fullscreen-exit", this);
        connect(exit, &QPushButton::clicked, this, &KitchenDisplayScreen::toggleFullScreen);
        exit->hide();
        exitFullScreen_ = exit;
    }
    if (deps_.kitchen) connect(deps_.kitchen, &KitchenViewModel::changed, this, &KitchenDisplayScreen::onModelChanged);
    if (deps_.settings)
        connect(deps_.settings, &SettingsViewModel::changed, this, &KitchenDisplayScreen::onModelChanged);
    // The first build is immediate, so the board has content before any model signal arrives.
    rebuild();
    // Orders already loaded when the screen opens also get their notice check; without this they
    // would wait for the next change.
    scheduleNotice();
}

KitchenDisplayScreen::~KitchenDisplayScreen() = default;

// Null when there is no settings view model or it has no settings yet. The pointer is borrowed
// from the view model, so use it at once or copy the value, as printOrder does.
const StoreSettings* KitchenDisplayScreen::currentSettings() const {
    return deps_.settings && deps_.settings->settings() ? &*deps_.settings->settings() : nullptr;
}

QDateTime KitchenDisplayScreen::now() const { return deps_.now(); }

void KitchenDisplayScreen::notify(const QString& message) const {
    if (deps_.notify) deps_.notify(message);
}

// Sums up what decides the board's structure: stage, station and priority choices, device class,
// loading state, host problem, and the id and kitchen status of each order in list order. A new,
// removed, moved or reordered order changes the key; a change in something outside it does not
// cause a rebuild by itself. Anything new that the page's structure depends on has to be added
// here.
QString KitchenDisplayScreen::boardKey() const {
    QStringList parts;
    const KitchenViewModel* k = deps_.kitchen;
    // The parts are joined with "|". For orders A and B the key ends in "A:" plus A's status, then
    // "|B:" plus B's status, so one status change is enough to make it differ.
    parts << (k ? k->statusFilter() : QString()) << station_ << priority_
          << QString::number(static_cast<int>(Responsive::deviceType(width())))
          << (k && k->isLoading() ? QStringLiteral("L") : QStringLiteral("-")) << (k ? k->hostProblem() : QString());
    if (k)
        for (const TransactionBundle& b : k->allOrders())
            parts << b.transaction.id + QLatin1Char(':') + b.transaction.kitchenStatus;
    return parts.join(QLatin1Char('|'));
}

// Common entry point for model signals, filter choices and resizes. The rebuild is deferred
// because the caller may be a chip or combo box on the page that the rebuild deletes, still in the
// middle of its own signal.
void KitchenDisplayScreen::onModelChanged() {
    // Runs before the key comparison, so the notice is checked even when the board stays as it is.
    scheduleNotice();
    if (boardKey() == builtKey_) {
        // Only the clock moved: re-text the cards whose times changed.
        refreshTimes();
        return;
    }
    // Several changes in a row share one rebuild, which reads the latest state when it runs.
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is already down if flush rebuilt in the meantime, and the timer then has
        // nothing left to do.
        if (rebuildPending_) rebuild();
    });
}

// Brings the board up to date at once instead of waiting for the event loop. It deletes the
// current page, so don't call it from a signal handler of a widget on that page.
void KitchenDisplayScreen::flush() {
    if (rebuildPending_ || boardKey() != builtKey_) rebuild();
}

// Checks for a kitchen notice once control is back in the event loop, after the constructor or the
// model's signal has finished. It passes all orders, not the filtered ones, so a station or
// priority choice can't hide an order from the check. No message means no sound either.
void KitchenDisplayScreen::scheduleNotice() {
    QPointer<KitchenDisplayScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->deps_.kitchen) return;
        const auto message = self->notice_.run(self->deps_.kitchen->allOrders(), self->currentSettings());
        if (!message) return;
        self->deps_.playSound(KitchenSound::alert);
        self->notify(*message);
    });
}

// Re-texts the existing cards against one shared time, so they agree with each other. The
// remaining ready seconds come from the view model, or are empty without one. cardRefreshes_
// counts the cards that reported a change, not the calls.
void KitchenDisplayScreen::refreshTimes() {
    const QDateTime at = now();
    for (KdsStageColumn* c : columns_)
        for (KdsOrderCard* card : c->cards())
            if (card->refreshTime(
                    at, deps_.kitchen ? deps_.kitchen->readySecondsLeft(card->order().transaction.id) : std::nullopt))
                ++cardRefreshes_;
}

// Replaces the whole page with one built from the current state. The flag and key are set first,
// so a change arriving afterwards is compared with what this build shows.
void KitchenDisplayScreen::rebuild() {
    rebuildPending_ = false;
    builtKey_ = boardKey();
    ++boardBuilds_;
    // Both lists point to widgets of the old page, so they are emptied before that page is
    // deleted.
    columns_.clear();
    metrics_.clear();
    // Setting the new page below deletes the old one.
    page_ = new QWidget;
    page_->setObjectName(QStringLiteral("kdsPageBody"));
    auto* page = new QVBoxLayout(page_);
    page->setContentsMargins(16, 16, 16, 16);
    page->setSpacing(14);
    // Falls back to 1024 while the widget has no width, so the layout choices have something to
    // work with.
    const int w = width() > 0 ? width() : 1024;
    const bool compact = !Responsive::isTablet(w);
    buildHeader(page, compact);

    KitchenViewModel* k = deps_.kitchen;
    // The problem appears as a band above the filters, and the board is still built below it with
    // the orders the model holds.
    if (k && !k->hostProblem().isEmpty()) {
        // A refused session says what it means for the board and how to get the orders back.
        const QString text = k->sessionRefused() ? kSessionRefusedText : k->hostProblem();
        auto* band = new Banner(Banner::Kind::error, text, page_);
        band->setObjectName(QStringLiteral("kdsHostProblem"));
        problem_ = band->textLabel();
        problem_->setObjectName(QStringLiteral("kdsHostProblemText"));
        auto* retry =
            new AppButton(AppButton::Role::tonal, QStringLiteral("kdsRetry"), QStringLiteral("Retry"), "refresh", band);
        connect(retry, &QPushButton::clicked, this, [this] {
            if (deps_.kitchen) deps_.kitchen->retry();
        });
        band->addTrailing(retry);
        // Signing in again goes through the logout callback, so the button is offered only when
        // one was supplied. Retry is there for either kind of problem.
        if (k->sessionRefused() && deps_.logout) {
            auto* signIn = new AppButton(AppButton::Role::filled, QStringLiteral("kdsSignIn"),
                                         QStringLiteral("Sign In"), "login", band);
            connect(signIn, &QPushButton::clicked, this, [this] {
                if (deps_.logout) deps_.logout();
            });
            band->addTrailing(signIn);
        }
        page->addWidget(band);
    }
    buildFilters(page, compact);

    // While loading there are no columns, so column() returns null and refreshTimes finds no
    // cards.
    if (k && k->isLoading()) {
        auto* loading =
            themedLabel(QStringLiteral("Loading kitchen orders..."), TextStyle::bodyLarge, 600, true, page_);
        loading->setObjectName(QStringLiteral("kdsLoading"));
        loading->setAlignment(Qt::AlignCenter);
        loading->setMinimumHeight(200);
        page->addWidget(loading);
    } else {
        const QList<TransactionBundle> all = k ? k->allOrders() : QList<TransactionBundle>{};
        const QList<TransactionBundle> filtered = kr::filteredOrders(all, station_, priority_);
        const bool desktop = Responsive::isDesktop(w);
        const bool columnCompact = !desktop && Responsive::isMobile(w);
        auto* board = new QWidget(page_);
        board->setObjectName(QStringLiteral("kdsBoard"));
        // Stages stand side by side on a desktop width and are stacked on narrower ones.
        QBoxLayout* lay = desktop ? static_cast<QBoxLayout*>(new QHBoxLayout(board))
                                  : static_cast<QBoxLayout*>(new QVBoxLayout(board));
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(12);
        KdsStageColumn::Actions actions;
        QPointer<KitchenDisplayScreen> self(this);
        // The screen is held weakly, so a callback that outlives it does nothing.
        actions.onMove = [self](const TransactionBundle& o, const QString& s) {
            if (self) self->moveOrder(o, s);
        };
        actions.onPrint = [self](const TransactionBundle& o) {
            if (self) self->printOrder(o);
        };
        actions.onDetails = [self](const TransactionBundle& o) {
            if (self) self->showOrderDetails(o);
        };
        const QDateTime at = now();
        for (const QString& key : kr::visibleStages(k ? k->statusFilter() : QStringLiteral("All"))) {
            const auto stage = kr::stageFor(key);
            auto* col = new KdsStageColumn(*stage, kr::byStatus(filtered, key), actions, columnCompact, at, board);
            // Gives the column the orders of all stages, not just its own. Without this, findOrder
            // would find nothing and every drop would be refused.
            col->known_ = filtered;
            lay->addWidget(col, 1);
            columns_ << col;
        }
        // Fills most of the window but keeps a usable minimum: a window height of 768 gives 518,
        // while 500 would give 250 and is raised to 360.
        if (desktop) board->setMinimumHeight(std::max(360, (window() ? window()->height() : 768) - 250));
        page->addWidget(board, 1);
        // The cards were built with the time alone; this pass also gives them their remaining
        // ready seconds.
        refreshTimes();
    }
    page->addStretch(0);
    // The scroll area takes ownership of the new page and deletes the previous one, along with its
    // columns and cards.
    scroll_->setWidget(page_);
    // Keeps the floating exit button above the page that was just put in.
    if (exitFullScreen_) exitFullScreen_->raise();
}

void KitchenDisplayScreen::buildHeader(QVBoxLayout* page, bool compact) {
    auto* header = new QWidget(page_);
    header->setObjectName(QStringLiteral("kdsHeader"));
    QBoxLayout* lay =
        compact ? static_cast<QBoxLayout*>(new QVBoxLayout(header)) : static_cast<QBoxLayout*>(new QHBoxLayout(header));
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->addWidget(themedLabel(QStringLiteral("Kitchen Orders"), TextStyle::titleLarge, 800, false, header));
    titles->addWidget(themedLabel(QStringLiteral("Move each order from New to Preparing, Ready, and Completed."),
                                  TextStyle::bodyMedium, 400, true, header));
    lay->addLayout(titles, 1);
    const QList<TransactionBundle> all = deps_.kitchen ? deps_.kitchen->allOrders() : QList<TransactionBundle>{};
    // The tiles follow the station and priority choices; the stage chip is not applied here, so
    // Ready can show a count while its column is hidden.
    const kr::HeaderCounts counts = kr::headerCounts(kr::filteredOrders(all, station_, priority_), now());
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    // Reused for the three tiles, so each label must be stored in metrics_ before the next call
    // overwrites it.
    QLabel* value = nullptr;
    tiles->addWidget(metricTile(QStringLiteral("Active"), QString::number(counts.active), StatusTone::info,
                                QStringLiteral("kdsMetricActive"), &value, header));
    metrics_.insert(QStringLiteral("Active"), value);
    tiles->addWidget(metricTile(QStringLiteral("Ready"), QString::number(counts.ready), StatusTone::ready,
                                QStringLiteral("kdsMetricReady"), &value, header));
    metrics_.insert(QStringLiteral("Ready"), value);
    // Zero overdue orders use the ready tone; from one upwards the tile turns to the error tone.
    tiles->addWidget(metricTile(QStringLiteral("Overdue"), QString::number(counts.overdue),
                                counts.overdue == 0 ? StatusTone::ready : StatusTone::error,
                                QStringLiteral("kdsMetricOverdue"), &value,
                                header));
    metrics_.insert(QStringLiteral("Overdue"), value);
    auto* refresh = new AppButton(AppButton::Role::filled, QStringLiteral("kdsRefresh"), QStringLiteral("Refresh"),
                                  "refresh", header);
    connect(refresh, &QPushButton::clicked, this, [this] {
        if (deps_.kitchen) deps_.kitchen->loadOrders(true);
    });
    tiles->addWidget(refresh);
    lay->addLayout(tiles);
    page->addWidget(header);
}

void KitchenDisplayScreen::buildFilters(QVBoxLayout* page, bool compact) {
    auto* bar = new QWidget(page_);
    bar->setObjectName(QStringLiteral("kdsFilters"));
    QBoxLayout* lay =
        compact ? static_cast<QBoxLayout*>(new QVBoxLayout(bar)) : static_cast<QBoxLayout*>(new QHBoxLayout(bar));
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);
    // The chips must stay in the order of kStatusFilters, with "All" first and then the stages,
    // because the selected and clicked indexes are used directly as positions in that list.
    QList<ChipRow::Chip> chips = {{QStringLiteral("All"), "view-grid", QStringLiteral("kdsStageChip_All")}};
    for (const kr::KdsStage& s : kr::stages())
        chips << ChipRow::Chip{kr::statusLabel(s.key), s.icon, QStringLiteral("kdsStageChip_") + s.key};
    auto* row = new ChipRow(chips, QStringLiteral("kdsStageChip"), bar);
    row->setObjectName(QStringLiteral("kdsStageChips"));
    const QString filter = deps_.kitchen ? deps_.kitchen->statusFilter() : QStringLiteral("All");
    row->setSelectedIndex(static_cast<int>(kr::kStatusFilters.indexOf(filter)));
    connect(row, &ChipRow::chipClicked, this, [this](int index) {
        if (deps_.kitchen && index >= 0 && index < kr::kStatusFilters.size())
            deps_.kitchen->setStatusFilter(kr::kStatusFilters.at(index));
    });
    lay->addWidget(row, 1);
    // Builds one labelled filter box and ties it to a setter of the screen. The setter is copied
    // into the connection, which outlives this function.
    auto combo = [&](const QString& name, const QString& label, const QStringList& values, const QString& current,
                     void (KitchenDisplayScreen::*set)(const QString&)) {
        auto* box = new QWidget(bar);
        auto* l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(themedLabel(label, TextStyle::bodyMedium, 600, true, box));
        auto* c = new QComboBox(box);
        c->setObjectName(name);
        c->addItems(values);
        c->setCurrentText(current);
        // textActivated fires only when the user picks an entry, not on setCurrentText, so
        // rebuilding the bar does not trigger the setter again.
        connect(c, &QComboBox::textActivated, this, [this, set](const QString& v) { (this->*set)(v); });
        l->addWidget(c, 1);
        lay->addWidget(box);
    };
    combo(QStringLiteral("kdsStationFilter"), QStringLiteral("Station"), kr::kStationFilters, station_,
          &KitchenDisplayScreen::setStationFilter);
    combo(QStringLiteral("kdsPriorityFilter"), QStringLiteral("Priority"), kr::kPriorityFilters, priority_,
          &KitchenDisplayScreen::setPriorityFilter);
    page->addWidget(bar);
}

// Choosing the current station again does nothing. A new one changes the board key, so the board
// and the header counts are rebuilt on the next turn of the event loop. The priority setter works
// the same way.
void KitchenDisplayScreen::setStationFilter(const QString& station) {
    if (station == station_) return;
    station_ = station;
    onModelChanged();
}

void KitchenDisplayScreen::setPriorityFilter(const QString& priority) {
    if (priority == priority_) return;
    priority_ = priority;
    onModelChanged();
}

// Null when the stage is hidden by the filter or the orders are loading. The pointer is good only
// until the next rebuild.
KdsStageColumn* KitchenDisplayScreen::column(const QString& key) const {
    for (KdsStageColumn* c : columns_)
        if (c->key() == key) return c;
    return nullptr;
}

// Asks the view model for the new status and reports the outcome when it is known. No card is
// moved here: the board changes when the model does. An order already in the wanted status is left
// alone, without sound or message.
void KitchenDisplayScreen::moveOrder(const TransactionBundle& order, const QString& status) {
    if (!deps_.kitchen || order.transaction.kitchenStatus == status) return;
    QPointer<KitchenDisplayScreen> self(this);
    // The continuation runs in the screen's thread, so it may touch widgets. It takes the future
    // itself rather than a result, so it runs after a failure too and can look at the error.
    deps_.kitchen->updateOrderStatus(order.transaction.id, status).then(this, [self, status](QFuture<void> done) {
        try {
            // Already finished at this point, so it does not block; the call is there to rethrow
            // an error from the update.
            done.waitForFinished();
        } catch (const std::exception& e) {
            // The move did not happen: no sound, and the reason instead of the notice.
            if (self) self->notify(errorText(e));
            return;
        }
        if (!self) return;
        // Only some target stages click, but each successful move shows its message.
        if (kr::clicksOnMove(status)) self->deps_.playSound(KitchenSound::click);
        self->notify(kr::movedMessage(status));
    });
}

void KitchenDisplayScreen::printOrder(const TransactionBundle& order) {
    KitchenTicketPrint print;
    // Settings are read when the print flow asks for them and handed over as a copy, so it holds
    // no pointer into the view model. Without settings it gets an empty value.
    print.settings = [this]() -> std::optional<StoreSettings> {
        const StoreSettings* s = currentSettings();
        return s ? std::optional<StoreSettings>(*s) : std::nullopt;
    };
    print.printer = deps_.printer;
    print.ask = deps_.ask;
    print.openRoute = deps_.openRoute;
    print.notify = deps_.notify;
    print.now = deps_.now;
    print.run(this, order);
}

// Opens the order in a bottom sheet. The print callback keeps its own copy of the order, so a
// board rebuild while the sheet is open does not affect it.
void KitchenDisplayScreen::showOrderDetails(const TransactionBundle& order) {
    QPointer<KitchenDisplayScreen> self(this);
    // The sheet's content needs a callback that closes the panel, yet the panel can be created
    // only once the content exists. The shared pointer is captured empty and filled in afterwards;
    // being weak inside, it also turns null if the panel is deleted first.
    auto guard = std::make_shared<QPointer<ModalPanel>>();
    QWidget* content = makeOrderDetailsSheet(order, [self, guard, order] {
        // The sheet is closed before printing, so the print flow's questions don't appear behind
        // it.
        if (*guard) (*guard)->accept();
        if (self) self->printOrder(order);
    });
    auto* panel = new ModalPanel(this, content, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("kdsOrderDetailsPanel"));
    *guard = panel;
    detailsPanel_ = panel;
    panel->open();
}

// Hides the app bar and shows the floating button that brings it back. An embedded screen has
// neither, so it ignores the call.
void KitchenDisplayScreen::toggleFullScreen() {
    if (deps_.embedded) return;
    // The board takes the whole page; the application window itself is left as it is.
    fullScreen_ = !fullScreen_;
    if (appBar_) appBar_->setVisible(!fullScreen_);
    if (exitFullScreen_) {
        exitFullScreen_->setVisible(fullScreen_);
        // Placed 12 from the top and right edges: with a width of 1000 and a button 40 wide, x is
        // 948. The size hint is used because the button has no layout to size it.
        exitFullScreen_->move(width() - exitFullScreen_->sizeHint().width() - 12, 12);
        exitFullScreen_->raise();
    }
}

void KitchenDisplayScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (exitFullScreen_) exitFullScreen_->move(width() - exitFullScreen_->sizeHint().width() - 12, 12);
    // A resize within one device class leaves the key equal, so just the times are refreshed;
    // crossing into another class queues a rebuild with the other layout.
    onModelChanged();
}

}  // namespace qpos
