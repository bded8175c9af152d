/*
 * Builds the coffee shop page and keeps it in step with its view model. The constructor makes the
 * lasting widgets, then the view model's changed signal runs rebuild, which picks one of three
 * stacked pages (disabled, loading, report) and refills the report's widgets in place. User
 * actions go the other way: buttons and rows open modal panels, and what is entered there is
 * handed to the view model. The first show queues a load, and a resize works out the widths and
 * the alert columns again. Dialog callbacks run long after the call that set them up, so they
 * reach the screen through a QPointer.
 */
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "presentation/screens/coffee_shop/coffee_ingredient_dialogs.h"
#include "presentation/screens/coffee_shop/coffee_recipe_builder.h"
#include "presentation/screens/coffee_shop/coffee_shop_lists.h"
#include "presentation/screens/inventory/branch_stock_editor.h"
#include "utils/app_formatters.h"
#include "utils/app_theme.h"
#include "utils/iso_time.h"
#include "utils/shown_text.h"
#include "viewmodels/coffee_screen_rules.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/icons.h"
#include "widgets/info_chip.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/modal_panel.h"
#include "widgets/section_card.h"
#include "widgets/state_views.h"
#include "widgets/surface.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace {

constexpr int kPageMargin = 16;
constexpr int kBuilderMessageMsecs = 4000;

// The tone of an alert's accent: a warning waits on someone, a healthy figure
// is ready, a review is news, nothing yet is neutral.
StatusTone alertTone(coffee_screen::Accent a) {
    switch (a) {
    case coffee_screen::Accent::amber: return StatusTone::pending;
    case coffee_screen::Accent::green: return StatusTone::ready;
    case coffee_screen::Accent::sky: return StatusTone::info;
    // Leaves the switch for the neutral return below. With no default case, a compiler that checks
    // enum switches can point out an accent added later without a tone.
    case coffee_screen::Accent::slate: break;
    }
    return StatusTone::neutral;
}

constexpr qreal kAlertBadgeWash = 0.14;

// The button shows only a glyph, drawn by the icon font that the iconFont property selects, so the
// tip is also set as the accessible name; without it a screen reader would have no words for the
// button.
QToolButton* barAction(const QString& name, const char* glyph, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setProperty("iconFont", true);
    b->setText(iconText(glyph));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    return b;
}

// A circular glyph badge on a wash of the accent's tone, a bold title and a
// two-line message.
QWidget* alertTile(int index, QWidget* parent) {
    // The tile is made blank and fillAlertTile writes its content, so one tile can show a
    // different alert after each load. Only the tile's own name carries the index; the badge,
    // title and message have the same names in each tile and are told apart by searching inside
    // one tile.
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("coffeeAlertTile%1").arg(index));
    setSurface(tile, Surface::card);
    auto* h = new QHBoxLayout(tile);
    h->setContentsMargins(Spacing::md, Spacing::sm + 2, Spacing::md, Spacing::sm + 2);
    h->setSpacing(Spacing::md);
    auto* badge = new IconTile("alert", 40, 20, 20, tile);
    badge->setObjectName(QStringLiteral("coffeeAlertBadge"));
    h->addWidget(badge, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* title = themedLabel({}, TextStyle::titleSmall, 700, false, tile);
    title->setObjectName(QStringLiteral("coffeeAlertTitle"));
    auto* message = themedLabel({}, TextStyle::bodySmall, 400, true, tile);
    message->setObjectName(QStringLiteral("coffeeAlertMessage"));
    // Two text lines plus 2 pixels: a line spacing of 16 gives a cap of 34, so a long message
    // cannot stretch its tile past two lines.
    message->setMaximumHeight(message->fontMetrics().lineSpacing() * 2 + 2);
    text->addWidget(title);
    text->addWidget(message);
    h->addLayout(text, 1);
    return tile;
}

// Shows the alert in a tile made by alertTile.
void fillAlertTile(QWidget* tile, const coffee_screen::AlertTile& a) {
    // The lookups are not checked for null, so the three object names here must stay the same as
    // those set in alertTile, and any other kind of widget passed in would crash.
    auto* badge = tile->findChild<IconTile*>(QStringLiteral("coffeeAlertBadge"));
    badge->setIcon(a.icon);
    badge->setTone(alertTone(a.accent), kAlertBadgeWash);
    tile->findChild<QLabel*>(QStringLiteral("coffeeAlertTitle"))->setText(a.title);
    tile->findChild<QLabel*>(QStringLiteral("coffeeAlertMessage"))->setText(a.message);
}

}  // namespace

// These titles are more than text on the cards: they are the keys of open_, sections_ and the
// content gathered in fillSections, and their positions 0 to 4 decide which empty text and which
// rows each section gets. A new, renamed or moved title has to be matched in the constructor's
// addSection calls and in fillSections.
const QStringList& CoffeeShopScreen::sectionTitles() {
    static const QStringList titles{QStringLiteral("Recipe Costing Report"), QStringLiteral("Low Stock"),
                                    QStringLiteral("Ingredient Usage"), QStringLiteral("Menu Usage"),
                                    QStringLiteral("Last 7 Days")};
    return titles;
}

