/*
 * Builds the inventory screen's widgets once and then refills them from the view models. Changes
 * to the search, category, item limit, report filter or view models lead to rebuild(), which
 * gathers the inputs, has stock_report::buildPage() turn them into page_, and pushes that result
 * into the grid, lists, tiles and report. Stock adjustment and card clicks read the same page_, so
 * they act on what was last drawn. Layout is a separate path: applyLayout() and applySizes()
 * depend on the width, the window height and the chosen tab. buildUi() has to run before either
 * path, because both use the widgets without null checks.
 */
#include "presentation/screens/inventory/inventory_screen.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "presentation/screens/inventory/inventory_alert_settings_sheet.h"
#include "presentation/screens/inventory/inventory_center_nav.h"
#include "presentation/screens/inventory/inventory_lists.h"
#include "presentation/screens/inventory/inventory_ui.h"
#include "presentation/screens/inventory/stock_adjustment_dialog.h"
#include "presentation/screens/inventory/stock_report_section.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/shown_text.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/app_messenger.h"
#include "widgets/icons.h"
#include "widgets/item_limit_dropdown.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/modal_panel.h"
#include "widgets/page_header.h"
#include "widgets/revision_visibility.h"
#include "widgets/search_field.h"
#include "widgets/section_card.h"
#include "widgets/state_views.h"
#include "widgets/status_pill.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace {

// The widest the content column grows; on a wider screen the spare room goes to both sides.
constexpr int kMaxContentWidth = 1380;

struct TileContent {
    const char* icon;
    QString label;
};
// The position in this table identifies the tile: buildOverview() makes the tiles in this order
// and updateTiles() fills values and alert flags by the same index. Adding or moving a row means
// changing those arrays and the two loops that count to six.
const TileContent kTiles[] = {
    {"package-variant-closed", QStringLiteral("Total Products")},
    {"checkbox-marked-circle", QStringLiteral("Active Products")},
    {"alert", QStringLiteral("Low Stock")},
    {"alert-octagon", QStringLiteral("Out of Stock")},
    {"cash-multiple", QStringLiteral("Stock Value")},
    {"tune", QStringLiteral("Adjustments Today")},
};

QListView* plainList(QWidget* parent) {
    auto* list = new QListView(parent);
    // Uniform sizes let the view measure one item and reuse its size, which keeps long lists
    // quick. The delegate must therefore give each row the same height.
    list->setUniformItemSizes(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setResizeMode(QListView::Adjust);
    return list;
}

// Limits the window height first and scales it afterwards, so low and high bound the window, not
// the result. With 540, 960 and 0.54, a window 800 high gives 432, one 400 high counts as 540 and
// gives 291, and one 1200 high counts as 960 and gives 518, the fraction being dropped.
int clampedHeight(int windowHeight, int low, int high, double factor) {
    return static_cast<int>(std::clamp(windowHeight, low, high) * factor);
}

}  // namespace

InventoryScreen::InventoryScreen(Dependencies deps, QWidget* parent)
    : PageScaffold(QStringLiteral("Inventory"), true, parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("inventoryScreen"));
    // This must be settled before buildUi(), because the report section is given deps_.files when
    // it is constructed. ownFiles_ owns the fallback chooser, and deps_.files then only borrows
    // it.
    if (!deps_.files) {
        ownFiles_ = std::make_unique<DialogSaveFileChooser>(this);
        deps_.files = ownFiles_.get();
    }
    buildUi();
    // Left hidden in the navigation stack, the screen rebuilds once when shown again, not per change.
    const auto follow = rebuildWhenShown(this, [this] { rebuild(); });
    // Each view model is optional here, as it is in rebuild(); one that is null is simply not
    // followed.
    if (deps_.inventory) connect(deps_.inventory, &InventoryViewModel::changed, this, follow);
    if (deps_.products) connect(deps_.products, &ProductViewModel::changed, this, follow);
    if (deps_.settings) connect(deps_.settings, &SettingsViewModel::changed, this, follow);
    // Fills and sizes the widgets once now, since no view model need signal a change before the
    // screen is first seen.
    rebuild();
    applyLayout();
}

