#include "services/local_host/local_host_terminal_codes.h"

#include "local_db/app_database.h"
#include "utils/app_error.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

QString column(const QVariantMap& row, const char* key) { return readText(row.value(QLatin1String(key))).trimmed(); }

}  // namespace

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

        const auto own =
            db.rawQuery(QStringLiteral("SELECT code FROM terminals WHERE device_id = ? ORDER BY rowid LIMIT 1"), {device});
        if (!own.isEmpty() && !column(own.first(), "code").isEmpty())
            return AssignedTerminal{branchCode, column(own.first(), "code")};

        const QString hostCode = host.isEmpty() ? QStringLiteral("001") : column(host.first(), "code");
        QString code;
        for (int n = 2;; ++n) {
            code = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
            if (code != hostCode &&
                db.rawQuery(QStringLiteral("SELECT 1 FROM terminals WHERE UPPER(TRIM(code)) = ? LIMIT 1"), {code})
                    .isEmpty())
                break;
        }
        const QString name = deviceName.trimmed().isEmpty() ? QStringLiteral("POS Device (%1)").arg(code)
                                                            : deviceName.trimmed();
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
