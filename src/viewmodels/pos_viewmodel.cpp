#include "viewmodels/pos_viewmodel.h"

namespace qpos {

void PosViewModel::setWholesaleMode(bool wholesale) {
    if (wholesaleMode_ == wholesale) return;
    wholesaleMode_ = wholesale;
    emit changed();
}

}  // namespace qpos
