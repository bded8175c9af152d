#pragma once

#include <QString>
#include <functional>

#include "services/privileged_pin_verifier.h"
#include "utils/result.h"

class QObject;

namespace qpos {

class AppDatabase;
class AuditRecorder;
class DeviceAdminCheck;

// The two data-clearing actions of the settings screen: clearing the sales
// data (sales, payments, corrections, shifts, stock movements and coffee
// usage; catalogue, users and settings stay) and the factory reset (every
// local table emptied and seeded again).
//
// Safety: both run for a signed-in owner or administrator only, after the
// device administrator check (the built-in administrator's password or an
// owner or admin PIN of this terminal) and the action's phrase typed in
// full. A full safety backup is written first and the clear is recorded in
// the audit trail (before the clear, so the backup holds it, and, after a
// factory reset, again in the fresh trail). Sales that a Z-Reading has
// locked are never cleared.
class DataResetService {
public:
    enum class Kind { salesData, factoryReset };

    struct Dependencies {
        AppDatabase& db;
        DeviceAdminCheck& adminCheck;
        AuditRecorder& audit;
        // Writes the full safety backup and gives its path; throws when it
        // cannot. Runs on a worker, so it reads through a connection of its own.
        std::function<QString(Kind)> writeSafetyBackup;
        // The clearing itself (the settings view model's flows, which reload
        // the settings and raise the refresh signal).
        std::function<void()> clearSalesData;
        std::function<void()> clearLocalData;
    };

    struct Request {
        Kind kind = Kind::salesData;
        QString actorId;
        QString actorName;
        QString actorRole;
        QString secret;  // the administrator password or PIN
        QString typedPhrase;
    };
    // What a granted request carries to the clear.
    struct Approval {
        Kind kind = Kind::salesData;
        QString actorId;
        QString actorName;
        QString actorRole;
        PrivilegedApprover approver;
    };

    static const QString kOwnerOnly;    // "Only an owner or admin can clear data on this terminal."
    static const QString kLockedSales;  // "Sales covered by a Z-Reading cannot be cleared."
    // The phrase typed to confirm: "CLEAR SALES DATA" or "FACTORY RESET".
    static QString phrase(Kind kind);
    static QString phraseMismatch(Kind kind);  // "Type … to confirm."

    explicit DataResetService(Dependencies deps);

    // Whether the actor may see and start the actions at all.
    static bool mayClear(const QString& actorRole);
    // Any sale that a Z-Reading has locked.
    bool hasLockedSales() const;

    // The checks, in order: the actor's role, the Z-Reading locks (sales
    // data), the typed phrase, then the administrator check (throttled, so
    // it is asked last). A failure says why.
    Result<Approval> approve(const Request& request);
    // approve() with the administrator check's derivations on a worker
    // (DeviceAdminCheck::verifyWhileAlive): `answer` runs on `guard`'s thread
    // while the guard lives, at once when an earlier check refuses.
    void approveWhileAlive(QObject* guard, const Request& request,
                           std::function<void(const Result<Approval>&)> answer);
    // The safety backup's job for a worker (Dependencies::writeSafetyBackup).
    std::function<QString()> safetyBackupJob(Kind kind) const;
    // After the safety backup: checks the locks again, records the audit
    // entry and clears. Throws what the clearing throws.
    void clear(const Approval& approval, const QString& safetyBackupPath);

private:
    void audit(const Approval& approval, const QString& safetyBackupPath, const QString& status);

    Dependencies deps_;
};

}  // namespace qpos
