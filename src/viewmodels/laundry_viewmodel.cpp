/*
 * Checks rights, passes laundry changes to the repository and keeps the lists a screen shows. A
 * change typically runs in one order: check the right, store, read again what it touched, emit
 * changed(), bump the shared revision. Full loads run on the calling thread or on a worker
 * connection whose answer is taken over in one step. isLoading_, reloadAfterLoad_ and the load
 * ticket decide which answer counts and whether a revision that came meanwhile needs another load.
 * After dispose() the kept lists stay as they are and nothing is announced, though a change still
 * reaches the repository.
 */
#include "viewmodels/laundry_viewmodel.h"

#include "repositories/laundry_repository.h"
#include "repositories/permission_checker.h"
#include "local_db/worker_connection.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"

#include <cmath>

namespace qpos {

// Neither the repository nor the user is owned here. The user may be null, which every permission
// check treats as nobody signed in.
LaundryViewModel::LaundryViewModel(LaundryRepository& repository, const PermissionChecker* user, QObject* parent)
    : QObject(parent), repository_(repository), user_(user) {
    // One that never loaded stays empty until its screen loads it.
    revisions_.setWantsReload([this] { return loaded_; });
}

bool LaundryViewModel::canOperateLaundry() const {
    return user_ && user_->isSignedIn() && user_->can(permission_keys::kOperateLaundry);
}

bool LaundryViewModel::canManageLaundrySetup() const {
    return user_ && user_->isSignedIn() && user_->can(permission_keys::kManageLaundrySetup);
}

// Sign-in is tested before the right, so a signed-out user is told to sign in and not that the
// role is too weak. Once this returns, user_ is not null, which callers rely on when they read its
// id and name.
void LaundryViewModel::requireOperator() const {
    if (!user_ || !user_->isSignedIn()) throw AppError::state(QString::fromLatin1(kSignInRequired));
    if (!canOperateLaundry()) throw AppError::state(QString::fromLatin1(kRoleRefused));
}

// Either right is enough: a user without the laundry set-up right still passes when the checker
// grants orWithRight.
void LaundryViewModel::requireSetup(const QString& orWithRight) const {
    if (!user_ || !user_->isSignedIn()) throw AppError::state(QString::fromLatin1(kSignInRequired));
    if (!canManageLaundrySetup() && !user_->can(orWithRight)) throw AppError::state(QString::fromLatin1(kSetupRefused));
}

// Slots connected directly run inside this emit and may call dispose(), so code that goes on
// afterwards has to test disposed_ again.
void LaundryViewModel::notifySafely() {
    if (!disposed_) emit changed();
}

// Called after the change is stored and the lists are read again, so whoever reacts to the
// revision finds the new data. Without a controller there is nothing to bump.
void LaundryViewModel::bumpSafely() {
    if (!disposed_ && revisions_.controller()) revisions_.bumpOwn();
}

void LaundryViewModel::load() {
    if (disposed_) return;
    isLoading_ = true;
    notifySafely();
    try {
        // Inside the try, so a failure here also clears the loading flag below.
        repository_.ensureSeeded();
        // Read all, then show all: a failing read leaves the lists as they were.
        auto services = repository_.getServices();
        auto supplies = repository_.getSupplies();
        // Read before the orders because the board query needs completedAutoRemoveMinutes.
        const LaundrySmsSettings sms = repository_.getSmsSettings();
        auto orders = repository_.getBoardOrders(sms.completedAutoRemoveMinutes);
        auto report = repository_.getTodayReport();
        if (disposed_) return;
        services_ = std::move(services);
        supplies_ = std::move(supplies);
        orders_ = std::move(orders);
        todayReport_ = std::move(report);
        smsSettings_ = sms;
        // The flags and the revision mark are set before the notification, so a listener already
        // sees a finished load.
        isLoading_ = false;
        loaded_ = true;
        revisions_.markCurrent();
        notifySafely();
    } catch (...) {
        if (!disposed_) {
            isLoading_ = false;
            notifySafely();
        }
        // The exception goes on with its own type, which loadInBackground needs to tell an
        // AppError from other failures.
        throw;
    }
}

namespace {

// What one load reads besides the SMS settings.
struct BoardRead {
    QList<LaundryService> services;
    QList<LaundrySupply> supplies;
    QList<LaundryOrder> orders;
    LaundryReport report;
};

}  // namespace

void LaundryViewModel::loadInBackground(QObject* requester, std::function<void(const QString& failure)> finished) {
    // Without a worker database the load runs right here: the requester is not consulted, and
    // finished is called before this function returns. What load() would throw as a std::exception
    // becomes the failure text instead.
    if (workerDatabase_.isEmpty()) {
        QString failure;
        try {
            load();
        } catch (const std::exception& e) {
            const AppError* app = dynamic_cast<const AppError*>(&e);
            failure = app ? app->message() : QString::fromUtf8(e.what());
        }
        if (finished) finished(failure);
        return;
    }
    if (disposed_) return;
    LaundrySmsSettings sms;
    try {
        repository_.ensureSeeded();
        sms = repository_.getSmsSettings();
    } catch (const std::exception& e) {
        const AppError* app = dynamic_cast<const AppError*>(&e);
        if (finished) finished(app ? app->message() : QString::fromUtf8(e.what()));
        return;
    }
    // Set only after the two reads on this thread succeeded, so the early return above has no flag
    // to clear.
    isLoading_ = true;
    // Marks this load among overlapping ones. If a second load asks while the first still reads,
    // the first answer is no longer the newest and settle drops it.
    const quint64 ticket = backgroundLoads_.ask();
    // Becomes null when the requester is destroyed, which settle takes as nobody waiting for the
    // answer.
    QPointer<QObject> wants(requester);
    // The worker's repository reads as this one does: the same device (its
    // branch's supply stock) and the same clock.
    const LaundryRepository::ReadContext context = repository_.readContext();
    // The worker's function captures only the context and this number by value, so it touches no
    // member of this object from another thread.
    const int minutes = sms.completedAutoRemoveMinutes;
    // Shared ending of the success and failure callbacks; false means the answer must be dropped
    // without touching the lists or calling finished.
    auto settle = [this, ticket, wants] {
        // Tested first: an outdated answer must leave isLoading_ set, because the newer load is
        // still running.
        if (!backgroundLoads_.isNewest(ticket)) return false;
        isLoading_ = false;
        if (reloadAfterLoad_ && !disposed_) {
            // A revision came while the worker read: it may have missed that change.
            reloadAfterLoad_ = false;
            // Queued so the reload starts after this answer is stored and announced. Called
            // directly, it would set isLoading_ again before finished and the notification have
            // run.
            QMetaObject::invokeMethod(this, [this] { reloadForRevision(); }, Qt::QueuedConnection);
        }
        // The flag and the postponed reload are dealt with above even if the requester is gone;
        // otherwise later revisions would go on waiting for a load that has ended.
        return wants && !disposed_;
    };
    runOnWorkerConnection(
        this, QStringLiteral("laundry load"), workerDatabase_,
        [context, minutes](AppDatabase& db) {
            LaundryRepository reader(LaundryRepository::readerOver(db, context));
            BoardRead read;
            read.services = reader.getServices();
            read.supplies = reader.getSupplies();
            read.orders = reader.getBoardOrders(minutes);
            read.report = reader.getTodayReport();
            return read;
        },
        [this, settle, sms, finished](BoardRead read) {
            if (!settle()) return;
            services_ = std::move(read.services);
            supplies_ = std::move(read.supplies);
            orders_ = std::move(read.orders);
            todayReport_ = std::move(read.report);
            smsSettings_ = sms;
            loaded_ = true;
            revisions_.markCurrent();
            // The requester settles first, so the one notification shows
            // the load's outcome.
            if (finished) finished(QString());
            notifySafely();
        },
        [this, settle, finished](const AppError& e) {
            // The lists, loaded_ and the revision mark are left alone, so a screen keeps showing
            // what it had.
            if (!settle()) return;
            qCWarning(lcUi).noquote() << "Laundry load failed:" << e.message();
            if (finished) finished(e.message());
            // The loading flag cleared: whoever shows it hears of that.
            notifySafely();
        });
}

void LaundryViewModel::reloadForRevision() {
    if (disposed_) return;
    if (isLoading_) {
        // One flag stands for any number of revisions: three that arrive during a single worker
        // load lead to one further reload, started by settle.
        if (!workerDatabase_.isEmpty()) reloadAfterLoad_ = true;
        return;
    }
    if (workerDatabase_.isEmpty()) {
        load();
        return;
    }
    // This object is its own requester, so the answer counts for as long as the view model lives.
    // With no finished callback, a worker failure only reaches the log.
    loadInBackground(this);
}

// Uses the SMS settings already held to choose the board's orders and does not read them again.
// The caller notifies and bumps.
void LaundryViewModel::reloadOrdersAndReport() {
    if (disposed_) return;
    orders_ = repository_.getBoardOrders(smsSettings_.completedAutoRemoveMinutes);
    if (disposed_) return;
    todayReport_ = repository_.getTodayReport();
}

LaundryOrder LaundryViewModel::createOrder(const LaundryOrder& order, const LaundryService& service) {
    requireOperator();
    const LaundryOrder stored = repository_.createOrder(order, service);
    reloadOrdersAndReport();
    notifySafely();
    bumpSafely();
    return stored;
}

// The signed-in user goes along as the cashier; requireOperator has made sure that user_ can be
// read.
LaundryOrder LaundryViewModel::saveOrder(const LaundryOrder& order) {
    requireOperator();
    const LaundryOrder stored =
        repository_.saveOrder(order, LaundryCashier{user_->currentUserId(), user_->currentUserName()});
    reloadOrdersAndReport();
    notifySafely();
    bumpSafely();
    return stored;
}

// Refusals come back as text and are not thrown, which is why requireOperator is not used. A
// refused move still falls through to the reloads, so the board shows what is stored.
std::optional<QString> LaundryViewModel::updateOrderStatus(const QString& id, const QString& status) {
    std::optional<QString> result;
    if (!user_ || !user_->isSignedIn())
        result = QString::fromLatin1(kSignInRequired);
    else if (!canOperateLaundry())
        result = QString::fromLatin1(kRoleRefused);
    else
        result =
            repository_.updateOrderStatus(id, status, LaundryCashier{user_->currentUserId(), user_->currentUserName()});
    if (!disposed_) orders_ = repository_.getBoardOrders(smsSettings_.completedAutoRemoveMinutes);
    if (!disposed_) supplies_ = repository_.getSupplies();
    if (!disposed_) todayReport_ = repository_.getTodayReport();
    notifySafely();
    bumpSafely();
    return result;
}

QList<LaundryOrder> LaundryViewModel::orderHistory(int offset, int limit) {
    return repository_.getOrderHistory(offset, limit);
}

LaundryHistoryPage LaundryViewModel::orderHistoryPage(LaundryHistoryGroup group,
                                                      const std::optional<LaundryHistoryCursor>& after, int limit) {
    return repository_.getOrderHistoryPage(group, after, limit);
}

QList<LaundryRecipeItem> LaundryViewModel::getRecipe(const QString& ownerId) { return repository_.getRecipe(ownerId); }

QList<LaundrySmsLog> LaundryViewModel::getSmsLogs(const QString& orderId) { return repository_.getSmsLogs(orderId); }

// Recipes are not held here, so there is nothing to reload or announce locally; the bump alone
// tells others.
void LaundryViewModel::saveRecipe(const QList<LaundryRecipeItem>& lines, const QString& ownerId) {
    requireSetup(QStringLiteral("inventory.edit_product"));
    repository_.saveRecipe(lines, ownerId);
    bumpSafely();
}

// The movement type and quantity go to the repository unchecked and its errors pass through
// unchanged, unlike in recordSupplyStock.
double LaundryViewModel::adjustSupply(const QString& supplyId, const QString& movementType, double quantity) {
    requireSetup(QStringLiteral("inventory.adjust"));
    const double stock = repository_.adjustSupply(supplyId, movementType, quantity);
    if (!disposed_) supplies_ = repository_.getSupplies();
    if (!disposed_) todayReport_ = repository_.getTodayReport();
    notifySafely();
    bumpSafely();
    return stock;
}

// ---- set-up ------------------------------------------------------------------------

void LaundryViewModel::requireSetupManager() const {
    if (!user_ || !user_->isSignedIn()) throw AppError::state(QString::fromLatin1(kSignInRequired));
    if (!canManageLaundrySetup()) throw AppError::state(QString::fromLatin1(kSetupRefused));
}

// Also notifies and bumps, so loadSampleSetup and resetSetup must not do so themselves. The orders
// are not read again.
void LaundryViewModel::reloadSetup() {
    if (!disposed_) services_ = repository_.getServices();
    if (!disposed_) supplies_ = repository_.getSupplies();
    if (!disposed_) todayReport_ = repository_.getTodayReport();
    notifySafely();
    bumpSafely();
}

LaundryService LaundryViewModel::saveService(const LaundryService& service, const QList<LaundryRecipeItem>& recipe) {
    requireSetupManager();
    const LaundryService stored = repository_.saveService(service, recipe);
    if (!disposed_) services_ = repository_.getServices();
    notifySafely();
    bumpSafely();
    return stored;
}

bool LaundryViewModel::isServiceUsed(const QString& serviceId) { return repository_.isServiceUsed(serviceId); }

bool LaundryViewModel::deleteService(const LaundryService& service) {
    requireSetupManager();
    // Asked before the removal and only reported to the caller; a service that orders name is
    // removed all the same.
    const bool used = repository_.isServiceUsed(service.id);
    repository_.deleteService(service.id);
    if (!disposed_) services_ = repository_.getServices();
    notifySafely();
    bumpSafely();
    return used;
}

QList<QVariantMap> LaundryViewModel::supplyBranchAssignments(const LaundrySupply& supply) {
    requireSetupManager();
    return repository_.supplyBranchAssignments(supply);
}

LaundrySupply LaundryViewModel::saveSupply(const LaundrySupply& supply, const QList<QVariantMap>& assignments) {
    requireSetupManager();
    const LaundrySupply stored = repository_.saveSupply(supply, assignments);
    if (!disposed_) supplies_ = repository_.getSupplies();
    if (!disposed_) todayReport_ = repository_.getTodayReport();
    notifySafely();
    bumpSafely();
    return stored;
}

void LaundryViewModel::deleteSupply(const LaundrySupply& supply) {
    requireSetupManager();
    repository_.deleteSupply(supply.id);
    if (!disposed_) supplies_ = repository_.getSupplies();
    if (!disposed_) todayReport_ = repository_.getTodayReport();
    notifySafely();
    bumpSafely();
}

double LaundryViewModel::recordSupplyStock(const LaundrySupply& supply, const QString& mode, double quantity) {
    requireSetupManager();
    // The comparison is exact and case-sensitive, so "Stock_In" is refused.
    const bool known = mode == QLatin1String("stock_in") || mode == QLatin1String("stock_out");
    // Infinity is above 0 and needs the finite test; the second test refuses 0 and negative
    // amounts. So 2.5 passes, while 0, -1, NaN and infinity throw before anything is written.
    if (!known || !std::isfinite(quantity) || !(quantity > 0))
        throw AppError::state(QString::fromLatin1(kStockUpdateFailed));
    double stock = 0;
    try {
        stock = repository_.adjustSupply(supply.id, mode, quantity);
    } catch (const AppError& e) {
        // The user sees one message; the branch stock's own reason is not shown.
        if (e.kind() != AppError::Kind::State) throw;
        // Only a State error gets this far; other kinds were rethrown with their own text.
        throw AppError::state(QString::fromLatin1(kStockUpdateFailed));
    }
    // Kept outside the try, so a failing reload is not reported as a refused stock movement.
    if (!disposed_) supplies_ = repository_.getSupplies();
    if (!disposed_) todayReport_ = repository_.getTodayReport();
    notifySafely();
    bumpSafely();
    return stock;
}

LaundryRepository::SampleLoad LaundryViewModel::loadSampleSetup() {
    requireSetupManager();
    const LaundryRepository::SampleLoad added = repository_.loadSampleSetup();
    reloadSetup();
    return added;
}

void LaundryViewModel::resetSetup(bool clearServices, bool clearSupplies) {
    requireSetupManager();
    // The audit entry gets the id, name and role of the user who passed the check above.
    AuditRecordOptions by;
    by.userId = user_->currentUserId();
    by.userName = user_->currentUserName();
    by.role = user_->currentUserRole();
    repository_.resetSetup(clearServices, clearSupplies, by);
    reloadSetup();
}

void LaundryViewModel::saveSmsSettings(const LaundrySmsSettings& settings) {
    requireOperator();
    repository_.saveSmsSettings(settings);
    if (disposed_) return;
    // The orders are not read again here, so a changed completedAutoRemoveMinutes shows on the
    // board at the next reload of the orders.
    smsSettings_ = settings;
    notifySafely();
}

void LaundryViewModel::logSms(LaundrySmsAttempt attempt) {
    // A sender already given is kept. With nobody signed in the attempt is still recorded, with
    // sentBy as it came.
    if (user_ && user_->isSignedIn() && attempt.sentBy.isEmpty()) attempt.sentBy = user_->currentUserName();
    repository_.logSms(attempt);
}

LaundryCustomerHistory LaundryViewModel::customerHistory() {
    return LaundryCustomerHistory(repository_.getCustomerOrderGroups());
}

LaundryCustomerHistory LaundryViewModel::customerHistoryBesides(const LaundryOrder& order) {
    LaundryCustomerHistory history(repository_.getCustomerOrderGroups());
    // Without an id there is no order to leave out, so the plain history is the answer.
    if (order.id.isEmpty()) return history;
    // Only the newest order is replaced. With orders A and then B in one group and B on screen,
    // the group still counts both, but its newest becomes A.
    history.setNewestBesides(
        order.customerId, order.customerName, order.contactNumber,
        repository_.newestOrderInGroupExcept(order.customerId, order.customerName, order.contactNumber, order.id));
    return history;
}

}  // namespace qpos
