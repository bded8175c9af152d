/*
 * Feeds a view with orders that arrive page by page from a supplied reader. The cursor kept from
 * the last page tells loadMore where to go on, and reload starts again without one.
 */
#include "viewmodels/laundry_history_list.h"

#include <algorithm>

namespace qpos {

LaundryHistoryListModel::LaundryHistoryListModel(Reader read, int pageSize, QObject* parent)
    : QAbstractListModel(parent), read_(std::move(read)), pageSize_(std::max(1, pageSize)) {}

void LaundryHistoryListModel::reload() {
    // Read before the reset begins: a reader that throws must not leave the model between
    // beginResetModel and endResetModel.
    LaundryHistoryPage page = read_ ? read_(std::nullopt, pageSize_) : LaundryHistoryPage{};
    beginResetModel();
    orders_ = std::move(page.orders);
    next_ = std::move(page.next);
    endResetModel();
}

void LaundryHistoryListModel::loadMore() {
    if (!next_ || !read_) return;
    LaundryHistoryPage page = read_(next_, pageSize_);
    if (!page.orders.isEmpty()) {
        const int first = static_cast<int>(orders_.size());
        // The last row is inclusive: 50 listed and 20 new orders insert rows 50 to 69. An empty
        // page would give a backward range, so it is skipped.
        beginInsertRows({}, first, first + static_cast<int>(page.orders.size()) - 1);
        orders_.append(page.orders);
        endInsertRows();
    }
    next_ = std::move(page.next);
}

int LaundryHistoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(orders_.size());
}

QVariant LaundryHistoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= orders_.size()) return {};
    const LaundryOrder& o = orders_.at(index.row());
    if (role == Qt::DisplayRole) return o.orderNumber + QStringLiteral(" \u2022 ") + o.customerName;
    if (role == OrderIdRole) return o.id;
    return {};
}

}  // namespace qpos
