/*
 * Shows the dashboard as one scrollable body that is built afresh whenever its inputs change.
 * Signals from the view models, a theme switch and a resize that crosses a layout limit all go to
 * scheduleRebuild(), which gathers them into one rebuild(). That picks a skeleton, an empty state,
 * an error or the full page and swaps it into the scroll area. The widgets hold no lasting state:
 * what must survive a swap, such as the bar heights, the layout shape and the scroll position, is
 * kept by the screen. User actions go to the dashboard view model or to the openRoute callback.
 */
#include "presentation/screens/dashboard/dashboard_screen.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "presentation/screens/dashboard/dashboard_cards.h"
#include "utils/app_theme.h"
#include "utils/responsive.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/banner.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/page_header.h"
#include "widgets/section_card.h"
#include "widgets/state_views.h"
#include "widgets/surface.h"
#include "widgets/theme_context.h"

namespace qpos {

using namespace dashboard;

namespace {

// Used both to lay out the page and in contentWidth(); the two must agree, or the number of KPI
// columns would be worked out for a width the grid does not have.
QMargins pageMargins(bool phone) { return phone ? QMargins(12, 12, 12, 18) : QMargins(24, 20, 24, 28); }

QWidget* vbox(QWidget* parent, int spacing, QVBoxLayout** out = nullptr) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    if (out) *out = v;
    return w;
}

// Two widgets side by side in 7 and 4 parts of the width, aligned at the top.
QWidget* sevenFour(QWidget* left, QWidget* right) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(kGap);
    h->addWidget(left, 7, Qt::AlignTop);
    h->addWidget(right, 4, Qt::AlignTop);
    return row;
}

}  // namespace

// A dependency may be null, in which case it is simply not connected. The closing rebuild() is
// called directly, so the screen has a body before the event loop runs.
DashboardScreen::DashboardScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("dashboardScreen"));
    // Lets the screen itself take the focus, so F5 reaches keyPressEvent() even when no control
    // inside has it.
    setFocusPolicy(Qt::StrongFocus);
    // The figures draw with the theme's colours (the cards' accents, the
    // bars): a switch builds the page again.
    onThemeChanged(this, [this] { scheduleRebuild(); });
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("dashboardScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    root->addWidget(scroll_);
    if (deps_.dashboard)
        connect(deps_.dashboard, &DashboardViewModel::changed, this, &DashboardScreen::scheduleRebuild);
    if (deps_.auth) connect(deps_.auth, &AuthViewModel::changed, this, &DashboardScreen::scheduleRebuild);
    if (deps_.settings) connect(deps_.settings, &SettingsViewModel::changed, this, &DashboardScreen::scheduleRebuild);
    if (deps_.sync) connect(deps_.sync, &BackendSyncViewModel::changed, this, &DashboardScreen::scheduleRebuild);
    rebuild();
}

DashboardScreen::~DashboardScreen() = default;

// Until the screen is placed in a window, window() is the screen itself, so the first build may
// work with its own width. A later resize corrects the shape.
int DashboardScreen::windowWidth() const {
    const QWidget* w = window();
    return w ? w->width() : width();
}

// The width left for the cards: a 700 px screen that is not a phone has 700 - 24 - 24 = 652,
// provided 700 is below kMaxPageWidth.
int DashboardScreen::contentWidth(bool phone) const {
    const QMargins m = pageMargins(phone);
    return std::min(width(), kMaxPageWidth) - m.left() - m.right();
}

// Collects the width-dependent choices that resizeEvent() compares. The phone and desktop limits
// look at the window, while the activity row and columns look at the screen's own width, which may
// be smaller. A new breakpoint that the page depends on has to be reflected here, or crossing it
// would not cause a rebuild.
DashboardScreen::Shape DashboardScreen::shapeNow() const {
    Shape s;
    const int window = windowWidth();
    s.phone = Responsive::isMobile(window);
    s.desktop = Responsive::isDesktop(window);
    s.activityRow = width() >= kActivityRowWidth;
    s.kpiColumns = kpiColumns(contentWidth(s.phone));
    s.skeletonColumns = skeletonColumns(width() - 2 * Responsive::adaptivePadding(window));
    return s;
}

