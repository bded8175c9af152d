/*
 * Shows customers which order numbers are cooking and which can be collected, with optional
 * promotions. Changes in orders, settings or size queue one deferred rebuild(), which reads the
 * current data, picks a layout and replaces the content widget, while the app bar, the floating
 * pill and the slideshow live on. syncPromotions() runs one host sync at a time, then reloads
 * settings and orders before the next rebuild. Full screen is held in two flags: fullScreen_
 * decides how the screen looks, and windowSwitched_ tells whether the window still has to be given
 * back.
 */
#include "presentation/screens/kitchen/order_display_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "viewmodels/kitchen_order_rules.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/icons.h"
#include "widgets/status_pill.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/page_scaffold.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace od = order_display_rules;

namespace {

// The boards' tones: an order cooking, an order to collect.
constexpr StatusTone kPreparingTone = StatusTone::info;
// board() also tells the two boards apart by this value, so it must stay different from
// kPreparingTone.
constexpr StatusTone kReadyTone = StatusTone::ready;

// Builds one order's tile at the height the grid worked out. `now` comes from the caller, so the
// tiles of one board measure their times against the same instant.
QWidget* numberTile(const TransactionBundle& order, StatusTone tone, int height, const QDateTime& now,
                    QWidget* parent) {
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("orderTile_") + order.transaction.id);
    setSurface(tile, Surface::tinted(tone));
    tile->setFixedHeight(height);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(4);
    const QString number = kitchen_rules::displayNumber(order.transaction.invoiceNumber);
    auto* n = new QLabel(number, tile);
    n->setObjectName(QStringLiteral("orderTileNumber"));
    // A number of up to 5 characters gets the larger style: "12345" is drawn big, "123456" in the
    // smaller one.
    setTextStyle(n, number.size() < 6 ? TextStyle::displaySmall : TextStyle::headlineLarge, 900, textTone(tone));
    column->addWidget(n);
    // A missing name and one made only of spaces are treated alike: the tile gets no customer
    // line.
    const QString customer = order.transaction.customerName.value_or(QString());
    if (!customer.trimmed().isEmpty())
        column->addWidget(themedLabel(customer, TextStyle::bodyMedium, 600, false, tile));
    auto* meta = new QHBoxLayout;
    QLabel* type = statusPill(od::orderTypeLabel(order.transaction.orderType), tone, tile, PillSize::small);
    meta->addWidget(type);
    meta->addStretch(1);
    auto* clock = new IconLabel("clock", 14, tile);
    setTextTone(clock, TextTone::muted);
    meta->addWidget(clock);
    meta->addWidget(themedLabel(od::shortMeta(order, now), TextStyle::bodySmall, 600, true, tile));
    column->addLayout(meta);
    column->addStretch(1);
    return tile;
}

}  // namespace