void InventoryScreen::buildUi() {
    connect(appBar(), &AppBar::backRequested, this, [this] {
        if (deps_.close) deps_.close();
    });
    expiryButton_ = new AppButton(AppButton::Role::icon, QStringLiteral("inventoryExpiryButton"),
                                  QStringLiteral("Expiry tracking"), "calendar-remove", appBar());
    alertButton_ = new AppButton(AppButton::Role::icon, QStringLiteral("inventoryAlertSettingsButton"),
                                 QStringLiteral("Alert settings"), "bell-outline", appBar());
    appBar()->actions()->addWidget(expiryButton_);
    appBar()->actions()->addWidget(alertButton_);
    connect(expiryButton_, &QAbstractButton::clicked, this, [this] {
        if (deps_.openRoute) deps_.openRoute(routes::expiryTracking);
    });
    connect(alertButton_, &QAbstractButton::clicked, this, [this] { openAlertSettings(); });

    body()->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("inventoryScroll"));
    // The holder follows the viewport's width and there is no horizontal bar, so the content has
    // to fit a narrow window by itself; applySizes() shrinks the tiles for that.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget(scroll_);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(16, 16, 16, 24);
    column_ = new QWidget(holder);
    column_->setMaximumWidth(kMaxContentWidth);
    // The column takes the width until it reaches its maximum; after that the two equal spacers
    // share the rest and keep it centred.
    centre->addStretch(0);
    centre->addWidget(column_, 1);
    centre->addStretch(0);
    auto* v = new QVBoxLayout(column_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    scroll_->setWidget(holder);
    body()->addWidget(scroll_);

    adjust_ = new QPushButton(QStringLiteral("Adjust Stock"), this);
    adjust_->setObjectName(QStringLiteral("inventoryAdjustStock"));
    refresh_ = new QPushButton(QStringLiteral("Refresh"), this);
    refresh_->setObjectName(QStringLiteral("inventoryRefresh"));
    refresh_->setProperty("variant", QStringLiteral("outlined"));
    for (QPushButton* b : {adjust_, refresh_}) b->setAutoDefault(false);
    header_ =
        new PageHeader(QStringLiteral("Inventory Command Center"),
                       QStringLiteral("Monitor stock levels, product availability, movements, and inventory value."),
                       {}, nullptr, {adjust_, refresh_}, column_);
    v->addWidget(header_);
    connect(adjust_, &QPushButton::clicked, this, [this] { openAdjustStock(); });
    connect(refresh_, &QPushButton::clicked, this, [this] { refresh(); });

    nav_ = new InventoryCenterNav(
        InventoryCenterSection::stock, [this](InventoryCenterSection s) { chooseSection(s); }, deps_.openRoute,
        column_);
    v->addWidget(nav_);

    // The banner's Retry runs the same refresh() as the header button; rebuild() decides whether
    // the banner shows.
    errorBanner_ = inventory_ui::errorBanner(
        QStringLiteral("inventory"), [this] { refresh(); }, column_);
    v->addWidget(errorBanner_);

    v->addWidget(new SectionCard(QStringLiteral("Inventory Browser"), buildBrowser(), nullptr, false, false, column_));

    refreshingPill_ = new QLabel(column_);
    refreshingPill_->setObjectName(QStringLiteral("inventoryRefreshingPill"));
    setPillTone(refreshingPill_, StatusTone::primary);
    v->addWidget(refreshingPill_, 0, Qt::AlignLeft);

    v->addWidget(new SectionCard(QStringLiteral("Inventory Summary"), buildOverview(), nullptr, false, false, column_));

    // The chip order fixes the tab numbers used by setMobileTab() and applyLayout(): 0 products, 1
    // low stock, 2 movements, 3 report. The cards below are added in another order, with the
    // report before low stock, so the numbers do not follow their place on the page.
    tabs_ = new ChipRow({{QStringLiteral("Products"), "package-variant-closed"},
                         {QStringLiteral("Low"), "alert"},
                         {QStringLiteral("Moves"), "swap-vertical"},
                         {QStringLiteral("Report"), "file-delimited"}},
                        QStringLiteral("inventoryTab"), column_);
    tabs_->setObjectName(QStringLiteral("inventoryTabs"));
    tabs_->setSelectedIndex(0);
    connect(tabs_, &ChipRow::chipClicked, this, [this](int i) { setMobileTab(i); });
    v->addWidget(tabs_);

    // Products.
    productsStack_ = new QStackedWidget(column_);
    // The page order is a rule shared by the three stacks: 0 loading, 1 empty, 2 the list itself.
    // rebuild() selects pages by these numbers.
    productsStack_->addWidget(new LoadingView(QStringLiteral("Loading..."), productsStack_));
    productsStack_->addWidget(new EmptyState(QStringLiteral("No matching products"),
                                             QStringLiteral("Try a different search or category filter."), "magnify",
                                             nullptr, productsStack_));
    grid_ = new ProductGridView(productsStack_);
    grid_->setObjectName(QStringLiteral("inventoryProductGrid"));
    gridModel_ = new InventoryProductModel(grid_);
    grid_->setModel(gridModel_);
    productsStack_->addWidget(grid_);
    connect(grid_, &ProductGridView::cardAction, this, &InventoryScreen::cardAction);
    productsCard_ = new SectionCard(QStringLiteral("Products"), productsStack_, nullptr, false, true, column_);
    productsCard_->setObjectName(QStringLiteral("inventoryProductsCard"));
    v->addWidget(productsCard_);

    // Stock report.
    report_ = new StockReportSection({deps_.settings, deps_.files, deps_.printers, deps_.clock}, column_);
    // The section holds the filter and the range; rebuild() reads them from it and hands rows back
    // through setRows(), so both signals need only trigger a rebuild.
    connect(report_, &StockReportSection::filterChanged, this, &InventoryScreen::rebuild);
    connect(report_, &StockReportSection::rangeChanged, this, &InventoryScreen::rebuild);
    reportCard_ = new SectionCard(QStringLiteral("Stock Report"), report_, nullptr, false, true, column_);
    reportCard_->setObjectName(QStringLiteral("inventoryReportCard"));
    v->addWidget(reportCard_);

    // Low stock.
    lowStack_ = new QStackedWidget(column_);
    lowStack_->addWidget(new LoadingView(QStringLiteral("Loading..."), lowStack_));
    lowStack_->addWidget(new EmptyState(QStringLiteral("No low stock products"),
                                        QStringLiteral("All products are above alert threshold."),
                                        "checkbox-marked-circle", nullptr, lowStack_));
    lowList_ = plainList(lowStack_);
    lowList_->setObjectName(QStringLiteral("inventoryLowStockList"));
    lowModel_ = new InventoryProductModel(lowList_);
    lowList_->setModel(lowModel_);
    lowList_->setItemDelegate(new LowStockDelegate(lowList_));
    lowStack_->addWidget(lowList_);
    lowCard_ = new SectionCard(QStringLiteral("Low Stock Alerts"), lowStack_, nullptr, false, true, column_);
    lowCard_->setObjectName(QStringLiteral("inventoryLowStockCard"));
    v->addWidget(lowCard_);

    // Movement log.
    moveStack_ = new QStackedWidget(column_);
    moveStack_->addWidget(new LoadingView(QStringLiteral("Loading..."), moveStack_));
    moveStack_->addWidget(new EmptyState(QStringLiteral("No movement logs"),
                                         QStringLiteral("Stock activity will appear here."), "history", nullptr,
                                         moveStack_));
    moveList_ = plainList(moveStack_);
    moveList_->setObjectName(QStringLiteral("inventoryMovementList"));
    // The list is bound once to the view model's own movement model, so rebuild() never copies
    // movements and only picks the stack page. Without an inventory view model the list has no
    // model, and the empty page is shown in its place.
    if (deps_.inventory) moveList_->setModel(deps_.inventory->movements());
    moveList_->setItemDelegate(new MovementDelegate(moveList_));
    moveStack_->addWidget(moveList_);
    moveCard_ = new SectionCard(QStringLiteral("Recent Movement"), moveStack_, nullptr, false, true, column_);
    moveCard_->setObjectName(QStringLiteral("inventoryMovementCard"));
    v->addWidget(moveCard_);
    v->addStretch(1);
}

