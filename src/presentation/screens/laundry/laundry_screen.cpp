#include "presentation/screens/laundry/laundry_screen.h"

#include <algorithm>

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/laundry/laundry_board_list.h"
#include "presentation/screens/laundry/laundry_history_section.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/responsive.h"
#include "viewmodels/laundry_history_list.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/chip_row.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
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

namespace {

constexpr int kColumnWidth = 270;
constexpr int kColumnGap = 10;
constexpr int kBoardHeight = 620;
constexpr int kMetricWidth = 190;
constexpr int kEndRoom = 86;
constexpr int kSheetWidth = 760;

QLabel* glyph(const char* name, const QColor& color, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(glyphPixmap(name, size, color));
    l->setFixedSize(size, size);
    return l;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the tree at once: nothing finds or paints the old views.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

QScrollArea* verticalScroller(QWidget* inner, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    return scroll;
}

// A bordered tile: icon, a one-line label and a one-line bold value.
QWidget* metricTile(const Metric& m, const char* icon, bool fullWidth, QWidget* parent) {
    const ColorTokens& t = currentTokens();
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("laundryMetricTile"));
    setSurface(tile, Surface::outlined);
    auto* h = new QHBoxLayout(tile);
    h->setContentsMargins(12, 10, 12, 10);
    h->setSpacing(10);
    h->addWidget(glyph(icon, t.primary, 22, tile));
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    auto* label = new ElidedLabel(m.label, 1, tile);
    label->setTone(TextTone::muted);
    auto* value = new ElidedLabel(m.value, 1, tile);
    value->setObjectName(QStringLiteral("laundryMetricValue-") + m.label);
    QFont f = value->font();
    f.setBold(true);
    value->setFont(f);
    value->setTone(TextTone::onSurface);
    v->addWidget(label);
    v->addWidget(value);
    h->addLayout(v, 1);
    // 190 wide, or as wide as its label needs ("Laundry Sales Today" is
    // never cut); the value may still be cut as it grows.
    label->ensurePolished();
    const int needed = 12 + 22 + 10 + QFontMetrics(label->font()).horizontalAdvance(m.label) + 4 + 12;
    const int width = std::max(kMetricWidth, needed);
    if (fullWidth)
        tile->setMinimumWidth(width);
    else
        tile->setFixedWidth(width);
    return tile;
}

QWidget* metricRow(const QList<Metric>& metrics, const QList<const char*>& icons, bool fullWidth, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* wrap = new WrapLayout(10, 10, row);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < metrics.size(); ++i)
        wrap->addWidget(metricTile(metrics[i], icons.value(i, "chart-line"), fullWidth, row));
    return row;
}

QLabel* text(const QString& s, TextStyle style, int weight, bool muted, QWidget* parent) {
    auto* l = themedLabel(s, style, weight, muted, parent);
    l->setWordWrap(true);
    return l;
}

}  // namespace

