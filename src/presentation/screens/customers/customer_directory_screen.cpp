/*
 * Lets staff browse, search and filter customers as cards, list rows or compact rows, and open a
 * profile, form or action menu from a row. When the view model signals a change, rebuild()
 * refreshes rights and tiles, then applyFilter() puts the passing summaries into the list model
 * and picks the page to show. The delegate paints straight from those summaries and turns mouse
 * releases into signals that carry a row number. The screen resolves that number against the same
 * list, so rows have meaning just until the next model reset. Card width is worked out in
 * updateLayout() and shared by the delegate and the list's grid.
 */
#include "presentation/screens/customers/customer_directory_screen.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "presentation/screens/customers/customer_profile_panel.h"
#include "presentation/screens/customers/customer_widgets.h"
#include "utils/app_formatters.h"
#include "viewmodels/customer_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/surface.h"
#include "widgets/chip_row.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/page_header.h"
#include "widgets/page_scaffold.h"
#include "widgets/search_field.h"
#include "widgets/smart_panel.h"
#include "widgets/state_views.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace {

// Widest the page content grows; in a wider window the rest stays empty at the sides.
constexpr int kMaxWidth = 1440;
// Window width, not screen widget width, from which the page margins go from 12 to 18.
constexpr int kWideWindow = 760;
// Space between cards, built into each grid cell to the right and below rather than set as list
// spacing.
constexpr int kGap = 12;

// Works on its own copy of the font. Sizes are in pixels because the text goes into rectangles of
// fixed pixel height.
QFont sized(QFont f, int px, int weight = QFont::Normal) {
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The width is what remains after avatar and button, which can fall below zero in a very narrow
// row; it then counts as 0.
QString elided(const QFontMetrics& fm, const QString& text, int width) {
    return fm.elidedText(text, Qt::ElideRight, std::max(0, width));
}

// Card or row background. The half-pixel inset centres the 1 px outline inside r instead of across
// its edge, where the clip would cut it. Painter state is saved and restored, so callers keep
// their own font and pen.
void paintSurface(QPainter* p, const QRectF& r, const ColorTokens& t, bool selected, qreal radius) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(selected ? t.primary : cardOutline(t), selected ? 1.4 : 1));
    p->setBrush(t.card);
    p->drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p->restore();
}

// Draws the text without eliding it, so r must be as wide as chipWidth() says. Pass a null icon
// for a text-only chip; iconColor is then ignored.
void paintChip(QPainter* p, const QRect& r, const QString& text, const char* icon, const QColor& iconColor,
               const ColorTokens& t) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(cardOutline(t), 1));
    p->setBrush(surfaceContainerHighest(t));
    p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2.0, r.height() / 2.0);
    int x = r.left() + 8;
    if (icon) {
        p->setFont(iconFont(13));
        p->setPen(iconColor);
        p->drawText(QRect(x, r.top(), 14, r.height()), Qt::AlignCenter, iconText(icon));
        x += 17;
    }
    p->setFont(sized(QFont(), 11, QFont::DemiBold));
    p->setPen(t.onSurface);
    p->drawText(QRect(x, r.top(), r.right() - x - 6, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    p->restore();
}

// Must use the font paintChip() uses and the same 17 px step for an icon. Text 50 px wide gives
// 66, or 83 with an icon; after the insets paintChip() has 51 px left for the text in both cases.
int chipWidth(const QString& text, bool withIcon) {
    return QFontMetrics(sized(QFont(), 11, QFont::DemiBold)).horizontalAdvance(text) + 16 + (withIcon ? 17 : 0);
}

}  // namespace

// ---- model ----

void CustomerDirectoryModel::setSummaries(QList<CustomerSummary> summaries) {
    // The swap has to sit between the two reset calls so the view drops its cached rows. A reset
    // also clears the current row and selection, so each filter or search change loses the
    // keyboard position.
    beginResetModel();
    rows_ = std::move(summaries);
    endResetModel();
}

// A flat list: a valid parent is a customer row, which has no children.
int CustomerDirectoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