QWidget* InventoryScreen::buildBrowser() {
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(themedLabel(QStringLiteral("Search product"), TextStyle::bodyMedium, 600, true, box));
    search_ = new SearchField(QStringLiteral("Name / barcode / SKU"), box);
    search_->setObjectName(QStringLiteral("inventorySearchField"));
    v->addWidget(search_);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        searchText_ = text;
        rebuild();
    });
    v->addWidget(themedLabel(QStringLiteral("Category"), TextStyle::bodyMedium, 600, true, box));
    category_ = new QComboBox(box);
    category_->setObjectName(QStringLiteral("inventoryCategoryBox"));
    v->addWidget(category_);
    // activated comes from the user's choice, not from the refill in rebuild(). The name is stored
    // rather than the index, because the options can change and put the same category at another
    // position.
    connect(category_, &QComboBox::activated, this, [this](int index) {
        selectedCategory_ = category_->itemText(index);
        rebuild();
    });
    auto* line = new QHBoxLayout;
    showing_ = themedLabel({}, TextStyle::bodyMedium, 500, true, box);
    showing_->setObjectName(QStringLiteral("inventoryShowingLabel"));
    limit_ = new ItemLimitDropdown(itemLimit_, true, QStringLiteral("Show"), box);
    limit_->setObjectName(QStringLiteral("inventoryItemLimit"));
    connect(limit_, &ItemLimitDropdown::limitChanged, this, [this](std::optional<int> limit) {
        itemLimit_ = limit;
        rebuild();
    });
    line->addWidget(showing_, 1);
    line->addWidget(limit_);
    v->addLayout(line);
    return box;
}

