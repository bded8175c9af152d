/*
 * Shows the tickets of one status as painted cards in a list view and turns clicks, long presses,
 * keys and drops into signals; it changes no ticket itself. The model holds the tickets, the
 * moment their ages are measured against and the id being dragged, and the delegate paints from
 * these. The card buttons are only drawn, so painting and hit testing share the same geometry
 * helpers. A left press starts a timer: release before it ends and it is a click, hold and a drag
 * begins that carries the ticket's id. The list that takes the drop reports that id with its own
 * status.
 */
#include "presentation/screens/queueing/queueing_ticket_list.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>

#include "widgets/icons.h"
#include "widgets/surface.h"
#include "widgets/theme_context.h"

namespace qpos {

using queueing::TicketView;

namespace {

constexpr int kButtonHeight = 32;
constexpr int kButtonWidth = 104;

// The space between cards is cut out of the cell, so two stacked cards stand 8 pixels apart.
// Painting and hit testing both start from this rectangle and have to keep doing so.
QRect cardRect(const QRect& cell) { return cell.adjusted(2, 4, -2, -4); }

// Counts up from the card's lower edge. QRect::bottom() is the last row inside the rectangle,
// hence the + 1: for a card at top 0 with height 100, bottom is 99 and the button starts at 56,
// covers 56 to 87 and leaves 12 rows below. The transfer button starts 112 further right than the
// announce button.
QRect buttonAt(const QRect& card, QueueTicketList::Button b) {
    const int top = card.bottom() - 12 - kButtonHeight + 1;
    const int left = card.left() + 14 + (b == QueueTicketList::Button::transfer ? kButtonWidth + 8 : 0);
    return {left, top, kButtonWidth, kButtonHeight};
}

// The pill is as wide as its text plus 18 and grows leftwards from the right edge of the given
// rectangle. With that edge at 199 and a width of 60 it covers 140 to 199.
void drawBadge(QPainter& p, const QRect& right, const QString& text, const QColor& color, const QFont& base) {
    QFont f = base;
    f.setPixelSize(12);
    f.setBold(true);
    const int w = QFontMetrics(f).horizontalAdvance(text) + 18;
    const QRect r(right.right() - w + 1, right.top(), w, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(color, 0.14));
    p.drawRoundedRect(r, 11, 11);
    p.setPen(color);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, text);
}

// Puts the painter's font back but leaves the pen changed, so text drawn afterwards has to set its
// own pen.
void drawIconText(QPainter& p, int x, int y, const char* icon, const QString& text, const QColor& color,
                  const QFont& base) {
    QFont iconFont = p.font();
    const QPixmap glyph = glyphPixmap(icon, 14, color);
    p.drawPixmap(x, y + 2, 14, 14, glyph);
    QFont f = base;
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRect(x + 18, y, 200, 18), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.setFont(iconFont);
}

void drawButton(QPainter& p, const QRect& r, const char* icon, const QString& text, bool enabled, const ColorTokens& t,
                const QFont& base) {
    const QColor c = enabled ? t.primary : withOpacity(t.onSurface, 0.38);
    p.setPen(QPen(withOpacity(c, 0.6), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the centre of the 1-pixel line on the middle of the pixels, which
    // keeps the outline sharp and inside the rectangle.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.drawPixmap(r.left() + 10, r.center().y() - 8, 16, 16, glyphPixmap(icon, 16, c));
    QFont f = base;
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c);
    // The 30 on the left is the icon's inset of 10, its width of 16 and a gap of 4.
    p.drawText(r.adjusted(30, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// One ticket card; compact cards have no buttons.
void paintTicketCard(QPainter& p, const QRect& card, const TicketView& ticket, const LocalTimestamp& now, bool compact,
                     bool faded, bool current, const QFont& base) {
    const ColorTokens& t = currentTokens();
    const QColor priority = AppTheme::statusColor(t, queueing::priorityTone(ticket.priority));
    // The view paints its rows with one painter, so opacity, font and pen set here must be undone
    // by the restore() at the end or they would carry over to the next card.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Applies to everything drawn after it, so the whole card fades while its ticket is being
    // dragged; its buttons are drawn as disabled as well.
    if (faded) p.setOpacity(0.35);
    // The card with the keyboard focus gets a thicker line in the primary colour, which takes the
    // place of its priority colour on the outline.
    p.setPen(QPen(current ? t.primary : withOpacity(priority, 0.55), current ? 2 : 1.2));
    p.setBrush(t.card);
    p.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    const QRect inner = card.adjusted(14, 12, -14, -12);
    QFont number = base;
    number.setPixelSize(24);
    number.setBold(true);
    p.setFont(number);
    p.setPen(t.onSurface);
    p.drawText(QRect(inner.left(), inner.top(), inner.width() - 90, 30), Qt::AlignLeft | Qt::AlignVCenter,
               ticket.number);
    drawBadge(p, QRect(inner.left(), inner.top() + 4, inner.width(), 22), ticket.priority, priority, base);

    QFont name = base;
    name.setPixelSize(14);
    name.setBold(true);
    p.setFont(name);
    p.setPen(t.onSurface);
    p.drawText(QRect(inner.left(), inner.top() + 34, inner.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(name).elidedText(ticket.customerName, Qt::ElideRight, inner.width()));
    QFont line = base;
    line.setPixelSize(13);
    p.setFont(line);
    p.setPen(mutedText(t));
    p.drawText(QRect(inner.left(), inner.top() + 54, inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(line).elidedText(ticket.serviceName + QStringLiteral(" - ") + ticket.counterName,
                                             Qt::ElideRight, inner.width()));
    const int infoY = inner.top() + 76;
    drawIconText(p, inner.left(), infoY, "timer",
                 QStringLiteral("%1 min").arg(queueing::minutesSince(ticket.createdAt, now)), mutedText(t), base);
    drawIconText(p, inner.left() + 90, infoY, "information-outline", ticket.status, mutedText(t), base);
    if (!compact) {
        drawButton(p, buttonAt(card, QueueTicketList::Button::announce), "bullhorn", QStringLiteral("Announce"), !faded,
                   t, base);
        drawButton(p, buttonAt(card, QueueTicketList::Button::transfer), "swap-horizontal", QStringLiteral("Transfer"),
                   !faded, t, base);
    }
    p.restore();
}

class TicketCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Relies on the view showing a QueueTicketModel directly. A proxy model in between would
        // make this cast invalid.
        const auto* model = static_cast<const QueueTicketModel*>(index.model());
        const TicketView& ticket = model->ticketAt(index.row());
        paintTicketCard(*p, cardRect(option.rect), ticket, model->now(), false, ticket.record.id == model->draggingId(),
                        option.state & QStyle::State_HasFocus, option.font);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), QueueTicketList::kCardHeight};
    }
};

}  // namespace

// ---- Model -------------------------------------------------------------------

void QueueTicketModel::setTickets(QList<TicketView> tickets, const LocalTimestamp& now) {
    // The full reset makes the view drop what it knew about the rows. The time is stored with the
    // tickets, so ages change only when this is called again.
    beginResetModel();
    tickets_ = std::move(tickets);
    now_ = now;
    endResetModel();
}

void QueueTicketModel::setDraggingId(const QString& id) {
    draggingId_ = id;
    // Both the card that starts to fade and the one that stops need a repaint, so all rows are
    // reported as changed. An empty list has no last row to name and is skipped.
    if (!tickets_.isEmpty()) emit dataChanged(index(0), index(int(tickets_.size()) - 1));
}

int QueueTicketModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(tickets_.size()); }

// The cards are painted from ticketAt(), not from here. This gives the text for assistive tools
// and, under UserRole, the ticket's id.
QVariant QueueTicketModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= tickets_.size()) return {};
    const TicketView& t = tickets_.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return t.number + QStringLiteral(", ") + t.customerName + QStringLiteral(", ") + t.serviceName;
    if (role == Qt::UserRole) return t.record.id;
    return {};
}

