/*
 * Takes items out until takeAt(0) returns null; each item taken belongs to this function, which
 * deletes it.
 */
#include "widgets/clear_layout.h"

#include <QLayout>
#include <QWidget>

namespace qpos {

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        // A nested layout is its own item, so this deletes the emptied layout.
        delete item;
    }
}

}  // namespace qpos
