/*
 * Shows the settings by category around one working copy, form_, and writes it back on Save. A
 * loading view stands in until the view model has a record; fillForm then copies it, builds the
 * frame and shows a category. Pages are built on their first visit and kept, so layout changes are
 * pushed to them through lists of sections, widgets and callbacks. A wide window has a navigation
 * panel and a phone a save bar at the bottom, with one search block moved between the two layouts.
 * Saving checks the user's right, validates the visible category and merges form_ with the record
 * stored at that moment.
 */
#include "presentation/screens/settings/settings_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/settings/settings_blocks.h"
#include "services/printer_status.h"
#include "utils/app_error.h"
#include "utils/responsive.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/surface.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/page_scaffold.h"
#include "widgets/search_field.h"
#include "widgets/state_views.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace nav = settings_nav;
namespace sf = settings_form;

namespace {

// The scroll area takes ownership of the content and keeps it at the viewport's width. The
// horizontal bar is off, so content that cannot shrink to that width is cut at the side.
QScrollArea* scrollArea(QWidget* content, const QString& objectName, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

// Detached at once (no longer found among the screen's children), deleted
// later: the change may come from a click inside it.
void dropLater(QWidget* w) {
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

}  // namespace

// Ties a category key to the method that builds its page; pageFor looks the key up by its text.
// The list is shared by the screens of this class, which works because it holds member pointers
// and no widgets.
const QList<SettingsScreen::CategoryBuilder>& SettingsScreen::builders() {
    static const QList<CategoryBuilder> kBuilders = {
        {"overview", &SettingsScreen::buildOverview},
        {"store", &SettingsScreen::buildStore},
        {"receipt", &SettingsScreen::buildReceipt},
        {"users_permissions", &SettingsScreen::buildUsersPermissions},
        {"modules", &SettingsScreen::buildModules},
        {"payment_methods", &SettingsScreen::buildPaymentMethods},
        {"devices_terminals", &SettingsScreen::buildDevicesTerminals},
        {"sync_backend", &SettingsScreen::buildSyncBackend},
        {"backup", &SettingsScreen::buildBackup},
        {"compliance", &SettingsScreen::buildCompliance},
        {"appearance_notifications", &SettingsScreen::buildAppearance},
        {"advanced", &SettingsScreen::buildAdvanced},
    };
    return kBuilders;
}

SettingsScreen::SettingsScreen(Dependencies deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("settingsScreen"));
    if (!deps_.initialCategory.isEmpty()) {
        // Opened on a category: on a phone its card starts open.
        selected_ = deps_.initialCategory;
        // Not every category has a phone section, so the title is optional. It goes in before any
        // page is built, because sectionCard reads expanded_ when it makes a card.
        if (const auto section = nav::phoneSectionTitle(selected_)) expanded_.insert(*section);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    page_ = new PageScaffold(QStringLiteral("Settings"), true, this);
    outer->addWidget(page_);
    if (deps_.close) connect(page_->appBar(), &AppBar::backRequested, this, [this] { deps_.close(); });
    page_->body()->setContentsMargins(0, 0, 0, 0);
    page_->body()->setSpacing(0);
    loading_ = new LoadingView(QStringLiteral("Loading..."), page_);
    page_->body()->addWidget(loading_, 1);
    if (deps_.printerStatus) connect(deps_.printerStatus, &PrinterStatus::changed, this, [this] { refreshHub(); });
    if (deps_.settings) {
        // The form keeps what the user sees once it has been filled.
        connect(deps_.settings, &SettingsViewModel::changed, this, [this] {
            // Only the first record fills the form. Without the loaded_ check, a later change of
            // the stored settings would overwrite edits not yet saved and build the frame a second
            // time.
            if (!loaded_ && deps_.settings->settings()) fillForm();
        });
        // The changed signal is connected above this point, so a load that finishes inside
        // loadSettings() is still noticed. A load already under way is not started again.
        if (deps_.settings->settings())
            fillForm();
        else if (!deps_.settings->isLoading())
            deps_.settings->loadSettings();
    }
}

SettingsScreen::~SettingsScreen() = default;

// A missing isAdmin counts as not an administrator and a missing role as an empty one. The
// callbacks are asked on each call, so a changed role counts the next time a category is shown.
nav::Viewer SettingsScreen::viewer() const {
    return nav::viewerFor(deps_.isAdmin && deps_.isAdmin(), deps_.role ? deps_.role() : QString());
}

// Needs a stored record, which both callers check for, and runs once. The order matters: the frame
// has to exist before updateLayout sizes it, and updateLayout sets phone_ and twoColumns_ before
// showCategory builds the first page with them.
void SettingsScreen::fillForm() {
    form_ = sf::SettingsForm::fromSettings(*deps_.settings->settings());
    loaded_ = true;
    loading_->hide();
    buildFrame();
    updateLayout();
    showCategory(selected_);
}

// ---- frame ------------------------------------------------------------------

void SettingsScreen::buildFrame() {
    body_ = new QWidget(page_);
    body_->setObjectName(QStringLiteral("settingsBody"));
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(18, 18, 18, 0);
    row->setSpacing(18);
    // Has to come before buildNavigation, which puts the search block into its own column.
    buildSearch();
    buildNavigation();
    row->addWidget(nav_);
    pages_stack_ = new QStackedWidget(body_);
    pages_stack_->setObjectName(QStringLiteral("settingsPages"));
    row->addWidget(pages_stack_, 1);
    page_->body()->addWidget(body_, 1);

    // This bar and the navigation panel each have a save button tied to save(); updateLayout shows
    // the bar on a phone and the panel otherwise.
    stickyBar_ = new QWidget(page_);
    stickyBar_->setObjectName(QStringLiteral("settingsStickyBar"));
    auto* bar = new QHBoxLayout(stickyBar_);
    bar->setContentsMargins(12, 8, 12, 12);
    stickySave_ = new AppButton(AppButton::Role::filled, QStringLiteral("settingsStickySaveButton"),
                                QStringLiteral("Save Settings"), "content-save", stickyBar_);
    stickySave_->setMinimumHeight(46);
    connect(stickySave_, &QPushButton::clicked, this, &SettingsScreen::save);
    bar->addWidget(stickySave_);
    page_->body()->addWidget(stickyBar_);
}

void SettingsScreen::buildSearch() {
    searchBlock_ = new QWidget(this);
    searchBlock_->setObjectName(QStringLiteral("settingsSearchBlock"));
    auto* column = new QVBoxLayout(searchBlock_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Search settings"), searchBlock_);
    setTextStyle(label, TextStyle::bodySmall, 600, TextTone::muted);
    search_ = new SearchField(QStringLiteral("printer, GCash, BIR, sync"), searchBlock_);
    search_->setObjectName(QStringLiteral("settingsSearchField"));
    search_->setAccessibleName(QStringLiteral("Search settings"));
    search_->setClearButton(QStringLiteral("Clear settings search"));
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Trimmed here, so a query of spaces counts as empty and shows neither results nor the
        // text for no match.
        query_ = text.trimmed();
        refreshSearch();
    });
    results_ = new QWidget(searchBlock_);
    results_->setObjectName(QStringLiteral("settingsSearchResults"));
    resultsList_ = new QVBoxLayout(results_);
    resultsList_->setContentsMargins(0, 0, 0, 0);
    resultsList_->setSpacing(4);
    results_->hide();
    column->addWidget(label);
    column->addWidget(search_);
    column->addWidget(results_);
}

void SettingsScreen::buildNavigation() {
    nav_ = new AppCard(nullptr, body_);
    nav_->setObjectName(QStringLiteral("settingsNavigation"));
    auto* card = static_cast<AppCard*>(nav_);
    card->contentLayout()->setContentsMargins(10, 14, 10, 12);
    card->contentLayout()->setSpacing(8);
    auto* inner = new QWidget();
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 2, 0);
    column->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Settings"), inner);
    setTextStyle(title, TextStyle::titleLarge, 800);
    auto* line =
        new QLabel(QStringLiteral("Search or jump to store, users, payments, printer, sync, and compliance."), inner);
    line->setWordWrap(true);
    setTextStyle(line, TextStyle::bodySmall, 400, TextTone::muted);
    column->addWidget(title);
    column->addWidget(line);
    // The title and the line above take places 0 and 1, so the search is at 2. placeSearch puts it
    // back at that index, which has to change if a widget is added above.
    column->addWidget(searchBlock_);
    navColumn_ = column;
    navList_ = new QVBoxLayout();
    navList_->setSpacing(2);
    // The buttons are made once, for the viewer at this moment; showCategory later only changes
    // their checked state and style. It finds them by key in navItems_.
    for (const nav::Category& c : nav::categories(viewer())) {
        auto* item = new QPushButton(inner);
        item->setObjectName(QStringLiteral("settingsNav") + settingsKeyName(c.key));
        item->setAccessibleName(c.title);
        item->setCheckable(true);
        item->setCursor(Qt::PointingHandCursor);
        item->setMinimumHeight(40);
        item->setProperty("settingsNavItem", true);
        // The selected item is the checked one: switching restyles nothing.
        setRowButton(item, RowButton::navItem);
        auto* r = new QHBoxLayout(item);
        r->setContentsMargins(6, 0, 4, 0);
        r->setSpacing(8);
        auto* glyph = new IconLabel(c.icon, 20, item);
        glyph->setObjectName(QStringLiteral("navGlyph"));
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* text = new ElidedLabel(c.title, 1, item);
        text->setObjectName(QStringLiteral("navText"));
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        r->addWidget(glyph);
        r->addWidget(text, 1);
        const QString key = c.key;
        connect(item, &QPushButton::clicked, this, [this, key] { selectCategory(key); });
        navItems_.insert(key, item);
        navList_->addWidget(item);
    }
    column->addLayout(navList_);
    column->addStretch(1);
    // A thin bar: on a tablet the panel is 224 wide and each title keeps its one line whole.
    QScrollArea* navScroll = scrollArea(inner, QStringLiteral("settingsNavScroll"), nav_);
    setThinScrollBars(navScroll);
    // Only the list scrolls: the divider and the save button are outside the scroll area and stay
    // in view.
    card->contentLayout()->addWidget(navScroll, 1);
    auto* divider = new QFrame(nav_);
    divider->setProperty("divider", true);
    card->contentLayout()->addWidget(divider);
    navSave_ = new AppButton(AppButton::Role::filled, QStringLiteral("settingsSaveButton"),
                             QStringLiteral("Save Settings"), "content-save", nav_);
    connect(navSave_, &QPushButton::clicked, this, &SettingsScreen::save);
    card->contentLayout()->addWidget(navSave_);
}

void SettingsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Before the form is filled there is no body or navigation to lay out; fillForm makes up for
    // it by calling updateLayout itself.
    if (loaded_) updateLayout();
}

void SettingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Back from the printer setup: the stored record changed there.
    if (loaded_) refreshFromStored();
}

void SettingsScreen::refreshFromStored() { refreshHub(); }

// The search sits in the navigation panel, or at the top of a phone's overview.
void SettingsScreen::placeSearch() {
    // Inserting the block also takes it out of its former layout and parent. On a phone without an
    // overview slot neither branch applies and the block stays where it is.
    if (phone_ && overviewSearchSlot_)
        overviewSearchSlot_->insertWidget(0, searchBlock_);
    else if (!phone_ && navColumn_)
        navColumn_->insertWidget(2, searchBlock_);
}

// Fits the frame to the current width. The margins follow on each call, while sections, search and
// column followers are touched only when the layout kind changes, so dragging the window edge does
// not reset them.
void SettingsScreen::updateLayout() {
    const int w = width();
    const bool phone = Responsive::isMobile(w);
    const nav::TwoPaneMetrics m = nav::twoPaneMetrics(w);
    // The width left for a page, used only to choose between one and two columns of fields. A
    // phone 400 wide gives 376, as the margins are 12 on each side. On a wide window the sum
    // starts from at most 1360, so widths of 1500 and 1800 both count from 1360.
    const int bodyWidth = phone ? w - 24 : std::min(w, 1360) - 2 * m.margin - m.navWidth - m.gap;
    const bool twoColumns = nav::twoColumnFields(bodyWidth, phone);
    // The property is unset on the first pass, which then counts as a change even if phone_
    // already has the right value; otherwise the first layout could skip the steps below.
    const bool phoneChanged = phone != phone_ || !body_->property("laidOut").toBool();
    // Set before placeSearch, which decides by this member.
    phone_ = phone;
    body_->setProperty("laidOut", true);
    if (auto* row = static_cast<QHBoxLayout*>(body_->layout())) {
        const int margin = phone ? 12 : m.margin;
        row->setContentsMargins(margin, phone ? 12 : margin, margin, 0);
        row->setSpacing(m.gap);
    }
    nav_->setFixedWidth(m.navWidth);
    nav_->setVisible(!phone);
    stickyBar_->setVisible(phone);
    if (phone) {
        page_->appBar()->setFixedHeight(52);
    } else {
        // A fixed height sets both the minimum and the maximum, so both have to be released when
        // leaving the phone layout.
        page_->appBar()->setMinimumHeight(0);
        page_->appBar()->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    if (phoneChanged) {
        placeSearch();
        for (const auto& s : sections_)
            if (s) {
                // The entries can be null, hence the check. The open state comes from expanded_,
                // by title, so it outlasts a switch between the layouts.
                s->setPhone(phone);
                s->setExpanded(expanded_.contains(s->title()));
            }
        for (const auto& w2 : phoneOnly_)
            if (w2) w2->setVisible(phone);
        for (const auto& w2 : wideOnly_)
            if (w2) w2->setVisible(!phone);
        searchBlock_->setVisible(!phone || selected_ == QLatin1String("overview"));
    }
    // Each follower rearranges its fields for one or two columns. They also run on a change
    // between phone and wide, even if the column count stays the same.
    if (twoColumns != twoColumns_ || phoneChanged) {
        twoColumns_ = twoColumns;
        for (const auto& follow : twoColumnFollowers_) follow(twoColumns);
    }
}

// ---- categories ---------------------------------------------------------------

AdvancedSettingsGate* SettingsScreen::advancedGate() const { return advancedGate_; }

// A category with a route of its own opens through deps_.openRoute and leaves selected_ as it was;
// the others are shown in this screen.
void SettingsScreen::selectCategory(const QString& key) {
    const QString route = nav::categoryRoute(key);
    if (!route.isEmpty()) {
        if (deps_.openRoute) deps_.openRoute(route);
        return;
    }
    showCategory(key);
}

void SettingsScreen::showCategory(const QString& key) {
    // The key shown can differ from the one asked for, because it is chosen among the categories
    // this viewer has. The code from here on has to use selected_, not key.
    selected_ = nav::shownCategory(key, nav::categories(viewer()));
    for (auto it = navItems_.begin(); it != navItems_.end(); ++it) {
        QPushButton* item = it.value();
        const bool on = it.key() == selected_;
        // A click has already checked the item: its restyle follows `navOn`.
        item->setChecked(on);
        // An unset navOn reads as false, so without `styled` the unselected items would be skipped
        // on the first pass and never get their muted look. After that, only items whose state has
        // changed are styled again.
        if (item->property("styled").toBool() && item->property("navOn").toBool() == on) continue;
        item->setProperty("styled", true);
        item->setProperty("navOn", on);
        if (auto* glyph = item->findChild<IconLabel*>(QStringLiteral("navGlyph")))
            glyph->setTone(on ? TextTone::primary : TextTone::muted);
        if (auto* text = item->findChild<ElidedLabel*>(QStringLiteral("navText")))
            setTextStyle(text, TextStyle::bodyMedium, on ? 700 : 500, on ? TextTone::primary : TextTone::onSurface);
    }
    // This may run the page's builder, so it comes before the steps that use the gate, the hub and
    // other parts that may not exist until then.
    QWidget* page = pageFor(selected_);
    // The gate is closed on each visit to a category behind it, so it does not stay open from an
    // earlier one.
    if (advancedGate_ && nav::behindAdvancedGate(selected_)) advancedGate_->setExpanded(false);
    pages_stack_->setCurrentWidget(page);
    if (phone_) searchBlock_->setVisible(selected_ == QLatin1String("overview"));
    // Edits in other categories change form_, from which the hub counts its facts, so the cards
    // are brought up to date on the way back.
    if (selected_ == QLatin1String("overview")) refreshHub();
    // The sections of other categories may have changed the working values
    // these parts show (the restaurant switch turns the kitchen display off).
    rebuildSystemParts();
}

// Scrolls the current page to a control and gives it the focus. An empty or unknown name, or a
// page that is not built yet, is ignored.
void SettingsScreen::revealControl(const QString& objectName) {
    if (objectName.isEmpty()) return;
    auto* scroll = qobject_cast<QScrollArea*>(pages_.value(selected_));
    if (!scroll || !scroll->widget()) return;
    // After the page has laid out (it may just have been built).
    QTimer::singleShot(0, this, [scroll = QPointer<QScrollArea>(scroll), objectName] {
        // The page may be gone by the time the timer fires, so the guarded pointer is checked
        // again.
        if (!scroll || !scroll->widget()) return;
        QWidget* control = scroll->widget()->findChild<QWidget*>(objectName);
        // isVisibleTo asks whether the control would show if the page did. One inside a hidden
        // part is left alone, as there is nothing to scroll to.
        if (!control || !control->isVisibleTo(scroll->widget())) return;
        scroll->ensureWidgetVisible(control, 24, 48);
        control->setFocus(Qt::OtherFocusReason);
    });
}

// Returns the page for a key and builds it on the first request. It is entered in pages_ only at
// the end, so a builder cannot find its own page there yet.
QWidget* SettingsScreen::pageFor(const QString& key) {
    if (QWidget* page = pages_.value(key)) return page;
    // The overview is the fallback for a key that the table does not have; the page is still
    // stored under the key asked for.
    Builder build = &SettingsScreen::buildOverview;
    for (const CategoryBuilder& b : builders())
        if (key == QLatin1String(b.key)) build = b.build;
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("settingsPage") + settingsKeyName(key));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 6, 18);
    column->setSpacing(12);
    if (key != QLatin1String("overview")) {
        auto* hubButton = new AppButton(AppButton::Role::text, QStringLiteral("settingsHubButton"),
                                        QStringLiteral("Settings Hub"), "arrow-left", content);
        hubButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        connect(hubButton, &QPushButton::clicked, this, [this] { showCategory(QStringLiteral("overview")); });
        column->addWidget(hubButton);
        // updateLayout goes through this list only when the layout kind changes, so the button's
        // first visibility has to be set here as well. The same holds for the header in wideOnly_.
        phoneOnly_ << hubButton;
        hubButton->setVisible(phone_);
    }
    if (const auto category = nav::findCategory(key, nav::categories(viewer()))) {
        // A phone shows "Settings Hub" (or the overview's own header) instead.
        QWidget* header = categoryHeader(*category, content);
        column->addWidget(header);
        wideOnly_ << header;
        header->setVisible(!phone_);
    }
    column->addWidget((this->*build)());
    column->addStretch(1);
    auto* scroll = scrollArea(content, QStringLiteral("settingsScroll") + settingsKeyName(key), pages_stack_);
    pages_stack_->addWidget(scroll);
    pages_.insert(key, scroll);
    // The new page may have been built after the last layout change, so the current state is
    // applied once here. The loops cover the sections and followers of the earlier pages too.
    for (const auto& s : sections_)
        if (s) {
            s->setPhone(phone_);
            s->setExpanded(expanded_.contains(s->title()));
        }
    for (const auto& follow : twoColumnFollowers_) follow(twoColumns_);
    return scroll;
}