// Several signals in one turn of the event loop lead to a single rebuild, which also runs after
// the handler that caused it has returned. The timer is bound to this screen and is dropped if the
// screen is destroyed first.
void DashboardScreen::scheduleRebuild() {
    if (rebuildScheduled_) return;
    rebuildScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change that arrives while building schedules another
        // one.
        rebuildScheduled_ = false;
        rebuild();
    });
}

// Without a dashboard view model all three flags are false. buildError() and buildPage()
// dereference that model unchecked, so bodyFor() may choose them only when the error or metrics
// flag is set.
void DashboardScreen::rebuild() {
    const Shape shape = shapeNow();
    const bool hasMetrics = deps_.dashboard && deps_.dashboard->metrics().has_value();
    body_ = bodyFor(deps_.dashboard && deps_.dashboard->isLoading(), hasMetrics,
                    deps_.dashboard && !deps_.dashboard->loadError().isEmpty());
    shape_ = shape;
    built_ = true;
    // Has to be read before the old widget is taken out, since the scroll bar's range goes with
    // it.
    const int scrollValue = scroll_->verticalScrollBar()->value();
    QWidget* next = nullptr;
    switch (body_) {
    case Body::skeleton: next = buildSkeleton(shape); break;
    case Body::empty: next = buildEmpty(); break;
    case Body::error: next = buildError(); break;
    case Body::page: next = buildPage(shape); break;
    }
    // The old page is deleted later: the change may come from a click inside it.
    if (QWidget* old = scroll_->takeWidget()) {
        // takeWidget() hands the ownership back to this code. Left in place, the old widget would
        // be destroyed at once by setWidget().
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(next);
    // The position is restored one event loop turn later, when the new page has had a chance to be
    // laid out; before that the scroll range may be too short and the value would be cut down to
    // it.
    if (body_ == Body::page && scrollValue > 0) {
        QPointer<QScrollArea> scroll(scroll_);
        QTimer::singleShot(0, this, [scroll, scrollValue] {
            if (scroll) scroll->verticalScrollBar()->setValue(scrollValue);
        });
    }
}

QWidget* DashboardScreen::buildSkeleton(const Shape& shape) {
    QVBoxLayout* v = nullptr;
    auto* page = vbox(nullptr, kGap, &v);
    page->setObjectName(QStringLiteral("dashboardLoadingSkeleton"));
    const int pad = Responsive::adaptivePadding(windowWidth());
    v->setContentsMargins(pad, pad, pad, pad);
    v->addWidget(new LoadingSkeleton(280, 30));
    v->addWidget(new LoadingSkeleton(440, 18));
    auto* grid = new QGridLayout;
    grid->setSpacing(kGap);
    // Eight tiles fill the grid row by row: with 3 columns, tile 7 lands in row 2, column 1. The
    // column count must be at least 1.
    for (int i = 0; i < 8; ++i)
        grid->addWidget(new LoadingSkeleton(LoadingSkeleton::kUnbounded, 92), i / shape.skeletonColumns,
                        i % shape.skeletonColumns);
    v->addLayout(grid);
    v->addWidget(new LoadingSkeleton(LoadingSkeleton::kUnbounded, 280));
    v->addWidget(new LoadingSkeleton(LoadingSkeleton::kUnbounded, 180));
    v->addStretch(1);
    // No KPI grid is on show, so its keys and column count are reset. The remembered bar heights
    // are left alone, so the next page can still animate from them.
    keys_.clear();
    kpiColumns_ = 0;
    return page;
}

QWidget* DashboardScreen::buildEmpty() {
    auto* empty = new EmptyState(QStringLiteral("No dashboard data"),
                                 QStringLiteral("Metrics will appear here once transactions start."), "chart-bar");
    empty->setObjectName(QStringLiteral("dashboardEmptyState"));
    keys_.clear();
    kpiColumns_ = 0;
    return empty;
}

// Shared by the error state and the banner, which therefore offer the same action. It passes
// "retry" to load(), unlike the refresh button, which calls it without an argument.
QAbstractButton* DashboardScreen::retryButton(const char* name) {
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QString::fromLatin1(name));
    retry->setMinimumHeight(44);
    QPointer<DashboardViewModel> vm(deps_.dashboard);
    connect(retry, &QPushButton::clicked, this, [vm] {
        if (vm) vm->load(QStringLiteral("retry"));
    });
    return retry;
}

