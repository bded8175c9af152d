/*
 * Builds the report workspace's widgets in the constructor and then keeps them in step with the
 * view model. User actions change or load vm_; its changed signal leads to follow(), which sets
 * texts and enabled states, picks the loading, empty or content page, and refreshes the catalogue
 * and, when no load is running, the chart. The summary cards take a separate path:
 * followDashboard() fills them from the optional dashboard view model. Layout follows the width
 * through placeForWidth() on each resize. Print preview, the save path and notices go through
 * callbacks in deps_ that may be unset, but deps_.viewModel must not be null.
 */
#include "presentation/screens/reports/report_pack_screen.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QValueAxis>

#include "services/documents/compliance_report_renderer.h"
#include "utils/app_theme.h"
#include "utils/clock.h"
#include "utils/doc_layout/doc_layout.h"
#include "utils/responsive.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/report_pack_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/page_scaffold.h"
#include "widgets/responsive_data_view.h"
#include "widgets/search_field.h"
#include "widgets/state_views.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/chip_row.h"
#include "widgets/literal_text.h"

namespace qpos {

namespace {

// Width in pixels of the catalogue card while it stands beside the workspace; placeForWidth()
// lifts it when the two are stacked.
constexpr int kCatalogWidth = 330;

// The arguments are (name, icon, tip), while AppButton takes the tip before the icon, so take care
// when swapping one call for the other. The name is read as Latin-1.
AppButton* iconButton(const char* name, const char* icon, const QString& tip, QWidget* parent) {
    auto* b = new AppButton(AppButton::Role::icon, QString::fromLatin1(name), tip, icon, parent);
    b->setFixedSize(42, 42);
    return b;
}

// Word wrap is on by default here; callers whose text must stay on one line, such as the pager,
// turn it off afterwards.
QLabel* label(const QString& text, int px, bool bold, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

// Labels are matched to the codes pdf, csv and xls by position, so the list must hold at least
// three entries in that order. Both export menus give their actions the same object names, so a
// lookup has to start from one particular menu.
QMenu* exportMenu(QWidget* parent, const QStringList& labels, const std::function<void(const QString&)>& pick) {
    auto* menu = new QMenu(parent);
    const QStringList codes = {QStringLiteral("pdf"), QStringLiteral("csv"), QStringLiteral("xls")};
    for (int i = 0; i < codes.size(); ++i) {
        QAction* a = addLiteralAction(menu, labels.at(i));
        a->setObjectName(QStringLiteral("reportExport_") + codes.at(i));
        // Both pick and the code are copied into the handler, because the codes list and the
        // caller's function object are gone by the time an entry is chosen.
        QObject::connect(a, &QAction::triggered, parent, [pick, code = codes.at(i)] { pick(code); });
    }
    return menu;
}

// The header, catalogue and workspace cards share one object name, so it identifies the kind of
// frame and not a single widget.
QWidget* card(QWidget* parent) {
    auto* w = new QFrame(parent);
    w->setObjectName(QStringLiteral("reportCard"));
    w->setFrameShape(QFrame::StyledPanel);
    return w;
}

// Takes the font by value, so the caller's font stays as it was. The weight is on Qt's scale where
// 400 is normal and 700 is bold.
QFont sized(QFont f, int px, int weight) {
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// A record of the page as a card: every column as a bold label 120 wide
// and its cell text beside it, wrapped.
class ReportRowCardDelegate final : public CardDelegate {
public:
    using CardDelegate::CardDelegate;
    // The label text itself gets 8 pixels less, 112, which leaves a gap before the value. Painting
    // and measuring both subtract those 8 pixels and have to stay equal.
    static constexpr int kLabelWidth = 120;
    static constexpr int kLineGap = 6;

protected:
    // Walks down the card, moving y by each row's height plus the gap. Pixel sizes, widths and gap
    // must match contentHeight(), which reserves the space; a change in only one of them cuts text
    // off or leaves blank room.
    void paintContent(QPainter* p, const QRect& content, const QModelIndex& index, const ColorTokens& t,
                      bool) const override {
        const QFont labelFont = sized(p->font(), 13, 700), valueFont = sized(p->font(), 13, 400);
        // A content width of 300 leaves 180 for the value. At 150 only 30 would be left, so the
        // floor of 40 applies and the value column reaches past the content rectangle instead of
        // shrinking to nothing.
        const int valueWidth = qMax(40, content.width() - kLabelWidth);
        int y = content.top();
        forEachColumn(index, [&](const QString& label, const QString& value) {
            const int h = lineHeight(labelFont, valueFont, label, value, valueWidth);
            p->setFont(labelFont);
            p->setPen(t.onSurface);
            p->drawText(QRect(content.left(), y, kLabelWidth - 8, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                        label);
            p->setFont(valueFont);
            p->drawText(QRect(content.left() + kLabelWidth, y, valueWidth, h),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, value);
            y += h + kLineGap;
        });
    }
    // Measures the same rows that paintContent() draws. A width of zero or less means the width is
    // not known yet, and 320 is assumed, which gives a value column of 200.
    int contentHeight(const QModelIndex& index, int width) const override {
        const QFont base;
        const QFont labelFont = sized(base, 13, 700), valueFont = sized(base, 13, 400);
        const int valueWidth = qMax(40, (width > 0 ? width : 320) - kLabelWidth);
        int total = 0;
        forEachColumn(index, [&](const QString& label, const QString& value) {
            total += lineHeight(labelFont, valueFont, label, value, valueWidth) + kLineGap;
        });
        // Each row added a gap, but the last one has nothing below it. Three rows of 16 give 3 *
        // 22 - 6 = 60; with no columns the maximum keeps the result at 0 instead of -6.
        return qMax(0, total - kLineGap);
    }

private:
    // Shared by painting and measuring, so both see the same columns in the same order. The label
    // is the model's header text and the value is the display text of the cell in the index's row.
    // An invalid index has no model and visits nothing.
    template <typename F>
    static void forEachColumn(const QModelIndex& index, F&& f) {
        const QAbstractItemModel* model = index.model();
        if (!model) return;
        for (int c = 0; c < model->columnCount(index.parent()); ++c)
            f(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
              index.siblingAtColumn(c).data(Qt::DisplayRole).toString());
    }
    // Label and value are wrapped separately, each in its own width, and the taller one decides: a
    // label of 16 beside a value wrapped to 32 gives 32. The box height of 10000 is just room
    // enough for the wrapping, and one line of the value font is the minimum, so a row with empty
    // texts still takes up space.
    static int lineHeight(const QFont& labelFont, const QFont& valueFont, const QString& label, const QString& value,
                          int valueWidth) {
        const int flags = Qt::AlignLeft | Qt::TextWordWrap;
        const int l = QFontMetrics(labelFont).boundingRect(QRect(0, 0, kLabelWidth - 8, 10000), flags, label).height();
        const int v = QFontMetrics(valueFont).boundingRect(QRect(0, 0, valueWidth, 10000), flags, value).height();
        return qMax(QFontMetrics(valueFont).lineSpacing(), qMax(l, v));
    }
};

}  // namespace

// vm_ is bound through deps_, since the deps parameter has been moved from by then; this relies on
// deps_ being declared before vm_ in the class. The widgets are created first and follow() runs
// last, because it touches nearly all of them.
ReportPackScreen::ReportPackScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), vm_(*deps_.viewModel) {
    setObjectName(QStringLiteral("reportPackScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new PageScaffold(QStringLiteral("Reports & Business Intelligence"), true, this);
    outer->addWidget(page_);

    refresh_ = iconButton("reportRefreshButton", "refresh", QStringLiteral("Refresh report"), page_);
    print_ = iconButton("reportPrintButton", "printer", QStringLiteral("Print Preview"), page_);
    export_ = iconButton("reportExportButton", "export", QStringLiteral("Export report"), page_);
    // The menu opens on a press of the button, so there is no clicked handler; the chosen code
    // arrives in exportAs().
    export_->setMenu(exportMenu(export_, {"Export PDF", "Export CSV", "Export Excel (.xls)"},
                                [this](const QString& code) { exportAs(code); }));
    for (QPushButton* b : {refresh_, print_, export_}) page_->appBar()->actions()->addWidget(b);
    connect(refresh_, &QAbstractButton::clicked, &vm_, &ReportPackViewModel::load);
    connect(print_, &QAbstractButton::clicked, this, &ReportPackScreen::preview);

    auto* scroll = new QScrollArea(page_);
    scroll->setObjectName(QStringLiteral("reportPackScroll"));
    // Lets the column follow the viewport's width, up to the maximum set below; otherwise it would
    // keep its own size and the width-dependent layout would not fill the page.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget(scroll);
    column->setMaximumWidth(1560);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(16, 12, 16, 16);
    col->setSpacing(12);
    scroll->setWidget(column);
    page_->body()->addWidget(scroll, 1);

    // Workspace header.
    auto* header = card(column);
    auto* hl = new QVBoxLayout(header);
    hl->addWidget(label(QStringLiteral("Business Intelligence Workspace"), 18, true, header));
    hl->addWidget(label(QStringLiteral("Review operational, financial, inventory, and compliance reports from one "
                                       "workspace."),
                        13, false, header));
    auto* buttons = new QHBoxLayout;
    dates_ = new QPushButton(header);
    dates_->setObjectName(QStringLiteral("reportDateRangeButton"));
    filters_ = new QPushButton(header);
    filters_->setObjectName(QStringLiteral("reportFiltersButton"));
    run_ = new QPushButton(QStringLiteral("Run Report"), header);
    run_->setObjectName(QStringLiteral("reportRunButton"));
    run_->setDefault(true);
    for (QPushButton* b : {dates_, filters_, run_}) {
        b->setMinimumHeight(40);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    hl->addLayout(buttons);
    col->addWidget(header);
    connect(dates_, &QPushButton::clicked, this, &ReportPackScreen::openDateRange);
    connect(filters_, &QPushButton::clicked, this, &ReportPackScreen::openFilters);
    connect(run_, &QPushButton::clicked, &vm_, &ReportPackViewModel::load);

    // Business summary: six cards over the dashboard's figures.
    summary_ = new QWidget(column);
    summary_->setObjectName(QStringLiteral("reportSummary"));
    summaryGrid_ = new QGridLayout(summary_);
    summaryGrid_->setContentsMargins(0, 0, 0, 0);
    summaryGrid_->setSpacing(12);
    // Without figures the list still supplies labels and icons, so the cards are created once
    // here. followDashboard() later matches values to cards by position, so both calls have to
    // return the metrics in the same order.
    for (const report_pack::SummaryMetric& metric : report_pack::summaryMetrics(std::nullopt)) {
        auto* body = new QWidget;
        auto* cl = new QVBoxLayout(body);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->setSpacing(6);
        auto* card = new AppCard(body, summary_);
        card->setObjectName(QStringLiteral("reportMetric_") + QString(metric.label).remove(QLatin1Char(' ')));
        card->contentLayout()->setContentsMargins(14, 14, 14, 14);
        auto* square = new IconTile(metric.icon, 40, 10, 22, body);
        square->setObjectName(QStringLiteral("reportMetricIcon"));
        auto* value = label({}, 18, true, body);
        value->setObjectName(QStringLiteral("reportMetricValue"));
        // Undoes the wrapping that label() switches on, so that an amount is not broken over two
        // lines.
        value->setWordWrap(false);
        auto* caption = label(metric.label, 12, false, body);
        caption->setObjectName(QStringLiteral("reportMetricLabel"));
        cl->addWidget(square);
        cl->addWidget(value);
        cl->addWidget(caption);
        metricCards_.append({card, square, value, caption});
    }
    col->addWidget(summary_);
    // The dashboard is optional. Without it the cards stay and show what summaryMetrics() returns
    // for no figures.
    if (deps_.dashboard)
        connect(deps_.dashboard, &DashboardViewModel::changed, this, &ReportPackScreen::followDashboard);
    followDashboard();
    // The cards have a parent but no grid cell until this first call puts them into the grid.
    placeSummary();
    // The summary's icons and the chart's bars paint in the theme's colours.
    onThemeChanged(this, [this] {
        // Colours are written into the icons and the chart when these are built, so both are
        // produced again from the new theme's tokens.
        followDashboard();
        rebuildChart();
    });

    // Category chips: the kit's row, which scrolls sideways by wheel, arrows
    // and focus without a bar of its own.
    QList<ChipRow::Chip> chipList;
    for (const QString& chip : report_pack::categoryChips())
        chipList.append({chip, nullptr, QStringLiteral("reportCategory_") + QString(chip).remove(QLatin1Char(' '))});
    chips_ = new ChipRow(chipList, QStringLiteral("reportCategory_"), column);
    chips_->setObjectName(QStringLiteral("reportCategoryChips"));
    connect(chips_, &ChipRow::chipClicked, this, [this](int index) {
        // Must be set before the call below. If changed is emitted inside setCategory(),
        // rebuildCatalog() runs at once, and with an equal number of reports in the old and new
        // category it would otherwise keep the old entries.
        catalogDirty_ = true;
        vm_.setCategory(report_pack::categoryChips().value(index));
    });
    col->addWidget(chips_);

    // Catalogue beside (desktop) or above the workspace.
    split_ = new QBoxLayout(QBoxLayout::LeftToRight);
    split_->setSpacing(12);
    catalogCard_ = card(column);
    auto* cl = new QVBoxLayout(catalogCard_);
    catalogHeading_ = label({}, 15, true, catalogCard_);
    cl->addWidget(catalogHeading_);
    catalog_ = new QListWidget(catalogCard_);
    catalog_->setObjectName(QStringLiteral("reportCatalog"));
    catalog_->setMinimumHeight(260);
    cl->addWidget(catalog_, 1);
    catalogEmpty_ = label({}, 13, false, catalogCard_);
    catalogEmpty_->setObjectName(QStringLiteral("reportCatalogEmpty"));
    cl->addWidget(catalogEmpty_);
    recentHeading_ = label(QStringLiteral("Recent reports"), 13, true, catalogCard_);
    cl->addWidget(recentHeading_);
    recent_ = new QWidget(catalogCard_);
    new QVBoxLayout(recent_);
    recent_->layout()->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(recent_);
    connect(catalog_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        vm_.selectReport(static_cast<ComplianceReportType>(item->data(Qt::UserRole).toInt()));
    });
    connect(catalog_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const auto type = static_cast<ComplianceReportType>(item->data(Qt::UserRole).toInt());
        // itemChanged fires for other item data too, such as the tool tip, so the favourite is
        // toggled only when the check mark and the view model disagree. A checked item that is
        // already a favourite does nothing.
        if ((item->checkState() == Qt::Checked) != vm_.isFavorite(type)) vm_.toggleFavorite(type);
    });

    auto* workspace = card(column);
    auto* wl = new QVBoxLayout(workspace);
    title_ = label({}, 18, true, workspace);
    title_->setObjectName(QStringLiteral("reportTitle"));
    line_ = label({}, 13, false, workspace);
    line_->setObjectName(QStringLiteral("reportLine"));
    search_ = new SearchField(QStringLiteral("Search current report"), workspace);
    search_->setObjectName(QStringLiteral("reportSearchField"));
    search_->setClearButton(QStringLiteral("Clear search"));
    // textEdited reports typing and not setText(). The text is stored at each keystroke, but a
    // load waits for Return or for the field to become empty, which also happens when the last
    // character is deleted by hand.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& t) {
        vm_.search = t;
        if (t.isEmpty()) vm_.load();  // the clear button
    });
    connect(search_, &QLineEdit::returnPressed, &vm_, &ReportPackViewModel::load);
    errorBar_ = new QFrame(workspace);
    errorBar_->setObjectName(QStringLiteral("reportErrorBar"));
    auto* el = new QHBoxLayout(errorBar_);
    errorText_ = label({}, 13, false, errorBar_);
    auto* retry = new QPushButton(QStringLiteral("Retry"), errorBar_);
    retry->setObjectName(QStringLiteral("reportRetryButton"));
    connect(retry, &QPushButton::clicked, &vm_, &ReportPackViewModel::load);
    el->addWidget(errorText_, 1);
    el->addWidget(retry);

    states_ = new QStackedWidget(workspace);
    loading_ = new LoadingView(QStringLiteral("Generating report..."), states_);
    loading_->setMinimumHeight(360);
    empty_ = new EmptyState(QStringLiteral("No report records found"),
                            QStringLiteral("Try another report or adjust the date and global filters."), "chart-bar",
                            nullptr, states_);
    empty_->setObjectName(QStringLiteral("reportEmpty"));
    content_ = new QWidget(states_);
    auto* content = new QVBoxLayout(content_);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(label(QStringLiteral("Visual summary"), 14, true, content_));
    // The empty chart is a placeholder; rebuildChart() replaces it and deletes it.
    chart_ = new QChartView(new QChart, content_);
    chart_->setObjectName(QStringLiteral("reportChart"));
    chart_->setMinimumHeight(240);
    chart_->setRenderHint(QPainter::Antialiasing);
    content->addWidget(chart_);
    auto* details = new QHBoxLayout;
    details->addWidget(label(QStringLiteral("Report details"), 14, true, content_), 1);
    auto* print2 = iconButton("reportDetailsPrintButton", "printer", QStringLiteral("Print Preview"), content_);
    auto* export2 = iconButton("reportDetailsExportButton", "export", QStringLiteral("Export"), content_);
    export2->setMenu(exportMenu(export2, {"PDF", "CSV", "Excel (.xls)"}, [this](const QString& c) { exportAs(c); }));
    connect(print2, &QAbstractButton::clicked, this, &ReportPackScreen::preview);
    details->addWidget(print2);
    details->addWidget(export2);
    content->addLayout(details);
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("reportTable"));
    table_->setModel(vm_.pageModel());
    // Desktop widths show the page as a table, phones as one card per record.
    rows_ = new ResponsiveDataView(vm_.pageModel(), table_, new ReportRowCardDelegate, nullptr, content_);
    rows_->setObjectName(QStringLiteral("reportRows"));
    rows_->cards()->setObjectName(QStringLiteral("reportCards"));
    // Card heights differ from record to record because values wrap, so the list has to ask the
    // delegate for each one instead of reusing the first height.
    rows_->cards()->setUniformItemSizes(false);
    // The cards grow with the page (it scrolls); a fitted list would also
    // stretch the stack while the table is shown, so only then.
    connect(rows_, &ResponsiveDataView::formChanged, this,
            [this](DataViewForm form) { rows_->cards()->setFitToContents(form == DataViewForm::cards); });
    // formChanged tells about later switches only, so the form the view starts in is applied by
    // hand.
    rows_->cards()->setFitToContents(rows_->form() == DataViewForm::cards);
    table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectItems);
    table_->setWordWrap(true);
    table_->setMinimumHeight(320);
    table_->verticalHeader()->show();
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->setShowGrid(true);
    // Both headers follow their contents, so wrapped cells get the height they need; in this mode
    // the user cannot drag the sections.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    content->addWidget(rows_, 1);
    auto* pager = new QHBoxLayout;
    previous_ = iconButton("reportPreviousPage", "chevron-left", QStringLiteral("Previous page"), content_);
    pager_ = label({}, 13, false, content_);
    pager_->setObjectName(QStringLiteral("reportPager"));
    pager_->setWordWrap(false);
    next_ = iconButton("reportNextPage", "chevron-right", QStringLiteral("Next page"), content_);
    pageSize_ = new QComboBox(content_);
    pageSize_->setObjectName(QStringLiteral("reportPageSize"));
    // The number travels as item data. The handler below and follow() both use that data, so the
    // shown text can change without breaking either.
    for (int size : report_pack::kPageSizes) pageSize_->addItem(QStringLiteral("%1 / page").arg(size), size);
    connect(previous_, &QAbstractButton::clicked, &vm_, &ReportPackViewModel::previousPage);
    connect(next_, &QAbstractButton::clicked, &vm_, &ReportPackViewModel::nextPage);
    // activated is emitted for a user's choice and not for setCurrentIndex(), so follow() can set
    // the box without coming back here.
    connect(pageSize_, &QComboBox::activated, this, [this](int i) { vm_.setPageSize(pageSize_->itemData(i).toInt()); });
    pager->addWidget(previous_);
    pager->addWidget(pager_);
    pager->addWidget(next_);
    pager->addStretch();
    pager->addWidget(pageSize_);
    content->addLayout(pager);
    states_->addWidget(loading_);
    states_->addWidget(empty_);
    states_->addWidget(content_);
    wl->addWidget(title_);
    wl->addWidget(line_);
    wl->addWidget(search_);
    wl->addWidget(errorBar_);
    wl->addWidget(states_, 1);

