/*
 * Shows the ordering steps of the kiosk, from choosing an order type to tracking the order, as one
 * page at a time built from the view model. Taps call the view model, and its signals come back
 * here: a step or menu change replaces the whole page, while a cart or choice change updates the
 * widgets already standing. The member pointers to the bar, grid, totals and cart lines refer to
 * the current page and are null on steps that lack them, so code that runs on several steps tests
 * them first. The menu is read once the screen is first shown, and a resize rebuilds the page when
 * the column counts or the mobile layout change.
 */
#include "presentation/screens/kiosk/self_service_kiosk_screen.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <memory>

#include "local_db/app_database.h"
#include "presentation/screens/kiosk/kiosk_components.h"
#include "repositories/kiosk_repository.h"
#include "utils/responsive.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/chip_row.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/state_views.h"
#include "widgets/surface.h"
#include "widgets/switch_button.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

using namespace kiosk;

namespace {

// In pixels, for the cart and tracking steps.
constexpr int kMaxCartWidth = 880;

// Returns a parentless widget and hands its layout back through `out`, which must not be null. The
// caller has to place the widget in a layout or scroll area, which then owns it.
QWidget* column(int spacing, QVBoxLayout** out) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    *out = v;
    return w;
}

// A column no wider than `maxWidth`, centred in the space it is given.
QWidget* centred(QWidget* content, int maxWidth) {
    // The stretch of 1000 against 1 on each side gives the content nearly all the width until it
    // reaches its maximum; what is left goes to the sides in equal parts. At 1200 wide with a
    // maximum of 880, the remaining 320 becomes 160 left and 160 right.
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    content->setMaximumWidth(maxWidth);
    h->addStretch(1);
    h->addWidget(content, 1000);
    h->addStretch(1);
    return row;
}

}  // namespace

SelfServiceKioskScreen::SelfServiceKioskScreen(KioskViewModel::Dependencies deps, bool embedded, QWidget* parent)
    : PageScaffold(QStringLiteral("Self-Service Kiosk"), !embedded, parent), vm_(std::move(deps)), embedded_(embedded) {
    setObjectName(QStringLiteral("selfServiceKioskScreen"));
    if (appBar()) {
        auto* qr = new AppButton(AppButton::Role::icon, QStringLiteral("kioskQrMenuButton"),
                                 QStringLiteral("QR Menu Preview"), "qrcode", appBar());
        connect(qr, &QPushButton::clicked, this, [this] { vm_.qrMenuPreview(); });
        appBar()->actions()->addWidget(qr);
    }
    // The pages bring their own padding, so the body adds none.
    body()->setContentsMargins(0, 0, 0, 0);
    connect(&vm_, &KioskViewModel::stepChanged, this, &SelfServiceKioskScreen::rebuild);
    connect(&vm_, &KioskViewModel::menuChanged, this, &SelfServiceKioskScreen::rebuild);
    // Cart and choice changes do not go through rebuild(), which would replace the customer fields
    // and take the typing focus from them.
    connect(&vm_, &KioskViewModel::cartChanged, this, &SelfServiceKioskScreen::refreshCart);
    connect(&vm_, &KioskViewModel::choicesChanged, this, &SelfServiceKioskScreen::refreshCart);
    connect(&vm_, &KioskViewModel::placeFailed, this, [](const QString& message) {
        AppMessenger::showSnackBar(message, SnackBarStyle::Error, kPlaceFailedMsecs);
    });
    // Builds a first page before the final size is known; the width class recorded there lets
    // resizeEvent() replace it if the real width needs another layout.
    rebuild();
}

// The two functions hold the repository by reference, so it must outlive the screen.
SelfServiceKioskScreen* SelfServiceKioskScreen::create(KioskRepository& repository, bool embedded, QWidget* parent) {
    KioskViewModel::Dependencies deps{[&repository] { return repository.getCatalogItems(); },
                                      [&repository](const KioskOrderInput& order) { return repository.createOrder(order); }};
    return new SelfServiceKioskScreen(std::move(deps), embedded, parent);
}

