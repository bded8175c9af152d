/*
 * Flows widgets into lines within a given width. One routine, place, does the wrapping arithmetic:
 * heightForWidth and lineCount run it dry on a rectangle of height zero, and setGeometry runs it
 * again to move the items, so the measured height and the drawn lines agree. The size hints don't
 * go through it: one assumes a single unbroken line, the other the largest single item.
 */
#include "widgets/wrap_layout.h"

#include <utility>

#include <QWidget>

namespace qpos {

WrapLayout::WrapLayout(int spacing, int lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items. takeAt removes each from the list before it is deleted and ends the
// loop with null.
WrapLayout::~WrapLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* WrapLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

int WrapLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect, true);
}

QSize WrapLayout::sizeHint() const {
    // One line of every visible item.
    int w = 0, h = 0, n = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        w += s.width() + (n++ ? spacing_ : 0);
        h = qMax(h, s.height());
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

QSize WrapLayout::minimumSize() const {
    QSize s;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) s = s.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int WrapLayout::lineCount(int width) const {
    int lines = 0;
    place(QRect(0, 0, width, 0), false, &lines);
    return lines;
}

int WrapLayout::place(const QRect& rect, bool apply, int* lines) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x(), y = area.y(), lineHeight = 0, count = 0;
    // The items of the current line: placed once the line is complete.
    QList<std::pair<QLayoutItem*, QRect>> line;
    auto flush = [&] {
        if (apply)
            for (const auto& [item, r] : line)
                item->setGeometry(centredLines_ ? r.translated(0, (lineHeight - r.height()) / 2) : r);
        line.clear();
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint().boundedTo(QSize(qMax(1, area.width()), QWIDGETSIZE_MAX));
        if (count == 0) count = 1;
        // QRect::right() is x + width - 1, so the + 1 lets an item end exactly on the edge: in a
        // width of 100 with spacing 8, two items of 46 share a line (54 + 46 = 100). The first
        // item of a line never wraps.
        if (x > area.x() && x + s.width() > area.right() + 1) {
            flush();
            x = area.x();
            y += lineHeight + lineSpacing_;
            lineHeight = 0;
            ++count;
        }
        line.append({item, QRect(QPoint(x, y), s)});
        x += s.width() + spacing_;
        lineHeight = qMax(lineHeight, s.height());
    }
    flush();
    if (lines) *lines = count;
    // Subtracting rect.y() turns the last coordinate into a height; the top margin is already in
    // y.
    return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace qpos
