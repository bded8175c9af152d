/*
 * Shows the stock report as two tables, one for products and one for ingredients, with count
 * pills, filter and period chips, and CSV and print actions. The section does not filter: a chip
 * click stores the choice and emits a signal, and the owner answers with setRows(). setRows()
 * keeps the full list for export, print and the pills, splits it over the two table models and
 * switches between the tables and the empty state. Each table is a ResponsiveDataView built from a
 * QTableView with a status pill delegate and a card delegate, and both delegates paint through
 * paintBadge().
 */
#include "presentation/screens/inventory/stock_report_section.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QTableView>
#include <QToolButton>

#include "presentation/screens/inventory/inventory_center_nav.h"
#include "presentation/screens/inventory/inventory_ui.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/icons.h"
#include "widgets/responsive_data_view.h"
#include "widgets/state_views.h"
#include "widgets/status_pill.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace {

using stock_report::Row;

// Adds the unit after a space, or leaves the bare number when the unit is empty, so that no
// trailing space appears.
QString withUnit(double quantity, const QString& unit) {
    const QString q = AppFormatters::quantity(quantity);
    return unit.isEmpty() ? q : q + QLatin1Char(' ') + unit;
}

QColor statusColor(bool flagged, const ColorTokens& t) { return flagged ? t.error : inventory_ui::goodColor(t); }

// Draws a pill as wide as its text plus 20 pixels: a text 40 wide gives a pill 60 wide and 24
// high. It is centred vertically in the area and sits at its left or right end. The painter's
// font, pen and brush are left changed, so callers wrap the call in save() and restore().
void paintBadge(QPainter* p, const QRect& area, const QString& text, bool flagged, const ColorTokens& t,
                Qt::Alignment align) {
    QFont f = p->font();
    f.setBold(true);
    f.setPixelSize(12);
    p->setFont(f);
    const int w = QFontMetrics(f).horizontalAdvance(text) + 20;
    const int h = 24;
    // Only the AlignRight bit is looked at; any other alignment puts the pill at the left.
    const int x = align & Qt::AlignRight ? area.right() - w : area.left();
    const QRect pill(x, area.center().y() - h / 2, w, h);
    const QColor tone = statusColor(flagged, t);
    p->setPen(Qt::NoPen);
    p->setBrush(withOpacity(tone, 0.10));
    p->drawRoundedRect(pill, h / 2.0, h / 2.0);
    p->setPen(tone);
    p->drawText(pill, Qt::AlignCenter, text);
}

// The "Status" column as a pill.
class StatusBadgeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // The text is emptied but the item is still drawn by the style, so the cell keeps its
        // normal background. Without this the plain text would show behind the pill.
        base.text.clear();
        const QStyle* style = base.widget ? base.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &base, p, base.widget);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The pill text comes from the display role and its colour from FlaggedRole, which the
        // model answers for any column of the row.
        paintBadge(p, option.rect.adjusted(8, 0, -8, 0), index.data().toString(),
                   index.data(StockReportTableModel::FlaggedRole).toBool(), currentTokens(), Qt::AlignLeft);
        p->restore();
    }
};

