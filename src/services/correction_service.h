#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "models/compliance_configuration.h"
#include "models/correction_record.h"
#include "models/transaction_bundle.h"
#include "models/user.h"
#include "services/manager_approver.h"

namespace qpos {

class AppDatabase;
class AuditRecorder;
class Clock;
class ComplianceConfigurationService;
class SaleSyncHook;

// Voids and refunds of completed sales under the compliance rules: the
// feature switch, a reason, the requester's own right, a manager's approval
// by PIN where the configuration asks for it, a yearly reference, the record,
// the change of the sale with its stock and (for a sale on credit) the
// customer's ledger credit, the correction log and the audit entry, all in
// one database transaction, so a refusal or a failure leaves nothing behind.
class CorrectionService {
public:
    static constexpr const char* kVoidRight = "compliance.void";
    static constexpr const char* kRefundRight = "compliance.refund";

    struct Dependencies {
        AppDatabase& db;
        AuditRecorder& audit;
        ComplianceConfigurationService& compliance;
        // Whether a user holds a permission key (RolePermissionService::userCan).
        std::function<bool(const QString& userId, const QString& key)> userCan{};
        // Checks the chosen approver's PIN where the configuration asks for
        // one; none: a required PIN never verifies.
        ManagerApprover* approver = nullptr;
        // The active user of an id (for an owner or admin approving their own request).
        std::function<std::optional<User>(const QString& userId)> findUser{};
        std::function<QString()> deviceId{};  // this terminal, for a sale without one
        // Marks the invoice number voided after a void has committed.
        std::function<void(const PosTransaction& sale)> markInvoiceVoided{};
        std::function<void(const QStringList& productIds, const QString& source)> stockAlertCheck{};
        std::function<QString()> uuid{};  // default: QUuid v4
        const Clock* clock = nullptr;     // default: Clock::system()
        // The corrected sale is "pending" again; after the commit it is handed
        // here to travel with its new status. None: the sync cycle sends it.
        SaleSyncHook* sync = nullptr;
    };

    explicit CorrectionService(Dependencies deps);

    // approval: the manager the requester chose and their PIN; looked at
    // only when the configuration asks for a PIN and the requester is not
    // an owner or administrator.
    // Whether the compliance configuration's void and refund controls are on.
    bool voidControlOn();
    bool refundControlOn();

    VoidRecord voidSale(const TransactionBundle& bundle, const ApprovalEntry& approval, const QString& reason,
                        const QString& requesterId, const QString& requesterName);
    RefundRecord refundSale(const TransactionBundle& bundle, const ApprovalEntry& approval, const QString& reason,
                            const QString& refundMethod, double amount, const QString& requesterId,
                            const QString& requesterName);
    // Runs `check` (which calls voidSale or refundSale with this approval
    // itself) on `guard`'s thread while the guard lives, once the approver's
    // PIN check has been worked out on a worker; nothing runs once the guard
    // is gone. Without an approver it runs at once.
    void whenApprovalPrepared(QObject* guard, const ApprovalEntry& approval, std::function<void()> check);
    // Records one output of a void ("void") or refund document.
    void recordPrint(const QString& recordId, const QString& reference, const PosTransaction& sale,
                     const QString& correctionType, const QString& userId, const QString& userName);

private:
    struct Kind;
    static const Kind kVoidKind;
    static const Kind kRefundKind;
    // The checks every correction opens with: the switch, the reason, the
    // requester's right and the Z-reading lock of the copy given.
    ComplianceConfiguration openCorrection(const Kind& kind, const QString& why, const QString& requesterId,
                                           const PosTransaction& given);
    struct Approver {
        QString id;
        QString name;
    };
    Approver approverFor(const ApprovalEntry& approval, bool pinRequired, const QString& requesterId,
                         const QString& requesterName, const QString& action);
    void requireRequesterRight(const QString& requesterId, const char* key, const QString& message) const;
    static void assertMutablePaidSale(const QVariantMap& storedRow);
    QString newId() const;
    QString nowText() const;
    int currentYear() const;
    QString terminalOf(const PosTransaction& sale) const;
    void stockAlert(const QSet<QString>& ids, const QString& source);
    void pushAgain(const QString& saleId);

    Dependencies deps_;
};

}  // namespace qpos
