/*
 * Shows the electronics page: a summary strip, a search field and one page per tab, with a loading
 * or an error page in their place until records are ready. The view model's changed signal leads
 * to render(), which picks the page, builds tiles once per loaded snapshot and hands the lists the
 * rows that match the search. Tab pages are built on first use, so showTiles() keeps the tiles and
 * ensurePage() delivers them to a list made later. A row number coming back from a list is looked
 * up in the record lists that render() stored, which therefore must keep the order of the tiles.
 */
#include "presentation/screens/electronics/electronics_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "presentation/screens/electronics/electronics_bundles.h"
#include "presentation/screens/electronics/electronics_dialogs.h"
#include "presentation/screens/electronics/electronics_record_list.h"
#include "utils/app_theme.h"
#include "viewmodels/electronics_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/icons.h"
#include "widgets/search_field.h"
#include "widgets/state_views.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

#include <iterator>

namespace qpos {

namespace er = electronics_rules;

namespace {

// The overload of tileOf is chosen by the record type, and the tiles keep the order of the
// records, so a row number is valid for both.
template <typename Record>
QList<er::Tile> tilesOf(const QList<Record>& records) {
    QList<er::Tile> out;
    out.reserve(records.size());
    for (const Record& r : records) out << er::tileOf(r);
    return out;
}

// The tone of each summary tile, in the strip's order.
StatusTone summaryTone(int index) {
    // The index wraps around after six tones, so index 6 gets primary again.
    constexpr StatusTone tones[] = {StatusTone::primary, StatusTone::success, StatusTone::warning,
                                    StatusTone::caution, StatusTone::error,   StatusTone::info};
    return tones[index % 6];
}

constexpr qreal kSummaryIconWash = 0.16;

}  // namespace

// Builds the widgets first and connects the view model last, because render() uses the body pages,
// the summary labels and the tab holders. The view model may be null; the page then stays on the
// loading view and the buttons that need it do nothing.
ElectronicsScreen::ElectronicsScreen(Dependencies deps, QWidget* parent)
    : PageScaffold(QStringLiteral("Electronics"), true, parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("electronicsScreen"));
    sync_ =
        new AppButton(AppButton::Role::icon, QStringLiteral("electronicsSync"), QStringLiteral("Sync"), "sync", this);
    auto* products = new AppButton(AppButton::Role::icon, QStringLiteral("electronicsProducts"),
                                   QStringLiteral("Products"), "package-variant", this);
    appBar()->actions()->addWidget(sync_);
    appBar()->actions()->addWidget(products);
    connect(sync_, &QPushButton::clicked, this, [this] {
        if (deps_.electronics) deps_.electronics->refresh();
    });
    connect(products, &QPushButton::clicked, this, [this] {
        if (deps_.openRoute) deps_.openRoute(QStringLiteral("/products"));
    });

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("electronicsTabs"));
    tabs_->setUsesScrollButtons(true);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    for (Tab tab : er::kTabs) tabs_->addTab(er::tabTexts(tab).tabLabel);
    body()->addWidget(tabs_);

    body_ = new QStackedWidget(this);
    body_->setObjectName(QStringLiteral("electronicsBody"));
    // The order of adding fixes the numbers render() uses: 0 for loading, 1 for the failed load, 2
    // for the content.
    body_->addWidget(new LoadingView(QStringLiteral("Loading electronics records..."), body_));

    // The failed load: the error card with "Retry".
    auto* errorPage = new QWidget(body_);
    auto* ev = new QVBoxLayout(errorPage);
    ev->setContentsMargins(16, 24, 16, 16);
    retry_ =
        new AppButton(AppButton::Role::filled, QStringLiteral("electronicsRetry"), QStringLiteral("Retry"), "refresh");
    auto* empty =
        new EmptyState(QStringLiteral("Unable to load electronics records"), QString(), "alert-circle-outline", retry_);
    empty->setObjectName(QStringLiteral("electronicsLoadError"));
    // Kept so that render() can fill in the view model's error text, which is not known yet.
    errorMessage_ = empty->messageLabel();
    auto* errorCard = new AppCard(empty, errorPage);
    errorCard->setMaximumWidth(560);
    ev->addWidget(errorCard, 0, Qt::AlignHCenter);
    ev->addStretch(1);
    body_->addWidget(errorPage);
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (deps_.electronics) deps_.electronics->refresh();
    });

    // The lists: the summary strip, the search and the six tab pages.
    auto* content = new QWidget(body_);
    auto* cv = new QVBoxLayout(content);
    cv->setContentsMargins(0, 8, 0, 0);
    cv->setSpacing(8);
    cv->addWidget(buildSummary());
    cv->addWidget(buildSearch());
    pages_ = new ElectronicsPageStack(content);
    pages_->setObjectName(QStringLiteral("electronicsPages"));
    // One holder per tab; a tab's list is made when the tab is first shown.
    for (int i = 0; i < int(std::size(er::kTabs)); ++i) {
        // A holder's position equals its tab's position in kTabs, while ensurePage() and
        // selectTab() use int(tab) as the index. The enum values therefore have to match the order
        // of kTabs.
        auto* holder = new QWidget(pages_);
        auto* hv = new QVBoxLayout(holder);
        hv->setContentsMargins(Spacing::lg, 0, Spacing::lg, 0);
        pages_->addWidget(holder);
        holders_ << holder;
    }
    // The tab bar selected its first tab while the tabs were added, before currentChanged was
    // connected below, so the first page has to be made by hand.
    ensurePage(er::kTabs[0]);
    cv->addWidget(pages_, 1);
    body_->addWidget(content);
    body()->addWidget(body_, 1);
    connect(tabs_, &QTabBar::currentChanged, pages_, [this](int index) {
        if (index < 0 || index >= int(holders_.size())) return;
        // The page is made before the stack switches to it, so the holder is not shown empty. With
        // pages_ as the context object, the connection ends when the stack is destroyed.
        ensurePage(er::kTabs[index]);
        pages_->setCurrentIndex(index);
    });

    if (deps_.electronics) {
        // Connected before the refresh, so that a change signalled during the refresh is not
        // missed. The render() below covers the case where no signal came or there is no view
        // model.
        connect(deps_.electronics, &ElectronicsViewModel::changed, this, &ElectronicsScreen::render);
        deps_.electronics->refresh();
    }
    render();
}

