#pragma once

#include <QDateTime>
#include <QPoint>
#include <QWidget>

#include "models/laundry_models.h"
#include "widgets/responsive_data_view.h"

class QLabel;

namespace qpos {

class AppButton;
class LaundryHistoryListModel;

// Paints one order of the laundry history as a compact card: number and
// customer with the payment badge, service and quantity, then the stage,
// total, pickup, order type and hide badges, wrapping onto more lines when
// the card is narrow.
class LaundryHistoryCardDelegate : public CardDelegate {
    Q_OBJECT
public:
    // `autoRemoveMinutes` and `now` decide the hide badge of completed orders.
    LaundryHistoryCardDelegate(int autoRemoveMinutes, QDateTime now, QObject* parent = nullptr);

protected:
    void paintContent(QPainter* painter, const QRect& content, const QModelIndex& index, const ColorTokens& tokens,
                      bool selected) const override;
    int contentHeight(const QModelIndex& index, int width) const override;

private:
    int autoRemoveMinutes_;
    QDateTime now_;
};

// One part of the laundry history sheet: the orders of its list model as
// painted cards (the list is as tall as its cards; the sheet scrolls), a
// "Load More" button while older orders follow, or `emptyText` when there
// are none. Choosing an order (a click, or Enter on the current one) emits
// orderChosen with the place to open its menu.
class LaundryHistorySection : public QWidget {
    Q_OBJECT
public:
    // Takes over the model, which should have read its first page.
    LaundryHistorySection(LaundryHistoryListModel* model, LaundryHistoryCardDelegate* delegate,
                          const QString& objectName, const QString& emptyText, QWidget* parent = nullptr);

    LaundryHistoryListModel* model() const { return model_; }
    MobileCardList* list() const { return list_; }
    AppButton* loadMoreButton() const { return more_; }
    // Reads the next page; a failure shows its message and keeps the list.
    void loadMore();

signals:
    void orderChosen(const qpos::LaundryOrder& order, QPoint globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    LaundryHistoryListModel* model_;
    MobileCardList* list_;
    QLabel* empty_;
    AppButton* more_;
};

}  // namespace qpos
