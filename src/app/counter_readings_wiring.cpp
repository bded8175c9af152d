#include "app/counter_wiring.h"
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <limits>
#include <memory>
#include <utility>
#include "app/accounts_wiring.h"
#include "app/app_services.h"
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "app/local_host_wiring.h"
#include "models/bir_profile.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/coffee_shop_repository.h"
#include "repositories/electronics_repository.h"
#include "repositories/laundry_repository.h"
#include "repositories/reading_repository.h"
#include "repositories/reprint_counter.h"
#include "repositories/reprint_repository.h"
#include "repositories/user_repository.h"
#include "services/audit_trail_service.h"
#include "services/bir_profile_service.h"
#include "services/branch_terminal_service.h"
#include "services/cash_drawer_service.h"
#include "services/compliance_configuration_service.h"
#include "services/reprint_control_service.h"
#include "services/reprint_flow.h"
#include "services/role_permission_service.h"
#include "services/session_service.h"
#include "services/sync/store_snapshot.h"
#include "services/x_reading_service.h"
#include "services/z_reading_service.h"
#include "utils/app_error.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/reading_reprint_gate.h"

namespace qpos {

namespace {

// Reading reprints under reprint control: approved (reason, maximum,
// approver's PIN) before the copy prints, recorded only once it printed.
class ControlledReadingReprintGate : public ReadingReprintGate {
public:
    ControlledReadingReprintGate(ReprintControlService& reprints, std::function<ReprintAuthorizer*()> authorizer,
                                 std::function<std::optional<User>()> requester)
        : reprints_(reprints), authorizer_(std::move(authorizer)), requester_(std::move(requester)) {}

    void authorise(const ReadingReprintRequest& r, Decided decided) override {
        const auto decide = [decided](const Decision& decision) {
            if (decided) decided(decision);
        };
        const std::optional<User> requester = requester_();
        ReprintAuthorizer* ask = nullptr;
        std::optional<ReprintPrompt> prompt;
        try {
            reprints_.precheck(r.documentType, r.number, requester);
            ask = authorizer_();
            prompt = ReprintPrompt{r.documentType, r.number, reprints_.dialogSettings(),
                                   reprints_.approverChoices(requester ? requester->id : QString())};
        } catch (const std::exception& e) {
            return decide(refusal(e));
        }
        if (!ask) return decide({false, QString()});
        ask->askForReprint(*prompt, [this, r, requester, decide](std::optional<ReprintAuthorizationInput> input) {
            if (!input) return decide({false, QString()});  // cancelled: nothing to say
            ReprintRequest request;
            request.documentType = r.documentType;
            request.referenceNumber = r.number;
            request.branchId = r.branch;
            request.terminalId = r.terminalId;
            request.reason = input->reason;
            request.approverId = input->approverId;
            request.managerPin = input->managerPin;
            request.requester = requester;
            try {
                approvals_.insert(key(r), reprints_.authorize(request));
            } catch (const std::exception& e) {
                return decide(refusal(e));
            }
            decide({});
        });
    }

    void recordPrinted(const ReadingReprintRequest& r) override {
        const auto approval = approvals_.take(key(r));
        if (approval) reprints_.record(*approval);
    }

private:
    static QString key(const ReadingReprintRequest& r) { return r.documentType + QLatin1Char('|') + r.readingId; }
    // A policy refusal reads as the policy says it.
    static Decision refusal(const std::exception& e) {
        const auto* app = dynamic_cast<const AppError*>(&e);
        return {false, app && app->kind() == AppError::Kind::State ? app->message() : errorText(e)};
    }

