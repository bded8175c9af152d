#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QPoint>
#include <QPointer>

#include "viewmodels/queueing_rules.h"

class QMimeData;
class QTimer;

namespace qpos {

// The tickets of one section, in the loaded order.
class QueueTicketModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setTickets(QList<queueing::TicketView> tickets, const LocalTimestamp& now);
    const queueing::TicketView& ticketAt(int row) const { return tickets_.at(row); }
    const QList<queueing::TicketView>& tickets() const { return tickets_; }
    LocalTimestamp now() const { return now_; }
    // The ticket being dragged out of this list, drawn faded with its buttons off.
    void setDraggingId(const QString& id);
    const QString& draggingId() const { return draggingId_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<queueing::TicketView> tickets_;
    LocalTimestamp now_;
    QString draggingId_;
};

// One ticket section's list of ticket cards. A card starts dragging after a
// press held for kLongPressMs; every list accepts a dropped ticket and
// reports it (ticketDropped); 1, 2 and 3 move the current card without a
// pointer. "Announce" and "Transfer" are drawn on each card; A and T do the
// same on the current card.
class QueueTicketList : public QListView {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    static constexpr int kCardHeight = 168;
    static constexpr int kDragCardWidth = 280;
    static QString mimeType();
    static QMimeData* mimeFor(const queueing::TicketView& ticket);

    explicit QueueTicketList(const QString& status, QWidget* parent = nullptr);
    QueueTicketModel* ticketModel() const { return model_; }
    const QString& status() const { return status_; }
    enum class Button { announce, transfer };
    QRect buttonRect(const QModelIndex& index, Button button) const;
    bool isDropHighlighted() const { return highlighted_; }
    // The card drawn under the pointer while dragging (compact, no buttons).
    static QPixmap dragPixmap(const queueing::TicketView& ticket, const LocalTimestamp& now);

signals:
    void announceRequested(const qpos::queueing::TicketView& ticket);
    void transferRequested(const qpos::queueing::TicketView& ticket);
    // A ticket of any section was dropped here.
    void ticketDropped(const QString& ticketId, const QString& status);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void startLongPressDrag();
    void setHighlighted(bool on);

    QString status_;
    QueueTicketModel* model_;
    QTimer* pressTimer_;
    QPersistentModelIndex pressed_;
    QPoint pressPos_;
    bool highlighted_ = false;
};

}  // namespace qpos
