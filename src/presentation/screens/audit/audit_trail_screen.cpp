/*
 * Queries audit entries by filter and shows them, with panels for details, advanced filters and
 * exports. The filter controls feed state_, and load() turns it into a query, run on a worker when
 * searchOn is given and in place otherwise. The answer goes into one model shared by a table and a
 * card list; follow() then picks the view from loading_, error_ and the row count. place() sets
 * widths and margins, and a resize runs place() and then follow(). For a role that may not open
 * the trail the constructor stops at a notice, and the methods guarded by content_ do nothing.
 */
#include "presentation/screens/audit/audit_trail_screen.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <optional>

#include "presentation/screens/compliance/app_bar_icon_button.h"
#include "local_db/worker_connection.h"
#include "services/audit_export_service.h"
#include "utils/app_error.h"
#include "utils/app_theme.h"
#include "utils/responsive.h"
#include "utils/shown_text.h"
#include "viewmodels/audit_entry_presentation.h"
#include "widgets/app_messenger.h"
#include "widgets/surface.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/page_scaffold.h"
#include "widgets/search_field.h"
#include "widgets/state_views.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace ap = audit_presentation;
namespace rules = audit_trail_rules;

namespace {

// Reads the theme's tokens on each call, so a repaint after a theme change picks up the new
// colours. Warning shares the pending colour with the fallback after the switch, and with no
// default label the compiler can point out a tone added later.
QColor toneColor(ap::BadgeTone tone) {
    switch (tone) {
    case ap::BadgeTone::success: return currentTokens().ready;
    case ap::BadgeTone::error: return currentTokens().error;
    case ap::BadgeTone::warning: break;
    }
    return currentTokens().pending;
}

// A values section of the details: bold label column 180 wide beside the value.
QWidget* payloadSection(const QString& title, const QString& payload, bool narrow, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(themedLabel(title, TextStyle::titleSmall, 700, false, w));
    auto* box = new QFrame(w);
    box->setObjectName(QStringLiteral("auditPayloadBox"));
    setSurface(box, Surface::outlined);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(10);
    const auto rows = ap::payloadRows(payload);
    if (rows.empty())
        grid->addWidget(themedLabel(QStringLiteral("No recorded values."), TextStyle::bodyMedium, 400, true, box), 0,
                        0);
    // The row counter runs by hand because the rows are walked by range; label and value of one
    // pair must land in the same grid row. An empty payload skips the loop and leaves just the
    // message in row 0.
    int r = 0;
    for (const auto& [label, value] : rows) {
        auto* l = themedLabel(label, TextStyle::bodySmall, 700, false, box);
        // On a narrow window the label column shrinks from 180 to 110 to leave the value more
        // room. The width is fixed on each label, so the values line up across rows and across
        // both sections of the details.
        l->setFixedWidth(narrow ? 110 : 180);
        auto* val = themedLabel(value, TextStyle::bodyMedium, 400, false, box);
        val->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(l, r, 0, Qt::AlignTop);
        grid->addWidget(val, r, 1);
        ++r;
    }
    // Width left over goes to the value column; the labels keep their fixed width.
    grid->setColumnStretch(1, 1);
    v->addWidget(box);
    return w;
}

// The panel is parented to the host's top-level window, not to the host, so it is centred over the
// whole window. It is already open when this returns, and callers connect their buttons to the
// returned panel afterwards.
ModalPanel* openPanel(QWidget* host, QWidget* content, const QString& name, int width) {
    auto* panel = new ModalPanel(host->window(), content, ModalPanel::Placement::centredDialog);
    panel->setObjectName(name);
    panel->setMaxContentWidth(width);
    panel->open();
    return panel;
}

// A card of the narrow list: shield or history icon, the action label on one
// line, "user - module" and the stored time under it, a chevron.
class AuditCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The height is the same for each row, whatever its text; paint() divides it between one title
    // line and a two-line subtitle.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), 72};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ColorTokens& t = currentTokens();
        // The view hands the same painter to one row after another, so the pen, brush, font and
        // render hint changed below have to be put back by restore().
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Of the row's 72 pixels the card keeps 66, which leaves a gap of 6 between neighbouring
        // cards.
        const QRect r = option.rect.adjusted(2, 3, -2, -3);
        p->setPen(QPen(t.outlineVariant, 1));
        p->setBrush(t.card);
        p->drawRoundedRect(r, 10, 10);
        const bool security = index.data(AuditEntriesModel::SecurityRole).toBool();
        p->setFont(iconFont(22));
        p->setPen(security ? t.error : t.primary);
        p->drawText(QRect(r.left() + 10, r.top(), 30, r.height()), Qt::AlignCenter,
                    iconText(security ? "shield-outline" : "history"));
        p->drawText(QRect(r.right() - 30, r.top(), 24, r.height()), Qt::AlignCenter, iconText("chevron-right"));
        // The text starts 50 in, clear of the icon that ends at 40, and stops short of the
        // chevron. For a card 356 wide the text runs from 50 to 316 and the chevron begins at 325.
        const QRect text(r.left() + 50, r.top() + 8, r.width() - 90, r.height() - 16);
        QFont title = option.font;
        title.setBold(true);
        p->setFont(title);
        p->setPen(t.onSurface);
        // The title gets the upper half, 25 of the 50 pixels of text height. It is cut to width
        // with the metrics of the same bold font it is drawn in; measuring with the plain font
        // would let a long title run under the chevron.
        p->drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(title).elidedText(index.data(AuditEntriesModel::TitleRole).toString(), Qt::ElideRight,
                                                   text.width()));
        QFont small = option.font;
        small.setPixelSize(12);
        p->setFont(small);
        p->setPen(t.onSurfaceVariant);
        // Starting 4 pixels above the middle gives the subtitle 29 pixels for its two lines at 12
        // pixels each. The line break comes from the text that data() builds for SubtitleRole.
        p->drawText(text.adjusted(0, text.height() / 2 - 4, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                    index.data(AuditEntriesModel::SubtitleRole).toString());
        p->restore();
    }
};

}  // namespace

