/*
 * Finds the branch a device works in and reads names and codes from branch rows. currentBranchId
 * asks the device's terminal first and falls back to the first active branch, in the same order as
 * activeBranches. The functions keep no state between calls.
 */
#include "repositories/branch_lookup.h"

#include "local_db/app_database.h"
#include "models/terminal_status.h"
#include "utils/lenient.h"

namespace qpos::branch_lookup {

namespace {

// Blank text counts as absent: a name of "  " with a branch_name of "Main" gives "Main".
QString firstText(const QVariantMap& row, const char* first, const char* second) {
    const QString a = readText(row.value(QLatin1String(first))).trimmed();
    if (!a.isEmpty()) return a;
    return readText(row.value(QLatin1String(second))).trimmed();
}

}  // namespace

QList<QVariantMap> activeBranches(AppDatabase& db) {
    return db.rawQuery(QStringLiteral("SELECT * FROM branches WHERE status = 'active' ORDER BY name ASC, rowid ASC"));
}

QString branchName(const QVariantMap& branch) {
    const QString name = firstText(branch, "name", "branch_name");
    return name.isEmpty() ? QStringLiteral("Branch") : name;
}

QString branchCode(const QVariantMap& branch) { return firstText(branch, "code", "branch_code"); }

QString currentBranchId(AppDatabase& db, const QString& deviceId) {
    const QString device = deviceId.trimmed();
    // A blank id skips the lookup, which could otherwise match a terminal stored with a blank
    // device_id.
    if (!device.isEmpty()) {
        const auto terminals = db.rawQuery(QStringLiteral("SELECT branch_id FROM terminals WHERE device_id = ? AND "
                                                          "LOWER(TRIM(status)) IN %1 ORDER BY rowid LIMIT 1")
                                               .arg(QLatin1String(terminal_status::kUsableSqlList)),
                                           {device});
        if (!terminals.isEmpty()) {
            // One terminal is asked. If it names no branch, the active branches decide, not the
            // device's next terminal.
            const QString branch = readText(terminals.first().value(QStringLiteral("branch_id"))).trimmed();
            if (!branch.isEmpty()) return branch;
        }
    }
    const auto branches = db.rawQuery(
        QStringLiteral("SELECT id FROM branches WHERE status = 'active' ORDER BY name ASC, rowid ASC LIMIT 1"));
    if (branches.isEmpty()) return {};
    return readText(branches.first().value(QStringLiteral("id"))).trimmed();
}

bool usableTerminalExists(AppDatabase& db) {
    return !db.rawQuery(QStringLiteral("SELECT 1 FROM terminals WHERE LOWER(TRIM(status)) IN %1 LIMIT 1")
                            .arg(QLatin1String(terminal_status::kUsableSqlList)))
                .isEmpty();
}

}  // namespace qpos::branch_lookup