QWidget* InventoryScreen::buildOverview() {
    auto* box = new QWidget(this);
    auto* wrap = new WrapLayout(10, 10, box);
    // Both lists grow in table order, so one index means the same tile in kTiles, tiles_ and
    // tileValues_. The width set here is only a start; applySizes() replaces it.
    for (int i = 0; i < 6; ++i) {
        auto* tile = new QFrame(box);
        tile->setObjectName(QStringLiteral("inventoryTile%1").arg(i));
        tile->setFixedSize(196, 78);
        auto* h = new QHBoxLayout(tile);
        h->setContentsMargins(12, 8, 12, 8);
        h->setSpacing(10);
        auto* icon = new IconLabel(kTiles[i].icon, 24, tile);
        // updateTiles() and applySizes() look the icon up by this name; if it changed, the icon
        // would silently lose its tone updates and stay visible on narrow windows.
        icon->setObjectName(QStringLiteral("tileIcon"));
        h->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* label = new QLabel(kTiles[i].label, tile);
        label->setObjectName(QStringLiteral("tileLabel"));
        setTextStyle(label, TextStyle::bodySmall, 600, TextTone::muted);
        label->setWordWrap(true);
        auto* value = new QLabel(tile);
        value->setObjectName(QStringLiteral("inventoryTileValue%1").arg(i));
        texts->addWidget(label);
        texts->addWidget(value);
        h->addLayout(texts, 1);
        wrap->addWidget(tile);
        tiles_.append(tile);
        tileValues_.append(value);
    }
    return box;
}

bool InventoryScreen::coffeeShopOn() const { return deps_.coffeeShopEnabled && deps_.coffeeShopEnabled(); }

QDate InventoryScreen::today() const { return (deps_.clock ? *deps_.clock : Clock::system()).nowDateTime().date(); }