QWidget* SettingsScreen::categoryHeader(const nav::Category& category, QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("settingsCategoryHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* tile = new IconTile(category.icon, 44, 12, 24, header);
    tile->setTone(StatusTone::primary, 0.12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new QLabel(category.title, header);
    title->setObjectName(QStringLiteral("settingsCategoryTitle"));
    setTextStyle(title, TextStyle::titleLarge, 800);
    auto* scope = new QLabel(nav::scopeLabel(nav::categoryScope(category.key)), header);
    scope->setObjectName(QStringLiteral("settingsCategoryScope"));
    setTextStyle(scope, TextStyle::bodySmall, 500, TextTone::muted);
    texts->addWidget(title);
    texts->addWidget(scope);
    row->addWidget(tile);
    row->addLayout(texts, 1);
    return header;
}

// Makes a section card and adds it to sections_, through which layout changes reach it. The open
// state is kept by title, so two cards with the same title would share it.
SettingsSectionCard* SettingsScreen::sectionCard(const char* icon, const QString& title, QWidget* content,
                                                 QWidget* trailing) {
    auto* card = new SettingsSectionCard(icon, title, content, trailing);
    // Spaces become underscores first: "Store Info" goes into settingsKeyName as "Store_Info".
    card->setObjectName(QStringLiteral("settingsSection") + settingsKeyName(QString(title).replace(' ', '_')));
    card->setPhone(phone_);
    card->setExpanded(expanded_.contains(title));
    // Connected after the first setExpanded, so only later toggles write to expanded_.
    connect(card, &SettingsSectionCard::toggled, this, [this](const QString& t, bool open) {
        if (open)
            expanded_.insert(t);
        else
            expanded_.remove(t);
    });
    sections_ << card;
    return card;
}

// Puts a title and an optional description above a control. The box is returned without a parent,
// so the caller has to place it; the control belongs to the box from then on.
QWidget* SettingsScreen::field(const QString& title, const QString& description, QWidget* control) {
    auto* box = new QWidget();
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto* t = new QLabel(title, box);
    setTextStyle(t, TextStyle::bodySmall, 600);
    v->addWidget(t);
    if (!description.isEmpty()) {
        auto* d = new QLabel(description, box);
        d->setWordWrap(true);
        setTextStyle(d, TextStyle::bodySmall, 400, TextTone::muted);
        v->addWidget(d);
    }
    control->setParent(box);
    v->addWidget(control);
    return box;
}

// ---- search and hub -----------------------------------------------------------

void SettingsScreen::setSearchQuery(const QString& query) { search_->setText(query); }

void SettingsScreen::refreshSearch() {
    // takeAt hands the item over, so it is deleted here, while its widget goes separately through
    // dropLater. That widget may be the row just clicked: chooseSearchResult clears the field,
    // textChanged leads back here, and the row's click is still being handled.
    while (QLayoutItem* item = resultsList_->takeAt(0)) {
        if (QWidget* w = item->widget()) dropLater(w);
        delete item;
    }
    results_->setVisible(!query_.isEmpty());
    if (!query_.isEmpty()) {
        const QList<nav::SearchEntry> found = nav::searchResults(query_);
        if (found.isEmpty()) {
            auto* none = new QLabel(nav::noResultText(query_), results_);
            none->setObjectName(QStringLiteral("settingsSearchNoResult"));
            none->setWordWrap(true);
            setTextStyle(none, TextStyle::bodySmall, 500, TextTone::muted);
            resultsList_->addWidget(none);
        }
        for (const nav::SearchEntry& e : found) {
            auto* row = new QPushButton(results_);
            setRowButton(row, RowButton::result);
            row->setObjectName(QStringLiteral("settingsSearchResult") + QString(e.title).remove(' '));
            row->setAccessibleName(e.title);
            row->setCursor(Qt::PointingHandCursor);
            row->setMinimumHeight(68);
            auto* r = new QHBoxLayout(row);
            r->setContentsMargins(10, 6, 8, 6);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(1);
            auto* title = new QLabel(e.title, row);
            setTextStyle(title, TextStyle::bodyMedium, 700);
            auto* line = new ElidedLabel(e.section + QStringLiteral(" - ") + e.description, 2, row);
            setTextStyle(line, TextStyle::bodySmall, 400, TextTone::muted);
            title->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(title);
            texts->addWidget(line);
            auto* chevron = new IconLabel("chevron-right", 18, row);
            chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
            r->addLayout(texts, 1);
            r->addWidget(chevron);
            // The handler keeps only the title, and chooseSearchResult looks the entry up again by
            // it. The first match wins, so titles in the index have to be unique.
            const QString chosen = e.title;
            connect(row, &QPushButton::clicked, this, [this, chosen] { chooseSearchResult(chosen); });
            resultsList_->addWidget(row);
        }
    }
    // The hub cards are filtered by the same query, so they follow each change of the text.
    if (hub_) refreshHub();
}

void SettingsScreen::chooseSearchResult(const QString& title) {
    for (const nav::SearchEntry& e : nav::searchIndex()) {
        if (e.title != title) continue;
        const QString route = nav::entryRoute(e);
        if (!route.isEmpty()) {
            // The query stays for the way back.
            if (deps_.openRoute) deps_.openRoute(route);
            return;
        }
        // Entered before showCategory, because a page built there opens its sections from this
        // set.
        if (const auto section = nav::phoneSectionTitle(e.category)) expanded_.insert(*section);
        // Clearing the field also empties query_ through textChanged, so the results close and the
        // hub shows its cards unfiltered again.
        search_->clear();
        showCategory(e.category);
        // showCategory may have settled on another category for this viewer; the control would
        // then not be on the page shown.
        if (selected_ == e.category) revealControl(e.focus);
        return;
    }
}

// Brings the overview's cards, filter and status chips in line with form_, the query and the
// callbacks. It does nothing while there is no hub, so callers need not check which category is
// shown.
void SettingsScreen::refreshHub() {
    if (!hub_) return;
    nav::HubFacts facts;
    // lastOk() can be unset; that counts as not connected, as does a missing printer service.
    facts.printerConnected = deps_.printerStatus && deps_.printerStatus->lastOk() && *deps_.printerStatus->lastOk();
    // A bool adds 0 or 1: three methods with two enabled give 2. The count comes from the working
    // copy, so it includes changes not yet saved.
    for (const PaymentMethodConfig& m : form_.paymentMethodConfigs) facts.enabledPaymentMethods += m.enabled;
    if (deps_.modules) {
        const ModuleMap modules = deps_.modules();
        for (bool on : modules) facts.enabledModules += on;
    }
    facts.laundryOn = form_.enableLaundryShop;
    QSet<const SettingsHubCard*> keep;
    const QList<nav::HubCard> shown = nav::hubCardsFor(nav::hubCards(viewer().adminView), query_);
    for (SettingsHubCard* card : hub_->cards()) {
        // Cards hidden by the filter get their status too, so it is right when a changed query
        // brings them back.
        card->setStatus(nav::hubStatus(card->card().title, facts));
        for (const nav::HubCard& c : shown)
            if (c.title == card->card().title) keep.insert(card);
    }
    QStringList shownTitles;
    for (const nav::HubCard& c : shown) shownTitles << c.title;
    // The filter runs only when the list of titles differs from the last one, so a mere change of
    // status does not rearrange the cards.
    if (shownTitles != hubShown_) {
        hubShown_ = shownTitles;
        hub_->filter([&](const SettingsHubCard* c) { return keep.contains(c); });
    }
    hubEmpty_->setText(nav::noResultText(query_));
    hubEmpty_->setVisible(shown.isEmpty());
    hub_->setVisible(!shown.isEmpty());
    const bool online = deps_.online && deps_.online();
    // One digit for each chip: online, light mode and a connected printer give "101". Comparing
    // this short text shows whether any chip has to change.
    const QString chipState = QStringLiteral("%1%2%3").arg(online).arg(form_.darkMode).arg(facts.printerConnected);
    if (overviewChips_ && chipState != chipState_) {
        // Made again only when one of them changed.
        chipState_ = chipState;
        while (QLayoutItem* item = overviewChips_->takeAt(0)) {
            if (QWidget* w = item->widget()) dropLater(w);
            delete item;
        }
        overviewChips_->addWidget(
            settingsStatusChip(QStringLiteral("settingsOnlineChip"), online ? "cloud-check" : "cloud-outline-off",
                               online ? QStringLiteral("Online") : QStringLiteral("Offline"),
                               online ? StatusTone::success : StatusTone::error, overviewHeader_));
        overviewChips_->addWidget(
            settingsStatusChip(QStringLiteral("settingsThemeChip"), form_.darkMode ? "weather-night" : "weather-sunny",
                               form_.darkMode ? QStringLiteral("Dark Mode") : QStringLiteral("Light Mode"),
                               StatusTone::primary, overviewHeader_));
        overviewChips_->addWidget(settingsStatusChip(
            QStringLiteral("settingsPrinterChip"), "printer",
            facts.printerConnected ? QStringLiteral("Printer Connected") : QStringLiteral("Printer Idle"),
            facts.printerConnected ? StatusTone::success : StatusTone::caution, overviewHeader_));
        overviewChips_->addStretch(1);
    }
}

// ---- save -----------------------------------------------------------------

QSet<sf::Field> SettingsScreen::fieldsOnScreen() const {
    // Only fields of the visible category are checked, so a save is not stopped by an error the
    // user cannot see. A field also needs its switches on: the sync interval counts only with both
    // backend sync and automatic sync enabled, and the port only with the kitchen display on and
    // in local_network mode.
    QSet<sf::Field> out;
    if (selected_ == QLatin1String("store")) out.insert(sf::Field::storeName);
    if (selected_ == QLatin1String("compliance") && vatRate_ && invoiceBlocks().taxControls)
        out.insert(sf::Field::vatRate);
    if ((selected_ == QLatin1String("sync_backend") || selected_ == QLatin1String("advanced")) &&
        form_.enableBackendSync && form_.autoSyncSalesToBackend)
        out.insert(sf::Field::syncInterval);
    if (selected_ == QLatin1String("appearance_notifications") && form_.enableKitchenDisplay) {
        out.insert(sf::Field::kdsReadySeconds);
        if (form_.kdsConnectionMode == QLatin1String("local_network")) out.insert(sf::Field::kdsPort);
    }
    return out;
}

// Turns the saving state on and off in the buttons. Each call with true needs one with false on
// every way out, since saving_ makes save() return at once.
void SettingsScreen::setSaving(bool saving) {
    saving_ = saving;
    // A disabled button hands the focus on to the next field (the search at the
    // top of the list, scrolled into view): the screen holds it meanwhile.
    if (saving) {
        QWidget* focused = focusWidget();
        // The focus is moved only if it is on a save button; in any other field it stays where the
        // user has it.
        if (focused && (focused == navSave_ || focused == stickySave_ || focused == actionSave_)) {
            saveFocus_ = focused;
            setFocus(Qt::OtherFocusReason);
        }
    }
    for (AppButton* b : {navSave_, stickySave_}) {
        if (!b) continue;
        b->setEnabled(!saving);
        b->setGlyph(saving ? "timer-sand" : "content-save");
    }
    if (navSave_) navSave_->setLabel(saving ? QStringLiteral("Saving...") : QStringLiteral("Save Settings"));
    if (actionSave_) {
        actionSave_->setEnabled(!saving);
        actionSave_->setGlyph(saving ? "timer-sand" : "content-save");
        actionSave_->setLabel(saving ? QStringLiteral("Saving...") : QStringLiteral("Save Settings"));
    }
    if (stickySave_)
        stickySave_->setLabel(saving ? QStringLiteral("Saving Settings...") : QStringLiteral("Save Settings"));
    // This comes after the buttons are enabled again, as a disabled one cannot take the focus. It
    // is given back only if the screen still holds it: a user who went to another field meanwhile
    // stays there.
    if (!saving && saveFocus_) {
        if (hasFocus()) saveFocus_->setFocus(Qt::OtherFocusReason);
        saveFocus_ = nullptr;
    }
}

// Checks the right, then the fields, and only then enters the saving state, so the early returns
// have nothing to undo. A click during a save or before a record is loaded is ignored.
void SettingsScreen::save() {
    if (saving_ || !deps_.settings || !deps_.settings->settings()) return;
    // A missing callback counts as no right.
    if (!sf::maySave(deps_.isAdmin && deps_.isAdmin(),
                     deps_.can && deps_.can(QStringLiteral("admin.manage_settings")))) {
        AppMessenger::showMessage(sf::kNoRight, true);
        return;
    }
    const auto errors = sf::validate(form_, fieldsOnScreen());
    // Old messages are cleared first, so a field corrected since the last try does not keep its
    // error; the loop below then marks only those that fail now.
    if (storeName_) storeName_->clearError();
    if (vatRate_) vatRate_->clearError();
    if (!errors.isEmpty()) {
        for (const auto& [fieldId, message] : errors) {
            if (fieldId == sf::Field::storeName && storeName_) storeName_->validate();
            if (fieldId == sf::Field::vatRate && vatRate_) vatRate_->validate();
            // The store name and VAT fields have members and are handled above, so they give
            // nullptr here. The other three are found by object name on the page.
            const char* name = fieldId == sf::Field::syncInterval      ? "settingsSyncIntervalField"
                               : fieldId == sf::Field::kdsReadySeconds ? "settingsReadySecondsField"
                               : fieldId == sf::Field::kdsPort         ? "settingsKdsPortField"
                                                                       : nullptr;
            if (!name) continue;
            // The field of the category on screen shows the message.
            if (QWidget* page = pages_.value(selected_))
                for (AppTextField* f : page->findChildren<AppTextField*>(QString::fromLatin1(name))) f->validate();
        }
        AppMessenger::showMessage(sf::kIncomplete, true);
        return;
    }
    setSaving(true);
    AppMessenger::showMessage(sf::kSaving);
    // Code run by the save may destroy the screen. Both outcomes therefore check this pointer
    // before touching a member.
    QPointer<SettingsScreen> alive(this);
    try {
        // The record stored now: what the printer setup saved meanwhile stays.
        const StoreSettings stored = *deps_.settings->settings();
        const QString role = deps_.role ? deps_.role() : QString();
        deps_.settings->save(sf::commonSaveRecord(stored, form_, sf::inferredDeviceRole(role, stored.syncDeviceRole)));
        if (!alive) return;
        setSaving(false);
        AppMessenger::showMessage(sf::kSaved);
        refreshHub();
    } catch (const std::exception& e) {
        if (!alive) return;
        // The buttons are released on failure too, and form_ is untouched, so the user can try
        // again with the same edits.
        setSaving(false);
        AppMessenger::showMessage(sf::kSaveFailed + errorText(e), true);
    }
}

}  // namespace qpos
