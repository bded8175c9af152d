/*
 * Shows one model either as a table or as a list of painted cards, switching with the row count
 * and the available width. ResponsiveDataView keeps both views on a stack, and updateForm picks
 * the page after model changes, resizes and shows. The card list asks its delegate for heights and
 * painting; CardDelegate handles the frame, padding and gap, while subclasses supply the content
 * and its height. Measuring and painting are separate passes, so a subclass must keep the two in
 * agreement.
 */
#include "widgets/responsive_data_view.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStackedLayout>
#include <QTableView>

#include "utils/responsive.h"
#include "widgets/app_card.h"
#include "widgets/state_views.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

QFont withPixelSize(QFont f, int px, int weight) {
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

}  // namespace

CardDelegate::CardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ColorTokens& t = currentTokens();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // The item rectangle includes the gap below the card, which sizeHint added, so it is taken off
    // before painting.
    const QRect card = option.rect.adjusted(0, 0, 0, -kGap);
    AppCardStyle::paint(*painter, QRectF(card), AppCardStyle::surface(t, selected));
    const QRect content = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // The clip, and any font or pen the subclass sets, must not leak into the next item painted
    // with the same painter.
    painter->save();
    painter->setClipRect(content);
    paintContent(painter, content, index, t, selected);
    painter->restore();
}

// An item 400 wide leaves 368 for the content; the height is the content's plus 40, from two
// paddings of 16 and the gap of 8.
QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = qMax(0, option.rect.width() - 2 * kPadding);
    return {option.rect.width(), contentHeight(index, width) + 2 * kPadding + kGap};
}

TableRowCardDelegate::TableRowCardDelegate(QObject* parent) : CardDelegate(parent) {}