void SelfServiceKioskScreen::showEvent(QShowEvent* event) {
    PageScaffold::showEvent(event);
    // Hiding and showing the screen again does not read the menu a second time; a later read comes
    // from the retry button.
    if (loadStarted_) return;
    loadStarted_ = true;
    // After the first paint, so the progress indicator shows while reading.
    QTimer::singleShot(0, this, [this] { vm_.load(); });
}

// The width left between the page paddings, never below zero. At a width of 800 and a padding of
// 16 it is 768.
int SelfServiceKioskScreen::contentWidth() const {
    return std::max(0, width() - 2 * Responsive::adaptivePadding(width()));
}

void SelfServiceKioskScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    const int w = width();
    // Packs what a page layout depends on into one number: 4 product columns and 2 option columns
    // give 42, or 142 on a mobile width. The parts stay apart as long as both column counts are
    // single digits. rebuild() stores the same formula in builtWidthClass_, so the two must be
    // changed together.
    const int widthClass =
        productColumns(contentWidth()) * 10 + optionColumns(contentWidth()) + (Responsive::isMobile(w) ? 100 : 0);
    // Within the same class only the card sizes change, so the page stays and keeps its scroll
    // position and focus.
    if (widthClass != builtWidthClass_)
        rebuild();
    else
        layoutGrid();
}

// Wraps a step's content in a vertically scrolling area. The holder follows the viewport's width,
// and the stretch below the content keeps a short page at the top instead of spreading it out.
QWidget* SelfServiceKioskScreen::scrolling(QWidget* content, const QString& name) {
    const int pad = Responsive::adaptivePadding(width());
    auto* holder = new QWidget;
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(pad, pad, pad, pad);
    v->addWidget(content);
    v->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(holder);
    return scroll;
}

// Replaces the page with the one for the current menu state and step. The pointers are cleared
// first because they lead into the old page; the build methods set those their step uses. Anything
// kept in widgets alone is lost here, so what must survive has to be in the view model.
void SelfServiceKioskScreen::rebuild() {
    topBar_ = nullptr;
    summary_ = nullptr;
    totals_ = nullptr;
    cartLines_ = nullptr;
    grid_ = nullptr;
    model_ = nullptr;
    delegate_ = nullptr;
    if (page_) {
        // The focus stays with the kiosk: hiding the page that held it would
        // hand it to the next control of the window, outside the kiosk.
        if (page_->isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
        // This often runs inside a click on the old page: an order card calls the view model,
        // whose step signal leads here. Deleting at once would destroy the button while its signal
        // is still being delivered, so the page is hidden now and deleted by the event loop.
        page_->hide();
        page_->deleteLater();
    }
    // Must match the formula in resizeEvent(), or each resize would rebuild the page.
    builtWidthClass_ =
        productColumns(contentWidth()) * 10 + optionColumns(contentWidth()) + (Responsive::isMobile(width()) ? 100 : 0);
    const KioskViewModel::MenuState state = vm_.menuState();
    // The app bar exists only in the standalone form and stays out of sight while the menu is
    // loading.
    if (appBar()) appBar()->setVisible(state != KioskViewModel::MenuState::loading);
    if (state == KioskViewModel::MenuState::loading) {
        auto* loading = new LoadingView(QString());
        loading->setObjectName(QStringLiteral("kioskLoading"));
        page_ = loading;
    } else if (state == KioskViewModel::MenuState::failed) {
        page_ = buildLoadFailed();
    } else {
        // A step that matches none of the names below shows the home page.
        const QString& step = vm_.step();
        if (step == kStepMenu)
            page_ = buildMenu();
        else if (step == kStepCart)
            page_ = buildCart();
        else if (step == kStepConfirm)
            page_ = buildConfirm();
        else if (step == kStepTracking)
            page_ = buildTracking();
        else
            page_ = buildHome();
    }
    body()->addWidget(page_, 1);
    // A widget added to a parent already on screen is not visible right away; this shows it
    // without waiting for the event loop.
    page_->show();
}

QWidget* SelfServiceKioskScreen::buildLoadFailed() {
    // The load is queued, so the click has finished before reading starts and the page holding
    // this button may be replaced.
    auto* retry =
        new AppButton(AppButton::Role::filled, QStringLiteral("kioskRetryButton"), QStringLiteral("Retry"), "refresh");
    connect(retry, &QPushButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { vm_.load(); }); });
    auto* state = new EmptyState(QStringLiteral("Menu not available"), vm_.loadError(), "alert-circle-outline", retry);
    state->setObjectName(QStringLiteral("kioskLoadFailed"));
    return state;
}