QWidget* DashboardScreen::buildError() {
    auto* failed = new EmptyState(QStringLiteral("Dashboard unavailable"), deps_.dashboard->loadError(),
                                  "alert-circle-outline", retryButton("dashboardRetryButton"));
    failed->setObjectName(QStringLiteral("dashboardErrorState"));
    failed->messageLabel()->setObjectName(QStringLiteral("dashboardErrorText"));
    keys_.clear();
    kpiColumns_ = 0;
    return failed;
}

// For a load that failed while earlier metrics are still there: the page stays up with the old
// figures and this banner above it.
QWidget* DashboardScreen::reloadFailedBanner() {
    auto* banner = new Banner(Banner::Kind::error,
                              QStringLiteral("The figures could not be refreshed: ") + deps_.dashboard->loadError());
    banner->setObjectName(QStringLiteral("dashboardReloadFailed"));
    banner->textLabel()->setObjectName(QStringLiteral("dashboardErrorText"));
    banner->addTrailing(retryButton("dashboardRetryButton"));
    return banner;
}

// Needs a dashboard view model. The store button appears only for the owner layout and not on a
// phone, where the header has less room.
QList<QWidget*> DashboardScreen::headerActions(bool owner, bool phone) {
    const ColorTokens& t = currentTokens();
    QList<QWidget*> actions;
    auto* period = new QPushButton(deps_.dashboard->period());
    period->setObjectName(QStringLiteral("dashboardPeriodButton"));
    period->setProperty("variant", QStringLiteral("outlined"));
    period->setIcon(glyphIcon("calendar", t.accentText));
    period->setMinimumHeight(44);
    connect(period, &QPushButton::clicked, this, [this] { showPeriodPicker(); });
    actions << period;
    if (owner && !phone) {
        // A long store name ends in an ellipsis and shows whole as the tooltip.
        auto* store = new AppButton(AppButton::Role::outlined, QStringLiteral("dashboardStoreButton"),
                                    storeButtonLabel(deps_.settings ? deps_.settings->settings() : std::nullopt),
                                    "store");
        store->setElided(true);
        store->setMinimumHeight(44);
        store->setMaximumWidth(260);
        connect(store, &QPushButton::clicked, this, [this] { open(routes::branchTerminals); });
        actions << store;
    }
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("dashboardRefreshButton"));
    refresh->setProperty("iconFont", true);
    refresh->setText(iconText("refresh"));
    refresh->setToolTip(QStringLiteral("Refresh dashboard"));
    refresh->setAccessibleName(QStringLiteral("Refresh dashboard"));
    refresh->setFixedSize(44, 44);
    setFilledButton(refresh);
    // The button does not enable itself again; that happens when the view model's change signal
    // leads to a new header.
    refresh->setEnabled(!deps_.dashboard->isRefreshing());
    QPointer<DashboardViewModel> vm(deps_.dashboard);
    connect(refresh, &QToolButton::clicked, this, [vm] {
        if (vm) vm->load();
    });
    actions << refresh;
    return actions;
}

