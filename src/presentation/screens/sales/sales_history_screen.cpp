/*
 * Shows past sales with filters, totals, category cards and a growing list, and starts the actions
 * on one sale: viewing, reprinting, voiding and refunding. The view model holds filters, rows and
 * the selected sale; the widgets write to it, and its changed signal brings follow() to redraw
 * them from its state. An action selects its sale first, because the sheet and the corrections
 * read the selection back. A correction passes through the dialog, the approval check, the
 * service, a refresh and then the print. Much of this can outlive the screen, so callbacks test a
 * guarded pointer.
 */
#include "presentation/screens/sales/sales_history_screen.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/print_service.h"
#include "presentation/screens/pos/pos_dialog_parts.h"
#include "services/correction_service.h"
#include "services/documents/correction_document_renderer.h"
#include "services/financial_report_service.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/app_theme.h"
#include "utils/clock.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/sales_profit_rules.h"
#include "viewmodels/sales_viewmodel.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/chip_row.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/icons.h"
#include "widgets/item_limit_dropdown.h"
#include "widgets/modal_panel.h"
#include "widgets/page_scaffold.h"
#include "widgets/revision_visibility.h"
#include "widgets/search_field.h"
#include "widgets/state_views.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace rules = sales_history_rules;

namespace {

// Used for the row's icon circle and the space after it, both in pixels; narrow cards leave the
// two out.
constexpr int kIcon = 40;
constexpr int kGap = 12;

// The plain number is cast because setWeight() takes the QFont::Weight type; callers pass either
// the default or a named weight.
QFont font(int px, int weight = QFont::Normal) {
    QFont f;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The 16 pixels are 8 of padding on each side of the centred text. The font has to match the one
// the badge is painted with.
int badgeWidth(const QString& text) { return QFontMetrics(font(11, QFont::Bold)).horizontalAdvance(text) + 16; }

// A tile of one figure; `scope` says what the figure counts, so that it is
// not read as the dashboard's figure of the same name.
QWidget* valueTile(const QString& label, QLabel** value, const QString& name, const QString& scope, QWidget* parent) {
    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(themedLabel(label, TextStyle::bodyMedium, 600, true, inner));
    *value = themedLabel(QString(), TextStyle::titleLarge, 800, false, inner);
    (*value)->setObjectName(name);
    v->addWidget(*value);
    // The caption's object name is the value's name with "Scope" added, as in
    // "salesGrossValueScope", so a new tile needs a unique value name only.
    auto* caption = themedLabel(scope, TextStyle::bodySmall, 500, true, inner);
    caption->setObjectName(name + QStringLiteral("Scope"));
    caption->setWordWrap(true);
    v->addWidget(caption);
    return new AppCard(inner, parent);
}

// Cuts at the end, so the beginning of an invoice number or name stays readable. The font given
// must be the one used for drawing, or the cut falls in the wrong place.
QString ellipsized(const QString& text, const QFont& f, int width) {
    return QFontMetrics(f).elidedText(text, Qt::ElideRight, width);
}

}  // namespace

// ---- SaleRowDelegate ----

bool SaleRowDelegate::onActions(const QRect& row, int x) {
    // Judges the horizontal position only and reaches to the row's outer edge, so a click in the
    // padding right of the dots counts as well. It has to follow the place where paintContent()
    // draws the dots.
    return x >= row.right() - kPadding - kActionsWidth && x <= row.right();
}

// Two text lines fill this: the first starts at 0 and is 22 high, the second starts at 24 and is
// 20 high, which ends at 44. Changing either line in paintContent() means changing this number.
int SaleRowDelegate::contentHeight(const QModelIndex&, int) const { return 44; }

// Places things from both ends: the icon on the left, the dots and the total on the right, and the
// invoice, badge and subtitle in what remains between. The total is measured and not shortened, so
// a long amount costs the invoice number its room.
void SaleRowDelegate::paintContent(QPainter* p, const QRect& content, const QModelIndex& index, const ColorTokens& t,
                                   bool) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // A narrow card leaves out the icon and puts the badge before the
    // subtitle, so the invoice number keeps its room.
    const bool narrow = content.width() < kNarrowCard;
    int left = content.left();
    if (!narrow) {
        // With a height of 44 the circle of 40 sits 2 pixels below the top.
        const QRect icon(content.left(), content.top() + (content.height() - kIcon) / 2, kIcon, kIcon);
        p->setPen(Qt::NoPen);
        p->setBrush(t.primaryContainer);
        p->drawEllipse(icon);
        p->setPen(t.onPrimaryContainer);
        p->setFont(iconFont(22));
        p->drawText(icon, Qt::AlignCenter, iconText("receipt"));
        left = icon.right() + 1 + kGap;
    }

    // The + 1 makes up for QRect::right() being the last pixel inside, so the strip ends flush
    // with the content.
    const QRect actions(content.right() - kActionsWidth + 1, content.top(), kActionsWidth, content.height());
    p->setPen(t.onSurfaceVariant);
    p->setFont(iconFont(22));
    p->drawText(actions, Qt::AlignCenter, iconText("dots-vertical"));

    const QString total = index.data(SalesHistoryListModel::TotalRole).toString();
    const QFont totalFont = font(narrow ? 14 : 15, QFont::Bold);
    const int totalW = QFontMetrics(totalFont).horizontalAdvance(total);
    const QRect totalRect(actions.left() - (narrow ? 2 : 8) - totalW, content.top(), totalW, content.height());
    p->setFont(totalFont);
    p->setPen(t.onSurface);
    p->drawText(totalRect, Qt::AlignVCenter | Qt::AlignRight, total);

