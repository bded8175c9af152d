#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "models/cash_drawer_settings.h"
#include "utils/service_support.h"

namespace qpos {

class AppDatabase;
class AuditTrailService;
class PermissionChecker;

// The log of this terminal's cash drawer events and the store's drawer
// policy. Each stored event is one cash_drawer_logs row and one audit entry,
// written in one transaction and stamped with the terminal, the cashier and
// the cashier's open shift on this terminal.
//
// The policy and the drawer test belong to whoever may change the store's
// settings (an owner or admin, or a holder of admin.manage_settings); for
// anyone else they are refused and nothing is stored.
class CashDrawerService {
public:
    static constexpr const char* kPolicyRefused = "You do not have permission to change the cash drawer settings.";
    static constexpr const char* kTestRefused = "You do not have permission to test the cash drawer.";

    struct Dependencies {
        AppDatabase& db;
        AuditTrailService& audit;
        std::function<QString()> deviceId;        // this terminal (created on first use)
        std::function<QString()> signedInUserId;  // "" with nobody signed in
        UuidFn uuid = newUuidV4;
        NowFn now = systemNow;
        // Who is signed in, for the policy and the drawer test; none refuses both.
        const PermissionChecker* signedIn = nullptr;
    };

    explicit CashDrawerService(Dependencies deps);

    // Stores one event. With logAllEvents off a successful "sale_trigger" is
    // skipped silently. A blank cashierId means the signed-in user. A
    // "test_open" (the drawer test) is refused with kTestRefused without the
    // settings right.
    void recordEvent(const QString& actionType, const QString& status, const QString& reason,
                     const QString& errorMessage, const QString& cashierId = {});

    CashDrawerSettings getSettings();
    // Refused with kPolicyRefused without the settings right; nothing is stored then.
    void saveSettings(const CashDrawerSettings& settings);

    // Events with opened_at in [from, to] (from defaults to today's local
    // midnight, to to now), limited to one shift when shiftId is not blank.
    CashDrawerSummary summary(const std::optional<QDateTime>& from = std::nullopt,
                              const std::optional<QDateTime>& to = std::nullopt, const QString& shiftId = {});

    // Rows newest first; the search matches cashier, terminal, reason or
    // status, the filter the action type (both ignored when blank).
    QList<QVariantMap> history(const QString& actionType = {}, const QString& search = {});

private:
    QString activeShiftId(const QString& cashierId, const QString& terminalId);
    QString userName(const QString& cashierId);
    static QString auditAction(const QString& actionType, const QString& status);

    Dependencies deps_;
};

}  // namespace qpos