// Painting does not come through here. The name serves accessibility and the view's type-to-find,
// and UserRole gives the customer id; other roles get an empty value.
QVariant CustomerDirectoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const CustomerSummary& s = rows_.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return s.customer.name;
    if (role == Qt::UserRole) return s.customer.id;
    return {};
}

// ---- delegate ----

QSize CustomerDirectoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The list runs with uniform item sizes, so one hint stands for the other rows too: it may
    // depend on the mode but not on the customer. Card width comes from updateLayout() through
    // setCardWidth().
    switch (mode_) {
    case CustomerViewMode::cards: return {cardWidth_, kCardHeight};
    case CustomerViewMode::list: return {option.rect.width(), kListHeight};
    case CustomerViewMode::compact: return {option.rect.width(), kCompactHeight};
    }
    return {};
}

// The one source for where the action icon is: painting, tooltip and click test all use it, so
// they can't drift apart. Cards have it in the top right corner, rows at mid-height. In a card 400
// wide at x 0, right() is 399 and the icon covers x 359 to 388.
QRect CustomerDirectoryDelegate::actionRect(const QRect& r) const {
    if (mode_ == CustomerViewMode::cards) return {r.right() - 40, r.top() + 10, 30, 30};
    return {r.right() - 42, r.center().y() - 15, 30, 30};
}

void CustomerDirectoryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const CustomerDirectoryModel*>(index.model());
    // The cast fails for a different model, a sorting proxy included, and the row then stays
    // blank. Putting a proxy in between would need a change here and in the row lookups of the
    // screen.
    if (!model || index.row() >= model->summaries().size()) return;
    const CustomerSummary& s = model->summaries().at(index.row());
    // The highlight follows keyboard focus, not selection: it marks the current row while the list
    // has the focus.
    const bool selected = option.state & QStyle::State_HasFocus;
    if (mode_ == CustomerViewMode::cards)
        paintCard(p, option.rect, s, selected);
    else
        paintTile(p, option.rect, s, selected);
}