// ---- home -------------------------------------------------------------------------

QWidget* SelfServiceKioskScreen::buildHome() {
    // The selected order type and language are read at build time. A tap on a card goes to
    // startOrder() and does not change the card itself.
    QVBoxLayout* v = nullptr;
    auto* content = column(16, &v);
    v->addWidget(kioskHeroPanel(vm_.language(), [this](const QString& language) { vm_.setLanguage(language); }));
    auto* cards = new QWidget;
    cards->setObjectName(QStringLiteral("kioskOrderOptions"));
    auto* grid = new QGridLayout(cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    // The cards fill the grid row by row: with 2 per row, card 3 lands in row 1, column 1. The
    // count must be at least 1, as it is a divisor.
    const int perRow = optionColumns(contentWidth());
    const QList<OrderOption>& options = orderOptions();
    for (int i = 0; i < options.size(); ++i) {
        const OrderOption& o = options.at(i);
        // The order type is captured by value, so the handler does not depend on the loop's
        // reference.
        KioskTile* card = kioskOrderOptionCard(o, o.orderType == vm_.orderType(),
                                               [this, type = o.orderType] { vm_.startOrder(type); });
        card->setObjectName(QStringLiteral("kioskOrderOption%1").arg(i));
        grid->addWidget(card, i / perRow, i % perRow);
    }
    v->addWidget(cards);
    v->addWidget(kioskPromotionPanel(Responsive::isMobile(width())));
    return scrolling(content, QStringLiteral("kioskHomeScroll"));
}

// ---- menu -------------------------------------------------------------------------

QWidget* SelfServiceKioskScreen::buildCategoryRail() {
    // Builds the tiles with their selection already marked. No pointer to them is kept, so a
    // changed selection gets its mark when the menu page is built again.
    auto* strip = new QWidget;
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    const QList<Category>& categories = vm_.categories();
    for (int i = 0; i < categories.size(); ++i) {
        const Category& c = categories.at(i);
        auto* tile = new KioskTile(QStringLiteral("kioskCategoryTile%1").arg(i));
        tile->setAccessibleName(c.name);
        // The tile carries the full name even when the label inside it is shortened.
        tile->setText(c.name);
        tile->setFixedSize(150, 84);
        const bool selected = c.name == vm_.selectedCategory();
        tile->setCheckable(true);
        tile->setChecked(selected);
        if (selected)
            tile->setMarked(c.tone, 0.18);
        else
            tile->setPlain();
        auto* v = new QVBoxLayout(tile);
        v->setContentsMargins(12, 10, 12, 10);
        v->setSpacing(6);
        auto* icon = new IconLabel(c.icon, 30);
        setTextTone(icon, textTone(c.tone));
        v->addWidget(icon, 0, Qt::AlignHCenter);
        // The tile is 150 wide with margins of 12 on both sides, which leaves 126; cutting the
        // name at 120 keeps it inside.
        auto* name = new QLabel(QFontMetrics(font()).elidedText(c.name, Qt::ElideRight, 120));
        name->setAlignment(Qt::AlignCenter);
        setTextStyle(name, TextStyle::bodyMedium, 800);
        v->addWidget(name);
        // The name is copied, since the category list may change while the tile still exists.
        connect(tile, &QAbstractButton::clicked, this, [this, name = c.name] { vm_.selectCategory(name); });
        h->addWidget(tile);
    }
    h->addStretch();
    auto* rail = new QScrollArea;
    rail->setObjectName(QStringLiteral("kioskCategoryRail"));
    rail->setWidget(strip);
    rail->setWidgetResizable(true);
    rail->setFrameShape(QFrame::NoFrame);
    // The tiles are 84 high, so 18 remain for a horizontal scroll bar when the tiles do not fit.
    rail->setFixedHeight(102);
    rail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return rail;
}

QWidget* SelfServiceKioskScreen::buildMenu() {
    const int pad = Responsive::adaptivePadding(width());
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("kioskMenuStep"));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QVBoxLayout* v = nullptr;
    auto* content = column(12, &v);
    // No bottom margin, so the grid scrolls right up to the summary bar.
    content->layout()->setContentsMargins(pad, pad, pad, 0);
    // Passing a cart callback is what gives this bar its cart button; the cart and tracking steps
    // leave it out.
    topBar_ = new KioskTopBar(
        vm_.orderType(), menuSubtitle(vm_.orderType()), vm_.cartCount(), [this] { vm_.back(); },
        [this] { vm_.openCart(); });
    v->addWidget(topBar_);
    if (vm_.isDemoMenu()) v->addWidget(kioskDemoMenuBanner());
    v->addWidget(buildCategoryRail());

    grid_ = new QListView;
    grid_->setObjectName(QStringLiteral("kioskProductGrid"));
    grid_->setViewMode(QListView::IconMode);
    grid_->setMovement(QListView::Static);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setFlow(QListView::LeftToRight);
    grid_->setWrapping(true);
    // Holds because the delegate gives every card the same size; the view can then measure one
    // card for all. Cards of differing heights would need this turned off.
    grid_->setUniformItemSizes(true);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid_->verticalScrollBar()->setSingleStep(24);
    // Without tracking the view would get mouse moves only while a button is held.
    grid_->setMouseTracking(true);
    setListSurface(grid_, ListSurface::plain);
    model_ = new KioskProductModel(grid_);
    // The model keeps pointers to the view model's lists and copies nothing. Those lists have to
    // outlive the grid, and a change in them reaches the screen through menuChanged, which builds
    // a new model.
    model_->setProducts(&vm_.products(), &vm_.shownProducts());
    delegate_ = new KioskProductDelegate(grid_);
    // Asked again on each call rather than stored, so after a cart change a repaint is enough to
    // update the buttons.
    delegate_->setCanAdd([this](const kiosk::Product& p) { return vm_.addableQuantity(p) > 0; });
    grid_->setItemDelegate(delegate_);
    grid_->setModel(model_);
    // The old grid lives on briefly after a rebuild, when model_ is null or belongs to a new page;
    // the checks stop a late signal from reading a row that is not there.
    connect(delegate_, &KioskProductDelegate::addRequested, this, [this](int row) {
        if (model_ && row < model_->rowCount()) vm_.addToCart(model_->product(row));
    });
    connect(delegate_, &KioskProductDelegate::detailsRequested, this, [this](int row) {
        if (model_ && row < model_->rowCount()) showProductDetails(model_->product(row));
    });
    // Brings the grid's key presses to eventFilter() before the list view handles them.
    grid_->installEventFilter(this);
    v->addWidget(grid_, 1);
    outer->addWidget(content, 1);
    summary_ = new KioskBottomSummary(vm_.total(), QStringLiteral("View Cart"), [this] { vm_.openCart(); });
    summary_->setPressEnabled(!vm_.cart().isEmpty());
    outer->addWidget(summary_);
    // Needs the grid and the delegate in place, and sets the card size before the first paint.
    layoutGrid();
    return page;
}