// Builds the cards from an empty summary and keeps their value labels by key; render() later
// replaces just the texts. A tile whose key has no card here would be left out without notice.
QWidget* ElectronicsScreen::buildSummary() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("electronicsSummary"));
    scroll->setFixedHeight(104);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the strip grow with the scroll area, where the stretch at its end keeps the cards
    // packed to the left. When the fixed 168 wide cards no longer fit, the strip scrolls sideways.
    scroll->setWidgetResizable(true);
    auto* strip = new QWidget(scroll);
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(16, 4, 16, 8);
    h->setSpacing(10);
    int i = 0;
    for (const er::SummaryTile& tile : er::summaryTiles({})) {
        auto* card = new QWidget(strip);
        auto* cv = new QHBoxLayout(card);
        cv->setContentsMargins(12, 10, 12, 10);
        cv->setSpacing(10);
        auto* icon = new IconTile(tile.icon, 38, 12, 20, card);
        icon->setTone(summaryTone(i++), kSummaryIconWash);
        cv->addWidget(icon);
        auto* text = new QVBoxLayout;
        text->setSpacing(0);
        auto* value = new QLabel(tile.value, card);
        value->setObjectName(QStringLiteral("summary_") + tile.key);
        setTextStyle(value, TextStyle::titleLarge, 900);
        auto* label = new QLabel(tile.label, card);
        setTextStyle(label, TextStyle::bodySmall, 600, TextTone::muted);
        text->addWidget(value);
        text->addWidget(label);
        cv->addLayout(text, 1);
        auto* frame = new AppCard(card, strip);
        // The card widget has its own margins of 12 and 10, so those of the frame around it are
        // removed to avoid doubling them.
        frame->contentLayout()->setContentsMargins(0, 0, 0, 0);
        frame->setFixedWidth(168);
        summaryValues_.insert(tile.key, value);
        h->addWidget(frame);
    }
    h->addStretch(1);
    scroll->setWidget(strip);
    return scroll;
}