// Fills in missing callbacks first, because the code below calls notify, now and the window
// functions without checking them. logout and syncCatalogFromHost may stay empty and are tested
// where they are used.
OrderDisplayScreen::OrderDisplayScreen(Dependencies deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("orderDisplayScreen"));
    setFocusPolicy(Qt::StrongFocus);
    if (!deps_.notify) deps_.notify = [](const QString& m) { AppMessenger::showMessage(m); };
    if (!deps_.now) deps_.now = [] { return QDateTime::currentDateTime(); };
    if (!deps_.window.setFullScreen)
        deps_.window.setFullScreen = [this](bool on) {
            // The window is looked up on each call, since the screen may be placed in another one
            // after construction.
            QWidget* w = window();
            w->activateWindow();
            if (on)
                w->showFullScreen();
            else
                w->showNormal();
        };
    if (!deps_.window.isFullScreen) deps_.window.isFullScreen = [this] { return window()->isFullScreen(); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    appBar_ = new AppBar(QStringLiteral("Order Display"), false, this);
    syncButton_ = new AppButton(AppButton::Role::icon, QStringLiteral("orderDisplaySync"),
                                QStringLiteral("Sync Promotions from Host"), "sync", appBar_);
    auto* full = new AppButton(AppButton::Role::icon, QStringLiteral("orderDisplayFullScreen"),
                               QStringLiteral("Full Screen"), "fullscreen", appBar_);
    auto* logout = new AppButton(AppButton::Role::icon, QStringLiteral("orderDisplayLogout"), QStringLiteral("Logout"),
                                 "logout", appBar_);
    connect(syncButton_, &QPushButton::clicked, this, [this] { syncPromotions(false); });
    connect(full, &QPushButton::clicked, this, &OrderDisplayScreen::toggleFullScreen);
    connect(logout, &QPushButton::clicked, this, [this] {
        if (deps_.logout) deps_.logout();
    });
    appBar_->actions()->addWidget(syncButton_);
    appBar_->actions()->addWidget(full);
    appBar_->actions()->addWidget(logout);
    outer->addWidget(appBar_);
    area_ = new QWidget(this);
    area_->setObjectName(QStringLiteral("orderDisplayArea"));
    // The constructor installs the layout on area_, so no pointer is kept; rebuild() reaches it
    // through area_->layout().
    new QVBoxLayout(area_);
    area_->layout()->setContentsMargins(16, 16, 16, 16);
    outer->addWidget(area_, 1);

    // Full screen: a floating pill at the top right with the sync and exit buttons.
    pill_ = new QFrame(this);
    // The pill is in no layout, so rebuild() has to place it by hand and raise it above its
    // siblings.
    pill_->setObjectName(QStringLiteral("orderDisplayPill"));
    setSurface(pill_, Surface::card);
    auto* pillRow = new QHBoxLayout(pill_);
    pillRow->setContentsMargins(6, 4, 6, 4);
    pillSync_ = new AppButton(AppButton::Role::icon, QStringLiteral("orderDisplayPillSync"),
                              QStringLiteral("Sync Promotions from Host"), "sync", pill_);
    auto* exit = new AppButton(AppButton::Role::icon, QStringLiteral("orderDisplayExitFullScreen"),
                               QStringLiteral("Exit Full Screen"), "fullscreen-exit", pill_);
    connect(pillSync_, &QPushButton::clicked, this, [this] { syncPromotions(false); });
    connect(exit, &QPushButton::clicked, this, &OrderDisplayScreen::toggleFullScreen);
    pillRow->addWidget(pillSync_);
    pillRow->addWidget(exit);
    pill_->hide();

    // The slideshow's dependencies are moved out here, so deps_.slideshow must not be read
    // afterwards.
    slideshow_ = new PromotionSlideshowView(std::move(deps_.slideshow), this);
    slideshow_->hide();

    syncTimer_.setInterval(kSyncIntervalMs);
    // The timer runs for the life of the screen. syncPromotions() itself decides whether a tick
    // does anything, so a change of settings needs no start or stop here.
    connect(&syncTimer_, &QTimer::timeout, this, [this] { syncPromotions(true); });
    syncTimer_.start();

    if (deps_.kitchen) connect(deps_.kitchen, &KitchenViewModel::changed, this, &OrderDisplayScreen::scheduleRebuild);
    if (deps_.settings)
        connect(deps_.settings, &SettingsViewModel::changed, this, &OrderDisplayScreen::scheduleRebuild);
    // The first build runs directly, so the content and the lists behind the accessors exist when
    // the constructor returns.
    rebuild();
    // Focus is asked for once control is back in the event loop. Escape reaches keyPressEvent()
    // only when the screen or one of its children has the focus.
    QTimer::singleShot(0, this, [this] { setFocus(); });
}

// Covers destruction without an earlier hide. It has to happen here, while deps_ still exists; an
// event sent from the base destructor would no longer reach this class's hideEvent().
OrderDisplayScreen::~OrderDisplayScreen() { restoreWindow(); }