// Draws at fixed offsets from the top: avatar and name at 14, chips at 70, figures at 104, last
// activity at 146 to 162. kCardHeight has to cover that, and a new line means moving the offsets
// below it.
void CustomerDirectoryDelegate::paintCard(QPainter* p, const QRect& rect, const CustomerSummary& s,
                                          bool selected) const {
    const ColorTokens& t = currentTokens();
    const QFont base = QFont();
    const QRect r = rect.adjusted(0, 0, -1, -1);
    paintSurface(p, r, t, selected, 14);
    const int pad = 14;
    customer_ui::paintAvatar(*p, QRectF(r.left() + pad, r.top() + pad, 44, 44), s.customer.name, t);
    const int textX = r.left() + pad + 44 + 12;
    // Measured from rect, not the 1 px smaller r, because the click test uses the full item
    // rectangle as well. The text ends 6 px before the button.
    const int textW = actionRect(rect).left() - textX - 6;
    p->save();
    p->setFont(sized(base, 15, QFont::Bold));
    p->setPen(t.onSurface);
    p->drawText(QRect(textX, r.top() + pad + 2, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                elided(p->fontMetrics(), s.customer.name, textW));
    p->setFont(sized(base, 12));
    p->setPen(mutedText(t));
    const QString mobile = s.customer.mobileNumber.trimmed().isEmpty() ? QStringLiteral("No mobile number")
                                                                       : s.customer.mobileNumber.trimmed();
    p->drawText(QRect(textX, r.top() + pad + 24, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
                elided(p->fontMetrics(), mobile, textW));
    // The actions button.
    p->setFont(iconFont(20));
    p->setPen(t.icon);
    p->drawText(actionRect(rect), Qt::AlignCenter, iconText("dots-vertical"));

    // Chips: the type, then the activity.
    int y = r.top() + pad + 56;
    const QString type = s.customerType();
    QRect chip(r.left() + pad, y, chipWidth(type, false), 24);
    paintChip(p, chip, type, nullptr, {}, t);
    const bool active = s.isActive();
    const QString activity = active ? QStringLiteral("Active") : QStringLiteral("No activity");
    // Starts from the first chip's right edge, since the type's text sets how wide that chip is.
    QRect chip2(chip.right() + 8, y, chipWidth(activity, true), 24);
    paintChip(p, chip2, activity, active ? "check-circle" : "clock", active ? customer_ui::success(t) : mutedText(t),
              t);

    // Figures.
    y += 34;
    // Two equal columns inside the padding: an item 300 wide gives r a width of 299 and each
    // column 135. The purchases amount is elided 6 px early so it can't touch the balance.
    const int half = (r.width() - 2 * pad) / 2;
    p->setFont(sized(base, 11));
    p->setPen(mutedText(t));
    p->drawText(QRect(r.left() + pad, y, half, 16), Qt::AlignLeft, QStringLiteral("Purchases"));
    p->drawText(QRect(r.left() + pad + half, y, half, 16), Qt::AlignLeft, QStringLiteral("Balance"));
    p->setFont(sized(base, 14, QFont::Bold));
    p->setPen(t.onSurface);
    p->drawText(QRect(r.left() + pad, y + 16, half - 6, 20), Qt::AlignLeft,
                elided(p->fontMetrics(), AppFormatters::currency(s.totalPurchases), half - 6));
    // The balance changes colour on owes(), not on the amount printed beside it.
    p->setPen(s.owes() ? customer_ui::danger(t) : t.onSurface);
    p->drawText(QRect(r.left() + pad + half, y + 16, half, 20), Qt::AlignLeft,
                elided(p->fontMetrics(), AppFormatters::currency(s.outstandingBalance), half));
    // Last activity.
    y += 42;
    p->setFont(sized(base, 11));
    p->setPen(mutedText(t));
    const QString last = s.lastActivity ? QStringLiteral("Last activity: ") + customerDateLabel(s.lastActivity)
                                        : QStringLiteral("No recorded transactions");
    p->drawText(QRect(r.left() + pad, y, r.width() - 2 * pad, 16), Qt::AlignLeft | Qt::AlignVCenter,
                elided(p->fontMetrics(), last, r.width() - 2 * pad));
    p->restore();
}

// Serves both list and compact mode; they differ in avatar, font and line height and in the second
// line's text. Name and subtitle meet at the row's centre: in list mode with the centre at y 30,
// the name takes 10 to 30 and the subtitle 30 to 50.
void CustomerDirectoryDelegate::paintTile(QPainter* p, const QRect& rect, const CustomerSummary& s,
                                          bool selected) const {
    const ColorTokens& t = currentTokens();
    const bool compact = mode_ == CustomerViewMode::compact;
    const QFont base = QFont();
    const QRect r = rect.adjusted(0, 0, -1, -1);
    paintSurface(p, r, t, selected, 12);
    const int radius = compact ? 17 : 22;
    const int pad = 12;
    customer_ui::paintAvatar(*p, QRectF(r.left() + pad, r.center().y() - radius, radius * 2, radius * 2),
                             s.customer.name, t);
    const int textX = r.left() + pad + radius * 2 + 12;
    const int textW = actionRect(rect).left() - textX - 8;
    const QString phone = s.customer.mobileNumber.trimmed();
    // Compact rows show how to reach the customer, list rows the activity count and balance.
    const QString subtitle =
        compact ? s.customerType() + QStringLiteral(" - ") + (phone.isEmpty() ? QStringLiteral("No phone") : phone)
                : s.customerType() + QStringLiteral(" | ") + QString::number(s.activityCount) +
                      QStringLiteral(" activities | Balance ") + AppFormatters::currency(s.outstandingBalance);
    p->save();
    p->setFont(sized(base, compact ? 13 : 14, QFont::Bold));
    p->setPen(t.onSurface);
    const int lineH = compact ? 18 : 20;
    const int top = r.center().y() - lineH;
    p->drawText(QRect(textX, top, textW, lineH), Qt::AlignLeft | Qt::AlignVCenter,
                elided(p->fontMetrics(), s.customer.name, textW));
    p->setFont(sized(base, compact ? 11 : 12));
    p->setPen(mutedText(t));
    p->drawText(QRect(textX, top + lineH, textW, lineH), Qt::AlignLeft | Qt::AlignVCenter,
                elided(p->fontMetrics(), subtitle, textW));
    p->setFont(iconFont(20));
    // The icon tells what a click on it will do in editorEvent(): the pencil edits, the chevron
    // opens the profile like the rest of the row.
    p->setPen(mayManage_ ? t.primary : t.icon);
    p->drawText(actionRect(rect), Qt::AlignCenter, iconText(mayManage_ ? "pencil" : "chevron-right"));
    p->restore();
}

// An empty text means no tooltip, which is the case for the chevron.
QString CustomerDirectoryDelegate::actionToolTip() const {
    if (mode_ == CustomerViewMode::cards) return QStringLiteral("Customer actions");
    return mayManage_ ? QStringLiteral("Edit customer") : QString();
}

bool CustomerDirectoryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                          const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Tooltips belong to the icon alone. Elsewhere the base class looks for a tooltip in the
    // model, and data() supplies none.
    if (event->type() == QEvent::ToolTip && actionRect(option.rect).contains(event->pos()) &&
        !actionToolTip().isEmpty()) {
        QToolTip::showText(event->globalPos(), actionToolTip(), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// The view passes mouse events here even with edit triggers off, and no editor is ever opened.
// Acting on release of the left button leaves presses to the view, which moves the current row
// with them.
bool CustomerDirectoryDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton) return false;
    const QPoint pos = me->position().toPoint();
    const bool onAction = actionRect(option.rect).contains(pos);
    // The order of the cases matters. On a card the icon opens the menu even without the right to
    // manage, as viewing the profile is one of its entries. On a row without that right the icon
    // falls through to the last case and opens the profile.
    if (onAction && mode_ == CustomerViewMode::cards)
        emit actionsRequested(index.row(), me->globalPosition().toPoint());
    else if (onAction && mayManage_)
        emit editRequested(index.row());
    else
        emit openRequested(index.row());
    return true;
}

// ---- screen ----

CustomerListScreen::CustomerListScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), model_(this) {
    setObjectName(QStringLiteral("customerListScreen"));
    const ColorTokens& t = currentTokens();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageScaffold(QStringLiteral("Customers"), true, this);
    outer->addWidget(page);

    auto* centre = new QHBoxLayout;
    page->body()->addLayout(centre, 1);
    // Holds the whole page so that one maximum width and one set of margins, set in
    // updateLayout(), apply to everything in it.
    content_ = new QWidget(page);
    content_->setMaximumWidth(kMaxWidth);
    centre->addWidget(content_, 1);
    auto* v = new QVBoxLayout(content_);
    v->setSpacing(12);

    addButton_ = new AppButton(AppButton::Role::filled, QStringLiteral("customersAddButton"),
                               QStringLiteral("Add Customer"), "account-plus", content_);
    auto* refreshButton = new AppButton(AppButton::Role::outlined, QStringLiteral("customersRefreshButton"),
                                        QStringLiteral("Refresh"), "refresh", content_);
    // Passing no customer marks an add rather than an edit.
    connect(addButton_, &QPushButton::clicked, this, [this] { openForm(std::nullopt); });
    connect(refreshButton, &QPushButton::clicked, this, &CustomerListScreen::refresh);
    auto* header = new PageHeader(QStringLiteral("Customer Command Center"),
                                  QStringLiteral("Manage customer profiles, purchase activity, and outstanding "
                                                 "laundry balances."),
                                  {}, nullptr, {addButton_, refreshButton}, content_);
    v->addWidget(header);

    auto* overview = new QFrame(content_);
    overview->setObjectName(QStringLiteral("customerOverviewCard"));
    setSurface(overview, Surface::card);
    auto* ov = new QVBoxLayout(overview);
    ov->setContentsMargins(10, 12, 10, 10);
    auto* ovTitle = new QLabel(QStringLiteral("Customer Overview"), overview);
    setTextStyle(ovTitle, TextStyle::titleSmall, 800);
    ov->addWidget(ovTitle);
    // One row of tiles that scrolls sideways, so the directory keeps the height.
    auto* tilesArea = new QScrollArea(overview);
    tilesArea->setObjectName(QStringLiteral("customerOverviewTiles"));
    tilesArea->setFrameShape(QFrame::NoFrame);
    // Needed because the tiles arrive later, from rebuildTiles(): the box must follow its layout's
    // size instead of keeping the one it had while empty.
    tilesArea->setWidgetResizable(true);
    tilesArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tilesArea->setFixedHeight(62);
    tilesBox_ = new QWidget(tilesArea);
    tiles_ = new QHBoxLayout(tilesBox_);
    tiles_->setContentsMargins(0, 0, 0, 4);
    tiles_->setSpacing(10);
    tilesArea->setWidget(tilesBox_);
    ov->addWidget(tilesArea);
    v->addWidget(overview);

    auto* directory = new QFrame(content_);
    directory->setObjectName(QStringLiteral("customerDirectoryCard"));
    setSurface(directory, Surface::card);
    auto* dv = new QVBoxLayout(directory);
    dv->setContentsMargins(14, 12, 14, 12);
    dv->setSpacing(10);
    auto* dirTitle = new QLabel(QStringLiteral("Customer Directory"), directory);
    setTextStyle(dirTitle, TextStyle::titleSmall, 800);
    dv->addWidget(dirTitle);
    auto* search = new SearchField(QStringLiteral("Search name, phone, TIN, or business name"), directory);
    search->setObjectName(QStringLiteral("customersSearchField"));
    searchField_ = search;
    connect(search, &QLineEdit::textChanged, this, &CustomerListScreen::setSearchText);
    dv->addWidget(search);

    // Chips and filterOrder_ are filled in the same pass, so chip i stands for filterOrder_[i].
    // Clicks and setFilter() translate through that list. Each chip's object name is its label
    // without spaces, so rewording a label renames the chip too.
    QList<ChipRow::Chip> filterChips;
    for (const auto& choice : customer_directory::filterChoices()) {
        filterChips.append({choice.label, nullptr,
                            QStringLiteral("customersFilter") + QString(choice.label).remove(QLatin1Char(' '))});
        filterOrder_.append(choice.filter);
    }
    filters_ = new ChipRow(filterChips, QStringLiteral("customersFilter"), directory);
    filters_->setObjectName(QStringLiteral("customersFilterChips"));
    filters_->setSelectedIndex(static_cast<int>(filterOrder_.indexOf(CustomerDirectoryFilter::all)));
    connect(filters_, &ChipRow::chipClicked, this, [this](int i) { setFilter(filterOrder_.at(i)); });
    dv->addWidget(filters_);

    auto* countRow = new QHBoxLayout;
    count_ = new QLabel(directory);
    count_->setObjectName(QStringLiteral("customersCountLabel"));
    setTextStyle(count_, TextStyle::bodyMedium, 600, TextTone::muted);
    countRow->addWidget(count_, 1);
    modes_ = new QButtonGroup(this);
    modes_->setExclusive(true);
    const struct {
        CustomerViewMode mode;
        const char* icon;
        const char* tip;
        const char* name;
    } modeButtons[] = {{CustomerViewMode::cards, "view-module", "Card view", "customersCardViewButton"},
                       {CustomerViewMode::list, "view-list", "List view", "customersListViewButton"},
                       {CustomerViewMode::compact, "view-headline", "Compact view", "customersCompactViewButton"}};
    for (const auto& m : modeButtons) {
        auto* b = new QToolButton(directory);
        b->setObjectName(QString::fromLatin1(m.name));
        b->setCheckable(true);
        b->setToolTip(QString::fromLatin1(m.tip));
        b->setFont(iconFont(18));
        b->setText(iconText(m.icon));
        b->setFixedSize(38, 32);
        setSegmentButton(b);
        // The button id is the mode's enum value, which lets idClicked cast it straight back and
        // setViewMode() find the button.
        modes_->addButton(b, int(m.mode));
        countRow->addWidget(b);
        if (m.mode == CustomerViewMode::cards) b->setChecked(true);
    }
    countRow->setSpacing(0);
    // idClicked fires on user clicks and not on setChecked(), so setViewMode() can check the
    // button without calling itself again.
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { setViewMode(static_cast<CustomerViewMode>(id)); });
    dv->addLayout(countRow);
    v->addWidget(directory);

    stack_ = new QStackedWidget(content_);
    loading_ = new LoadingView(QStringLiteral("Loading..."), stack_);
    loading_->setObjectName(QStringLiteral("customersLoading"));
    loading_->setMaximumHeight(320);
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("customersRetryButton"));
    connect(retry, &QPushButton::clicked, this, &CustomerListScreen::refresh);
    // Built without a message; applyFilter() fills in the load error when this page is due.
    failed_ = new EmptyState(QStringLiteral("Customers unavailable"), {}, "alert-circle-outline", retry, stack_);
    failed_->setObjectName(QStringLiteral("customersLoadFailed"));
    empty_ = new EmptyState(QStringLiteral("No matching customers"),
                            QStringLiteral("Try another search or filter, or add a customer profile."),
                            "account-search", nullptr, stack_);
    empty_->setObjectName(QStringLiteral("customersEmptyState"));
    list_ = new QListView(stack_);
    list_->setObjectName(QStringLiteral("customersDirectoryList"));
    list_->setModel(&model_);
    delegate_ = new CustomerDirectoryDelegate(list_);
    list_->setItemDelegate(delegate_);
    // The viewport can change width while the screen does not, for instance when the scroll bar
    // appears, so resizeEvent() alone would miss it.
    list_->viewport()->installEventFilter(this);
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setListSurface(list_, ListSurface::plain);
    // applyFilter() uses the Body value as the page index, so these must be added in the order of
    // that enum.
    stack_->addWidget(loading_);
    stack_->addWidget(failed_);
    stack_->addWidget(empty_);
    stack_->addWidget(list_);
    // The directory takes the height that is left, however little.
    stack_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    stack_->setMinimumHeight(180);
    v->addWidget(stack_, 1);

    // Delegate signals carry a row, so it is range-checked and turned into a customer here.
    // openProfile() then gets the id and looks the summary up afresh.
    connect(delegate_, &CustomerDirectoryDelegate::openRequested, this, [this](int row) {
        if (row >= 0 && row < model_.summaries().size()) openProfile(model_.summaries().at(row).customer.id);
    });
    connect(delegate_, &CustomerDirectoryDelegate::editRequested, this, [this](int row) {
        // Converting to the optional parameter copies the customer, so a model reset during the
        // call can't pull it away from the form.
        if (row >= 0 && row < model_.summaries().size()) openForm(model_.summaries().at(row).customer);
    });
    connect(delegate_, &CustomerDirectoryDelegate::actionsRequested, this, &CustomerListScreen::showActions);
    // Enter on the focused customer opens the profile.
    connect(list_, &QListView::activated, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < model_.summaries().size())
            openProfile(model_.summaries().at(index.row()).customer.id);
    });
    // Connected once the widgets exist, as rebuild() touches most of them, and before the refresh,
    // so a change signalled straight away is not missed. The rebuild() at the end shows what the
    // view model already holds if no signal has come.
    connect(deps_.customers, &CustomerViewModel::changed, this, &CustomerListScreen::rebuild);
    deps_.customers->refreshIfStale();
    setViewMode(CustomerViewMode::cards);
    rebuild();
}

