/*
 * Assembles the sales counter from search field, status line, order controls, catalogue grid, cart
 * and checkout bar, and fits it to desktop, tablet or phone by the window's width. The shared
 * parts are built once in the constructor, and arrange() moves them between the wide body and the
 * phone's scrolling column when the mode changes. Changes in the view models come back through
 * refresh(), refreshCatalog() and refreshStatus(), while taps, scans and typed text go out to the
 * cart, the catalogue and the dialog flows. The screen holds what must outlast a layout: table and
 * note texts, favourites, recent products, quick filter and row limit. Corrections to a view model
 * that a redraw finds necessary are queued until after it, so a redraw doesn't start another
 * inside itself.
 */
#include "presentation/screens/pos/pos_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "models/store_settings.h"
#include "presentation/screens/pos/cashier_components.h"
#include "presentation/screens/pos/pos_catalog_view.h"
#include "presentation/screens/pos/pos_dialogs.h"
#include "presentation/screens/pos/pos_order_controls.h"
#include "presentation/screens/pos/pos_screen_flows.h"
#include "utils/app_formatters.h"
#include "viewmodels/access_context.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/chip_row.h"
#include "widgets/icons.h"
#include "widgets/item_limit_dropdown.h"
#include "widgets/label_sizes.h"
#include "widgets/modal_panel.h"
#include "widgets/page_scaffold.h"
#include "widgets/search_field.h"
#include "widgets/section_card.h"
#include "widgets/state_views.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

constexpr int kOuterMaxWidth = 1520;
constexpr int kWideMargin = 14;
constexpr int kMobileMargin = 8;
constexpr int kMobileTail = 220;

// Null without a view model or before settings are present, so callers must test it. The pointer
// leads into the view model's own value and is meant for use at once, not for keeping.
const StoreSettings* settingsOf(const SettingsViewModel* vm) {
    return vm && vm->settings() ? &*vm->settings() : nullptr;
}

// Filters without an icon of their own, the one for everything included, get the grid icon.
const char* quickFilterIcon(const QString& filter) {
    if (filter == pos_rules::kFilterFavorites) return "star";
    if (filter == pos_rules::kFilterBestSellers) return "fire";
    if (filter == pos_rules::kFilterRecent) return "clock";
    return "view-grid";
}

// Holds the catalogue's count line outside the header's layouts. Its text
// column keeps a least width of its own and asks its layout for at least
// that whatever its lines ask: the holder asks for that room too while its
// line fits in it, so a new count that fits moves nothing and repaints the
// line alone instead of laying the whole window out again on every search
// keystroke. A line wider than the room asks for its own width, and a change
// there goes on up as the line's own would.
class CountLineHolder : public QWidget {
public:
    explicit CountLineHolder(QWidget* parent)
        : QWidget(parent), line_(new QLabel(this)), sizes_(new LabelSizes(line_)) {
        // The label's size policy is taken over so that the text column treats the holder as it
        // would treat the label.
        setSizePolicy(line_->sizePolicy());
    }
    QLabel* line() const { return line_; }
    // Both hints pass through widened(), so the column sees a steady width while the count text
    // varies.
    QSize sizeHint() const override { return widened(line_->sizeHint()); }
    QSize minimumSizeHint() const override { return widened(line_->minimumSizeHint()); }

protected:
    bool event(QEvent* e) override {
        // The line's size requests come here, as to any parent without a layout;
        // one made while hidden is looked at when shown.
        if (e->type() == QEvent::LayoutRequest) {
            // The request ends here and isn't passed on by itself; follow() tells the outer layout
            // only if the reported sizes really moved.
            follow();
            return true;
        }
        if (e->type() == QEvent::Show) follow();
        return QWidget::event(e);
    }
    // The holder has no layout, so the label's geometry is set by hand.
    void resizeEvent(QResizeEvent*) override { line_->setGeometry(rect()); }

private:
    // The width the column gives each of its lines in any case: its own least
    // width inside its layout's margins (none for a column without one).
    int room() const {
        const QWidget* column = parentWidget();
        if (!column || !column->layout()) return 0;
        const QMargins m = column->layout()->contentsMargins();
        return column->minimumWidth() - m.left() - m.right();
    }
    // Raises the width to the room the column gives anyway. With a column of 148 and margins
    // adding up to 18 the room is 130: a text needing 90 reports 130, and so does one needing 110,
    // so nothing moves; one needing 140 reports 140.
    QSize widened(QSize size) const {
        size.setWidth(std::max(size.width(), room()));
        return size;
    }
    // Compares the widened sizes with those last reported and asks for a new layout only on a
    // difference.
    void follow() {
        // The line's sizes from one measure of its new text.
        const LabelSizes::Sizes line = sizes_->sizes();
        const QSize hint = widened(line.hint);
        const QSize least = widened(line.least);
        const bool moves = hint != hint_ || least != least_;
        hint_ = hint;
        least_ = least;
        if (moves) updateGeometry();
    }

    QLabel* line_;
    LabelSizes* sizes_;
    // No measured size equals -1, so the first call of follow() counts as a change.
    QSize hint_{-1, -1};
    QSize least_{-1, -1};
};

}  // namespace

