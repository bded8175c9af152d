#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <optional>
#include <utility>

#include "models/laundry_models.h"
#include "viewmodels/laundry_board_rules.h"
#include "widgets/responsive_data_view.h"

class QMenu;

namespace qpos {

// One order card of the stage board as it is painted: the order number with
// its stage badge, the customer, the contact (when not blank), the service,
// the quantity line, the payment, balance, pickup and order-type badges, the
// visible notes and the card's buttons.
struct LaundryBoardCard {
    enum class Look { tonal, outlined, text };
    struct Action {
        // "stage" (to `target`), "pay", "cancel", "print", "details" or "viewDetails".
        QString key;
        QString label;
        Look look = Look::text;
        bool enabled = true;
        QString target;
        const char* icon = nullptr;
    };

    LaundryOrder order;
    QString stageLabel;
    StatusTone stageTone = StatusTone::neutral;  // as laundry_board::stageTone
    QString quantityLine;
    QList<laundry_board::Badge> badges;
    QString note;  // "Note: " and the visible notes; empty when there are none
    QList<Action> actions;

    // What a user may press: the operator's stage, payment (while the order
    // owes), cancel, print and details buttons, or "View Details" alone. `moving`: a move or payment
    // of the order runs; `printing`: its stub or receipt is printing.
    static LaundryBoardCard of(const LaundryOrder& order, bool canOperate, bool moving, bool printing);
    // Every text of the card in painting order (the buttons' labels last).
    QStringList texts() const;
    const Action* action(const QString& key) const;
};

// The cards of one stage column, in the board's order.
class LaundryStageModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { OrderIdRole = Qt::UserRole + 1, TextsRole };

    explicit LaundryStageModel(QList<LaundryBoardCard> cards, QObject* parent = nullptr);

    // The column's cards in place of the shown ones (the view lays them out again).
    void setCards(QList<LaundryBoardCard> cards);
    const LaundryBoardCard& cardAt(int row) const { return cards_.at(row); }
    // The row of the order's card, -1 when it is not in this column.
    int rowOf(const QString& orderId) const { return rows_.value(orderId, -1); }

    int rowCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the order number; OrderIdRole: the id; TextsRole: texts().
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<LaundryBoardCard> cards_;
    QHash<QString, int> rows_;
};

// Paints a stage model's cards as the board's cards: a bordered card with
// each line wrapped or cut as the card widgets did, and its buttons as the
// theme's tonal, outlined and text buttons. Heights are kept per order and
// width, so a relayout measures nothing twice.
class LaundryBoardCardDelegate : public CardDelegate {
    Q_OBJECT
public:
    static constexpr int kPadding = 10;

    explicit LaundryBoardCardDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where each of the card's buttons is painted when the card fills `rect`
    // (an item's visual rectangle), in the card's action order.
    QList<QRect> actionRects(const LaundryBoardCard& card, const QRect& rect) const;
    // The kept heights are measured again (new cards).
    void forgetHeights() { heights_.clear(); }

protected:
    void paintContent(QPainter*, const QRect&, const QModelIndex&, const ColorTokens&, bool) const override {}
    int contentHeight(const QModelIndex&, int) const override { return 0; }

private:
    mutable QHash<QString, QPair<int, int>> heights_;  // order id -> (width, height)
};

// One stage column's painted list. A click on a card's enabled button runs
// it (actionTriggered); Enter or Space on the current card opens a menu of
// its enabled buttons, so every button is reachable from the keyboard.
class LaundryStageList : public MobileCardList {
    Q_OBJECT
public:
    // Takes over the model.
    explicit LaundryStageList(LaundryStageModel* model, QWidget* parent = nullptr);

    LaundryStageModel* stageModel() const { return model_; }
    // Where the button `key` of the card at `row` is, in viewport
    // coordinates; empty when the card has no such button.
    QRect actionRect(int row, const QString& key) const;
    // The keyboard's menu of the card at `row` (shown at the card).
    QMenu* openActionMenu(int row);

signals:
    void actionTriggered(const QString& orderId, const QString& key);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The enabled button under the viewport point, as (row, key).
    std::optional<std::pair<int, QString>> actionAt(const QPoint& at) const;

    LaundryStageModel* model_;
    LaundryBoardCardDelegate* delegate_;
    std::optional<std::pair<int, QString>> pressed_;
};

}  // namespace qpos