// Places card i in row i / columns and column i % columns: with 4 columns, the sixth card (i = 5)
// goes to row 1, column 1. The equal stretch shares the width evenly, and columns must be at least
// 1.
QWidget* DashboardScreen::kpiGrid(const QList<KpiCardContent>& cards, int columns) {
    const ColorTokens& t = currentTokens();
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("dashboardKpiGrid"));
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(kGap);
    for (int c = 0; c < columns; ++c) g->setColumnStretch(c, 1);
    for (int i = 0; i < cards.size(); ++i) {
        const KpiCardContent& content = cards.at(i);
        auto* card =
            new KpiCard(content.label, content.value, content.icon, content.note,
                        AppTheme::statusColor(t, accentTone(content.accent)));
        card->setObjectName(content.objectName);
        g->addWidget(card, i / columns, i % columns);
    }
    return grid;
}

QWidget* DashboardScreen::gettingStartedCard(const char* name, const char* icon, const QString& title,
                                             const QString& text, const char* buttonName, const QString& button,
                                             QLatin1String route) {
    const ColorTokens& t = currentTokens();
    auto* body = new QWidget;
    auto* h = new QHBoxLayout(body);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(14);
    auto* tile = new IconTile(icon, 44, 12, 24, body);
    tile->setFill(withOpacity(t.primary, 0.12));
    tile->setIconColor(t.primary);
    QVBoxLayout* lines = nullptr;
    auto* textBox = vbox(body, 2, &lines);
    lines->addWidget(themedLabel(title, TextStyle::titleSmall, 700, false));
    lines->addWidget(themedLabel(text, TextStyle::bodySmall, 400, true));
    auto* action = new QPushButton(button, body);
    action->setObjectName(QString::fromLatin1(buttonName));
    // The right-to-left direction puts the arrow after the text instead of before it. Only the
    // button that leads to the POS route gets it.
    if (route == routes::pos) {
        action->setIcon(glyphIcon("arrow-right", t.onPrimary));
        action->setLayoutDirection(Qt::RightToLeft);
    }
    // The route arrives as a view of Latin-1 characters; the handler keeps a QString of its own.
    const QString target(route);
    connect(action, &QPushButton::clicked, this, [this, target] { open(target); });
    h->addWidget(tile, 0, Qt::AlignVCenter);
    h->addWidget(textBox, 1);
    h->addWidget(action, 0, Qt::AlignVCenter);
    auto* card = new AppCard(body);
    card->setObjectName(QString::fromLatin1(name));
    return card;
}

// The pill sits in a row with a stretch behind it, so it keeps its natural width instead of
// filling the page.
QWidget* DashboardScreen::refreshingPill() {
    const ColorTokens& t = currentTokens();
    auto* pill = new QFrame;
    pill->setObjectName(QStringLiteral("dashboardRefreshingPill"));
    setSurface(pill, Surface::tinted(StatusTone::primary));
    auto* h = new QHBoxLayout(pill);
    h->setContentsMargins(12, 6, 14, 6);
    h->setSpacing(8);
    h->addWidget(new CircularProgress(14, pill));
    auto* label = themedLabel(QStringLiteral("Refreshing dashboard..."), TextStyle::bodySmall, 700, false, pill);
    label->setWordWrap(false);
    h->addWidget(label);
    auto* row = new QWidget;
    auto* r = new QHBoxLayout(row);
    r->setContentsMargins(0, 0, 0, 0);
    r->addWidget(pill);
    r->addStretch(1);
    return row;
}