    // What lies between the left texts and the total, less a gap. The floor of 40 avoids a zero or
    // negative width when the amount takes nearly everything.
    const int textW = std::max(40, totalRect.left() - (narrow ? 8 : 12) - left);
    const QString badge = index.data(SalesHistoryListModel::BadgeTextRole).toString();
    const QColor tone = AppTheme::statusColor(
        t, rules::statusTone(rules::BadgeTone(index.data(SalesHistoryListModel::BadgeToneRole).toInt())));
    const int bw = badgeWidth(badge);
    const QFont titleFont = font(narrow ? 14 : 15, narrow ? QFont::DemiBold : QFont::Bold);
    // On a wide card the badge shares the first line and its width is taken off: 200 of room and a
    // badge of 60 leave 200 - 60 - 8 = 132. On a narrow card the badge sits below, so the title
    // gets all 200.
    const QString title = ellipsized(index.data(SalesHistoryListModel::InvoiceRole).toString(), titleFont,
                                     narrow ? textW : std::max(20, textW - bw - 8));
    // Measured after shortening, so the badge follows the visible text and not the full number.
    const int titleW = QFontMetrics(titleFont).horizontalAdvance(title);
    p->setFont(titleFont);
    // The pen still holds the colour set for the total. The rectangle is one pixel wider than the
    // measured text as a margin against clipping.
    p->drawText(QRect(left, content.top(), titleW + 1, 22), Qt::AlignVCenter | Qt::AlignLeft, title);
    const QRect badgeRect =
        narrow ? QRect(left, content.top() + 24, bw, 20) : QRect(left + titleW + 8, content.top() + 1, bw, 20);
    QPainterPath pill;
    pill.addRoundedRect(badgeRect, 10, 10);
    // Fill, border and text share the status tone at different strengths, so a new status needs
    // only one colour.
    p->fillPath(pill, withOpacity(tone, AppTheme::statusFillOpacity(t)));
    p->setPen(QPen(withOpacity(tone, 0.45), 1));
    p->drawPath(pill);
    p->setPen(tone);
    p->setFont(font(11, QFont::Bold));
    p->drawText(badgeRect, Qt::AlignCenter, badge);

    const QFont subFont = font(13);
    // On a narrow card the subtitle follows the badge: a badge 60 wide at 0 has its last pixel at
    // 59, so the text starts at 66, leaving 6 pixels free.
    const int subLeft = narrow ? badgeRect.right() + 7 : left;
    // The badge's share is taken off the room: 200 less 66 leaves 134. At least 20 is kept, so the
    // shortening has a positive width to work with.
    const int subW = std::max(20, textW - (subLeft - left));
    p->setFont(subFont);
    p->setPen(t.onSurfaceVariant);
    p->drawText(QRect(subLeft, content.top() + 24, subW, 20), Qt::AlignVCenter | Qt::AlignLeft,
                ellipsized(index.data(SalesHistoryListModel::SubtitleRole).toString(), subFont, subW));
    p->restore();
}

// ---- SalesHistoryScreen ----