// A full reset tells both attached views to drop their indexes and selection, since no row of the
// old list need match one of the new. The list may change only between the begin and end calls.
void AuditEntriesModel::setEntries(QList<AuditLog> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

// A valid parent is a cell of this flat table, and a cell has no children, so it reports zero rows
// and, below, zero columns.
int AuditEntriesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries_.size()); }
int AuditEntriesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 6; }

// Serves both views from the same entries. The table asks for the display and foreground roles by
// column, while the card delegate asks for the title, subtitle and security roles, which depend on
// the row alone.
QVariant AuditEntriesModel::data(const QModelIndex& index, int role) const {
    // A row past the end gets an empty value instead of reading outside the list. A column outside
    // 0 to 5 is not stopped here but matches no case below and also ends up empty.
    if (!index.isValid() || index.row() >= entries_.size()) return {};
    const AuditLog& e = entries_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0: return shownTimestamp(e.createdAt);
        case 1: return e.userName;
        case 2: return ap::auditLabel(e.action);
        case 3: return ap::auditLabel(e.module);
        case 4: return e.referenceNumber;
        case 5: return ap::statusBadgeText(e.status);
        }
        return {};
    case Qt::ForegroundRole:
        // Of the six columns just the status is coloured; an empty value leaves the others to the
        // view's normal text colour.
        if (index.column() == 5) return toneColor(ap::statusTone(e.status));
        return {};
    case TitleRole: return ap::auditLabel(e.action);
    case SubtitleRole:
        return e.userName + QStringLiteral(" - ") + ap::auditLabel(e.module) + QLatin1Char('\n') +
               shownTimestamp(e.createdAt);
    case SecurityRole: return e.isSecurityEvent;
    }
    return {};
}

// The order of the headings must match the column cases in data(), and their number the 6 from
// columnCount(). Vertical headers and sections out of range get an empty value.
QVariant AuditEntriesModel::headerData(int section, Qt::Orientation o, int role) const {
    static const QStringList heads = {QStringLiteral("Timestamp"), QStringLiteral("User"),
                                      QStringLiteral("Action"),    QStringLiteral("Module"),
                                      QStringLiteral("Reference"), QStringLiteral("Status")};
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < heads.size()) return heads[section];
    return {};
}