// Null when there is no settings view model or nothing is loaded yet. The pointer leads into the
// view model's own settings, so use it at once and fetch it again after a reload.
const StoreSettings* OrderDisplayScreen::currentSettings() const {
    return deps_.settings && deps_.settings->settings() ? &*deps_.settings->settings() : nullptr;
}

// Merges a burst of changes into one rebuild: the first call queues it and the others return until
// it has run.
void OrderDisplayScreen::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct rebuild() in the meantime clears the flag, and the queued call then has nothing
        // left to do.
        if (rebuildPending_) rebuild();
    });
}

void OrderDisplayScreen::flush() { rebuild(); }

// Any status other than "ready" gives the preparing list. Both lists date from the last rebuild(),
// so a change that is still queued does not show here.
QStringList OrderDisplayScreen::boardNumbers(const QString& status) const {
    return status == QLatin1String("ready") ? readyNumbers_ : preparingNumbers_;
}

QString OrderDisplayScreen::tickerText() const { return tickerText_; }

// Builds one board. The new widgets have no size yet, so w and h are the space the caller expects
// the panel to get, and columns and tile height are worked out from them.
QWidget* OrderDisplayScreen::board(const QString& title, const char* icon, StatusTone tone,
                                   const QList<TransactionBundle>& orders, int w, int h, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(tone == kReadyTone ? QStringLiteral("readyBoard") : QStringLiteral("preparingBoard"));
    setSurface(panel, Surface::card);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(12);
    auto* heading = new QHBoxLayout;
    auto* bar = new QFrame(panel);
    bar->setFixedSize(6, 30);
    setSurface(bar, Surface::solid(tone));
    heading->addWidget(bar);
    auto* t = new QLabel(title, panel);
    setTextStyle(t, TextStyle::headlineMedium, 900);
    heading->addWidget(t, 1);
    auto* glyph = new IconLabel(icon, 26, panel);
    setTextTone(glyph, textTone(tone));
    glyph->setContentsMargins(6, 6, 6, 6);
    setSurface(glyph, Surface::tinted(tone));
    heading->addWidget(glyph);
    column->addLayout(heading);
    // An empty board ends here with a centred message, so the grid sums below always have at least
    // one order.
    if (orders.isEmpty()) {
        auto* empty = new QWidget(panel);
        auto* e = new QVBoxLayout(empty);
        auto* i = new IconLabel(icon, 48, empty);
        setTextTone(i, textTone(tone));
        i->setAlignment(Qt::AlignCenter);
        e->addStretch(1);
        e->addWidget(i, 0, Qt::AlignHCenter);
        auto* msg = themedLabel(QStringLiteral("No orders"), TextStyle::titleMedium, 700, true, empty);
        msg->setAlignment(Qt::AlignCenter);
        e->addWidget(msg);
        e->addStretch(1);
        column->addWidget(empty, 1);
        return panel;
    }
    auto* scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* grid = new QWidget(scroll);
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(14);
    // 36 is the panel's left and right margins of 18. The 90 below covers the vertical margins and
    // the spacing, 16 + 12 + 16 = 44, and leaves 46 for the heading. Both results stop at 0 in a
    // very small window.
    const int gridWidth = std::max(0, w - 36);
    const int gridHeight = std::max(0, h - 90);
    // The loop below divides by this, so gridColumns() has to return at least 1.
    const int columns = od::gridColumns(gridWidth);
    const int tileH = od::tileHeight(static_cast<int>(orders.size()), columns, gridHeight);
    const QDateTime now = deps_.now();
    for (int i = 0; i < orders.size(); ++i)
        g->addWidget(numberTile(orders.at(i), tone, tileH, now, grid), i / columns, i % columns);
    // Gives spare height to the row after the last tile, so the tiles stay at the top. With 7
    // orders in 3 columns, (7 + 3 - 1) / 3 = 3: rows 0 to 2 hold tiles and row 3 stretches.
    g->setRowStretch(static_cast<int>((orders.size() + columns - 1) / columns), 1);
    scroll->setWidget(grid);
    column->addWidget(scroll, 1);
    return panel;
}