    split_->addWidget(catalogCard_);
    split_->addWidget(workspace, 1);
    col->addLayout(split_, 1);

    connect(&vm_, &ReportPackViewModel::changed, this, &ReportPackScreen::follow);
    // Brings the finished widgets to the view model's present state; without this they would stay
    // blank until the first changed signal.
    follow();
}

// Copies the whole state on every call instead of tracking what changed, so it can be called at
// any time after construction. Loading comes before the row check: a reload covers rows that are
// already there with the loading page.
void ReportPackScreen::follow() {
    const bool loading = vm_.isLoading();
    const bool rows = vm_.hasRows();
    refresh_->setEnabled(!loading);
    run_->setEnabled(!loading);
    run_->setText(loading ? QStringLiteral("Running...") : QStringLiteral("Run Report"));
    print_->setEnabled(rows);
    export_->setEnabled(rows);
    dates_->setText(report_pack::dateRangeLabel(vm_.dateRange()));
    filters_->setText(vm_.filtersApplied() ? QStringLiteral("Filters Applied") : QStringLiteral("More Filters"));
    title_->setText(complianceReportTitle(vm_.selected()));
    line_->setText(vm_.workspaceLine());
    // The bar sits above the stack and is not one of its pages, so an error can be shown together
    // with whichever page is current.
    errorBar_->setVisible(!vm_.loadError().isEmpty());
    errorText_->setText(QStringLiteral("The report could not be loaded: ") + vm_.loadError());
    if (loading)
        states_->setCurrentWidget(loading_);
    else if (!rows)
        states_->setCurrentWidget(empty_);
    else
        states_->setCurrentWidget(content_);
    pager_->setText(vm_.pagerText());
    previous_->setEnabled(vm_.page() > 0);
    // Pages count from zero. With three pages, page 2 is the last, since 2 + 1 < 3 is false; with
    // no pages 0 + 1 < 0 is false as well, so the button stays off.
    next_->setEnabled(vm_.page() + 1 < vm_.pageCount());
    // A size that is not in the list gives -1, which leaves the box with nothing selected.
    pageSize_->setCurrentIndex(pageSize_->findData(vm_.pageSize()));
    chips_->setSelectedIndex(static_cast<int>(report_pack::categoryChips().indexOf(vm_.category())));
    rebuildCatalog();
    // During a load the loading page covers the chart, so the rebuild waits for the call that
    // comes after it.
    if (!loading) rebuildChart();
}

