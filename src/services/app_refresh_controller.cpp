/*
 * Raises the revision before either signal goes out, so listeners read the new number.
 */
#include "services/app_refresh_controller.h"

namespace qpos {

void AppRefreshController::bump() {
    ++revision_;
    emit revisionChanged(revision_);
    emit changed();
}

}  // namespace qpos
