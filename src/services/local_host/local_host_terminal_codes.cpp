/*
 * Gives devices that join this host the branch and terminal code they number their sales under,
 * with the terminals table as the only record of who holds which code. Both public functions trim
 * the device id, make sure the schema is there, then work inside one transaction. Both ask ownCode
 * first, which may also rename the row it finds. A lookup ends there, while an assignment goes on
 * to pick a free code and insert a row, which later calls for the same device id then find.
 */
#include "services/local_host/local_host_terminal_codes.h"

#include "local_db/app_database.h"
#include "models/terminal_name.h"
#include "utils/app_error.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

QString column(const QVariantMap& row, const char* key) { return readText(row.value(QLatin1String(key))).trimmed(); }

// Tries the branch of the host's own row, then the branch coded MAIN, then the oldest branch. With
// no branches at all the id becomes the literal "MAIN".
QString branchCodeOf(AppDatabase& db, const QString& hostDeviceId) {
    const auto host = db.rawQuery(
        QStringLiteral("SELECT code, branch_id FROM terminals WHERE device_id = ? ORDER BY rowid LIMIT 1"),
        {hostDeviceId.trimmed()});
    QString branchId = host.isEmpty() ? QString() : column(host.first(), "branch_id");
    if (branchId.isEmpty()) {
        const auto first = db.rawQuery(
            QStringLiteral("SELECT id FROM branches ORDER BY CASE WHEN code = 'MAIN' THEN 0 ELSE 1 END, rowid LIMIT 1"));
        branchId = first.isEmpty() ? QStringLiteral("MAIN") : column(first.first(), "id");
    }
    const auto branch = db.rawQuery(QStringLiteral("SELECT code FROM branches WHERE id = ? LIMIT 1"), {branchId});
    // A branch with no row or a blank code is reported by its id, so the result is not empty just
    // because the code is missing.
    return branch.isEmpty() || column(branch.first(), "code").isEmpty() ? branchId : column(branch.first(), "code");
}

// The device's own row with a code, its name brought to the counter's own:
// a name the counter chose replaces the stored one, a given name follows the
// row's code.
std::optional<QString> ownCode(AppDatabase& db, const QString& device, const QString& deviceName, const QString& at) {
    const auto own = db.rawQuery(
        QStringLiteral("SELECT id, code, name FROM terminals WHERE device_id = ? ORDER BY rowid LIMIT 1"), {device});
    // A row with a blank code counts as holding none.
    if (own.isEmpty() || column(own.first(), "code").isEmpty()) return std::nullopt;
    const QString code = column(own.first(), "code");
    const QString stored = column(own.first(), "name");
    const QString wanted = isGivenTerminalName(deviceName) ? terminalNameFor(stored, code) : deviceName.trimmed();
    // Writing only on a real change leaves updated_at alone when a device registers again under
    // the same name.
    if (wanted != stored)
        db.execute(QStringLiteral("UPDATE terminals SET name = ?, updated_at = ? WHERE id = ?"),
                   {wanted, at, own.first().value(QStringLiteral("id"))});
    return code;
}

}  // namespace

std::optional<AssignedTerminal> issuedTerminalCode(AppDatabase& db, const QString& hostDeviceId,
                                                   const QString& deviceId, const QString& deviceName,
                                                   const QString& at) {
    const QString device = deviceId.trimmed();
    // A blank id simply has no code here, whereas assignTerminalCode throws for it.
    if (device.isEmpty()) return std::nullopt;
    db.ensureBranchTerminalSchema();
    // Although this is a lookup, ownCode may update the name, so it runs in a transaction too.
    return db.transaction([&]() -> std::optional<AssignedTerminal> {
        const auto code = ownCode(db, device, deviceName, at);
        if (!code) return std::nullopt;
        return AssignedTerminal{branchCodeOf(db, hostDeviceId), *code};
    });
}

AssignedTerminal assignTerminalCode(AppDatabase& db, const QString& hostDeviceId, const QString& deviceId,
                                    const QString& deviceName, const QString& at, const UuidFn& uuid) {
    const QString device = deviceId.trimmed();
    if (device.isEmpty()) throw AppError::plain(QStringLiteral("A joining device needs an id."));
    db.ensureBranchTerminalSchema();
    return db.transaction([&] {
        const auto host = db.rawQuery(
            QStringLiteral("SELECT code, branch_id FROM terminals WHERE device_id = ? ORDER BY rowid LIMIT 1"),
            {hostDeviceId.trimmed()});
        QString branchId = host.isEmpty() ? QString() : column(host.first(), "branch_id");
        if (branchId.isEmpty()) {
            const auto first = db.rawQuery(QStringLiteral(
                "SELECT id FROM branches ORDER BY CASE WHEN code = 'MAIN' THEN 0 ELSE 1 END, rowid LIMIT 1"));
            branchId = first.isEmpty() ? QStringLiteral("MAIN") : column(first.first(), "id");
        }
        const auto branch = db.rawQuery(QStringLiteral("SELECT code FROM branches WHERE id = ? LIMIT 1"), {branchId});
        const QString branchCode =
            branch.isEmpty() || column(branch.first(), "code").isEmpty() ? branchId : column(branch.first(), "code");

        // Returning here keeps a known device from getting a second row. The branch code is the
        // host's present one, not read from the device's row.
        if (const auto code = ownCode(db, device, deviceName, at)) return AssignedTerminal{branchCode, *code};

        const QString hostCode = host.isEmpty() ? QStringLiteral("001") : column(host.first(), "code");
        QString code;
        // Counts up from 2, padded to three digits, so gaps are filled first: with 002 and 004
        // taken, the result is 003. The query does not filter by branch or status, so a code held
        // in another branch or by an inactive terminal is skipped as well. Three digits is a
        // minimum width: after 999 comes 1000.
        for (int n = 2;; ++n) {
            code = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
            if (code != hostCode &&
                db.rawQuery(QStringLiteral("SELECT 1 FROM terminals WHERE UPPER(TRIM(code)) = ? LIMIT 1"), {code})
                    .isEmpty())
                break;
        }
        const QString name = terminalNameFor(deviceName, code);
        // The trimmed device id is stored because later lookups compare it exactly. Abort makes a
        // clash fail the insert instead of replacing another terminal's row.
        db.insert(QStringLiteral("terminals"),
                  {{QStringLiteral("id"), uuid()},
                   {QStringLiteral("name"), name},
                   {QStringLiteral("code"), code},
                   {QStringLiteral("branch_id"), branchId},
                   {QStringLiteral("device_id"), device},
                   {QStringLiteral("device_type"), QStringLiteral("cashier_pos")},
                   {QStringLiteral("status"), QStringLiteral("active")},
                   {QStringLiteral("last_seen_at"), at},
                   {QStringLiteral("created_at"), at},
                   {QStringLiteral("updated_at"), at}},
                  AppDatabase::Conflict::Abort);
        return AssignedTerminal{branchCode, code};
    });
}

}  // namespace qpos
