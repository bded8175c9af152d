#pragma once

#include <QToolButton>

#include "widgets/icons.h"

namespace qpos {

// A 38 × 38 icon action of a compliance screen's title bar, named for tests
// and labelled by its tooltip.
inline QToolButton* appBarIconButton(const char* icon, const QString& tip, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setProperty("iconFont", true);
    b->setText(iconText(icon));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setFixedSize(38, 38);
    return b;
}

}  // namespace qpos