CoffeeShopScreen::CoffeeShopScreen(Dependencies deps, QWidget* parent)
    : PageScaffold(QStringLiteral("Coffee Shop"), true, parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("coffeeShopScreen"));
    // Only the first section starts open. The state lives here, apart from the widgets, so it
    // survives reloads, and toggleSection ignores a title that has no entry.
    for (const QString& title : sectionTitles()) open_.insert(title, title == sectionTitles().first());
    connect(appBar(), &AppBar::backRequested, this, [this] {
        if (deps_.close) deps_.close();
    });
    recipeAction_ = barAction(QStringLiteral("coffeeRecipeCostingAction"), "calculator",
                              QStringLiteral("Recipe costing"), appBar());
    refreshAction_ = barAction(QStringLiteral("coffeeRefreshAction"), "refresh", QStringLiteral("Refresh"), appBar());
    appBar()->actions()->addWidget(recipeAction_);
    appBar()->actions()->addWidget(refreshAction_);
    connect(recipeAction_, &QToolButton::clicked, this, [this] { openRecipeBuilder(); });
    connect(refreshAction_, &QToolButton::clicked, this, [this] { reload(); });

    body()->setContentsMargins(0, 0, 0, 0);
    // The pages are addressed by the order in which they are added: 0 is the disabled panel, 1 the
    // loading view and 2 the scrolling report. rebuild uses these bare numbers, so a page inserted
    // in between would shift them.
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("coffeeBodyStack"));
    body()->addWidget(stack_);
    auto* disabled =
        new EmptyState(QStringLiteral("Coffee Shop is disabled"),
                       QStringLiteral("Enable it in Settings to track recipes and usage."), "coffee", nullptr, stack_);
    disabled->setObjectName(QStringLiteral("coffeeDisabledPanel"));
    stack_->addWidget(disabled);
    auto* loading = new LoadingView(QStringLiteral("Loading..."), stack_);
    loading->setObjectName(QStringLiteral("coffeeLoadingView"));
    stack_->addWidget(loading);

    auto* scroll = new QScrollArea(stack_);
    scroll->setObjectName(QStringLiteral("coffeePageScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(scroll);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    v->setSpacing(16);
    scroll->setWidget(column);
    stack_->addWidget(scroll);

    header_ = buildHeader(column);
    v->addWidget(header_);
    noReport_ =
        new EmptyState(QStringLiteral("No coffee report yet"),
                       QStringLiteral("Coffee usage will appear after checkout."), "chart-bar", nullptr, column);
    noReport_->setObjectName(QStringLiteral("coffeeNoReportPanel"));
    v->addWidget(noReport_);

    reportBody_ = new QWidget(column);
    reportBody_->setObjectName(QStringLiteral("coffeeReportBody"));
    // This layout must exist before the addSection calls below, because addSection appends each
    // card through the parent's layout.
    auto* rv = new QVBoxLayout(reportBody_);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(16);
    metrics_ = new CoffeeMetricGrid(reportBody_);
    rv->addWidget(metrics_);
    alerts_ = new QWidget(reportBody_);
    alerts_->setObjectName(QStringLiteral("coffeeAlerts"));
    auto* grid = new QGridLayout(alerts_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    rv->addWidget(alerts_);

    auto* stocks = new QWidget(reportBody_);
    auto* sv = new QVBoxLayout(stocks);
    sv->setContentsMargins(0, 0, 0, 0);
    ingredients_ = new CoffeeIngredientList(stocks);
    noIngredients_ = new EmptyState(QStringLiteral("No ingredients yet"),
                                    QStringLiteral("Add beans, milk, cups, lids, and other supplies."),
                                    "package-variant", nullptr, stocks);
    noIngredients_->setObjectName(QStringLiteral("coffeeNoIngredientsPanel"));
    sv->addWidget(ingredients_);
    sv->addWidget(noIngredients_);
    auto* stockCard = new SectionCard(QStringLiteral("Ingredient Stocks"), stocks, nullptr, false, false, reportBody_);
    stockCard->setObjectName(QStringLiteral("coffeeIngredientStocksCard"));
    rv->addWidget(stockCard);
    // The action travels as an int and onIngredientAction casts it back to the enum.
    connect(ingredients_, &CoffeeIngredientList::actionRequested, this,
            [this](int row, CoffeeIngredientList::Action a) { onIngredientAction(row, static_cast<int>(a)); });

    addSection(sectionTitles().at(0), QStringLiteral("No coffee products yet"),
               QStringLiteral("Mark products as coffee items, then build recipes here."), reportBody_);
    addSection(sectionTitles().at(1), QStringLiteral("No low stock ingredients"),
               QStringLiteral("All coffee supplies are above alert level."), reportBody_);
    addSection(sectionTitles().at(2), QStringLiteral("No ingredient usage today"),
               QStringLiteral("Recipe deductions will appear here after checkout."), reportBody_);
    addSection(sectionTitles().at(3), QStringLiteral("No coffee items sold"),
               QStringLiteral("Coffee products sold today will appear here."), reportBody_);
    addSection(sectionTitles().at(4), QStringLiteral("No recent coffee usage"),
               QStringLiteral("Daily totals will appear after sales are logged."), reportBody_);
    connect(sections_.value(sectionTitles().at(0)).list, &CoffeeRowList::rowActivated, this, [this](int row) {
        // The row number indexes shownCostings_, which fillSections replaces together with the
        // list's rows, so both hold the same products in the same order. The range check drops a
        // row that no longer exists.
        if (row >= 0 && row < shownCostings_.size()) openCostingDetails(shownCostings_.at(row));
    });
    v->addWidget(reportBody_);
    v->addStretch(1);

    if (deps_.coffee) connect(deps_.coffee, &CoffeeShopViewModel::changed, this, &CoffeeShopScreen::rebuild);
    // Runs last because rebuild touches the stack, header chips, metrics, ingredient list and
    // sections without null checks, so all of them must have been made by now. It also gives the
    // page a valid state when there is no view model and no changed signal will ever come.
    rebuild();
}

// Besides the card it returns, this fills members that rebuild relies on: the value labels in
// headerChips_ and the buttons date_, addIngredient_ and recipes_. The last two are hidden by
// rebuild from users who may not manage.
QWidget* CoffeeShopScreen::buildHeader(QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("coffeeHeader"));
    setSurface(card, Surface::card);
    // The text block, then the buttons, which wrap on a narrow page.
    auto* wrap = new QVBoxLayout(card);
    wrap->setContentsMargins(Spacing::xl, Spacing::xl, Spacing::xl, Spacing::xl);
    wrap->setSpacing(Spacing::md);
    auto* text = new QWidget(card);
    text->setMaximumWidth(460);
    auto* tv = new QVBoxLayout(text);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(6);
    tv->addWidget(themedLabel(QStringLiteral("Coffee Shop Operations"), TextStyle::titleLarge, 800, false, text));
    tv->addWidget(themedLabel(QStringLiteral("Daily sales, recipes, ingredient stocks, and usage monitoring."),
                              TextStyle::bodyMedium, 400, true, text));
    auto* chips = new QWidget(text);
    auto* cw = new WrapLayout(8, 8, chips);
    for (const auto& [label, name] : {std::pair{"Date", "coffeeHeaderDate"}, std::pair{"Orders", "coffeeHeaderOrders"},
                                      std::pair{"Low Stock", "coffeeHeaderLowStock"}}) {
        auto* chip = new InfoFigureChip(QString::fromLatin1(label), QString::fromLatin1(name), chips);
        cw->addWidget(chip);
        // Keyed by the visible label. rebuild looks up "Date", "Orders" and "Low Stock" and writes
        // to the result without a check, so a label changed here must be changed there too.
        headerChips_.insert(QString::fromLatin1(label), chip->valueLabel());
    }
    tv->addWidget(chips);
    wrap->addWidget(text);
    auto* buttons = new QWidget(card);
    // The buttons wrap too, so a phone-wide page keeps them all.
    auto* bh = new WrapLayout(8, 8, buttons);
    bh->setContentsMargins(0, 0, 0, 0);
    date_ = new AppButton(AppButton::Role::outlined, QStringLiteral("coffeeDateButton"), QStringLiteral("Date"),
                          "calendar", buttons);
    addIngredient_ = new AppButton(AppButton::Role::tonal, QStringLiteral("coffeeAddIngredientButton"),
                                   QStringLiteral("Add Ingredient"), "plus", buttons);
    recipes_ = new AppButton(AppButton::Role::filled, QStringLiteral("coffeeRecipesButton"), QStringLiteral("Recipes"),
                             "calculator", buttons);
    bh->addWidget(date_);
    bh->addWidget(addIngredient_);
    bh->addWidget(recipes_);
    wrap->addWidget(buttons);
    connect(date_, &QPushButton::clicked, this, [this] { openDatePicker(); });
    connect(addIngredient_, &QPushButton::clicked, this, [this] { openIngredientDialog(nullptr); });
    connect(recipes_, &QPushButton::clicked, this, [this] { openRecipeBuilder(); });
    return card;
}

// Makes one collapsible card holding both a row list and an empty state; fillSections later shows
// one of the two, depending on whether there are rows. The parent must already have a layout.
void CoffeeShopScreen::addSection(const QString& title, const QString& emptyTitle, const QString& emptyMessage,
                                  QWidget* parent) {
    Section s;
    s.body = new QWidget(parent);
    auto* v = new QVBoxLayout(s.body);
    v->setContentsMargins(0, 0, 0, 0);
    QString key = title;
    // Object names are built from the title without its spaces: "Low Stock" gives
    // coffeeLowStockList, coffeeLowStockEmpty, coffeeLowStockToggle and coffeeLowStockSection.
    // Rewording a title therefore renames these widgets as well.
    key.remove(QLatin1Char(' '));
    s.list = new CoffeeRowList(QStringLiteral("coffee") + key + QStringLiteral("List"), s.body);
    s.empty = new EmptyState(emptyTitle, emptyMessage, "inbox", nullptr, s.body);
    s.empty->setObjectName(QStringLiteral("coffee") + key + QStringLiteral("Empty"));
    v->addWidget(s.list);
    v->addWidget(s.empty);
    s.toggle = new AppButton(AppButton::Role::icon, QStringLiteral("coffee") + key + QStringLiteral("Toggle"), title,
                             "chevron-up", parent);
    s.card = new SectionCard(title, s.body, s.toggle, false, false, parent);
    s.card->setObjectName(QStringLiteral("coffee") + key + QStringLiteral("Section"));
    parent->layout()->addWidget(s.card);
    connect(s.toggle, &QPushButton::clicked, this, [this, title] { toggleSection(title); });
    sections_.insert(title, s);
}

void CoffeeShopScreen::toggleSection(const QString& title) {
    if (!open_.contains(title)) return;
    open_[title] = !open_.value(title);
    // Goes through the full refill, so the body's visibility, the chevron and the Show or Hide
    // label are all derived from open_ in one place.
    fillSections();
}

// Gives null for a label that has no chip.
QLabel* CoffeeShopScreen::headerChip(const QString& label) const { return headerChips_.value(label); }

QStringList CoffeeShopScreen::alertTitles() const {
    QStringList out;
    for (QWidget* tile : alertTiles_)
        if (auto* l = tile->findChild<QLabel*>(QStringLiteral("coffeeAlertTitle"))) out << l->text();
    return out;
}

void CoffeeShopScreen::showEvent(QShowEvent* event) {
    PageScaffold::showEvent(event);
    if (loadedOnce_) return;
    // Set before the call is queued, so a second show that arrives before the load has run does
    // not queue another. Later shows do not load again; after the first one, a load comes from the
    // refresh button or from picking a date.
    loadedOnce_ = true;
    // After the first frame, and only while the page is still there.
    QPointer<CoffeeShopScreen> guard(this);
    QMetaObject::invokeMethod(
        this,
        [guard] {
            if (guard) guard->reload();
        },
        Qt::QueuedConnection);
}

void CoffeeShopScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    // The ingredient list is given the full page width, while the metrics get the width left
    // inside both page margins: a page 1000 wide leaves 968. layoutAlerts works out that same
    // inner width for itself.
    ingredients_->setFormWidth(width());
    metrics_->setLayoutWidth(width() - 2 * kPageMargin);
    layoutAlerts();
}

