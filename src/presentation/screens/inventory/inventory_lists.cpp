/*
 * Supplies the model, the grid view and the row painters for the product, low-stock and movement
 * lists. Products enter through InventoryProductModel, and the delegates read whole Product
 * records from it by row, while movement rows are read through model roles. The mini buttons on a
 * product card are painted shapes rather than widgets, so painting and mouse handling share the
 * same rectangle helpers. Clicks and keys on a card both end in the cardAction signal, which
 * carries the row and the requested action.
 */
#include "presentation/screens/inventory/inventory_lists.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "models/stock_movement.h"
#include "presentation/screens/inventory/inventory_ui.h"
#include "utils/app_formatters.h"
#include "viewmodels/inventory_viewmodel.h"
#include "widgets/icons.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

constexpr int kCardPadding = 12;
constexpr int kButtonHeight = 40;

// The gap between cards is cut from the right and bottom of each cell, so neighbouring cards never
// touch although the cells do.
QRect cardRect(const QRect& cell) { return cell.adjusted(0, 0, -ProductGridView::kGap, -ProductGridView::kGap); }

// Splits the padded width of the card into three equal buttons with 6 pixels between them, placed
// by the enum value of the action. A card 300 wide has 276 inside, giving buttons of 88 at offsets
// 0, 94 and 188. The enum values must therefore remain 0, 1 and 2.
QRect miniButtonRect(const QRect& card, ProductCardAction action) {
    const QRect inner = card.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding);
    const int gap = 6;
    const int w = (inner.width() - 2 * gap) / 3;
    const int i = static_cast<int>(action);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to make the button end
    // exactly on it.
    return {inner.left() + i * (w + gap), inner.bottom() - kButtonHeight + 1, w, kButtonHeight};
}

void drawIcon(QPainter* p, const QRect& r, const char* icon, int px, const QColor& color) {
    p->setFont(iconFont(px));
    p->setPen(color);
    p->drawText(r, Qt::AlignCenter, iconText(icon));
}

// The limit itself counts as low: with a level of 5, a stock of 5 is low and 6 is not. Products
// whose stock is not tracked are never low, whatever their numbers.
bool isLow(const Product& p) { return p.trackStockQuantity && p.stockQty <= p.lowStockLevel; }

class ProductCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The view must be set directly on an InventoryProductModel. With a proxy model in
        // between, index.model() would be the proxy and this cast would be undefined behaviour.
        const auto* model = static_cast<const InventoryProductModel*>(index.model());
        const Product& product = model->productAt(index.row());
        const ColorTokens& t = currentTokens();
        const QRect card = cardRect(option.rect);
        const bool current = option.state & QStyle::State_HasFocus;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(current ? t.primary : cardOutline(t), current ? 1.6 : 1));
        p->setBrush(t.card);
        // Moving the edge in by half a pixel centres the one-pixel outline on whole pixels, so
        // antialiasing does not smear it over two.
        p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

        const QRect inner = card.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding);
        QFont name = option.font;
        name.setPixelSize(15);
        name.setBold(true);
        const bool low = isLow(product);
        // Reserves room for the warning icon, 4 pixels of space and 18 of icon. The icon follows
        // the end of the elided name, so without this a long name would push it past the card's
        // padding.
        const int warn = low ? 22 : 0;
        p->setFont(name);
        p->setPen(t.onSurface);
        const QRect nameRect(inner.left(), inner.top(), inner.width() - warn, 20);
        const QString elided = QFontMetrics(name).elidedText(product.name, Qt::ElideRight, nameRect.width());
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, elided);
        if (low)
            drawIcon(p, QRect(nameRect.left() + QFontMetrics(name).horizontalAdvance(elided) + 4, inner.top(), 18, 20),
                     "alert", 16, t.error);
        QFont small = option.font;
        small.setPixelSize(12);
        p->setFont(small);
        p->setPen(mutedText(t));
        const QString category =
            product.categoryName.isEmpty() ? QStringLiteral("Uncategorized") : product.categoryName;
        p->drawText(QRect(inner.left(), inner.top() + 22, inner.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(small).elidedText(category + QStringLiteral(" \u2022 ") + product.unit, Qt::ElideRight,
                                                   inner.width()));
        QFont stock = option.font;
        stock.setPixelSize(13);
        stock.setBold(true);
        p->setFont(stock);
        p->setPen(low ? t.error : t.onSurface);
        p->drawText(QRect(inner.left(), inner.top() + 40, inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("Stock ") + AppFormatters::quantity(product.stockQty));

        const struct {
            ProductCardAction action;
            const char* icon;
            const char* label;
        } buttons[] = {{ProductCardAction::adjust, "tune", "Adjust"},
                       {ProductCardAction::edit, "pencil", "Edit"},
                       {ProductCardAction::remove, "delete", "Delete"}};
        for (const auto& b : buttons) {
            // The same helper serves buttonRect(), so the area that reacts to a click is the one
            // drawn here.
            const QRect r = miniButtonRect(card, b.action);
            const bool danger = b.action == ProductCardAction::remove;
            const QColor tone = danger ? t.error : t.primary;
            p->setPen(Qt::NoPen);
            p->setBrush(withOpacity(tone, t.dark ? 0.20 : 0.08));
            p->drawRoundedRect(r, 10, 10);
            // The icon and label share the 40 pixel button: the icon's strip covers 2 to 22 from
            // the top and the label's 20 to 38, each centred in its own strip.
            drawIcon(p, QRect(r.left(), r.top() + 2, r.width(), 20), b.icon, 16, tone);
            p->setFont(small);
            p->setPen(tone);
            p->drawText(QRect(r.left(), r.top() + 20, r.width(), 18), Qt::AlignCenter, QString::fromLatin1(b.label));
        }
        p->restore();
    }
    // The card has no preferred size and returns what the view passes in. Its dimensions are
    // decided by the grid size set in updateGrid().
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override { return option.rect.size(); }
};

}  // namespace