PosScreen::PosScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("posScreen"));
    // Starts from the sale that is already stored, so that it isn't taken for a new one by the
    // first refresh().
    if (deps_.pos) saleShown_ = deps_.pos->lastTransactionId();
    // Made before buildCartColumn() hands it to the cart section. Its callbacks read the members
    // when they are called, not now.
    cartContext_ = cartContext();
    // Filled in before the host sync is connected, whose messages call it without a check.
    if (!deps_.notify) deps_.notify = [](const QString& text) { AppMessenger::showMessage(text); };
    hostSync_ = new PosHostSync(deps_.hostSync, this);
    connect(hostSync_, &PosHostSync::message, this, [this](const QString& text) { deps_.notify(text); });
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The root layout is still empty at this point, which puts the title bar at the top.
    if (!deps_.embedded) buildTitleBar();

    search_ = new SearchField(QStringLiteral("Search / Scan Products"), this);
    search_->setObjectName(QStringLiteral("posSearchField"));
    // Typed text filters the grid after a pause or at Enter, whichever comes
    // first; text set by the screen or the scanner (a reset) filters at once.
    searchPause_ = new QTimer(this);
    searchPause_->setSingleShot(true);
    searchPause_->setInterval(pos_rules::kSearchPauseMsecs);
    // Reads the field when the pause ends, so several quick keystrokes lead to one filter run with
    // the last text.
    connect(searchPause_, &QTimer::timeout, this, [this] { applySearch(search_->text()); });
    connect(search_, &QLineEdit::textEdited, this, [this] {
        // Qt emits textEdited before textChanged for the same keystroke, so the flag is set by the
        // time the next handler reads it.
        searchTyped_ = true;
        searchPause_->start();
    });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (std::exchange(searchTyped_, false)) return;  // typed: the pause decides
        // A text set by the program overrides a pause still running from earlier typing.
        searchPause_->stop();
        applySearch(text);
    });
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        // A code the submit takes (a scan) goes to the cart and resets the
        // field without the grid ever filtering for it; text left in the
        // field afterwards filters the grid now.
        const bool pending = searchPause_->isActive();
        searchPause_->stop();
        const QString text = search_->text();
        // Listeners may change or reset the field during this call, so its text is compared again
        // afterwards.
        emit searchSubmitted(text);
        // If the submit reset the field, the texts differ and the textChanged handler has already
        // filtered. Only a text left untouched, whose pause was cut short, is applied here.
        if (pending && search_ && search_->text() == text) applySearch(text);
    });

    const auto* settings = settingsOf(deps_.settings);
    // Shift and connection start as closed and offline; refreshStatus() puts in the real state at
    // the end of construction.
    statusBar_ = new CashierStatusBar(false, false, pos_rules::isPrinterReady(settings), this);
    connect(statusBar_, &CashierStatusBar::openShiftRequested, this, [this] {
        if (deps_.flows) deps_.flows->openShift(this);
        // Opened or not, once the dialog closes the keys go to the search.
        focusSearchField();
    });

    PosOrderContext orderContext;
    orderContext.pos = deps_.pos;
    // Both forms of the order controls get pointers to the same two strings, so a table name typed
    // in the band is there in the mobile form after the window shrinks.
    orderContext.tableText = &tableText_;
    orderContext.noteText = &noteText_;
    orderContext.customers = deps_.customers;
    // Reads the settings at each call, so partners edited in the settings reach the selector
    // without a new context.
    orderContext.partners = [this] {
        const StoreSettings* s = settingsOf(deps_.settings);
        return s ? s->riderPartners : QList<DeliveryPartner>{};
    };
    orderContext.openCustomers = [this] {
        if (deps_.openRoute) deps_.openRoute(routes::customers);
    };
    orderContext.openBills = [this] {
        if (deps_.openRoute) deps_.openRoute(routes::openBills);
    };
    orderContext.setShowOptions = [this](bool on) { setShowOrderOptions(on); };

    bandFrame_ = new QFrame(this);
    bandFrame_->setObjectName(QStringLiteral("posOrderBandFrame"));
    {
        auto* h = new QVBoxLayout(bandFrame_);
        h->setContentsMargins(10, 10, 10, 10);
        band_ = new PosOrderControls(PosOrderControls::Form::band, orderContext, bandFrame_);
        h->addWidget(band_);
    }
    mobileToggle_ = new QPushButton(QStringLiteral("Show"), this);
    mobileToggle_->setObjectName(QStringLiteral("cashierPosToggle"));
    mobileToggle_->setProperty("variant", QStringLiteral("text"));
    setDensity(mobileToggle_, Density::compact);
    connect(mobileToggle_, &QPushButton::clicked, this, [this] { setShowOrderOptions(!showOrderOptions_); });
    // Both forms exist all the time, but only the one for the current mode is updated and holds
    // the search field.
    mobileControls_ = new PosOrderControls(PosOrderControls::Form::mobile, orderContext, this);
    mobileCard_ = new SectionCard(QStringLiteral("Cashier POS"), mobileControls_, mobileToggle_, true, false, this);
    mobileCard_->setObjectName(QStringLiteral("cashierPosCard"));

    buildCatalogCard();
    buildCartColumn();

    // Desktop and tablet: a centred frame of at most 1520 with the main column
    // (status, band, catalogue) and, on desktop, the cart column.
    stack_ = new QStackedWidget(this);
    wideBody_ = new QWidget(stack_);
    wideBody_->setObjectName(QStringLiteral("posWideBody"));
    auto* centre = new QHBoxLayout(wideBody_);
    centre->setContentsMargins(kWideMargin, kWideMargin, kWideMargin, kWideMargin);
    auto* frame = new QWidget(wideBody_);
    frame->setMaximumWidth(kOuterMaxWidth);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // Left empty here; arrange() fills it with the status line, the band and the products card.
    wideMain_ = new QWidget(frame);
    wideMainLayout_ = new QVBoxLayout(wideMain_);
    wideMainLayout_->setContentsMargins(0, 0, 0, 0);
    wideMainLayout_->setSpacing(12);
    row->addWidget(wideMain_, 1);
    row->addWidget(cartColumn_);
    // The frame takes the whole width up to its maximum.
    centre->addWidget(frame, 1);
    stack_->addWidget(wideBody_);

    // Phone: one scrolling column.
    mobileScroll_ = new QScrollArea(stack_);
    mobileScroll_->setObjectName(QStringLiteral("posMobileScroll"));
    mobileScroll_->setWidgetResizable(true);
    mobileScroll_->setFrameShape(QFrame::NoFrame);
    mobileScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Like the wide column, this one receives its widgets from arrange().
    auto* mobileBody = new QWidget(mobileScroll_);
    mobileLayout_ = new QVBoxLayout(mobileBody);
    mobileLayout_->setContentsMargins(kMobileMargin, kMobileMargin, kMobileMargin, kMobileMargin);
    mobileLayout_->setSpacing(10);
    mobileScroll_->setWidget(mobileBody);
    stack_->addWidget(mobileScroll_);
    root->addWidget(stack_, 1);

    // Floats over the wide body outside its layouts, so applyGridGeometry() and refreshCart() have
    // to place it by hand.
    tabletCart_ = new TabletCartButton(wideBody_);
    connect(tabletCart_, &QPushButton::clicked, this, &PosScreen::openCartSheet);
    buildMobileBar();
    root->addWidget(mobileBar_);

    if (deps_.pos) connect(deps_.pos, &PosViewModel::changed, this, &PosScreen::refresh);
    // The catalogue has its own redraw: a search or stock change leaves the order controls and the
    // cart alone.
    if (deps_.catalog) connect(deps_.catalog, &ProductViewModel::changed, this, &PosScreen::refreshCatalog);
    if (deps_.settings) connect(deps_.settings, &SettingsViewModel::changed, this, &PosScreen::refresh);
    if (deps_.access) connect(deps_.access, &AccessContext::changed, this, &PosScreen::refresh);
    // Shifts and the connection show in the status line only, so they don't cause a full
    // refresh().
    if (deps_.shifts) connect(deps_.shifts, &CashierShiftViewModel::changed, this, &PosScreen::refreshStatus);
    if (deps_.sync) connect(deps_.sync, &BackendSyncViewModel::changed, this, &PosScreen::refreshStatus);

    applyThemeStyles();
    followThemeSwitches();
    // Settles the mode first, because refresh() picks the order controls by it and the grid's
    // geometry depends on it.
    arrange();
    refreshCatalog();
    refresh();
}

void PosScreen::applyThemeStyles() {
    setSurface(bandFrame_, Surface::card);
    setTextStyle(catalogTitle_, TextStyle::titleSmall, 800);
    setTextStyle(catalogCount_, TextStyle::bodySmall, 500, TextTone::muted);
    // Null once setMobileCheckoutBar() has put in another bar, whose styling is then left to that
    // bar.
    if (mobileBarTotal_) {
        setSurface(mobileBar_, Surface::bar);
        setTextStyle(mobileBarTotal_, TextStyle::titleMedium, 900, TextTone::primary);
    }
}

void PosScreen::followThemeSwitches() {
    // After the palette has reached every child: the parts built for the
    // open cart are built again.
    onThemeChanged(this, [this](bool) {
        // The screen may be gone before the queued call runs; the guarded pointer is null then.
        QPointer<PosScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->restyle();
        });
    });
}

