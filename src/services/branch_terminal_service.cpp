#include "services/branch_terminal_service.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkInterface>

#include "local_db/app_database.h"
#include "models/role_registry.h"
#include "repositories/audit_recorder.h"
#include "services/role_permission_service.h"
#include "services/session_service.h"
#include "utils/app_error.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

const QString kMain = QStringLiteral("MAIN");
const QString kDefaultCode = QStringLiteral("001");
const QString kRepairModuleVersion = QStringLiteral("terminal-repair");
const QString kDatabaseVersion = QStringLiteral("39");

QString text(const QVariantMap& row, const char* key) { return readText(row.value(QLatin1String(key))); }

bool unusableStatus(const QString& status) {
    return status == QLatin1String("disabled") || status == QLatin1String("inactive");
}

// INSERT … ON CONFLICT(id) DO UPDATE: the row with the same id is rewritten,
// a clash on another unique key fails instead of deleting the other row.
void upsertById(AppDatabase& db, const QString& table, const QVariantMap& values) {
    QStringList columns, marks, updates;
    QVariantList args;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString quoted = QLatin1Char('"') + it.key() + QLatin1Char('"');
        columns << quoted;
        marks << QStringLiteral("?");
        if (it.key() != QLatin1String("id")) updates << quoted + QStringLiteral(" = excluded.") + quoted;
        args << bindable(it.value());
    }
    db.execute(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3) ON CONFLICT(id) DO UPDATE SET %4")
                   .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                        updates.join(QStringLiteral(", "))),
               args);
}

std::optional<QVariantMap> firstRow(const QList<QVariantMap>& rows) {
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
}

QString firstNonLoopbackAddress() {
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (!address.isLoopback()) return address.toString();
    return {};
}

}  // namespace

BranchTerminalService::BranchTerminalService(Dependencies deps)
    : deps_(std::move(deps)), clock_(deps_.clock ? *deps_.clock : Clock::system()) {
    if (!deps_.uuid) deps_.uuid = newUuidV4;
    if (!deps_.networkAddress) deps_.networkAddress = firstNonLoopbackAddress;
}

const QStringList& BranchTerminalService::deviceTypes() {
    static const QStringList types{QStringLiteral("host_pos"),      QStringLiteral("cashier_pos"),
                                   QStringLiteral("queue_counter"), QStringLiteral("queue_display"),
                                   QStringLiteral("kds"),           QStringLiteral("order_display"),
                                   QStringLiteral("kiosk"),         QStringLiteral("admin_device")};
    return types;
}