QWidget* OrderDisplayScreen::boards(const QList<TransactionBundle>& preparing, const QList<TransactionBundle>& ready,
                                    int w, int h, QWidget* parent, int ownWidth) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("orderBoards"));
    // The width of the whole area decides here, not ownWidth, so the boards can stay side by side
    // even when the slideshow takes part of the row.
    if (w >= od::kWideFrom) {
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        row->addWidget(board(od::kPreparingTitle, "pot-mix", kPreparingTone, preparing, ownWidth / 2, h, holder), 1);
        row->addWidget(board(od::kReadyTitle, "bell-ring", kReadyTone, ready, ownWidth / 2, h, holder), 1);
        return holder;
    }
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(holder);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const int boardH = od::stackedBoardHeight(h);
    // A braced list is evaluated from left to right, so the preparing board is created first and
    // ends up on top.
    for (auto* b : {board(od::kPreparingTitle, "pot-mix", kPreparingTone, preparing, ownWidth, boardH, inner),
                    board(od::kReadyTitle, "bell-ring", kReadyTone, ready, ownWidth, boardH, inner)}) {
        // The fixed height keeps the panel at the size its tiles were computed for; when both do
        // not fit, the outer area scrolls instead of squeezing them.
        b->setFixedHeight(boardH);
        column->addWidget(b);
    }
    column->addStretch(1);
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    return holder;
}