void PosScreen::restyle() {
    applyThemeStyles();
    // Only marks the controls as not built; the refresh() at the end makes them anew in the new
    // theme.
    band_->invalidate();
    mobileControls_->invalidate();
    // An open sheet holds a cart section built for the old theme, so it is closed rather than
    // restyled.
    if (sheet_) sheet_->reject();
    auto* old = cartSection_;
    cartSection_ = new PosCartSection(cartContext_, false, false);
    // Swapped inside the inset's layout, so the new section takes the old one's place and parent.
    old->parentWidget()->layout()->replaceWidget(old, cartSection_);
    old->deleteLater();
    refresh();
}

// The sheet is closed with the screen, and system bars hidden by full screen are brought back,
// since they belong to the device and would otherwise stay hidden after the screen is gone.
PosScreen::~PosScreen() {
    if (sheet_) sheet_->reject();
    if (isFullScreen_ && deps_.systemBars) deps_.systemBars->show();
}

// ---- building

void PosScreen::buildTitleBar() {
    // The page's app bar: its Back button leads where Escape does (the
    // navigator follows it), so the way back is visible, not only a key.
    auto* bar = new AppBar(QStringLiteral("POS"), true, this);
    titleBar_ = bar;
    titleBar_->setObjectName(QStringLiteral("posTitleBar"));
    actionMenu_ = new AppButton(AppButton::Role::icon, QStringLiteral("posActionMenu"), QStringLiteral("POS actions"),
                                "dots-vertical", titleBar_);
    connect(actionMenu_, &QAbstractButton::clicked, this, &PosScreen::showActionMenu);
    bar->actions()->addWidget(actionMenu_);
    layout()->addWidget(titleBar_);
}

void PosScreen::buildCatalogCard() {
    catalogContent_ = new QWidget(this);
    catalogContent_->setObjectName(QStringLiteral("posCatalog"));
    auto* v = new QVBoxLayout(catalogContent_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);

    catalogHeader_ = new QWidget(catalogContent_);
    auto* header = new QHBoxLayout(catalogHeader_);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    catalogTitle_ = new QLabel(QStringLiteral("Product Catalog"), catalogHeader_);
    // The holder stands in the layout in place of the label, so a changed count needn't lay out
    // the header again.
    auto* countHolder = new CountLineHolder(catalogHeader_);
    catalogCount_ = countHolder->line();
    catalogCount_->setObjectName(QStringLiteral("catalogCountLine"));
    texts->addWidget(catalogTitle_);
    texts->addWidget(countHolder);
    auto* textBox = new QWidget(catalogHeader_);
    textBox->setLayout(texts);
    // CountLineHolder reads this least width through its parent widget to work out how much room
    // the line has in any case.
    textBox->setMinimumWidth(148);
    header->addWidget(textBox, 1);
    v->addWidget(catalogHeader_);

    // A chip leaves the focus in the search field: the scanner types there.
    categoryRow_ = new ChipRow({}, QStringLiteral("categoryChip_"), catalogContent_);
    categoryRow_->setObjectName(QStringLiteral("categoryRow"));
    categoryRow_->setClickFocus(false);
    connect(categoryRow_, &ChipRow::chipClicked, this, [this](int index) {
        // The index refers to categoryNames_, which has to match the chips; refreshCategories()
        // changes both together.
        if (index < 0 || index >= categoryNames_.size()) return;
        const QString name = categoryNames_.at(index);
        flushSearch();  // the typed search is the one the category narrows
        // The tiles follow the catalogue; the scanner's partial matches follow the cart's copy.
        if (deps_.catalog) deps_.catalog->setCategory(name);
        if (deps_.pos) deps_.pos->setCategory(name);
    });
    v->addWidget(categoryRow_);

    QList<ChipRow::Chip> quickChips;
    // Object names drop the blanks of the filter's label: a filter called "A B" gets
    // quickFilter_AB.
    for (const QString& filter : pos_rules::quickFilters())
        quickChips.append({filter, quickFilterIcon(filter),
                           QStringLiteral("quickFilter_") + QString(filter).remove(QLatin1Char(' '))});
    quickRow_ = new ChipRow(quickChips, QString(), catalogContent_);
    quickRow_->setObjectName(QStringLiteral("quickFilterRow"));
    quickRow_->setClickFocus(false);
    quickRow_->setSelectedIndex(static_cast<int>(pos_rules::quickFilters().indexOf(quickFilter_)));
    connect(quickRow_, &ChipRow::chipClicked, this,
            [this](int index) { setQuickFilter(pos_rules::quickFilters().value(index)); });
    v->addWidget(quickRow_);

    grid_ = new PosCatalogView(catalogContent_);
    v->addWidget(grid_, 1);
    // On a phone the grid's height is fixed from its width, so a new width needs a new height. In
    // the wide layouts the grid scrolls by itself and the layout sets its height.
    connect(grid_, &PosCatalogView::widthChanged, this, [this] {
        if (mode_ == CashierLayoutMode::mobile) applyGridGeometry();
    });
    // The row is turned into a product when the signal arrives, so it refers to the rows the grid
    // shows at that time.
    connect(grid_, &PosCatalogView::productTapped, this,
            [this](int row) { tapProduct(grid_->catalogModel()->productAt(row)); });
    connect(grid_, &PosCatalogView::productLongPressed, this,
            [this](int row) { longPressProduct(grid_->catalogModel()->productAt(row)); });
    connect(grid_, &PosCatalogView::favoriteToggled, this,
            [this](int row) { toggleFavorite(grid_->catalogModel()->productAt(row).id); });
    connect(grid_, &PosCatalogView::increaseRequested, this,
            [this](int row) { incrementProduct(grid_->catalogModel()->productAt(row)); });
    connect(grid_, &PosCatalogView::decreaseRequested, this,
            [this](int row) { decrementProduct(grid_->catalogModel()->productAt(row)); });

    // On a client of a local host the empty catalogue offers the host's.
    auto* reload = new AppButton(AppButton::Role::tonal, QStringLiteral("reloadProductsFromHostButton"),
                                 QStringLiteral("Reload Products from Host"), "sync");
    connect(reload, &QAbstractButton::clicked, this, [this] { hostSync_->reloadProducts(); });
    catalogEmpty_ =
        new EmptyState(QStringLiteral("No products"), QStringLiteral("Add products first before making a sale."),
                       "package-variant", reload, catalogContent_);
    catalogEmpty_->setObjectName(QStringLiteral("catalogEmptyState"));
    // Only a starting value; refreshEmptyState() sets the height anew by whether the host's button
    // is shown.
    catalogEmpty_->setFixedHeight(220);
    v->addWidget(catalogEmpty_);
    // Shown while the catalogue's first load runs (it is read on a worker at start-up).
    catalogLoading_ = new LoadingView(QStringLiteral("Loading products..."), catalogContent_);
    catalogLoading_->setObjectName(QStringLiteral("catalogLoadingState"));
    catalogLoading_->setFixedHeight(220);
    catalogLoading_->hide();
    v->addWidget(catalogLoading_);

    // The whole card, not its parts, is what arrange() moves between the wide and the phone
    // layout.
    productsCard_ = new SectionCard(QStringLiteral("Products"), catalogContent_, nullptr, true, true, this);
    productsCard_->setObjectName(QStringLiteral("productsCard"));
}