LaundryScreen::LaundryScreen(Dependencies deps, QWidget* parent)
    : PageScaffold(QStringLiteral("Laundry Shop"), true, parent), deps_(std::move(deps)), printer_([this] {
          LaundryTicketPrinter::Dependencies p = deps_.printing;
          const auto outer = p.changed;
          p.changed = [this, outer] {
              if (outer) outer();
              rebuild(false);
          };
          return p;
      }()) {
    setObjectName(QStringLiteral("laundryScreen"));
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
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("laundryToolsMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const ToolEntry& e : toolEntries()) {
            QAction* a = menu->addAction(e.label);
            a->setObjectName(QStringLiteral("laundryTool-") + e.key);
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
    stack_->addWidget(loading_);
    stack_->addWidget(error_);
    body()->addWidget(stack_, 1);

    fab_ = new AppButton(AppButton::Role::filled, QStringLiteral("laundryFloatingNewOrder"),
                         QStringLiteral("New Order"), "plus", this);
    connect(fab_, &QPushButton::clicked, this, [this] { openNewOrder(); });

    timer_ = new QTimer(this);
    timer_->setInterval(60 * 1000);
    connect(timer_, &QTimer::timeout, this, &LaundryScreen::minuteTick);
    timer_->start();
    connect(deps_.laundry, &LaundryViewModel::changed, this, [this] {
        if (!reloading_ && isVisible()) rebuild(true);
    });
    // The body is built once shown (its first load), at the size it shows at.
    const bool operate = deps_.laundry->canOperateLaundry();
    newOrder_->setEnabled(operate);
    fab_->setEnabled(operate);
    stack_->setCurrentWidget(loading_);
}

LaundryScreen::~LaundryScreen() = default;

QDateTime LaundryScreen::now() const { return (deps_.clock ? *deps_.clock : Clock::system()).nowDateTime(); }

// The body spans the screen's width.
int LaundryScreen::bodyWidth() const { return width(); }

int LaundryScreen::ask(const QString& title, const QString& t, const QStringList& buttons) {
    if (deps_.ask) return deps_.ask(this, title, t, buttons);
    return askQuestion(this, title, t, buttons);
}

void LaundryScreen::reload() {
    LaundryViewModel& m = *deps_.laundry;
    QPointer<LaundryScreen> self(this);
    // Runs before the load's one notification (or at once when it fails
    // before reading), so that notification shows the outcome.
    auto settle = [self](const QString& failure) {
        if (!self) return;
        if (failure.isEmpty()) {
            self->loadError_.clear();
            self->loadedOnce_ = true;
            return;
        }
        self->loadError_ = failure;
        qCWarning(lcUi).noquote() << "Laundry load failed:" << failure;
    };
    if (!m.loadsInBackground()) {
        // The load's own notifications build nothing: one build after it.
        reloading_ = true;
        m.loadInBackground(this, settle);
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

void LaundryScreen::minuteTick() { rebuild(false); }

void LaundryScreen::showEvent(QShowEvent* event) {
    PageScaffold::showEvent(event);
    // Each visit loads once after its first frame.
    QPointer<LaundryScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) self->reload();
    });
}

void LaundryScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    fab_->adjustSize();
    fab_->move(width() - fab_->width() - 18, height() - fab_->height() - 18);
    fab_->raise();
    if (content_ && showsBoard(bodyWidth()) != showingBoard_) rebuild(true);
}

void LaundryScreen::changeEvent(QEvent* event) {
    PageScaffold::changeEvent(event);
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
    QStringList sig{board ? QStringLiteral("board") : QString(QStringLiteral("tabs") + QString::number(currentTab_))};
    for (const LaundryOrder& o : m.orders()) {
        if (!o.isCompleted()) continue;
        sig << o.id + (hiddenFromBoard(o, minutes, at) ? QStringLiteral("-") : QStringLiteral("+")) +
                   completedHideText(o, minutes, at).value_or(QString());
    }
    return sig;
}

void LaundryScreen::rebuild(bool force) {
    LaundryViewModel& m = *deps_.laundry;
    const bool operate = m.canOperateLaundry();
    newOrder_->setEnabled(operate);
    fab_->setEnabled(operate);
    // Before the first load (none asked yet, or one running) the loading
    // view, never an empty board.
    const bool waiting = m.isLoading() || (!m.isLoaded() && loadError_.isEmpty());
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
    if (!force && content_ && sig == lastSignature_ && board == showingBoard_ && stack_->currentWidget() == content_)
        return;
    lastSignature_ = sig;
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
    const BoardModel model = boardModel(m.orders(), m.smsSettings().completedAutoRemoveMinutes, now());
    v->addWidget(buildHeader(model, inner));

    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(kColumnGap);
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
    auto* bv = new QVBoxLayout(band);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(4);
    auto* acrossTop = new QScrollBar(Qt::Horizontal, band);
    acrossTop->setObjectName(QStringLiteral("laundryStageBoardTopBar"));
    QScrollBar* acrossBottom = across->horizontalScrollBar();
    connect(acrossBottom, &QScrollBar::rangeChanged, acrossTop, [acrossTop, acrossBottom](int min, int max) {
        acrossTop->setRange(min, max);
        acrossTop->setPageStep(acrossBottom->pageStep());
        acrossTop->setSingleStep(acrossBottom->singleStep());
        acrossTop->setVisible(max > min);
    });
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
    fillBoard(model);
    return scroller;
}