// Replaces everything inside area_ from the current orders and settings. It clears the pending
// flag first, so a change signalled while it runs can queue another pass.
void OrderDisplayScreen::rebuild() {
    rebuildPending_ = false;
    const StoreSettings* s = currentSettings();
    // Every loaded order, whatever stage filter the kitchen screen has set.
    const QList<TransactionBundle> all = deps_.kitchen ? deps_.kitchen->allOrders() : QList<TransactionBundle>{};
    const QList<TransactionBundle> preparing = od::boardOrders(all, QStringLiteral("preparing"));
    const QList<TransactionBundle> ready = od::boardOrders(all, QStringLiteral("ready"));
    preparingNumbers_.clear();
    readyNumbers_.clear();
    for (const auto& o : preparing) preparingNumbers_ << kitchen_rules::displayNumber(o.transaction.invoiceNumber);
    for (const auto& o : ready) readyNumbers_ << kitchen_rules::displayNumber(o.transaction.invoiceNumber);
    layout_ = od::layoutFor(s, preparing.isEmpty(), ready.isEmpty());
    // The slideshow gets its inputs on every rebuild, even when the chosen layout leaves it
    // hidden.
    slideshow_->setInputs(od::activeMedia(s), od::fitMode(s), od::fallbackMessage(s));

    // The slideshow outlives every rebuild: only its place changes.
    slideshow_->setParent(this);
    // It must be out of content_ before the delete below, which destroys the children of content_.
    // From here on it stays hidden unless a layout shows it again.
    slideshow_->hide();
    ticker_ = nullptr;
    tickerText_.clear();
    delete content_;
    content_ = new QWidget(area_);
    content_->setObjectName(QStringLiteral("orderDisplayContent"));
    area_->layout()->addWidget(content_);
    // 32 is the two margins of 16 around the area. Before the area has a size, 1024 by 600 stands
    // in so that the sums below have something to work with.
    const int w = area_->width() > 0 ? area_->width() - 32 : 1024;
    const int h = area_->height() > 0 ? area_->height() - 32 : 600;

    if (layout_ == od::Layout::fullscreenPromotion) {
        // One cell holds both: the ticker floats over the slideshow's bottom edge.
        auto* stack = new QGridLayout(content_);
        stack->setContentsMargins(0, 0, 0, 0);
        slideshow_->setParent(content_);
        stack->addWidget(slideshow_, 0, 0);
        slideshow_->show();
        auto* band = new QFrame(content_);
        band->setObjectName(QStringLiteral("orderTicker"));
        setSurface(band, Surface::band);
        const ColorTokens& t = currentTokens();
        auto* row = new QHBoxLayout(band);
        row->setContentsMargins(18, 10, 18, 10);
        const QString readyText = od::tickerNumbers(ready);
        const QString preparingText = od::tickerNumbers(preparing);
        // Adds one label to the band. The text is rich text, so label and numbers are escaped, and
        // arg() with four values fills them in one pass, so a percent sign in a value is not taken
        // for a placeholder.
        auto group = [&](const QString& label, StatusTone tone, const QString& numbers, const QString& name) {
            // The band is dark in both themes: the label in the tone, the numbers in the band's text.
            auto* l = new QLabel(QStringLiteral("<span style='color:%1;font-weight:800'>%2:</span> "
                                                "<span style='color:%3;font-weight:700'>%4</span>")
                                     .arg(AppTheme::statusColor(AppTheme::tokens(false), tone).name(),
                                          label.toHtmlEscaped(), t.onBand.name(), numbers.toHtmlEscaped()),
                                 band);
            l->setObjectName(name);
            setTextStyle(l, TextStyle::titleXLarge, 400, TextTone::onBand);
            l->setWordWrap(true);
            row->addWidget(l, 1);
        };
        group(od::kReadyTitle, kReadyTone, readyText, QStringLiteral("tickerReady"));
        group(od::kPreparingTitle, kPreparingTone, preparingText, QStringLiteral("tickerPreparing"));
        // A plain copy of the ticker for tickerText(), ready orders first, one group per line. The
        // other layouts leave it empty.
        tickerText_ = od::kReadyTitle + QStringLiteral(": ") + readyText + QLatin1Char('\n') + od::kPreparingTitle +
                      QStringLiteral(": ") + preparingText;
        auto* holder = new QWidget(content_);
        auto* holderLay = new QVBoxLayout(holder);
        holderLay->setContentsMargins(16, 0, 16, 16);
        band->setParent(holder);
        holderLay->addWidget(band);
        // Shares cell 0,0 with the slideshow. The bottom alignment keeps the holder at its own
        // height instead of covering the whole cell.
        stack->addWidget(holder, 0, 0, Qt::AlignBottom);
        holder->raise();
    } else if (layout_ == od::Layout::split) {
        const bool wide = w >= od::kWideFrom;
        QBoxLayout* lay = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(content_))
                               : static_cast<QBoxLayout*>(new QVBoxLayout(content_));
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(16);
        // The factors 6 and 5 share out the space, so the boards are told to expect 6/11 of it:
        // 600 of 1100 pixels in width when wide, or 360 of 660 in height when stacked. The full w
        // is still passed for the choice of layout.
        lay->addWidget(boards(preparing, ready, w, wide ? h : h * 6 / 11, content_, wide ? w * 6 / 11 : w), 6);
        slideshow_->setParent(content_);
        lay->addWidget(slideshow_, 5);
        slideshow_->show();
    } else {
        auto* lay = new QVBoxLayout(content_);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(boards(preparing, ready, w, h, content_, w));
    }
    appBar_->setVisible(!fullScreen_);
    pill_->setVisible(fullScreen_);
    // The pill needs its final size before the move, which uses its width: in a screen 1280 wide,
    // a pill of 100 lands at x = 1280 - 100 - 16 = 1164.
    pill_->adjustSize();
    pill_->move(width() - pill_->width() - 16, 16);
    pill_->raise();
    // Only one of the two buttons is on view at a time, but both are updated so that switching
    // full screen during a sync shows the right state.
    for (AppButton* b : {syncButton_, pillSync_}) {
        b->setEnabled(!syncing_);
        b->setGlyph(syncing_ ? "timer-sand" : "sync");
    }
}