void PosScreen::buildCartColumn() {
    cartSection_ = new PosCartSection(cartContext_, false, false);
    auto* inset = new QWidget;
    auto* v = new QVBoxLayout(inset);
    v->setContentsMargins(14, 14, 14, 14);
    v->addWidget(cartSection_);
    // The inset gets its parent from the panel; restyle() later swaps the cart section inside it.
    cartColumn_ = new CartPanel(inset, this);
}

// Builds the built-in phone bar. Its total label is also kept in mobileBarTotal_, which
// refreshCart() writes to as long as this bar is in use.
void PosScreen::buildMobileBar() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("posMobileCheckoutBar"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(12, 8, 12, 8);
    h->setSpacing(8);
    auto* cart = new QPushButton(iconText("cart") + QStringLiteral("  Cart"), bar);
    cart->setObjectName(QStringLiteral("mobileCartButton"));
    cart->setProperty("variant", QStringLiteral("outlined"));
    QFont f = cart->font();
    f.setFamilies({iconFont(18).family(), QStringLiteral("Inter")});
    cart->setFont(f);
    mobileBarTotal_ = new QLabel(bar);
    mobileBarTotal_->setObjectName(QStringLiteral("mobileBarTotal"));
    auto* pay = new QPushButton(QStringLiteral("Checkout"), bar);
    pay->setObjectName(QStringLiteral("mobileCheckoutButton"));
    h->addWidget(cart);
    h->addWidget(mobileBarTotal_, 1);
    h->addWidget(pay);
    connect(cart, &QPushButton::clicked, this, &PosScreen::openCartSheet);
    connect(pay, &QPushButton::clicked, this, [this] {
        // The button stays enabled with an empty cart; the press is ignored then.
        if (deps_.flows && deps_.pos && !deps_.pos->cart().isEmpty()) deps_.flows->checkout(this, false);
    });
    mobileBar_ = bar;
}

// Puts another bar in the built-in one's place. Null or the bar already in use changes nothing.
void PosScreen::setMobileCheckoutBar(QWidget* bar) {
    if (!bar || bar == mobileBar_) return;
    // The cast relies on the constructor, which gives the screen a QVBoxLayout as its root.
    auto* root = static_cast<QVBoxLayout*>(layout());
    root->replaceWidget(mobileBar_, bar);
    mobileBar_->deleteLater();
    mobileBar_ = bar;
    // The label goes with the old bar. Null tells refreshCart() and applyThemeStyles() that the
    // bar now in place looks after itself.
    mobileBarTotal_ = nullptr;
    // The current mode is applied at once, because arrange() sets visibility only when the mode
    // changes.
    bar->setVisible(mode_ == CashierLayoutMode::mobile);
}

// The same context serves the cart column and the sheet. Its callbacks capture the screen and read
// it live, so both sections see the same selected line, gates and promotions.
PosCartContext PosScreen::cartContext() {
    PosCartContext c;
    c.pos = deps_.pos;
    c.settings = deps_.settings;
    c.selectedIndex = [this] { return selectedCartIndex_; };
    c.select = [this](int index) { setSelectedCartIndex(index); };
    c.openBillsVisible = [this] { return gates().openBills; };
    c.promoEngineOn = [this] { return gates().promoEngine; };
    // The return type is spelled out to hand on the reference to the cached list; a plain lambda
    // would copy it at each call.
    c.activePromos = [this]() -> const QList<PromoRule>& { return activePromos(); };
    c.checkout = [this] {
        if (deps_.flows && deps_.pos && !deps_.pos->cart().isEmpty()) deps_.flows->checkout(this, false);
    };
    c.payLater = [this] {
        if (deps_.flows && deps_.pos && !deps_.pos->cart().isEmpty()) deps_.flows->payLater(this);
    };
    c.openBills = [this] {
        if (deps_.openRoute) deps_.openRoute(routes::openBills);
    };
    c.editQuantity = [this](int index) { showLineQuantityDialog(index); };
    c.lineDiscountEntered = [this] {
        // Approval is asked for only when a discount in the cart still needs it.
        if (deps_.flows && deps_.pos && deps_.pos->hasUnapprovedDiscount()) deps_.flows->approveDiscounts(this);
        focusSearchField();
    };
    // The widget passed by the section isn't needed: the question is asked over the screen.
    c.confirmClear = [this](QWidget*, std::function<void()> cleared) { confirmClearCart(std::move(cleared)); };
    return c;
}

// ---- layout

int PosScreen::windowWidth() const { return window() ? window()->width() : width(); }

// Moves the shared widgets into the layout of the current mode. With an unchanged mode only the
// grid's geometry is renewed, which keeps the many resize events cheap.
void PosScreen::arrange() {
    const CashierLayoutMode mode = pos_rules::layoutModeFor(windowWidth());
    if (arranged_ && mode == mode_) {
        applyGridGeometry();
        return;
    }
    arranged_ = true;
    mode_ = mode;
    const bool mobile = mode == CashierLayoutMode::mobile;
    // Emptying a layout deletes its items, not the widgets in them, so the widgets live on and can
    // be placed again.
    if (mobile) {
        while (mobileLayout_->count() > 0) delete mobileLayout_->takeAt(0);
        // Adding a widget to a layout of another parent moves it there, which takes the status
        // line and the products card out of the other body.
        mobileLayout_->addWidget(statusBar_);
        mobileLayout_->addWidget(mobileCard_);
        mobileLayout_->addWidget(productsCard_);
        // The first spacing is fixed blank room after the card; the stretch below it takes up what
        // a short page leaves over.
        mobileLayout_->addSpacing(kMobileTail);
        mobileLayout_->addStretch(1);
        stack_->setCurrentWidget(mobileScroll_);
    } else {
        while (wideMainLayout_->count() > 0) delete wideMainLayout_->takeAt(0);
        wideMainLayout_->addWidget(statusBar_);
        wideMainLayout_->addWidget(bandFrame_);
        wideMainLayout_->addWidget(productsCard_, 1);
        stack_->setCurrentWidget(wideBody_);
    }
    // A change of parent can leave a widget hidden, so both are shown explicitly.
    statusBar_->show();
    productsCard_->show();
    mobileCard_->setVisible(mobile);
    bandFrame_->setVisible(!mobile);
    cartColumn_->setVisible(mode == CashierLayoutMode::desktop);
    cartColumn_->setFixedWidth(pos_rules::desktopCartPanelWidth(windowWidth()));
    tabletCart_->setVisible(mode == CashierLayoutMode::tablet);
    mobileBar_->setVisible(mobile);
    if (titleBar_) titleBar_->setFixedHeight(mobile ? 52 : 60);
    // On a phone the outer scroll area moves the whole page, so the grid must not scroll inside it
    // as well.
    grid_->setSelfScrolling(!mobile);

    // The "Show" drop-down takes its compact form on phones.
    auto* header = static_cast<QHBoxLayout*>(catalogHeader_->layout());
    // The compact form is chosen when the drop-down is made, so a mode change needs a new one. It
    // starts with itemLimit_, which keeps the cashier's choice.
    if (limit_) {
        header->removeWidget(limit_);
        limit_->deleteLater();
    }
    limit_ = new ItemLimitDropdown(itemLimit_, mobile, QStringLiteral("Show"), catalogHeader_);
    limit_->setObjectName(QStringLiteral("catalogItemLimit"));
    header->addWidget(limit_, 0, Qt::AlignVCenter);
    connect(limit_, &ItemLimitDropdown::limitChanged, this, [this](std::optional<int> limit) { setItemLimit(limit); });

    // A sheet's size and alignment belong to the mode it was opened in.
    if (sheet_) sheet_->reject();
    refresh();
    // After refresh(), because new order controls and a new cart button text can change the room
    // and sizes used here.
    applyGridGeometry();
}