// Draws downwards from the top of the content: the title, 4 pixels of space, then one line per
// further column. The font sizes and spacing must match contentHeight, because CardDelegate::paint
// clips whatever runs past the content.
void TableRowCardDelegate::paintContent(QPainter* p, const QRect& content, const QModelIndex& index,
                                        const ColorTokens& t, bool) const {
    const QAbstractItemModel* model = index.model();
    const QFont titleFont = withPixelSize(p->font(), 16, 800);
    const QFont labelFont = withPixelSize(p->font(), 13, 400);
    const QFont valueFont = withPixelSize(p->font(), 14, 600);
    const int titleHeight = QFontMetrics(titleFont).lineSpacing();
    const int lineHeight = QFontMetrics(valueFont).lineSpacing() + 6;
    int y = content.top();
    p->setFont(titleFont);
    p->setPen(t.onSurface);
    const QString title = index.siblingAtColumn(0).data(Qt::DisplayRole).toString();
    p->drawText(QRect(content.left(), y, content.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, content.width()));
    y += titleHeight + 4;
    // Labels get 130 pixels, or half of a narrow card: content 368 wide leaves 238 for values,
    // content 200 wide splits 100 and 100.
    const int labelWidth = qMin(130, content.width() / 2);
    for (int column = 1; column < model->columnCount(index.parent()); ++column) {
        const QString label = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        const QString value = index.siblingAtColumn(column).data(Qt::DisplayRole).toString();
        p->setFont(labelFont);
        p->setPen(mutedText(t));
        // Eliding the label 8 pixels short of its column keeps it from touching the value.
        p->drawText(QRect(content.left(), y, labelWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(labelFont).elidedText(label, Qt::ElideRight, labelWidth - 8));
        p->setFont(valueFont);
        p->setPen(t.onSurface);
        const int valueWidth = content.width() - labelWidth;
        p->drawText(QRect(content.left() + labelWidth, y, valueWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(valueFont).elidedText(value, Qt::ElideRight, valueWidth));
        y += lineHeight;
    }
}

// Depends on the column count and fonts, not on the row's data or the width, since long texts are
// elided rather than wrapped. Four columns give the title line, 4 pixels and three value lines.
// This is what lets the list treat its items as uniform.
int TableRowCardDelegate::contentHeight(const QModelIndex& index, int) const {
    const QFont base;
    const int titleHeight = QFontMetrics(withPixelSize(base, 16, 800)).lineSpacing();
    const int lineHeight = QFontMetrics(withPixelSize(base, 14, 600)).lineSpacing() + 6;
    const int columns = index.model() ? index.model()->columnCount(index.parent()) : 1;
    return titleHeight + 4 + qMax(0, columns - 1) * lineHeight;
}

MobileCardList::MobileCardList(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("mobileCardList"));
    // cardsHeight also reads this flag and then measures only the first row, so a delegate whose
    // cards differ in height needs it turned off.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setProperty("cardList", true);
    viewport()->setAutoFillBackground(false);
    setCardDelegate(new TableRowCardDelegate(this));
}

// setItemDelegate does not take ownership, so a delegate without a parent is adopted here; one
// that has a parent stays with it. The fitted height is then recomputed for the new card size.
void MobileCardList::setCardDelegate(CardDelegate* delegate) {
    if (delegate && !delegate->parent()) delegate->setParent(this);
    delegate_ = delegate;
    setItemDelegate(delegate);
    updateFit();
}

void MobileCardList::setModel(QAbstractItemModel* m) {
    // Must come before the base call, while model() still returns the old model; otherwise changes
    // there would go on triggering updateFit.
    if (model()) disconnect(model(), nullptr, this, nullptr);
    QListView::setModel(m);
    if (m) {
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(m, signal, this, [this] { updateFit(); });
        connect(m, &QAbstractItemModel::modelReset, this, [this] { updateFit(); });
        connect(m, &QAbstractItemModel::layoutChanged, this, [this] { updateFit(); });
    }
    updateFit();
}

void MobileCardList::setFitToContents(bool fit) {
    fit_ = fit;
    setVerticalScrollBarPolicy(fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // updateFit pins both the minimum and maximum height, so leaving fit mode has to release both
    // before the list can be resized again.
    if (!fit) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    updateFit();
}

// Zero without a model, delegate or rows. The gap below the last card is counted too: five uniform
// items of 100 give 500.
int MobileCardList::cardsHeight() const {
    QAbstractItemModel* m = model();
    if (!m || !delegate_) return 0;
    const int rows = m->rowCount(rootIndex());
    if (rows == 0) return 0;
    QStyleOptionViewItem option;
    // Only the width matters to the delegate here; the height is what is being asked for.
    option.rect = QRect(0, 0, viewport()->width(), 0);
    if (uniformItemSizes()) return rows * delegate_->sizeHint(option, m->index(0, modelColumn(), rootIndex())).height();
    int total = 0;
    for (int r = 0; r < rows; ++r)
        total += delegate_->sizeHint(option, m->index(r, modelColumn(), rootIndex())).height();
    return total;
}

void MobileCardList::updateFit() {
    if (!fit_) return;
    setFixedHeight(cardsHeight() + 2 * frameWidth());
}

QSize MobileCardList::sizeHint() const {
    if (fit_) return {QListView::sizeHint().width(), cardsHeight() + 2 * frameWidth()};
    return QListView::sizeHint();
}

// The table, cards and optional empty state are created or passed in without needing a parent;
// adding them to the stack makes them children of this view.
ResponsiveDataView::ResponsiveDataView(QAbstractItemModel* model, QTableView* table, CardDelegate* cardDelegate,
                                       EmptyState* emptyState, QWidget* parent)
    : QWidget(parent),
      model_(model),
      table_(table ? table : new QTableView()),
      cards_(new MobileCardList()),
      empty_(emptyState),
      nothing_(new QWidget()),
      stack_(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("responsiveDataView"));
    stack_->setContentsMargins(0, 0, 0, 0);
    if (table_->objectName().isEmpty()) table_->setObjectName(QStringLiteral("dataTable"));
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(44);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setShowGrid(false);
    // A table that arrives with its own model keeps it, while the cards and the row count use the
    // model given here.
    if (!table_->model()) table_->setModel(model);
    cards_->setModel(model);
    if (cardDelegate) cards_->setCardDelegate(cardDelegate);
    nothing_->setObjectName(QStringLiteral("dataViewNothing"));
    nothing_->setFixedSize(0, 0);
    stack_->addWidget(nothing_);
    stack_->addWidget(table_);
    stack_->addWidget(cards_);
    if (empty_) stack_->addWidget(empty_);
    // Connected after the cards' own handlers, so on a row change a fitted list has its new height
    // before the form is chosen.
    if (model) {
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, [this] { updateForm(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { updateForm(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { updateForm(); });
    }
    updateForm();
}

// The row count is checked first, so no records means empty at any width. On a tablet window, a
// view 899 wide gives cards and one 900 wide gives the table; desktop and mobile ignore the view's
// own width.
DataViewForm ResponsiveDataView::formFor(int rowCount, int windowWidth, int availableWidth) {
    if (rowCount <= 0) return DataViewForm::empty;
    switch (Responsive::deviceType(windowWidth)) {
    case DeviceType::desktop: return DataViewForm::table;
    case DeviceType::tablet: return availableWidth >= kTabletTableWidth ? DataViewForm::table : DataViewForm::cards;
    case DeviceType::mobile: return DataViewForm::cards;
    }
    return DataViewForm::cards;
}

// The device type comes from the window's width, while the tablet threshold uses this view's
// width, which may be smaller beside other content.
void ResponsiveDataView::updateForm() {
    const int rows = model_ ? model_->rowCount() : 0;
    const QWidget* w = window();
    const DataViewForm next = formFor(rows, w ? w->width() : width(), width());
    QWidget* page = nothing_;
    switch (next) {
    case DataViewForm::empty: page = empty_ ? static_cast<QWidget*>(empty_) : nothing_; break;
    case DataViewForm::table: page = table_; break;
    case DataViewForm::cards: page = cards_; break;
    }
    // Checked apart from the form, because form_ already starts as empty and the right page must
    // still be raised on the first call.
    if (stack_->currentWidget() != page) stack_->setCurrentWidget(page);
    if (next != form_) {
        form_ = next;
        // The size hints depend on form_, so the parent layout is told to ask again, and form_ is
        // stored before listeners hear of the change.
        updateGeometry();
        emit formChanged(next);
    }
}

QSize ResponsiveDataView::sizeHint() const {
    // With no records and no empty state, both hints collapse to zero so that the view asks for no
    // space in its parent layout.
    if (form_ == DataViewForm::empty && !empty_) return {0, 0};
    return QWidget::sizeHint();
}

QSize ResponsiveDataView::minimumSizeHint() const {
    if (form_ == DataViewForm::empty && !empty_) return {0, 0};
    return QWidget::minimumSizeHint();
}

void ResponsiveDataView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateForm();
}

void ResponsiveDataView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The view may have been placed in another window since the last update, so the window width
    // is read again.
    updateForm();
}

}  // namespace qpos
