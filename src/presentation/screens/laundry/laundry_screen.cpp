/*
 * Shows laundry orders as a wide board of stage columns or as narrow tabs of cards, and passes the
 * user's clicks on to order actions, hooks and tool sheets. Showing the screen leads to reload(),
 * which loads through the view model; rebuild() then picks the loading, error or content page of
 * stack_. An unchanged board is refilled in place by fillBoard(), while tabs are built anew. A
 * minute timer asks for unforced rebuilds, which signature() cuts short when no completed order
 * changed its display. Order actions go to actions_, which reports back through the callbacks set
 * in actionDependencies().
 */
#include "presentation/screens/laundry/laundry_screen.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/laundry/laundry_board_list.h"
#include "presentation/screens/laundry/laundry_board_settings_sheet.h"
#include "presentation/screens/laundry/laundry_dashboard_sheet.h"
#include "presentation/screens/laundry/laundry_history_sheet.h"
#include "presentation/screens/laundry/laundry_monitoring_sheet.h"
#include "presentation/screens/laundry/laundry_screen_parts.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/responsive.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "widgets/app_button.h"
#include "widgets/chip_row.h"
#include "widgets/elided_label.h"
#include "widgets/modal_panel.h"
#include "widgets/question_box.h"
#include "widgets/section_card.h"
#include "widgets/state_views.h"
#include "widgets/status_pill.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

using namespace laundry_board;
using namespace laundry_screen_ui;

namespace {

constexpr int kColumnWidth = 270;
constexpr int kColumnGap = 10;
// The scroll area around the columns is made 16 pixels taller than this, 636 in all.
constexpr int kBoardHeight = 620;
// Blank space after the last content of either layout, giving it room to scroll out from under the
// floating button in the bottom right corner.
constexpr int kEndRoom = 86;

}  // namespace

// actionDependencies() reads deps_, so deps_ has to be declared before actions_ in the class:
// members are initialised in declaration order. The callbacks it creates capture this while the
// screen is still under construction and are only stored at that point.
LaundryScreen::LaundryScreen(Dependencies deps, QWidget* parent)
    : PageScaffold(QStringLiteral("Laundry Shop"), true, parent),
      deps_(std::move(deps)),
      actions_(actionDependencies()) {
    setObjectName(QStringLiteral("laundryScreen"));
    // A precondition for the whole class: laundry is used without a test from here on.
    Q_ASSERT(deps_.laundry);

    newOrder_ = new AppButton(AppButton::Role::icon, QStringLiteral("laundryNewOrderButton"),
                              QStringLiteral("New Laundry Order"), "plus", appBar());
    tools_ = new AppButton(AppButton::Role::icon, QStringLiteral("laundryToolsButton"), QStringLiteral("Laundry tools"),
                           "dots-vertical", appBar());
    auto* refresh = new AppButton(AppButton::Role::icon, QStringLiteral("laundryRefreshButton"),
                                  QStringLiteral("Refresh"), "refresh", appBar());
    appBar()->actions()->addWidget(newOrder_);
    appBar()->actions()->addWidget(tools_);
    appBar()->actions()->addWidget(refresh);
    connect(newOrder_, &QPushButton::clicked, this, [this] { openNewOrder(); });
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    connect(tools_, &QPushButton::clicked, this, [this] {
        // Built afresh for each click, so its entries follow the user's present rights. popup()
        // returns at once, which is why the menu lives on the heap and deletes itself on closing.
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("laundryToolsMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const ToolEntry& e : toolEntries()) {
            QAction* a = menu->addAction(e.label);
            a->setObjectName(QStringLiteral("laundryTool-") + e.key);
            // The key is copied into the handler because e refers to a list element that is gone
            // by the time an entry is chosen.
            connect(a, &QAction::triggered, this, [this, key = e.key] { runTool(key); });
        }
        menu->popup(tools_->mapToGlobal(QPoint(0, tools_->height())));
    });

    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("laundryBody"));
    loading_ = new LoadingView(QStringLiteral("Loading..."), stack_);
    error_ = new QWidget(stack_);
    error_->setObjectName(QStringLiteral("laundryErrorView"));
    {
        auto* v = new QVBoxLayout(error_);
        v->addStretch(1);
        errorText_ = text(QString(), TextStyle::bodyLarge, 600, false, error_);
        errorText_->setObjectName(QStringLiteral("laundryErrorText"));
        errorText_->setAlignment(Qt::AlignCenter);
        auto* retry = new AppButton(AppButton::Role::filled, QStringLiteral("laundryRetryButton"),
                                    QStringLiteral("Retry"), "refresh", error_);
        connect(retry, &QPushButton::clicked, this, [this] { reload(); });
        v->addWidget(errorText_);
        auto* h = new QHBoxLayout;
        h->addStretch(1);
        h->addWidget(retry);
        h->addStretch(1);
        v->addLayout(h);
        v->addStretch(1);
    }
    // Only the two fixed pages are added here. The third, content_, is null until rebuild() first
    // has orders to show.
    stack_->addWidget(loading_);
    stack_->addWidget(error_);
    body()->addWidget(stack_, 1);

    fab_ = new AppButton(AppButton::Role::filled, QStringLiteral("laundryFloatingNewOrder"),
                         QStringLiteral("New Order"), "plus", this);
    connect(fab_, &QPushButton::clicked, this, [this] { openNewOrder(); });

    timer_ = new QTimer(this);
    // 60 * 1000 ms is one minute, the unit in which the automatic hiding of completed orders is
    // set.
    timer_->setInterval(60 * 1000);
    connect(timer_, &QTimer::timeout, this, &LaundryScreen::minuteTick);
    timer_->start();
    connect(deps_.laundry, &LaundryViewModel::changed, this, [this] {
        // Changes are skipped while the screen is hidden, since the next showEvent() reloads
        // anyway, and while reloading_ is set, since reload() then does one build of its own.
        if (!reloading_ && isVisible()) rebuild(true);
    });
    // The body is built once shown (its first load), at the size it shows at.
    const bool operate = deps_.laundry->canOperateLaundry();
    newOrder_->setEnabled(operate);
    fab_->setEnabled(operate);
    stack_->setCurrentWidget(loading_);
}