// Requires a view model with metrics, as rebuild() makes sure before choosing this body. The
// roles, permissions and sizes are first turned into keys_ and layout_; the code below then only
// follows those decisions from top to bottom.
QWidget* DashboardScreen::buildPage(const Shape& shape) {
    DashboardViewModel& vm = *deps_.dashboard;
    const DashboardMetrics& m = *vm.metrics();
    // The conditional makes a temporary optional, which the reference keeps alive for this
    // function. Without a signed-in user the role is an empty string.
    const std::optional<User>& user = deps_.auth ? deps_.auth->currentUser() : std::nullopt;
    const QString role = user ? user->role : QString();
    const DashboardAudience audience = DashboardPresentationPolicy::audienceForRole(role);
    const ModuleMap modules = deps_.auth ? deps_.auth->modulePermissions() : ModuleMap{};
    // With no auth model the policy gets an empty function instead of one that would call through
    // a null pointer.
    AuthViewModel* auth = deps_.auth;
    const DashboardFigureRights rights = DashboardPresentationPolicy::figureRights(
        auth ? std::function<bool(const QString&)>([auth](const QString& key) { return auth->can(key); }) : nullptr);
    keys_ = kpiKeysFor(audience, modules, rights, m);
    const bool online = deps_.sync && deps_.sync->isOnline();
    PageInputs in;
    in.windowWidth = windowWidth();
    in.screenWidth = width();
    in.audience = audience;
    in.online = online;
    // Without an auth model every module counts as disabled for the layout.
    in.moduleEnabled = [auth](const QString& key) { return auth && auth->isModuleEnabled(key); };
    layout_ = pageLayout(in, m);
    const std::optional<StoreSettings> settings = deps_.settings ? deps_.settings->settings() : std::nullopt;
    const bool printer = printerReady(settings);
    const OpenRoute openRoute = [this](const QString& route) { open(route); };

    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("dashboardPage"));
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(pageMargins(shape.phone));
    centre->setSpacing(0);
    QVBoxLayout* v = nullptr;
    // The column grows with the window up to kMaxPageWidth; beyond that the two stretches share
    // the rest and keep it centred.
    auto* column = vbox(holder, 16, &v);
    column->setMaximumWidth(kMaxPageWidth);
    centre->addStretch(0);
    centre->addWidget(column, 1);
    centre->addStretch(0);

    v->addWidget(new PageHeader(QStringLiteral("Dashboard"), layout_.subtitle, QStringLiteral("Dashboard / Overview"),
                                nullptr, headerActions(layout_.owner, shape.phone)));
    if (vm.isRefreshing()) v->addWidget(refreshingPill());
    // Waits until the model is no longer busy, so a reload in progress does not show the previous
    // failure beside it.
    if (!vm.isBusy() && !vm.loadError().isEmpty()) v->addWidget(reloadFailedBanner());
    // The top position, the activity row and the position below each add an alert card of their
    // own, so the layout must not combine the first with either of the others.
    if (layout_.alertCenterOnTop) v->addWidget(alertCenterCard(m.lowStockCount, online, printer, openRoute));
    v->addWidget(new SectionHeader(QStringLiteral("Business Overview"),
                                   QStringLiteral("Key indicators for the selected period")));
    kpiColumns_ = shape.kpiColumns;
    v->addWidget(kpiGrid(kpiCards(keys_, m, vm.period(), SyncFacts{online, std::nullopt}), shape.kpiColumns));
    if (layout_.noSalesCard)
        v->addWidget(gettingStartedCard("dashboardNoSalesCard", "cart-outline", QStringLiteral("No sales yet today."),
                                        QStringLiteral("Start a transaction when the store is ready."),
                                        "dashboardOpenPosButton", QStringLiteral("Open POS"), routes::pos));
    if (layout_.noProductsCard)
        v->addWidget(gettingStartedCard(
            "dashboardNoProductsCard", "package-variant-closed", QStringLiteral("No products added yet."),
            QStringLiteral("Add the first product to prepare the catalog."), "dashboardAddProductButton",
            QStringLiteral("Add Product"), routes::productForm));
    if (layout_.analytics) {
        // The card receives the previous heights and SalesBars copies them before they are
        // replaced by the new targets. Targets are remembered, not the heights in mid-animation,
        // so a rebuild with the same figures finds both lists equal and does not animate again.
        // Without bars the memory is cleared, and the next chart is drawn at once.
        QWidget* sales = salesPerformanceCard(vm, shownBars_);
        if (auto* bars = sales->findChild<SalesBars*>())
            shownBars_ = bars->targetHeights();
        else
            shownBars_.clear();
        QWidget* payments = paymentBreakdownCard(m);
        // Side by side, sales gets 7 of the 11 parts of the width; otherwise the cards are stacked
        // with sales first.
        if (layout_.analyticsSideBySide) {
            v->addWidget(sevenFour(sales, payments));
        } else {
            v->addWidget(sales);
            v->addWidget(payments);
        }
    }
    v->addWidget(new SectionHeader(QStringLiteral("Recent Activity & Alerts"),
                                   QStringLiteral("Latest transactions and issues needing attention")));
    if (layout_.activityRow) {
        v->addWidget(
            sevenFour(recentTransactionsCard(m, false), alertCenterCard(m.lowStockCount, online, printer, openRoute)));
    } else {
        v->addWidget(recentTransactionsCard(m, layout_.compactRecent));
        if (layout_.alertCenterBelow) v->addWidget(alertCenterCard(m.lowStockCount, online, printer, openRoute));
    }
    v->addStretch(1);
    return holder;
}

