#pragma once

#include <QString>

namespace qpos {

// One choice of a drop-down: the stored value and the text shown for it.
struct DropDownChoice {
    QString value;
    QString label;
};

}  // namespace qpos