AuditTrailScreen::AuditTrailScreen(Dependencies deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("auditTrailScreen"));
    model_ = new AuditEntriesModel(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // With no role callback the role is an empty string, and the rule below decides on that.
    const QString role = deps_.role ? deps_.role() : QString();
    // Returning here leaves the page, the filters and the list unbuilt. load(), follow(), place()
    // and clearFilters() test content_ for this reason, so a resize of the restricted screen is
    // harmless; code added to them must stay behind that test.
    if (!rules::canOpenAuditTrail(role)) {
        restricted_ = themedLabel(rules::kRestrictedText, TextStyle::bodyLarge, 500, false, this);
        restricted_->setObjectName(QStringLiteral("auditTrailRestricted"));
        static_cast<QLabel*>(restricted_)->setAlignment(Qt::AlignCenter);
        outer->addWidget(restricted_);
        return;
    }
    auto* page = new PageScaffold(QStringLiteral("Audit Trail"), true, this);
    outer->addWidget(page);

    // A long title gives way to the actions on a phone instead of widening the page.
    if (auto* title = page->appBar()->findChild<QLabel*>(QStringLiteral("appBarTitle"))) title->setMinimumWidth(1);
    exportPdf_ = new QPushButton(iconText("file-pdf") + QStringLiteral("  Export PDF"), page);
    exportPdf_->setObjectName(QStringLiteral("auditExportPdfButton"));
    exportPdf_->setToolTip(QStringLiteral("Export PDF"));
    exportPdf_->setProperty("variant", QStringLiteral("filled"));
    connect(exportPdf_, &QPushButton::clicked, this, [this] { exportAs(QStringLiteral("pdf")); });
    more_ = appBarIconButton("dots-vertical", QStringLiteral("More report actions"),
                             QStringLiteral("auditMoreActionsButton"), page);
    connect(more_, &QAbstractButton::clicked, this, &AuditTrailScreen::showExportChoices);
    auto* refresh = appBarIconButton("refresh", QStringLiteral("Refresh"), QStringLiteral("auditRefreshButton"), page);
    connect(refresh, &QAbstractButton::clicked, this, &AuditTrailScreen::load);
    auto* retention =
        appBarIconButton("archive", QStringLiteral("Log retention"), QStringLiteral("auditRetentionButton"), page);
    auto* menu = new QMenu(retention);
    menu->setObjectName(QStringLiteral("auditRetentionMenu"));
    for (const auto& [label, value] : rules::retentionChoices()) {
        // The lambda takes its own copy of the policy, because the action is triggered long after
        // the loop has ended.
        const QString policy = value;
        menu->addAction(label, this, [this, policy] { setRetention(policy); });
    }
    retention->setMenu(menu);
    for (QWidget* w : {static_cast<QWidget*>(exportPdf_), static_cast<QWidget*>(more_), static_cast<QWidget*>(refresh),
                       static_cast<QWidget*>(retention)})
        page->appBar()->actions()->addWidget(w);

    auto* scroll = new QScrollArea(page);
    // The content follows the width of the scroll area, which is what lets place() rearrange the
    // filters instead of having the page scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content_ = new QWidget(scroll);
    auto* body = new QVBoxLayout(content_);
    body->setSpacing(12);
    scroll->setWidget(content_);
    page->body()->addWidget(scroll, 1);

    // Filters.
    auto* filters = new QFrame(content_);
    filters->setObjectName(QStringLiteral("auditFiltersCard"));
    auto* fv = new QVBoxLayout(filters);
    auto* head = new QHBoxLayout;
    head->addWidget(themedLabel(QStringLiteral("Audit Filters"), TextStyle::titleMedium, 700, false, filters), 1);
    auto* clear = new QPushButton(iconText("filter-remove") + QStringLiteral("  Clear"), filters);
    clear->setObjectName(QStringLiteral("auditClearFiltersButton"));
    clear->setFlat(true);
    connect(clear, &QPushButton::clicked, this, &AuditTrailScreen::clearFilters);
    head->addWidget(clear);
    fv->addLayout(head);
    // The fields and the two filter buttons: one line where it fits, else the
    // buttons on a line of their own, a column when compact.
    auto* row = new QBoxLayout(QBoxLayout::LeftToRight);
    row->setSpacing(8);
    filterFields_ = new QBoxLayout(QBoxLayout::LeftToRight);
    filterFields_->setSpacing(8);
    filterButtons_ = new QBoxLayout(QBoxLayout::LeftToRight);
    filterButtons_->setSpacing(8);
    search_ = new SearchField(QStringLiteral("Search user, action, or reference"), filters);
    search_->setObjectName(QStringLiteral("auditSearchField"));
    // Typing alone does not search. load() reads the field itself, so text that was typed but not
    // confirmed also goes along with the next reload started by another control.
    connect(search_, &QLineEdit::returnPressed, this, &AuditTrailScreen::load);
    module_ = new QComboBox(filters);
    module_->setObjectName(QStringLiteral("auditModuleBox"));
    module_->setToolTip(QStringLiteral("Module"));
    for (const auto& [label, value] : rules::moduleChoices()) module_->addItem(label, value);
    // The activated signal comes from a choice by the user and not from setCurrentIndex(), so
    // clearFilters() can reset both boxes without starting a load for each.
    connect(module_, &QComboBox::activated, this, [this](int i) {
        state_.module = module_->itemData(i).toString();
        load();
    });
    status_ = new QComboBox(filters);
    status_->setObjectName(QStringLiteral("auditStatusBox"));
    status_->setToolTip(QStringLiteral("Status"));
    for (const auto& [label, value] : rules::statusChoices()) status_->addItem(label, value);
    connect(status_, &QComboBox::activated, this, [this](int i) {
        state_.status = status_->itemData(i).toString();
        load();
    });
    security_ = new QPushButton(iconText("shield-outline") + QStringLiteral("  Security Events"), filters);
    security_->setObjectName(QStringLiteral("auditSecurityChip"));
    security_->setCheckable(true);
    // Unlike the boxes' signal, toggled also fires when code changes the button, so clearFilters()
    // has to block it.
    connect(security_, &QPushButton::toggled, this, [this](bool on) {
        state_.securityEventsOnly = on;
        load();
    });
    advanced_ = new QPushButton(QStringLiteral("Advanced Filters"), filters);
    advanced_->setObjectName(QStringLiteral("auditAdvancedFiltersButton"));
    connect(advanced_, &QPushButton::clicked, this, &AuditTrailScreen::showAdvancedFilters);
    // The fields take the row's room first (each to its largest width).
    filterFields_->addWidget(search_, 100);
    filterFields_->addWidget(module_, 100);
    filterFields_->addWidget(status_, 100);
    filterButtons_->addWidget(security_);
    filterButtons_->addWidget(advanced_);
    // The stretch keeps the two buttons at the left when they have a line of their own.
    filterButtons_->addStretch(1);
    row->addLayout(filterFields_, 1);
    row->addLayout(filterButtons_);
    // place() looks the row up by this name to switch its direction; a changed name would leave
    // the row in its first arrangement.
    row->setObjectName(QStringLiteral("auditFilterRow"));
    fv->addLayout(row);
    body->addWidget(filters);
    filtersCard_ = filters;
    page_ = page;

    // Events.
    auto* events = new QFrame(content_);
    events->setObjectName(QStringLiteral("auditEventsCard"));
    auto* ev = new QVBoxLayout(events);
    auto* eh = new QHBoxLayout;
    eh->addWidget(themedLabel(QStringLiteral("Audit Events"), TextStyle::titleMedium, 700, false, events), 1);
    count_ = themedLabel(rules::recordsText(0), TextStyle::bodyMedium, 500, true, events);
    count_->setObjectName(QStringLiteral("auditRecordCount"));
    eh->addWidget(count_);
    ev->addLayout(eh);
    states_ = new QStackedWidget(events);
    states_->setMinimumHeight(320);
    // follow() selects the loading view by index 0 and the empty view by index 1, so these two
    // must be added first and in this order. The error view, the table and the cards are selected
    // by pointer and can be added in any order.
    states_->addWidget(new LoadingView(QStringLiteral("Loading..."), states_));
    auto* clearAgain = new QPushButton(QStringLiteral("Clear Filters"));
    clearAgain->setObjectName(QStringLiteral("auditEmptyClearButton"));
    connect(clearAgain, &QPushButton::clicked, this, &AuditTrailScreen::clearFilters);
    auto* empty = new EmptyState(
        QStringLiteral("No audit logs found"),
        QStringLiteral("No audit logs match the selected filters. Clear filters or choose another date range."),
        "history", clearAgain, states_);
    empty->setObjectName(QStringLiteral("auditEmptyState"));
    states_->addWidget(empty);
    errorView_ = new QWidget(states_);
    auto* errv = new QVBoxLayout(errorView_);
    errorText_ = themedLabel(QString(), TextStyle::bodyLarge, 500, false, errorView_);
    errorText_->setObjectName(QStringLiteral("auditLoadError"));
    errorText_->setAlignment(Qt::AlignCenter);
    auto* retry = new QPushButton(QStringLiteral("Retry"), errorView_);
    retry->setObjectName(QStringLiteral("auditRetryButton"));
    connect(retry, &QPushButton::clicked, this, &AuditTrailScreen::load);
    errv->addStretch(1);
    errv->addWidget(errorText_);
    errv->addWidget(retry, 0, Qt::AlignHCenter);
    errv->addStretch(1);
    states_->addWidget(errorView_);
    table_ = new QTableView(states_);
    table_->setObjectName(QStringLiteral("auditTable"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The table and the cards show the model directly, with no sorting or filtering between, so a
    // clicked row is also the position in the entry list that showDetails() reads. A proxy model
    // put between them would need its index mapped back first.
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& i) { showDetails(i.row()); });
    states_->addWidget(table_);
    cards_ = new QListView(states_);
    cards_->setObjectName(QStringLiteral("auditCardList"));
    cards_->setModel(model_);
    cards_->setModelColumn(0);
    cards_->setWordWrap(true);
    cards_->setItemDelegate(new AuditCardDelegate(cards_));
    cards_->setFrameShape(QFrame::NoFrame);
    connect(cards_, &QListView::clicked, this, [this](const QModelIndex& i) { showDetails(i.row()); });
    states_->addWidget(cards_);
    ev->addWidget(states_, 1);
    body->addWidget(events, 1);

    for (QFrame* card : {filters, events}) setSurface(card, Surface::card);
    // place() touches nearly every widget made above, so it has to wait until they exist. load()
    // comes last because without searchOn it runs the whole search right here, before the
    // constructor returns.
    place();
    follow();
    load();
}