// The narrow form: name and category over four small metric boxes, the
// status at the right.
class StockReportCardDelegate : public CardDelegate {
public:
    using CardDelegate::CardDelegate;

protected:
    void paintContent(QPainter* p, const QRect& r, const QModelIndex& index, const ColorTokens& t,
                      bool) const override {
        // The cast is unchecked, so this delegate must only be used on a view whose model is a
        // StockReportTableModel itself, not a proxy around one.
        const auto* model = static_cast<const StockReportTableModel*>(index.model());
        const Row& row = model->rowAt(index.row());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Both fonts are copied before paintBadge() runs, because that call leaves a bold 12 pixel
        // font on the painter and the small text would turn bold.
        QFont bold = p->font();
        bold.setBold(true);
        bold.setPixelSize(15);
        QFont small = p->font();
        small.setPixelSize(12);
        const QRect badgeArea(r.right() - 130, r.top(), 130, 24);
        paintBadge(p, badgeArea, row.status, row.low || row.out, t, Qt::AlignRight);
        p->setFont(bold);
        p->setPen(t.onSurface);
        // The name and the category stop 140 pixels before the right edge, which keeps them clear
        // of the 130 pixel badge area.
        const QRect nameRect(r.left(), r.top(), r.width() - 140, 20);
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bold).elidedText(row.name, Qt::ElideRight, nameRect.width()));
        p->setFont(small);
        p->setPen(mutedText(t));
        p->drawText(QRect(r.left(), r.top() + 22, r.width() - 140, 18), Qt::AlignLeft | Qt::AlignVCenter, row.category);
        const QStringList labels{QStringLiteral("Stock"), QStringLiteral("In"), QStringLiteral("Out"),
                                 QStringLiteral("Low Alert")};
        const QStringList values{withUnit(row.stock, row.unit), withUnit(row.stockIn, row.unit),
                                 withUnit(row.stockOut, row.unit), withUnit(row.lowStockLevel, row.unit)};
        // Four boxes share the width with three gaps. For a width of 400, boxW is (400 - 12) / 4 =
        // 97 and the boxes start at 0, 101, 202 and 303, so the last one ends exactly at 400.
        const int gap = 4;
        const int boxW = (r.width() - 3 * gap) / 4;
        for (int i = 0; i < 4; ++i) {
            const QRect box(r.left() + i * (boxW + gap), r.top() + 48, boxW, 44);
            p->setPen(Qt::NoPen);
            p->setBrush(withOpacity(t.primary, t.dark ? 0.14 : 0.06));
            p->drawRoundedRect(box, 8, 8);
            p->setFont(small);
            p->setPen(mutedText(t));
            // The text area is inset by 8 on the left and 4 on the right, which is the 12 taken
            // off the width when the text is shortened. Change the two together.
            p->drawText(box.adjusted(8, 4, -4, -22), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(small).elidedText(labels.at(i), Qt::ElideRight, box.width() - 12));
            QFont value = small;
            value.setBold(true);
            p->setFont(value);
            p->setPen(t.onSurface);
            p->drawText(box.adjusted(8, 20, -4, -4), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(value).elidedText(values.at(i), Qt::ElideRight, box.width() - 12));
        }
        p->restore();
    }
    // The boxes start at 48 and are 44 high, which makes 92. It must follow any change to those
    // numbers in paintContent().
    int contentHeight(const QModelIndex&, int) const override { return 92; }
};

// Column 6 is the status column of StockReportTableModel::data(), so moving that column means
// changing the number here too. A view does not own its item delegates, which is why the badge
// delegate gets the table as its parent.
ResponsiveDataView* makeTable(StockReportTableModel* model, QWidget* parent) {
    auto* table = new QTableView;
    table->setItemDelegateForColumn(6, new StatusBadgeDelegate(table));
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(48);
    table->horizontalHeader()->setFixedHeight(42);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setShowGrid(false);
    table->setFocusPolicy(Qt::StrongFocus);
    auto* view = new ResponsiveDataView(model, table, new StockReportCardDelegate, nullptr, parent);
    return view;
}

}  // namespace

// Returns no value when the user cancels, since QFileDialog then gives an empty path. The dialog
// opens over the given parent or, if there is none or it has been destroyed, over the active
// window.
std::optional<QString> DialogSaveFileChooser::chooseSavePath(const QString& title, const QString& suggestedName,
                                                             const QString& extension) {
    const QString path =
        QFileDialog::getSaveFileName(parent_ ? parent_.data() : QApplication::activeWindow(), title, suggestedName,
                                     QStringLiteral("%1 (*.%2)").arg(extension.toUpper(), extension));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

// ---------------------------------------------------------------- model

void StockReportTableModel::setRows(QList<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// A valid parent has no rows or columns, because this is a flat table and not a tree.
int StockReportTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int StockReportTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 7; }

// Flag and row number are answered for every column, so a delegate can ask from whichever cell it
// paints. The numeric columns 2 to 5 are right-aligned, and their values are already text with the
// unit attached.
QVariant StockReportTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Row& r = rows_.at(index.row());
    if (role == FlaggedRole) return r.low || r.out;
    if (role == RowIndexRole) return index.row();
    if (role == Qt::TextAlignmentRole)
        return index.column() >= 2 && index.column() <= 5 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                          : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case 0: return r.name;
    case 1: return r.category;
    case 2: return withUnit(r.stock, r.unit);
    case 3: return withUnit(r.stockIn, r.unit);
    case 4: return withUnit(r.stockOut, r.unit);
    case 5: return withUnit(r.lowStockLevel, r.unit);
    case 6: return r.status;
    default: return {};
    }
}

QVariant StockReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // One title for each of the seven columns, in the same order as the cases in data().
    static const QStringList headers{QStringLiteral("Name"),  QStringLiteral("Category"), QStringLiteral("Stock"),
                                     QStringLiteral("In"),    QStringLiteral("Out"),      QStringLiteral("Low Alert"),
                                     QStringLiteral("Status")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers.size())
        return headers.at(section);
    return {};
}

// ---------------------------------------------------------------- section