// Calls into the view model that may throw go through here, so that a failure becomes a message
// and not an exception escaping into Qt's event handling. The result is false after a failure,
// which lets a caller with further steps stop. Only types derived from std::exception are caught.
bool CoffeeShopScreen::run(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        AppMessenger::showMessage(shownErrorText(e), true);
        return false;
    }
    return true;
}

// Passes no day, so which day gets loaded is left to the view model.
void CoffeeShopScreen::reload() { loadDay(std::nullopt); }

void CoffeeShopScreen::pickDate(const QDate& date) {
    // An invalid date is ignored. A valid one becomes local midnight at the start of that day.
    if (date.isValid()) loadDay(QDateTime(date, QTime(0, 0)));
}

void CoffeeShopScreen::loadDay(std::optional<QDateTime> day) {
    // The result is not handled here: new data arrives through the changed signal and rebuild, and
    // this callback only reports a failure, where empty text means there was none. It captures
    // nothing, so it does not depend on the screen's members.
    if (!deps_.coffee) return;
    // The report reads the day's usage out of a long log: on a worker where
    // the view model reads there, the page staying usable meanwhile.
    deps_.coffee->loadInBackground(std::move(day), this, [](const QString& failure) {
        if (!failure.isEmpty()) AppMessenger::showMessage(failure, true);
    });
}