void SelfServiceKioskScreen::layoutGrid() {
    // resizeEvent() also calls this on steps without a grid.
    if (!grid_ || !delegate_) return;
    // Each grid cell is a card and the 12 after it; the cells of a row fit
    // the viewport beside the scroll bar.
    const int available = contentWidth() - grid_->verticalScrollBar()->sizeHint().width() - 2;
    const int columns = productColumns(contentWidth());
    // Rounding down keeps the row within the viewport. With a content width of 1000 and a scroll
    // bar of 14, 984 are available; 4 columns make cells of 246 and cards of 234. The floor of 132
    // keeps cards at least 120 wide, even if fewer then fit in a row.
    const int cell = std::max(132, available / columns);
    const bool large = !Responsive::isMobile(width());
    const QSize card(cell - 12, large ? KioskProductDelegate::kLargeHeight : KioskProductDelegate::kSmallHeight);
    delegate_->setCardSize(card, large);
    // Card plus gap gives the cell size again, so the 12 here must equal the 12 taken off above.
    grid_->setGridSize(card + QSize(12, 12));
    // The view does not notice that the delegate's size changed, so the items are laid out again
    // by hand.
    grid_->doItemsLayout();
}

bool SelfServiceKioskScreen::eventFilter(QObject* watched, QEvent* event) {
    // The keyboard on the grid: Enter adds the current product, Space opens its details.
    if (grid_ && watched == grid_ && event->type() == QEvent::KeyPress && model_) {
        // The cast is valid because the event type was tested first.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = grid_->currentIndex();
        // Qt reports the main Return key and the keypad's Enter as different keys. With no current
        // product the key goes on to the list view.
        if (current.isValid() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            vm_.addToCart(model_->product(current.row()));
            // Returning true ends the key press here, so the list view does not act on it as well.
            return true;
        }
        if (current.isValid() && key->key() == Qt::Key_Space) {
            showProductDetails(model_->product(current.row()));
            return true;
        }
    }
    return PageScaffold::eventFilter(watched, event);
}