LaundryScreen::~LaundryScreen() = default;

// All time-dependent display in this class asks here, so a clock given in deps_ governs both the
// hiding of completed orders and their countdown texts.
QDateTime LaundryScreen::now() const { return (deps_.clock ? *deps_.clock : Clock::system()).nowDateTime(); }

// The body spans the screen's width.
int LaundryScreen::bodyWidth() const { return width(); }

int LaundryScreen::ask(const QString& title, const QString& t, const QStringList& buttons) {
    if (deps_.ask) return deps_.ask(this, title, t, buttons);
    return askQuestion(this, title, t, buttons);
}

// Has two courses. A model that loads at once runs with reloading_ set and is followed by a single
// forced rebuild. One that loads in the background returns early, and its later notification
// reaches rebuild() through the changed connection.
void LaundryScreen::reload() {
    LaundryViewModel& m = *deps_.laundry;
    QPointer<LaundryScreen> self(this);
    // Runs before the load's one notification (or at once when it fails
    // before reading), so that notification shows the outcome.
    auto settle = [self](const QString& failure) {
        // The answer can arrive after the screen is gone, so it goes through a QPointer instead of
        // this.
        if (!self) return;
        if (failure.isEmpty()) {
            self->loadError_.clear();
            self->loadedOnce_ = true;
            return;
        }
        // loadedOnce_ is left alone on failure. That lets rebuild() tell a failed first load,
        // which fills the page with the error, from a failed later one, which keeps the old orders
        // under an error bar.
        self->loadError_ = failure;
        qCWarning(lcUi).noquote() << "Laundry load failed:" << failure;
    };
    if (!m.loadsInBackground()) {
        // The load's own notifications build nothing: one build after it.
        reloading_ = true;
        m.loadInBackground(this, settle);
        // The load runs other code that may destroy this screen, so no member may be touched
        // before this test.
        if (!self) return;
        reloading_ = false;
        rebuild(true);
        return;
    }
    m.loadInBackground(this, settle);
    // Until the answer: the loading view before a first load (or the failure
    // that came before any read), else what is shown stays.
    if (self && (!loadedOnce_ || !loadError_.isEmpty())) rebuild(true);
}

// Unforced, so a minute in which no completed order changes its display builds nothing.
void LaundryScreen::minuteTick() { rebuild(false); }

void LaundryScreen::showEvent(QShowEvent* event) {
    PageScaffold::showEvent(event);
    // Each visit loads once after its first frame.
    QPointer<LaundryScreen> self(this);
    // The visibility test drops the load if the screen was hidden again before the timer fired.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) self->reload();
    });
}

void LaundryScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    fab_->adjustSize();
    // Keeps the button 18 pixels from the right and bottom edges: on a screen 400 wide, a button
    // 120 wide starts at x = 400 - 120 - 18 = 262.
    fab_->move(width() - fab_->width() - 18, height() - fab_->height() - 18);
    fab_->raise();
    // A resize rebuilds only when the width crosses the limit between board and tabs. Before the
    // first content there is nothing to swap, as the first build reads the width itself.
    if (content_ && showsBoard(bodyWidth()) != showingBoard_) rebuild(true);
}

void LaundryScreen::changeEvent(QEvent* event) {
    PageScaffold::changeEvent(event);
    // Colours such as the stage icons' are fixed when a widget is built. A switch between light
    // and dark also changes BoardShape, which keeps rebuild() from merely refilling the old board.
    if (event->type() == QEvent::PaletteChange) rebuild(true);
}