// Starts a fresh search from the present filters. Both ways of searching report to the same
// callback, with either a list or nothing and a failure text, so the outcome is handled in one
// place.
void AuditTrailScreen::load() {
    if (!content_) return;
    state_.searchText = search_->text();
    // Set and shown before the search begins, so the loading view and the disabled export buttons
    // are in place while a worker runs. Clearing the old error keeps it from returning after a
    // successful reload.
    loading_ = true;
    error_.clear();
    follow();
    // The filter is a value of its own, so changes to state_ during a running search do not reach
    // that search.
    const AuditLogFilter filter = rules::toFilter(state_);
    const quint64 ticket = loads_.ask();
    const auto loaded = [this, ticket](std::optional<QList<AuditLog>> entries, const QString& failure) {
        // When two filters are changed in quick succession, the first search may answer last. Its
        // ticket is no longer the newest, so its rows or its error are dropped, and loading_ stays
        // true until the newest search answers.
        if (!loads_.isNewest(ticket)) return;
        // A failure leaves the rows of the last good load in the model; the error is still what
        // shows, because follow() tests error_ before the row count.
        if (entries)
            model_->setEntries(std::move(*entries));
        else
            error_ = rules::kLoadFailed + QLatin1Char(' ') + failure;
        loading_ = false;
        follow();
    };
    if (deps_.searchOn) {
        // The search function and the filter are copied into the worker's lambda, which does not
        // capture the screen; it works on the connection handed to it. The screen's members are
        // touched in the two callbacks after it.
        runOnWorkerConnection(
            this, QStringLiteral("audit trail load"), deps_.databasePath,
            [search = deps_.searchOn, filter](AppDatabase& db) { return search(db, filter); },
            [loaded](QList<AuditLog> entries) { loaded(std::move(entries), {}); },
            [loaded](const AppError& e) { loaded(std::nullopt, shownErrorText(e)); });
        return;
    }
    // Without searchOn the service searches on the calling thread, and the interface waits for it.
    // An exception takes the same route as a worker's error.
    try {
        loaded(deps_.service->search(filter), {});
    } catch (const std::exception& e) {
        loaded(std::nullopt, shownErrorText(e));
    }
}