QWidget* ElectronicsScreen::buildSearch() {
    auto* row = new QWidget(this);
    auto* outer = new QHBoxLayout(row);
    outer->setContentsMargins(16, 0, 16, 4);
    outer->addStretch(0);
    searchFrame_ = new QWidget(row);
    auto* h = new QHBoxLayout(searchFrame_);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    search_ = new SearchField(QStringLiteral("Search product, customer, serial, IMEI, job, or claim"), searchFrame_);
    search_->setObjectName(QStringLiteral("electronicsSearch"));
    clear_ = new AppButton(AppButton::Role::icon, QStringLiteral("electronicsSearchClear"), QStringLiteral("Clear"),
                           "close", searchFrame_);
    clear_->setVisible(false);
    h->addWidget(search_, 1);
    h->addWidget(clear_);
    outer->addWidget(searchFrame_, 1);
    outer->addStretch(0);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (deps_.electronics) deps_.electronics->setQuery(text);
        // Goes by the normalized query, so text that normalizes to nothing does not bring up the
        // button.
        clear_->setVisible(!er::normalizedQuery(text).isEmpty());
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
        // Clearing emits textChanged, which resets the query and hides this button through the
        // handler above. The focus then goes back to the field, ready for the next search.
        search_->clear();
        search_->setFocus(Qt::OtherFocusReason);
    });
    return row;
}

void ElectronicsScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    // The same width rule as in the record lists, taken from the window, so the search field is
    // limited in step with the lists below it.
    searchFrame_->setMaximumWidth(er::contentWidth(window() ? window()->width() : width()));
}

// Brings the page in line with the view model and can be called at any time. The work is split by
// cost: tiles are built when the snapshot revision changes, while a search just selects among
// them.
void ElectronicsScreen::render() {
    ElectronicsViewModel* vm = deps_.electronics;
    if (!vm) {
        body_->setCurrentIndex(0);
        return;
    }
    switch (vm->state()) {
    case ElectronicsViewModel::State::loading: body_->setCurrentIndex(0); return;
    case ElectronicsViewModel::State::failed:
        // The label was made with an empty message, so it is given the text and shown explicitly
        // before its page appears.
        errorMessage_->setText(vm->loadError());
        errorMessage_->setVisible(true);
        body_->setCurrentIndex(1);
        return;
    case ElectronicsViewModel::State::ready: break;
    }
    if (vm->snapshotRevision() != shownRevision_) {
        // A new load: the summary and every record's tile, made once for
        // the searches that follow.
        shownRevision_ = vm->snapshotRevision();
        for (const er::SummaryTile& tile : er::summaryTiles(vm->summary()))
            if (QLabel* label = summaryValues_.value(tile.key)) label->setText(tile.value);
        const ElectronicsSnapshot& s = vm->snapshot();
        // The order serials, claims, repairs, trade-ins is shared with `kept` and shownRows_
        // below; the loop uses one index for the three of them.
        allTiles_ = {tilesOf(s.serialItems), tilesOf(s.warrantyClaims), tilesOf(s.repairJobs), tilesOf(s.tradeIns)};
        // After a new load the same row numbers can stand for other records, so the remembered
        // rows are dropped. Otherwise a list whose matching rows are unchanged would be skipped
        // below and keep its old tiles.
        shownRows_.clear();
        templates_ = vm->printTemplates();
        // The templates are not part of the search matches, so they are shown in full and change
        // just with the snapshot.
        showTiles(Tab::forms, tilesOf(templates_));
    }
    // edit() and print() look up a list's row in these four lists. They have to hold the same
    // records in the same order as the matches below, or a click would open the wrong record.
    serials_ = vm->serialItems();
    claims_ = vm->warrantyClaims();
    repairs_ = vm->repairJobs();
    tradeIns_ = vm->tradeIns();
    const ElectronicsViewModel::Matches& m = vm->matches();
    const std::pair<Tab, const QList<int>*> kept[] = {
        {Tab::serials, &m.serials}, {Tab::warranty, &m.claims}, {Tab::repairs, &m.repairs}, {Tab::tradeIns, &m.tradeIns}};
    for (int i = 0; i < 4; ++i) {
        const auto& [tab, rows] = kept[i];
        // A keystroke that keeps a list's rows leaves that list alone.
        if (shownRows_.size() > i && shownRows_.at(i) == *rows) continue;
        QList<er::Tile> tiles;
        tiles.reserve(rows->size());
        // The matches are row numbers in the full snapshot: rows {0, 3} show tiles 0 and 3, and
        // the list's row 1 then stands for record 3.
        for (int row : *rows) tiles << allTiles_.at(i).at(row);
        showTiles(tab, std::move(tiles));
    }
    shownRows_ = {m.serials, m.claims, m.repairs, m.tradeIns};
    body_->setCurrentIndex(2);
}