void PosScreen::applyGridGeometry() {
    if (mode_ == CashierLayoutMode::mobile) {
        // Sized once shown: a hidden screen has no window width yet, and a
        // fixed height now would stretch the window it is shown in.
        if (!isVisible()) return;
        // In this form applyGeometry() returns the height the rows need at the given width. The
        // width is kept at 1 or more for a viewport not laid out yet.
        const int height = grid_->applyGeometry(true, std::max(1, grid_->viewport()->width()));
        // The grid is made as tall as its content and the page scrolls over it.
        grid_->setFixedHeight(std::max(0, height));
    } else {
        // Lifts the fixed height a phone layout may have left behind, so that the layout can size
        // the grid again.
        grid_->setMinimumHeight(0);
        grid_->setMaximumHeight(QWIDGETSIZE_MAX);
        grid_->applyGeometry(false, grid_->viewport()->width());
    }
    // Places the floating button 10 from the right and bottom edges: in a body of 900 by 700 a
    // button of 160 by 48 goes to 730, 642.
    if (tabletCart_->isVisible()) {
        const QSize s = tabletCart_->sizeHint();
        tabletCart_->resize(s);
        tabletCart_->move(wideBody_->width() - s.width() - 10, wideBody_->height() - s.height() - 10);
        // Nothing in the layouts keeps room for the button, so it has to lie above the card.
        tabletCart_->raise();
    }
}

void PosScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
    // arrange() returns early while the mode stays the same, but the cart column's width varies
    // within desktop mode too.
    cartColumn_->setFixedWidth(pos_rules::desktopCartPanelWidth(windowWidth()));
    QPointer<PosScreen> self(this);
    // Runs once more after the pending layout work, when the viewport and the body have their
    // final sizes.
    QTimer::singleShot(0, this, [self] {
        if (self) self->applyGridGeometry();
    });
}

void PosScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Counterpart of the start in showEvent(): no background sync while another page is shown.
    hostSync_->stop();
}

void PosScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The silent host sync runs while the counter is in sight.
    hostSync_->start();
    // Customers created meanwhile (the customers screen) join the selector.
    band_->reloadCustomers();
    // Both forms reload, since a later mode change can bring up the other one. The lists reach the
    // selectors with the refresh() below.
    mobileControls_->reloadCustomers();
    // Only now is the window's width reliable, so the mode is decided again before the redraw.
    arrange();
    refresh();
    focusSearchField();
    QPointer<PosScreen> self(this);
    // The first pass may run before the layouts have settled; this one measures the viewport
    // afterwards.
    QTimer::singleShot(0, this, [self] {
        if (self) self->applyGridGeometry();
    });
}

// ---- redraw

pos_rules::PosGates PosScreen::gates() const {
    // Without an access context the role is empty and each module counts as disabled.
    const QString role = deps_.access ? deps_.access->role() : QString();
    return pos_rules::posGates(
        settingsOf(deps_.settings),
        [this](const QString& key) { return deps_.access && deps_.access->isModuleEnabled(key); }, role);
}

const QList<PromoRule>& PosScreen::activePromos() {
    // Asked for on first use and then kept, so that cart redraws don't fetch the promotions each
    // time. The reference returned is valid as long as promos_ keeps its value.
    if (!promos_) promos_ = deps_.activePromos ? deps_.activePromos() : QList<PromoRule>{};
    return *promos_;
}

// The full redraw after a change in the cart, the settings or the access rights. It may run often,
// so the parts it calls compare with what they last showed before doing costly work.
void PosScreen::refresh() {
    // Comes before the check below because the empty state depends on the host sync and not on the
    // cart.
    refreshEmptyState();
    if (!deps_.pos) return;
    const pos_rules::PosGates g = gates();
    // Kept for the queued corrections below, which test the gates as they are when they run.
    lastGates_ = g;
    PosViewModel* pos = deps_.pos;
    QPointer<PosScreen> self(this);
    // A new transaction id is how the screen learns that a sale was stored. Noting it first makes
    // the clearing happen once per sale.
    if (pos->lastTransactionId() != saleShown_) {
        // A sale was stored: its table and note texts go with it.
        saleShown_ = pos->lastTransactionId();
        tableText_.clear();
        noteText_.clear();
        // The controls empty their fields only, so the strings above have to be cleared as well.
        // Both forms are cleared, whichever is shown.
        band_->clearOrderTexts();
        mobileControls_->clearOrderTexts();
    }
    // Resets the view model may need, run just after this redraw.
    if (!g.wholesale && pos->wholesaleMode())
        QTimer::singleShot(0, this, [self] {
            // Tested again when it runs, because the gates may have changed since it was queued.
            if (self && !self->lastGates_.wholesale) self->deps_.pos->setWholesaleMode(false);
        });
    if (pos_rules::orderTypeReset(pos->orderType(), g))
        QTimer::singleShot(0, this, [self] {
            if (!self) return;
            // The reset is worked out anew from the present type and gates; if the type has become
            // valid meanwhile, nothing is set.
            if (const auto reset = pos_rules::orderTypeReset(self->deps_.pos->orderType(), self->lastGates_))
                self->deps_.pos->setOrderType(*reset);
        });
    // Updating a form also moves the shared search field into it, so only the form of the current
    // mode may be updated.
    if (mode_ == CashierLayoutMode::mobile)
        mobileControls_->update(search_, showOrderOptions_, g, deps_.embedded);
    else
        band_->update(search_, showOrderOptions_, g, deps_.embedded);
    mobileToggle_->setText(showOrderOptions_ ? QStringLiteral("Hide") : QStringLiteral("Show"));
    refreshStatus();
    refreshCart();
    emit refreshed();
}

void PosScreen::refreshStatus() {
    const bool shiftOpen = deps_.shifts && deps_.shifts->hasActiveShift();
    statusBar_->setState(shiftOpen, deps_.sync && deps_.sync->isOnline(),
                         pos_rules::isPrinterReady(settingsOf(deps_.settings)));
    // A shift just opened (here or from the shell's prompt): the counter is
    // ready to sell, and the first scan goes into the search.
    if (shiftOpen && !shiftWasOpen_) focusSearchField();
    shiftWasOpen_ = shiftOpen;
}