// Derives the record count, the export buttons and the visible view from the current state, so it
// can be called at any time and repeatedly. Loading wins over an error, an error over an empty
// list. With rows present, the window's width chooses between table and cards, which is why a
// resize must come through here too.
void AuditTrailScreen::follow() {
    if (!content_) return;
    const int n = model_->rowCount();
    // During a reload the model may still hold, say, 40 old rows; the count shows 0 until the new
    // answer is in.
    count_->setText(rules::recordsText(loading_ ? 0 : n));
    exportPdf_->setEnabled(!loading_ && n > 0);
    more_->setEnabled(!loading_ && n > 0);
    if (loading_)
        states_->setCurrentIndex(0);
    else if (!error_.isEmpty()) {
        errorText_->setText(error_);
        states_->setCurrentWidget(errorView_);
    } else if (n == 0)
        states_->setCurrentIndex(1);
    else
        states_->setCurrentWidget(Responsive::isTabletOrDesktop(width()) ? static_cast<QWidget*>(table_) : cards_);
}

// Fits margins, filter widths and directions to the present size. The order matters towards the
// end: filtersFitOneLine() reads the minimum widths and the page margins, so both are set before
// the row's direction is chosen.
void AuditTrailScreen::place() {
    if (!content_) return;
    const bool compact = width() < 720;
    content_->layout()->setContentsMargins(compact ? 10 : 14, compact ? 10 : 14, compact ? 10 : 14, compact ? 10 : 14);
    auto* row = content_->findChild<QBoxLayout*>(QStringLiteral("auditFilterRow"));
    const auto line = [](bool column) { return column ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight; };
    filterFields_->setDirection(line(compact));
    filterButtons_->setDirection(line(compact));
    if (compact) {
        // In a column each field may take the full width, so the limits left by an earlier wide
        // layout are lifted.
        for (QWidget* w :
             {static_cast<QWidget*>(search_), static_cast<QWidget*>(module_), static_cast<QWidget*>(status_)}) {
            w->setMinimumWidth(0);
            w->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    } else {
        // Up to their full widths where the row has room, narrower before the
        // row outgrows the window: the page never scrolls sideways, and the
        // table's own scroll bar stays in sight at its right edge.
        search_->setMinimumWidth(200);
        search_->setMaximumWidth(320);
        module_->setMinimumWidth(140);
        module_->setMaximumWidth(180);
        status_->setMinimumWidth(140);
        status_->setMaximumWidth(170);
    }
    // A short window keeps the page whole in sight: the page's margins and the
    // list area give way before the page would scroll and hide the table's
    // own scroll bar.
    const bool tall = height() >= kTallWindowHeight;
    const int margin = tall ? 24 : 12;
    page_->body()->setContentsMargins(margin, margin, margin, margin);
    states_->setMinimumHeight(tall ? 320 : 180);
    // A compact window stacks the row without measuring. Otherwise the buttons move below the
    // fields as soon as the smallest widths no longer fit side by side, while the fields
    // themselves stay on one line.
    if (row) row->setDirection(line(compact || !filtersFitOneLine()));
    // Below 640 only the glyph remains on the button; its tool tip still names the action.
    exportPdf_->setText(width() >= 640 ? iconText("file-pdf") + QStringLiteral("  Export PDF") : iconText("file-pdf"));
    exportPdf_->setProperty("iconFont", width() < 640);
}

// Compares the width available inside the filter card with the least width the fields and buttons
// need. It uses minimum widths and size hints, not current sizes, so the answer does not depend on
// how the row is arranged now and cannot flip back and forth at one window size.
bool AuditTrailScreen::filtersFitOneLine() const {
    const auto sides = [](const QLayout* layout) {
        const QMargins m = layout->contentsMargins();
        return m.left() + m.right();
    };
    // The window less the page's, the column's and the card's side margins
    // and the page's scroll bar.
    const int room = width() - sides(page_->body()) - sides(content_->layout()) - sides(filtersCard_->layout()) -
                     style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int spacing = filterFields_->spacing();
    const int fields = search_->minimumWidth() + module_->minimumWidth() + status_->minimumWidth() + 2 * spacing;
    const int buttons = security_->sizeHint().width() + spacing + advanced_->sizeHint().width();
    return fields + spacing + buttons <= room;
}

void AuditTrailScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The sizes are settled first, then follow() swaps table and cards if the new width calls for
    // it.
    place();
    follow();
}