// Stores the tiles even when the tab has no list yet; ensurePage() hands them over once it makes
// one. The stored copy is taken first because the list gets the moved original.
void ElectronicsScreen::showTiles(Tab tab, QList<er::Tile> tiles) {
    tiles_.insert(int(tab), tiles);
    if (ElectronicsRecordList* list = lists_.value(int(tab))) list->setTiles(std::move(tiles));
}

// Makes the tab's page at its first use and does nothing on later calls, so callers may ask
// freely. It does not change which tab is shown.
void ElectronicsScreen::ensurePage(Tab tab) {
    QWidget* holder = holders_.value(int(tab));
    if (!holder || madePages_.contains(int(tab))) return;
    madePages_.insert(int(tab));
    QWidget* page = nullptr;
    if (tab == Tab::bundles) {
        bundles_ = new ElectronicsBundleTab({deps_.products, deps_.can}, holder);
        page = bundles_;
    } else {
        auto* list = new ElectronicsRecordList(er::tabTexts(tab), holder);
        lists_.insert(int(tab), list);
        connect(list, &ElectronicsRecordList::actionRequested, this, [this, tab] { add(tab); });
        connect(list->view(), &ElectronicsTileView::editRequested, this, [this, tab](int row) { edit(tab, row); });
        connect(list->view(), &ElectronicsTileView::printRequested, this, [this, tab](int row) { print(tab, row); });
        // render() skips lists whose rows have not changed, so without this a list made late would
        // stay on its empty state until the next change.
        if (auto it = tiles_.constFind(int(tab)); it != tiles_.constEnd()) list->setTiles(*it);
        page = list;
    }
    holder->layout()->addWidget(page);
}

ElectronicsBundleTab* ElectronicsScreen::bundleTab() const {
    // The page is built on demand even from a const getter, hence the cast; after this call
    // bundles_ is set.
    const_cast<ElectronicsScreen*>(this)->ensurePage(Tab::bundles);
    return bundles_;
}

void ElectronicsScreen::selectTab(Tab tab) { tabs_->setCurrentIndex(int(tab)); }

// QTabBar answers -1 when no tab is current; that falls back to the first tab.
ElectronicsScreen::Tab ElectronicsScreen::currentTab() const { return er::kTabs[std::max(0, tabs_->currentIndex())]; }

ElectronicsRecordList* ElectronicsScreen::recordList(Tab tab) const {
    const_cast<ElectronicsScreen*>(this)->ensurePage(tab);
    // The bundle tab owns its list, so that one is not found in lists_.
    return tab == Tab::bundles ? bundles_->list() : lists_.value(int(tab));
}

QString ElectronicsScreen::summaryValue(const QString& key) const {
    const QLabel* label = summaryValues_.value(key);
    return label ? label->text() : QString();
}

int ElectronicsScreen::bodyIndex() const { return body_->currentIndex(); }

