#pragma once

#include <QLoggingCategory>

// One logging category per area. Enable or silence an area at run time with
// QT_LOGGING_RULES, e.g. QT_LOGGING_RULES="qpos.db.debug=false;qpos.sync.debug=true".
namespace qpos {

Q_DECLARE_LOGGING_CATEGORY(lcApp)       // qpos.app: start-up, background tasks, crash records
Q_DECLARE_LOGGING_CATEGORY(lcDb)        // qpos.db: the local database and its schema
Q_DECLARE_LOGGING_CATEGORY(lcSales)     // qpos.sales: sales, invoice numbers, stock deductions
Q_DECLARE_LOGGING_CATEGORY(lcAuth)      // qpos.auth: sign-in, users, roles, sessions
Q_DECLARE_LOGGING_CATEGORY(lcSync)      // qpos.sync: the backend, the local host, sync queues
Q_DECLARE_LOGGING_CATEGORY(lcUi)        // qpos.ui: screens, widgets, the toolkit's own errors
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)  // qpos.platform: printers, notifications, keychain

}  // namespace qpos