StockReportSection::StockReportSection(Dependencies deps, QWidget* parent) : QWidget(parent), deps_(deps) {
    setObjectName(QStringLiteral("stockReportSection"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);

    showing_ = themedLabel({}, TextStyle::bodyMedium, 600, true, this);
    showing_->setObjectName(QStringLiteral("stockReportShowing"));
    v->addWidget(showing_);

    filterChips_ =
        new ChipRow({{QStringLiteral("All")}, {QStringLiteral("Low Stock")}, {QStringLiteral("Out of Stock")}},
                    QStringLiteral("stockReportFilter"), this);
    filterChips_->setSelectedIndex(0);
    v->addWidget(filterChips_);
    rangeChips_ = new ChipRow({{QStringLiteral("Today")},
                               {QStringLiteral("Yesterday")},
                               {QStringLiteral("Weekly")},
                               {QStringLiteral("Monthly")}},
                              QStringLiteral("stockReportRange"), this);
    rangeChips_->setSelectedIndex(0);
    v->addWidget(rangeChips_);
    // The chip index is cast straight to the enum, so the chips must be in the same order as the
    // values of stock_report::Filter. The field is set before the signal goes out, so a slot that
    // calls filter() reads the new choice.
    connect(filterChips_, &ChipRow::chipClicked, this, [this](int i) {
        filterChips_->setSelectedIndex(i);
        filter_ = static_cast<stock_report::Filter>(i);
        emit filterChanged(filter_);
    });
    // Works like the filter chips: the chip order must match stock_report::Range. The range is
    // also passed along with the rows when they are exported or printed.
    connect(rangeChips_, &ChipRow::chipClicked, this, [this](int i) {
        rangeChips_->setSelectedIndex(i);
        range_ = static_cast<stock_report::Range>(i);
        emit rangeChanged(range_);
    });

    actions_ = new QWidget(this);
    actionsLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, actions_);
    actionsLayout_->setContentsMargins(0, 0, 0, 0);
    actionsLayout_->setSpacing(10);
    export_ = new QPushButton(QStringLiteral("Export CSV"), actions_);
    export_->setObjectName(QStringLiteral("stockReportExportCsv"));
    export_->setAutoDefault(false);
    more_ = new QToolButton(actions_);
    more_->setObjectName(QStringLiteral("stockReportMoreActions"));
    more_->setText(QStringLiteral("More Actions"));
    more_->setToolTip(QStringLiteral("More report actions"));
    more_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    more_->setPopupMode(QToolButton::InstantPopup);
    more_->setMinimumHeight(48);
    more_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSurface(more_, Surface::outlined);
    setTextStyle(more_, TextStyle::bodyMedium, 600);
    menu_ = new QMenu(more_);
    QAction* printAction = menu_->addAction(QStringLiteral("Print"));
    printAction->setObjectName(QStringLiteral("stockReportPrintAction"));
    printAction->setData(QStringLiteral("print"));
    more_->setMenu(menu_);
    actionsLayout_->addWidget(export_, 1);
    actionsLayout_->addWidget(more_, 1);
    v->addWidget(actions_);
    connect(export_, &QPushButton::clicked, this, [this] { exportCsv(); });
    connect(printAction, &QAction::triggered, this, [this] { print(); });

    body_ = new QStackedLayout;
    panel_ = new QWidget(this);
    auto* pv = new QVBoxLayout(panel_);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(8);
    auto* pillBox = new QWidget(panel_);
    auto* pillWrap = new WrapLayout(8, 8, pillBox);
    // updatePills() fills these four labels by position, so their number and order must match its
    // table.
    for (int i = 0; i < 4; ++i) {
        auto* pill = new QLabel(pillBox);
        pill->setObjectName(QStringLiteral("stockReportPill%1").arg(i));
        pillWrap->addWidget(pill);
        pills_.append(pill);
    }
    pv->addWidget(pillBox);
    productTitle_ = themedLabel(QStringLiteral("Products"), TextStyle::titleSmall, 800, false, panel_);
    productModel_ = new StockReportTableModel(this);
    productView_ = makeTable(productModel_, panel_);
    productView_->setObjectName(QStringLiteral("stockReportProducts"));
    ingredientTitle_ = themedLabel(QStringLiteral("Coffee Ingredients"), TextStyle::titleSmall, 800, false, panel_);
    ingredientModel_ = new StockReportTableModel(this);
    ingredientView_ = makeTable(ingredientModel_, panel_);
    ingredientView_->setObjectName(QStringLiteral("stockReportIngredients"));
    pv->addWidget(productTitle_);
    // The tables share the fixed panel height at 3 to 1 in favour of the products. A hidden table
    // takes no space, so the other one then gets all of it.
    pv->addWidget(productView_, 3);
    pv->addWidget(ingredientTitle_);
    pv->addWidget(ingredientView_, 1);
    empty_ = new EmptyState(QStringLiteral("No stocks to show"),
                            QStringLiteral("Change the filter or add product/ingredient stocks."), "package-variant",
                            nullptr, this);
    empty_->setObjectName(QStringLiteral("stockReportEmpty"));
    body_->addWidget(panel_);
    body_->addWidget(empty_);
    v->addLayout(body_);
    setWindowHeight(768);
    setRows({}, 0);
}