SalesHistoryScreen::SalesHistoryScreen(Dependencies deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
    // The view model is used without a test here and in the other methods, so it must be given and
    // must outlive the screen. The other dependencies tested below may be left out, which removes
    // or disables what needs them.
    setObjectName(QStringLiteral("salesHistoryScreen"));
    SalesViewModel& sales = *deps_.sales;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageScaffold(QStringLiteral("Sales History"), true, this);
    outer->addWidget(page);
    // Without the callback no button is built, which is why follow() tests the pointer before
    // enabling it.
    if (deps_.printTodaySales) {
        printToday_ = new QToolButton(page);
        printToday_->setObjectName(QStringLiteral("salesPrintTodayButton"));
        printToday_->setProperty("iconFont", true);
        printToday_->setText(iconText("printer"));
        printToday_->setToolTip(QStringLiteral("Print Today Sales"));
        printToday_->setAccessibleName(QStringLiteral("Print Today Sales"));
        printToday_->setAutoRaise(true);
        printToday_->setFixedSize(44, 44);
        connect(printToday_, &QToolButton::clicked, this, [this] { deps_.printTodaySales(this); });
        page->appBar()->actions()->addWidget(printToday_);
    }

    scroll_ = new QScrollArea(page);
    scroll_->setObjectName(QStringLiteral("salesHistoryScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->body()->setContentsMargins(0, 0, 0, 0);
    page->body()->addWidget(scroll_, 1);
    auto* holder = new QWidget;
    auto* centred = new QHBoxLayout(holder);
    centred->setContentsMargins(0, 0, 0, 0);
    column_ = new QWidget(holder);
    // Caps the content at 1280, so a very wide window does not stretch the cards and rows further.
    column_->setMaximumWidth(1280);
    centred->addWidget(column_);
    scroll_->setWidget(holder);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setSpacing(14);

    // 1. Filters.
    auto* filters = new QWidget;
    auto* fv = new QVBoxLayout(filters);
    fv->setContentsMargins(0, 0, 0, 0);
    fv->setSpacing(10);
    search_ = new SearchField(QStringLiteral("Search invoice/order no."), filters);
    search_->setObjectName(QStringLiteral("salesHistorySearch"));
    search_->setAccessibleName(QStringLiteral("Search invoice/order no."));
    // Takes over the query the view model already has. It is set before the signal below is
    // connected, so restoring it does not start a search.
    search_->setText(sales.query());
    // A search over a long period counts and sums many sales; typing waits
    // for a pause instead of querying at every keystroke.
    auto* searchDelay = new QTimer(this);
    // Each keystroke restarts the single-shot timer, so only the last text of a quick run is
    // searched for. The handler reads the field when the time is up, not when the key was pressed.
    searchDelay->setSingleShot(true);
    searchDelay->setInterval(kSearchDelayMs);
    connect(searchDelay, &QTimer::timeout, this, [this] { deps_.sales->setQuery(search_->text()); });
    // start() is overloaded; qOverload<>() picks the version without arguments, which also drops
    // the text the signal carries.
    connect(search_, &QLineEdit::textChanged, searchDelay, qOverload<>(&QTimer::start));
    auto* categoryBox = new QWidget(filters);
    auto* cbv = new QVBoxLayout(categoryBox);
    cbv->setContentsMargins(0, 0, 0, 0);
    cbv->setSpacing(4);
    cbv->addWidget(themedLabel(QStringLiteral("Category"), TextStyle::bodyMedium, 600, true, categoryBox));
    category_ = salesChoiceBox(categoryBox);
    category_->setObjectName(QStringLiteral("salesCategoryBox"));
    category_->setAccessibleName(QStringLiteral("Category"));
    category_->setMinimumHeight(44);
    // activated comes from the user's choice only. follow() clears and refills this box, and with
    // a signal for every index change that refill would set the filter by itself.
    connect(category_, &QComboBox::activated, this, [this](int i) {
        if (i >= 0) deps_.sales->setCategoryFilter(category_->itemText(i));
    });
    cbv->addWidget(category_);
    categoryBox_ = categoryBox;
    // The search, chips and category are not added to this layout here; placeForWidth() puts them
    // in, in the order the width asks for.
    filterLayout_ = fv;
    QList<ChipRow::Chip> periodChips;
    // Blanks are taken out for the object name only: a period called "Last Week" would give
    // "salesPeriodChip-LastWeek", while the chip keeps its text.
    for (const QString& period : rules::periods())
        periodChips.append(
            {period, nullptr, QStringLiteral("salesPeriodChip-") + QString(period).remove(QLatin1Char(' '))});
    chipRow_ = new ChipRow(periodChips, QStringLiteral("salesPeriodChip"), filters);
    chipRow_->setObjectName(QStringLiteral("salesPeriodChips"));
    connect(chipRow_, &ChipRow::chipClicked, this, [this](int i) {
        deps_.sales->setFilter(rules::periods().value(i));
        // The selection is read back from the view model, so the chips show the filter in force
        // even if it is not the one clicked.
        chipRow_->setSelectedIndex(static_cast<int>(rules::periods().indexOf(deps_.sales->filter())));
    });
    columnLayout_->addWidget(new AppCard(filters, column_));

    // 2 and 3. X-Reading History, and the custom range.
    auto* buttons = new QHBoxLayout;
    range_ = new QPushButton(column_);
    range_->setObjectName(QStringLiteral("salesDateRangeButton"));
    range_->setProperty("variant", QStringLiteral("outlined"));
    connect(range_, &QPushButton::clicked, this, &SalesHistoryScreen::openRangePicker);
    buttons->addWidget(range_);
    buttons->addStretch(1);
    // Opened with an empty argument, as this page needs no sale. A missing routeOpens callback
    // leaves the button visible.
    auto* xReading = new QPushButton(QStringLiteral("X-Reading History"), column_);
    xReading->setObjectName(QStringLiteral("salesXReadingButton"));
    xReading->setProperty("variant", QStringLiteral("outlined"));
    connect(xReading, &QPushButton::clicked, this, [this] { open(routes::xReading, {}); });
    buttons->addWidget(xReading);
    // Where the readings are not part of this store's set-up (or not this
    // user's), the way to them is not offered.
    xReading->setVisible(!deps_.routeOpens || deps_.routeOpens(routes::xReading));
    columnLayout_->addLayout(buttons);

    // 4. Category Sales.
    auto* categorySection = new QWidget(column_);
    auto* cv = new QVBoxLayout(categorySection);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(8);
    cv->addWidget(themedLabel(QStringLiteral("Category Sales"), TextStyle::titleMedium, 700, false, categorySection));
    categoryEmpty_ = themedLabel(QStringLiteral("No category sales in this date range."), TextStyle::bodyMedium, 400,
                                 true, categorySection);
    categoryEmpty_->setObjectName(QStringLiteral("salesCategoryEmpty"));
    cv->addWidget(categoryEmpty_);
    auto* cardScroll = new QScrollArea(categorySection);
    cardScroll->setObjectName(QStringLiteral("salesCategoryCards"));
    cardScroll->setFrameShape(QFrame::NoFrame);
    cardScroll->setWidgetResizable(true);
    cardScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cardScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cardScroll->setFixedHeight(142);
    auto* cardRow = new QWidget;
    categoryCards_ = new QHBoxLayout(cardRow);
    categoryCards_->setContentsMargins(0, 0, 0, 8);
    categoryCards_->setSpacing(12);
    cardScroll->setWidget(cardRow);
    cv->addWidget(cardScroll);
    // Kept so that rebuildCategories() can hide the whole strip when there is no card to show; its
    // widget is also the parent of the cards.
    categoryScroll_ = cardScroll;
    columnLayout_->addWidget(categorySection);

    // 5. Totals.
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    // The tile builder stores the label it makes through the pointer. The text is empty until
    // follow() runs at the end of the constructor.
    tiles->addWidget(valueTile(QStringLiteral("Gross Sales"), &grossValue_, QStringLiteral("salesGrossValue"),
                               QStringLiteral("Completed sales; partly refunded ones at what remains"), column_),
                     1);
    tiles->addWidget(valueTile(QStringLiteral("Transactions"), &countValue_, QStringLiteral("salesCountValue"),
                               QStringLiteral("Every listed sale, voided and refunded ones too"), column_),
                     1);
    columnLayout_->addLayout(tiles);

    // 6. Sales & Profit Report.
    if (deps_.salesRecords && sales_profit_rules::maySeeReport(deps_.can)) {
        // The screen owns the report service and the section gets only a pointer to it. The
        // section is built just for users who may see the report, so later code tests profit_
        // first.
        reports_ = std::make_unique<FinancialReportService>(*deps_.salesRecords);
        SalesProfitSection::Dependencies pd;
        pd.sales = &sales;
        pd.reports = reports_.get();
        pd.buildInBackground = deps_.buildProfitReport;
        pd.chooseSavePath = deps_.chooseSavePath;
        pd.storeName = deps_.storeName;
        // Asked at the time of use, not once here, so a change of user shows in later reports.
        // With nobody signed in the name is empty.
        pd.userName = [this] {
            const auto user = deps_.currentUser ? deps_.currentUser() : std::nullopt;
            return user ? user->name : QString();
        };
        profit_ = new SalesProfitSection(std::move(pd));
        columnLayout_->addWidget(new AppCard(profit_, column_));
    }

    // 7. The count line and the limit.
    auto* countRow = new QHBoxLayout;
    showing_ = themedLabel(QString(), TextStyle::bodyMedium, 600, true, column_);
    showing_->setObjectName(QStringLiteral("salesShowingLabel"));
    countRow->addWidget(showing_, 1);
    limit_ = new ItemLimitDropdown(20, false, QStringLiteral("Show"), column_);
    limit_->setObjectName(QStringLiteral("salesLimitDropdown"));
    // The cap belongs to the list model and follow() is called by hand, so the "showing" line
    // matches the new number of rows at once.
    connect(limit_, &ItemLimitDropdown::limitChanged, this, [this](std::optional<int> cap) {
        deps_.sales->listModel()->setCap(cap);
        follow();
    });
    countRow->addWidget(limit_);
    columnLayout_->addLayout(countRow);

    // 8. The receipts.
    states_ = new QStackedWidget(column_);
    loading_ = new LoadingView(QStringLiteral("Loading..."), states_);
    loading_->setFixedHeight(320);
    empty_ = new EmptyState(QStringLiteral("No transactions found"),
                            QStringLiteral("Completed sales will appear in history."), "receipt", nullptr, states_);
    empty_->setObjectName(QStringLiteral("salesHistoryEmpty"));
    empty_->setFixedHeight(320);
    list_ = new MobileCardList(states_);
    list_->setObjectName(QStringLiteral("salesHistoryList"));
    list_->setCardDelegate(new SaleRowDelegate(list_));
    list_->setFitToContents(true);
    list_->setModel(sales.listModel());
    // An item view gets mouse events on its viewport but key events on itself, so the filter has
    // to sit on both.
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    states_->addWidget(loading_);
    states_->addWidget(empty_);
    states_->addWidget(list_);
    columnLayout_->addWidget(states_);
    columnLayout_->addStretch(1);

    // The same 20 as given to the limit drop-down above; the two have to be changed together, or
    // the list and the drop-down start out disagreeing.
    sales.listModel()->setCap(20);
    // The outer scroll bar is watched, as the whole page scrolls through this area.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &SalesHistoryScreen::loadMoreIfAtEnd);
    // Left in the stack, the screen follows once it is shown again: a read
    // answered meanwhile (a year's categories) builds nothing nobody sees.
    connect(&sales, &SalesViewModel::changed, this, rebuildWhenShown(this, [this] { follow(); }));
    // The first call also fills the filter card, which is empty until then. follow() comes after
    // it and gives the labels, chips and list their first state.
    placeForWidth();
    follow();
}

// Defined here and not in the header, because destroying the unique_ptr to the report service
// needs the complete type, which this file includes.
SalesHistoryScreen::~SalesHistoryScreen() = default;

// Copies the view model's whole state into the widgets, whatever has changed, so callers need not
// say what is new. Changing widgets can set off signals that lead back here; the flag stops such a
// nested run.
void SalesHistoryScreen::follow() {
    if (following_) return;
    following_ = true;
    SalesViewModel& sales = *deps_.sales;
    // A filter missing from the period list gives -1, which is passed on as no selected chip.
    chipRow_->setSelectedIndex(static_cast<int>(rules::periods().indexOf(sales.filter())));
    const QStringList options = sales.categoryOptions();
    category_->clear();
    category_->addItems(options);
    // A category absent from the present options is shown as the entry for all categories. Only
    // the display falls back; the view model's filter is not touched here.
    category_->setCurrentText(options.contains(sales.categoryFilter()) ? sales.categoryFilter()
                                                                       : rules::kAllCategories);
    // The range button is of use for the custom period only. Until a range is set it carries the
    // prompt, afterwards the two dates joined by a dash.
    range_->setVisible(sales.filter() == rules::kCustom);
    const auto& range = sales.customRange();
    range_->setText(range ? AppFormatters::date(range->start) + QStringLiteral(" - ") + AppFormatters::date(range->end)
                          : QStringLiteral("Select Date Range"));
    rebuildCategories();
    // While a new list's count and sums are still read (its first rows may
    // already show), the figures of the list before are not shown.
    const bool pending = sales.totalsPending();
    const QString loadingText = QStringLiteral("Loading...");
    grossValue_->setText(pending ? loadingText : AppFormatters::currency(sales.totalSales()));
    countValue_->setText(pending ? loadingText : QString::number(sales.totalTransactions()));
    SalesHistoryListModel* model = sales.listModel();
    // Sets the rows shown now against the number of sales found, so it has to be renewed when
    // either the cap or the totals change.
    showing_->setText(pending ? loadingText : rules::showingLine(model->shownCount(), sales.totalTransactions()));
    if (sales.isLoading())
        states_->setCurrentWidget(loading_);
    else if (sales.transactions().isEmpty())
        states_->setCurrentWidget(empty_);
    else
        states_->setCurrentWidget(list_);
    // Depends on today's completed sales and not on the listed period, so it can be enabled while
    // the list below is empty.
    if (printToday_) printToday_->setEnabled(!sales.todayCompletedTransactions().isEmpty());
    following_ = false;
}

// Throws away the cards and builds them anew from the summaries, so no card is updated in place
// and no pointer to one may be kept.
void SalesHistoryScreen::rebuildCategories() {
    SalesViewModel& sales = *deps_.sales;
    QWidget* row = categoryScroll_->widget();
    // takeAt() hands the item over, so it is deleted here along with its card. The stretch at the
    // end has no widget, and deleting the null pointer does nothing.
    while (QLayoutItem* item = categoryCards_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QList<CategorySalesSummary> shown;
    for (const CategorySalesSummary& s : sales.categorySummaries())
        if (sales.categoryFilter() == rules::kAllCategories || s.categoryName == sales.categoryFilter()) shown << s;
    // The notice and the strip take turns: exactly one of them is set visible.
    categoryEmpty_->setVisible(shown.isEmpty());
    categoryScroll_->setVisible(!shown.isEmpty());
    for (const CategorySalesSummary& s : shown) {
        auto* inner = new QWidget;
        auto* v = new QVBoxLayout(inner);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        const QString name = s.categoryName.isEmpty() ? QStringLiteral("Uncategorized") : s.categoryName;
        auto* title = themedLabel(QString(), TextStyle::titleSmall, 700, false, inner);
        title->setWordWrap(false);
        // Shortened to 170 so that it fits the card of 210 with its padding on one line. The
        // tooltip keeps the full name.
        title->setText(ellipsized(name, title->font(), 170));
        title->setToolTip(name);
        v->addWidget(title);
        const QList<QPair<QString, QString>> lines = {
            {QStringLiteral("Net"), AppFormatters::currency(s.netSales)},
            {QStringLiteral("Gross"), AppFormatters::currency(s.grossSales)},
            {QStringLiteral("Items"), AppFormatters::quantity(s.quantitySold)}};
        for (const auto& [label, value] : lines) {
            auto* line = new QHBoxLayout;
            line->addWidget(themedLabel(label, TextStyle::bodySmall, 500, true, inner));
            line->addStretch(1);
            line->addWidget(themedLabel(value, TextStyle::bodySmall, 700, false, inner));
            v->addLayout(line);
        }
        auto* card = new AppCard(inner, row);
        card->setObjectName(QStringLiteral("salesCategoryCard"));
        card->setFixedWidth(210);
        categoryCards_->addWidget(card);
    }
    // Takes up the rest of the row, so a few cards stay at the left instead of being spread out.
    // It is removed with the cards at the next rebuild.
    categoryCards_->addStretch(1);
}

// Runs at every resize. Margins and the report's compact form are set each time, but the filters
// are rearranged only when the width crosses the wide limit.
void SalesHistoryScreen::placeForWidth() {
    wide_ = width() >= kWideWidth;
    const int margin = wide_ ? 18 : 12;
    columnLayout_->setContentsMargins(margin, margin, margin, margin);
    if (profit_) profit_->setCompact(!wide_);
    // Without this return the filter layout would be torn down and rebuilt for every pixel of a
    // window drag.
    if (placedWide_ == wide_) return;
    placedWide_ = wide_;
    // Wide: the search and the category side by side over the chips;
    // narrow: the search, the chips, then the category.
    while (QLayoutItem* item = filterLayout_->takeAt(0)) {
        // The wide arrangement has a nested row, whose items must go before the row itself. Only
        // layout items are deleted; search, chips and category box live on as children of the
        // filter card and are added again below.
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* inner = row->takeAt(0)) delete inner;
        }
        delete item;
    }
    if (wide_) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // Aligned to the bottom, so the search field lines up with the category's box and not with
        // the label above it.
        row->addWidget(search_, 1, Qt::AlignBottom);
        row->addWidget(categoryBox_);
        categoryBox_->setFixedWidth(300);
        filterLayout_->addLayout(row);
        filterLayout_->addWidget(chipRow_);
    } else {
        // Undoes the fixed width of 300 from the wide arrangement, which had set both limits;
        // otherwise the box would not fill the narrow column.
        categoryBox_->setMinimumWidth(0);
        categoryBox_->setMaximumWidth(QWIDGETSIZE_MAX);
        filterLayout_->addWidget(search_);
        filterLayout_->addWidget(chipRow_);
        filterLayout_->addWidget(categoryBox_);
    }
}

void SalesHistoryScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeForWidth();
}

// Starts 200 pixels before the end: with a maximum of 1000, reaching 800 is enough. The next rows
// can then be there before the user arrives at the last one.
void SalesHistoryScreen::loadMoreIfAtEnd() {
    QScrollBar* bar = scroll_->verticalScrollBar();
    SalesHistoryListModel* model = deps_.sales->listModel();
    if (bar->value() >= bar->maximum() - 200 && model->hasMore()) model->loadMore();
}

// Turns clicks and keys on the list into actions on a sale. Handled events return true and go no
// further; the rest reach the base class, so scrolling and moving between rows still work.
bool SalesHistoryScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        // Below the last row the index is invalid, and the release is left to the list. Buttons
        // other than the left one are left to it too.
        const QModelIndex index = list_->indexAt(me->position().toPoint());
        if (index.isValid() && me->button() == Qt::LeftButton) {
            const QString id = index.data(SalesHistoryListModel::SaleIdRole).toString();
            // One row holds two targets: the strip at the right opens the menu, the rest opens the
            // sale. The position is compared in viewport coordinates, the same as those of
            // visualRect().
            if (SaleRowDelegate::onActions(list_->visualRect(index), me->position().toPoint().x())) {
                QMenu* menu = actionsMenuFor(id);
                // popup() returns at once, unlike exec(), so the event filter does not sit in a
                // nested event loop while the menu is open.
                menu->popup(list_->viewport()->mapToGlobal(me->position().toPoint()));
            } else {
                openSale(id);
            }
            return true;
        }
    }
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        const QModelIndex index = list_->currentIndex();
        // Without a current row there is no sale to act on, so the key is passed on.
        if (index.isValid()) {
            const QString id = index.data(SalesHistoryListModel::SaleIdRole).toString();
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
                openSale(id);
                return true;
            }
            // The Menu key and Shift+F10 are the usual keyboard ways to a context menu. It opens
            // at the middle of the row, as there is no mouse position to use.
            if (ke->key() == Qt::Key_Menu || (ke->key() == Qt::Key_F10 && ke->modifiers() & Qt::ShiftModifier)) {
                actionsMenuFor(id)->popup(list_->viewport()->mapToGlobal(list_->visualRect(index).center()));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Builds the menu for one sale but does not show it; the caller pops it up. It deletes itself on
// closing, so a pointer to it must not be kept.
QMenu* SalesHistoryScreen::actionsMenuFor(const QString& saleId) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("salesActionsMenu"));
    menu->setToolTip(QStringLiteral("Actions"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const PosTransaction* sale = nullptr;
    for (const PosTransaction& t : deps_.sales->transactions())
        if (t.id == saleId) sale = &t;
    // Without the callback no right is granted, so a missing set-up hides no refusal behind an
    // enabled entry.
    const auto may = [this](const char* key) { return deps_.can && deps_.can(QString::fromLatin1(key)); };
    rules::CorrectionGates gates{.mayVoid = may(CorrectionService::kVoidRight),
                                 .mayRefund = may(CorrectionService::kRefundRight)};
    if (deps_.corrections && sale) {
        try {
            gates.voidControlOn = deps_.corrections->voidControlOn();
            gates.refundControlOn = deps_.corrections->refundControlOn();
        } catch (const std::exception&) {
            // Unread configuration: the correction itself still checks it.
        }
    }
    // A sale that is no longer among the loaded ones gets the default choices, as there is nothing
    // to judge it by.
    const rules::CorrectionChoices choices = sale ? rules::correctionsFor(*sale, gates) : rules::CorrectionChoices{};
    // The first value of each entry is the key runAction() compares with, so a new entry needs a
    // branch there too. View and Reprint are enabled regardless of rights here.
    const QList<std::tuple<QString, QString, bool, QString>> entries = {
        {QStringLiteral("view"), QStringLiteral("View"), true, QString()},
        {QStringLiteral("reprint"), QStringLiteral("Reprint"), true, QString()},
        {QStringLiteral("void"), QStringLiteral("Void"), choices.voidable, choices.voidWhy},
        {QStringLiteral("refund"), QStringLiteral("Refund"), choices.refundable, choices.refundWhy}};
    menu->setToolTipsVisible(true);
    QPointer<SalesHistoryScreen> self(this);
    for (const auto& [value, label, enabled, why] : entries) {
        // A refused correction says why on its disabled entry.
        QAction* action = menu->addAction(why.isEmpty() ? label : label + QStringLiteral(" - ") + why);
        action->setObjectName(QStringLiteral("salesAction-") + value);
        action->setData(value);
        action->setEnabled(enabled);
        if (!why.isEmpty()) action->setToolTip(why);
        // The action carries the sale's id and not the pointer found above, since the list may be
        // read again while the menu is open. The name `value` comes from a structured binding, so
        // it is copied into a capture of its own.
        connect(action, &QAction::triggered, this, [self, saleId, value = value] {
            if (self) self->runAction(saleId, value);
        });
    }
    return menu;
}

// Selects the sale before acting, as correct() takes the sale from the view model's selection and
// not from an argument. An unknown action selects and then does nothing.
void SalesHistoryScreen::runAction(const QString& saleId, const QString& action) {
    QPointer<SalesHistoryScreen> self(this);
    deps_.sales->selectTransaction(saleId);
    // The selection can notify other parts, and one of them may close this screen; the pointer is
    // tested before a member is used again.
    if (!self) return;
    if (action == QLatin1String("view"))
        open(routes::transactionDetails, saleId);
    else if (action == QLatin1String("reprint"))
        open(routes::receiptPreview,
             QVariantMap{{QStringLiteral("transactionId"), saleId}, {QStringLiteral("reprint"), true}});
    else if (action == QLatin1String("void"))
        correct(SaleCorrectionDialog::Kind::voidSale);
    else if (action == QLatin1String("refund"))
        correct(SaleCorrectionDialog::Kind::refund);
}

// A wide screen goes to the details page; a narrow one gets a sheet with the main figures and two
// buttons leading on. Both start from the same selection.
void SalesHistoryScreen::openSale(const QString& saleId) {
    QPointer<SalesHistoryScreen> self(this);
    deps_.sales->selectTransaction(saleId);
    if (!self) return;
    if (wide_)
        open(routes::transactionDetails, saleId);
    else
        openSheet();
}

void SalesHistoryScreen::open(const QString& route, const QVariant& argument) {
    // Navigation is the caller's part: without the callback the request is dropped quietly.
    if (deps_.openRoute) deps_.openRoute(route, argument);
}

void SalesHistoryScreen::openSheet() {
    const auto& bundle = deps_.sales->selectedTransaction();
    // The selection can be empty, for instance when the sale was not found; no sheet is opened
    // then.
    if (!bundle) return;
    // A copy, so the rows below do not depend on the view model keeping this selection.
    const PosTransaction sale = bundle->transaction;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("saleSheet"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(20, 8, 20, 20);
    v->setSpacing(10);
    v->addWidget(themedLabel(sale.invoiceNumber, TextStyle::titleLarge, 800, false, content));
    // The strong form is used for the total alone, giving it heavier and larger text than the rows
    // above.
    auto addRow = [&](const QString& label, const QString& value, bool strong) {
        auto* line = new QHBoxLayout;
        line->addWidget(themedLabel(label, TextStyle::bodyMedium, strong ? 800 : 500, !strong, content));
        line->addStretch(1);
        auto* right = themedLabel(value, strong ? TextStyle::titleMedium : TextStyle::bodyMedium, strong ? 800 : 600,
                                  false, content);
        right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(right);
        v->addLayout(line);
    };
    for (const auto& [label, value] : rules::sheetRows(sale)) addRow(label, value, false);
    addRow(QStringLiteral("Total"), AppFormatters::currency(sale.grandTotal), true);
    auto* buttons = new QHBoxLayout;
    auto* details = new QPushButton(QStringLiteral("Details"), content);
    details->setObjectName(QStringLiteral("saleSheetDetailsButton"));
    details->setProperty("variant", QStringLiteral("outlined"));
    auto* receipt = new QPushButton(QStringLiteral("Receipt"), content);
    receipt->setObjectName(QStringLiteral("saleSheetReceiptButton"));
    buttons->addWidget(details, 1);
    buttons->addWidget(receipt, 1);
    v->addLayout(buttons);
    auto* panel = new ModalPanel(this, content, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("saleSheetPanel"));
    QPointer<SalesHistoryScreen> self(this);
    QPointer<ModalPanel> guard(panel);
    const QString id = sale.id;
    // The id is captured by value, because the selection may have changed by the time of the
    // click. The sheet is closed before the page opens, so it does not stay on top of it.
    connect(details, &QPushButton::clicked, this, [self, guard, id] {
        if (guard) guard->accept();
        if (self) self->open(routes::transactionDetails, id);
    });
    connect(receipt, &QPushButton::clicked, this, [self, guard, id] {
        if (guard) guard->accept();
        // Passes the bare id, which opens the receipt normally; runAction() sends a map with a
        // reprint flag to the same page.
        if (self) self->open(routes::receiptPreview, id);
    });
    panel->open();
    details->setFocus();
}

void SalesHistoryScreen::openRangePicker() {
    const QDate today = Clock::system().nowDateTime().date();
    // A copy taken on opening; the picker works on its own fields, and the view model hears of a
    // range only when it is saved.
    const auto current = deps_.sales->customRange();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("salesRangePicker"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(themedLabel(QStringLiteral("Select Date Range"), TextStyle::titleLarge, 800, false, content));
    auto dateField = [&](const QString& label, const QString& name, const QDate& value) {
        v->addWidget(themedLabel(label, TextStyle::bodyMedium, 600, true, content));
        auto* edit = new QDateEdit(value, content);
        edit->setObjectName(name);
        edit->setAccessibleName(label);
        edit->setCalendarPopup(true);
        edit->setMinimumDate(QDate(2024, 1, 1));
        // The latest date is 1 January of next year: on any day in 2025 that is 1 January 2026.
        // QDateEdit forces dates outside its limits back inside them.
        edit->setMaximumDate(QDate(today.year() + 1, 1, 1));
        edit->setMinimumHeight(44);
        v->addWidget(edit);
        return edit;
    };
    // The default covers seven days with both ends counted: on 15 March it runs from 9 to 15
    // March.
    auto* start = dateField(QStringLiteral("Start"), QStringLiteral("salesRangeStart"),
                            current ? current->start : today.addDays(-6));
    auto* end = dateField(QStringLiteral("End"), QStringLiteral("salesRangeEnd"), current ? current->end : today);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* save = new QPushButton(QStringLiteral("Save"), content);
    save->setObjectName(QStringLiteral("salesRangeSave"));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    v->addLayout(buttons);
    ModalPanel* panel = ModalPanel::openCentred(this, content, QStringLiteral("salesRangePanel"), 360);
    QPointer<ModalPanel> guard(panel);
    QPointer<SalesHistoryScreen> self(this);
    connect(cancel, &QPushButton::clicked, content, [guard] {
        if (guard) guard->reject();
    });
    connect(save, &QPushButton::clicked, content, [self, guard, start, end] {
        // The dates may be entered in either order: a start of 10 May and an end of 3 May give 3
        // to 10 May.
        const SalesViewModel::DayRange range{std::min(start->date(), end->date()),
                                             std::max(start->date(), end->date())};
        // The range was read from the fields above, before the panel closes and may take them with
        // it. Only then does the view model get it, so its refresh runs with the picker out of the
        // way.
        if (guard) guard->accept();
        if (self) self->deps_.sales->setCustomRange(range);
    });
}

// Opens the void or refund form for the selected sale and carries out what it returns. Without a
// selection, a signed-in user or the correction service it does nothing.
void SalesHistoryScreen::correct(SaleCorrectionDialog::Kind kind) {
    // Sale and user are copied here and used to the end, so a selection or user that changes while
    // the form is open does not redirect the correction.
    const std::optional<TransactionBundle> bundle = deps_.sales->selectedTransaction();
    const std::optional<User> user = deps_.currentUser ? deps_.currentUser() : std::nullopt;
    if (!bundle || !user || !deps_.corrections) return;
    // Depends on the role of the user: those who may approve their own correction get neither the
    // approver list nor the PIN field, and the approval then goes out with both entries empty.
    const bool requiresPin = !rules::canApproveOwnCorrection(user->role);
    const QList<CorrectionApprover> approvers =
        requiresPin && deps_.approvers ? deps_.approvers(user->id) : QList<CorrectionApprover>{};
    QPointer<SalesHistoryScreen> self(this);
    // Runs the correction and returns whether the form should close: true when finished or given
    // up, false to let the user try again.
    auto run = [self, kind, sale = *bundle, user = *user](const SaleCorrectionInput& entered) -> bool {
        if (!self) return true;
        const std::optional<SaleCorrectionInput> input = entered;
        const bool isVoid = kind == SaleCorrectionDialog::Kind::voidSale;
        try {
            const ApprovalEntry approval{input->approverId, input->managerPin};
            CorrectionService& corrections = *self->deps_.corrections;
            QString recordId, reference;
            QVariantMap record;
            // Both branches leave the id, the reference and the record as a map, so printing and
            // the message below need not care which kind it was.
            if (isVoid) {
                const VoidRecord r = corrections.voidSale(sale, approval, input->reason, user.id, user.name);
                recordId = r.id;
                reference = r.voidReference;
                record = r.toMap();
            } else {
                const RefundRecord r = corrections.refundSale(sale, approval, input->reason, input->refundMethod,
                                                              input->amount, user.id, user.name);
                recordId = r.id;
                reference = r.refundReference;
                record = r.toMap();
            }
            self->deps_.sales->reloadSelectedTransaction();
            if (self->deps_.refreshAfterCorrection) self->deps_.refreshAfterCorrection();
            // The reload and the refresh can reach code that closes this screen. The correction is
            // recorded by then, so the form is told to close and the printing is left out.
            if (!self) return true;
            // The document's output is recorded only once a copy was
            // printed: a cancelled print dialog leaves no print record.
            if (self->deps_.print) {
                // Falls back to 80mm when no paper size callback is given.
                const InvoicePaperSize paper = InvoiceTemplateManager::paperSizeFromPrinterSetting(
                    self->deps_.paperSize ? self->deps_.paperSize() : QStringLiteral("80mm"));
                // The record holds the terminal's id; its code is added for the document only when
                // one is found, so an empty entry is not put into the map.
                if (self->deps_.terminalCode) {
                    const QString code =
                        self->deps_.terminalCode(record.value(QStringLiteral("terminal_id")).toString());
                    if (!code.isEmpty()) record.insert(QStringLiteral("terminal_code"), code);
                }
                CorrectionService* service = &corrections;
                // Copies what it needs, as it may run long after this function has returned, once
                // the prompt is answered. It therefore tests the screen and the print service
                // anew.
                auto printNow = [self, service, isVoid, record, sale, paper, recordId, reference, user] {
                    if (!self || !self->deps_.print) return;
                    // The document is built inside the callback given to the print service, from
                    // the copied record and sale. The file name is the reference with ".pdf"
                    // added.
                    const bool printed = self->deps_.print->printDocument(
                        reference + QStringLiteral(".pdf"), [isVoid, record, sale, paper] {
                            const CorrectionDocumentRenderer renderer(paper);
                            return isVoid ? renderer.voidDocument(record, sale) : renderer.refundDocument(record, sale);
                        });
                    if (printed)
                        service->recordPrint(recordId, reference, sale.transaction,
                                             isVoid ? QStringLiteral("void") : QStringLiteral("refund"), user.id,
                                             user.name);
                };
                // With a printer set, or no callback to ask, the document is printed without a
                // question.
                if (!self->deps_.printerSet || self->deps_.printerSet()) {
                    printNow();
                } else {
                    // No printer on this terminal: the system print dialog
                    // (a PDF, often) opens only when asked for.
                    pos_ui::ask(self, nullptr,
                                {.objectName = QStringLiteral("correctionPrintPrompt"),
                                 .title = isVoid ? QStringLiteral("Print Void Document?")
                                                 : QStringLiteral("Print Refund Document?"),
                                 .text = QStringLiteral("No printer is set on this terminal. Print the document "
                                                        "through the system print dialog, or skip it for now "
                                                        "and reprint it later."),
                                 .cancelText = QStringLiteral("Skip"),
                                 .confirmText = QStringLiteral("Print"),
                                 .confirmIcon = "printer",
                                 .keyLabels = false},
                                [printNow](bool confirmed) {
                                    // Skipping leaves the correction in force and writes no print
                                    // record.
                                    if (confirmed) printNow();
                                });
                }
            }
            if (self)
                AppMessenger::showMessage(
                    (isVoid ? QStringLiteral("Transaction voided: ") : QStringLiteral("Refund recorded: ")) +
                    reference);
            return true;
        } catch (const AppError& e) {
            // A refusal (a wrong PIN among them) keeps the form open for
            // another try; the approval throttle still counts each one.
            const bool refused = e.kind() == AppError::Kind::State;
            // A refusal shows its own message, since it tells the user what to change. Other
            // errors get a general text, as their wording is not meant for the user.
            if (self)
                AppMessenger::showMessage(
                    refused ? e.message() : QStringLiteral("Correction failed. Please try again."), true);
            // Only a State error gives false and keeps the form open; another AppError closes it.
            return !refused;
        } catch (const std::exception&) {
            if (self) AppMessenger::showMessage(QStringLiteral("Correction failed. Please try again."), true);
            return true;
        }
    };
    // The approver's PIN is checked on a worker first; the correction then
    // runs here, only while the form is still open.
    openSaleCorrection(
        this, kind, requiresPin, approvers, bundle->transaction.grandTotal,
        [self, run](QObject* form, const SaleCorrectionInput& entered, const std::function<void(bool)>& answered) {
            // The screen or the service is gone, so the answer is true: the form closes instead of
            // waiting with a disabled button.
            if (!self || !self->deps_.corrections) {
                answered(true);
                return;
            }
            const ApprovalEntry approval{entered.approverId, entered.managerPin};
            // `form` is the pending object of this one confirmation, not the dialog itself, and it
            // disappears when the dialog closes. The result of run() goes straight into the
            // answer, so false empties the PIN field for another try.
            self->deps_.corrections->whenApprovalPrepared(form, approval,
                                                          [run, entered, answered] { answered(run(entered)); });
        });
}

}  // namespace qpos