QString LaundryScreen::shownBody() const {
    if (stack_->currentWidget() == loading_) return QStringLiteral("loading");
    if (stack_->currentWidget() == error_) return QStringLiteral("error");
    return showingBoard_ ? QStringLiteral("board") : QStringLiteral("tabs");
}

QList<ToolEntry> LaundryScreen::toolEntries() const {
    return laundry_board::toolEntries(deps_.laundry->canManageLaundrySetup());
}

// What the shown layout depends on; a tick that leaves it unchanged builds nothing.
QStringList LaundryScreen::signature(int minutes, bool board) const {
    const LaundryViewModel& m = *deps_.laundry;
    const QDateTime at = now();
    // Only completed orders add entries, as they are the ones that time alone can change. Order
    // "7" adds "7+" and its countdown text while it is on the board, and an entry starting "7-"
    // once hidden. A change to any other order is not seen here and needs rebuild(true).
    QStringList sig{board ? QStringLiteral("board") : QString(QStringLiteral("tabs") + QString::number(currentTab_))};
    for (const LaundryOrder& o : m.orders()) {
        if (!o.isCompleted()) continue;
        sig << o.id + (hiddenFromBoard(o, minutes, at) ? QStringLiteral("-") : QStringLiteral("+")) +
                   completedHideText(o, minutes, at).value_or(QString());
    }
    return sig;
}