// Pairs metrics and cards by index and stops at the shorter list. The tone is turned into a colour
// on every call, which is why the theme handler calls this too. The icon gets the full colour and
// its tile the same colour at 14 percent.
void ReportPackScreen::followDashboard() {
    const auto metrics = deps_.dashboard ? deps_.dashboard->metrics() : std::nullopt;
    const QList<report_pack::SummaryMetric> shown = report_pack::summaryMetrics(metrics);
    for (qsizetype i = 0; i < shown.size() && i < metricCards_.size(); ++i) {
        const QColor color = AppTheme::statusColor(currentTokens(), shown.at(i).tone);
        MetricCard& card = metricCards_[i];
        card.value->setText(shown.at(i).value);
        card.square->setIconColor(color);
        card.square->setFill(withOpacity(color, 0.14));
        setTextTone(card.label, TextTone::muted);
    }
}

void ReportPackScreen::placeSummary() {
    // The window's width decides here, not this screen's own as in placeForWidth(), so the summary
    // and the split can change at different moments.
    const int columns = report_pack::summaryColumns(window() ? window()->width() : width());
    // Resizing calls this often; the grid is touched only when the number of columns really
    // changes.
    if (columns == summaryColumns_) return;
    summaryColumns_ = columns;
    // A card's cell is fixed when it is added, so moving it means taking it out and adding it
    // again. removeWidget() neither deletes nor hides the card.
    for (const MetricCard& card : metricCards_) summaryGrid_->removeWidget(card.card);
    // Goes over all six possible columns so that those no longer used lose their stretch. Going
    // from six to three, columns 3 to 5 are set to 0; otherwise they would go on taking width
    // while empty.
    for (int c = 0; c < 6; ++c) summaryGrid_->setColumnStretch(c, c < columns ? 1 : 0);
    // Fills row by row: with three columns, card 4 lands in row 4 / 3 = 1 and column 4 % 3 = 1.
    for (qsizetype i = 0; i < metricCards_.size(); ++i)
        summaryGrid_->addWidget(metricCards_.at(i).card, int(i) / columns, int(i) % columns);
}

