/*
 * Keeps the local records of branches, terminals and device bindings, and ties this device to one
 * terminal. Registration and repair each pick a terminal row, then in one transaction settle its
 * branch and invoice series, write the row and binding, release other rows naming the device,
 * queue the changed rows for sync and log the result. The device id from the session is the shared
 * key: sign-in rules, heartbeat and the registration answer all find their row through it. Editors
 * and remote actions check the acting user first, and session changes follow the commit.
 */
#include "services/branch_terminal_service.h"

#include "models/terminal_name.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkInterface>

#include "local_db/app_database.h"
#include "models/role_registry.h"
#include "models/terminal_status.h"
#include "repositories/audit_recorder.h"
#include "repositories/offline_record_queue.h"
#include "services/failed_attempt_throttle.h"
#include "services/privileged_pin_verifier.h"
#include "services/role_permission_service.h"
#include "services/session_service.h"
#include "utils/app_error.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

// Serves as both id and code of the default branch, because findOrCreateBranch gives a new branch
// its code as id.
const QString kMain = QStringLiteral("MAIN");
// Repair prefers this code. The candidate queries repeat '001' in their SQL, so a change here must
// be made there too.
const QString kDefaultCode = QStringLiteral("001");
// Repair writes this into module_version where registration writes its own constant, so the column
// shows which of the two last bound the terminal.
const QString kRepairModuleVersion = QStringLiteral("terminal-repair");
// A fixed text that registration and repair stamp on the terminal row; it is not read from the
// open database.
const QString kDatabaseVersion = QStringLiteral("39");

QString text(const QVariantMap& row, const char* key) { return readText(row.value(QLatin1String(key))); }

const QString kDisabled = QStringLiteral("disabled");
const QString kInactive = QStringLiteral("inactive");

// Another device's terminal: it names a device other than this one and is not
// "inactive" (never activated, or reset), so that device may still work from it.
bool heldByAnotherDevice(const QVariantMap& terminal, const QString& deviceId) {
    // A disabled terminal of another device still counts as held, because only "inactive" releases
    // it. With holder "A", this device "B" and status "offline" the answer is true; after a reset
    // to "inactive" it is false.
    const QString holder = readText(terminal.value(QStringLiteral("device_id"))).trimmed();
    return !holder.isEmpty() && holder != deviceId &&
           readText(terminal.value(QStringLiteral("status"))).trimmed().toLower() != kInactive;
}

// Trimmed and lower-cased, so a stored " Disabled " matches as well.
bool isDisabled(const QVariantMap& terminal) {
    return readText(terminal.value(QStringLiteral("status"))).trimmed().toLower() == kDisabled;
}

// Turns an action word into its log code: " force_logout " becomes "FORCE_LOGOUT".
QString upperWord(const QString& word) { return word.trimmed().toUpper(); }

// INSERT … ON CONFLICT(id) DO UPDATE: the row with the same id is rewritten,
// a clash on another unique key fails instead of deleting the other row.
void upsertById(AppDatabase& db, const QString& table, const QVariantMap& values) {
    // Columns, marks and arguments grow in the same pass over the map, which keeps each value at
    // the position of its column. Columns missing from the map keep their stored value on an
    // update. The map must hold "id" and at least one other column, or the update list would be
    // empty. Names go into the SQL text and only values are bound, so callers pass fixed names.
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

// Takes the first address in the order the system lists them, which may be an IPv6 one. The result
// is empty when only loopback addresses exist.
QString firstNonLoopbackAddress() {
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (!address.isLoopback()) return address.toString();
    return {};
}

}  // namespace

// The clock is taken from deps_ and not from the parameter, which has already been moved from.
// deps_ must therefore be initialised before clock_.
BranchTerminalService::BranchTerminalService(Dependencies deps)
    : deps_(std::move(deps)), clock_(deps_.clock ? *deps_.clock : Clock::system()) {
    // Callers may leave these two functions empty; filling them here lets the other methods call
    // them without a test.
    if (!deps_.uuid) deps_.uuid = newUuidV4;
    if (!deps_.networkAddress) deps_.networkAddress = firstNonLoopbackAddress;
}

// The words accepted by the terminal editor, by registration and by the device type change. They
// are matched exactly, so "KDS" or a word with spaces around it is refused.
const QStringList& BranchTerminalService::deviceTypes() {
    static const QStringList types{QStringLiteral("host_pos"),      QStringLiteral("cashier_pos"),
                                   QStringLiteral("queue_counter"), QStringLiteral("queue_display"),
                                   QStringLiteral("kds"),           QStringLiteral("order_display"),
                                   QStringLiteral("kiosk"),         QStringLiteral("admin_device")};
    return types;
}

