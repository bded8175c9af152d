/*
 * Shows the reports the current access allows, a few figure cards for the selected one, and
 * buttons that pass its route to the caller. Access, selection and width class decide the content:
 * rebuild() reads them, discards the old content widget and builds a new one. On wide windows that
 * is a navigation card beside the workspace, on narrow ones a chip row above it. Data changes take
 * a shorter path, rebuildFigures(), which replaces only the cards inside the current workspace.
 * Both paths share figuresBox_ and figures_, which are null while no workspace exists.
 */
#include "presentation/screens/reports/reports_center_screen.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "utils/app_error.h"
#include "utils/app_theme.h"
#include "utils/log_categories.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/laundry_board_rules.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/sales_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/chip_row.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/page_header.h"
#include "widgets/page_scaffold.h"
#include "widgets/section_card.h"
#include "widgets/state_views.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

using namespace reports_center;

namespace {

// The enum value as text, used as the suffix of tile and chip object names, so a name follows the
// area and not its position in the list.
QString areaKey(ReportArea area) { return QString::number(int(area)); }

// A glyph of the icon font that lets clicks through to the row it sits on.
IconLabel* glyph(const char* icon, int size, QWidget* parent) {
    auto* label = new IconLabel(icon, size, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

// Builds the lasting frame only: page, scroll area and centred column. What changes goes into
// columnLayout_ through rebuild().
ReportsCenterScreen::ReportsCenterScreen(Dependencies deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("reportsCenterScreen"));
    // A theme change replaces the content widgets. The selection survives because it is held in
    // selected_ and not in a tile or chip.
    onThemeChanged(this, [this](bool dark) {
        dark_ = dark;
        rebuild();
    });
    dark_ = isDarkTheme();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageScaffold(QStringLiteral("Reports Center"), true, this);
    outer->addWidget(page);
    connect(page->appBar(), &AppBar::backRequested, this, [this] {
        if (deps_.close) deps_.close();
    });
    scroll_ = new QScrollArea(page);
    scroll_->setObjectName(QStringLiteral("reportsCenterScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The holder follows the viewport's width, so the content is meant to fit by changing its
    // layout and not by scrolling sideways.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->body()->setContentsMargins(0, 0, 0, 0);
    page->body()->addWidget(scroll_, 1);
    auto* holder = new QWidget;
    auto* centred = new QHBoxLayout(holder);
    centred->setContentsMargins(0, 0, 0, 0);
    column_ = new QWidget(holder);
    column_->setMaximumWidth(kMaxContentWidth);
    // At most kMaxContentWidth wide, centred in wider windows.
    centred->addStretch(1);
    // With stretches of 1, 1000 and 1 the column takes nearly the whole width, about 1000 of 1002
    // pixels, until it meets its maximum. Beyond that the two equal side stretches share what is
    // left, which centres it.
    centred->addWidget(column_, 1000, Qt::AlignTop);
    centred->addStretch(1);
    scroll_->setWidget(holder);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setSpacing(14);

    // The access decides the whole page; it is read again on each change.
    for (QObject* notifier : deps_.accessNotifiers)
        if (notifier) connect(notifier, SIGNAL(changed()), this, SLOT(onAccessChanged()));
    // The sources are optional, so each is tested before connecting. Their changes renew the
    // figure cards alone; navigation and the rest of the workspace stay as built.
    if (deps_.sales) {
        connect(deps_.sales, &SalesViewModel::changed, this, &ReportsCenterScreen::rebuildFigures);
        // The Discounts, Tax and payment figures are summed over the whole list while this screen lives.
        deps_.sales->followFigures(this);
    }
    if (deps_.inventory)
        connect(deps_.inventory, &InventoryViewModel::changed, this, &ReportsCenterScreen::rebuildFigures);
    if (deps_.customers)
        connect(deps_.customers, &CustomerViewModel::changed, this, &ReportsCenterScreen::rebuildFigures);
    if (deps_.laundry) connect(deps_.laundry, &LaundryViewModel::changed, this, &ReportsCenterScreen::rebuildFigures);
    // Comes last because rebuild() needs column_ and columnLayout_ to exist.
    rebuild();
}

// Must stay a declared slot with this exact name: the access notifiers are plain QObjects, so they
// are connected by signal and slot text, which is matched only at run time.
void ReportsCenterScreen::onAccessChanged() { rebuild(); }

// Rebuilds even when the area is already selected. The wanted area is only a request: rebuild()
// checks it against the reports then available.
void ReportsCenterScreen::select(ReportArea area) {
    selected_ = area;
    rebuild();
}

// Reloads sales, stock and customers in turn, skipping absent sources. The cards are not touched
// here; they follow the sources' changed() signals. Laundry is not reloaded, so its figures move
// only when its view model reports a change.
void ReportsCenterScreen::refresh() {
    // Each source keeps its own failure state; one failing load does not keep
    // the others from reloading, and no error escapes into the event loop.
    auto reload = [](const char* what, const std::function<void()>& load) {
        try {
            load();
        } catch (const std::exception& e) {
            qCWarning(lcUi).noquote() << "Reports center:" << what << "failed to reload:" << errorText(e);
        }
    };
    if (deps_.sales) reload("sales", [this] { deps_.sales->loadTransactions(); });
    if (deps_.inventory) reload("inventory", [this] { deps_.inventory->load(); });
    if (deps_.customers) reload("customers", [this] { deps_.customers->loadCustomers(); });
}

// Shared by the "Open Report" and "View" buttons. Looks the route up by selected_ at the time of
// the click, and does nothing when no report matches or no openRoute callback was given.
void ReportsCenterScreen::openSelected() {
    for (const ReportDefinition& d : reports_)
        if (d.area == selected_ && deps_.openRoute) {
            // Returning straight after the callback keeps the loop from reading reports_ again,
            // whatever the callback has changed.
            deps_.openRoute(d.route);
            return;
        }
}

void ReportsCenterScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int margin = isWide(width()) ? 18 : 12;
    columnLayout_->setContentsMargins(margin, margin, margin, margin);
    // Compares with the width class of the last rebuild, so dragging the window edge rebuilds the
    // page only when the layout has to switch between side navigation and chips. The margins above
    // are set on every resize.
    if (isWide(width()) != wide_) rebuild();
}


// Watches the figure box because its width is known only once the layout has run, and differs from
// the window's width by the navigation and the margins. Cards are rebuilt only when the column
// count changes, not for every pixel. The event is passed on in either case.
bool ReportsCenterScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == figuresBox_ && event->type() == QEvent::Resize &&
        figureColumns(figuresBox_->width()) != figureColumns_)
        rebuildFigures();
    return QWidget::eventFilter(watched, event);
}

// Recomputes the allowed reports, settles the selection and replaces the whole content. Called for
// access, theme, selection and width class changes. Without an access callback a default Access is
// used.
void ReportsCenterScreen::rebuild() {
    reports_ = availableReports(deps_.access ? deps_.access() : Access{});
    // Has to follow the new list: an access change may have removed the report that was selected.
    selected_ = reports_center::selectedArea(reports_, selected_);
    wide_ = isWide(width());
    // Deletion waits for the event loop, so the old content is hidden first; otherwise it would
    // share the column with the new one until then.
    if (content_) {
        // Called from the clicked handler of a button inside the old content.
        content_->hide();
        content_->deleteLater();
    }
    // Both point into the content just given up. Cleared, they make rebuildFigures() return early
    // and keep eventFilter() from reacting to the old box. With no reports they stay null.
    figuresBox_ = nullptr;
    figures_ = nullptr;
    content_ = new QWidget(column_);
    columnLayout_->addWidget(content_);
    if (reports_.isEmpty()) {
        auto* v = new QVBoxLayout(content_);
        v->setContentsMargins(0, 40, 0, 0);
        auto* empty = new EmptyState(QStringLiteral("Reports unavailable"),
                                     QStringLiteral("Your role does not include access to reports."), "file-chart",
                                     nullptr, content_);
        empty->setObjectName(QStringLiteral("reportsCenterEmpty"));
        v->addWidget(empty);
        v->addStretch(1);
        content_->show();
        return;
    }
    // The list is not empty here, so starting at the first entry gives a valid report even if no
    // area matches. The pointer leads into reports_ and is used only during this call.
    const ReportDefinition* report = &reports_.first();
    for (const ReportDefinition& d : reports_)
        if (d.area == selected_) {
            report = &d;
            break;
        }
    if (wide_) {
        auto* row = new QHBoxLayout(content_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        QWidget* nav = buildNavigation(content_);
        nav->setFixedWidth(kNavigationWidth);
        row->addWidget(nav, 0, Qt::AlignTop);
        row->addWidget(buildWorkspace(*report, content_), 1, Qt::AlignTop);
    } else {
        auto* v = new QVBoxLayout(content_);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(14);
        v->addWidget(buildPicker(content_));
        v->addWidget(buildWorkspace(*report, content_));
    }
    content_->show();
}

QWidget* ReportsCenterScreen::buildNavigation(QWidget* parent) {
    auto* list = new QWidget;
    auto* v = new QVBoxLayout(list);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    for (const ReportDefinition& d : reports_) {
        const bool selected = d.area == selected_;
        auto* tile = new QPushButton(list);
        tile->setObjectName(QStringLiteral("reportsCenterTile-") + areaKey(d.area));
        tile->setAccessibleName(d.title);
        // A click toggles a checkable button, so clicking the selected tile would uncheck it. The
        // rebuild started by select() makes new tiles whose checked state comes from selected_
        // again.
        tile->setCheckable(true);
        tile->setChecked(selected);
        tile->setCursor(Qt::PointingHandCursor);
        setRowButton(tile, RowButton::navItem);
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(10, 6, 6, 6);
        row->setSpacing(10);
        IconLabel* icon = glyph(d.icon, 20, tile);
        if (selected)
            icon->setTone(TextTone::onPrimaryContainer);
        else
            setTextTone(icon, TextTone::primary);
        row->addWidget(icon);
        auto* title = new ElidedLabel(d.title, 1, tile);
        title->setTone(selected ? TextTone::onPrimaryContainer : TextTone::onSurface);
        QFont f = title->font();
        f.setWeight(selected ? QFont::DemiBold : QFont::Medium);
        title->setFont(f);
        // As with the glyphs, a press on the text has to reach the button underneath.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(title, 1);
        IconLabel* chevron = glyph("chevron-right", 16, tile);
        setTextTone(chevron, TextTone::muted);
        row->addWidget(chevron);
        // Copied by value for the click handler: select() replaces reports_, so a captured
        // reference to d would no longer be valid.
        const ReportArea area = d.area;
        connect(tile, &QPushButton::clicked, this, [this, area] { select(area); });
        v->addWidget(tile);
    }
    auto* card = new SectionCard(QStringLiteral("Reports"), list, nullptr, false, false, parent);
    card->setObjectName(QStringLiteral("reportsCenterNavigation"));
    return card;
}

// Narrow counterpart of buildNavigation(). Chips are added in the order of reports_, so a chip's
// index is also the index of its report.
QWidget* ReportsCenterScreen::buildPicker(QWidget* parent) {
    QList<ChipRow::Chip> chips;
    int selected = -1;
    for (const ReportDefinition& d : reports_) {
        // Read before the append, the size is the index this chip is about to get: for the third
        // report it is 2. Without a match the index stays -1.
        if (d.area == selected_) selected = static_cast<int>(chips.size());
        chips.append({d.title, d.icon, QStringLiteral("reportsCenterChip-") + areaKey(d.area)});
    }
    // The row scrolls by wheel, swipe and arrow keys; the selected chip is brought into view.
    auto* row = new ChipRow(chips, QString(), parent);
    row->setObjectName(QStringLiteral("reportsCenterPicker"));
    row->setSelectedIndex(selected);
    connect(row, &ChipRow::chipClicked, this, [this](int index) {
        // The index comes from the row, so it is checked against the list before at() is called,
        // which requires a valid position.
        if (index >= 0 && index < reports_.size()) select(reports_.at(index).area);
    });
    return row;
}

// Builds header, figure cards and guidance for one report, and points figuresBox_ and figures_ at
// the new grid. The report is read only while building; the buttons go by selected_ later.
QWidget* ReportsCenterScreen::buildWorkspace(const ReportDefinition& report, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("reportsCenterWorkspace"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);

    auto* refreshButton = new QToolButton;
    refreshButton->setObjectName(QStringLiteral("reportsCenterRefresh"));
    refreshButton->setProperty("iconFont", true);
    refreshButton->setText(iconText("refresh"));
    refreshButton->setToolTip(QStringLiteral("Refresh report data"));
    refreshButton->setAccessibleName(QStringLiteral("Refresh report data"));
    refreshButton->setAutoRaise(true);
    refreshButton->setFixedSize(44, 44);
    connect(refreshButton, &QToolButton::clicked, this, &ReportsCenterScreen::refresh);
    auto* open = new AppButton(AppButton::Role::filled, QStringLiteral("reportsCenterOpen"),
                               QStringLiteral("Open Report"), "open-in-new");
    connect(open, &QPushButton::clicked, this, &ReportsCenterScreen::openSelected);
    auto* header = new PageHeader(report.title, report.description, {}, nullptr, {refreshButton, open}, box);
    header->setObjectName(QStringLiteral("reportsCenterHeader"));
    v->addWidget(header);

    figuresBox_ = new QWidget(box);
    figuresBox_->setObjectName(QStringLiteral("reportsCenterFigures"));
    figures_ = new QGridLayout(figuresBox_);
    figures_->setContentsMargins(0, 0, 0, 0);
    figures_->setSpacing(kFigureGap);
    figuresBox_->installEventFilter(this);
    v->addWidget(figuresBox_);
    // The previous count belonged to a grid that is gone. Zero leaves rebuildFigures() no old
    // column stretches to clear, and it then sets the real count.
    figureColumns_ = 0;
    rebuildFigures();

    auto* body = new QWidget;
    auto* bv = new QVBoxLayout(body);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(14);
    auto* guidance = themedLabel(report.guidance, TextStyle::bodyMedium, 400, true, body);
    guidance->setObjectName(QStringLiteral("reportsCenterGuidance"));
    bv->addWidget(guidance);
    auto* actionRow = new QWidget(body);
    auto* actions = new WrapLayout(10, 10, actionRow);
    actions->setContentsMargins(0, 0, 0, 0);
    auto* view = new AppButton(AppButton::Role::outlined, QStringLiteral("reportsCenterView"),
                               QStringLiteral("View ") + report.title, report.icon, actionRow);
    connect(view, &QPushButton::clicked, this, &ReportsCenterScreen::openSelected);
    actions->addWidget(view);
    auto* exportChip = new AppButton(AppButton::Role::text, QStringLiteral("reportsCenterExportChip"),
                                     QStringLiteral("Export in report"), "download", actionRow);
    exportChip->setToolTip(QStringLiteral("Available export formats are shown inside the report."));
    setSurface(exportChip, Surface::raised);
    // As high as the button beside it, so the two sit on one line.
    view->ensurePolished();
    // Polishing first applies the style, on which the size hint depends. 44 is the lower limit: a
    // hint of 40 gives 44, a hint of 52 gives 52.
    exportChip->setFixedHeight(std::max(44, view->sizeHint().height()));
    actions->addWidget(exportChip);
    bv->addWidget(actionRow);
    auto* workspace = new SectionCard(QStringLiteral("Report Workspace"), body, nullptr, false, false, box);
    workspace->setObjectName(QStringLiteral("reportsCenterWorkspaceCard"));
    v->addWidget(workspace);
    return box;
}

// Empties the grid, collects the values the sources hold now and adds one card per metric of the
// selected area. Safe to call from any source's signal, since it returns when no workspace is
// built.
void ReportsCenterScreen::rebuildFigures() {
    if (!figuresBox_ || !figures_) return;
    // takeAt() hands the layout item over, so it is deleted here. The item does not own its
    // widget, which is released separately through the event loop.
    while (QLayoutItem* item = figures_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // A grid keeps the stretch of columns that no longer hold cards. Going from 4 columns to 2
    // without this reset would leave two empty columns taking up width.
    for (int c = 0; c < figureColumns_; ++c) figures_->setColumnStretch(c, 0);
    // Falls back to the screen's width when the box has none. A first count may be off before
    // layout; eventFilter() corrects it. The count must be at least 1, because the card positions
    // below are divided by it.
    figureColumns_ = figureColumns(figuresBox_->width() > 0 ? figuresBox_->width() : width());
    FigureSources sources;
    if (deps_.sales) {
        sources.listedSalesCount = deps_.sales->totalTransactions();
        sources.completedSalesTotal = deps_.sales->totalSales();
        sources.salesFigures = deps_.sales->figures();
        sources.figuresFailed = !deps_.sales->figuresError().isEmpty();
    }
    if (deps_.inventory) {
        sources.movementCount = deps_.inventory->movementCount();
        sources.lowStockCount = int(deps_.inventory->lowStockProducts().size());
    }
    if (deps_.customers) sources.customers = deps_.customers->allCustomers();
    // Laundry orders count only once loaded; until then these fields keep their defaults, as they
    // do for an absent source.
    if (deps_.laundry && deps_.laundry->isLoaded()) {
        const QList<LaundryOrder>& held = deps_.laundry->orders();
        sources.laundryOrders = int(held.size());
        sources.laundryUnpaid = int(std::count_if(held.begin(), held.end(), laundry_board::isOwing));
    }
    const QList<Metric> metrics = metricsFor(selected_, sources);
    for (int i = 0; i < metrics.size(); ++i) {
        const Metric& m = metrics[i];
        auto* inner = new QWidget;
        auto* iv = new QVBoxLayout(inner);
        iv->setContentsMargins(0, 0, 0, 0);
        iv->setSpacing(4);
        auto* label = new ElidedLabel(m.label, 1, inner);
        label->setTone(TextTone::muted);
        iv->addWidget(label);
        auto* value = new ElidedLabel(m.value, 1, inner);
        value->setObjectName(QStringLiteral("reportsCenterFigure-") + m.label);
        value->setTone(TextTone::onSurface);
        QFont f = value->font();
        f.setPixelSize(textSize(TextStyle::titleLarge));
        f.setWeight(QFont::ExtraBold);
        value->setFont(f);
        iv->addWidget(value);
        auto* card = new AppCard(inner, figuresBox_);
        // Fills row by row: with 3 columns, card index 4 lands in row 1, column 1.
        figures_->addWidget(card, i / figureColumns_, i % figureColumns_);
    }
    for (int c = 0; c < figureColumns_; ++c) figures_->setColumnStretch(c, 1);
}

}  // namespace qpos