// Has two parts: the items are recreated only when the set of reports changed, while check marks,
// tool tips and selection are renewed every time. Keeping the items also keeps the list's scroll
// position when just a favourite or the selection changes.
void ReportPackScreen::rebuildCatalog() {
    const QList<ComplianceReportType> types = report_pack::reportsIn(vm_.category());
    // Holds back the list's signals until the function returns, so the check marks written below
    // do not reach the itemChanged handler, which is meant for the user's clicks.
    const QSignalBlocker block(catalog_);
    // A different count shows by itself that the list is out of date. Another set of the same
    // length does not, and that case depends on catalogDirty_.
    if (catalogDirty_ || catalog_->count() != types.size()) {
        catalog_->clear();
        for (ComplianceReportType t : types) {
            auto* item =
                new QListWidgetItem(complianceReportTitle(t) + QLatin1Char('\n') + report_pack::businessCategory(t));
            item->setData(Qt::UserRole, int(t));
            // The flag only allows ticking; the box becomes visible once a check state is set in
            // the loop below.
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Gives the two lines, title and business category, a fixed height; the zero width
            // asks for no room of its own.
            item->setSizeHint(QSize(0, 48));
            catalog_->addItem(item);
        }
        catalogDirty_ = false;
    }
    for (int i = 0; i < catalog_->count(); ++i) {
        QListWidgetItem* item = catalog_->item(i);
        const auto t = static_cast<ComplianceReportType>(item->data(Qt::UserRole).toInt());
        item->setCheckState(vm_.isFavorite(t) ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(vm_.isFavorite(t) ? QStringLiteral("Remove favorite") : QStringLiteral("Add favorite"));
        item->setSelected(t == vm_.selected());
    }
    catalogHeading_->setText(QStringLiteral("%1 (%2)").arg(vm_.category()).arg(types.size()));
    catalog_->setVisible(!types.isEmpty());
    catalogEmpty_->setVisible(types.isEmpty());
    catalogEmpty_->setText(QStringLiteral("No dedicated %1 report yet\nThis category needs an existing data service "
                                          "before it can be enabled safely.")
                               .arg(vm_.category()));
    // Recent reports as one button each.
    QLayout* recentLayout = recent_->layout();
    while (QLayoutItem* item = recentLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (ComplianceReportType t : vm_.recent()) {
        auto* b = new QPushButton(recent_);
        setLiteralText(b, complianceReportTitle(t));
        b->setObjectName(QStringLiteral("reportRecent_") + complianceReportName(t));
        connect(b, &QPushButton::clicked, this, [this, t] { vm_.selectReport(t); });
        recentLayout->addWidget(b);
    }
    recentHeading_->setVisible(!vm_.recent().isEmpty());
}

// Builds a complete new chart each time and swaps it in at the end. Without values to draw, the
// chart has no series and its title lists the report's first columns instead. Series, axes and
// amount texts belong to the chart and go with it when it is replaced.
void ReportPackScreen::rebuildChart() {
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    const bool dark = isDarkTheme();
    const QColor text = AppTheme::tokens(dark).onSurface;
    const QList<report_pack::ChartValue> bars =
        report_pack::chartValues(vm_.result().value_or(ComplianceReportResult{}));
    if (!bars.isEmpty()) {
        auto* set = new QBarSet(QStringLiteral("Amount"));
        set->setColor(AppTheme::tokens(dark).primary);
        QStringList labels;
        // Starts at zero, so it stays zero when no value is positive. The horizontal series draws
        // its first entry at the bottom, which is why the loop below walks backwards; the loop for
        // the amounts must walk the same way to keep the indices equal.
        double largest = 0;
        // Bars from the top: the first record first.
        for (auto it = bars.crbegin(); it != bars.crend(); ++it) {
            *set << it->value;
            QString l = it->label;
            // A label of 18 characters is kept whole; one of 20 becomes its first 17 and an
            // ellipsis, 18 again.
            if (l.size() > 18) l = l.left(17) + QChar(0x2026);
            labels << l;
            largest = std::max(largest, it->value);
        }
        auto* series = new QHorizontalBarSeries;
        series->append(set);
        chart->addSeries(series);
        auto* categories = new QBarCategoryAxis;
        categories->append(labels);
        categories->setLabelsColor(text);
        QFont small = font();
        small.setPixelSize(11);
        categories->setLabelsFont(small);
        categories->setTruncateLabels(false);
        auto* values = new QValueAxis;
        // A largest value of 200 gives an axis from 0 to 230. With nothing above zero the axis
        // runs from 0 to 1, so it never has an empty range.
        values->setRange(0, largest > 0 ? largest * 1.15 : 1);  // room for the amount past the longest bar
        values->setLabelsColor(text);
        values->setLabelFormat(QStringLiteral("%.0f"));
        // Both axes have to be in the chart before the series can be attached to them, and the
        // series itself was added further up.
        chart->addAxis(categories, Qt::AlignLeft);
        chart->addAxis(values, Qt::AlignBottom);
        series->attachAxis(categories);
        series->attachAxis(values);
        // Each bar ends in its amount as a compact number (12, 12.50, 1.5K),
        // placed past the bar's end whenever the plot area moves.
        QList<QGraphicsSimpleTextItem*> amounts;
        // Kept parallel to amounts; the shared index is also the bar's position on the category
        // axis.
        QList<double> amountValues;
        for (auto it = bars.crbegin(); it != bars.crend(); ++it) {
            auto* amount = new QGraphicsSimpleTextItem(report_pack::compactNumber(it->value), chart);
            amount->setBrush(text);
            amount->setFont(small);
            // A graphics text item is no QObject and has no object name, so this value under key 0
            // is what tells the amounts from other items in the scene.
            amount->setData(0, QStringLiteral("reportChartAmount"));
            amounts << amount;
            amountValues << it->value;
        }
        // Captures copies, since the lists are local and the function returns long before the last
        // plot area change. The bare pointers stay valid because the connection below uses the
        // chart as its context and ends with it.
        auto place = [chart, series, amounts, amountValues] {
            for (qsizetype i = 0; i < amounts.size(); ++i) {
                // Maps the pair (value, bar index) to the point at the middle of the bar's end.
                // The text then starts 4 pixels to the right and is moved up by half its height to
                // centre it.
                const QPointF end = chart->mapToPosition(QPointF(amountValues.at(i), double(i)), series);
                const QRectF box = amounts.at(i)->boundingRect();
                amounts.at(i)->setPos(end.x() + 4, end.y() - box.height() / 2);
            }
        };
        connect(chart, &QChart::plotAreaChanged, chart, place);
        place();
    } else {
        // At most six column names are used; without a result the title is empty.
        QStringList names = vm_.result() ? vm_.result()->columns.mid(0, 6) : QStringList();
        chart->setTitle(names.join(QStringLiteral("  ·  ")));
        chart->setTitleBrush(text);
    }
    // setChart() gives the old chart back to the caller instead of deleting it. It is fetched
    // before the swap and deleted after it, so the view does not point to a deleted chart in
    // between.
    QChart* old = chart_->chart();
    chart_->setChart(chart);
    delete old;
}

// Direction and catalogue size depend on this screen's own width; the summary cards are placed
// separately. Running it again at the same width changes nothing.
void ReportPackScreen::placeForWidth() {
    placeSummary();
    const bool desktop = Responsive::isDesktop(width());
    split_->setDirection(desktop ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (desktop)
        catalogCard_->setFixedWidth(kCatalogWidth);
    else {
        // setFixedWidth() sets the minimum and the maximum alike, so both must be released or the
        // stacked card would stay 330 wide.
        catalogCard_->setMinimumWidth(0);
        catalogCard_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    catalog_->setMinimumHeight(desktop ? 420 : 220);
}

// Qt sends a resize event before a widget is first shown, so this also sets up the initial
// arrangement.
void ReportPackScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeForWidth();
}

void ReportPackScreen::preview() {
    if (!vm_.result() || !deps_.printPreview) return;
    // The result is copied into the builder, so the preview can build its document later even if
    // the view model has loaded another report by then. The time in the document is the moment of
    // building, not of the click.
    const ComplianceReportResult result = *vm_.result();
    deps_.printPreview(report_pack::exportFileName(result.type, QStringLiteral("pdf")), [result] {
        return compliance_report_renderer::buildDocument(result, Clock::system().now().toDateTime());
    });
}

// Takes one of the codes from exportMenu(). Without a result or a save dialog nothing happens, and
// a cancelled dialog ends without a notice. After a path is chosen, success and failure are both
// reported if notify is set.
void ReportPackScreen::exportAs(const QString& format) {
    if (!vm_.result() || !deps_.chooseSavePath) return;
    // Read before the dialog opens, so the dialog title and the success notice name the same
    // report.
    const QString title = complianceReportTitle(vm_.result()->type);
    const QString path = deps_.chooseSavePath(QStringLiteral("Export ") + title, vm_.exportFileNameFor(format));
    if (path.isEmpty()) return;
    if (vm_.exportTo(path, format)) {
        if (deps_.notify) deps_.notify(title + QStringLiteral(" exported."));
        return;
    }
    if (deps_.notify)
        deps_.notify(QStringLiteral("Export failed: ") + vm_.exportError() + QStringLiteral(" Try again."));
}

// The fields write straight into the view model as the user types. Apply therefore has nothing to
// copy: it closes the panel and loads.
void ReportPackScreen::openFilters() {
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("reportFiltersDialog"));
    auto* layout = new QVBoxLayout(form);
    layout->addWidget(label(QStringLiteral("Global Report Filters"), 18, true, form));
    auto* fields = new QFormLayout;
    // Pairs each caption with the address of the view model's own string. Adding a filter needs a
    // row here and a matching place in the view model's clearing. The object name is the caption
    // without spaces, so "Payment Method" gives reportFilter_PaymentMethod.
    const struct {
        const char* name;
        QString* text;
    } rows[] = {{"Branch", &vm_.branch},     {"Terminal", &vm_.terminal},
                {"Cashier", &vm_.cashier},   {"Payment Method", &vm_.paymentMethod},
                {"Customer", &vm_.customer}, {"Invoice Number", &vm_.invoiceNumber}};
    QList<QLineEdit*> edits;
    for (const auto& r : rows) {
        auto* edit = new QLineEdit(*r.text, form);
        edit->setObjectName(QStringLiteral("reportFilter_") + QString::fromLatin1(r.name).remove(QLatin1Char(' ')));
        edit->setMinimumWidth(280);
        // The pointer is copied out of the row because the table is local and gone once the panel
        // is open, while the string it points to lives in the view model.
        QString* target = r.text;
        connect(edit, &QLineEdit::textEdited, this, [target](const QString& t) { *target = t; });
        fields->addRow(QString::fromLatin1(r.name), edit);
        edits << edit;
    }
    layout->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Clear"), form);
    clear->setObjectName(QStringLiteral("reportFiltersClear"));
    auto* apply = new QPushButton(QStringLiteral("Apply Filters"), form);
    apply->setObjectName(QStringLiteral("reportFiltersApply"));
    apply->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(clear);
    buttons->addWidget(apply);
    layout->addLayout(buttons);
    auto* panel = new ModalPanel(window(), form, ModalPanel::Placement::centredDialog);
    panel->setMaxContentWidth(620);
    // Filters are cleared before the panel closes, so the follow() tied to finished already sees
    // them empty; the load comes last.
    connect(clear, &QPushButton::clicked, panel, [this, panel] {
        vm_.clearGlobalFilters();
        panel->accept();
        vm_.load();
    });
    connect(apply, &QPushButton::clicked, panel, [this, panel] {
        panel->accept();
        vm_.load();
    });
    // Tied to the panel's end and not to the two buttons: typed text is already in the view model,
    // so the filters button must be relabelled even when no load follows.
    connect(panel, &ModalPanel::finished, this, &ReportPackScreen::follow);
    panel->open();
}

// Unlike the filter fields, the two date editors keep their values to themselves until Save, so
// Cancel leaves the view model as it was.
void ReportPackScreen::openDateRange() {
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("reportDateRangeDialog"));
    auto* layout = new QVBoxLayout(form);
    layout->addWidget(label(QStringLiteral("Date range"), 18, true, form));
    const QDate today = Clock::system().now().toDateTime().date();
    // The last date that can be picked is January 1 of next year, so the whole current year is
    // available.
    const QDate first(2020, 1, 1), last(today.year() + 1, 1, 1);
    // With no range chosen yet, both editors start at today.
    const auto current = vm_.dateRange().value_or(std::pair{today, today});
    auto* fromEdit = new QDateEdit(current.first, form);
    auto* toEdit = new QDateEdit(current.second, form);
    fromEdit->setObjectName(QStringLiteral("reportDateFrom"));
    toEdit->setObjectName(QStringLiteral("reportDateTo"));
    for (QDateEdit* e : {fromEdit, toEdit}) {
        e->setCalendarPopup(true);
        // An editor moves a date outside these limits to the nearest one, so an older range may be
        // shown shortened.
        e->setDateRange(first, last);
        e->setDisplayFormat(QStringLiteral("MMM dd, yyyy"));
    }
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("From"), fromEdit);
    fields->addRow(QStringLiteral("To"), toEdit);
    layout->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), form);
    cancel->setObjectName(QStringLiteral("reportDateCancel"));
    auto* save = new QPushButton(QStringLiteral("Save"), form);
    save->setObjectName(QStringLiteral("reportDateSave"));
    save->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    auto* panel = new ModalPanel(window(), form, ModalPanel::Placement::centredDialog);
    connect(cancel, &QPushButton::clicked, panel, &ModalPanel::reject);
    connect(save, &QPushButton::clicked, panel, [this, panel, fromEdit, toEdit] {
        // Both dates are read before accept(), because closing the panel may take the editors with
        // it.
        QDate a = fromEdit->date(), b = toEdit->date();
        // Dates entered the wrong way round are accepted: from the 10th to the 1st is stored as
        // the 1st to the 10th. Equal dates stay as a range of one day.
        if (b < a) std::swap(a, b);
        panel->accept();
        vm_.setDateRange({a, b});
    });
    panel->open();
}

}  // namespace qpos
