#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "models/user.h"
#include "services/remote_login_clients.h"
#include "utils/clock.h"
#include "utils/service_support.h"

namespace qpos {

class AppDatabase;
class AuditRecorder;
class FailedAttemptThrottle;
class OfflineRecordQueue;
class PrivilegedPinVerifier;
class RolePermissionService;
class SessionService;

// The named arguments of registering this device as a terminal.
struct TerminalRegistrationOptions {
    std::optional<User> actor;
    QString branchId = QStringLiteral("MAIN");  // a branch id or code
    QString deviceType = QStringLiteral("cashier_pos");
    QString terminalCode = QStringLiteral("001");
    QString terminalName = QStringLiteral("Terminal 1");
};

// What the branch editor saves. No id: a new branch.
struct BranchInput {
    QString id;
    QString name;
    QString code;
    QString address;
    QString contactNumber;
    QString managerName;
    QString status = QStringLiteral("active");  // "active" or "inactive"
};

// What the terminal editor saves. No id: a new terminal. The device fields
// (bound device, fingerprint, versions, address, times) are not the
// editor's: a save keeps the stored ones.
struct TerminalInput {
    QString id;
    QString name;
    QString code;
    QString branchId;
    QString deviceType = QStringLiteral("cashier_pos");
    QString machineId;  // the machine identification number the user entered
    QString serialNumber;
    QString status = QStringLiteral("inactive");
    QString invoiceSeriesId;  // "" for none
    QString assignedCashierId;
    QString assignedRole;
    QStringList assignedModules;  // stored as a JSON array in this order
};

// The store's branches and terminals and this device's place among them: the
// listings and the editors' saves, the remote actions on a terminal, this
// device's registration answer, registering and repairing its binding, the
// start-up step that makes sure it is bound, its heartbeat and the offline
// rule, and the two rules sign-in takes from the terminal (who may sign in,
// which modules it allows).
//
// Every change (save, action, registration, repair) is refused unless the
// acting user is an active user holding "admin.manage_settings"; only the
// start-up step binds without one, and the registration offered at checkout
// is approved by an owner's or administrator's PIN instead. A change writes
// its rows, its status log entry and its "device_management" audit entry in
// one transaction and queues every terminal it changed for sync, so a later
// snapshot import knows the local change is newer.
//
// A device is bound to one terminal, and a terminal to one device: a
// registration or a repair takes this device's own terminal or a free one (no
// device, or "inactive" after a reset), never one that another device holds,
// so two devices never number from one invoice series.
//
// Everything runs synchronously on the caller's thread (the UI thread). Every
// public operation ensures the branch and terminal tables first and fails with
// "Database has not been initialized" when the database is not open. The
// constructor does no input or output.
class BranchTerminalService : public TerminalAccess {
public:
    struct Dependencies {
        AppDatabase& db;
        SessionService& session;
        AuditRecorder& audit;
        RolePermissionService& roles;
        const Clock* clock = nullptr;  // default: Clock::system()
        UuidFn uuid{};                 // default: newUuidV4
        // This device's network address; default: the first address of the
        // interface listing that is not a loopback one ("" when none).
        std::function<QString()> networkAddress{};
        // The PIN check of the registration offered at checkout; without a
        // verifier no PIN approves. Failures count on the throttle.
        PrivilegedPinVerifier* pins = nullptr;
        FailedAttemptThrottle* throttle = nullptr;
        // Where changed terminals are queued for sync; none: not queued.
        OfflineRecordQueue* syncQueue = nullptr;
    };