// Asked anew each time instead of being stored, so a change in access counts from the next call.
bool CustomerListScreen::mayManage() const { return deps_.customers->access().mayManage; }

// Asks for a load regardless of how old the data is; the screen redraws when the view model
// signals a change.
void CustomerListScreen::refresh() { deps_.customers->loadCustomers(); }

void CustomerListScreen::rebuild() {
    addButton_->setVisible(mayManage());
    delegate_->setMayManage(mayManage());
    rebuildTiles();
    // New data can bring new invoices, so the matches for the present search are looked up again.
    // This must come before applyFilter(), which reads them.
    if (!search_.trimmed().isEmpty()) invoiceMatches_ = deps_.customers->customersWithInvoice(search_);
    applyFilter();
}

void CustomerListScreen::rebuildTiles() {
    // takeAt() hands over the layout item but not its widget, so both are deleted. The stretch at
    // the end has no widget, and deleting null does nothing.
    while (QLayoutItem* item = tiles_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& tile :
         customer_directory::overviewTiles(deps_.customers->summaries(), deps_.customers->summaryDate()))
        tiles_->addWidget(new CustomerFigureTile(tile, tilesBox_));
    tiles_->addStretch(1);
}

// A customer must pass both filter and search; being in invoiceMatches_ is handed to the search as
// an extra way to match. Of 40 customers, if 12 pass the filter and 3 of those the search, the
// model gets 3 rows. Dates are judged by the view model's summary date, the same one the tiles
// use.
void CustomerListScreen::applyFilter() {
    const QDate today = deps_.customers->summaryDate();
    QList<CustomerSummary> visible;
    for (const CustomerSummary& s : deps_.customers->summaries()) {
        if (!customer_directory::passesFilter(s, filter_, today)) continue;
        if (!customer_directory::passesSearch(s, search_, invoiceMatches_.contains(s.customer.id))) continue;
        visible.append(s);
    }
    // Has to come before the label and body(), which both read the model's row count.
    model_.setSummaries(std::move(visible));
    count_->setText(countText());
    const Body b = body();
    if (b == Body::failed) failed_->messageLabel()->setText(deps_.customers->loadError());
    stack_->setCurrentIndex(int(b));
}

