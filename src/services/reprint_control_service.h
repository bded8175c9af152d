#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "models/compliance_configuration.h"
#include "models/reprint_control_settings.h"
#include "models/user.h"
#include "repositories/reprint_repository.h"

class QObject;

namespace qpos {

class AppDatabase;
class AuditRecorder;
class Clock;
class ComplianceConfigurationService;
class FailedAttemptThrottle;
class UserRepository;

// Who may approve a reprint: an active owner, admin or manager.
struct ReprintApproverChoice {
    QString id;
    QString name;
    QString role;
};

// One reprint that a user asks for. The document type is any kind the
// system prints again ("receipt", "invoice", "x_reading", "z_reading",
// "void_document", "refund_document" or another); the reference is the
// document's number (a sale's invoice number, a reading's number).
struct ReprintRequest {
    QString documentType;
    QString referenceNumber;
    QString branchId;
    QString terminalId;
    QString reason;
    QString approverId;  // the approver the user chose, when a PIN is required
    QString managerPin;
    std::optional<User> requester;
};

// A reprint that reprint control approved: handed to record() once the
// document was printed. Holds no PIN.
struct ReprintApproval {
    ReprintRequest request;  // reason trimmed, PIN cleared
    QString approvedBy;      // empty without a manager's approval
    QString approvedById;
};

// Reprint control: the policy, the reprint log and the two steps of every
// reprint, generic over the document type.
//
//   1. authorize() before anything is printed: the policy switches, the
//      requester's right for the document type, the reason, the maximum and,
//      where the policy or the compliance reprint mode asks for it, the PIN
//      of a chosen approver who is not the requester (throttled with the
//      other PIN checks; every attempt goes to approval_logs). A refusal is an
//      AppError::state carrying the message to show; nothing is written
//      except the approval attempt.
//   2. record() after a successful print: the REPRINT_REQUEST audit entry,
//      the invoice_reprints row, the sale's reprint columns (receipt and
//      invoice) and the REPRINT_COMPLETED audit entry in one transaction.
//      A cancelled or failed print calls nothing, so nothing is recorded.
//
// precheck() runs the checks that need no input from the user, so a caller
// can refuse before asking for a reason.
class ReprintControlService {
public:
    static constexpr const char* kDisabled = "Reprint is disabled.";
    static constexpr const char* kNoPermission = "You do not have permission to reprint this document.";
    static constexpr const char* kReasonRequired = "Reprint reason is required.";
    static constexpr const char* kMaximumReached = "Maximum reprints reached for this document.";
    static constexpr const char* kPinRequired = "Manager PIN is required for reprint.";
    static constexpr const char* kApprovalFailed = "Manager approval failed. Check the PIN.";
    static constexpr const char* kSignInRequired = "Sign in to reprint this document.";
    static constexpr const char* kApproverRequired = "Choose the manager who approves this reprint.";
    static constexpr const char* kSelfApproval = "Another manager must approve this reprint.";
    static constexpr const char* kSettingsRefused = "You do not have permission to change the reprint settings.";

    struct Dependencies {
        AppDatabase& db;
        AuditRecorder& audit;
        ComplianceConfigurationService& compliance;
        // Whether a user holds a permission key (RolePermissionService::userCan).
        std::function<bool(const QString& userId, const QString& key)> userCan{};
        UserRepository* users = nullptr;            // approvers and their PINs; none: no approval passes
        FailedAttemptThrottle* throttle = nullptr;  // none: PIN failures are not throttled
        std::function<QString()> uuid{};            // default: QUuid v4
        const Clock* clock = nullptr;               // default: Clock::system()
    };

    explicit ReprintControlService(Dependencies deps);

    // The stored policy; the defaults when no row exists.
    ReprintControlSettings settings();
    // Stores the policy whole, audited in the same transaction; answers it.
    // Only a signed-in user who may manage the settings may change it
    // (kSettingsRefused otherwise; nothing is written).
    ReprintControlSettings saveSettings(const ReprintControlSettings& next, const std::optional<User>& actingUser);
    int countFor(const QString& documentType, const QString& referenceNumber);
    QList<QVariantMap> history(const QString& documentType, const QString& searchText);

    // The policy as the authorisation dialog needs it: requireManagerPin on
    // when the policy or the compliance reprint mode "manager_pin" asks.
    ReprintControlSettings dialogSettings();
    // The active owners, admins and managers other than the requester.
    QList<ReprintApproverChoice> approverChoices(const QString& requesterId);

    void precheck(const QString& documentType, const QString& referenceNumber, const std::optional<User>& requester);
    ReprintApproval authorize(const ReprintRequest& request);
    // Runs `then` (which authorizes `request`) on `guard`'s thread while the
    // guard lives, once the derivation of the chosen approver's PIN check has
    // been worked out on a worker; at once when there is no PIN to check.
    void whenApprovalPrepared(QObject* guard, const ReprintRequest& request, std::function<void()> then);
    // Answers the reprint count stored (0 with counting off).
    int record(const ReprintApproval& approval);
    // authorize() then record(), for a caller that has already printed.
    int recordReprint(const ReprintRequest& request) { return record(authorize(request)); }

    static QString permissionForDocumentType(const QString& documentType);
    // "Receipt", "Sales Invoice", …; another type as given; empty: "Document".
    static QString documentLabel(const QString& documentType);
    static bool touchesSale(const QString& documentType);

private:
    struct Policy {
        ReprintControlSettings settings;
        ComplianceConfiguration compliance;
        bool reasonRequired() const;
        bool pinRequired() const;
    };
    Policy policy();
    void checkAllowedAndMaximum(const Policy& policy, const QString& documentType, const QString& referenceNumber,
                                const User& requester, bool checkReason, const QString& reason);
    ReprintApproverChoice approve(const ReprintRequest& request, const QString& reason);
    QString now() const;
    QString newId() const;

    Dependencies deps_;
    ReprintRepository repo_;
};

}  // namespace qpos