// Columns, tile heights and the pill's place are computed from sizes, so a resize needs a rebuild;
// queueing it keeps a window drag from rebuilding on every step.
void OrderDisplayScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scheduleRebuild();
}

// Starts a sync and finishes in the continuation below. A silent one, from the timer, shows no
// message and skips the first rebuild, so by itself it does not grey out the buttons.
void OrderDisplayScreen::syncPromotions(bool silent) {
    if (syncing_ || !od::syncsPromotions(currentSettings())) return;
    syncing_ = true;
    if (!silent) rebuild();
    QFuture<Result<void>> pending;
    // A call that throws before returning a future is turned into a failed future, so both kinds
    // of failure end in the same continuation and syncing_ is cleared there.
    try {
        pending = deps_.syncCatalogFromHost ? deps_.syncCatalogFromHost(this)
                                            : QtFuture::makeReadyFuture(Result<void>::failure(QString()));
    } catch (...) {
        pending = QtFuture::makeExceptionalFuture<Result<void>>(std::current_exception());
    }
    // Taking the future rather than its value makes this run after an exception too. With `this`
    // as context it does not run once the screen is gone.
    pending.then(this, [this, silent](QFuture<Result<void>> done) {
        QPointer<OrderDisplayScreen> self(this);
        QString message;
        try {
            // result() throws again whatever the future stored, which leads to the catch below and
            // skips both reloads. An ordinary failed Result does not throw, and the reloads still
            // run.
            const Result<void> result = done.result();
            if (deps_.settings) deps_.settings->loadSettings();
            // Listeners to the reload may destroy the screen, so no member is touched before this
            // check; the one after the catch does the same for loadOrders().
            if (!self) return;
            if (deps_.kitchen) deps_.kitchen->loadOrders();
            message = od::syncMessage(result.isSuccess(), result.message());
        } catch (...) {
            message = od::kSyncFailed;
        }
        if (!self) return;
        // Cleared before the rebuild, which reads it to enable the sync buttons again.
        syncing_ = false;
        rebuild();
        if (!silent) deps_.notify(message);
    });
}

// Changes the look first, then asks the window to follow, and checks the outcome after a short
// delay because a window manager may answer late or refuse.
void OrderDisplayScreen::toggleFullScreen() {
    const bool target = !fullScreen_;
    fullScreen_ = target;
    rebuild();
    deps_.window.setFullScreen(target);
    windowSwitched_ = target;
    // A window manager that refuses is caught here: the flag follows the window.
    QPointer<OrderDisplayScreen> self(this);
    QTimer::singleShot(kFullScreenCheckMs, this, [self, target] {
        if (!self) return;
        const bool actual = self->deps_.window.isFullScreen();
        if (actual != target) {
            // If full screen was refused, actual is false: the app bar returns and there is
            // nothing to give back. If leaving it was refused, both flags become true again, so a
            // later hide tries once more.
            self->fullScreen_ = actual;
            self->windowSwitched_ = actual;
            self->rebuild();
        }
    });
}

// Acts only if this screen switched the window, and only once. It does not rebuild, because the
// destructor calls it as well.
void OrderDisplayScreen::restoreWindow() {
    if (!windowSwitched_) return;
    windowSwitched_ = false;
    fullScreen_ = false;
    if (deps_.window.setFullScreen) deps_.window.setFullScreen(false);
}

void OrderDisplayScreen::keyPressEvent(QKeyEvent* event) {
    // Escape leaves full screen; outside full screen it does nothing.
    if (event->key() == Qt::Key_Escape) {
        if (fullScreen_) toggleFullScreen();
        // Escape is accepted in both cases, so it does not travel on to a parent widget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrderDisplayScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Leaving the screen gives the window back as it was.
    if (!event->spontaneous() && windowSwitched_) {
        // A spontaneous hide comes from the window system, for instance on minimising, and keeps
        // full screen. After a real hide the rebuild puts the app bar back for the next time the
        // screen is shown.
        restoreWindow();
        rebuild();
    }
}

}  // namespace qpos