ModalPanel* CoffeeShopScreen::openDatePicker() {
    if (!deps_.coffee) return nullptr;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("coffeeDatePicker"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto* calendar = new QCalendarWidget(content);
    calendar->setObjectName(QStringLiteral("coffeeDateCalendar"));
    calendar->setMinimumDate(coffee_screen::firstPickableDate());
    calendar->setMaximumDate(coffee_screen::lastPickableDate(QDateTime::currentDateTime()));
    calendar->setSelectedDate(deps_.coffee->selectedDate().date());
    v->addWidget(calendar);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    auto* cancel = new AppButton(AppButton::Role::text, QStringLiteral("coffeeDateCancel"), QStringLiteral("Cancel"),
                                 nullptr, content);
    auto* ok =
        new AppButton(AppButton::Role::filled, QStringLiteral("coffeeDateOk"), QStringLiteral("OK"), nullptr, content);
    h->addWidget(cancel);
    h->addWidget(ok);
    v->addLayout(h);
    QPointer<CoffeeShopScreen> guard(this);
    // The handlers below need the panel, but the panel can only be opened once the content and its
    // handlers exist. They share this holder, which is filled at the end; the QPointer inside
    // turns null if the panel is deleted, so a late click does nothing to it.
    auto panelRef = std::make_shared<QPointer<ModalPanel>>();
    auto choose = [guard, calendar, panelRef] {
        // The date is read before the panel is closed, because the calendar belongs to the panel's
        // content and should not be touched once that may be going away. The load starts last, and
        // only if the screen still exists.
        const QDate picked = calendar->selectedDate();
        if (*panelRef) (*panelRef)->accept();
        if (guard) guard->pickDate(picked);
    };
    auto dismiss = [panelRef] {
        if (*panelRef) (*panelRef)->reject();
    };
    connect(ok, &QPushButton::clicked, content, choose);
    connect(cancel, &QPushButton::clicked, content, dismiss);
    // The calendar emits this on Enter or on a double click, so either one picks the date just as
    // OK does. That is why the keyboard scope below is given only a dismiss action and an empty
    // one in the confirming place.
    connect(calendar, &QCalendarWidget::activated, content, choose);
    auto* scope = new KeyboardActionScope(content, deps_.settings, {}, dismiss);
    *panelRef = ModalPanel::openCentred(this, scope, QStringLiteral("coffeeDateDialog"), 360);
    return *panelRef;
}

ModalPanel* CoffeeShopScreen::openRecipeBuilder() {
    if (!deps_.coffee) return nullptr;
    // Checked here even though rebuild hides the Recipes button from users who may not manage: the
    // calculator button in the app bar stays visible for everyone and leads to this same method. A
    // non-empty refusal is the text to show.
    if (const QString refusal = deps_.coffee->manageRefusal(); !refusal.isEmpty()) {
        AppMessenger::showMessage(refusal, true);
        return nullptr;
    }
    // A recipe joins products with ingredients, so the builder needs at least one of each. A
    // missing catalogue callback counts as an empty product list and ends in the same short
    // notice.
    const QList<CoffeeIngredient> ingredients = deps_.coffee->ingredients();
    const QList<Product> products =
        coffee_screen::coffeeProducts(deps_.catalogue ? deps_.catalogue() : QList<Product>{});
    if (ingredients.isEmpty() || products.isEmpty()) {
        AppMessenger::showSnackBar(coffee_screen::kBuilderUnavailable, SnackBarStyle::Normal, kBuilderMessageMsecs);
        return nullptr;
    }
    auto* builder = new CoffeeRecipeBuilder(*deps_.coffee, ingredients, products);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("coffeeRecipeBuilderScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(builder);
    const int windowHeight = window() ? window()->height() : height();
    // The sheet may take 86 percent of the window's height. In a window 800 high the maximum is
    // 688 and the minimum is 560, the smaller of 560 and 648; in one 600 high they are 516 and
    // 476. Taking 40 off keeps the minimum below the maximum in low windows.
    scroll->setMinimumHeight(std::min(560, windowHeight * 86 / 100 - 40));
    scroll->setMaximumHeight(windowHeight * 86 / 100);
    auto* panel = new ModalPanel(this, scroll, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("coffeeRecipeBuilderSheet"));
    panel->setSheetMaxWidth(760);
    builder->setPanel(panel);
    panel->open();
    return panel;
}

// A null pointer opens an empty form for a new ingredient, otherwise the form starts from the
// given one. The form does not save by itself: its record goes to saveIngredientThroughBranches,
// which asks for the stock of each branch first.
ModalPanel* CoffeeShopScreen::openIngredientDialog(const CoffeeIngredient* editing) {
    if (!deps_.coffee) return nullptr;
    if (const QString refusal = deps_.coffee->manageRefusal(); !refusal.isEmpty()) {
        AppMessenger::showMessage(refusal, true);
        return nullptr;
    }
    QPointer<CoffeeShopScreen> guard(this);
    auto* form = new CoffeeIngredientForm(
        editing, [] { return isoTimestamp(QDateTime::currentDateTime()); },
        [guard](const CoffeeIngredient& record) {
            if (guard) guard->saveIngredientThroughBranches(record);
        });
    // The form is a child of the panel and can be deleted with it, so the keyboard actions check
    // this pointer before they call save or cancel.
    QPointer<CoffeeIngredientForm> f(form);
    auto* scope = new KeyboardActionScope(
        form, deps_.settings,
        [f] {
            if (f) f->save();
        },
        [f] {
            if (f) f->cancel();
        });
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(scope);
    const int windowHeight = window() ? window()->height() : height();
    scroll->setMaximumHeight(windowHeight * 78 / 100);
    // The minimum follows the form's natural height but is capped by the same 78 percent as the
    // maximum, so it cannot exceed it. In a window 900 high the cap is 702: a form 500 high gets a
    // minimum of 500, one 800 high gets 702 and scrolls.
    scroll->setMinimumHeight(std::min(scope->sizeHint().height(), windowHeight * 78 / 100));
    ModalPanel* panel = ModalPanel::openCentred(this, scroll, QStringLiteral("coffeeIngredientDialog"), 520);
    panel->setMaxContentWidth(520);
    panel->setBarrierDismisses(false);
    // The form can only learn its panel now, since openCentred creates the panel around the
    // finished form.
    form->setPanel(panel);
    if (form->nameField()->lineEdit()) form->nameField()->lineEdit()->setFocus(Qt::PopupFocusReason);
    return panel;
}

// Second step of saving an ingredient. The view model supplies the branch assignments, the stock
// typed in the form is carried into them, and the branch editor lets the user adjust them. Only
// its answer triggers the save, so closing the ingredient form has stored nothing yet. If the
// assignments cannot be read, the error is shown and the editor never opens.
void CoffeeShopScreen::saveIngredientThroughBranches(const CoffeeIngredient& record) {
    if (!deps_.coffee) return;
    QList<QVariantMap> assignments;
    if (!run([&] { assignments = deps_.coffee->ingredientBranchAssignments(record); })) return;
    assignments = coffee_screen::carryTypedStock(assignments, record);
    // The answer callback holds the view model and not the screen, so the save can still go
    // through when the page was closed while the editor was open. For the same reason it catches
    // errors itself and does not use run, which is a member of the screen.
    QPointer<CoffeeShopViewModel> coffee(deps_.coffee);
    showBranchStockEditor(
        this, assignments, QStringLiteral("Ingredient Branch Stock"), record.unit,
        [coffee, record](BranchStockAnswer answer) {
            // Cancelled: nothing is saved.
            if (!answer || !coffee) return;
            try {
                coffee->saveIngredient(record, *answer);
            } catch (const std::exception& e) {
                AppMessenger::showMessage(shownErrorText(e), true);
            }
        },
        deps_.settings);
}

ModalPanel* CoffeeShopScreen::openStockDialog(const CoffeeIngredient& ingredient) {
    if (!deps_.coffee) return nullptr;
    // Stock changes have their own permission, separate from managing ingredients. When it is
    // missing, the manage refusal is the preferred message; if managing is allowed and that text
    // is empty, the general stock message is shown, so the user is never turned away with a blank
    // one.
    if (!deps_.coffee->canAdjustStock()) {
        const QString refusal = deps_.coffee->manageRefusal();
        AppMessenger::showMessage(refusal.isEmpty() ? CoffeeShopViewModel::kStockNotAllowed : refusal, true);
        return nullptr;
    }
    QPointer<CoffeeShopScreen> guard(this);
    // The ingredient is captured by value, so the adjustment applies to the one the dialog was
    // opened for, even if a reload has replaced the list's rows meanwhile.
    auto* form = new CoffeeStockForm(ingredient, [guard, ingredient](const coffee_screen::StockUpdate& u) {
        if (!guard || !guard->deps_.coffee) return;
        guard->run([&] { guard->deps_.coffee->adjustIngredientStock(ingredient, u.note, u.code, u.quantity); });
    });
    QPointer<CoffeeStockForm> f(form);
    auto* scope = new KeyboardActionScope(
        form, deps_.settings,
        [f] {
            if (f) f->save();
        },
        [f] {
            if (f) f->cancel();
        });
    ModalPanel* panel = ModalPanel::openCentred(this, scope, QStringLiteral("coffeeStockDialog"), 420);
    form->setPanel(panel);
    if (form->quantityField()->lineEdit()) form->quantityField()->lineEdit()->setFocus(Qt::PopupFocusReason);
    return panel;
}

// Nothing is deleted here. The form gets a callback with its own copy of the ingredient, and the
// deletion runs through run, so an error from the view model is shown as a message. The key names
// Esc and Enter are handed to the label helper along with the settings.
ModalPanel* CoffeeShopScreen::confirmDelete(const CoffeeIngredient& ingredient) {
    if (!deps_.coffee) return nullptr;
    if (const QString refusal = deps_.coffee->manageRefusal(); !refusal.isEmpty()) {
        AppMessenger::showMessage(refusal, true);
        return nullptr;
    }
    QPointer<CoffeeShopScreen> guard(this);
    auto* form = new CoffeeDeleteConfirm(
        ingredient, KeyboardActionScope::label(deps_.settings, QStringLiteral("Cancel"), QStringLiteral("Esc")),
        KeyboardActionScope::label(deps_.settings, QStringLiteral("Delete"), QStringLiteral("Enter")),
        [guard, ingredient] {
            if (guard && guard->deps_.coffee) guard->run([&] { guard->deps_.coffee->deleteIngredient(ingredient); });
        });
    QPointer<CoffeeDeleteConfirm> f(form);
    auto* scope = new KeyboardActionScope(
        form, deps_.settings,
        [f] {
            if (f) f->confirm();
        },
        [f] {
            if (f) f->cancel();
        });
    ModalPanel* panel = ModalPanel::openCentred(this, scope, QStringLiteral("coffeeDeleteDialog"), 400);
    form->setPanel(panel);
    return panel;
}

// Shows the costing it is given and asks the view model for nothing, so there is no permission
// check and a later reload leaves an open sheet unchanged. The values are turned into text while
// the sheet is built and the reference is not kept, which matters because shownCostings_ can be
// replaced while the sheet is open.
ModalPanel* CoffeeShopScreen::openCostingDetails(const CoffeeProductCosting& costing) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("coffeeCostingDetails"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(20, 4, 20, 16);
    v->setSpacing(12);
    auto* title = themedLabel(costing.productName, TextStyle::titleLarge, 800, false, content);
    title->setObjectName(QStringLiteral("coffeeCostingTitle"));
    v->addWidget(title);
    auto* chips = new QWidget(content);
    auto* wrap = new WrapLayout(8, 8, chips);
    // The difference per product, negative when the recipe costs more than the price: a price of
    // 120 and a cost of 45 give 75, a price of 40 gives -5.
    const double profit = costing.sellingPrice - costing.totalCost;
    for (const auto& [label, value] :
         {std::pair{QStringLiteral("Selling"), AppFormatters::currency(costing.sellingPrice)},
          std::pair{QStringLiteral("Cost"), AppFormatters::currency(costing.totalCost)},
          std::pair{QStringLiteral("Profit"), AppFormatters::currency(profit)},
          std::pair{QStringLiteral("Margin"), coffee_screen::marginText(costing.marginPercent())}}) {
        auto* chip = new InfoFigureChip(label, QStringLiteral("coffeeCosting") + label, chips);
        wrap->addWidget(chip);
        chip->valueLabel()->setText(value);
    }
    v->addWidget(chips);
    if (costing.items.isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("No recipe rows"),
                                     QStringLiteral("Add raw materials to calculate product costing."), "inbox",
                                     nullptr, content);
        empty->setObjectName(QStringLiteral("coffeeCostingEmpty"));
        v->addWidget(empty);
    } else {
        auto* list = new CoffeeRowList(QStringLiteral("coffeeCostingRows"), content);
        QList<CoffeeListRow> rows;
        for (const CoffeeRecipeItem& item : costing.items) {
            const coffee_screen::UsageRow r = coffee_screen::recipeDetailRow(item);
            rows.append({"coffee", {}, r.title, r.subtitle, r.figure});
        }
        list->setRows(rows);
        v->addWidget(list);
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    const int windowHeight = window() ? window()->height() : height();
    scroll->setMaximumHeight(windowHeight * 85 / 100);
    // The 8 extra pixels leave slack around the content, so sheets that fit need no scroll bar.
    // With a window 800 high the cap is 680: content 300 high gets a minimum of 308, content 900
    // high gets 680 and scrolls.
    scroll->setMinimumHeight(std::min(content->sizeHint().height() + 8, windowHeight * 85 / 100));
    auto* panel = new ModalPanel(this, scroll, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("coffeeCostingSheet"));
    panel->setSheetMaxWidth(720);
    panel->open();
    return panel;
}

void CoffeeShopScreen::onIngredientAction(int row, int action) {
    if (!deps_.coffee || row < 0 || row >= ingredients_->model()->rowCount()) return;
    // A copy, since the list's model may be refilled while a dialog is open. It lives only until
    // this method returns, so the pointer passed to openIngredientDialog is good just for that
    // call.
    const CoffeeIngredient ingredient = ingredients_->model()->ingredientAt(row);
    switch (static_cast<CoffeeIngredientList::Action>(action)) {
    case CoffeeIngredientList::Action::edit: openIngredientDialog(&ingredient); break;
    case CoffeeIngredientList::Action::stock: openStockDialog(ingredient); break;
    case CoffeeIngredientList::Action::remove: confirmDelete(ingredient); break;
    }
}

// Brings the whole page in line with the view model and can be called at any time. The order of
// the checks matters: a disabled shop or a missing view model wins over loading, and the loading
// page appears only when there is no earlier report to keep on screen.
void CoffeeShopScreen::rebuild() {
    CoffeeShopViewModel* vm = deps_.coffee;
    const bool loading = vm && vm->isLoading();
    recipeAction_->setEnabled(!loading);
    refreshAction_->setEnabled(!loading);
    const bool enabled = deps_.coffeeEnabled && deps_.coffeeEnabled();
    if (!enabled || !vm) {
        stack_->setCurrentIndex(0);
        return;
    }
    const std::optional<CoffeeUsageReport>& report = vm->report();
    if (loading && !report) {
        stack_->setCurrentIndex(1);
        return;
    }
    // A reload keeps the shown page as it is until its answer comes.
    if (loading && stack_->currentIndex() == 2) return;
    stack_->setCurrentIndex(2);
    const QList<CoffeeIngredient>& ingredients = vm->ingredients();
    headerChips_.value(QStringLiteral("Date"))->setText(AppFormatters::date(vm->selectedDate()));
    headerChips_.value(QStringLiteral("Orders"))->setText(QString::number(report ? report->orderCount : 0));
    headerChips_.value(QStringLiteral("Low Stock"))->setText(QString::number(coffee_screen::lowCount(ingredients)));
    const bool manage = vm->canManage();
    addIngredient_->setVisible(manage);
    recipes_->setVisible(manage);
    // Once loading is over, a missing report is a normal state: the header still shows its date,
    // zero orders and the low stock count, and the notice takes the place of the report body.
    // Everything below this check may rely on the report being there.
    noReport_->setVisible(!report);
    reportBody_->setVisible(report.has_value());
    if (!report) return;

    metrics_->setLayoutWidth(width() - 2 * kPageMargin);
    metrics_->setTiles(coffee_screen::metricTiles(*report, ingredients));
    // The tiles stay from load to load; only their content changes.
    const auto alerts = coffee_screen::alertTiles(*report, vm->productCostings());
    const bool sameCount = alerts.size() == alertTiles_.size();
    while (alertTiles_.size() > alerts.size()) {
        QWidget* gone = alertTiles_.takeLast();
        // deleteLater waits for the event loop, so the tile is hidden at once; otherwise it would
        // stay on screen until then, although it has already left alertTiles_.
        gone->hide();
        gone->deleteLater();
    }
    while (alertTiles_.size() < alerts.size()) alertTiles_.append(alertTile(int(alertTiles_.size()), alerts_));
    for (int i = 0; i < alerts.size(); ++i) fillAlertTile(alertTiles_.at(i), alerts.at(i));
    // layoutAlerts returns early when the column count has not changed, which would leave new
    // tiles unplaced. Zero stands for not laid out yet and forces the grid to be arranged again.
    if (!sameCount) alertColumns_ = 0;
    layoutAlerts();

    ingredients_->setAllowed(manage, vm->canAdjustStock());
    ingredients_->setFormWidth(width());
    ingredients_->setIngredients(ingredients);
    ingredients_->setVisible(!ingredients.isEmpty());
    noIngredients_->setVisible(ingredients.isEmpty());
    fillSections();
}

void CoffeeShopScreen::layoutAlerts() {
    if (!alerts_ || alertTiles_.isEmpty()) return;
    const int available = width() - 2 * kPageMargin;
    const int columns = coffee_screen::alertColumns(available);
    if (columns == alertColumns_) return;
    alertColumns_ = columns;
    auto* grid = static_cast<QGridLayout*>(alerts_->layout());
    for (QWidget* tile : alertTiles_) grid->removeWidget(tile);
    // Three is the largest number of columns handled here. Columns no longer used get stretch 0,
    // because a leftover stretch from a wider layout would keep empty space reserved beside the
    // tiles.
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, c < columns ? 1 : 0);
    // Fills row by row: with 3 columns, tile 4 goes to row 1, column 1, and with 2 columns to row
    // 2, column 0.
    for (int i = 0; i < alertTiles_.size(); ++i) grid->addWidget(alertTiles_.at(i), i / columns, i % columns);
}

void CoffeeShopScreen::fillSections() {
    CoffeeShopViewModel* vm = deps_.coffee;
    if (!vm) return;
    const std::optional<CoffeeUsageReport>& report = vm->report();
    // Stands in when there is no report, so the loops below find nothing and the sections fed by
    // the report show their empty states. It has to be declared before r, which may refer to it
    // until the method ends.
    const CoffeeUsageReport empty;
    const CoffeeUsageReport& r = report ? *report : empty;
    auto rowsFrom = [](const char* icon, const QList<coffee_screen::UsageRow>& rows) {
        QList<CoffeeListRow> out;
        for (const auto& u : rows) out.append({icon, {}, u.title, u.subtitle, u.figure});
        return out;
    };
    QHash<QString, QList<CoffeeListRow>> content;
    {
        // Stored in the same pass that builds the rows, one row for each costing in the same
        // order, because a click on a row is turned back into a product by its index. Sorting or
        // filtering only one of the two would open the wrong details.
        shownCostings_ = vm->productCostings();
        QList<CoffeeListRow> rows;
        for (const CoffeeProductCosting& c : shownCostings_)
            rows.append({nullptr, QString::number(coffee_screen::marginBadge(c.marginPercent())), c.productName,
                         coffee_screen::costingSubtitle(c), coffee_screen::marginText(c.marginPercent())});
        content.insert(sectionTitles().at(0), rows);
    }
    QList<coffee_screen::UsageRow> low, usage, items, days;
    for (const auto& s : r.lowStockIngredients) low.append(coffee_screen::lowStockRow(s));
    for (const auto& u : r.ingredientUsage) usage.append(coffee_screen::ingredientUsageRow(u));
    for (const auto& i : r.items) items.append(coffee_screen::menuUsageRow(i));
    for (const auto& d : r.dailyUsage) days.append(coffee_screen::dailyRow(d));
    content.insert(sectionTitles().at(1), rowsFrom("alert", low));
    content.insert(sectionTitles().at(2), rowsFrom("scale-balance", usage));
    content.insert(sectionTitles().at(3), rowsFrom("coffee", items));
    content.insert(sectionTitles().at(4), rowsFrom(nullptr, days));
    for (const QString& title : sectionTitles()) {
        // The operator would quietly add an empty entry for an unknown title, and its list would
        // then be used without a check, so each title needs its addSection call in the
        // constructor.
        Section& s = sections_[title];
        const bool open = open_.value(title);
        const QList<CoffeeListRow>& rows = content.value(title);
        s.list->setRows(rows);
        s.list->setVisible(!rows.isEmpty());
        s.empty->setVisible(rows.isEmpty());
        // Closed sections are filled as well and only their body is hidden, so opening one shows
        // current rows without a new load.
        s.body->setVisible(open);
        s.toggle->setGlyph(open ? "chevron-up" : "chevron-down");
        s.toggle->setLabel((open ? QStringLiteral("Hide ") : QStringLiteral("Show ")) + title);
    }
}

}  // namespace qpos