// Decides in a fixed order: loading page, full error page, early exit, refill in place, full
// build. force skips the early exit only; a forced call can still end in a refill.
void LaundryScreen::rebuild(bool force) {
    LaundryViewModel& m = *deps_.laundry;
    const bool operate = m.canOperateLaundry();
    newOrder_->setEnabled(operate);
    fab_->setEnabled(operate);
    // Before the first load (none asked yet, or one running) the loading
    // view, never an empty board.
    const bool waiting = m.isLoading() || (!m.isLoaded() && loadError_.isEmpty());
    // loadedOnce_ keeps a reload from replacing orders already on screen with the loading page.
    // When a failed first load is tried again, isLoading() makes waiting true, so this page comes
    // before the old error.
    if (waiting && m.orders().isEmpty() && !loadedOnce_) {
        stack_->setCurrentWidget(loading_);
        return;
    }
    if (!loadError_.isEmpty() && !loadedOnce_) {
        errorText_->setText(QStringLiteral("Unable to load laundry orders. ") + loadError_);
        stack_->setCurrentWidget(error_);
        return;
    }
    const bool board = showsBoard(bodyWidth());
    const QStringList sig = signature(m.smsSettings().completedAutoRemoveMinutes, board);
    // The current page is compared too: with an equal signature but the loading or error page in
    // front, the content still has to be brought back.
    if (!force && content_ && sig == lastSignature_ && board == showingBoard_ && stack_->currentWidget() == content_)
        return;
    lastSignature_ = sig;
    // Gathers what is fixed when the board is built: the right to operate, the error bar, margins,
    // the phone layout and the dark theme. If one of these differs, a refill would leave stale
    // widgets, so the board is built again. Anything new that buildBoard() fixes at build time
    // belongs here as well.
    const BoardShape shape{operate, loadError_, pageMargin(window() ? window()->width() : width()),
                           Responsive::isMobile(window() ? window()->width() : width()), currentTokens().dark};
    if (board && showingBoard_ && content_ && stack_->currentWidget() == content_ && shape == boardShape_) {
        // The same board: its figures, counts and painted lists change in place.
        fillBoard();
        ++builds_;
        return;
    }
    showingBoard_ = board;
    boardShape_ = shape;
    // buildColumn() appends to this list, and the old entries point into the page about to be
    // deleted. After buildTabs() it stays empty.
    columns_.clear();
    QWidget* next = board ? buildBoard() : buildTabs();
    ++builds_;
    if (!loadError_.isEmpty()) {
        // A later load failed: what was loaded stays, with the error and a retry above it.
        auto* holder = new QWidget;
        auto* v = new QVBoxLayout(holder);
        v->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QWidget(holder);
        auto* h = new QHBoxLayout(bar);
        h->setContentsMargins(12, 6, 12, 6);
        auto* warn = text(QStringLiteral("Unable to load laundry orders. ") + loadError_, TextStyle::bodyMedium, 700,
                          false, bar);
        warn->setObjectName(QStringLiteral("laundryErrorText"));
        setTextTone(warn, TextTone::error);
        auto* retry = new AppButton(AppButton::Role::text, QStringLiteral("laundryRetryButton"),
                                    QStringLiteral("Retry"), "refresh", bar);
        connect(retry, &QPushButton::clicked, this, [this] { reload(); });
        h->addWidget(warn, 1);
        h->addWidget(retry);
        v->addWidget(bar);
        v->addWidget(next, 1);
        next = holder;
    }
    if (content_) {
        stack_->removeWidget(content_);
        // The old page may hold the button whose click led here, such as Retry in the error bar,
        // so it is only scheduled for deletion. Unparenting it at once keeps findChild() from
        // finding its widgets next to the new ones of the same names.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = next;
    stack_->addWidget(content_);
    stack_->setCurrentWidget(content_);
    fab_->raise();
}

// ---- the wide layout ----------------------------------------------------------------

QWidget* LaundryScreen::buildBoard() {
    LaundryViewModel& m = *deps_.laundry;
    const int margin = pageMargin(window() ? window()->width() : width());
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("laundryBoard"));
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(margin, margin, margin, margin);
    v->setSpacing(12);
    // One model serves both the header and the final fillBoard(model), so the figures and the
    // columns come from the same moment.
    const BoardModel model = boardModel(m.orders(), m.smsSettings().completedAutoRemoveMinutes, now());
    v->addWidget(buildHeader(model, inner));

    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(kColumnGap);
    // Columns must be made in boardStages() order, because fillBoard() and stageList() match
    // columns_ to stages by index.
    for (const QString& stage : boardStages()) h->addWidget(buildColumn(stage, row));
    h->addStretch(1);
    auto* across = new QScrollArea;
    across->setObjectName(QStringLiteral("laundryStageBoard"));
    across->setFrameShape(QFrame::NoFrame);
    across->setWidgetResizable(true);
    across->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    across->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    across->setFixedHeight(kBoardHeight + 16);
    across->setWidget(row);
    // The columns scroll across by a second bar at their top as well, in
    // view with the board's first lines, not only at the board's bottom.
    auto* band = new QWidget;
    auto* bv = flatColumn(band, 4);
    auto* acrossTop = new QScrollBar(Qt::Horizontal, band);
    acrossTop->setObjectName(QStringLiteral("laundryStageBoardTopBar"));
    QScrollBar* acrossBottom = across->horizontalScrollBar();
    // Copies the bottom bar's range and steps whenever the content or the viewport changes width.
    // A range of 0 to 390 shows the top bar; 0 to 0 means that all columns fit, and hides it.
    connect(acrossBottom, &QScrollBar::rangeChanged, acrossTop, [acrossTop, acrossBottom](int min, int max) {
        acrossTop->setRange(min, max);
        acrossTop->setPageStep(acrossBottom->pageStep());
        acrossTop->setSingleStep(acrossBottom->singleStep());
        acrossTop->setVisible(max > min);
    });
    // The bars drive each other without looping, because a scroll bar emits valueChanged only when
    // its value really changes.
    connect(acrossBottom, &QScrollBar::valueChanged, acrossTop, &QScrollBar::setValue);
    connect(acrossTop, &QScrollBar::valueChanged, acrossBottom, &QScrollBar::setValue);
    acrossTop->setVisible(false);
    bv->addWidget(acrossTop);
    bv->addWidget(across);
    auto* section = new SectionCard(QStringLiteral("Stage Board"), band, nullptr, false, false, inner);
    section->setTitleIcon("view-dashboard");
    v->addWidget(section);
    v->addSpacing(kEndRoom);
    v->addStretch(1);
    QScrollArea* scroller = verticalScroller(inner, nullptr);
    // Comes last, as it writes into the metricValues_ and columns_ that buildHeader() and
    // buildColumn() have just filled.
    fillBoard(model);
    return scroller;
}

void LaundryScreen::fillBoard() {
    const LaundryViewModel& m = *deps_.laundry;
    fillBoard(boardModel(m.orders(), m.smsSettings().completedAutoRemoveMinutes, now()));
}

// Writes the figures, counts and cards into existing widgets. model.columns holds positions in
// m.orders(), not orders, so the model must have been made from the list as it is now.
void LaundryScreen::fillBoard(const BoardModel& model) {
    LaundryViewModel& m = *deps_.laundry;
    // Values are found by metric label. A label without a tile gives a null pointer and is passed
    // over.
    for (const Metric& metric : headerMetrics(model, m.todayReport()))
        if (ElidedLabel* value = metricValues_.value(metric.label)) value->setText(metric.value);
    const bool operate = m.canOperateLaundry();
    const QList<LaundryOrder>& all = m.orders();
    for (int i = 0; i < boardStages().size() && i < columns_.size(); ++i) {
        const Column& column = columns_.at(i);
        const QList<int>& orders = model.columns.at(i);
        QList<LaundryBoardCard> cards;
        cards.reserve(orders.size());
        for (int index : orders) {
            const LaundryOrder& order = all.at(index);
            // The print key takes the completed flag along with the id, so printing an order's
            // ticket and printing its final receipt are tracked as separate jobs.
            cards << LaundryBoardCard::of(order, operate, isMoving(order.id),
                                          isPrinting(LaundryTicketPrinter::keyOf(order.id, order.isCompleted())));
        }
        column.count->setText(QString::number(orders.size()));
        column.list->stageModel()->setCards(std::move(cards));
        // Exactly one of the list and the empty text is shown. stageList() relies on this and
        // treats a hidden list as no list.
        column.list->setVisible(!orders.isEmpty());
        column.empty->setVisible(orders.isEmpty());
    }
}

