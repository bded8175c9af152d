/*
 * Makes the X- and Z-Reading services and puts the reprints of readings under approval. Both
 * services share one reading repository and one way of composing their dependencies, fed by a
 * bundle of readers that tell who is reading and on which terminal. For a Z-Reading on another
 * thread, the live readers are first replaced with values taken on the calling thread, and the job
 * then makes its own connection, repositories and drawer. A reprint runs through authorise, the
 * print itself and recordPrinted, with the gate holding the approval in between.
 */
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
#include "app/counter_wiring.h"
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

    // Goes from the policy's check to the prompt, then to the authorisation of what was entered
    // there. An exception from the checks on either side of the prompt becomes a refusal for the
    // callback instead of leaving this method.
    void authorise(const ReadingReprintRequest& r, Decided decided) override {
        const auto decide = [decided](const Decision& decision) {
            if (decided) decided(decision);
        };
        const std::optional<User> requester = requester_();
        ReprintAuthorizer* ask = nullptr;
        std::optional<ReprintPrompt> prompt;
        try {
            // Comes before the prompt, so a reprint ruled out here doesn't ask anyone for a reason
            // or a PIN.
            reprints_.precheck(r.documentType, r.number, requester);
            ask = authorizer_();
            prompt = ReprintPrompt{r.documentType, r.number, reprints_.dialogSettings(),
                                   reprints_.approverChoices(requester ? requester->id : QString())};
        } catch (const std::exception& e) {
            return decide(refusal(e));
        }
        // With nobody to ask, the copy is refused with an empty message, just like a cancelled
        // prompt.
        if (!ask) return decide({false, QString()});
        // The answer may come later, so the request and the requester are copied, and the gate has
        // to outlive an open prompt. The requester stays the user who asked, even if another signs
        // in meanwhile.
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
                // Held until the copy has printed. Authorising the same reading again replaces the
                // earlier approval, so at most one waits per key.
                approvals_.insert(key(r), reprints_.authorize(request));
            } catch (const std::exception& e) {
                return decide(refusal(e));
            }
            decide({});
        });
    }

    void recordPrinted(const ReadingReprintRequest& r) override {
        // Taking removes the approval, so one approval backs one record. A second call, or one for
        // a reading without approval, gets an empty optional and records nothing.
        const auto approval = approvals_.take(key(r));
        if (approval) reprints_.record(*approval);
    }

private:
    // Type "Z" with reading id "42" gives "Z|42", so readings of different types stay apart even
    // when their ids are equal.
    static QString key(const ReadingReprintRequest& r) { return r.documentType + QLatin1Char('|') + r.readingId; }
    // A policy refusal reads as the policy says it.
    static Decision refusal(const std::exception& e) {
        // Only a State error speaks with its own message; other exceptions, AppErrors of another
        // kind included, go through errorText.
        const auto* app = dynamic_cast<const AppError*>(&e);
        return {false, app && app->kind() == AppError::Kind::State ? app->message() : errorText(e)};
    }

    ReprintControlService& reprints_;
    std::function<ReprintAuthorizer*()> authorizer_;
    std::function<std::optional<User>()> requester_;
    QHash<QString, std::optional<ReprintApproval>> approvals_;
};

// Who is reading and what this terminal is, as the reading services see
// them: live readers on the window's thread, or values taken there for a job.
struct ReadingInputs {
    // An empty optional means the right isn't known, which is not the same as a known no.
    std::function<std::optional<bool>(const QString& userId, const QString& key)> knownUserCan;
    std::function<QString(const QString& userId)> userRole;
    std::function<ComplianceConfiguration()> configuration;
    std::function<BirProfile()> birProfile;
    std::function<QString()> deviceId;
    std::function<QString()> deviceName;
    std::function<QString()> terminalId;
};

ReadingInputs liveReadingInputs(RolePermissionService& permissions, UserRepository& users,
                                ComplianceConfigurationService& compliance, BirProfileService& bir,
                                SessionService& session, BranchTerminalService& terminals) {
    // These readers hold references, so the services must outlive every copy of the bundle. Each
    // call asks its service again.
    ReadingInputs in;
    in.knownUserCan = [&permissions](const QString& userId, const QString& key) {
        return permissions.knownUserCan(userId, key);
    };
    in.userRole = [&users](const QString& userId) {
        // A user who can't be found gets an empty role, not an error.
        const auto user = users.findById(userId);
        return user ? user->role : QString();
    };
    in.configuration = [&compliance] { return compliance.getConfiguration(); };
    in.birProfile = [&bir] { return bir.getProfile(); };
    in.deviceId = [&session] { return session.getOrCreateDeviceId(); };
    in.deviceName = [&session] { return session.getDeviceName(); };
    in.terminalId = [&terminals] {
        return terminals.currentDeviceRegistration().value(QStringLiteral("terminal_id")).toString();
    };
    return in;
}

ReadingInputs liveReadingInputs(CorePart& core, AccountsPart& accounts, CompliancePart& compliance) {
    return liveReadingInputs(accounts.rolePermissions(), accounts.users(), compliance.configuration(),
                             compliance.birProfiles(), core.session(), accounts.branchTerminals());
}