    ReprintControlService& reprints_;
    std::function<ReprintAuthorizer*()> authorizer_;
    std::function<std::optional<User>()> requester_;
    QHash<QString, std::optional<ReprintApproval>> approvals_;
};


ReadingServiceDependencies readingDependencies(AppDatabase& db, ReadingRepository& readings,
                                               CashierShiftRepository& shifts, AuditTrailService& audit,
                                               RolePermissionService& permissions, UserRepository& users,
                                               ComplianceConfigurationService& compliance, BirProfileService& bir,
                                               CashDrawerService& drawer, SessionService& session,
                                               BranchTerminalService& terminals, AppRefreshController& refresh) {
    ReadingServiceDependencies deps{db, readings, shifts, audit};
    deps.changed = [&refresh] { refresh.bump(); };
    deps.knownUserCan = [&permissions](const QString& userId, const QString& key) {
        return permissions.knownUserCan(userId, key);
    };
    deps.userRole = [&users](const QString& userId) {
        const auto user = users.findById(userId);
        return user ? user->role : QString();
    };
    deps.configuration = [&compliance] { return compliance.getConfiguration(); };
    deps.birProfile = [&bir] { return bir.getProfile(); };
    deps.drawerSummary = [&drawer](const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                   const QString& shiftId) { return drawer.summary(from, to, shiftId); };
    deps.deviceId = [&session] { return session.getOrCreateDeviceId(); };
    deps.deviceName = [&session] { return session.getDeviceName(); };
    deps.terminalId = [&terminals] {
        return terminals.currentDeviceRegistration().value(QStringLiteral("terminal_id")).toString();
    };
    return deps;
}

}  // namespace

XReadingService& AppServices::xReadings() {
    if (!counter_->xReadings) {
        if (!counter_->readings) {
            counter_->reprintCounter = std::make_unique<StoredReprintCounter>(database_);
            counter_->readings = std::make_unique<ReadingRepository>(database_, counter_->reprintCounter.get());
        }
        counter_->xReadings = std::make_unique<XReadingService>(readingDependencies(
            database_, *counter_->readings, *counter_->shiftRepository, *core_->audit, *accounts_->rolePermissions,
            *accounts_->users, *compliance_->complianceService, *compliance_->birProfiles, *counter_->cashDrawer,
            *core_->session, *host_->branchTerminals, *core_->refresh));
    }
    return *counter_->xReadings;
}

ZReadingService& AppServices::zReadings() {
    if (!counter_->zReadings) {
        xReadings();  // builds the shared repository
        counter_->zReadings = std::make_unique<ZReadingService>(readingDependencies(
            database_, *counter_->readings, *counter_->shiftRepository, *core_->audit, *accounts_->rolePermissions,
            *accounts_->users, *compliance_->complianceService, *compliance_->birProfiles, *counter_->cashDrawer,
            *core_->session, *host_->branchTerminals, *core_->refresh));
    }
    return *counter_->zReadings;
}

std::function<ZReading()> AppServices::zReadingJob(const QString& userId, const QString& userName,
                                                   const QString& shiftId, double countedCash) {
    // What the service reads through the interface's objects, taken here.
    const std::optional<bool> allowed =
        accounts_->rolePermissions->knownUserCan(userId, QString::fromLatin1(ZReadingService::kPermission));
    const auto user = accounts_->users->findById(userId);
    const QString role = user ? user->role : QString();
    const ComplianceConfiguration configuration = compliance_->complianceService->getConfiguration();
    const BirProfile profile = compliance_->birProfiles->getProfile();
    const QString deviceId = core_->session->getOrCreateDeviceId();
    const QString deviceName = core_->session->getDeviceName();
    const QString terminalId =
        host_->branchTerminals->currentDeviceRegistration().value(QStringLiteral("terminal_id")).toString();
    const QString signedIn = auth().currentUser() ? auth().currentUser()->id : QString();
    return [=, path = database_.databasePath()] {
        AppDatabase db(path);
        db.openForWorker();
        AuditTrailService audit(db);
        StoredReprintCounter counter(db);
        ReadingRepository readings(db, &counter);
        CashDrawerService drawer({db, audit, [deviceId] { return deviceId; }, [signedIn] { return signedIn; }});
        CashierShiftRepository::Dependencies shiftDeps{db, audit, [deviceId] { return deviceId; },
                                                       [deviceName] { return deviceName; }};
        shiftDeps.configuration = [configuration] { return configuration; };
        shiftDeps.drawerSummary = [&drawer](const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                            const QString& id) { return drawer.summary(from, to, id); };
        CashierShiftRepository shifts(shiftDeps);
        ReadingServiceDependencies deps{db, readings, shifts, audit};
        deps.knownUserCan = [allowed](const QString&, const QString& key) -> std::optional<bool> {
            if (key == QLatin1String(ZReadingService::kPermission)) return allowed;
            return std::nullopt;
        };
        deps.userRole = [role](const QString&) { return role; };
        deps.configuration = [configuration] { return configuration; };
        deps.birProfile = [profile] { return profile; };
        deps.deviceId = [deviceId] { return deviceId; };
        deps.deviceName = [deviceName] { return deviceName; };
        deps.terminalId = [terminalId] { return terminalId; };
        return ZReadingService(deps).generate(userId, userName, shiftId, countedCash);
    };
}

ReadingReprintGate& AppServices::readingReprintGate() {
    if (!counter_->readingReprintGate)
        counter_->readingReprintGate = std::make_unique<ControlledReadingReprintGate>(
            reprintControl(), [this] { return counter_->reprintAuthorizer.get(); },
            [this] { return auth().currentUser(); });
    return *counter_->readingReprintGate;
}


}  // namespace qpos