void InventoryProductModel::setProducts(QList<Product> products) {
    // A full reset makes attached views drop their current index and selection, so a caller that
    // wants to keep the current card must restore it afterwards.
    beginResetModel();
    products_ = std::move(products);
    endResetModel();
}

int InventoryProductModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so a valid parent must report zero rows.
    return parent.isValid() ? 0 : static_cast<int>(products_.size());
}

QVariant InventoryProductModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= products_.size()) return {};
    // The painters take the product itself from productAt(). The name is given here for Qt's own
    // uses, such as keyboard search and screen readers.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return products_.at(index.row()).name;
    return {};
}

ProductGridView::ProductGridView(QWidget* parent) : QListView(parent) {
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    // Icon mode lets items be dragged about by default; static movement keeps the cards in their
    // grid places.
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setListSurface(this, ListSurface::plain);
    setItemDelegate(new ProductCardDelegate(this));
    setMouseTracking(true);
}

void ProductGridView::updateGrid() {
    const int width = viewport()->width();
    // columns_ has to be updated before setGridSize(), since rowHeight() depends on it: one column
    // gives cells 118 + 10 = 128 high, more give 148 + 10 = 158. The count is also a divisor
    // below, so it must not be zero.
    columns_ = stock_report::productGridColumns(width);
    // Integer division leaves any remainder unused at the right: a width of 640 in three columns
    // gives cells of 213 and one spare pixel. Cells are never narrower than 120.
    const int cell = std::max(120, width / columns_);
    setGridSize(QSize(cell, rowHeight() + kGap));
}

void ProductGridView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    updateGrid();
}

QRect ProductGridView::buttonRect(const QModelIndex& index, ProductCardAction action) const {
    // Follows the same steps as the card painter, from cell to card to button. visualRect()
    // already accounts for scrolling.
    return miniButtonRect(cardRect(visualRect(index)), action);
}

void ProductGridView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        for (ProductCardAction a : {ProductCardAction::adjust, ProductCardAction::edit, ProductCardAction::remove}) {
            if (buttonRect(index, a).contains(event->position().toPoint())) {
                // The card becomes current before the signal goes out, so receivers that look at
                // the current index find the card that was clicked. A release on a button ends
                // here and does not reach the base class, which would otherwise report an ordinary
                // item click.
                setCurrentIndex(index);
                emit cardAction(index.row(), a);
                event->accept();
                return;
            }
        }
    }
    QListView::mouseReleaseEvent(event);
}

void ProductGridView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    // A held key acts once, because its repeats skip the switch and go to the base class.
    if (index.isValid() && !event->isAutoRepeat()) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: emit cardAction(index.row(), ProductCardAction::adjust); return;
        // Returning early keeps this key press from the base class, where a letter would start a
        // search for a product by name.
        case Qt::Key_E: emit cardAction(index.row(), ProductCardAction::edit); return;
        case Qt::Key_Delete: emit cardAction(index.row(), ProductCardAction::remove); return;
        default: break;
        }
    }
    QListView::keyPressEvent(event);
}

void LowStockDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // As with the product cards, the index must come straight from an InventoryProductModel.
    const auto* model = static_cast<const InventoryProductModel*>(index.model());
    const Product& product = model->productAt(index.row());
    const ColorTokens& t = currentTokens();
    const QRect r = option.rect.adjusted(12, 0, -12, 0);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_HasFocus) p->fillRect(option.rect, withOpacity(t.primary, 0.08));
    drawIcon(p, QRect(r.left(), r.top(), 28, r.height()), "alert", 20, t.error);
    QFont name = option.font;
    name.setPixelSize(14);
    name.setBold(true);
    QFont small = option.font;
    small.setPixelSize(12);
    const QString left = AppFormatters::quantity(product.stockQty) + QStringLiteral(" left");
    // The quantity is measured first and the name gets what is left. In a row 400 wide, 376 remain
    // after the insets; if the quantity measures 40, trailing is 48 and the name has 376 - 40 - 48
    // = 288 before it is elided.
    const int trailing = QFontMetrics(name).horizontalAdvance(left) + 8;
    const QRect text(r.left() + 40, r.top(), r.width() - 40 - trailing, r.height());
    p->setFont(name);
    p->setPen(t.onSurface);
    p->drawText(QRect(text.left(), text.top() + 8, text.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(name).elidedText(product.name, Qt::ElideRight, text.width()));
    p->setFont(small);
    p->setPen(mutedText(t));
    p->drawText(QRect(text.left(), text.top() + 28, text.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("Low alert ") + AppFormatters::quantity(product.lowStockLevel));
    p->setFont(name);
    p->setPen(t.error);
    p->drawText(QRect(r.right() - trailing, r.top(), trailing, r.height()), Qt::AlignRight | Qt::AlignVCenter, left);
    p->setPen(t.divider);
    // Uses the full row rather than the inset rectangle, so the divider runs from edge to edge.
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    p->restore();
}

QSize LowStockDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The list gives every row its own width; only the height counts.
    return {1, 56};
}

QString movementLabel(const QString& type) {
    if (type == movement_types::kStockIn) return QStringLiteral("Stock In");
    if (type == movement_types::kStockOut) return QStringLiteral("Stock Out");
    return QStringLiteral("Adjustment");
}

void MovementDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ColorTokens& t = currentTokens();
    const QString type = index.data(StockMovementListModel::TypeRole).toString();
    // The icon, the tone and movementLabel() each test the type separately. A new movement type
    // needs a branch in all three, or it will look like an adjustment.
    const char* icon = type == movement_types::kStockIn    ? "arrow-down"
                       : type == movement_types::kStockOut ? "arrow-up"
                                                           : "tune";
    const QColor tone = type == movement_types::kStockIn    ? inventory_ui::goodColor(t)
                        : type == movement_types::kStockOut ? t.error
                                                            : t.primary;
    const QRect r = option.rect.adjusted(12, 0, -12, 0);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_HasFocus) p->fillRect(option.rect, withOpacity(t.primary, 0.08));
    // Centres the 36 pixel badge vertically: in a row 58 high, center().y() is 28, so the badge
    // starts 10 pixels down. Equal sides make the ellipse a circle.
    const QRect badge(r.left(), r.center().y() - 18, 36, 36);
    p->setPen(Qt::NoPen);
    p->setBrush(withOpacity(tone, 0.12));
    p->drawEllipse(badge);
    drawIcon(p, badge, icon, 18, tone);
    QFont name = option.font;
    name.setPixelSize(14);
    name.setBold(true);
    QFont small = option.font;
    small.setPixelSize(12);
    const QString qty = AppFormatters::quantity(index.data(StockMovementListModel::QuantityRole).toDouble());
    const int trailing = QFontMetrics(name).horizontalAdvance(qty) + 8;
    // The 48 pixels on the left hold the 36 pixel badge and 12 of space; the right side is kept
    // free for the quantity measured above.
    const QRect text(r.left() + 48, r.top(), r.width() - 48 - trailing, r.height());
    p->setFont(name);
    p->setPen(t.onSurface);
    p->drawText(QRect(text.left(), text.top() + 8, text.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(name).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    p->setFont(small);
    p->setPen(mutedText(t));
    const QString subtitle =
        movementLabel(type) + QStringLiteral(" - ") + index.data(StockMovementListModel::NoteRole).toString();
    p->drawText(QRect(text.left(), text.top() + 28, text.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(small).elidedText(subtitle, Qt::ElideRight, text.width()));
    p->setFont(name);
    p->setPen(t.onSurface);
    p->drawText(QRect(r.right() - trailing, r.top(), trailing, r.height()), Qt::AlignRight | Qt::AlignVCenter, qty);
    p->setPen(t.divider);
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    p->restore();
}

// As for the low-stock rows, only the height matters. The fixed text offsets in paint() reach 46
// pixels down, so the height must not drop below that.
QSize MovementDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {1, 58}; }

}  // namespace qpos