void InventoryScreen::rebuild() {
    // The flag turns a nested call into a no-op, for instance if a widget updated below emits a
    // signal that is itself connected to rebuild().
    if (rebuilding_) return;
    rebuilding_ = true;
    InventoryViewModel* inv = deps_.inventory;
    ProductViewModel* products = deps_.products;
    stock_report::PageInputs in;
    QStringList categoryNames;
    if (products) {
        // The inputs point straight at the view models' lists instead of copying them, so they
        // serve this one pass and must not be kept.
        in.products = &products->filteredProducts();
        for (const Category& c : products->categories()) categoryNames << c.name;
    }
    in.categoryNames = categoryNames;
    in.search = searchText_;
    in.category = selectedCategory_;
    in.itemLimit = itemLimit_;
    in.filter = report_->filter();
    if (inv) {
        // Product and ingredient totals are asked for with the report's one range, so both cover
        // the same period. Ingredients stay out of the inputs unless the coffee-shop switch is on.
        in.productTotals = &inv->productTotals(report_->range());
        in.lowStock = &inv->lowStockProducts();
        if (coffeeShopOn()) {
            in.ingredients = inv->ingredients();
            in.ingredientTotals = &inv->ingredientTotals(report_->range());
        }
    }
    page_ = stock_report::buildPage(in);

    // Browser.
    const QSignalBlocker blockCategory(category_);
    // The options are refilled only when their number, names or order changed, which otherwise
    // leaves the box alone. The count is compared first, so the loop can index both lists without
    // running past an end.
    if (category_->count() != page_.categoryOptions.size() || [&] {
            for (int i = 0; i < category_->count(); ++i)
                if (category_->itemText(i) != page_.categoryOptions.at(i)) return true;
            return false;
        }()) {
        category_->clear();
        category_->addItems(page_.categoryOptions);
    }
    const int selected = static_cast<int>(page_.categoryOptions.indexOf(selectedCategory_));
    // indexOf() gives -1 for a name that is not among the options, and the box then shows the
    // first one. The index has to be set after a refill in any case, because clear() drops it.
    category_->setCurrentIndex(selected < 0 ? 0 : selected);
    showing_->setText(QStringLiteral("Showing %1 of %2 products").arg(page_.shown.size()).arg(page_.filtered.size()));
    // Adjusting works on the filtered products, not just the shown ones, so this is the same test
    // that openAdjustStock() makes.
    adjust_->setEnabled(!page_.filtered.isEmpty());
    // The settings view model can exist while its settings are still empty; the button waits for
    // the values.
    alertButton_->setEnabled(deps_.settings && deps_.settings->settings().has_value());

    // Error and refreshing state.
    inventory_ui::setLoadError(errorBanner_, QStringLiteral("Inventory"), inv ? inv->errorMessage() : QString());
    // Inventory has precedence: if both view models are refreshing, only its text appears. An
    // empty text hides the pill.
    QString pill;
    if (inv && inv->isRefreshing())
        pill = QStringLiteral("Refreshing inventory...");
    else if (products && products->isRefreshing())
        pill = QStringLiteral("Refreshing products...");
    refreshingPill_->setText(pill);
    refreshingPill_->setVisible(!pill.isEmpty());

    updateTiles();

    // Products.
    gridModel_->setProducts(page_.shown);
    // The loading page is only for a load with nothing to show yet. If products are already there,
    // a reload keeps the cards on screen.
    const bool productsLoading = products && products->isLoading() && (!in.products || in.products->isEmpty());
    productsStack_->setCurrentIndex(productsLoading ? 0 : page_.filtered.isEmpty() ? 1 : 2);

    // Report.
    report_->setRows(page_.reportRows, page_.reportTotal);

    // Low stock and movements.
    const bool nothingAtAll = inv && !inv->hasData() && (!in.products || in.products->isEmpty());
    // The low-stock and movement lists show the loading page only while the inventory loads with
    // neither its own data nor any products present. Otherwise they show their content or the
    // empty page, so a reload does not blank them.
    const bool listsLoading = inv && inv->isLoading() && nothingAtAll;
    lowModel_->setProducts(page_.lowStock);
    lowStack_->setCurrentIndex(listsLoading ? 0 : page_.lowStock.isEmpty() ? 1 : 2);
    moveStack_->setCurrentIndex(listsLoading ? 0 : (!inv || inv->movementCount() == 0) ? 1 : 2);
    rebuilding_ = false;
}

void InventoryScreen::updateTiles() {
    const stock_report::Overview& o = page_.overview;
    const QStringList values{QString::number(o.totalProducts),
                             QString::number(o.activeProducts),
                             QString::number(o.lowStock),
                             QString::number(o.outOfStock),
                             AppFormatters::currency(o.stockValue),
                             QString::number(deps_.inventory ? deps_.inventory->adjustmentsToday() : 0)};
    // The flags follow the order of kTiles. Only the low-stock and out-of-stock tiles can take the
    // error tone, and only above zero: 3 low products colour tile 2, and 0 returns it to the
    // primary tone.
    const bool alerts[] = {false, false, o.lowStock > 0, o.outOfStock > 0, false, false};
    for (int i = 0; i < 6; ++i) {
        const StatusTone tone = alerts[i] ? StatusTone::error : StatusTone::primary;
        tileValues_.at(i)->setText(values.at(i));
        // The style is applied on each update, because the tone can switch in either direction.
        setTextStyle(tileValues_.at(i), TextStyle::titleLarge, 800, textTone(tone));
        setSurface(tiles_.at(i), Surface::accented(tone));
        if (auto* icon = tiles_.at(i)->findChild<IconLabel*>(QStringLiteral("tileIcon"))) setTextTone(icon, textTone(tone));
    }
}