    static constexpr const char* kPermission = "admin.manage_settings";
    static constexpr const char* kRefused = "You do not have permission to manage branches and terminals.";
    static constexpr const char* kPinRequired = "Owner or Admin PIN is required to register this device.";
    static constexpr const char* kInvalidPin = "Invalid Owner/Admin PIN.";
    static constexpr const char* kHeldByAnotherDevice =
        "This terminal code is bound to another device. Choose another code or reset that terminal first.";
    static constexpr const char* kDisabledTerminal =
        "This terminal is disabled. An owner or administrator must enable it in Branches & Terminals.";
    static constexpr const char* kBranchRequired = "Branch name and code are required.";
    static constexpr const char* kBranchExists = "Branch already exists.";
    static constexpr const char* kTerminalRequired = "Terminal name, code, and branch are required.";
    static constexpr const char* kTerminalExists = "Terminal already exists.";
    static constexpr const char* kUnsupportedStatus = "Unsupported terminal status.";
    static constexpr const char* kSeriesInvalid = "Invoice series must be active and assigned to the same branch.";
    static constexpr const char* kSeriesTaken = "This invoice series is already assigned to another terminal.";
    // The record type and source table of a terminal queued for sync.
    static constexpr const char* kSyncRecordType = "terminal";
    explicit BranchTerminalService(Dependencies deps);
    // Where changed terminals are queued for sync from now on (the
    // application makes the queue after this service); none: not queued.
    void setSyncQueue(OfflineRecordQueue* queue) { deps_.syncQueue = queue; }

    // The device types a terminal may have, in the editor's order.
    static const QStringList& deviceTypes();
    // Lower-case hex SHA-256 of deviceId + "|windows|quorvel_pos".
    static QString fingerprint(const QString& deviceId);
    static constexpr const char* kRegistrationModuleVersion = "terminal-registration";

    // The terminal statuses, and the four actions the screen offers.
    static const QStringList& terminalStatuses();
    static const QStringList& actionWords();

    // Every branch, "status ASC, name ASC".
    QList<QVariantMap> branches();
    // Every terminal with branch_name, branch_code, series_prefix and
    // series_current_number (null when missing), after the offline rule,
    // "status ASC, name ASC" (active, disabled, inactive, offline, online).
    QList<QVariantMap> terminals();
    // Every invoice series, "status ASC, branch_id ASC, terminal_id ASC".
    QList<QVariantMap> invoiceSeries();
    // The branch editor's save: a new branch, or the one with this id (else
    // this code) updated. Refusals write nothing.
    void saveBranch(const std::optional<User>& actor, const BranchInput& input);
    // The terminal editor's save: the code trimmed and upper-cased, the
    // series checked (active, of this branch, held by no other terminal), the
    // bound device and the device-reported fields kept. A code another
    // terminal has is refused with kTerminalExists.
    void saveTerminal(const std::optional<User>& actor, const TerminalInput& input);
    // "disable_device" makes the terminal "disabled", "reset_device"
    // "inactive" and revokes all its bindings; on this device's own terminal
    // "disable_device" and "force_logout" clear the stored session and
    // "refresh_sync" runs the heartbeat as synced. Any other word changes no
    // status; the status log says "pending". Audited as the word upper-cased.
    void terminalAction(const QString& terminalId, const QString& action, const std::optional<User>& actor);