QWidget* LaundryScreen::buildHeader(const BoardModel& board, QWidget* parent) {
    LaundryViewModel& m = *deps_.laundry;
    AppButton* add = nullptr;
    // Without the right to operate the button is left out rather than disabled. A change of that
    // right alters BoardShape, so the header is built again.
    if (m.canOperateLaundry()) {
        add = new AppButton(AppButton::Role::filled, QStringLiteral("laundryHeaderNewOrder"),
                            QStringLiteral("New Order"), "plus");
        connect(add, &QPushButton::clicked, this, [this] { openNewOrder(); });
    }
    const bool phone = Responsive::isMobile(window() ? window()->width() : width());
    QWidget* tiles =
        metricRow(headerMetrics(board, m.todayReport()),
                  {"format-list-bulleted", "clipboard-check", "alert-circle-outline", "cash"}, phone, nullptr);
    // The old pointers belong to an earlier header, so they are dropped before the new tiles are
    // searched.
    metricValues_.clear();
    // The map key is the object name without its prefix: "laundryMetricValue-Cash" is stored as
    // "Cash". What follows the prefix must equal Metric::label, or fillBoard() cannot find the
    // tile.
    for (auto* value : tiles->findChildren<ElidedLabel*>())
        if (value->objectName().startsWith(QLatin1String("laundryMetricValue-")))
            metricValues_.insert(value->objectName().mid(int(qstrlen("laundryMetricValue-"))), value);
    auto* card = new SectionCard(QStringLiteral("Laundry Workflow"), tiles, add, false, false, parent);
    card->setObjectName(QStringLiteral("laundryBoardHeader"));
    card->setTitleIcon("tshirt-crew");
    return card;
}

QWidget* LaundryScreen::buildColumn(const QString& stage, QWidget* parent) {
    const StatusTone tone = stageTone(stage);
    auto* column = new QFrame(parent);
    column->setObjectName(QStringLiteral("laundryColumn-") + stage);
    column->setFixedWidth(kColumnWidth);
    setSurface(column, Surface::accented(tone));
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(10, 10, 10, 10);
    v->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(glyph(stageIcon(stage), AppTheme::statusColor(currentTokens(), tone), 20, column));
    auto* title = text(stageLabel(stage), TextStyle::titleSmall, 800, false, column);
    title->setWordWrap(false);
    head->addWidget(title, 1);
    // Starts empty; fillBoard() writes the number of orders, both in the first build and in later
    // refills.
    auto* count = statusPill(QString(), tone, column);
    count->setObjectName(QStringLiteral("laundryColumnCount-") + stage);
    head->addWidget(count);
    v->addLayout(head);

    // The empty text and the painted list both stay; fillBoard shows one.
    auto* empty = text(emptyColumnText(stage), TextStyle::bodyMedium, 500, true, column);
    empty->setObjectName(QStringLiteral("laundryColumnEmpty-") + stage);
    empty->setAlignment(Qt::AlignCenter);
    auto* list = new LaundryStageList(new LaundryStageModel({}), column);
    list->setObjectName(QStringLiteral("laundryStageList-") + stage);
    // The list reports an order id and an action key, not an order, so the handler keeps no copy
    // that a refill could make stale.
    connect(list, &LaundryStageList::actionTriggered, this,
            [this](const QString& orderId, const QString& key) { runCardAction(orderId, key); });
    v->addWidget(empty, 1);
    v->addWidget(list, 1);
    columns_.append(Column{count, empty, list});
    return column;
}

// Gives null in the tab layout, for an unknown stage (indexOf returns -1) and for a column without
// orders.
LaundryStageList* LaundryScreen::stageList(const QString& stage) const {
    if (!content_ || !showingBoard_) return nullptr;
    const qsizetype i = boardStages().indexOf(stage);
    if (i < 0 || i >= columns_.size() || columns_.at(i).list->isHidden()) return nullptr;
    return columns_.at(i).list;
}

// ---- the narrow layout ------------------------------------------------------------------