void PosScreen::refreshCart() {
    PosViewModel* pos = deps_.pos;
    const QList<CartItem>& cart = pos->cart();
    PosCatalogModel* model = grid_->catalogModel();
    // The tiles show how much of each product is in the cart, so the quantities go to the grid's
    // model on each cart change.
    model->setCartQuantities(pos_rules::cartQuantities(cart));
    const bool wholesale = pos->wholesaleMode();
    // Prices are set again only when the mode flips. pricedWholesale_ is shared with
    // refreshCatalog(), so whichever runs first does it.
    if (wholesale != pricedWholesale_) {
        priced_ = true;
        pricedWholesale_ = wholesale;
        model->setPricing([pos](const Product& p) { return pos->currentPriceForProduct(p); }, wholesale);
    }
    // The column of a tablet or phone layout isn't redrawn while out of sight; the refresh() in
    // arrange() catches up when desktop mode returns.
    if (cartColumn_->isVisible() || mode_ == CashierLayoutMode::desktop) cartSection_->refresh();
    if (sheetSection_) sheetSection_->refresh();
    static_cast<TabletCartButton*>(tabletCart_)->setCart(static_cast<int>(cart.size()), pos->total());
    // The count and the total change the button's width, so it is resized and moved to stay at the
    // right edge.
    if (tabletCart_->isVisible()) {
        const QSize s = tabletCart_->sizeHint();
        tabletCart_->resize(s);
        tabletCart_->move(wideBody_->width() - s.width() - 10, wideBody_->height() - s.height() - 10);
    }
    if (mobileBarTotal_) mobileBarTotal_->setText(AppFormatters::currency(pos->total()));
}

void PosScreen::refreshCategories() {
    if (!deps_.catalog) return;
    // The names follow the catalogue, read again only when it changed in a
    // way that may move them: a patch of stock or prices keeps them.
    QStringList names = categoryNames_;
    const int version = deps_.catalog->catalogueVersion();
    if (version != categoriesVersion_) {
        // The old names stay if the patch leads from the very version they were read at and moved
        // no category. Read at 7 and now at 8, a patch from 7 without moved categories keeps them;
        // a patch from another version, or none, means reading the products again.
        const auto patch = deps_.catalog->patchToCurrent();
        if (!(categoriesVersion_ >= 0 && patch && patch->from == categoriesVersion_ && !patch->categoriesMoved))
            names = pos_rules::categoryNames(deps_.catalog->products());
        // Recorded even when the names were kept, so the next patch is compared with this version.
        categoriesVersion_ = version;
    }
    const QString selected = deps_.catalog->selectedCategory();
    if (names == categoryNames_ && selected == selectedCategory_) return;
    const bool sameNames = names == categoryNames_;
    categoryNames_ = names;
    selectedCategory_ = selected;
    // The selected category has left the catalogue. The choice returns to the full list after this
    // redraw, because setting it now would change the catalogue in the middle of it.
    if (!names.contains(selected)) {
        QPointer<PosScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->deps_.catalog) self->deps_.catalog->setCategory(pos_rules::kFilterAll);
        });
    }
    // A new choice moves the selection only; new names bring new chips.
    if (!sameNames) categoryRow_->setChips(ChipRow::fromLabels(names));
    // The index is -1 while the selected category is missing and the queued reset hasn't run.
    categoryRow_->setSelectedIndex(static_cast<int>(names.indexOf(selected)));
    categoryRow_->setVisible(!names.isEmpty());
}

// Rebuilds the displayed rows from the catalogue's matches, the quick filter and the row limit,
// then decides which of grid, empty state and loading view is shown.
void PosScreen::refreshCatalog() {
    if (!deps_.catalog) return;
    const ProductViewModel& catalog = *deps_.catalog;
    // Counts the matches of search and category before the quick filter and the limit, which is
    // what the count line and the empty state go by.
    filteredCount_ = static_cast<int>(catalog.filteredCount());
    if (quickFilter_ == pos_rules::kFilterAll && itemLimit_) {
        // A limited grid takes its first rows as they are: no copy of every match.
        QList<Product> first;
        // A limit of 50 with 12 matches gives 12 rows; a negative limit gives none.
        const qsizetype shown = std::min<qsizetype>(std::max(0, *itemLimit_), catalog.filteredCount());
        first.reserve(shown);
        for (qsizetype i = 0; i < shown; ++i) first.append(catalog.filteredAt(i));
        displayed_ = std::move(first);
    } else {
        // The quick filter comes first and the limit second, so the limit counts only products
        // that pass the filter.
        displayed_ = applyItemLimit(
            pos_rules::quickFilteredCatalog(catalog.filteredProducts(), quickFilter_, favoriteIds_, recentIds_),
            itemLimit_);
    }
    PosCatalogModel* model = grid_->catalogModel();
    PosViewModel* pos = deps_.pos;
    // Priced once per mode: the tiles whose product changed repaint through setProducts.
    const bool wholesale = pos && pos->wholesaleMode();
    if (!priced_ || wholesale != pricedWholesale_) {
        priced_ = true;
        pricedWholesale_ = wholesale;
        // Without a cart view model the tiles fall back to the product's selling price.
        model->setPricing([pos](const Product& p) { return pos ? pos->currentPriceForProduct(p) : p.sellingPrice; },
                          wholesale);
    }
    model->setProducts(displayed_);
    if (pos) model->setCartQuantities(pos_rules::cartQuantities(pos->cart()));
    model->setFavorites(favoriteIds_);
    catalogCount_->setText(catalogCountText());
    // Taken from the count before the quick filter: a filter that matches nothing leaves the
    // header and the filter row in place, so the cashier can switch back.
    const bool empty = filteredCount_ == 0;
    // An empty catalogue that is still loading shows the loading view and not the message to add
    // products.
    const bool firstLoad = empty && deps_.catalog->isLoading();
    refreshEmptyState();
    catalogEmpty_->setVisible(empty && !firstLoad);
    catalogLoading_->setVisible(firstLoad);
    catalogHeader_->setVisible(!empty);
    quickRow_->setVisible(!empty);
    grid_->setVisible(!empty);
    if (!deps_.catalog->searchQuery().isEmpty() && !categoryNames_.isEmpty() &&
        deps_.catalog->selectedCategory() == selectedCategory_) {
        // A search keystroke: the categories come from the whole catalogue and stay.
    } else {
        refreshCategories();
    }
    // Decided again after refreshCategories(), which shows the row whenever there are names, even
    // over an empty catalogue.
    categoryRow_->setVisible(!categoryNames_.isEmpty() && !empty);
    // The fixed height of the phone's grid depends on the number of rows, which may just have
    // changed.
    if (mode_ == CashierLayoutMode::mobile) applyGridGeometry();
}

void PosScreen::applySearch(const QString& text) {
    if (deps_.catalog) deps_.catalog->setSearchQuery(text);
}

// Applies a typed text whose pause is still running; with no pause pending the filter is already
// up to date.
void PosScreen::flushSearch() {
    if (!searchPause_->isActive()) return;
    searchPause_->stop();
    applySearch(search_->text());
}

// Sets the message, the button and the height together by whether this device gets its products
// from a host.
void PosScreen::refreshEmptyState() {
    const bool hostClient = hostSync_->isHostClient();
    catalogEmpty_->messageLabel()->setText(
        hostClient ? QStringLiteral("No products loaded from Host yet. Sync products from the Host device.")
                   : QStringLiteral("Add products first before making a sale."));
    catalogEmpty_->action()->setVisible(hostClient);
    // The button and a message that wraps on a phone need the room.
    catalogEmpty_->setFixedHeight(hostClient ? 280 : 220);
}