// Numbers outside the range are clamped, so 7 selects the report and -1 the products. The tab is
// stored even on a wide screen, where it has no visible effect on the cards, and applies once the
// window narrows.
void InventoryScreen::setMobileTab(int tab) {
    mobileTab_ = std::clamp(tab, 0, 3);
    tabs_->setSelectedIndex(mobileTab_);
    // Only tab 1 marks the low-stock entry; products, movements and report all mark stock.
    nav_->setSelected(mobileTab_ == 1 ? InventoryCenterSection::lowStock : InventoryCenterSection::stock);
    applyLayout();
}

// Stock and low stock are reached through the tabs, adjustments opens a dialog and leaves the tab
// as it is, and the remaining sections go to a route. Without an openRoute callback those last
// ones do nothing.
void InventoryScreen::chooseSection(InventoryCenterSection section) {
    switch (section) {
    case InventoryCenterSection::stock: setMobileTab(0); return;
    case InventoryCenterSection::lowStock: setMobileTab(1); return;
    case InventoryCenterSection::adjustments: openAdjustStock(); return;
    default:
        if (deps_.openRoute) deps_.openRoute(routeFor(section));
        return;
    }
}

void InventoryScreen::applyLayout() {
    // On a wide screen all four cards show and the tab is ignored; below the limit exactly one
    // shows, the one whose number equals mobileTab_. That value must stay within 0 to 3, or a
    // narrow window would show no card.
    wide_ = width() >= stock_report::kWideWidth;
    tabs_->setVisible(!wide_);
    productsCard_->setVisible(wide_ || mobileTab_ == 0);
    lowCard_->setVisible(wide_ || mobileTab_ == 1);
    moveCard_->setVisible(wide_ || mobileTab_ == 2);
    reportCard_->setVisible(wide_ || mobileTab_ == 3);
    applySizes();
}

void InventoryScreen::applySizes() {
    // The list heights come from the window, not from the scrolled content, whose height depends
    // on the lists themselves.
    const int h = window() ? window()->height() : height();
    // The grid is updated before columns() is read, because the column count selects the height
    // factor: in a window 800 high, one column gives 400 and any other count gives 432.
    grid_->updateGrid();
    const double gridFactor = grid_->columns() == 1 ? 0.5 : 0.54;
    productsStack_->setFixedHeight(clampedHeight(h, 540, 960, gridFactor));
    lowStack_->setFixedHeight(clampedHeight(h, 520, 900, 0.3));
    moveStack_->setFixedHeight(clampedHeight(h, 520, 900, 0.34));
    report_->setWindowHeight(h);
    // Two tiles a line on narrow windows, fixed tiles on wide ones.
    const int tileWidth = wide_ ? 196 : std::max(140, (column_->width() - 2 * 20 - 10) / 2);
    // With a column 360 wide, each narrow tile gets (360 - 40 - 10) / 2 = 155, where the 10
    // matches the gap of the wrap layout; under 330 the floor of 140 applies. The icons are hidden
    // there, which leaves their room to the text.
    for (QWidget* tile : tiles_) {
        tile->setFixedWidth(tileWidth);
        if (auto* icon = tile->findChild<IconLabel*>(QStringLiteral("tileIcon"))) icon->setVisible(wide_);
    }
}

void InventoryScreen::resizeEvent(QResizeEvent* event) {
    // The base class handles the event first; applyLayout() then runs on each resize, so crossing
    // the wide limit switches the layout at once.
    PageScaffold::resizeEvent(event);
    applyLayout();
}

void InventoryScreen::refresh() {
    // An inventory error is read from errorMessage() by rebuild() and shown in the banner, unlike
    // the product failure below, which becomes a passing message.
    if (deps_.inventory) deps_.inventory->load();
    // The catalogue's load reports its failure by throwing; the screen keeps
    // what it shows and says why.
    try {
        if (deps_.products) deps_.products->loadProducts();
    } catch (const std::exception& e) {
        AppMessenger::showMessage(QStringLiteral("Products could not be loaded: ") + shownErrorText(e), true);
    }
}