QWidget* LaundryScreen::buildTabs() {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("laundryTabs"));
    auto* v = flatColumn(holder, 0);
    QList<ChipRow::Chip> chips;
    for (const Tab& tab : tabs()) chips << ChipRow::Chip{tab.label, tab.icon, QStringLiteral("laundryTab-") + tab.key};
    auto* strip = new ChipRow(chips, QStringLiteral("laundryTab"), holder);
    strip->setObjectName(QStringLiteral("laundryTabStrip"));
    strip->setSelectedIndex(currentTab_);
    v->addWidget(strip);
    // value() gives a default tab with an empty key if currentTab_ is out of range, where at()
    // would be invalid.
    v->addWidget(tabPage(tabs().value(currentTab_).key, holder), 1);
    connect(strip, &ChipRow::chipClicked, this, [this](int index) {
        if (index == currentTab_) return;
        currentTab_ = index;
        // The rebuild replaces the strip that is just now emitting this signal, so it waits for
        // the event loop. currentTab_ is set first because the rebuild reads it.
        QTimer::singleShot(0, this, [this] { rebuild(true); });
    });
    return holder;
}

QWidget* LaundryScreen::tabPage(const QString& key, QWidget* parent) {
    LaundryViewModel& m = *deps_.laundry;
    const int margin = pageMargin(window() ? window()->width() : width());
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("laundryTabPage-") + key);
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(margin, margin, margin, margin);
    auto* list = new QWidget;
    auto* lv = flatColumn(list, 10);
    // Gives positions in m.orders(), filtered with the same hide time that the board uses.
    const QList<int> listed = ordersForTab(m.orders(), key, m.smsSettings().completedAutoRemoveMinutes, now());
    for (int index : listed) lv->addWidget(compactCard(m.orders().at(index), list));
    if (listed.isEmpty()) {
        auto* empty =
            new EmptyState(emptyTabTitle(key), QStringLiteral("Laundry orders will appear here as they move stages."),
                           "inbox", nullptr, list);
        empty->setObjectName(QStringLiteral("laundryTabEmpty-") + key);
        lv->addWidget(empty);
    }
    AppButton* add = nullptr;
    // Only the "new" tab offers this button. Unlike the one in the board's header it is always
    // made here, and disabled without the right to operate.
    if (key == QLatin1String("new")) {
        add =
            new AppButton(AppButton::Role::text, QStringLiteral("laundryTabNewOrder"), QStringLiteral("Order"), "plus");
        add->setEnabled(m.canOperateLaundry());
        connect(add, &QPushButton::clicked, this, [this] { openNewOrder(); });
    }
    v->addWidget(new SectionCard(tabTitle(key), list, add, false, false, inner));
    v->addSpacing(kEndRoom);
    v->addStretch(1);
    return verticalScroller(inner, parent);
}