// The inputs of a Z-Reading by `userId`, read now, for a job on another thread.
ReadingInputs zReadingInputsTakenNow(const ReadingInputs& live, const QString& userId) {
    const std::optional<bool> allowed = live.knownUserCan(userId, QString::fromLatin1(ZReadingService::kPermission));
    ReadingInputs in;
    // Only this one permission was looked up. Any other key answers unknown instead of no.
    in.knownUserCan = [allowed](const QString&, const QString& key) -> std::optional<bool> {
        if (key == QLatin1String(ZReadingService::kPermission)) return allowed;
        return std::nullopt;
    };
    // The init captures run the live readers right here, not when the lambdas are called. The
    // stored role comes back for whatever id is passed, so the bundle fits a reading by userId
    // only.
    in.userRole = [role = live.userRole(userId)](const QString&) { return role; };
    in.configuration = [configuration = live.configuration()] { return configuration; };
    in.birProfile = [profile = live.birProfile()] { return profile; };
    in.deviceId = [deviceId = live.deviceId()] { return deviceId; };
    in.deviceName = [deviceName = live.deviceName()] { return deviceName; };
    in.terminalId = [terminalId = live.terminalId()] { return terminalId; };
    return in;
}

// The reading services' one composition, over a connection's repositories and
// drawer, for the window's services and a worker's job alike.
ReadingServiceDependencies readingDependencies(AppDatabase& db, ReadingRepository& readings,
                                               CashierShiftRepository& shifts, AuditTrailService& audit,
                                               CashDrawerService& drawer, const ReadingInputs& in) {
    ReadingServiceDependencies deps{db, readings, shifts, audit};
    deps.knownUserCan = in.knownUserCan;
    deps.userRole = in.userRole;
    deps.configuration = in.configuration;
    deps.birProfile = in.birProfile;
    // The drawer is held by reference, so the caller has to keep it alive as long as the service.
    // The changed callback is left to the caller: the window's services set it, the worker's job
    // doesn't.
    deps.drawerSummary = [&drawer](const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                   const QString& shiftId) { return drawer.summary(from, to, shiftId); };
    deps.deviceId = in.deviceId;
    deps.deviceName = in.deviceName;
    deps.terminalId = in.terminalId;
    return deps;
}

}  // namespace

XReadingService& CounterPart::xReadings() {
    if (!xReadings_) {
        // Checked apart from the service because zReadings uses the same repository. The counter
        // is made first, as the repository is given a pointer to it.
        if (!readings) {
            reprintCounter = std::make_unique<StoredReprintCounter>(database_);
            readings = std::make_unique<ReadingRepository>(database_, reprintCounter.get());
        }
        ReadingServiceDependencies deps =
            readingDependencies(database_, *readings, *shiftRepository_, core_.audit(), *cashDrawer_,
                                liveReadingInputs(core_, accounts_, compliance_));
        deps.changed = [this] { core_.refresh().bump(); };
        xReadings_ = std::make_unique<XReadingService>(deps);
    }
    return *xReadings_;
}

ZReadingService& CounterPart::zReadings() {
    if (!zReadings_) {
        xReadings();  // builds the shared repository
        ReadingServiceDependencies deps =
            readingDependencies(database_, *readings, *shiftRepository_, core_.audit(), *cashDrawer_,
                                liveReadingInputs(core_, accounts_, compliance_));
        deps.changed = [this] { core_.refresh().bump(); };
        zReadings_ = std::make_unique<ZReadingService>(deps);
    }
    return *zReadings_;
}

// Call this on the window's thread and run the returned function on a worker. The shift and the
// counted cash are fixed at this call, along with the user's rights and the configuration.
std::function<ZReading()> CounterPart::zReadingJob(const QString& userId, const QString& userName,
                                                   const QString& shiftId, double countedCash) {
    // What the service reads through the interface's objects, taken here.
    const ReadingInputs inputs =
        zReadingInputsTakenNow(liveReadingInputs(core_, accounts_, compliance_), userId);
    const QString deviceId = inputs.deviceId();
    const QString deviceName = inputs.deviceName();
    const ComplianceConfiguration configuration = inputs.configuration();
    // The drawer is told who is signed in, who need not be the userId of the reading; with nobody
    // signed in the id is empty.
    const QString signedIn = accounts_.auth().currentUser() ? accounts_.auth().currentUser()->id : QString();
    // The body uses no member, so the capture holds copies and not this. Using a member in it
    // would bring the window's objects onto the worker's thread; readings below is a local, not
    // the member of that name.
    return [=, path = database_.databasePath()] {
        // Made inside the job, so the connection belongs to the thread that runs it, and declared
        // first, so it is destroyed after everything built on it.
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
        // The service lives for this statement only, while the locals it refers to still exist,
        // and the reading goes back by value.
        return ZReadingService(readingDependencies(db, readings, shifts, audit, drawer, inputs))
            .generate(userId, userName, shiftId, countedCash);
    };
}

ReadingReprintGate& CounterPart::readingReprintGate() {
    // The authorizer and the user are passed as callables, so the gate is made once and still
    // follows a later change of either.
    if (!readingReprintGate_)
        readingReprintGate_ = std::make_unique<ControlledReadingReprintGate>(
            reprintControl(), [this] { return reprintAuthorizer_.get(); },
            [this] { return accounts_.auth().currentUser(); });
    return *readingReprintGate_;
}

}  // namespace qpos