// Resets the state and then the controls that mirror it, and ends in a single load. The search
// field has to be emptied as well, because load() copies its text back into the state.
void AuditTrailScreen::clearFilters() {
    if (!content_) return;
    state_ = rules::cleared();
    search_->clear();
    // The boxes return to their first entry, so the first module and status choices have to be the
    // ones that match the cleared state.
    module_->setCurrentIndex(0);
    status_->setCurrentIndex(0);
    // Without the block, unchecking the button would emit toggled and start a second load beside
    // the one below.
    const QSignalBlocker block(security_);
    security_->setChecked(false);
    load();
}

// The service reports a refusal or failure by throwing, so the saved message appears only after
// the call has returned normally. The list is not reloaded.
void AuditTrailScreen::setRetention(const QString& policy) {
    try {
        deps_.service->setRetentionPolicy(policy);
        AppMessenger::showMessage(rules::kRetentionSaved);
    } catch (const std::exception& e) {
        AppMessenger::showMessage(shownErrorText(e), true);
    }
}

// Exports the rows now in the model, without a new search. The order is: choose the path, check
// access, render and write on a worker, then record the export and report it.
void AuditTrailScreen::exportAs(const QString& format) {
    const QList<AuditLog> entries = model_->entries();
    const QDate today = deps_.today ? deps_.today() : QDate::currentDate();
    const QString path =
        deps_.chooseSavePath ? deps_.chooseSavePath(rules::exportFileName(today, format), format) : QString();
    // An empty path means that the choice was cancelled or that no chooser was supplied; the
    // export ends without a message.
    if (path.isEmpty()) return;
    // Shared by the access check, the worker's failure and a failed record, so all three read
    // alike. It captures nothing, so the worker's callbacks can hold a copy of it.
    const auto failed = [](const QString& text) {
        AppMessenger::showMessage(rules::kExportFailed + QLatin1Char(' ') + withoutErrorPrefixes(text), true);
    };
    try {
        // Asked at the time of export, not just when the screen was opened, and before any
        // rendering starts.
        deps_.service->requireAccess();
    } catch (const std::exception& e) {
        failed(shownErrorText(e));
        return;
    }
    // Rendering a year of entries (a PDF above all) and writing the file take
    // long: on a worker. The export's own entry is written here once the file is.
    const QString fmt = AuditExportService::exportFormat(format);
    // The worker gets copies of the entries, format, path and write function and no pointer to the
    // screen, so a reload during the export does not alter what is rendered.
    runOnWorker(
        this, QStringLiteral("audit trail export"),
        [entries, fmt, path, write = deps_.writeFile] {
            const QByteArray bytes = AuditExportService::render(entries, fmt);
            if (!path.startsWith(QLatin1String("content://"))) write(path, bytes);
        },
        [this, count = entries.size(), fmt, failed] {
            try {
                deps_.service->recordExport(count, fmt);
                AppMessenger::showMessage(rules::kExported);
            } catch (const std::exception& e) {
                failed(shownErrorText(e));
            }
        },
        failed);
}

