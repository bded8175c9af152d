/*
 * Keeps a page's margins in step with its window's width, checking again when the page is resized
 * or shown.
 */
#include "widgets/responsive_page.h"

#include <QVBoxLayout>

#include "utils/responsive.h"

namespace qpos {

ResponsivePage::ResponsivePage(QWidget* parent) : QWidget(parent), body_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("responsivePage"));
    body_->setSpacing(12);
    updatePadding();
}

void ResponsivePage::updatePadding() {
    const int p = Responsive::adaptivePadding(window()->width());
    // Skips needless layout work during resizing; padding_ starts at -1, so the constructor's call
    // gets past this.
    if (p == padding_) return;
    padding_ = p;
    body_->setContentsMargins(p, p, p, p);
}

void ResponsivePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updatePadding();
}

void ResponsivePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updatePadding();
}

}  // namespace qpos