void LaundryScreen::fillBoard() {
    const LaundryViewModel& m = *deps_.laundry;
    fillBoard(boardModel(m.orders(), m.smsSettings().completedAutoRemoveMinutes, now()));
}

void LaundryScreen::fillBoard(const BoardModel& model) {
    LaundryViewModel& m = *deps_.laundry;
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
            cards << LaundryBoardCard::of(order, operate, isMoving(order.id),
                                          isPrinting(LaundryTicketPrinter::keyOf(order.id, order.isCompleted())));
        }
        column.count->setText(QString::number(orders.size()));
        column.list->stageModel()->setCards(std::move(cards));
        column.list->setVisible(!orders.isEmpty());
        column.empty->setVisible(orders.isEmpty());
    }
}

QWidget* LaundryScreen::buildHeader(const BoardModel& board, QWidget* parent) {
    LaundryViewModel& m = *deps_.laundry;
    AppButton* add = nullptr;
    if (m.canOperateLaundry()) {
        add = new AppButton(AppButton::Role::filled, QStringLiteral("laundryHeaderNewOrder"),
                            QStringLiteral("New Order"), "plus");
        connect(add, &QPushButton::clicked, this, [this] { openNewOrder(); });
    }
    const bool phone = Responsive::isMobile(window() ? window()->width() : width());
    QWidget* tiles =
        metricRow(headerMetrics(board, m.todayReport()),
                  {"format-list-bulleted", "clipboard-check", "alert-circle-outline", "cash"}, phone, nullptr);
    metricValues_.clear();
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
    connect(list, &LaundryStageList::actionTriggered, this,
            [this](const QString& orderId, const QString& key) { runCardAction(orderId, key); });
    v->addWidget(empty, 1);
    v->addWidget(list, 1);
    columns_.append(Column{count, empty, list});
    return column;
}

LaundryStageList* LaundryScreen::stageList(const QString& stage) const {
    if (!content_ || !showingBoard_) return nullptr;
    const qsizetype i = boardStages().indexOf(stage);
    if (i < 0 || i >= columns_.size() || columns_.at(i).list->isHidden()) return nullptr;
    return columns_.at(i).list;
}

void LaundryScreen::runCardAction(const QString& orderId, const QString& key) {
    const QList<LaundryOrder>& all = deps_.laundry->orders();
    const auto found = std::find_if(all.cbegin(), all.cend(), [&](const LaundryOrder& o) { return o.id == orderId; });
    if (found == all.cend()) return;
    const LaundryOrder order = *found;  // a move reloads the list it came from
    if (key == QLatin1String("details") || key == QLatin1String("viewDetails")) {
        openDetails(order);
        return;
    }
    if (!deps_.laundry->canOperateLaundry()) return;
    if (key == QLatin1String("stage")) {
        if (const auto action = stageAction(order)) moveOrder(order, action->target);
    } else if (key == QLatin1String("pay")) {
        if (isOwing(order)) settlePayment(order);
    } else if (key == QLatin1String("cancel")) {
        if (offersCancel(order)) confirmCancel(order);
    } else if (key == QLatin1String("print")) {
        printOrder(order, order.isCompleted());
    }
}

// ---- the narrow layout ------------------------------------------------------------------