ModalPanel* InventoryScreen::openAdjustStock() {
    // The navigation also leads here, past the disabled button, so the empty case is tested again.
    // The dialog gets all filtered products, including those the grid does not show.
    if (page_.filtered.isEmpty()) return nullptr;
    return openStockAdjustmentDialog({this, deps_.inventory, deps_.products, deps_.settings}, page_.filtered);
}

ModalPanel* InventoryScreen::openAdjustFor(const Product& product) {
    return openStockAdjustmentDialog({this, deps_.inventory, deps_.products, deps_.settings}, {product});
}

ModalPanel* InventoryScreen::openAlertSettings() {
    if (!deps_.settings) return nullptr;
    return openInventoryAlertSettings(this, *deps_.settings);
}

void InventoryScreen::cardAction(int row, ProductCardAction action) {
    // The row refers to page_.shown, the list last given to the grid model; a row outside it is
    // ignored.
    if (row < 0 || row >= page_.shown.size()) return;
    // This is a copy, since an action may lead to rebuild(), which replaces page_ while the
    // product is still in use.
    const Product product = page_.shown.at(row);
    switch (action) {
    case ProductCardAction::adjust: openAdjustFor(product); break;
    case ProductCardAction::edit:
        if (deps_.editProduct) deps_.editProduct(product);
        break;
    case ProductCardAction::remove: confirmDelete(product); break;
    }
}

ModalPanel* InventoryScreen::confirmDelete(const Product& product) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("deleteProductContent"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(themedLabel(QStringLiteral("Delete Product"), TextStyle::titleLarge, 800, false, content));
    v->addWidget(themedLabel(QStringLiteral("Delete %1? This cannot be undone.").arg(product.name),
                             TextStyle::bodyMedium, 400, false, content));
    auto* cancel = new AppButton(AppButton::Role::text, QStringLiteral("deleteProductCancel"), QStringLiteral("Cancel"),
                                 nullptr, content);
    auto* confirm = new AppButton(AppButton::Role::danger, QStringLiteral("deleteProductConfirm"),
                                  QStringLiteral("Delete"), nullptr, content);
    KeyboardActionScope::bindLabel(cancel, deps_.settings, QStringLiteral("Cancel"), QStringLiteral("Esc"));
    KeyboardActionScope::bindLabel(confirm, deps_.settings, QStringLiteral("Delete"), QStringLiteral("Enter"));
    v->addLayout(inventory_ui::buttonRow(cancel, confirm));
    // The handlers are needed before the panel exists, because the panel is opened with the scope
    // that holds them. They share this pointer, which is filled once openDialog() returns; until
    // then, and after the panel is destroyed, they do nothing.
    auto guard = std::make_shared<QPointer<ModalPanel>>();
    auto yes = [guard] {
        if (*guard) (*guard)->accept();
    };
    auto no = [guard] {
        if (*guard) (*guard)->reject();
    };
    auto* scope = new KeyboardActionScope(content, deps_.settings, yes, no);
    connect(confirm, &QPushButton::clicked, content, yes);
    connect(cancel, &QPushButton::clicked, content, no);
    *guard = inventory_ui::openDialog(this, scope, QStringLiteral("deleteProductDialog"), 420);
    QPointer<InventoryScreen> self(this);
    // The id and name are copied for the accepted handler, because the caller's product may be
    // gone by the time the user answers.
    const QString id = product.id;
    const QString name = product.name;
    // Deletion happens only on acceptance, and the button and the keyboard both arrive through
    // accept(). self is tested again after deleteProduct() in case the screen is destroyed during
    // that call.
    connect(*guard, &ModalPanel::accepted, this, [self, id, name] {
        if (!self || !self->deps_.products) return;
        try {
            self->deps_.products->deleteProduct(id);
            if (self && self->deps_.inventory) self->deps_.inventory->load();
        } catch (const std::exception& e) {
            // A throw from the deletion or from the inventory reload ends here with its error
            // text, so the success message appears only after both have returned normally.
            if (self) AppMessenger::showMessage(shownErrorText(e), true);
            return;
        }
        if (self) AppMessenger::showMessage(name + QStringLiteral(" deleted"));
    });
    return *guard;
}

}  // namespace qpos
