#pragma once

#include <QAbstractListModel>
#include <QList>
#include <functional>
#include <optional>

#include "models/laundry_models.h"
#include "repositories/laundry_repository.h"

namespace qpos {

// One part of the laundry history ("Completed / History" or "Cancelled"):
// its orders newest first, read a page at a time as the user asks for more,
// so the sheet never holds or lays out the whole table.
class LaundryHistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;
    enum Role { OrderIdRole = Qt::UserRole + 1 };

    // Reads up to `limit` orders after the cursor (none: the newest).
    using Reader = std::function<LaundryHistoryPage(const std::optional<LaundryHistoryCursor>& after, int limit)>;

    explicit LaundryHistoryListModel(Reader read, int pageSize = kPageSize, QObject* parent = nullptr);

    // The first page in place of the listed orders. A failing read reaches
    // the caller and leaves the list as it was.
    void reload();
    // Whether an older page follows the listed orders.
    bool hasMore() const { return next_.has_value(); }
    // Appends the next page (nothing when none follows). A failing read
    // reaches the caller and keeps the listed orders and the cursor.
    void loadMore();

    const QList<LaundryOrder>& orders() const { return orders_; }
    const LaundryOrder& orderAt(int row) const { return orders_.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the order number, " • " and the customer; OrderIdRole: the id.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    Reader read_;
    int pageSize_;
    QList<LaundryOrder> orders_;
    std::optional<LaundryHistoryCursor> next_;
};

}  // namespace qpos