QWidget* LaundryScreen::buildTabs() {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("laundryTabs"));
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QList<ChipRow::Chip> chips;
    for (const Tab& tab : tabs()) chips << ChipRow::Chip{tab.label, tab.icon, QStringLiteral("laundryTab-") + tab.key};
    auto* strip = new ChipRow(chips, QStringLiteral("laundryTab"), holder);
    strip->setObjectName(QStringLiteral("laundryTabStrip"));
    strip->setSelectedIndex(currentTab_);
    v->addWidget(strip);
    v->addWidget(tabPage(tabs().value(currentTab_).key, holder), 1);
    connect(strip, &ChipRow::chipClicked, this, [this](int index) {
        if (index == currentTab_) return;
        currentTab_ = index;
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
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(10);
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
    const Badge pay = cardBadges(order).first();
    top->addWidget(statusPill(pay.text, pay.tone, card));
    v->addLayout(top);
    v->addWidget(text(order.serviceName + QStringLiteral(" \u2022 ") + AppFormatters::quantity(order.quantity) +
                          QLatin1Char(' ') + quantityUnit(order.quantityType),
                      TextStyle::bodySmall, 400, true, card));
    auto* badges = new QWidget(card);
    auto* wrap = new WrapLayout(6, 6, badges);
    wrap->setContentsMargins(0, 0, 0, 0);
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
    if (const auto hide = completedHideText(order, deps_.laundry->smsSettings().completedAutoRemoveMinutes, now()))
        wrap->addWidget(statusPill(*hide, StatusTone::success, badges));
    v->addWidget(badges);
    auto* actions = new QWidget(card);
    auto* aw = new WrapLayout(6, 6, actions);
    aw->setContentsMargins(0, 2, 0, 0);
    if (deps_.laundry->canOperateLaundry()) {
        if (!order.isCompleted() && !order.isCancelled()) {
            const bool busy = isMoving(order.id);
            auto* stage =
                new AppButton(AppButton::Role::tonal, QStringLiteral("laundryCompactStage-") + order.id,
                              busy ? QStringLiteral("Saving...") : compactStageLabel(order), nullptr, actions);
            stage->setEnabled(!busy);
            connect(stage, &QPushButton::clicked, this, [this, order] {
                if (const auto next = nextStageFor(order)) moveOrder(order, *next);
            });
            aw->addWidget(stage);
        }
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
    if (!deps_.laundry->canOperateLaundry()) return;
    if (deps_.hooks.openOrderDialog) deps_.hooks.openOrderDialog(*this, std::nullopt);
}

void LaundryScreen::openDetails(const LaundryOrder& order) {
    if (deps_.hooks.openOrderDetails) deps_.hooks.openOrderDetails(*this, order);
}

void LaundryScreen::moveOrder(const LaundryOrder& order, const QString& target) {
    if (moving_.contains(order.id)) return;
    moving_.insert(order.id);
    rebuild(true);
    QPointer<LaundryScreen> self(this);
    const QString id = order.id;
    const auto finish = [self, id] {
        if (!self) return;
        self->moving_.remove(id);
        self->rebuild(true);
    };
    if (asksBeforeCompleting(order, target)) {
        const int chosen =
            ask(QStringLiteral("Unpaid Balance"), QStringLiteral("This order still has unpaid balance."),
                {QStringLiteral("Cancel"), QStringLiteral("Complete Anyway"), QStringLiteral("Settle Payment")});
        if (chosen != 1) {
            finish();
            if (chosen == 2 && self) {
                // Paid in full, the order completes as it was asked to; a part
                // payment leaves it where it is, owing the rest.
                self->settlePayment(order, [self, id] {
                    if (!self) return;
                    const QList<LaundryOrder>& all = self->deps_.laundry->orders();
                    const auto paid =
                        std::find_if(all.cbegin(), all.cend(), [&](const LaundryOrder& o) { return o.id == id; });
                    if (paid == all.cend() || asksBeforeCompleting(*paid, laundry_vocab::completed())) return;
                    const LaundryOrder settled = *paid;  // the move reloads the list
                    self->moveOrder(settled, laundry_vocab::completed());
                });
            }
            return;
        }
    }
    if (!self) return;
    std::optional<QString> refused;
    try {
        refused = deps_.laundry->updateOrderStatus(id, target);
    } catch (const std::exception& e) {
        const AppError* app = dynamic_cast<const AppError*>(&e);
        refused = app ? app->message() : QString::fromUtf8(e.what());
    }
    if (!self) return;
    if (refused)
        AppMessenger::showMessage(*refused, true);
    else
        AppMessenger::showMessage(moveMessage(target));
    finish();
    if (!refused && self) self->bringStageIntoView(target);
}

void LaundryScreen::bringStageIntoView(const QString& stage) {
    auto* board = findChild<QScrollArea*>(QStringLiteral("laundryStageBoard"));
    QWidget* column = findChild<QWidget*>(QStringLiteral("laundryColumn-") + stage);
    if (!board || !column || column->isHidden()) return;
    board->ensureWidgetVisible(column, 0, 0);
}

ModalPanel* LaundryScreen::settlePayment(const LaundryOrder& order, std::function<void()> paid) {
    if (!deps_.hooks.settlePayment || moving_.contains(order.id) || !deps_.laundry->canOperateLaundry())
        return nullptr;
    ModalPanel* panel = deps_.hooks.settlePayment(*this, order);
    if (panel && paid)
        connect(panel, &ModalPanel::finished, this, [paid = std::move(paid)](int result) {
            if (result == ModalPanel::Accepted) paid();
        });
    return panel;
}

void LaundryScreen::setMoving(const QString& orderId, bool running) {
    if (running == moving_.contains(orderId)) return;
    if (running)
        moving_.insert(orderId);
    else
        moving_.remove(orderId);
    rebuild(true);
}

void LaundryScreen::confirmCancel(const LaundryOrder& order) {
    QPointer<LaundryScreen> self(this);
    const int chosen = ask(
        QStringLiteral("Cancel Laundry Order"),
        QStringLiteral("Cancel ") + order.orderNumber + QStringLiteral("? Cancelled orders will not count as sales."),
        {QStringLiteral("No"), QStringLiteral("Cancel Order")});
    if (chosen == 1 && self) moveOrder(order, QStringLiteral("cancelled"));
}

void LaundryScreen::printOrder(const LaundryOrder& order, bool finalReceipt) {
    printer_.print(order, finalReceipt).then(this, [this, finalReceipt](LaundryTicketPrinter::Outcome outcome) {
        printed(outcome, finalReceipt);
    });
}

void LaundryScreen::printed(LaundryTicketPrinter::Outcome outcome, bool finalReceipt) {
    QPointer<LaundryScreen> self(this);
    switch (outcome) {
    case LaundryTicketPrinter::Outcome::printed:
        AppMessenger::showMessage(laundry_ticket::printedMessage(finalReceipt));
        break;
    case LaundryTicketPrinter::Outcome::failed: AppMessenger::showMessage(laundry_ticket::kPrintFailed, true); break;
    case LaundryTicketPrinter::Outcome::noPrinter:
        if (ask(QStringLiteral("Printer Setup"), QStringLiteral("Printer is not configured on this device."),
                {QStringLiteral("Cancel"), QStringLiteral("Set Up Printer")}) == 1 &&
            self && deps_.openRoute)
            deps_.openRoute(routes::printerSetup);
        break;
    case LaundryTicketPrinter::Outcome::busy:
    case LaundryTicketPrinter::Outcome::cancelled:
    case LaundryTicketPrinter::Outcome::noSettings: break;
    }
}

void LaundryScreen::runTool(const QString& key) {
    const bool manage = deps_.laundry->canManageLaundrySetup();
    const Hooks& h = deps_.hooks;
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

// ---- tool sheets --------------------------------------------------------------------------------

ModalPanel* LaundryScreen::toolSheet(const QString& name, const QString& title, std::function<QWidget*(QWidget*)> build,
                                     bool live) {
    auto* content = new QWidget;
    content->setObjectName(name);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(14, 6, 14, 14);
    v->setSpacing(10);
    v->addWidget(text(title, TextStyle::titleLarge, 900, false, content));
    auto* body = new QWidget;
    auto* bv = new QVBoxLayout(body);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->addWidget(build(body));
    auto* scroll = verticalScroller(body, content);
    v->addWidget(scroll, 1);
    const int windowHeight = window() ? window()->height() : height();
    content->setMaximumHeight(std::max(240, int(windowHeight * 0.88)));
    content->setMinimumHeight(std::min(content->maximumHeight(), 420));
    if (live) {
        QPointer<QWidget> holder(body);
        connect(deps_.laundry, &LaundryViewModel::changed, body, [holder, bv, build] {
            if (!holder) return;
            clearLayout(bv);
            bv->addWidget(build(holder));
        });
    }
    auto* panel = new ModalPanel(this, content, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(name + QStringLiteral("Panel"));
    panel->setSheetMaxWidth(kSheetWidth);
    panel->open();
    return panel;
}

QWidget* LaundryScreen::dashboardView(QWidget* parent) {
    LaundryViewModel& m = *deps_.laundry;
    auto* holder = new QWidget(parent);
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    QWidget* body = nullptr;
    if (!m.todayReport()) {
        if (!loadError_.isEmpty() && !m.isLoading()) {
            // The load ended without figures: say so instead of waiting for ever.
            auto* failed = new QWidget;
            auto* fv = new QVBoxLayout(failed);
            auto* msg = text(QStringLiteral("Unable to load laundry orders. ") + loadError_, TextStyle::bodyMedium, 600,
                             false, failed);
            msg->setObjectName(QStringLiteral("laundryDashboardError"));
            auto* retry = new AppButton(AppButton::Role::text, QStringLiteral("laundryDashboardRetry"),
                                        QStringLiteral("Retry"), "refresh", failed);
            connect(retry, &QPushButton::clicked, this, [this] { reload(); });
            fv->addWidget(msg);
            fv->addWidget(retry, 0, Qt::AlignLeft);
            body = failed;
        } else {
            auto* bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("laundryDashboardProgress"));
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            body = bar;
        }
    } else {
        body = metricRow(dashboardMetrics(m.orders(), m.todayReport()),
                         {"format-list-bulleted", "weather-windy", "timer-sand", "clipboard-check", "cash",
                          "chart-line", "layers", "alert", "chart-line"},
                         false, nullptr);
        body->setObjectName(QStringLiteral("laundryDashboardTiles"));
    }
    v->addWidget(new SectionCard(QStringLiteral("Laundry Dashboard"), body, nullptr, true, false, holder));
    return holder;
}

namespace {

QWidget* workflowOverview(QWidget* parent) {
    auto* row = new QWidget;
    auto* wrap = new WrapLayout(8, 8, row);
    wrap->setContentsMargins(0, 0, 0, 0);
    const QStringList& steps = workflowSteps();
    for (int i = 0; i < steps.size(); ++i) {
        auto* step = new QLabel(QStringLiteral("%1  %2").arg(i + 1).arg(steps[i]), row);
        step->setObjectName(QStringLiteral("laundryWorkflowStep"));
        setSurface(step, i == 0 ? Surface::tinted(StatusTone::primary) : Surface::outlined);
        setTextStyle(step, TextStyle::bodyMedium, 700, i == 0 ? TextTone::primary : TextTone::onSurface);
        step->setContentsMargins(Spacing::md, Spacing::sm, Spacing::md, Spacing::sm);
        wrap->addWidget(step);
    }
    return new SectionCard(QStringLiteral("Workflow"), row, nullptr, true, false, parent);
}

}  // namespace

ModalPanel* LaundryScreen::openDashboardSheet() {
    return toolSheet(
        QStringLiteral("laundryDashboardSheet"), QStringLiteral("Dashboard"),
        [this](QWidget* parent) {
            auto* holder = new QWidget(parent);
            auto* v = new QVBoxLayout(holder);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(10);
            v->addWidget(dashboardView(holder));
            v->addWidget(workflowOverview(holder));
            return holder;
        },
        true);
}

QWidget* LaundryScreen::monitoringView(QWidget* parent) {
    LaundryViewModel& m = *deps_.laundry;
    auto* holder = new QWidget(parent);
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    v->addWidget(dashboardView(holder));
    if (!m.todayReport()) return holder;
    const LaundryReport& r = *m.todayReport();
    auto* daily = new QWidget;
    auto* dv = new QVBoxLayout(daily);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->setSpacing(10);
    dv->addWidget(metricRow(monitoringMetrics(r), {"cash", "alert-circle-outline", "check-all", "layers", "chart-line"},
                            false, daily));
    dv->addWidget(text(QStringLiteral("Supply Usage Today"), TextStyle::titleSmall, 800, false, daily));
    if (r.supplyUsage.isEmpty()) {
        auto* none = text(QStringLiteral("No supplies used today."), TextStyle::bodyMedium, 400, true, daily);
        none->setObjectName(QStringLiteral("laundryNoSupplyUsage"));
        dv->addWidget(none);
    }
    for (const LaundrySupplyUsage& u : r.supplyUsage) {
        auto* row = new QWidget(daily);
        row->setObjectName(QStringLiteral("laundrySupplyUsage-") + u.supplyName);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(12);
        h->addWidget(text(u.supplyName, TextStyle::bodyMedium, 700, false, row), 1);
        h->addWidget(text(AppFormatters::quantity(u.quantity) + QLatin1Char(' ') + u.unit, TextStyle::bodyMedium, 400,
                          false, row));
        auto* cost = text(AppFormatters::currency(u.cost), TextStyle::bodyMedium, 400, false, row);
        cost->setFixedWidth(96);
        cost->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(cost);
        dv->addWidget(row);
    }
    v->addWidget(new SectionCard(QStringLiteral("Daily Monitoring"), daily, nullptr, true, false, holder));
    return holder;
}

ModalPanel* LaundryScreen::openMonitoringSheet() {
    return toolSheet(
        QStringLiteral("laundryMonitoringSheet"), QStringLiteral("Daily Monitoring"),
        [this](QWidget* parent) { return monitoringView(parent); }, true);
}

QWidget* LaundryScreen::historyView(QWidget* parent) {
    LaundryViewModel& m = *deps_.laundry;
    const int minutes = m.smsSettings().completedAutoRemoveMinutes;
    // The active orders are the board's (the view model holds every one); the
    // completed and cancelled ones reach past the board and are read a page
    // at a time into painted lists.
    const QList<LaundryOrder> active = m.orders();
    const Directory d = orderDirectory(active);
    auto reader = [laundry = &m](LaundryHistoryGroup group) {
        return [laundry, group](const std::optional<LaundryHistoryCursor>& after, int limit) {
            return laundry->orderHistoryPage(group, after, limit);
        };
    };
    auto* completed = new LaundryHistoryListModel(reader(LaundryHistoryGroup::completed));
    auto* cancelled = new LaundryHistoryListModel(reader(LaundryHistoryGroup::cancelled));
    QString failure;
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
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    auto card = [&](const QString& title, QWidget* body, QWidget* action) {
        auto* c = new SectionCard(title, body, action, true, false, holder);
        c->setObjectName(QStringLiteral("laundryHistory-") + title);
        v->addWidget(c);
    };

    auto* list = new QWidget;
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(10);
    for (int i : d.active) lv->addWidget(compactCard(active.at(i), list));
    if (d.active.isEmpty())
        lv->addWidget(new EmptyState(QStringLiteral("No active laundry orders"),
                                     QStringLiteral("New laundry orders will appear here."), "inbox"));
    auto* add =
        new AppButton(AppButton::Role::text, QStringLiteral("laundryHistoryNewOrder"), QStringLiteral("Order"), "plus");
    add->setEnabled(m.canOperateLaundry());
    connect(add, &QPushButton::clicked, this, [this] { openNewOrder(); });
    card(QStringLiteral("Active Orders"), list, add);

    auto section = [&](LaundryHistoryListModel* model, const QString& name, const QString& emptyText) {
        auto* s = new LaundryHistorySection(model, new LaundryHistoryCardDelegate(minutes, now()), name,
                                            failure.isEmpty() ? emptyText : failure);
        connect(s, &LaundryHistorySection::orderChosen, this,
                [this](const LaundryOrder& order, const QPoint& at) { openOrderMenu(order, at); });
        return s;
    };
    card(QStringLiteral("Completed / History"),
         section(completed, QStringLiteral("laundryHistoryCompleted"),
                 QStringLiteral("No completed laundry orders yet.")),
         nullptr);
    if (cancelled->rowCount() > 0)
        card(QStringLiteral("Cancelled"), section(cancelled, QStringLiteral("laundryHistoryCancelled"), QString()),
             nullptr);
    else
        delete cancelled;
    return holder;
}

QList<laundry_rules::MenuEntry> LaundryScreen::orderMenuEntries(const LaundryOrder& order) const {
    const LaundryViewModel& m = *deps_.laundry;
    const bool sms = deps_.hooks.canSendSms && deps_.hooks.canSendSms();
    return laundry_rules::menuEntries(order, m.canOperateLaundry(), sms, m.smsSettings());
}

void LaundryScreen::runOrderMenu(const LaundryOrder& order, const QString& key) {
    if (deps_.hooks.orderMenu) {
        deps_.hooks.orderMenu(*this, order, key);
        return;
    }
    if (key == QLatin1String("details"))
        openDetails(order);
    else if (!deps_.laundry->canOperateLaundry())
        return;
    else if (key == QLatin1String("stub"))
        printOrder(order, false);
    else if (key == QLatin1String("receipt") && order.isCompleted())
        printOrder(order, true);
    else if (key == QLatin1String("cancel"))
        confirmCancel(order);
}

QMenu* LaundryScreen::openOrderMenu(const LaundryOrder& order, const QPoint& at) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("laundryOrderMenu-") + order.id);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const laundry_rules::MenuEntry& e : orderMenuEntries(order)) {
        QAction* a = menu->addAction(e.label);
        a->setObjectName(QStringLiteral("laundryOrderMenu-") + e.key);
        connect(a, &QAction::triggered, this, [this, order, key = e.key] { runOrderMenu(order, key); });
    }
    menu->popup(at);
    return menu;
}