// ---- List --------------------------------------------------------------------

QString QueueTicketList::mimeType() { return QStringLiteral("application/x-qpos-queue-ticket"); }

QMimeData* QueueTicketList::mimeFor(const TicketView& ticket) {
    auto* mime = new QMimeData;
    mime->setData(mimeType(), ticket.record.id.toUtf8());
    return mime;
}

QueueTicketList::QueueTicketList(const QString& status, QWidget* parent)
    : QListView(parent), status_(status), model_(new QueueTicketModel(this)), pressTimer_(new QTimer(this)) {
    setModel(model_);
    setItemDelegate(new TicketCardDelegate(this));
    // Holds because sizeHint() returns the same height for each row; the view can then measure one
    // row and use it for all.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    // Without selection there is still a current index, and that is the ticket the keys act on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setMinimumHeight(210);
    viewport()->setAutoFillBackground(false);
    setListSurface(this, ListSurface::plain);
    pressTimer_->setSingleShot(true);
    pressTimer_->setInterval(kLongPressMs);
    connect(pressTimer_, &QTimer::timeout, this, &QueueTicketList::startLongPressDrag);
}

// visualRect() is in viewport coordinates and follows scrolling, as do the mouse positions this is
// compared with.
QRect QueueTicketList::buttonRect(const QModelIndex& index, Button button) const {
    return buttonAt(cardRect(visualRect(index)), button);
}

QPixmap QueueTicketList::dragPixmap(const TicketView& ticket, const LocalTimestamp& now) {
    const QSize size(kDragCardWidth, kCardHeight - 48);
    QPixmap pm(size);
    // A new pixmap has undefined content, and the area outside the rounded corners is never
    // painted.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintTicketCard(p, QRect(QPoint(0, 0), size), ticket, now, true, false, false, QApplication::font());
    return pm;
}