// The order of the tests decides. Loading wins even when older rows exist. A load error takes over
// the page just when there are no customers to show; with earlier ones still held, the list stays.
// The empty page covers both no customers and none that match.
CustomerListScreen::Body CustomerListScreen::body() const {
    if (deps_.customers->isLoading()) return Body::loading;
    if (!deps_.customers->loadError().isEmpty() && deps_.customers->summaries().isEmpty()) return Body::failed;
    if (model_.rowCount() == 0) return Body::empty;
    return Body::directory;
}

QString CustomerListScreen::countText() const { return customer_directory::countLabel(model_.rowCount()); }

void CustomerListScreen::setSearchText(const QString& text) {
    // Stops the loop with the search field: setText() below emits textChanged, which calls back
    // here with the same text and returns. For that, search_ must be set before the field is.
    if (search_ == text) return;
    search_ = text;
    if (searchField_->text() != text) searchField_->setText(text);
    invoiceMatches_ = deps_.customers->customersWithInvoice(text);
    applyFilter();
}

void CustomerListScreen::setFilter(CustomerDirectoryFilter filter) {
    filter_ = filter;
    // A chip click has come through here already knowing its chip, but a direct call has not, so
    // the chips are brought into line in either case.
    filters_->setSelectedIndex(static_cast<int>(filterOrder_.indexOf(filter)));
    applyFilter();
}