ModalPanel* LaundryScreen::openHistorySheet() {
    return toolSheet(
        QStringLiteral("laundryHistorySheet"), QStringLiteral("Laundry History"),
        [this](QWidget* parent) { return historyView(parent); }, false);
}

ModalPanel* LaundryScreen::openBoardSettings() {
    if (!deps_.laundry->canManageLaundrySetup()) return nullptr;
    const LaundrySmsSettings settings = deps_.laundry->smsSettings();
    auto form = std::make_shared<BoardSettingsForm>(BoardSettingsForm::open(settings.completedAutoRemoveMinutes));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("laundryBoardSettings"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(14, 6, 14, 14);
    v->setSpacing(12);
    v->addWidget(text(QStringLiteral("Board Settings"), TextStyle::titleLarge, 900, false, content));
    v->addWidget(text(QStringLiteral("Completed orders will be hidden from the Laundry Board after the selected "
                                     "time. They will still remain in history and reports."),
                      TextStyle::bodyMedium, 400, true, content));
    v->addWidget(text(QStringLiteral("Completed Order Auto-Remove"), TextStyle::bodySmall, 700, false, content));
    auto* combo = new QComboBox(content);
    combo->setObjectName(QStringLiteral("laundryAutoRemoveCombo"));
    for (const AutoRemoveChoice& c : autoRemoveChoices()) combo->addItem(c.label, c.minutes);
    v->addWidget(combo);
    AppTextFieldOptions options;
    options.name = QStringLiteral("laundryCustomMinutesField");
    options.keyboard = KeyboardType::number;
    auto* custom = new AppTextField(QStringLiteral("Custom minutes"), options, content);
    custom->setText(form->customText);
    v->addWidget(custom);
    auto* save = new AppButton(AppButton::Role::filled, QStringLiteral("laundryBoardSettingsSave"),
                               QStringLiteral("Save"), nullptr, content);
    v->addWidget(save);
    auto* panel = new ModalPanel(this, content, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("laundryBoardSettingsPanel"));
    panel->setSheetMaxWidth(kSheetWidth);
    auto show = [form, combo, custom, panel] {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(std::max(0, combo->findData(form->choice())));
        custom->setVisible(form->showsCustomField());
        panel->relayout();
    };
    show();
    connect(combo, &QComboBox::activated, content, [form, combo, custom, show](int index) {
        form->choose(combo->itemData(index).toInt());
        const QSignalBlocker block(custom);
        custom->setText(form->customText);
        show();
    });
    connect(custom, &AppTextField::textChanged, content, [form](const QString& t) { form->typeCustom(t); });
    QPointer<LaundryScreen> self(this);
    connect(save, &QPushButton::clicked, content, [self, form, settings, panel] {
        if (!self) return;
        LaundrySmsSettings::Changes changes;
        changes.completedAutoRemoveMinutes = form->minutesToSave();
        try {
            if (self->deps_.saveSmsSettings) self->deps_.saveSmsSettings(settings.copyWith(changes));
        } catch (const std::exception& e) {
            const AppError* app = dynamic_cast<const AppError*>(&e);
            AppMessenger::showMessage(app ? app->message() : QString::fromUtf8(e.what()), true);
            return;
        }
        panel->accept();
    });
    panel->open();
    return panel;
}

ModalPanel* LaundryScreen::openRegisterSheet() { return showLaundryRegisterSheet(this, deps_.registerContext); }

}  // namespace qpos
