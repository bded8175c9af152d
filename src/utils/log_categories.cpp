/*
 * Defines the category functions declared in the header; logging rules match the quoted strings,
 * so renaming one detaches existing rules.
 */
#include "utils/log_categories.h"

namespace qpos {

Q_LOGGING_CATEGORY(lcApp, "qpos.app")
Q_LOGGING_CATEGORY(lcDb, "qpos.db")
Q_LOGGING_CATEGORY(lcSales, "qpos.sales")
Q_LOGGING_CATEGORY(lcAuth, "qpos.auth")
Q_LOGGING_CATEGORY(lcSync, "qpos.sync")
Q_LOGGING_CATEGORY(lcUi, "qpos.ui")
Q_LOGGING_CATEGORY(lcPlatform, "qpos.platform")

}  // namespace qpos