// Flow, wrapping and grid are set in both branches because values once set explicitly survive a
// change of the list's view mode.
void CustomerListScreen::setViewMode(CustomerViewMode mode) {
    mode_ = mode;
    if (auto* b = modes_->button(int(mode))) b->setChecked(true);
    delegate_->setMode(mode);
    if (mode == CustomerViewMode::cards) {
        list_->setViewMode(QListView::IconMode);
        list_->setFlow(QListView::LeftToRight);
        list_->setWrapping(true);
        // Icon mode by default lets the user drag items around; Static keeps the cards in their
        // cells.
        list_->setMovement(QListView::Static);
        list_->setResizeMode(QListView::Adjust);
        list_->setSpacing(0);
    } else {
        list_->setViewMode(QListView::ListMode);
        list_->setFlow(QListView::TopToBottom);
        list_->setWrapping(false);
        // Clears the card grid; otherwise rows would still be laid out in cells of card size.
        list_->setGridSize({});
        list_->setSpacing(4);
    }
    updateLayout();
}

// Sets margins and, for cards, width and grid cell together, so the delegate's size and the grid
// always agree. Call it after changing the mode or the width.
void CustomerListScreen::updateLayout() {
    const int windowWidth = window() ? window()->width() : width();
    const int margin = windowWidth >= kWideWindow ? 18 : 12;
    content_->layout()->setContentsMargins(margin, margin, margin, margin);
    if (mode_ == CustomerViewMode::cards) {
        // The floor of 200 keeps the column sum sensible before the list has its real size. A
        // viewport of 902 gives 900.
        const int available = std::max(200, list_->viewport()->width() - 2);
        const int columns = customer_directory::cardColumns(available);
        // One gap comes off first, because the last column's cell carries a trailing gap too. If
        // the result is 290, a cell is 302 wide.
        const int cardWidth = customer_directory::cardWidth(available - kGap, columns);
        delegate_->setCardWidth(cardWidth);
        list_->setGridSize(QSize(cardWidth + kGap, CustomerDirectoryDelegate::kCardHeight + kGap));
    }
    // The view does not notice that the delegate's sizes have changed, so it is told to lay out
    // and repaint.
    list_->doItemsLayout();
    list_->viewport()->update();
}