    // device_uuid, device_name, terminal_id, terminal_code, branch_id,
    // branch_name, terminal_status and is_active always; terminal_name,
    // device_role and invoice_series_id only for a registered device.
    QVariantMap currentDeviceRegistration();
    // Binds this device to a terminal of the branch (its own terminal first,
    // then the one with the requested code, then a free one, else a new one),
    // makes it "active" and hands it an invoice series. Needs an acting user
    // who may manage settings. Fails with "Unsupported device type." and
    // kHeldByAnotherDevice (the requested code is another device's terminal)
    // before anything is written.
    QVariantMap registerCurrentDevice(const TerminalRegistrationOptions& options = {});
    // The registration offered at checkout: approved by the PIN of an active
    // owner or administrator (throttled; kPinRequired, kInvalidPin or the
    // lock message otherwise), it binds this device only: besides another
    // device's terminal it also refuses a "disabled" one (kDisabledTerminal).
    // The approver is named in the audit entry.
    QVariantMap registerCurrentDeviceWithPin(const TerminalRegistrationOptions& options, const QString& pin);
    // The terminal code the shop hands this device (its local host at
    // sign-in, or the backend's terminal list): this device registers under
    // exactly that code in that branch and numbers from the invoice series of
    // that code from its next sale on. Its earlier terminal is released and
    // keeps the numbers it issued. No acting user: whoever handed the code
    // has checked the sign-in. Refused with kHeldByAnotherDevice (nothing
    // written) when another device holds that code here; a device already
    // registered under it changes nothing.
    QVariantMap registerAssignedTerminal(const QString& branchIdOrCode, const QString& terminalCode);
    // After the backend's terminal list was imported: when it names this
    // device on a terminal of another code than the one it numbers under
    // (the newest row naming it), this device takes that code as above.
    // Otherwise nothing changes.
    QVariantMap adoptListedTerminalCode();
    // Binds this device to a terminal of the "MAIN" branch that is neither
    // disabled nor held by another device (the one it already holds, else
    // "001", else the first), or registers it anew when there is none. Needs
    // an acting user who may manage settings. Answers true.
    bool repairTerminalRegistration(const std::optional<User>& actor = std::nullopt);
    // The start-up step: a device without a terminal row is repaired; a device
    // that has one, in any status, is left alone. Failures reach the caller.
    void ensureCurrentDeviceRegistration();
    // Marks this device's terminal "online" (and its sync time when synced)
    // unless it is "disabled" or "inactive". A local write only.
    void heartbeatCurrentDevice(bool synced = false);
    // Turns "online" terminals not seen for more than 300 seconds "offline".
    void refreshOfflineStatuses();

    // TerminalAccess.
    bool currentTerminalAllows(const User& user) override;
    QStringList currentTerminalModules() override;
    QString currentTerminalId() override;
    QString currentTerminalDeviceType() override;
    // Sets the device type of this device's own terminal (one of
    // deviceTypes()), refused like every change without a manager; false
    // when this device has no terminal. The kiosk's staff exit uses it to
    // give the till back.
    bool setCurrentTerminalDeviceType(const std::optional<User>& actor, const QString& deviceType);

private:
    enum class DisabledTarget { reactivate, refuse, skip };
    struct Registration {
        TerminalRegistrationOptions options;
        DisabledTarget disabled = DisabledTarget::reactivate;
        std::optional<QVariantMap> approvedBy;  // the PIN's approver, for the audit entry
        bool exactCode = false;                  // the code was handed to this device: no other
    };
    QVariantMap registerDevice(const Registration& registration);
    bool repair(const std::optional<User>& actor);
    void requireManager(const std::optional<User>& actor);
    // Marks the terminal rows of these ids for sync (inside the open transaction).
    void queueForSync(const QStringList& terminalIds);
    // Another terminal that still names this device releases it.
    QStringList releaseOtherTerminals(const QString& deviceId, const QString& keptTerminalId, const QString& now);
    void ensureTables();
    QString now() const;
    std::optional<QVariantMap> ownTerminal(const QString& deviceId);
    QVariantMap findOrCreateBranch(const QString& branchIdOrCode);
    std::optional<QVariantMap> terminalByCode(const QString& code);
    QString availableTerminalCode(const QString& code);
    // With exactCode only a series of that terminal code is taken (or made).
    QString availableInvoiceSeries(const std::optional<User>& actor, const QString& branchId,
                                   const QString& terminalCode, const QString& terminalId, bool exactCode = false);
    // Writes this device's binding row for the terminal onto `existing` (or a new row).
    void writeBinding(const std::optional<QVariantMap>& existing, const QString& terminalId, const QString& deviceId,
                      const QString& fingerprint, const QString& now);
    QString ipAddress() const;
    void validateSeries(const QString& seriesId, const QString& branchId, const QString& terminalId);
    void status(const QString& terminalId, const QString& status, const QString& action, const QString& details);
    void audit(const QString& action, const QString& reference, const std::optional<User>& actor,
               const std::optional<QVariantMap>& before, const std::optional<QVariantMap>& after);

    Dependencies deps_;
    const Clock& clock_;
};

}  // namespace qpos