// Builds the sheet anew on each call, so the marked line matches the period at that moment.
// Returns null when there is no dashboard view model.
ModalPanel* DashboardScreen::showPeriodPicker() {
    if (!deps_.dashboard) return nullptr;
    const ColorTokens& t = currentTokens();
    QVBoxLayout* v = nullptr;
    auto* content = vbox(nullptr, 4, &v);
    content->setObjectName(QStringLiteral("dashboardPeriodSheet"));
    v->setContentsMargins(16, 8, 16, 16);
    auto* title = themedLabel(QStringLiteral("Dashboard period"), TextStyle::titleMedium, 700, false);
    v->addWidget(title);
    auto* panel = new ModalPanel(this, content, ModalPanel::Placement::bottomSheet);
    panel->setSheetMaxWidth(560);
    QPointer<DashboardViewModel> vm(deps_.dashboard);
    const QString current = deps_.dashboard->period();
    QPushButton* currentLine = nullptr;
    for (const QString& period : DashboardViewModel::periods()) {
        const bool on = period == current;
        auto* line = new QPushButton(period, content);
        // Spaces are removed from the object name, so a period "A B" gives dashboardPeriod_AB.
        line->setObjectName(QStringLiteral("dashboardPeriod_") + QString(period).remove(QLatin1Char(' ')));
        line->setIcon(glyphIcon(on ? "radiobox-marked" : "radiobox-blank", on ? t.primary : mutedText(t), 22));
        line->setIconSize(QSize(22, 22));
        setRowButton(line, RowButton::navItem);
        QFont lineFont = line->font();
        lineFont.setWeight(on ? QFont::Bold : QFont::Medium);
        line->setFont(lineFont);
        // The sheet is closed before the period is set. The period is captured by value, because
        // the loop's reference does not last until the click.
        connect(line, &QPushButton::clicked, panel, [panel, vm, period] {
            panel->accept();
            if (vm) vm->setPeriod(period);
        });
        v->addWidget(line);
        if (on) currentLine = line;
    }
    panel->open();
    // Keyboard use starts from the present choice. If no line matches the current period, the
    // pointer is still null and the focus is left as it is.
    if (currentLine) currentLine->setFocus(Qt::OtherFocusReason);
    return panel;
}

// The single way out to other pages; an empty callback makes it do nothing.
void DashboardScreen::open(const QString& route) {
    if (deps_.openRoute) deps_.openRoute(route);
}

// The layouts handle ordinary resizing. A rebuild is needed only when a breakpoint or column count
// differs from the shape last built, so dragging a window edge does not recreate the page at every
// pixel.
void DashboardScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!(shapeNow() == shape_)) scheduleRebuild();
}

// F5 loads like the refresh button and is accepted, so it does not travel on to parent widgets.
// Other keys, and F5 without a view model, go to the base class.
void DashboardScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5 && deps_.dashboard) {
        deps_.dashboard->load();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace qpos