// Both the export and the print take their time from here, so a clock passed in the dependencies
// decides the date of either.
QDateTime StockReportSection::now() const { return (deps_.clock ? *deps_.clock : Clock::system()).nowDateTime(); }

// The height is held between 560 and 960 before 46 percent is taken: 768 gives 353, and the limits
// give 257 and 441. The fraction is cut off, not rounded.
void StockReportSection::setWindowHeight(int height) {
    panel_->setFixedHeight(static_cast<int>(std::clamp(height, 560, 960) * 0.46));
}

// Replaces everything on show. The total is used only in the count line, so 20 rows with a total
// of 35 read "Showing 20 of 35 report rows".
void StockReportSection::setRows(const QList<Row>& shown, int total) {
    rows_ = shown;
    showing_->setText(QStringLiteral("Showing %1 of %2 report rows").arg(shown.size()).arg(total));
    QList<Row> products, ingredients;
    // Any row whose section is not the product section lands in the ingredient table, including
    // one with an unknown section.
    for (const Row& r : shown) (r.section == stock_report::kProductSection ? products : ingredients).append(r);
    productModel_->setRows(products);
    ingredientModel_->setRows(ingredients);
    productTitle_->setVisible(!products.isEmpty());
    productView_->setVisible(!products.isEmpty());
    ingredientTitle_->setVisible(!ingredients.isEmpty());
    ingredientView_->setVisible(!ingredients.isEmpty());
    // Export and print are disabled with an empty list, and the stack turns to the empty state,
    // which hides the pills with the panel they sit on.
    const bool any = !shown.isEmpty();
    export_->setEnabled(any);
    more_->setEnabled(any);
    body_->setCurrentWidget(any ? panel_ : static_cast<QWidget*>(empty_));
    updatePills();
}

// Counts rows_, the rows on show, and not the total given to setRows(). "Low" and "Out" take the
// error tone as soon as they pass zero: three low rows give "Low: 3" in the error tone, none gives
// "Low: 0" in the primary one.
void StockReportSection::updatePills() {
    const stock_report::Counts c = stock_report::countRows(rows_);
    const struct {
        QString label;
        int count;
        bool alert;
    } pills[] = {{QStringLiteral("Items"), c.items, false},
                 {QStringLiteral("Available"), c.available, false},
                 {QStringLiteral("Low"), c.low, c.low > 0},
                 {QStringLiteral("Out"), c.out, c.out > 0}};
    for (int i = 0; i < 4; ++i) {
        pills_.at(i)->setText(QStringLiteral("%1: %2").arg(pills[i].label).arg(pills[i].count));
        setPillTone(pills_.at(i), pills[i].alert ? StatusTone::error : StatusTone::primary);
    }
}

// From 560 pixels up the two buttons sit side by side in a row of at most 620; below that they are
// stacked and the width limit is lifted. A section 800 wide thus has a 620 wide row, and one 500
// wide uses its full width.
void StockReportSection::applyActionLayout() {
    const bool wide = width() >= 560;
    actionsLayout_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    actions_->setMaximumWidth(wide ? 620 : QWIDGETSIZE_MAX);
}

void StockReportSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyActionLayout();
}

// Exports both sections in one go, as rows_ is the list before the split. Nothing happens without
// rows or a file chooser.
void StockReportSection::exportCsv() {
    if (rows_.isEmpty() || !deps_.files) return;
    const auto message = stock_report::exportCsv(*deps_.files, rows_, range_, now().date());
    // No message means that nothing is shown. Whether it counts as an error is read from its first
    // words, so the wording in stock_report::exportCsv() must keep this prefix.
    if (message) AppMessenger::showMessage(*message, message->startsWith(QLatin1String("Export failed")));
}

void StockReportSection::print() {
    if (rows_.isEmpty()) return;
    // The settings stay empty without a settings view model, and printReport() is called all the
    // same.
    std::optional<StoreSettings> settings;
    if (deps_.settings) settings = deps_.settings->settings();
    // The section is the context of the continuation, so it runs on the section's thread and is
    // dropped if the section is destroyed before printing ends. Any text other than the exact
    // success sentence is shown as an error.
    stock_report::printReport(settings, rows_, range_, now(), deps_.printers).then(this, [](const QString& message) {
        AppMessenger::showMessage(message, message != QLatin1String("Inventory report printed."));
    });
}

}  // namespace qpos