QString BranchTerminalService::fingerprint(const QString& deviceId) {
    const QByteArray input = (deviceId + QStringLiteral("|windows|quorvel_pos")).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

void BranchTerminalService::ensureTables() { deps_.db.ensureBranchTerminalSchema(); }

QString BranchTerminalService::now() const { return clock_.now().toIso(); }

std::optional<QVariantMap> BranchTerminalService::ownTerminal(const QString& deviceId) {
    return firstRow(deps_.db.rawQuery(
        QStringLiteral("SELECT * FROM terminals WHERE device_id = ? ORDER BY rowid ASC LIMIT 1"), {deviceId}));
}

// ---------------------------------------------------------------- registration answer

QVariantMap BranchTerminalService::currentDeviceRegistration() {
    ensureTables();
    const QString deviceId = deps_.session.getOrCreateDeviceId();
    QVariantMap answer{{QStringLiteral("device_uuid"), deviceId},
                       {QStringLiteral("device_name"), deps_.session.getDeviceName()}};
    const auto row =
        firstRow(deps_.db.rawQuery(QStringLiteral("SELECT t.*, b.name AS joined_branch_name FROM terminals t "
                                                  "LEFT JOIN branches b ON b.id = t.branch_id "
                                                  "WHERE t.device_id = ? ORDER BY t.rowid ASC LIMIT 1"),
                                   {deviceId}));
    if (!row) {
        answer.insert(QStringLiteral("terminal_id"), QString());
        answer.insert(QStringLiteral("terminal_code"), QString());
        answer.insert(QStringLiteral("branch_id"), QString());
        answer.insert(QStringLiteral("branch_name"), QString());
        answer.insert(QStringLiteral("terminal_status"), QStringLiteral("unregistered"));
        answer.insert(QStringLiteral("is_active"), false);
        return answer;
    }
    const QString status = text(*row, "status").isEmpty() ? QStringLiteral("inactive") : text(*row, "status");
    answer.insert(QStringLiteral("terminal_id"), text(*row, "id"));
    answer.insert(QStringLiteral("terminal_code"), text(*row, "code"));
    answer.insert(QStringLiteral("terminal_name"), text(*row, "name"));
    answer.insert(QStringLiteral("branch_id"), text(*row, "branch_id"));
    answer.insert(QStringLiteral("branch_name"), text(*row, "joined_branch_name"));
    answer.insert(QStringLiteral("terminal_status"), status);
    answer.insert(QStringLiteral("device_role"), text(*row, "device_type"));
    answer.insert(QStringLiteral("invoice_series_id"), text(*row, "assigned_invoice_series_id"));
    answer.insert(QStringLiteral("is_active"), !unusableStatus(status));
    return answer;
}

// ---------------------------------------------------------------- registration

QVariantMap BranchTerminalService::registerCurrentDevice(const TerminalRegistrationOptions& options) {
    ensureTables();
    deps_.db.ensureInvoiceSeriesSchema();
    if (!deviceTypes().contains(options.deviceType)) throw AppError::plain(QStringLiteral("Unsupported device type."));

    const QVariantMap branch = findOrCreateBranch(options.branchId);
    const QString branchId = text(branch, "id");
    const QString deviceId = deps_.session.getOrCreateDeviceId();
    const QString print = fingerprint(deviceId);
    const QString at = now();
    const QString requestedCode = options.terminalCode.trimmed().toUpper();

    std::optional<QVariantMap> target = ownTerminal(deviceId);
    if (!target) target = terminalByCode(requestedCode);
    if (!target)
        target = firstRow(
            deps_.db.rawQuery(QStringLiteral("SELECT * FROM terminals WHERE (device_id IS NULL OR device_id = '') "
                                             "AND status IN ('inactive', 'offline', 'active') "
                                             "ORDER BY CASE WHEN code = '001' THEN 0 ELSE 1 END, code ASC LIMIT 1")));

    const QString terminalId = target ? text(*target, "id") : deps_.uuid();
    QString code;
    if (target)
        code = text(*target, "code").isEmpty() ? requestedCode : text(*target, "code");
    else
        code = availableTerminalCode(requestedCode);
    QString name = options.terminalName.trimmed();
    if (name.isEmpty() && target) name = text(*target, "name");
    if (name.isEmpty()) name = QStringLiteral("POS Device (%1)").arg(code);
    const QString address = ipAddress();

    // The series (when one must be made), the terminal row and its binding
    // commit together: a refused write leaves no half-registered device.
    deps_.db.transaction([&] {
        const QString seriesId = availableInvoiceSeries(options.actor, branchId, code, terminalId);
        const auto keep = [&](const char* key, const QString& fresh) { return target ? text(*target, key) : fresh; };
        upsertById(
            deps_.db, QStringLiteral("terminals"),
            {{QStringLiteral("id"), terminalId},
             {QStringLiteral("name"), name},
             {QStringLiteral("code"), code},
             {QStringLiteral("branch_id"), branchId},
             {QStringLiteral("device_id"), deviceId},
             {QStringLiteral("machine_id"), print},
             {QStringLiteral("hardware_fingerprint"), print},
             {QStringLiteral("device_type"), options.deviceType},
             {QStringLiteral("status"), QStringLiteral("active")},
             {QStringLiteral("assigned_invoice_series_id"), seriesId},
             {QStringLiteral("serial_number"), keep("serial_number", QString())},
             {QStringLiteral("assigned_cashier_id"), keep("assigned_cashier_id", QString())},
             {QStringLiteral("assigned_role"), keep("assigned_role", QString())},
             {QStringLiteral("assigned_modules_json"), target && !text(*target, "assigned_modules_json").isEmpty()
                                                           ? text(*target, "assigned_modules_json")
                                                           : QStringLiteral("[]")},
             {QStringLiteral("pos_version"), QStringLiteral("current")},
             {QStringLiteral("database_version"), kDatabaseVersion},
             {QStringLiteral("module_version"), QString::fromLatin1(kRegistrationModuleVersion)},
             {QStringLiteral("update_status"), QStringLiteral("current")},
             {QStringLiteral("ip_address"), address},
             {QStringLiteral("last_seen_at"), at},
             {QStringLiteral("updated_at"), at},
             {QStringLiteral("last_sync_at"), keep("last_sync_at", QString())},
             {QStringLiteral("created_at"),
              target && !text(*target, "created_at").isEmpty() ? text(*target, "created_at") : at}});
        const auto binding = firstRow(deps_.db.rawQuery(
            QStringLiteral("SELECT * FROM device_bindings WHERE device_id = ? OR hardware_fingerprint = ? "
                           "ORDER BY rowid ASC LIMIT 1"),
            {deviceId, print}));
        writeBinding(binding, terminalId, deviceId, print, at);
    });

    deps_.session.saveDeviceName(name);
    status(terminalId, QStringLiteral("active"), QStringLiteral("DEVICE_REGISTERED"), deviceId);
    audit(target ? QStringLiteral("TERMINAL_REACTIVATED") : QStringLiteral("TERMINAL_CREATED"), terminalId,
          options.actor, target,
          QVariantMap{{QStringLiteral("device_id"), deviceId},
                      {QStringLiteral("branch_id"), branchId},
                      {QStringLiteral("terminal_code"), code},
                      {QStringLiteral("status"), QStringLiteral("active")}});
    return currentDeviceRegistration();
}

void BranchTerminalService::writeBinding(const std::optional<QVariantMap>& existing, const QString& terminalId,
                                         const QString& deviceId, const QString& print, const QString& at) {
    const QString boundAt = existing && !text(*existing, "bound_at").isEmpty() ? text(*existing, "bound_at") : at;
    upsertById(deps_.db, QStringLiteral("device_bindings"),
               {{QStringLiteral("id"), existing ? text(*existing, "id") : deps_.uuid()},
                {QStringLiteral("terminal_id"), terminalId},
                {QStringLiteral("device_id"), deviceId},
                {QStringLiteral("machine_id"), print},
                {QStringLiteral("hardware_fingerprint"), print},
                {QStringLiteral("status"), QStringLiteral("active")},
                {QStringLiteral("bound_at"), boundAt},
                {QStringLiteral("revoked_at"), QString()}});
}

QVariantMap BranchTerminalService::findOrCreateBranch(const QString& branchIdOrCode) {
    QString key = branchIdOrCode.trimmed();
    if (key.isEmpty()) key = kMain;
    const QString code = key.toUpper();
    auto branch = firstRow(deps_.db.rawQuery(QStringLiteral("SELECT * FROM branches WHERE id = ? LIMIT 1"), {key}));
    if (!branch)
        branch = firstRow(deps_.db.rawQuery(QStringLiteral("SELECT * FROM branches WHERE code = ? LIMIT 1"), {code}));
    if (!branch) {
        const QString at = now();
        deps_.db.execute(
            QStringLiteral("INSERT INTO branches (id, name, code, address, contact_number, manager_user_id, "
                           "manager_name, status, created_at, updated_at) VALUES (?, ?, ?, '', '', '', '', "
                           "'active', ?, ?) ON CONFLICT DO NOTHING"),
            {code, code == kMain ? QStringLiteral("Main Branch") : code + QStringLiteral(" Branch"), code, at, at});
        branch = firstRow(deps_.db.rawQuery(QStringLiteral("SELECT * FROM branches WHERE code = ? LIMIT 1"), {code}));
        if (!branch) throw AppError::plain(QStringLiteral("Unable to prepare branch for this terminal."));
    }
    if (text(*branch, "status") != QLatin1String("active")) {
        deps_.db.execute(QStringLiteral("UPDATE branches SET status = 'active', updated_at = ? WHERE id = ?"),
                         {now(), text(*branch, "id")});
        branch = firstRow(
            deps_.db.rawQuery(QStringLiteral("SELECT * FROM branches WHERE id = ? LIMIT 1"), {text(*branch, "id")}));
        if (!branch) throw AppError::plain(QStringLiteral("Unable to prepare branch for this terminal."));
    }
    return *branch;
}

std::optional<QVariantMap> BranchTerminalService::terminalByCode(const QString& code) {
    const QString key = code.trimmed().toUpper();
    if (key.isEmpty()) return std::nullopt;
    return firstRow(deps_.db.rawQuery(QStringLiteral("SELECT * FROM terminals WHERE code = ? LIMIT 1"), {key}));
}

QString BranchTerminalService::availableTerminalCode(const QString& code) {
    QString candidate = code.trimmed().toUpper();
    if (candidate.isEmpty()) candidate = QStringLiteral("T1");
    for (int next = 2; terminalByCode(candidate); ++next) candidate = QStringLiteral("T%1").arg(next);
    return candidate;
}

QString BranchTerminalService::availableInvoiceSeries(const std::optional<User>& actor, const QString& branchId,
                                                      const QString& terminalCode, const QString& terminalId) {
    AppDatabase& db = deps_.db;
    const auto held = firstRow(db.rawQuery(
        QStringLiteral("SELECT s.id FROM terminals t JOIN invoice_series s ON s.id = t.assigned_invoice_series_id "
                       "WHERE t.id = ? AND s.branch_id = ? AND s.status = 'active' LIMIT 1"),
        {terminalId, branchId}));
    if (held) return text(*held, "id");

    const auto unheld = firstRow(db.rawQuery(
        QStringLiteral("SELECT s.id FROM invoice_series s WHERE s.branch_id = ? AND s.status = 'active' "
                       "AND NOT EXISTS (SELECT 1 FROM terminals t WHERE t.assigned_invoice_series_id = s.id "
                       "AND t.id <> ?) ORDER BY s.created_at ASC, s.rowid ASC LIMIT 1"),
        {branchId, terminalId}));
    if (unheld) return text(*unheld, "id");

    QString seriesTerminal = terminalCode;
    for (int next = 2; !db.rawQuery(QStringLiteral("SELECT 1 FROM invoice_series WHERE branch_id = ? AND "
                                                   "terminal_id = ? AND status = 'active' LIMIT 1"),
                                    {branchId, seriesTerminal})
                            .isEmpty();
         ++next)
        seriesTerminal = terminalCode + QString::number(next);
    const QString id = deps_.uuid();
    const QString by = actor ? actor->id : QStringLiteral("system");
    const QString at = now();
    db.execute(QStringLiteral("INSERT INTO invoice_series (id, branch_id, terminal_id, prefix, starting_number, "
                              "current_number, number_padding, reset_policy, status, created_by, updated_by, "
                              "created_at, updated_at) VALUES (?, ?, ?, 'SI', 1, 0, 7, 'never', 'active', ?, ?, ?, ?)"),
               {id, branchId, seriesTerminal, by, by, at, at});
    return id;
}

QString BranchTerminalService::ipAddress() const {
    try {
        return deps_.networkAddress();
    } catch (...) {
        return {};  // a failing listing leaves the address empty; registration goes on
    }
}

// ---------------------------------------------------------------- repair and start-up

bool BranchTerminalService::repairTerminalRegistration(const std::optional<User>& actor) {
    ensureTables();
    deps_.db.ensureInvoiceSeriesSchema();
    const QVariantMap main = findOrCreateBranch(kMain);
    const QString mainId = text(main, "id");
    const auto candidates =
        deps_.db.rawQuery(QStringLiteral("SELECT * FROM terminals WHERE status <> 'disabled' "
                                         "ORDER BY CASE WHEN code = '001' THEN 0 ELSE 1 END, code ASC"));
    if (candidates.isEmpty()) {
        TerminalRegistrationOptions options;
        options.actor = actor;
        options.branchId = kMain;
        options.terminalName = QStringLiteral("POS Device (001)");
        options.terminalCode = kDefaultCode;
        registerCurrentDevice(options);
        return true;
    }

    const QString deviceId = deps_.session.getOrCreateDeviceId();
    std::optional<QVariantMap> target;
    for (const auto& row : candidates)
        if (text(row, "device_id") == deviceId) {
            target = row;
            break;
        }
    if (!target)
        for (const auto& row : candidates)
            if (text(row, "code").toUpper() == kDefaultCode) {
                target = row;
                break;
            }
    if (!target) target = candidates.first();

    const QString targetId = text(*target, "id");
    const QString print = fingerprint(deviceId);
    const QString at = now();
    const QString code = text(*target, "code").isEmpty() ? kDefaultCode : text(*target, "code");
    const QString address = ipAddress();
    QVariantMap changes;
    deps_.db.transaction([&] {
        const QString seriesId = availableInvoiceSeries(actor, mainId, code, targetId);
        changes = {
            {QStringLiteral("branch_id"), mainId},
            {QStringLiteral("device_id"), deviceId},
            {QStringLiteral("machine_id"), print},
            {QStringLiteral("hardware_fingerprint"), print},
            {QStringLiteral("device_type"),
             text(*target, "device_type").isEmpty() ? QStringLiteral("cashier_pos") : text(*target, "device_type")},
            {QStringLiteral("status"), QStringLiteral("active")},
            {QStringLiteral("assigned_invoice_series_id"), seriesId},
            {QStringLiteral("ip_address"), address},
            {QStringLiteral("last_seen_at"), at},
            {QStringLiteral("updated_at"), at},
            {QStringLiteral("database_version"), kDatabaseVersion},
            {QStringLiteral("module_version"), kRepairModuleVersion},
            {QStringLiteral("update_status"), QStringLiteral("current")}};
        deps_.db.update(QStringLiteral("terminals"), bindableMap(changes), QStringLiteral("id = ?"), {targetId});
        // This device's own binding row is renewed first; only without one is
        // the terminal's earlier binding row taken over (writing this device
        // onto another row while its own exists would break the unique key).
        auto binding = firstRow(deps_.db.rawQuery(
            QStringLiteral("SELECT * FROM device_bindings WHERE device_id = ? OR hardware_fingerprint = ? "
                           "ORDER BY rowid ASC LIMIT 1"),
            {deviceId, print}));
        if (!binding)
            binding = firstRow(deps_.db.rawQuery(
                QStringLiteral("SELECT * FROM device_bindings WHERE terminal_id = ? ORDER BY rowid ASC LIMIT 1"),
                {targetId}));
        writeBinding(binding, targetId, deviceId, print, at);
    });

    const QString name = text(*target, "name").trimmed();
    deps_.session.saveDeviceName(name.isEmpty() ? QStringLiteral("POS Device") : name);
    status(targetId, QStringLiteral("active"), QStringLiteral("TERMINAL_REPAIRED"), deviceId);
    audit(QStringLiteral("TERMINAL_REPAIRED"), targetId, actor, target, changes);
    return true;
}

void BranchTerminalService::ensureCurrentDeviceRegistration() {
    const QVariantMap registration = currentDeviceRegistration();
    if (registration.value(QStringLiteral("terminal_id")).toString().isEmpty()) repairTerminalRegistration();
}

// ---------------------------------------------------------------- heartbeat and offline rule

void BranchTerminalService::heartbeatCurrentDevice(bool synced) {
    ensureTables();
    const QString deviceId = deps_.session.getOrCreateDeviceId();
    const QString at = now();
    if (synced)
        deps_.db.execute(
            QStringLiteral("UPDATE terminals SET status = 'online', last_seen_at = ?, updated_at = ?, "
                           "last_sync_at = ? WHERE device_id = ? AND status NOT IN ('disabled', 'inactive')"),
            {at, at, at, deviceId});
    else
        deps_.db.execute(QStringLiteral("UPDATE terminals SET status = 'online', last_seen_at = ?, updated_at = ? "
                                        "WHERE device_id = ? AND status NOT IN ('disabled', 'inactive')"),
                         {at, at, deviceId});
}

void BranchTerminalService::refreshOfflineStatuses() {
    ensureTables();
    const LocalTimestamp current = clock_.now();
    deps_.db.execute(QStringLiteral("UPDATE terminals SET status = 'offline', updated_at = ? "
                                    "WHERE status = 'online' AND last_seen_at <> '' AND last_seen_at < ?"),
                     {current.toIso(), current.addSecs(-300).toIso()});
}

// ---------------------------------------------------------------- sign-in rules

bool BranchTerminalService::currentTerminalAllows(const User& user) {
    ensureTables();
    const auto terminal = ownTerminal(deps_.session.getOrCreateDeviceId());
    if (!terminal) return true;
    if (unusableStatus(text(*terminal, "status"))) return false;
    const QString cashier = text(*terminal, "assigned_cashier_id").trimmed();
    if (!cashier.isEmpty() && cashier != user.id) return false;
    const QString role = text(*terminal, "assigned_role").trimmed().toLower();
    if (!role.isEmpty() && RoleRegistry::normalize(role) != RoleRegistry::normalize(user.role)) return false;
    return deps_.roles.isBranchAllowed(user.id, text(*terminal, "branch_id"));
}

QStringList BranchTerminalService::currentTerminalModules() {
    ensureTables();
    const auto terminal = ownTerminal(deps_.session.getOrCreateDeviceId());
    if (!terminal) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text(*terminal, "assigned_modules_json").toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
    QStringList modules;
    for (const QJsonValue& v : doc.array()) modules << (v.isString() ? v.toString() : v.toVariant().toString());
    return modules;
}

QString BranchTerminalService::currentTerminalId() {
    ensureTables();
    const auto terminal = ownTerminal(deps_.session.getOrCreateDeviceId());
    return terminal ? text(*terminal, "id") : QString();
}

QString BranchTerminalService::currentTerminalDeviceType() {
    ensureTables();
    const auto terminal = ownTerminal(deps_.session.getOrCreateDeviceId());
    return terminal ? text(*terminal, "device_type") : QString();
}

// ---------------------------------------------------------------- status log and audit

void BranchTerminalService::status(const QString& terminalId, const QString& statusWord, const QString& action,
                                   const QString& details) {
    deps_.db.execute(QStringLiteral("INSERT INTO terminal_status_logs (id, terminal_id, status, action, details, "
                                    "created_at) VALUES (?, ?, ?, ?, ?, ?)"),
                     bindableList({deps_.uuid(), terminalId, statusWord, action, details, now()}));
}

void BranchTerminalService::audit(const QString& action, const QString& reference, const std::optional<User>& actor,
                                  const std::optional<QVariantMap>& before, const std::optional<QVariantMap>& after) {
    AuditRecordOptions options;
    if (actor) {
        options.userId = actor->id;
        options.userName = actor->name;
        options.role = actor->role;
    }
    options.referenceNumber = reference;
    options.beforeValue = before;
    options.afterValue = after;
    options.securityEvent = action.contains(QLatin1String("DISABLE")) || action.contains(QLatin1String("REVOKE")) ||
                            action.contains(QLatin1String("RESET"));
    deps_.audit.record(action, QStringLiteral("device_management"), options);
}

}  // namespace qpos