// A hook may supply the whole card; if it returns null, the card below is built instead. The tool
// sheets get their cards from here too, through toolContext().
QWidget* LaundryScreen::compactCard(const LaundryOrder& order, QWidget* parent) {
    if (deps_.hooks.compactCard)
        if (QWidget* card = deps_.hooks.compactCard(*this, order, parent)) return card;
    const QString shown = displayStatus(order.status);
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("laundryCompactCard-") + order.id);
    setSurface(card, Surface::card);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(4);
    auto* top = new QHBoxLayout;
    auto* title = new ElidedLabel(order.orderNumber + QStringLiteral(" \u2022 ") + order.customerName, 1, card);
    title->setTone(TextTone::onSurface);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    top->addWidget(title, 1);
    // first() needs a non-empty list, so cardBadges() has to give at least one badge, with the one
    // wanted at the top right in front.
    const Badge pay = cardBadges(order).first();
    top->addWidget(statusPill(pay.text, pay.tone, card));
    v->addLayout(top);
    v->addWidget(text(order.serviceName + QStringLiteral(" \u2022 ") + AppFormatters::quantity(order.quantity) +
                          QLatin1Char(' ') + quantityUnit(order.quantityType),
                      TextStyle::bodySmall, 400, true, card));
    auto* badges = new QWidget(card);
    auto* wrap = new WrapLayout(6, 6, badges);
    wrap->setContentsMargins(0, 0, 0, 0);
    // The three work stages share the badge "Processing" and get a second one naming the stage: an
    // order in "washing" shows both, while one outside these stages shows its stage label alone.
    const bool processing =
        shown == QLatin1String("washing") || shown == QLatin1String("drying") || shown == QLatin1String("folding");
    const StatusTone stage = stageTone(shown);
    wrap->addWidget(statusPill(processing ? QStringLiteral("Processing") : stageLabel(shown), stage, badges));
    if (processing) wrap->addWidget(statusPill(QStringLiteral("Stage: ") + stageLabel(shown), stage, badges));
    wrap->addWidget(statusPill(AppFormatters::currency(order.total), StatusTone::neutral, badges));
    if (order.pickupAt && !order.pickupAt->trimmed().isEmpty())
        wrap->addWidget(
            statusPill(QStringLiteral("Pickup ") + shortDate(*order.pickupAt), StatusTone::neutral, badges));
    wrap->addWidget(statusPill(orderTypeOf(order), StatusTone::success, badges));
    // The countdown badge appears only when completedHideText() has a text for this order at this
    // moment.
    if (const auto hide = completedHideText(order, deps_.laundry->smsSettings().completedAutoRemoveMinutes, now()))
        wrap->addWidget(statusPill(*hide, StatusTone::success, badges));
    v->addWidget(badges);
    auto* actions = new QWidget(card);
    auto* aw = new WrapLayout(6, 6, actions);
    aw->setContentsMargins(0, 2, 0, 0);
    // Stage and print buttons need the right to operate; "View Details" below is there for
    // everyone.
    if (deps_.laundry->canOperateLaundry()) {
        if (!order.isCompleted() && !order.isCancelled()) {
            const bool busy = isMoving(order.id);
            auto* stage =
                new AppButton(AppButton::Role::tonal, QStringLiteral("laundryCompactStage-") + order.id,
                              busy ? QStringLiteral("Saving...") : compactStageLabel(order), nullptr, actions);
            stage->setEnabled(!busy);
            // The order is captured by value, as the view model's list may change while the card
            // is on screen. The next stage is worked out at the click, and an order that has none
            // is left alone.
            connect(stage, &QPushButton::clicked, this, [this, order] {
                if (const auto next = nextStageFor(order)) moveOrder(order, *next);
            });
            aw->addWidget(stage);
        }
        // One flag decides both the print key and what is printed, so a completed order gets its
        // final receipt and any other its ticket.
        const bool receipt = order.isCompleted();
        const bool printing = isPrinting(LaundryTicketPrinter::keyOf(order.id, receipt));
        auto* print =
            new AppButton(AppButton::Role::outlined, QStringLiteral("laundryCompactPrint-") + order.id,
                          printing ? QStringLiteral("Printing...") : QStringLiteral("Print"), "printer", actions);
        print->setEnabled(!printing);
        connect(print, &QPushButton::clicked, this, [this, order, receipt] { printOrder(order, receipt); });
        aw->addWidget(print);
    }
    auto* details = new AppButton(AppButton::Role::text, QStringLiteral("laundryCompactDetails-") + order.id,
                                  QStringLiteral("View Details"), nullptr, actions);
    connect(details, &QPushButton::clicked, this, [this, order] { openDetails(order); });
    aw->addWidget(details);
    v->addWidget(actions);
    return card;
}

// ---- flows ------------------------------------------------------------------------------------

void LaundryScreen::openNewOrder() {
    // Tested here as well as through the disabled buttons, because tool sheets reach this function
    // by way of toolContext().
    if (!deps_.laundry->canOperateLaundry()) return;
    if (deps_.hooks.openOrderDialog) deps_.hooks.openOrderDialog(*this, std::nullopt);
}

void LaundryScreen::openDetails(const LaundryOrder& order) {
    if (deps_.hooks.openOrderDetails) deps_.hooks.openOrderDetails(*this, order);
}

// Finds its widgets by the names set in buildBoard() and buildColumn(). In the tab layout neither
// exists, so the call does nothing.
void LaundryScreen::bringStageIntoView(const QString& stage) {
    auto* board = findChild<QScrollArea*>(QStringLiteral("laundryStageBoard"));
    QWidget* column = findChild<QWidget*>(QStringLiteral("laundryColumn-") + stage);
    if (!board || !column || column->isHidden()) return;
    board->ensureWidgetVisible(column, 0, 0);
}

// ---- the order actions ------------------------------------------------------------------------

LaundryOrderActions::Dependencies LaundryScreen::actionDependencies() {
    LaundryOrderActions::Dependencies a;
    a.host = this;
    a.laundry = deps_.laundry;
    a.printing = deps_.printing;
    // The caller's callback is copied first, because the next statement overwrites it; calling
    // a.printing.changed from inside the new one would have no way back to it.
    const auto outer = a.printing.changed;
    a.printing.changed = [this, outer] {
        if (outer) outer();
        rebuild(false);
    };
    a.ask = [this](const QString& title, const QString& t, const QStringList& buttons) {
        return ask(title, t, buttons);
    };
    a.openRoute = deps_.openRoute;
    a.openDetails = [this](const LaundryOrder& order) { openDetails(order); };
    if (deps_.hooks.settlePayment)
        a.openPayment = [this](const LaundryOrder& order) { return deps_.hooks.settlePayment(*this, order); };
    if (deps_.hooks.orderMenu)
        a.orderMenu = [this](const LaundryOrder& order, const QString& key) {
            deps_.hooks.orderMenu(*this, order, key);
        };
    a.canSendSms = deps_.hooks.canSendSms;
    // Forced, because which order is being moved is not part of signature() and an unforced
    // rebuild would stop early.
    a.movingChanged = [this] { rebuild(true); };
    a.moved = [this](const QString& stage) { bringStageIntoView(stage); };
    return a;
}