QAbstractButton* PosScreen::reloadFromHostButton() const { return catalogEmpty_->action(); }

QString PosScreen::catalogCountText() const {
    return pos_rules::catalogCountLine(static_cast<int>(displayed_.size()), filteredCount_);
}

// ---- state

void PosScreen::setShowOrderOptions(bool on) {
    if (showOrderOptions_ == on) return;
    showOrderOptions_ = on;
    // Updates the current form, whose Shape contains this flag, and so rebuilds it.
    refresh();
    // The button pressed has gone with the band it switched: the keys go back
    // to the search rather than to whatever control comes next.
    focusSearchField();
}

void PosScreen::setQuickFilter(const QString& filter) {
    quickFilter_ = filter;
    // The selection is set here as well, so the chips follow when the filter is changed from the
    // program.
    quickRow_->setSelectedIndex(static_cast<int>(pos_rules::quickFilters().indexOf(filter)));
    refreshCatalog();
}

ItemLimit PosScreen::itemLimit() const { return itemLimit_; }

void PosScreen::setItemLimit(ItemLimit limit) {
    itemLimit_ = limit;
    // The drop-down's own signal leads here. Comparing first keeps a choice made in it from being
    // set again, while a limit set from the program still reaches it.
    if (limit_ && limit_->limit() != limit) limit_->setLimit(limit);
    refreshCatalog();
}

void PosScreen::toggleFavorite(const QString& productId) {
    if (favoriteIds_.contains(productId))
        favoriteIds_.remove(productId);
    else
        favoriteIds_.insert(productId);
    // Under the favourites filter the rows themselves change; otherwise new star marks on the
    // tiles are enough.
    if (quickFilter_ == pos_rules::kFilterFavorites)
        refreshCatalog();
    else
        grid_->catalogModel()->setFavorites(favoriteIds_);
}

void PosScreen::rememberRecentProduct(const Product& product) {
    recentIds_ = pos_rules::rememberRecent(recentIds_, product.id);
    // Under the recent filter the list has just changed, so the rows are built again.
    if (quickFilter_ == pos_rules::kFilterRecent) refreshCatalog();
}

void PosScreen::setSelectedCartIndex(int index) {
    // Choosing the selected line again costs no redraw; -1 stands for no selected line.
    if (selectedCartIndex_ == index) return;
    selectedCartIndex_ = index;
    refreshCart();
}

QWidget* PosScreen::cartPanel() const { return mode_ == CashierLayoutMode::desktop ? cartColumn_ : nullptr; }

// An open sheet comes before the column. Without either, as on a phone with the sheet closed,
// there is no visible section.
PosCartSection* PosScreen::visibleCartSection() const {
    if (sheetSection_) return sheetSection_;
    return mode_ == CashierLayoutMode::desktop ? cartSection_ : nullptr;
}

QWidget* PosScreen::tabletCartButton() const { return tabletCart_; }

void PosScreen::focusSearchField(bool selectAll) {
    QPointer<PosScreen> self(this);
    // Queued, so a click, a rebuild or a dialog that is just closing finishes its own focus
    // handling first.
    QTimer::singleShot(0, this, [self, selectAll] {
        if (self) self->focusSearchWhenFree(selectAll);
    });
}

void PosScreen::focusSearchWhenFree(bool selectAll) {
    // A folded mobile card hides the search field, and a hidden field is not given the focus.
    if (!isVisible() || !search_ || !search_->isVisible() || !search_->focusPolicy()) return;
    // A dialog or sheet open now keeps the keys (typing into it never lands
    // in the search behind it); the search takes them once the last one has
    // closed, so the counter is ready for the next scan.
    for (ModalPanel* panel : window()->findChildren<ModalPanel*>()) {
        if (panel->isClosed() || !panel->isVisible()) continue;
        // One wait is enough: when that panel closes, the request is made again.
        if (waitingForPanel_) return;
        waitingForPanel_ = panel;
        QPointer<PosScreen> self(this);
        connect(
            panel, &ModalPanel::finished, this,
            [self, selectAll] {
                if (!self) return;
                self->waitingForPanel_ = nullptr;
                // Starts over from the queued call, so a second panel still open below is found
                // and waited for in turn.
                self->focusSearchField(selectAll);
            },
            Qt::SingleShotConnection);
        // The loop ends at the first open panel; the focus isn't set on this path.
        return;
    }
    search_->setFocus(Qt::OtherFocusReason);
    if (selectAll) search_->selectAll();
}

void PosScreen::toggleFullScreen() {
    // The state flips even without system bars to control, so the menu's caption stays in step.
    isFullScreen_ = !isFullScreen_;
    if (deps_.systemBars) {
        if (isFullScreen_)
            deps_.systemBars->hide();
        else
            deps_.systemBars->show();
    }
}

void PosScreen::showActionMenu() {
    QMenu* menu = buildActionMenu();
    // Opens at the button's lower left corner and returns at once instead of waiting for a choice.
    menu->popup(actionMenu_->mapToGlobal(QPoint(0, actionMenu_->height())));
}

// Built anew for each opening, so the entries reflect the gates, the sync state and the full
// screen state of that moment.
QMenu* PosScreen::buildActionMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("posActionMenuPopup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (hostSync_->isHostClient()) {
        const bool syncing = hostSync_->isSyncing();
        QAction* sync = menu->addAction(syncing ? QStringLiteral("Syncing Host") : QStringLiteral("Sync Host"));
        sync->setObjectName(QStringLiteral("sync_host"));
        // Disabled while a sync runs, so the menu can't start a second one.
        sync->setEnabled(!syncing);
        connect(sync, &QAction::triggered, this, [this] { hostSync_->sync(true); });
    }
    if (gates().openBills) {
        QAction* bills = menu->addAction(QStringLiteral("Open Bills"));
        bills->setObjectName(QStringLiteral("open_bills"));
        connect(bills, &QAction::triggered, this, [this] {
            if (deps_.openRoute) deps_.openRoute(routes::openBills);
        });
    }
    QAction* full = menu->addAction(isFullScreen_ ? QStringLiteral("Exit Full Screen") : QStringLiteral("Full Screen"));
    full->setObjectName(QStringLiteral("fullscreen"));
    connect(full, &QAction::triggered, this, &PosScreen::toggleFullScreen);
    return menu;
}

// ---- adding products

void PosScreen::addAndRemember(const Product& product, double quantity, std::optional<QString> variantName,
                               std::optional<double> addOn) {
    if (!deps_.pos) return;
    deps_.pos->addToCartWithQuantity(product, quantity, variantName, addOn);
    // Taps, long presses, the plus button and the option dialog end here when they add to the
    // cart, so the recent list is kept in one place.
    rememberRecentProduct(product);
}

void PosScreen::askQuantityAndAdd(const Product& product, std::optional<QString> variantName,
                                  std::optional<double> addOn, bool longPress) {
    // The answer comes back through a callback, so the product is captured by value and the screen
    // through a guarded pointer.
    QPointer<PosScreen> self(this);
    pos_dialogs::askQuantity(this, pos_rules::addQuantityPrompt(product, !longPress), QStringLiteral("Add"),
                             longPress ? pos_dialogs::QuantityLayout::row : pos_dialogs::QuantityLayout::stacked,
                             deps_.settings, [self, product, variantName, addOn](std::optional<double> quantity) {
                                 // No quantity means the dialog was given up: nothing is added and
                                 // the recent list stays as it was.
                                 if (!self || !quantity) return;
                                 self->addAndRemember(product, *quantity, variantName, addOn);
                                 self->focusSearchField();
                             });
}