void AuditTrailScreen::showExportChoices() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("auditExportChoices"));
    auto* v = new QVBoxLayout(content);
    v->addWidget(themedLabel(QStringLiteral("More report actions"), TextStyle::titleMedium, 700, false, content));
    struct Choice {
        const char* icon;
        QString label;
        QString name;
        // An empty format marks the choice that reloads the list instead of exporting.
        QString format;
    };
    const Choice choices[] = {
        {"file-pdf", QStringLiteral("Export PDF"), QStringLiteral("auditChoicePdf"), QStringLiteral("pdf")},
        {"file-document", QStringLiteral("Export CSV"), QStringLiteral("auditChoiceCsv"), QStringLiteral("csv")},
        {"file-excel", QStringLiteral("Export Excel"), QStringLiteral("auditChoiceExcel"), QStringLiteral("xls")},
        {"refresh", QStringLiteral("Refresh"), QStringLiteral("auditChoiceRefresh"), QString()}};
    ModalPanel* panel = nullptr;
    for (const Choice& c : choices) {
        auto* b = new QPushButton(iconText(c.icon) + QStringLiteral("   ") + c.label, content);
        b->setObjectName(c.name);
        b->setMinimumHeight(44);
        setRowButton(b, RowButton::navItem);
        v->addWidget(b);
        // Copied because the choices array is gone by the time a button is clicked.
        const QString format = c.format;
        connect(b, &QPushButton::clicked, this, [this, format, content] {
            // The buttons are wired before the panel exists, so it is looked up from the content
            // at the click. It is closed first, so that a save dialog does not open on top of it.
            if (auto* p = ModalPanel::enclosing(content)) p->accept();
            if (format.isEmpty())
                load();
            else
                exportAs(format);
        });
    }
    panel = openPanel(this, content, QStringLiteral("auditExportChoicesPanel"), 360);
    Q_UNUSED(panel);
}

// Edits the less common filters in a panel. The four text fields are read when the panel finishes,
// while the dates are written to the state as they are picked.
void AuditTrailScreen::showAdvancedFilters() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("auditAdvancedFilters"));
    auto* v = new QVBoxLayout(content);
    v->addWidget(themedLabel(QStringLiteral("Audit Filters"), TextStyle::titleLarge, 700, false, content));
    auto* form = new QFormLayout;
    auto field = [&](const QString& label, const QString& value, const char* name) {
        auto* e = new QLineEdit(value, content);
        e->setObjectName(QString::fromLatin1(name));
        e->setPlaceholderText(label);
        form->addRow(label, e);
        return e;
    };
    auto* branch = field(QStringLiteral("Branch"), state_.branch, "auditAdvancedBranch");
    auto* terminal = field(QStringLiteral("Terminal"), state_.terminal, "auditAdvancedTerminal");
    auto* role = field(QStringLiteral("Role"), state_.role, "auditAdvancedRole");
    auto* action = field(QStringLiteral("Action"), state_.action, "auditAdvancedAction");
    v->addLayout(form);
    // The date range: picked dates go into the state at once.
    const QDate today = deps_.today ? deps_.today() : QDate::currentDate();
    const auto bounds = rules::pickerBounds(today);
    auto* dates = new QHBoxLayout;
    auto* rangeText = themedLabel(rules::dateRangeText(state_.range), TextStyle::bodyMedium, 500, false, content);
    rangeText->setObjectName(QStringLiteral("auditAdvancedRangeText"));
    auto* from = new QDateEdit(state_.range ? state_.range->first : today, content);
    auto* to = new QDateEdit(state_.range ? state_.range->last : today, content);
    from->setObjectName(QStringLiteral("auditAdvancedFrom"));
    to->setObjectName(QStringLiteral("auditAdvancedTo"));
    // The bounds are applied before dateChanged is connected below. A date that has to be moved
    // into the bounds here therefore does not write a range the user never picked.
    for (QDateEdit* d : {from, to}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setDateRange(bounds.first, bounds.last);
    }
    // Takes both editors whichever one changed, so picking just the start gives a range up to the
    // other editor's date, which is today if no range was set. Reversed dates are swapped: from
    // the 10th to the 3rd becomes the 3rd to the 10th, though the editors keep what was entered.
    // No load is started here.
    auto pick = [this, from, to, rangeText] {
        QDate a = from->date(), b = to->date();
        if (b < a) std::swap(a, b);
        state_.range = rules::DateRange{a, b};
        rangeText->setText(rules::dateRangeText(state_.range));
    };
    connect(from, &QDateEdit::dateChanged, this, pick);
    connect(to, &QDateEdit::dateChanged, this, pick);
    dates->addWidget(rangeText, 1);
    dates->addWidget(from);
    dates->addWidget(to);
    v->addLayout(dates);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* clear = new QPushButton(QStringLiteral("Clear"), content);
    clear->setObjectName(QStringLiteral("auditAdvancedClear"));
    auto* apply = new QPushButton(QStringLiteral("Apply"), content);
    apply->setObjectName(QStringLiteral("auditAdvancedApply"));
    apply->setProperty("variant", QStringLiteral("filled"));
    buttons->addWidget(clear);
    buttons->addWidget(apply);
    v->addLayout(buttons);
    auto* panel = openPanel(this, content, QStringLiteral("auditAdvancedFiltersPanel"), 480);
    // Both buttons close the panel and so lead to the finished handler, which ignores the result
    // code and goes by the panel's answer property instead.
    connect(clear, &QPushButton::clicked, panel, &ModalPanel::reject);
    connect(apply, &QPushButton::clicked, panel, &ModalPanel::accept);
    QPointer<AuditTrailScreen> self(this);
    connect(panel, &ModalPanel::finished, this, [this, self, panel, branch, terminal, role, action, clear, apply](int) {
        if (!self) return;
        // Stays dismissed when the panel was closed by neither button, since the property is then
        // unset and matches neither text. applyAdvanced() turns the answer and the four texts into
        // the next state and says whether a reload is due.
        rules::AdvancedAnswer answer = rules::AdvancedAnswer::dismissed;
        if (panel->property("answer").toString() == QLatin1String("apply"))
            answer = rules::AdvancedAnswer::apply;
        else if (panel->property("answer").toString() == QLatin1String("clear"))
            answer = rules::AdvancedAnswer::clear;
        const auto outcome =
            rules::applyAdvanced(state_, answer, {branch->text(), terminal->text(), role->text(), action->text()});
        state_ = outcome.state;
        if (outcome.reload) load();
        Q_UNUSED(clear);
        Q_UNUSED(apply);
    });
    // A button emits pressed before clicked, so the answer is already stored when the click closes
    // the panel and the handler above reads it. Storing it on clicked would be too late, as the
    // closing connections were made earlier and run first.
    connect(clear, &QPushButton::pressed, panel, [panel] { panel->setProperty("answer", QStringLiteral("clear")); });
    connect(apply, &QPushButton::pressed, panel, [panel] { panel->setProperty("answer", QStringLiteral("apply")); });
}