// ---- cart -------------------------------------------------------------------------

QWidget* SelfServiceKioskScreen::buildCart() {
    // Builds the frame of the step and leaves the lines, amounts and button state to
    // refreshCart(), so there is one place that fills them.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("kioskCartStep"));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QVBoxLayout* v = nullptr;
    auto* content = column(14, &v);
    topBar_ = new KioskTopBar(QStringLiteral("Your Cart"), cartSubtitle(int(vm_.cart().size())), vm_.cartCount(),
                              [this] { vm_.back(); });
    v->addWidget(topBar_);
    cartLines_ = new QWidget;
    cartLines_->setObjectName(QStringLiteral("kioskCartLines"));
    auto* lines = new QVBoxLayout(cartLines_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(10);
    v->addWidget(cartLines_);
    // Starts from the texts stored in the view model, so they are back when the customer returns
    // to the cart. Each edit is written there at once.
    v->addWidget(new KioskCustomerInfoPanel(
        vm_.orderType(), vm_.customerName(), vm_.customerPhone(), vm_.tableNumber(), vm_.orderNotes(),
        [this](const QString& name, const QString& phone, const QString& table, const QString& notes) {
            vm_.setCustomer(name, phone, table, notes);
        }));
    v->addWidget(kioskPaymentPanel(vm_.paymentMethod(), [this](const QString& m) { vm_.setPaymentMethod(m); }));
    totals_ = new KioskTotalsPanel;
    v->addWidget(totals_);
    outer->addWidget(scrolling(centred(content, kMaxCartWidth), QStringLiteral("kioskCartScroll")), 1);
    summary_ = new KioskBottomSummary(vm_.total(), QStringLiteral("Place Order"), [this] { vm_.placeOrder(); });
    outer->addWidget(summary_);
    // Must come last: it fills the widgets through the pointers set above and skips those still
    // null.
    refreshCart();
    return page;
}

// Brings the standing page in line with the cart on whichever step is shown. Each part is guarded
// by its own pointer, so the menu step updates its badge, grid and summary and leaves before the
// cart lines.
void SelfServiceKioskScreen::refreshCart() {
    if (topBar_) topBar_->setCartCount(vm_.cartCount());
    // A product whose units on hand are all in the cart greys its "Add".
    if (grid_) grid_->viewport()->update();
    if (summary_) {
        summary_->setAmount(vm_.total());
        // The menu and cart steps share summary_, but its button means something different on
        // each: placing the order here, opening the cart in the other branch.
        if (vm_.step() == kStepCart) {
            summary_->setLabel(vm_.isPlacing() ? QStringLiteral("Placing...") : QStringLiteral("Place Order"));
            summary_->setPressEnabled(vm_.canPlace());
        } else {
            summary_->setPressEnabled(!vm_.cart().isEmpty());
        }
    }
    // Discount and tax are passed as zero; subtotal and total come from the view model.
    if (totals_) totals_->setAmounts(vm_.subtotal(), 0, 0, vm_.total());
    // The step is tested as well as the pointer, so lines are not rebuilt when the view model has
    // already left the cart while its page still stands.
    if (!cartLines_ || vm_.step() != kStepCart) return;
    if (topBar_) topBar_->setSubtitle(cartSubtitle(int(vm_.cart().size())));
    // Valid because buildCart() gives this widget a QVBoxLayout.
    auto* lines = static_cast<QVBoxLayout*>(cartLines_->layout());
    // Taking an item out of a layout deletes neither the item nor its widget. The widget goes
    // through deleteLater() because its own plus or minus button may have led here; hiding it
    // keeps the old line from showing beside the new one until then.
    while (QLayoutItem* item = lines->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<CartLine>& cart = vm_.cart();
    if (cart.isEmpty()) {
        lines->addWidget(kioskEmptyState());
        return;
    }
    // The buttons capture the line's index, not the product. That holds because all lines are made
    // anew on a cart change, so no button keeps an index from an earlier order of lines.
    for (int i = 0; i < cart.size(); ++i) {
        const CartLine& line = cart.at(i);
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        h->addWidget(kioskCircle(line.product.icon, 44, 22, categoryLook(line.product.category).tone));
        QVBoxLayout* text = nullptr;
        auto* texts = column(2, &text);
        auto* name = kioskLabel(line.product.name, TextStyle::bodyLarge, 800);
        name->setObjectName(QStringLiteral("kioskCartName"));
        text->addWidget(name);
        text->addWidget(kioskLabel(money(line.product.price), TextStyle::bodyMedium, 500, TextTone::muted));
        h->addWidget(texts, 1);
        auto* minus =
            new AppButton(AppButton::Role::icon, QStringLiteral("kioskCartMinus"), QStringLiteral("Less"), "minus");
        connect(minus, &QPushButton::clicked, this, [this, i] { vm_.changeQuantity(i, -1); });
        h->addWidget(minus);
        auto* qty = kioskLabel(QString::number(line.quantity), TextStyle::bodyLarge, 800);
        qty->setObjectName(QStringLiteral("kioskCartQty"));
        qty->setWordWrap(false);
        qty->setMinimumWidth(28);
        qty->setAlignment(Qt::AlignCenter);
        h->addWidget(qty);
        auto* plus =
            new AppButton(AppButton::Role::icon, QStringLiteral("kioskCartPlus"), QStringLiteral("More"), "plus");
        connect(plus, &QPushButton::clicked, this, [this, i] { vm_.changeQuantity(i, 1); });
        // Evaluated once per refresh; the next cart change decides it again.
        plus->setEnabled(vm_.canIncrease(i));
        h->addWidget(plus);
        AppCard* tile = kioskPanel(QStringLiteral("kioskCartTile"), {}, row);
        lines->addWidget(tile);
    }
}

// ---- confirm and tracking -------------------------------------------------------------

QWidget* SelfServiceKioskScreen::buildConfirm() {
    // Reads the order number at build time. The page sets none of the shared pointers, so
    // refreshCart() finds nothing to update on this step.
    QVBoxLayout* v = nullptr;
    auto* content = column(12, &v);
    v->setAlignment(Qt::AlignHCenter);
    v->addWidget(kioskSolidCircle("check", 84, 48, StatusTone::ready), 0, Qt::AlignHCenter);
    auto* headline = kioskLabel(QStringLiteral("Order Confirmed"), TextStyle::headlineSmall, 800);
    headline->setAlignment(Qt::AlignCenter);
    v->addWidget(headline);
    auto* number = kioskLabel(shownOrderNumber(vm_.lastOrderNumber()), TextStyle::headlineLarge, 900);
    number->setObjectName(QStringLiteral("kioskOrderNumber"));
    number->setAlignment(Qt::AlignCenter);
    // Lets the order number be marked and copied with the mouse.
    number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(number);
    auto* estimate =
        kioskLabel(QStringLiteral("Estimated time: 12-18 minutes"), TextStyle::bodyLarge, 500, TextTone::muted);
    estimate->setAlignment(Qt::AlignCenter);
    v->addWidget(estimate);
    auto* buttons = new QWidget;
    auto* h = new QHBoxLayout(buttons);
    h->setContentsMargins(0, 8, 0, 0);
    h->setSpacing(12);
    auto* track = new AppButton(AppButton::Role::filled, QStringLiteral("kioskTrackOrderButton"),
                                QStringLiteral("Track Order"), "map-marker-radius");
    connect(track, &QPushButton::clicked, this, [this] { vm_.trackOrder(); });
    auto* next = new AppButton(AppButton::Role::outlined, QStringLiteral("kioskNewOrderButton"),
                               QStringLiteral("New Order"), "cart-outline");
    connect(next, &QPushButton::clicked, this, [this] { vm_.newOrder(); });
    // Equal stretch makes both buttons the same width.
    h->addWidget(track, 1);
    h->addWidget(next, 1);
    v->addWidget(buttons);
    AppCard* panel = kioskPanel(QStringLiteral("kioskConfirmPanel"), {}, content);
    return scrolling(centred(panel, 560), QStringLiteral("kioskConfirmScroll"));
}

// Lists the progress rows for the last order's status as it is at build time; a later status shows
// after the next rebuild.
QWidget* SelfServiceKioskScreen::buildTracking() {
    QVBoxLayout* v = nullptr;
    auto* content = column(14, &v);
    topBar_ = new KioskTopBar(QStringLiteral("Order Tracking"), shownOrderNumber(vm_.lastOrderNumber()), 0,
                              [this] { vm_.back(); });
    v->addWidget(topBar_);
    QVBoxLayout* rows = nullptr;
    auto* list = column(14, &rows);
    for (const TrackingRow& r : trackingRows(vm_.lastOrderStatus())) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("kioskTrackingRow"));
        row->setAccessibleName(r.title);
        // Keeps the state on the row as a dynamic property, so it can be read without looking at
        // the icon.
        row->setProperty("done", r.done);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        // A finished step gets a tick on a solid tile, an open one an empty ring on a pale wash.
        // Both are 40 wide, so the texts line up.
        if (r.done)
            h->addWidget(kioskSolidCircle("check", 40, 24, StatusTone::ready));
        else
            h->addWidget(kioskCircle("radiobox-blank", 40, 24, StatusTone::neutral, 0.25));
        QVBoxLayout* text = nullptr;
        auto* texts = column(2, &text);
        text->addWidget(kioskLabel(r.title, TextStyle::bodyLarge, 800));
        text->addWidget(kioskLabel(r.subtitle, TextStyle::bodyMedium, 400, TextTone::muted));
        h->addWidget(texts, 1);
        rows->addWidget(row);
    }
    v->addWidget(kioskPanel(QStringLiteral("kioskTrackingPanel"), {}, list));
    return scrolling(centred(content, kMaxCartWidth), QStringLiteral("kioskTrackingScroll"));
}

