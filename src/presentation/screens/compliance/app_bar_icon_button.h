#pragma once

#include "widgets/app_button.h"

namespace qpos {

// A 38 × 38 icon action of a compliance screen's title bar, named for tests
// and labelled by its tooltip.
inline AppButton* appBarIconButton(const char* icon, const QString& tip, const QString& name, QWidget* parent) {
    auto* b = new AppButton(AppButton::Role::icon, name, tip, icon, parent);
    b->setFixedSize(38, 38);
    return b;
}

}  // namespace qpos