// Shows one entry in a panel: tiles with its main facts, then its values before and after the
// change. A row outside the list is ignored.
void AuditTrailScreen::showDetails(int row) {
    if (row < 0 || row >= model_->entries().size()) return;
    const AuditLog e = model_->entries()[row];
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("auditPayloadViewer"));
    auto* outer = new QVBoxLayout(content);
    outer->addWidget(themedLabel(ap::auditLabel(e.action), TextStyle::titleLarge, 700, false, content));
    // Just the tiles and values scroll; the title above and the Close button below stay in sight
    // however long the payload is.
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Measured on the window, not the screen widget, because the panel is laid over the whole
    // window.
    const bool narrow = window()->width() < 640;
    auto* inner = new QWidget(scroll);
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 6, 0);
    auto* tiles = new QGridLayout;
    tiles->setSpacing(10);
    int i = 0;
    for (const auto& [label, value] : ap::infoTiles(e)) {
        auto* tile = new QFrame(inner);
        tile->setObjectName(QStringLiteral("auditInfoTile"));
        setSurface(tile, Surface::raised);
        auto* tv = new QVBoxLayout(tile);
        tv->setContentsMargins(10, 6, 10, 6);
        tv->addWidget(themedLabel(label, TextStyle::bodySmall, 500, true, tile));
        auto* val = themedLabel(value, TextStyle::bodyMedium, 600, false, tile);
        val->setTextInteractionFlags(Qt::TextSelectableByMouse);
        tv->addWidget(val);
        // Tiles fill two columns from left to right: tile 3 goes to row 1, column 1. On a narrow
        // window the same tile goes to row 3 of a single column.
        tiles->addWidget(tile, narrow ? i : i / 2, narrow ? 0 : i % 2);
        ++i;
    }
    v->addLayout(tiles);
    v->addSpacing(14);
    v->addWidget(payloadSection(QStringLiteral("Previous Values"), e.beforeValue, narrow, inner));
    v->addSpacing(12);
    v->addWidget(payloadSection(QStringLiteral("New Values"), e.afterValue, narrow, inner));
    // Takes up spare height, so short details stay together at the top.
    v->addStretch(1);
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
    auto* close = new QPushButton(QStringLiteral("Close"), content);
    close->setObjectName(QStringLiteral("auditDetailsClose"));
    auto* bl = new QHBoxLayout;
    bl->addStretch(1);
    bl->addWidget(close);
    outer->addLayout(bl);
    // Asks for 560 where the window allows it and otherwise leaves 240 of the window free: a
    // window 900 high gives 560, one 700 high gives 460.
    content->setMinimumHeight(std::min(560, window()->height() - 240));
    auto* panel = openPanel(this, content, QStringLiteral("auditDetailsPanel"), 620);
    connect(close, &QPushButton::clicked, panel, &ModalPanel::accept);
}

}  // namespace qpos