void QueueTicketList::mousePressEvent(QMouseEvent* event) {
    QListView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // Remembered so the release can tell whether it ended on the same card. A press on empty space
    // starts no timer and so leads to neither a click nor a drag.
    pressed_ = indexAt(event->position().toPoint());
    pressPos_ = event->position().toPoint();
    if (pressed_.isValid()) pressTimer_->start();
}

void QueueTicketList::mouseMoveEvent(QMouseEvent* event) {
    // A pointer that moves before the long press ends is a scroll or a slip, not a drag.
    if (pressTimer_->isActive() &&
        (event->position().toPoint() - pressPos_).manhattanLength() > QApplication::startDragDistance())
        pressTimer_->stop();
    QListView::mouseMoveEvent(event);
}

void QueueTicketList::mouseReleaseEvent(QMouseEvent* event) {
    // Read before the timer is stopped. A timer still running means that the long press has not
    // begun and the pointer has not moved too far, so this release may count as a click.
    const bool shortPress = pressTimer_->isActive();
    pressTimer_->stop();
    QListView::mouseReleaseEvent(event);
    if (!shortPress || event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || index != pressed_) return;
    // A copy, because a receiver of the signal may replace the tickets while the signal is being
    // handled.
    const TicketView ticket = model_->ticketAt(index.row());
    if (buttonRect(index, Button::announce).contains(event->position().toPoint()))
        emit announceRequested(ticket);
    else if (buttonRect(index, Button::transfer).contains(event->position().toPoint()))
        emit transferRequested(ticket);
}

void QueueTicketList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    // The keyboard's way to drag: 1, 2 and 3 move the current ticket to
    // "Waiting List", "Now Serving" and "Completed".
    const QStringList targets = {queue_vocab::waiting(), queue_vocab::serving(), queue_vocab::completed()};
    // Key 1 gives 0 and key 3 gives 2; key 0 gives -1 and key 4 gives 3, and both fail the range
    // check. Keypad digits carry a modifier of their own and are not taken.
    const int target = event->key() - Qt::Key_1;
    if (index.isValid() && target >= 0 && target < targets.size() && event->modifiers() == Qt::NoModifier) {
        const QString id = model_->ticketAt(index.row()).record.id;
        const QString status = targets.at(target);
        // Sent after this key event has finished, because moving the ticket can rebuild the screen
        // and replace the list. Id and status are copied for that reason.
        QTimer::singleShot(0, this, [this, id, status] { emit ticketDropped(id, status); });
        return;
    }
    if (index.isValid() && (event->key() == Qt::Key_A || event->key() == Qt::Key_T)) {
        const TicketView ticket = model_->ticketAt(index.row());
        if (event->key() == Qt::Key_A)
            emit announceRequested(ticket);
        else
            emit transferRequested(ticket);
        return;
    }
    QListView::keyPressEvent(event);
}

// Runs when the press has lasted long enough, and does not return until the drag is over. exec()
// handles events meanwhile, so the ticket is copied beforehand and the list is watched through a
// guarded pointer.
void QueueTicketList::startLongPressDrag() {
    if (!pressed_.isValid()) return;
    const TicketView ticket = model_->ticketAt(pressed_.row());
    QPointer<QueueTicketList> self(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeFor(ticket));
    const QPixmap pm = dragPixmap(ticket, model_->now());
    drag->setPixmap(pm);
    drag->setHotSpot(QPoint(pm.width() / 2, 24));
    // Has to be set before exec(), which blocks until the drop; the card fades for just that time.
    model_->setDraggingId(ticket.record.id);
    // The returned action is ignored and no row is removed here. The ticket changes place only
    // when the receiving list's signal has been acted on and the lists are filled again.
    drag->exec(Qt::MoveAction);
    // The drop may have reloaded the screen and replaced this list.
    if (self) self->model_->setDraggingId({});
}

void QueueTicketList::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    setListSurface(this, on ? ListSurface::dropTarget : ListSurface::plain);
}

void QueueTicketList::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying this class's own format are taken. They may come from any ticket list,
    // this one included.
    if (!event->mimeData()->hasFormat(mimeType())) return event->ignore();
    setHighlighted(true);
    event->acceptProposedAction();
}

void QueueTicketList::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasFormat(mimeType())) return event->ignore();
    event->acceptProposedAction();
}

void QueueTicketList::dragLeaveEvent(QDragLeaveEvent* event) {
    setHighlighted(false);
    event->accept();
}

void QueueTicketList::dropEvent(QDropEvent* event) {
    // Qt sends no leave event when a drag ends in a drop, so the highlight has to be removed here
    // as well.
    setHighlighted(false);
    if (!event->mimeData()->hasFormat(mimeType())) return event->ignore();
    // The reverse of mimeFor(), which writes the id as UTF-8; the two must change together.
    const QString id = QString::fromUtf8(event->mimeData()->data(mimeType()));
    event->acceptProposedAction();
    // Reported after the drop has finished: the reload that follows replaces this list.
    QTimer::singleShot(0, this, [this, id] { emit ticketDropped(id, status_); });
}

}  // namespace qpos