// The same device id gives the same 64 hex digits each time. Bindings are also looked up by this
// value, so changing the appended text would stop stored fingerprints from matching; such rows
// would then be found by device id alone.
QString BranchTerminalService::fingerprint(const QString& deviceId) {
    const QByteArray input = (deviceId + QStringLiteral("|windows|quorvel_pos")).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

void BranchTerminalService::ensureTables() { deps_.db.ensureBranchTerminalSchema(); }

QString BranchTerminalService::now() const { return clock_.now().toIso(); }

// More than one row can carry the same device id. The lowest rowid wins here, and
// currentDeviceRegistration orders the same way so that both speak of the same terminal.
std::optional<QVariantMap> BranchTerminalService::ownTerminal(const QString& deviceId) {
    return firstRow(deps_.db.rawQuery(
        QStringLiteral("SELECT * FROM terminals WHERE device_id = ? ORDER BY rowid ASC LIMIT 1"), {deviceId}));
}

// ---------------------------------------------------------------- listings

const QStringList& BranchTerminalService::terminalStatuses() {
    static const QStringList statuses{QStringLiteral("inactive"), QStringLiteral("active"), QStringLiteral("online"),
                                      QStringLiteral("offline"), QStringLiteral("disabled")};
    return statuses;
}

const QStringList& BranchTerminalService::actionWords() {
    static const QStringList words{QStringLiteral("refresh_sync"), QStringLiteral("force_logout"),
                                   QStringLiteral("disable_device"), QStringLiteral("reset_device")};
    return words;
}

QList<QVariantMap> BranchTerminalService::branches() {
    ensureTables();
    return deps_.db.rawQuery(QStringLiteral("SELECT * FROM branches ORDER BY status ASC, name ASC"));
}

QList<QVariantMap> BranchTerminalService::terminals() {
    ensureTables();
    deps_.db.ensureInvoiceSeriesSchema();
    // Runs before the listing so that a terminal which stopped reporting is shown as offline and
    // not with its last "online".
    refreshOfflineStatuses();
    // Left joins keep a terminal in the list when its branch or series is empty or gone; the
    // joined columns are then null.
    return deps_.db.rawQuery(
        QStringLiteral("SELECT t.*, b.name AS branch_name, b.code AS branch_code, s.prefix AS series_prefix, "
                       "s.current_number AS series_current_number FROM terminals t "
                       "LEFT JOIN branches b ON b.id = t.branch_id "
                       "LEFT JOIN invoice_series s ON s.id = t.assigned_invoice_series_id "
                       "ORDER BY t.status ASC, t.name ASC"));
}

QList<QVariantMap> BranchTerminalService::invoiceSeries() {
    ensureTables();
    deps_.db.ensureInvoiceSeriesSchema();
    return deps_.db.rawQuery(
        QStringLiteral("SELECT * FROM invoice_series ORDER BY status ASC, branch_id ASC, terminal_id ASC"));
}

// ---------------------------------------------------------------- editors

void BranchTerminalService::saveBranch(const std::optional<User>& actor, const BranchInput& input) {
    ensureTables();
    requireManager(actor);
    // Stored in upper case because findOrCreateBranch upper-cases the code it looks for; a code
    // stored as "north" would not be found by that lookup.
    const QString code = input.code.trimmed().toUpper();
    const QString name = input.name.trimmed();
    if (name.isEmpty() || code.isEmpty()) throw AppError::state(QString::fromLatin1(kBranchRequired));
    const QString statusWord = input.status.trimmed().isEmpty() ? QStringLiteral("active") : input.status.trimmed();
    if (statusWord != QLatin1String("active") && statusWord != kInactive)
        throw AppError::state(QStringLiteral("Unsupported branch status."));
    const QString givenId = input.id.trimmed();
    // Without an id the code decides. Saving code "NORTH" with no id edits the branch that already
    // has it and creates one only when there is none.
    std::optional<QVariantMap> existing;
    if (!givenId.isEmpty())
        existing =
            firstRow(deps_.db.rawQuery(QStringLiteral("SELECT * FROM branches WHERE id = ? LIMIT 1"), {givenId}));
    else
        existing = firstRow(deps_.db.rawQuery(QStringLiteral("SELECT * FROM branches WHERE code = ? LIMIT 1"), {code}));
    // An id that was given but matches no row is kept for the new branch; a fresh one is made only
    // when none was given.
    const QString id = existing ? text(*existing, "id") : givenId.isEmpty() ? deps_.uuid() : givenId;
    // Another branch's code would fail on the unique key; refused in words first.
    if (!deps_.db.rawQuery(QStringLiteral("SELECT 1 FROM branches WHERE code = ? AND id <> ? LIMIT 1"), {code, id})
             .isEmpty())
        throw AppError::state(QString::fromLatin1(kBranchExists));
    const QString at = now();
    const QVariantMap row{{QStringLiteral("id"), id},
                          {QStringLiteral("name"), name},
                          {QStringLiteral("code"), code},
                          {QStringLiteral("address"), input.address.trimmed()},
                          {QStringLiteral("contact_number"), input.contactNumber.trimmed()},
                          {QStringLiteral("manager_user_id"), QString()},
                          {QStringLiteral("manager_name"), input.managerName.trimmed()},
                          {QStringLiteral("status"), statusWord},
                          {QStringLiteral("created_at"),
                           existing && !text(*existing, "created_at").isEmpty() ? text(*existing, "created_at") : at},
                          {QStringLiteral("updated_at"), at}};
    // The row and its audit entry commit together, so a failing audit write also takes back the
    // edit.
    deps_.db.transaction([&] {
        upsertById(deps_.db, QStringLiteral("branches"), row);
        audit(existing ? QStringLiteral("BRANCH_UPDATED") : QStringLiteral("BRANCH_CREATED"), id, actor, existing, row);
    });
}

// Creates or edits a terminal from the editor's fields. All checks come before the transaction,
// and columns that belong to registration are copied from the stored row. The editor can change
// status, branch and series, but binding a device is left to registration and repair.
void BranchTerminalService::saveTerminal(const std::optional<User>& actor, const TerminalInput& input) {
    ensureTables();
    deps_.db.ensureInvoiceSeriesSchema();
    requireManager(actor);
    const QString code = input.code.trimmed().toUpper();
    const QString name = input.name.trimmed();
    const QString branchId = input.branchId.trimmed();
    if (name.isEmpty() || code.isEmpty() || branchId.isEmpty())
        throw AppError::state(QString::fromLatin1(kTerminalRequired));
    if (!deviceTypes().contains(input.deviceType)) throw AppError::plain(QStringLiteral("Unsupported device type."));
    // A new terminal without a chosen status starts as "inactive", so it does not count as usable
    // until it is registered or set otherwise.
    const QString statusWord = input.status.trimmed().isEmpty() ? kInactive : input.status.trimmed().toLower();
    if (!terminalStatuses().contains(statusWord)) throw AppError::state(QString::fromLatin1(kUnsupportedStatus));

    const QString givenId = input.id.trimmed();
    // Unlike saveBranch there is no lookup by code when the id is blank. A blank id with a code
    // already in use ends in the "exists" error below and does not edit that terminal.
    std::optional<QVariantMap> existing;
    if (!givenId.isEmpty())
        existing =
            firstRow(deps_.db.rawQuery(QStringLiteral("SELECT * FROM terminals WHERE id = ? LIMIT 1"), {givenId}));
    const QString id = existing ? text(*existing, "id") : givenId.isEmpty() ? deps_.uuid() : givenId;
    // A code another terminal has is refused; that terminal stays as it was.
    if (!deps_.db.rawQuery(QStringLiteral("SELECT 1 FROM terminals WHERE code = ? AND id <> ? LIMIT 1"), {code, id})
             .isEmpty())
        throw AppError::state(QString::fromLatin1(kTerminalExists));
    const QString seriesId = input.invoiceSeriesId.trimmed();
    // Needs the final terminal id, so that a series this terminal already holds is not reported as
    // taken by another.
    validateSeries(seriesId, branchId, id);

    // Stored as a compact JSON array, for example ["a","b"], which is the form
    // currentTerminalModules reads back. No modules gives [].
    QJsonArray modules;
    for (const QString& key : input.assignedModules) modules.append(key);
    const QString at = now();
    // The upsert rewrites each column named in the row, so columns the editor does not show must
    // be filled from the stored row or an edit would blank them.
    const auto keep = [&](const char* key, const QString& fresh) { return existing ? text(*existing, key) : fresh; };
    const QVariantMap row{{QStringLiteral("id"), id},
                          {QStringLiteral("name"), name},
                          {QStringLiteral("code"), code},
                          {QStringLiteral("branch_id"), branchId},
                          // The editor has no field for the bound device: the stored one stays,
                          // so an edit never unbinds a terminal.
                          {QStringLiteral("device_id"), keep("device_id", QString())},
                          {QStringLiteral("machine_id"), input.machineId.trimmed()},
                          {QStringLiteral("serial_number"), input.serialNumber.trimmed()},
                          {QStringLiteral("hardware_fingerprint"), keep("hardware_fingerprint", QString())},
                          {QStringLiteral("device_type"), input.deviceType},
                          {QStringLiteral("status"), statusWord},
                          {QStringLiteral("assigned_invoice_series_id"), seriesId},
                          {QStringLiteral("assigned_cashier_id"), input.assignedCashierId.trimmed()},
                          {QStringLiteral("assigned_role"), input.assignedRole.trimmed()},
                          {QStringLiteral("assigned_modules_json"),
                           QString::fromUtf8(QJsonDocument(modules).toJson(QJsonDocument::Compact))},
                          {QStringLiteral("pos_version"), keep("pos_version", QString())},
                          {QStringLiteral("database_version"), keep("database_version", QString())},
                          {QStringLiteral("module_version"), keep("module_version", QString())},
                          {QStringLiteral("update_status"), existing && !text(*existing, "update_status").isEmpty()
                                                                ? text(*existing, "update_status")
                                                                : QStringLiteral("unknown")},
                          {QStringLiteral("ip_address"), keep("ip_address", QString())},
                          {QStringLiteral("last_seen_at"), keep("last_seen_at", QString())},
                          {QStringLiteral("last_sync_at"), keep("last_sync_at", QString())},
                          {QStringLiteral("created_at"),
                           existing && !text(*existing, "created_at").isEmpty() ? text(*existing, "created_at") : at},
                          {QStringLiteral("updated_at"), at}};
    deps_.db.transaction([&] {
        upsertById(deps_.db, QStringLiteral("terminals"), row);
        // Must follow the upsert: queueForSync reads the row again from the table and would
        // otherwise queue the old state.
        queueForSync({id});
        audit(existing ? QStringLiteral("TERMINAL_UPDATED") : QStringLiteral("TERMINAL_CREATED"), id, actor, existing,
              row);
    });
}

// An empty series id is allowed and means none is assigned. Otherwise the series must be active,
// belong to the chosen branch and be assigned to no other terminal. Moving a terminal to another
// branch while keeping its old series therefore fails the first test.
void BranchTerminalService::validateSeries(const QString& seriesId, const QString& branchId,
                                           const QString& terminalId) {
    if (seriesId.isEmpty()) return;
    if (deps_.db
            .rawQuery(QStringLiteral("SELECT 1 FROM invoice_series WHERE id = ? AND branch_id = ? AND status = "
                                     "'active' LIMIT 1"),
                      {seriesId, branchId})
            .isEmpty())
        throw AppError::state(QString::fromLatin1(kSeriesInvalid));
    if (!deps_.db
             .rawQuery(QStringLiteral("SELECT 1 FROM terminals WHERE assigned_invoice_series_id = ? AND id <> ? "
                                      "LIMIT 1"),
                       {seriesId, terminalId})
             .isEmpty())
        throw AppError::state(QString::fromLatin1(kSeriesTaken));
}

// ---------------------------------------------------------------- remote actions

void BranchTerminalService::terminalAction(const QString& terminalId, const QString& action,
                                           const std::optional<User>& actor) {
    ensureTables();
    requireManager(actor);
    const QString word = action.trimmed().toLower();
    // Stays empty for words that change no status, such as "force_logout" and "refresh_sync". The
    // terminal row is then left alone, and the request is only logged as "pending".
    QString newStatus;
    if (word == QLatin1String("disable_device")) newStatus = kDisabled;
    if (word == QLatin1String("reset_device")) newStatus = kInactive;
    const QString at = now();
    const QString deviceId = deps_.session.getOrCreateDeviceId();
    // Read before the transaction, and allowed to find nothing; an unknown terminal id is then not
    // treated as this device's own.
    const auto row =
        firstRow(deps_.db.rawQuery(QStringLiteral("SELECT * FROM terminals WHERE id = ? LIMIT 1"), {terminalId}));
    const bool ownTerminal = row && text(*row, "device_id") == deviceId;
    const QString logged = newStatus.isEmpty() ? QStringLiteral("pending") : newStatus;
    deps_.db.transaction([&] {
        if (!newStatus.isEmpty()) {
            deps_.db.execute(QStringLiteral("UPDATE terminals SET status = ?, updated_at = ? WHERE id = ?"),
                             {newStatus, at, terminalId});
            queueForSync({terminalId});
        }
        // The terminal keeps its device id after a reset. What frees it for another device is the
        // "inactive" status, which heldByAnotherDevice accepts as not held.
        if (word == QLatin1String("reset_device"))
            deps_.db.execute(QStringLiteral("UPDATE device_bindings SET status = 'revoked', revoked_at = ? "
                                            "WHERE terminal_id = ?"),
                             {at, terminalId});
        status(terminalId, logged, upperWord(action), QStringLiteral("Remote action requested."));
        audit(upperWord(action), terminalId, actor, std::nullopt, QVariantMap{{QStringLiteral("status"), logged}});
    });
    // What follows acts on this device's session and applies only when its own terminal was the
    // target. It runs after the commit, so a failed write does not sign anyone out.
    if (!ownTerminal) return;
    if (word == QLatin1String("force_logout") || word == QLatin1String("disable_device")) deps_.session.clearSession();
    // A reported sync also stamps last_sync_at; the heartbeat itself transfers no data.
    if (word == QLatin1String("refresh_sync")) heartbeatCurrentDevice(true);
}

// ---------------------------------------------------------------- registration answer

QVariantMap BranchTerminalService::currentDeviceRegistration() {
    ensureTables();
    const QString deviceId = deps_.session.getOrCreateDeviceId();
    // These two entries are present whether or not a terminal is found, so the device id can be
    // shown on an unregistered device too.
    QVariantMap answer{{QStringLiteral("device_uuid"), deviceId},
                       {QStringLiteral("device_name"), deps_.session.getDeviceName()}};
    const auto row =
        firstRow(deps_.db.rawQuery(QStringLiteral("SELECT t.*, b.name AS joined_branch_name FROM terminals t "
                                                  "LEFT JOIN branches b ON b.id = t.branch_id "
                                                  "WHERE t.device_id = ? ORDER BY t.rowid ASC LIMIT 1"),
                                   {deviceId}));
    // This answer has no terminal_name, device_role or invoice_series_id. registerAssignedTerminal
    // relies on the missing role reading as empty, and the start-up check relies on the empty
    // terminal_id.
    if (!row) {
        answer.insert(QStringLiteral("terminal_id"), QString());
        answer.insert(QStringLiteral("terminal_code"), QString());
        answer.insert(QStringLiteral("branch_id"), QString());
        answer.insert(QStringLiteral("branch_name"), QString());
        answer.insert(QStringLiteral("terminal_status"), QStringLiteral("unregistered"));
        answer.insert(QStringLiteral("is_active"), false);
        return answer;
    }
    // A blank stored status is reported as "inactive", and is_active is worked out from that word.
    const QString status = text(*row, "status").isEmpty() ? QStringLiteral("inactive") : text(*row, "status");
    answer.insert(QStringLiteral("terminal_id"), text(*row, "id"));
    answer.insert(QStringLiteral("terminal_code"), text(*row, "code"));
    answer.insert(QStringLiteral("terminal_name"), text(*row, "name"));
    answer.insert(QStringLiteral("branch_id"), text(*row, "branch_id"));
    answer.insert(QStringLiteral("branch_name"), text(*row, "joined_branch_name"));
    answer.insert(QStringLiteral("terminal_status"), status);
    answer.insert(QStringLiteral("device_role"), text(*row, "device_type"));
    answer.insert(QStringLiteral("invoice_series_id"), text(*row, "assigned_invoice_series_id"));
    answer.insert(QStringLiteral("is_active"), terminal_status::isUsable(status));
    return answer;
}

// ---------------------------------------------------------------- registration

QVariantMap BranchTerminalService::registerCurrentDevice(const TerminalRegistrationOptions& options) {
    ensureTables();
    requireManager(options.actor);
    // An actor with the permission may bring a disabled terminal back into use, which the PIN and
    // assigned-code ways refuse.
    return registerDevice({options, DisabledTarget::reactivate, std::nullopt});
}

// Registers through an approver's PIN instead of the acting user's permission. The acting user,
// who may be absent, stays the audit entry's user, and the approver is added to its values.
QVariantMap BranchTerminalService::registerCurrentDeviceWithPin(const TerminalRegistrationOptions& options,
                                                                const QString& pinGiven) {
    ensureTables();
    // Checked here as well as in registerDevice, so an unsupported type is refused before a PIN
    // attempt is spent.
    if (!deviceTypes().contains(options.deviceType)) throw AppError::plain(QStringLiteral("Unsupported device type."));
    const QString pin = pinGiven.trimmed();
    if (pin.isEmpty()) throw AppError::state(QString::fromLatin1(kPinRequired));
    // Comes before the lookup: during a lockout no PIN is checked, counted or logged as denied.
    if (deps_.throttle && deps_.throttle->isLocked()) throw AppError::state(deps_.throttle->lockMessage());
    const auto approver = deps_.pins ? deps_.pins->approverForPin(pin) : std::nullopt;
    if (!approver) {
        if (deps_.throttle) deps_.throttle->recordFailure();
        // Written directly and not through audit(), which has no way to set the "denied" status,
        // the reason or the device id. No transaction has been opened at this point, so the error
        // thrown below does not undo the entry.
        AuditRecordOptions o;
        if (options.actor) {
            o.userId = options.actor->id;
            o.userName = options.actor->name;
            o.role = options.actor->role;
        }
        o.deviceId = deps_.session.getOrCreateDeviceId();
        o.reason = QStringLiteral("Terminal registration at checkout");
        o.status = QStringLiteral("denied");
        o.securityEvent = true;
        deps_.audit.record(QStringLiteral("TERMINAL_REGISTRATION_DENIED"), QStringLiteral("device_management"), o);
        throw AppError::state(QString::fromLatin1(kInvalidPin));
    }
    if (deps_.throttle) deps_.throttle->recordSuccess();
    return registerDevice({options, DisabledTarget::refuse,
                           QVariantMap{{QStringLiteral("approved_by_id"), approver->id},
                                       {QStringLiteral("approved_by_name"), approver->name},
                                       {QStringLiteral("approved_by_role"), approver->role}}});
}

// Binds this device to one given code. The code is taken as it stands: if no terminal has it, one
// is created with it and no substitute is sought.
QVariantMap BranchTerminalService::registerAssignedTerminal(const QString& branchIdOrCode,
                                                            const QString& terminalCode) {
    ensureTables();
    const QString code = terminalCode.trimmed().toUpper();
    if (code.isEmpty()) throw AppError::plain(QString::fromLatin1(kTerminalRequired));
    const QVariantMap mine = currentDeviceRegistration();
    const QString branch = branchIdOrCode.trimmed().isEmpty() ? QStringLiteral("MAIN") : branchIdOrCode.trimmed();
    // Already bound to this code and usable, so nothing is written and no further log or audit
    // entry appears.
    if (mine.value(QStringLiteral("terminal_code")).toString() == code &&
        mine.value(QStringLiteral("is_active")).toBool())
        return mine;
    TerminalRegistrationOptions options;
    options.branchId = branch;
    options.terminalCode = code;
    // The terminal takes this device's name, which the registration keeps; a
    // name the system gave it follows the new code.
    options.terminalName = terminalNameFor(mine.value(QStringLiteral("device_name")).toString(), code);
    // Keeps the role the device already has; a device with no terminal gets the default from the
    // options.
    options.deviceType = mine.value(QStringLiteral("device_role")).toString().isEmpty()
                             ? options.deviceType
                             : mine.value(QStringLiteral("device_role")).toString();
    // A stored type outside the accepted list would make registerDevice throw, so it is replaced
    // here.
    if (!deviceTypes().contains(options.deviceType)) options.deviceType = QStringLiteral("cashier_pos");
    Registration registration{options, DisabledTarget::refuse, std::nullopt};
    // This flag makes registerDevice pass over an own terminal with another code, skip the search
    // for a free terminal, and limit the invoice series to those of this code.
    registration.exactCode = true;
    return registerDevice(registration);
}

// Settles the case where two rows name this device. The registration answer uses the lowest rowid,
// this query the highest. With "001" at rowid 3 and "T2" at rowid 9 the codes differ, so the
// device is registered as "T2" and the "001" row loses its device id. With one row the codes agree
// and nothing is written.
QVariantMap BranchTerminalService::adoptListedTerminalCode() {
    ensureTables();
    const QVariantMap mine = currentDeviceRegistration();
    const auto listed = firstRow(deps_.db.rawQuery(
        QStringLiteral("SELECT code, branch_id FROM terminals WHERE device_id = ? AND TRIM(code) <> '' "
                       "ORDER BY rowid DESC LIMIT 1"),
        {deps_.session.getOrCreateDeviceId()}));
    if (!listed || text(*listed, "code") == mine.value(QStringLiteral("terminal_code")).toString()) return mine;
    return registerAssignedTerminal(text(*listed, "branch_id"), text(*listed, "code"));
}

// The shared path behind the public registration methods and the empty case of repair. It performs
// no permission or PIN check, so callers do that first where it applies. The target is sought in
// order: the device's own terminal, the requested code, a free terminal, and finally a new row.
QVariantMap BranchTerminalService::registerDevice(const Registration& registration) {
    const TerminalRegistrationOptions& options = registration.options;
    ensureTables();
    deps_.db.ensureInvoiceSeriesSchema();
    if (!deviceTypes().contains(options.deviceType)) throw AppError::plain(QStringLiteral("Unsupported device type."));

    const QString deviceId = deps_.session.getOrCreateDeviceId();
    const QString print = fingerprint(deviceId);
    const QString at = now();
    const QString requestedCode = options.terminalCode.trimmed().toUpper();
    const bool skipDisabled = registration.disabled == DisabledTarget::skip;
    // Only the refuse policy throws. Under skip the disabled row is dropped as a target, and under
    // reactivate it goes on and is written as "active".
    const auto refuseDisabled = [&](const QVariantMap& row) {
        if (registration.disabled == DisabledTarget::refuse && isDisabled(row))
            throw AppError::state(QString::fromLatin1(kDisabledTerminal));
    };

    std::optional<QVariantMap> target = ownTerminal(deviceId);
    // With a handed code an own terminal under another code is no target. It is released later by
    // releaseOtherTerminals once the new one is written.
    if (target && registration.exactCode && text(*target, "code").trimmed().toUpper() != requestedCode) target.reset();
    if (target && skipDisabled && isDisabled(*target)) target.reset();
    if (target) refuseDisabled(*target);
    if (!target) {
        target = terminalByCode(requestedCode);
        // This comes before the disabled tests, so a disabled terminal that names another device
        // is reported as held, under any of the three policies.
        if (target && heldByAnotherDevice(*target, deviceId))
            throw AppError::state(QString::fromLatin1(kHeldByAnotherDevice));
        if (target && skipDisabled && isDisabled(*target)) target.reset();
        if (target) refuseDisabled(*target);
    }
    // Falls back to a terminal without a device, "001" first. The rest are ordered by code as
    // text, so "T10" comes before "T2". Disabled rows are left out by the status list.
    if (!target && !registration.exactCode)
        target = firstRow(
            deps_.db.rawQuery(QStringLiteral("SELECT * FROM terminals WHERE (device_id IS NULL OR device_id = '') "
                                             "AND status IN ('inactive', 'offline', 'active') "
                                             "ORDER BY CASE WHEN code = '001' THEN 0 ELSE 1 END, code ASC LIMIT 1")));

    const QString terminalId = target ? text(*target, "id") : deps_.uuid();
    QString code;
    // An existing terminal keeps its own code: asking for "T5" on a device already bound to "001"
    // stays "001" unless the code was handed. Only a new row uses the requested code, moved to a
    // free one when it is taken.
    if (target)
        code = text(*target, "code").isEmpty() ? requestedCode : text(*target, "code");
    else
        code = registration.exactCode ? requestedCode : availableTerminalCode(requestedCode);
    // The given name wins, then the stored one, then one built from the code, such as "POS Device
    // (T2)".
    QString name = options.terminalName.trimmed();
    if (name.isEmpty() && target) name = text(*target, "name");
    if (name.isEmpty()) name = QStringLiteral("POS Device (%1)").arg(code);
    // Fetched before the transaction, so listing network addresses does not hold it open.
    const QString address = ipAddress();
    // A MIN the user entered stays; the fingerprint fills only an empty one.
    const QString machineId =
        target && !text(*target, "machine_id").trimmed().isEmpty() ? text(*target, "machine_id") : print;
    QString branchId;
    QVariantMap after;

    // The branch (when one must be made or reactivated), the series (when one
    // must be made), the terminal row, its binding, its status log and its
    // audit entry commit together: a refused write leaves no half-registered
    // device.
    deps_.db.transaction([&] {
        // Must come first, because the invoice series is chosen within this branch. An inactive
        // branch is made active on the way.
        branchId = text(findOrCreateBranch(options.branchId), "id");
        const QString seriesId =
            availableInvoiceSeries(options.actor, branchId, code, terminalId, registration.exactCode);
        // Carries over what registration does not know, such as the assigned cashier and role. The
        // upsert would otherwise overwrite them with blanks.
        const auto keep = [&](const char* key, const QString& fresh) { return target ? text(*target, key) : fresh; };
        upsertById(
            deps_.db, QStringLiteral("terminals"),
            {{QStringLiteral("id"), terminalId},
             {QStringLiteral("name"), name},
             {QStringLiteral("code"), code},
             {QStringLiteral("branch_id"), branchId},
             {QStringLiteral("device_id"), deviceId},
             {QStringLiteral("machine_id"), machineId},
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
        // Matches on either key, so a device registering again renews its earlier binding row
        // instead of adding a second.
        const auto binding = firstRow(deps_.db.rawQuery(
            QStringLiteral("SELECT * FROM device_bindings WHERE device_id = ? OR hardware_fingerprint = ? "
                           "ORDER BY rowid ASC LIMIT 1"),
            {deviceId, print}));
        writeBinding(binding, terminalId, deviceId, print, at);
        // Runs after the new row is in place. The released rows are queued together with the kept
        // one, which leads the list.
        QStringList changed = releaseOtherTerminals(deviceId, terminalId, at);
        changed.prepend(terminalId);
        queueForSync(changed);
        status(terminalId, QStringLiteral("active"), QStringLiteral("DEVICE_REGISTERED"), deviceId);
        after = {{QStringLiteral("device_id"), deviceId},
                 {QStringLiteral("branch_id"), branchId},
                 {QStringLiteral("terminal_code"), code},
                 {QStringLiteral("status"), QStringLiteral("active")}};
        // Present only for a PIN approval, so the approver appears in the same audit entry as the
        // registration.
        if (registration.approvedBy) after.insert(*registration.approvedBy);
        audit(target ? QStringLiteral("TERMINAL_REACTIVATED") : QStringLiteral("TERMINAL_CREATED"), terminalId,
              options.actor, target, after);
    });

    // Outside the transaction on purpose: the session takes the name only once the terminal row
    // has been committed.
    deps_.session.saveDeviceName(name);
    return currentDeviceRegistration();
}

QStringList BranchTerminalService::releaseOtherTerminals(const QString& deviceId, const QString& keptTerminalId,
                                                         const QString& at) {
    // The ids are collected before the update, because afterwards the cleared rows can no longer
    // be found by device id. Their status stays as it was. The caller queues the returned ids for
    // sync.
    QStringList ids;
    for (const QVariantMap& row : deps_.db.rawQuery(
             QStringLiteral("SELECT id FROM terminals WHERE device_id = ? AND id <> ?"), {deviceId, keptTerminalId}))
        ids << text(row, "id");
    if (!ids.isEmpty())
        deps_.db.execute(QStringLiteral("UPDATE terminals SET device_id = '', updated_at = ? WHERE device_id = ? "
                                        "AND id <> ?"),
                         {at, deviceId, keptTerminalId});
    return ids;
}

// Without a queue this does nothing. Each row is read again at the time of the call, so callers
// invoke it after their last write to the terminal; an id with no row is passed over.
void BranchTerminalService::queueForSync(const QStringList& terminalIds) {
    if (!deps_.syncQueue) return;
    for (const QString& id : terminalIds) {
        const auto row =
            firstRow(deps_.db.rawQuery(QStringLiteral("SELECT * FROM terminals WHERE id = ? LIMIT 1"), {id}));
        if (!row) continue;
        deps_.syncQueue->requeueLocalRecord(QString::fromLatin1(kSyncRecordType), text(*row, "code"), id,
                                            QStringLiteral("terminals"), *row);
    }
}

// The user is looked up afresh, so an actor deactivated since signing in is refused even when the
// passed object looks valid. A missing actor, a blank id and a missing permission give the same
// error.
void BranchTerminalService::requireManager(const std::optional<User>& actor) {
    if (!actor || actor->id.trimmed().isEmpty()) throw AppError::state(QString::fromLatin1(kRefused));
    const bool active =
        !deps_.db.rawQuery(QStringLiteral("SELECT 1 FROM users WHERE id = ? AND is_active = 1 LIMIT 1"), {actor->id})
             .isEmpty();
    if (!active || !deps_.roles.userCan(actor->id, QString::fromLatin1(kPermission)))
        throw AppError::state(QString::fromLatin1(kRefused));
}

void BranchTerminalService::writeBinding(const std::optional<QVariantMap>& existing, const QString& terminalId,
                                         const QString& deviceId, const QString& print, const QString& at) {
    // A renewed binding keeps its first bound_at, while revoked_at is cleared and the status
    // returns to "active". This is how a binding revoked by reset_device becomes valid again.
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

// The text is tried as an id exactly as typed, then as a code in upper case. "main" finds no id
// "main" but does find code "MAIN". When neither exists, a branch is made with the code as its id.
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
        // The insert does nothing on any clash, so the row is read back. If another branch already
        // uses this code as its id under a different code, nothing is found and the error is
        // thrown.
        branch = firstRow(deps_.db.rawQuery(QStringLiteral("SELECT * FROM branches WHERE code = ? LIMIT 1"), {code}));
        if (!branch) throw AppError::plain(QStringLiteral("Unable to prepare branch for this terminal."));
    }
    if (text(*branch, "status") != QLatin1String("active")) {
        deps_.db.execute(QStringLiteral("UPDATE branches SET status = 'active', updated_at = ? WHERE id = ?"),
                         {now(), text(*branch, "id")});
        // Read again so that the caller gets the new status and update time and not the row from
        // before the update.
        branch = firstRow(
            deps_.db.rawQuery(QStringLiteral("SELECT * FROM branches WHERE id = ? LIMIT 1"), {text(*branch, "id")}));
        if (!branch) throw AppError::plain(QStringLiteral("Unable to prepare branch for this terminal."));
    }
    return *branch;
}

std::optional<QVariantMap> BranchTerminalService::terminalByCode(const QString& code) {
    const QString key = code.trimmed().toUpper();
    // A blank code matches nothing, so a terminal stored with an empty code is not picked up by
    // accident.
    if (key.isEmpty()) return std::nullopt;
    return firstRow(deps_.db.rawQuery(QStringLiteral("SELECT * FROM terminals WHERE code = ? LIMIT 1"), {key}));
}

QString BranchTerminalService::availableTerminalCode(const QString& code) {
    // Tries the wanted code first, then T2, T3 and so on. If "001" and "T2" are taken the result
    // is "T3"; a blank request starts at "T1". The wanted code's own form is not continued.
    QString candidate = code.trimmed().toUpper();
    if (candidate.isEmpty()) candidate = QStringLiteral("T1");
    for (int next = 2; terminalByCode(candidate); ++next) candidate = QStringLiteral("T%1").arg(next);
    return candidate;
}

QString BranchTerminalService::availableInvoiceSeries(const std::optional<User>& actor, const QString& branchId,
                                                      const QString& terminalCode, const QString& terminalId,
                                                      bool exactCode) {
    AppDatabase& db = deps_.db;
    // A handed code numbers from its own series only: SI-<branch>-<code>-...
    const QString ofCode = exactCode ? QStringLiteral(" AND s.terminal_id = ?") : QString();
    // The optional condition stands last in the WHERE clause, so its argument is appended last
    // too. Both queries below depend on that order.
    QVariantList heldArgs{terminalId, branchId};
    if (exactCode) heldArgs << terminalCode;
    const auto held = firstRow(db.rawQuery(
        QStringLiteral("SELECT s.id FROM terminals t JOIN invoice_series s ON s.id = t.assigned_invoice_series_id "
                       "WHERE t.id = ? AND s.branch_id = ? AND s.status = 'active'%1 LIMIT 1")
            .arg(ofCode),
        heldArgs));
    // A terminal that already has an active series in this branch keeps it, so registering again
    // does not start new numbering.
    if (held) return text(*held, "id");

    // The oldest active series of the branch that no other terminal holds. The terminal's own id
    // is left out of the test, so its own assignment does not count as a clash.
    QVariantList unheldArgs{branchId, terminalId};
    if (exactCode) unheldArgs << terminalCode;
    const auto unheld = firstRow(db.rawQuery(
        QStringLiteral("SELECT s.id FROM invoice_series s WHERE s.branch_id = ? AND s.status = 'active' "
                       "AND NOT EXISTS (SELECT 1 FROM terminals t WHERE t.assigned_invoice_series_id = s.id "
                       "AND t.id <> ?)%1 ORDER BY s.created_at ASC, s.rowid ASC LIMIT 1")
            .arg(ofCode),
        unheldArgs));
    if (unheld) return text(*unheld, "id");

    // Looks for a label no active series of the branch uses by appending a number to the code:
    // "001" is tried first, then "0012", then "0013".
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
    // A new series starts with current_number 0, one below its starting number 1. Without an
    // actor, as at start-up, it is recorded as created by "system".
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
    // The permission check sits in this method and not in repair(), because start-up calls
    // repair() with no acting user.
    requireManager(actor);
    return repair(actor);
}

// Binds this device to an existing terminal of the main branch, or registers a new one when no
// candidate is left. Unlike registration it updates only the columns listed in the changes, so the
// terminal's name, code and assignments stay as stored.
bool BranchTerminalService::repair(const std::optional<User>& actor) {
    ensureTables();
    deps_.db.ensureInvoiceSeriesSchema();
    const QString deviceId = deps_.session.getOrCreateDeviceId();
    // Neither disabled nor another device's: its own, one without a device, or
    // one reset to "inactive".
    const auto candidates = deps_.db.rawQuery(
        QStringLiteral("SELECT * FROM terminals WHERE status <> 'disabled' AND (device_id IS NULL OR device_id = '' "
                       "OR device_id = ? OR status = 'inactive') "
                       "ORDER BY CASE WHEN code = '001' THEN 0 ELSE 1 END, code ASC"),
        {deviceId});
    if (candidates.isEmpty()) {
        Registration registration;
        registration.options.actor = actor;
        registration.options.branchId = kMain;
        registration.options.terminalName = QStringLiteral("POS Device (001)");
        registration.options.terminalCode = kDefaultCode;
        // A disabled terminal, even this device's own, is passed over and not reactivated, so
        // repair does not undo a disable_device action.
        registration.disabled = DisabledTarget::skip;
        // "001" held by another device or disabled: the first free T code.
        const auto taken = terminalByCode(kDefaultCode);
        // Leaving "001" in place would make registerDevice throw when another device holds it.
        // With both fields blank it picks a free code from "T1" on, and the name is built from
        // that code.
        if (taken) {
            registration.options.terminalCode.clear();
            registration.options.terminalName.clear();
        }
        registerDevice(registration);
        return true;
    }

    std::optional<QVariantMap> target;
    // All candidates are scanned for the own device first, because the query puts "001" at the
    // front even when this device is bound to a later row.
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
    // Neither an own terminal nor "001" is available, so the lowest code in text order is taken.
    if (!target) target = candidates.first();

    const QString targetId = text(*target, "id");
    const QString print = fingerprint(deviceId);
    const QString at = now();
    // Used only to choose or label the invoice series; a blank code on the terminal row is not
    // filled in.
    const QString code = text(*target, "code").isEmpty() ? kDefaultCode : text(*target, "code");
    const QString address = ipAddress();
    QVariantMap changes;
    deps_.db.transaction([&] {
        // Repair moves the terminal to the main branch whatever branch it had. The series is
        // chosen for that branch, so one from the former branch is not carried over.
        const QString mainId = text(findOrCreateBranch(kMain), "id");
        const QString seriesId = availableInvoiceSeries(actor, mainId, code, targetId);
        // The same map feeds the update and the audit entry's new values, so the entry shows the
        // changed columns and not the whole row.
        changes = {
            {QStringLiteral("branch_id"), mainId},
            {QStringLiteral("device_id"), deviceId},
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
        // A MIN the user entered stays; the fingerprint fills only an empty one.
        if (text(*target, "machine_id").trimmed().isEmpty()) changes.insert(QStringLiteral("machine_id"), print);
        // A plain update is enough here, because the target was read from the table and its id
        // exists.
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
        // Other rows naming this device are released only now, with the target already written,
        // and are queued along with it.
        QStringList changed = releaseOtherTerminals(deviceId, targetId, at);
        changed.prepend(targetId);
        queueForSync(changed);
        status(targetId, QStringLiteral("active"), QStringLiteral("TERMINAL_REPAIRED"), deviceId);
        audit(QStringLiteral("TERMINAL_REPAIRED"), targetId, actor, target, changes);
    });

    // The stored name is passed to the session after the commit. The terminal row itself does not
    // get the fallback name.
    const QString name = text(*target, "name").trimmed();
    deps_.session.saveDeviceName(name.isEmpty() ? QStringLiteral("POS Device") : name);
    return true;
}

void BranchTerminalService::ensureCurrentDeviceRegistration() {
    // Only a device with no terminal row is repaired. A disabled or inactive terminal still has an
    // id, so it is left as it is and its status keeps its effect at sign-in.
    const QVariantMap registration = currentDeviceRegistration();
    // The one change made without an acting user: a device must be bound to sell.
    if (registration.value(QStringLiteral("terminal_id")).toString().isEmpty()) repair(std::nullopt);
}

// ---------------------------------------------------------------- heartbeat and offline rule

void BranchTerminalService::heartbeatCurrentDevice(bool synced) {
    ensureTables();
    const QString deviceId = deps_.session.getOrCreateDeviceId();
    const QString at = now();
    // Both updates touch only rows whose status is in the usable list, so a heartbeat cannot turn
    // another status into "online". Without a sync last_sync_at is left alone, and a device
    // without a terminal updates nothing.
    if (synced)
        deps_.db.execute(QStringLiteral("UPDATE terminals SET status = 'online', last_seen_at = ?, updated_at = ?, "
                                        "last_sync_at = ? WHERE device_id = ? AND status IN %1")
                             .arg(QLatin1String(terminal_status::kUsableSqlList)),
                         {at, at, at, deviceId});
    else
        deps_.db.execute(QStringLiteral("UPDATE terminals SET status = 'online', last_seen_at = ?, updated_at = ? "
                                        "WHERE device_id = ? AND status IN %1")
                             .arg(QLatin1String(terminal_status::kUsableSqlList)),
                         {at, at, deviceId});
}

void BranchTerminalService::refreshOfflineStatuses() {
    ensureTables();
    // One reading of the clock serves both the update time and the limit. At 10:00:00 the limit is
    // 09:55:00: a terminal last seen at 09:54:59 goes offline, one seen at 09:55:00 stays online.
    // The times are compared as text, which depends on last_seen_at being written in the same ISO
    // form.
    const LocalTimestamp current = clock_.now();
    deps_.db.execute(QStringLiteral("UPDATE terminals SET status = 'offline', updated_at = ? "
                                    "WHERE status = 'online' AND last_seen_at <> '' AND last_seen_at < ?"),
                     {current.toIso(), current.addSecs(-300).toIso()});
}

// ---------------------------------------------------------------- sign-in rules

bool BranchTerminalService::currentTerminalAllows(const User& user) {
    ensureTables();
    const auto terminal = ownTerminal(deps_.session.getOrCreateDeviceId());
    // With no terminal row there is no assignment to enforce, so the user is not held back here.
    if (!terminal) return true;
    if (!terminal_status::isUsable(text(*terminal, "status"))) return false;
    // The assignments add up: a set cashier and a set role must both match, and a blank one sets
    // no limit. The branch permission is asked last.
    const QString cashier = text(*terminal, "assigned_cashier_id").trimmed();
    if (!cashier.isEmpty() && cashier != user.id) return false;
    const QString role = text(*terminal, "assigned_role").trimmed().toLower();
    // Both sides are normalised, so different spellings of one role that the registry treats as
    // equal do not block the user.
    if (!role.isEmpty() && RoleRegistry::normalize(role) != RoleRegistry::normalize(user.role)) return false;
    return deps_.roles.isBranchAllowed(user.id, text(*terminal, "branch_id"));
}

QStringList BranchTerminalService::currentTerminalModules() {
    ensureTables();
    const auto terminal = ownTerminal(deps_.session.getOrCreateDeviceId());
    if (!terminal) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text(*terminal, "assigned_modules_json").toUtf8(), &error);
    // No terminal, unreadable JSON and JSON that is not an array all give an empty list, the same
    // as a terminal with no modules assigned. Callers cannot tell these cases apart.
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
    QStringList modules;
    // Entries that are not strings are converted and not dropped: ["a",5] gives "a" and "5".
    for (const QJsonValue& v : doc.array()) modules << (v.isString() ? v.toString() : v.toVariant().toString());
    return modules;
}

QString BranchTerminalService::currentTerminalId() {
    ensureTables();
    const auto terminal = ownTerminal(deps_.session.getOrCreateDeviceId());
    // An empty id means that this device has no terminal row.
    return terminal ? text(*terminal, "id") : QString();
}

QString BranchTerminalService::currentTerminalDeviceType() {
    ensureTables();
    const auto terminal = ownTerminal(deps_.session.getOrCreateDeviceId());
    return terminal ? text(*terminal, "device_type") : QString();
}

// Changes the type without a full registration: branch, series, status and binding stay untouched.
// False means the device has no terminal yet and nothing was written; a missing permission or
// unknown type throws instead.
bool BranchTerminalService::setCurrentTerminalDeviceType(const std::optional<User>& actor, const QString& deviceType) {
    ensureTables();
    requireManager(actor);
    if (!deviceTypes().contains(deviceType)) throw AppError::plain(QStringLiteral("Unsupported device type."));
    const auto before = ownTerminal(deps_.session.getOrCreateDeviceId());
    if (!before) return false;
    const QString id = text(*before, "id");
    // A copy of the whole row with two entries replaced, so the audit entry can show the complete
    // row before and after.
    QVariantMap after = *before;
    after.insert(QStringLiteral("device_type"), deviceType);
    after.insert(QStringLiteral("updated_at"), now());
    deps_.db.transaction([&] {
        deps_.db.execute(QStringLiteral("UPDATE terminals SET device_type = ?, updated_at = ? WHERE id = ?"),
                         bindableList({deviceType, after.value(QStringLiteral("updated_at")), id}));
        // Follows the update inside the transaction, so the queued copy carries the new type.
        queueForSync({id});
        audit(QStringLiteral("TERMINAL_UPDATED"), id, actor, before, after);
    });
    return true;
}

// ---------------------------------------------------------------- status log and audit

void BranchTerminalService::status(const QString& terminalId, const QString& statusWord, const QString& action,
                                   const QString& details) {
    // Adds a row per event and never rewrites earlier ones. Its callers run it inside their own
    // transaction, so a log line does not outlive a change that was rolled back.
    deps_.db.execute(QStringLiteral("INSERT INTO terminal_status_logs (id, terminal_id, status, action, details, "
                                    "created_at) VALUES (?, ?, ?, ?, ?, ?)"),
                     bindableList({deps_.uuid(), terminalId, statusWord, action, details, now()}));
}

void BranchTerminalService::audit(const QString& action, const QString& reference, const std::optional<User>& actor,
                                  const std::optional<QVariantMap>& before, const std::optional<QVariantMap>& after) {
    AuditRecordOptions options;
    // Without an actor the user fields keep their defaults, as with the repair made at start-up.
    if (actor) {
        options.userId = actor->id;
        options.userName = actor->name;
        options.role = actor->role;
    }
    options.referenceNumber = reference;
    options.beforeValue = before;
    options.afterValue = after;
    // Decided from the action text: "DISABLE_DEVICE" and "RESET_DEVICE" are marked, "FORCE_LOGOUT"
    // and "TERMINAL_UPDATED" are not. A new action name needs one of these words to be marked as a
    // security event.
    options.securityEvent = action.contains(QLatin1String("DISABLE")) || action.contains(QLatin1String("REVOKE")) ||
                            action.contains(QLatin1String("RESET"));
    deps_.audit.record(action, QStringLiteral("device_management"), options);
}

}  // namespace qpos
