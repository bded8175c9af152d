#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace qpos {

class AppDatabase;

// Where this terminal stands among the store's branches: the one rule of the
// sale path, the module supplies' branch stock and the transfer screen.
namespace branch_lookup {

// The branches a user may work with or send to ("status" active), by name.
// Does not ensure the branch schema (the caller does, outside a sale's
// transaction).
QList<QVariantMap> activeBranches(AppDatabase& db);

// A branch's shown name: its name, else its branch_name, else "Branch".
QString branchName(const QVariantMap& branch);
// Its code: its code, else its branch_code, else "".
QString branchCode(const QVariantMap& branch);

// The branch this device works in: the branch of this device's first usable
// terminal (terminal_status::isUsable) when it names one, else the first
// active branch by name, else "". A "disabled" or "inactive" terminal does
// not count, so a terminal taken out of service falls back like a device
// that was never registered. Reads only; safe inside a transaction.
QString currentBranchId(AppDatabase& db, const QString& deviceId);

// Whether any terminal of the store is a working one (terminal_status::isUsable).
bool usableTerminalExists(AppDatabase& db);

}  // namespace branch_lookup
}  // namespace qpos