// Options come before the quantity: a product with variants goes to the option dialog, which
// reports back through addWithVariant(), and only there is its quantity rule looked at.
void PosScreen::tapProduct(const Product& product) {
    if (!pos_rules::isAvailable(product)) return;
    // Drops the mark of an earlier long press whose options were never confirmed; otherwise a
    // plain tap on that product would ask for a quantity.
    longPressVariantId_.clear();
    if (product.hasVariants) {
        if (deps_.flows) deps_.flows->chooseVariant(this, product);
        return;
    }
    if (product.requiresQuantityInput) {
        askQuantityAndAdd(product, std::nullopt, std::nullopt, false);
        return;
    }
    addAndRemember(product, 1, std::nullopt, std::nullopt);
}

// A scan follows the same rules as a tap, dialogs for options and quantity included.
void PosScreen::addScannedProduct(const Product& product) { tapProduct(product); }

// Continues after the option dialog. Reading the mark also empties it, so a long press counts for
// a single add, and a mark left by another product has no effect here.
void PosScreen::addWithVariant(const Product& product, const QString& variantName, double addOnTotal) {
    // A long press asks for the quantity once the options are chosen.
    if (std::exchange(longPressVariantId_, QString()) == product.id) {
        askQuantityAndAdd(product, variantName, addOnTotal, true);
        return;
    }
    // Without a long press the product's own rule decides; otherwise one piece is added at once.
    if (product.requiresQuantityInput) {
        askQuantityAndAdd(product, variantName, addOnTotal, false);
        return;
    }
    addAndRemember(product, 1, variantName, addOnTotal);
}

void PosScreen::longPressProduct(const Product& product) {
    if (!pos_rules::isAvailable(product)) return;
    if (product.hasVariants) {
        // Remembered across the option dialog, since its answer carries no hint of how it was
        // opened.
        longPressVariantId_ = product.id;
        if (deps_.flows) deps_.flows->chooseVariant(this, product);
        return;
    }
    askQuantityAndAdd(product, std::nullopt, std::nullopt, true);
}

void PosScreen::incrementProduct(const Product& product) {
    // One more piece isn't a clear request when options or a typed quantity are needed, so the
    // plus button takes the way of a tap.
    if (product.hasVariants || product.requiresQuantityInput) {
        tapProduct(product);
        return;
    }
    addAndRemember(product, 1, std::nullopt, std::nullopt);
}

void PosScreen::decrementProduct(const Product& product) {
    if (!deps_.pos) return;
    const QList<CartItem>& cart = deps_.pos->cart();
    // A product can stand in several lines, for example with different variants; the minus button
    // works on the last of them. Without a line nothing happens.
    const int index = pos_rules::lastLineIndexFor(cart, product.id);
    if (index < 0) return;
    // Copied, because the update changes the list this line lives in. From a quantity of 3 the new
    // value is 2.
    const CartItem line = cart.at(index);
    deps_.pos->updateQuantity(product, line.variantName, line.quantity - 1);
}

// ---- cart dialogs and sheets

void PosScreen::showLineQuantityDialog(int cartIndex) {
    // The index comes from the cart section and may be out of date, so it is checked against the
    // cart as it is now.
    if (!deps_.pos || cartIndex < 0 || cartIndex >= deps_.pos->cart().size()) return;
    // Kept as a copy while the dialog is open. The answer is applied by product and variant, not
    // by index, so lines that moved meanwhile don't matter.
    const CartItem line = deps_.pos->cart().at(cartIndex);
    QPointer<PosScreen> self(this);
    pos_dialogs::askQuantity(this, pos_rules::lineQuantityPrompt(line.product, line.quantity), QStringLiteral("Apply"),
                             pos_dialogs::QuantityLayout::stacked, deps_.settings,
                             [self, line](std::optional<double> quantity) {
                                 if (!self || !quantity || !self->deps_.pos) return;
                                 self->deps_.pos->updateQuantity(line.product, line.variantName, *quantity);
                             });
}

void PosScreen::confirmClearCart(std::function<void()> cleared) {
    QPointer<PosScreen> self(this);
    pos_dialogs::confirmClearCart(this, deps_.settings, [self, cleared](bool yes) {
        if (!self || !yes || !self->deps_.pos) return;
        self->deps_.pos->clearCart();
        // The selected line went with the cart, so the index is reset before the caller's callback
        // runs.
        self->setSelectedCartIndex(-1);
        if (cleared) cleared();
    });
}

void PosScreen::openCartSheet() {
    // One sheet at a time; a second press while it is open does nothing.
    if (sheet_) return;
    const bool tablet = mode_ == CashierLayoutMode::tablet;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("posCartSheet"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(12, 0, 12, 12);
    // A second cart section on the same context as the column's, so a selection or change made
    // here shows in both.
    auto* section = new PosCartSection(cartContext_, true, true, content);
    v->addWidget(section);
    const int windowHeight = window() ? window()->height() : height();
    // A window 1000 high gives a sheet content of 880 on a tablet and 720 on a phone. The height
    // may still be cut down once the sheet is open.
    content->setFixedHeight(static_cast<int>(windowHeight * (tablet ? 0.88 : 0.72)));
    if (tablet) content->setFixedWidth(440);
    auto* panel = new ModalPanel(this, content, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("posCartSheetPanel"));
    if (tablet) {
        panel->setSheetMaxWidth(460);
        panel->setSheetAlignment(Qt::AlignRight);
    }
    sheet_ = panel;
    // Lets refreshCart() and visibleCartSection() reach the sheet's section while it exists.
    sheetSection_ = section;
    QPointer<ModalPanel> guard(panel);
    connect(section, &PosCartSection::closeRequested, panel, [guard] {
        if (guard) guard->accept();
    });
    // A sale stored from the sheet's checkout ends the sheet: after "New Sale"
    // the counter is back on the product search, not on an empty cart.
    if (deps_.pos)
        connect(deps_.pos, &PosViewModel::changed, panel,
                [guard, pos = deps_.pos, sold = deps_.pos->lastTransactionId()] {
                    if (guard && pos->lastTransactionId() != sold) guard->accept();
                });
    QPointer<PosScreen> self(this);
    connect(panel, &ModalPanel::finished, this, [self, tablet] {
        if (!self) return;
        // Only the tablet has its search field in view behind the sheet as a matter of course; on
        // a phone the focus isn't moved.
        if (tablet) self->focusSearchField();
    });
    // Opened before the measuring below, because the viewport has its real height only then.
    panel->open();
    // Never taller than the sheet shows: the lines scroll inside, and the
    // summary with "Fast Checkout" stays in sight without scrolling the sheet.
    if (auto* view = panel->findChild<QScrollArea*>(QStringLiteral("modalPanelScroll"));
        view && view->viewport()->height() < content->height()) {
        // Cut to the visible height, then the panel is laid out again for the smaller content.
        content->setFixedHeight(view->viewport()->height());
        panel->relayout();
    }
}

}  // namespace qpos
