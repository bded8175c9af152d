#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>

#include "models/product.h"

namespace qpos {

// The products of a list on the inventory screen (the grid's shown
// products, the low-stock rows).
class InventoryProductModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setProducts(QList<Product> products);
    const QList<Product>& products() const { return products_; }
    const Product& productAt(int row) const { return products_.at(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<Product> products_;
};

// What a compact card's mini buttons (or its keys) ask for.
enum class ProductCardAction { adjust, edit, remove };

// The product grid: one compact card per product, painted by a delegate
// with its three mini buttons "Adjust", "Edit" and "Delete". The columns
// follow the width; Enter adjusts the current card, E edits it and Delete
// asks to delete it.
class ProductGridView : public QListView {
    Q_OBJECT
public:
    static constexpr int kGap = 10;
    explicit ProductGridView(QWidget* parent = nullptr);
    int columns() const { return columns_; }
    int rowHeight() const { return columns_ == 1 ? 118 : 148; }
    // The rectangle of a card's mini button, in viewport coordinates.
    QRect buttonRect(const QModelIndex& index, ProductCardAction action) const;
    void updateGrid();

signals:
    void cardAction(int row, qpos::ProductCardAction action);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int columns_ = 1;
};

// The low-stock rows: a warning icon, the name, "Low alert <level>" and
// "<stock> left".
class LowStockDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The movement log rows: a round badge of the type, the product, "<type
// label> - <note>" and the quantity.
class MovementDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// "Stock In", "Stock Out" or "Adjustment" for any other type.
QString movementLabel(const QString& type);

}  // namespace qpos
