/*
 * Shows a profile's records as rows painted by one delegate over a plain list model. A caller
 * passes a full set of lines to the list, which hands it to the model; the reset makes the view
 * ask again for rows. The delegate then reads the line structures straight from the model and not
 * through item roles, so the model and the delegate have to be used together.
 */
#include "presentation/screens/customers/customer_line_list.h"

#include <QPainter>

#include "widgets/icons.h"
#include "widgets/surface.h"
#include "widgets/theme_context.h"

namespace qpos {

void CustomerLineModel::setLines(QList<CustomerLine> lines) {
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
}

// A valid parent has no children, which keeps the model a flat list.
int CustomerLineModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(lines_.size()); }

QVariant CustomerLineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= lines_.size()) return {};
    const CustomerLine& l = lines_.at(index.row());
    // Joins the four texts for keyboard search and screen readers; painting does not use this.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QStringList{l.title, l.subtitle, l.trailing, l.trailingSub}.join(QLatin1Char(' ')).trimmed();
    return {};
}

// The height is the same for each row, as the uniform item sizes set in the list require.
QSize CustomerLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kHeight};
}

void CustomerLineDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Through a proxy model this cast gives null and nothing is painted.
    const auto* model = qobject_cast<const CustomerLineModel*>(index.model());
    if (!model || index.row() >= model->lines().size()) return;
    const CustomerLine& l = model->lines().at(index.row());
    const ColorTokens& t = currentTokens();
    const QRect r = option.rect;
    p->save();
    if (option.state & QStyle::State_HasFocus) p->fillRect(r, withOpacity(t.primary, 0.08));
    p->setPen(t.divider);
    p->drawLine(r.bottomLeft(), r.bottomRight());
    int x = r.left() + 6;
    // Without an icon the text starts at the left edge, with no gap kept for one.
    if (l.icon) {
        p->setFont(iconFont(22));
        p->setPen(l.iconColor.isValid() ? l.iconColor : t.icon);
        p->drawText(QRect(x, r.top(), 28, r.height()), Qt::AlignCenter, iconText(l.icon));
        x += 38;
    }
    QFont bold = option.font;
    bold.setPixelSize(14);
    bold.setBold(true);
    QFont small = option.font;
    small.setPixelSize(12);
    const QFontMetrics bm(bold);
    // The wider of the two end values sets the column, and the title and subtitle are elided to
    // what remains. In a row 400 wide with an icon and a 100 wide value, the column is 108 and the
    // text gets 399 - 8 - 108 - 44 = 239.
    const int trailingW =
        std::max({bm.horizontalAdvance(l.trailing), QFontMetrics(small).horizontalAdvance(l.trailingSub)}) + 8;
    const int textW = r.right() - 8 - trailingW - x;
    // In a row of 58 the middle is at 28, so the title takes 8 to 27 and the subtitle 28 to 45.
    const int mid = r.center().y();
    p->setFont(bold);
    p->setPen(t.onSurface);
    p->drawText(QRect(x, mid - 20, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                bm.elidedText(l.title, Qt::ElideRight, textW));
    p->setFont(small);
    p->setPen(mutedText(t));
    p->drawText(QRect(x, mid, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(small).elidedText(l.subtitle, Qt::ElideRight, textW));
    const QRect trailing(r.right() - 6 - trailingW, r.top(), trailingW, r.height());
    p->setFont(bold);
    p->setPen(l.trailingColor.isValid() ? l.trailingColor : t.onSurface);
    // A lone value is centred on the full row height; with a second value it moves up to the
    // title's line.
    p->drawText(l.trailingSub.isEmpty() ? trailing : QRect(trailing.left(), mid - 20, trailingW, 20),
                Qt::AlignRight | Qt::AlignVCenter, l.trailing);
    if (!l.trailingSub.isEmpty()) {
        p->setFont(small);
        p->setPen(l.trailingSubColor.isValid() ? l.trailingSubColor : mutedText(t));
        p->drawText(QRect(trailing.left(), mid, trailingW, 18), Qt::AlignRight | Qt::AlignVCenter, l.trailingSub);
    }
    p->restore();
}

CustomerLineList::CustomerLineList(QWidget* parent) : QListView(parent), model_(new CustomerLineModel(this)) {
    setModel(model_);
    setItemDelegate(new CustomerLineDelegate(this));
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setListSurface(this, ListSurface::plain);
    // Keeps room for three rows.
    setMinimumHeight(CustomerLineDelegate::kHeight * 3);
}

}  // namespace qpos
