#pragma once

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

// This device's place among the store's terminals: its registration answer,
// registering and repairing its binding, the start-up step that makes sure it
// is bound, its heartbeat and the offline rule, and the two rules sign-in
// takes from the terminal (who may sign in, which modules it allows).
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
    };
    explicit BranchTerminalService(Dependencies deps);

    // The device types a terminal may have, in the editor's order.
    static const QStringList& deviceTypes();
    // Lower-case hex SHA-256 of deviceId + "|windows|quorvel_pos".
    static QString fingerprint(const QString& deviceId);
    static constexpr const char* kRegistrationModuleVersion = "terminal-registration";

    // device_uuid, device_name, terminal_id, terminal_code, branch_id,
    // branch_name, terminal_status and is_active always; terminal_name,
    // device_role and invoice_series_id only for a registered device.
    QVariantMap currentDeviceRegistration();
    // Binds this device to a terminal of the branch (its own terminal first,
    // then the one with the requested code, then a free one, else a new one),
    // makes it "active" and hands it an invoice series. Fails with
    // "Unsupported device type." before anything is written.
    QVariantMap registerCurrentDevice(const TerminalRegistrationOptions& options = {});
    // Binds this device to a usable terminal of the "MAIN" branch (the one it
    // already holds, else "001", else the first that is not disabled), or
    // registers it as "001" when there is none. Answers true.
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

private:
    void ensureTables();
    QString now() const;
    std::optional<QVariantMap> ownTerminal(const QString& deviceId);
    QVariantMap findOrCreateBranch(const QString& branchIdOrCode);
    std::optional<QVariantMap> terminalByCode(const QString& code);
    QString availableTerminalCode(const QString& code);
    QString availableInvoiceSeries(const std::optional<User>& actor, const QString& branchId,
                                   const QString& terminalCode, const QString& terminalId);
    // Writes this device's binding row for the terminal onto `existing` (or a new row).
    void writeBinding(const std::optional<QVariantMap>& existing, const QString& terminalId, const QString& deviceId,
                      const QString& fingerprint, const QString& now);
    QString ipAddress() const;
    void status(const QString& terminalId, const QString& status, const QString& action, const QString& details);
    void audit(const QString& action, const QString& reference, const std::optional<User>& actor,
               const std::optional<QVariantMap>& before, const std::optional<QVariantMap>& after);

    Dependencies deps_;
    const Clock& clock_;
};

}  // namespace qpos