bool CustomerListScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize && mode_ == CustomerViewMode::cards) {
        // Repeats the sum in updateLayout(), and the two must stay alike. A new layout is asked
        // for just when the cell width would differ; if the sums disagreed, each layout could
        // trigger the next.
        const int available = std::max(200, list_->viewport()->width() - 2);
        const int columns = customer_directory::cardColumns(available);
        // Queued, so the list finishes handling this resize before its grid changes.
        if (customer_directory::cardWidth(available - kGap, columns) + kGap != list_->gridSize().width())
            QMetaObject::invokeMethod(this, &CustomerListScreen::updateLayout, Qt::QueuedConnection);
    }
    // The event is passed on, since the list still has to handle its own resize.
    return QWidget::eventFilter(watched, event);
}

void CustomerListScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Needed in the row modes as well, because the margins depend on the window's width.
    updateLayout();
}

void CustomerListScreen::showActions(int row, const QPoint& globalPos) {
    if (row < 0 || row >= model_.summaries().size()) return;
    // Copied, because popup() returns at once and the model may be reset while the menu is open.
    // The entries therefore act on the customer clicked, not on whoever has that row later.
    const Customer customer = model_.summaries().at(row).customer;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("customerActionsMenu"));
    menu->setToolTip(QStringLiteral("Customer actions"));
    // A new menu is made per click, so each frees itself on closing instead of piling up under the
    // screen.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("View Profile"), this, [this, id = customer.id] { openProfile(id); });
    if (mayManage()) menu->addAction(QStringLiteral("Edit Customer"), this, [this, customer] { openForm(customer); });
    menu->popup(globalPos);
}

// Looks the id up in the view model, not the filtered list, so a customer hidden by the search can
// still be opened. Returns null if the id is no longer known, which callers must allow for.
ModalPanel* CustomerListScreen::openProfile(const QString& customerId) {
    const auto summary = deps_.customers->summaryFor(customerId);
    if (!summary) return nullptr;
    auto* panel = new CustomerProfilePanel({deps_.customers, deps_.hooks, *summary});
    SmartPanel::show(this, panel);
    // Asked for after show(), which is what puts the panel on screen inside its enclosing modal.
    return ModalPanel::enclosing(panel);
}

void CustomerListScreen::openForm(const std::optional<Customer>& customer) {
    // Checked here as well as in the buttons and menu, since access can change while a menu is
    // open. With no form hook set, the call does nothing.
    if (!mayManage()) return;
    if (deps_.hooks.openForm) deps_.hooks.openForm(customer);
}

}  // namespace qpos