// Opens the dialog for a new record, or answers null when nothing was opened. The save actions
// hold the bare view model pointer, so the view model must outlive the open dialog.
ModalPanel* ElectronicsScreen::add(Tab tab) {
    ElectronicsViewModel* vm = deps_.electronics;
    if (!vm) return nullptr;
    if (const QString refusal = vm->accessRefusal(); !refusal.isEmpty()) {
        showElectronicsFormError(refusal);
        return nullptr;
    }
    switch (tab) {
    case Tab::serials:
        return openSerialDialog(this, std::nullopt, [vm](const auto& r) { return vm->saveSerialItem(r); });
    case Tab::warranty:
        return openWarrantyDialog(this, std::nullopt, [vm](const auto& r) { return vm->saveWarrantyClaim(r); });
    case Tab::repairs:
        return openRepairDialog(this, std::nullopt, [vm](const auto& r) { return vm->saveRepairJob(r); });
    case Tab::tradeIns:
        return openTradeInDialog(this, std::nullopt, [vm](const auto& r) { return vm->saveTradeIn(r); });
    case Tab::bundles: return bundleTab()->createBundle();
    case Tab::forms: {
        // The forms tab creates nothing new: its action opens the first template for editing, or
        // tells that the templates are still loading when there is none.
        const auto first = vm->firstTemplate();
        if (!first) {
            showElectronicsFormError(ElectronicsViewModel::kTemplatesLoading);
            return nullptr;
        }
        return openPrintTemplateDialog(this, *first, [vm](const auto& r) { return vm->savePrintTemplate(r); });
    }
    }
    return nullptr;
}

ModalPanel* ElectronicsScreen::edit(Tab tab, int row) {
    ElectronicsViewModel* vm = deps_.electronics;
    if (!vm || row < 0) return nullptr;
    if (tab == Tab::bundles) return bundleTab()->editBundle(row);
    if (const QString refusal = vm->accessRefusal(); !refusal.isEmpty()) {
        showElectronicsFormError(refusal);
        return nullptr;
    }
    switch (tab) {
    case Tab::serials:
        // A row past the end, such as one from before the list shrank, opens nothing; the other
        // tabs check the same way.
        if (row >= serials_.size()) return nullptr;
        return openSerialDialog(this, serials_.at(row), [vm](const auto& r) { return vm->saveSerialItem(r); });
    case Tab::warranty:
        if (row >= claims_.size()) return nullptr;
        return openWarrantyDialog(this, claims_.at(row), [vm](const auto& r) { return vm->saveWarrantyClaim(r); });
    case Tab::repairs:
        if (row >= repairs_.size()) return nullptr;
        return openRepairDialog(this, repairs_.at(row), [vm](const auto& r) { return vm->saveRepairJob(r); });
    case Tab::tradeIns:
        if (row >= tradeIns_.size()) return nullptr;
        return openTradeInDialog(this, tradeIns_.at(row), [vm](const auto& r) { return vm->saveTradeIn(r); });
    case Tab::forms:
        if (row >= templates_.size()) return nullptr;
        return openPrintTemplateDialog(this, templates_.at(row),
                                       [vm](const auto& r) { return vm->savePrintTemplate(r); });
    case Tab::bundles: break;
    }
    return nullptr;
}

// Prints from the serials, warranty and repairs tabs; for other tabs or a row past the end the
// message stays empty and nothing happens. A message that is not empty is shown in the message
// bar.
void ElectronicsScreen::print(Tab tab, int row) {
    ElectronicsViewModel* vm = deps_.electronics;
    if (!vm || row < 0) return;
    QString message;
    if (tab == Tab::serials && row < serials_.size()) message = vm->printWarrantyCertificate(serials_.at(row));
    if (tab == Tab::warranty && row < claims_.size()) message = vm->printWarrantyClaim(claims_.at(row));
    if (tab == Tab::repairs && row < repairs_.size()) message = vm->printRepairJob(repairs_.at(row));
    if (!message.isEmpty()) showElectronicsFormError(message);
}

}  // namespace qpos