// ---- details sheet ----------------------------------------------------------------

void SelfServiceKioskScreen::showProductDetails(const kiosk::Product& product) {
    // Closes a sheet still open, so there is one at a time.
    if (sheet_) sheet_->reject();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("kioskDetailsSheet"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(20, 8, 20, 20);
    v->setSpacing(12);
    v->addWidget(kioskCircle(product.icon, 96, 48, categoryLook(product.category).tone), 0, Qt::AlignHCenter);
    auto* name = kioskLabel(product.name, TextStyle::titleXLarge, 800);
    name->setObjectName(QStringLiteral("kioskDetailsName"));
    v->addWidget(name);
    v->addWidget(kioskLabel(product.description, TextStyle::bodyMedium, 400, TextTone::muted));
    auto* size = new ChipRow(ChipRow::fromLabels({QStringLiteral("Regular"), QStringLiteral("Large")}),
                             QStringLiteral("kioskDetailsSize"));
    size->setSelectedIndex(0);
    v->addWidget(size);
    auto* addOnRow = new QWidget;
    auto* ah = new QHBoxLayout(addOnRow);
    ah->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* at = nullptr;
    auto* addOnText = column(0, &at);
    at->addWidget(kioskLabel(QStringLiteral("Extra add-on"), TextStyle::bodyLarge, 700));
    at->addWidget(kioskLabel(QStringLiteral("UI-ready add-on option"), TextStyle::bodySmall, 400, TextTone::muted));
    ah->addWidget(addOnText, 1);
    auto* addOn = new SwitchButton;
    addOn->setObjectName(QStringLiteral("kioskDetailsAddOn"));
    ah->addWidget(addOn);
    v->addWidget(addOnRow);

    // Shared because the handlers below copy what they capture; with a plain int each would count
    // on its own.
    auto quantity = std::make_shared<int>(1);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 0);
    h->setSpacing(10);
    auto* minus =
        new AppButton(AppButton::Role::icon, QStringLiteral("kioskDetailsMinus"), QStringLiteral("Less"), "minus");
    auto* qty = kioskLabel(QStringLiteral("1"), TextStyle::titleLarge, 800);
    qty->setObjectName(QStringLiteral("kioskDetailsQty"));
    qty->setWordWrap(false);
    qty->setMinimumWidth(28);
    qty->setAlignment(Qt::AlignCenter);
    auto* plus =
        new AppButton(AppButton::Role::icon, QStringLiteral("kioskDetailsPlus"), QStringLiteral("More"), "plus");
    auto* add = new AppButton(AppButton::Role::filled, QStringLiteral("kioskDetailsAdd"),
                              detailsAddLabel(product.price, 1), "cart-plus");
    h->addWidget(minus);
    h->addWidget(qty);
    h->addWidget(plus);
    h->addWidget(add, 1);
    v->addWidget(row);
    // A stock-tracked product goes up to the units not yet in the cart.
    const int addable = vm_.addableQuantity(product);
    // Sets the count, the buttons and the label from the quantity. The capture copies the product
    // itself, so the sheet does not depend on the list the reference came from. With 3 addable
    // units the quantity runs from 1 to 3; with 0 it stays at 1 and all three buttons are off.
    auto refreshSheet = [=] {
        qty->setText(QString::number(*quantity));
        minus->setEnabled(*quantity > 1);
        plus->setEnabled(*quantity < addable);
        add->setEnabled(addable > 0);
        // With nothing to add, the label tells apart a product that is out of stock and one whose
        // remaining units are already in the cart.
        add->setLabel(addable > 0         ? detailsAddLabel(product.price, *quantity)
                      : outOfStock(product) ? kOutOfStock
                                            : QStringLiteral("No more in stock"));
    };
    // The widgets start without their limits, so they are set once before the first click.
    refreshSheet();
    connect(minus, &QPushButton::clicked, content, [=] {
        if (*quantity > 1) --*quantity;
        refreshSheet();
    });
    // The limit is the number read when the sheet was opened; it is not asked for again while the
    // sheet is up.
    connect(plus, &QPushButton::clicked, content, [=] {
        if (*quantity < addable) ++*quantity;
        refreshSheet();
    });
    auto* panel = new ModalPanel(this, content, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("kioskDetailsPanel"));
    panel->setSheetMaxWidth(560);
    QPointer<ModalPanel> guard(panel);
    QPointer<SelfServiceKioskScreen> self(this);
    // Tied to `content`, so the handler goes when the sheet's content does. The screen is checked
    // before vm_ is used, because the view model belongs to it.
    connect(add, &QPushButton::clicked, content, [=, this] {
        if (!self || !guard) return;
        vm_.addToCart(product, *quantity);
        guard->accept();
    });
    // Remembered so that the next call can close this sheet.
    sheet_ = panel;
    panel->open();
    // Done after opening, since a widget cannot take the focus while it is hidden. A disabled
    // button does not take it either, as when nothing can be added.
    add->setFocus(Qt::OtherFocusReason);
}

}  // namespace qpos