// This and the functions after it only hand over to actions_, so that code holding the screen,
// such as the hooks, can start order actions through it.
void LaundryScreen::runCardAction(const QString& orderId, const QString& key) { actions_.runCardAction(orderId, key); }

void LaundryScreen::moveOrder(const LaundryOrder& order, const QString& target) { actions_.moveOrder(order, target); }

ModalPanel* LaundryScreen::settlePayment(const LaundryOrder& order, std::function<void()> paid) {
    return actions_.settlePayment(order, std::move(paid));
}

void LaundryScreen::confirmCancel(const LaundryOrder& order) { actions_.confirmCancel(order); }

void LaundryScreen::printOrder(const LaundryOrder& order, bool finalReceipt) {
    actions_.printOrder(order, finalReceipt);
}

void LaundryScreen::printed(LaundryTicketPrinter::Outcome outcome, bool finalReceipt) {
    actions_.printed(outcome, finalReceipt);
}

void LaundryScreen::setMoving(const QString& orderId, bool running) { actions_.setMoving(orderId, running); }

QList<laundry_rules::MenuEntry> LaundryScreen::orderMenuEntries(const LaundryOrder& order) const {
    return actions_.orderMenuEntries(order);
}

void LaundryScreen::runOrderMenu(const LaundryOrder& order, const QString& key) { actions_.runOrderMenu(order, key); }

QMenu* LaundryScreen::openOrderMenu(const LaundryOrder& order, const QPoint& at) {
    return actions_.openOrderMenu(order, at);
}

// ---- the tools ----------------------------------------------------------------------------------

void LaundryScreen::runTool(const QString& key) {
    const bool manage = deps_.laundry->canManageLaundrySetup();
    const Hooks& h = deps_.hooks;
    // Setup tools need both the right to manage and a hook that is set; otherwise the choice is
    // ignored. The lambda may capture by reference because it runs only within this call.
    auto setup = [&](const std::function<void(LaundryScreen&)>& hook) {
        if (manage && hook) hook(*this);
    };
    if (key == QLatin1String("overview"))
        openDashboardSheet();
    else if (key == QLatin1String("services"))
        setup(h.openServices);
    else if (key == QLatin1String("supplies"))
        setup(h.openSupplies);
    else if (key == QLatin1String("monitoring"))
        openMonitoringSheet();
    else if (key == QLatin1String("history"))
        openHistorySheet();
    else if (key == QLatin1String("board")) {
        // Opens a sheet of this screen instead of a hook, so the right to manage is tested here
        // separately.
        if (manage) openBoardSettings();
    } else if (key == QLatin1String("sms"))
        setup(h.openSmsSettings);
    else if (key == QLatin1String("reset"))
        setup(h.openResetSetup);
    else if (key == QLatin1String("sample"))
        setup(h.loadSampleSetup);
    else if (key == QLatin1String("register"))
        openRegisterSheet();
    else if (key == QLatin1String("printer")) {
        if (deps_.openRoute) deps_.openRoute(routes::printerSetup);
    } else if (key == QLatin1String("logout")) {
        if (deps_.logout) deps_.logout();
    }
}

// Gives the sheets functions rather than values for the error, the time and the cards, so a sheet
// that stays open reads the present state each time. These functions capture this and are valid
// only as long as the screen lives.
LaundryToolContext LaundryScreen::toolContext() {
    LaundryToolContext c;
    c.host = this;
    c.laundry = deps_.laundry;
    c.loadError = [this] { return loadError_; };
    c.reload = [this] { reload(); };
    c.now = [this] { return now(); };
    c.compactCard = [this](const LaundryOrder& order, QWidget* parent) { return compactCard(order, parent); };
    c.openNewOrder = [this] { openNewOrder(); };
    c.openOrderMenu = [this](const LaundryOrder& order, const QPoint& at) { openOrderMenu(order, at); };
    c.saveSmsSettings = deps_.saveSmsSettings;
    return c;
}

ModalPanel* LaundryScreen::openDashboardSheet() { return openLaundryDashboardSheet(toolContext()); }

ModalPanel* LaundryScreen::openMonitoringSheet() { return openLaundryMonitoringSheet(toolContext()); }

ModalPanel* LaundryScreen::openHistorySheet() { return openLaundryHistorySheet(toolContext()); }

ModalPanel* LaundryScreen::openBoardSettings() { return openLaundryBoardSettings(toolContext()); }

// Returns null when registerContext has no shift view model, so a caller must not count on a
// panel.
ModalPanel* LaundryScreen::openRegisterSheet() { return showLaundryRegisterSheet(this, deps_.registerContext); }

}  // namespace qpos
