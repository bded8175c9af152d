#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "models/laundry_models.h"
#include "utils/worker.h"
#include "repositories/laundry_repository.h"
#include "models/laundry_order_records.h"
#include "viewmodels/laundry_customer_history.h"
#include "viewmodels/revision_follower.h"

namespace qpos {

class PermissionChecker;

// Behind the laundry screen and its dialogs: the active services and
// supplies (with this terminal's branch stock), the orders of the stage
// board, today's figures and the SMS settings, and the changes made to them.
//
// Orders, stage moves and payments need a signed-in user holding
// "laundry.operate"; set-up changes "laundry.manage_setup" (recipes and
// supply adjustments also take the matching catalogue right). The keys are
// the permission checker's answer, never the role's name; with nobody signed
// in everything is refused.
//
// A change reloads what it touched at once and bumps the refresh signal as
// this view model's own revision; other revisions reload everything once
// (RevisionFollower), never while a load runs.
class LaundryViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kSignInRequired = "Sign in to work on laundry orders.";
    static constexpr const char* kRoleRefused = "Your role cannot work on laundry orders.";
    static constexpr const char* kSetupRefused = "Your role cannot change the laundry set-up.";

    LaundryViewModel(LaundryRepository& repository, const PermissionChecker* user, QObject* parent = nullptr);

    const QList<LaundryService>& services() const { return services_; }
    const QList<LaundrySupply>& supplies() const { return supplies_; }
    const QList<LaundryOrder>& orders() const { return orders_; }
    const std::optional<LaundryReport>& todayReport() const { return todayReport_; }
    const LaundrySmsSettings& smsSettings() const { return smsSettings_; }
    bool isLoading() const { return isLoading_; }
    bool isDisposed() const { return disposed_; }

    // The permission rules above.
    bool canOperateLaundry() const;
    bool canManageLaundrySetup() const;

    // Everything at once; a failure clears the loading flag, keeps what was
    // shown and reaches the caller.
    void load();
    // The database file a worker opens its own connection to for
    // loadInBackground; empty (the default): loadInBackground is load().
    void setWorkerDatabase(QString path) { workerDatabase_ = std::move(path); }
    bool loadsInBackground() const { return !workerDatabase_.isEmpty(); }
    // The same reads as load() on a worker's own connection; the one-time
    // set-up check and the SMS settings row (which may write its defaults)
    // stay on this thread. The lists change together when the answer
    // arrives, with one notification and none when the load starts. Only the
    // newest load counts, and only while `requester` still exists: the answer
    // of a closed screen is dropped (the lists stay as they were). `finished`
    // then gets the failure's text, empty on success. A failure before the
    // worker starts reaches `finished` at once.
    void loadInBackground(QObject* requester, std::function<void(const QString& failure)> finished = {});
    // Store, then reload the orders and today's figures; failures (a refusal
    // included) reach the caller.
    LaundryOrder createOrder(const LaundryOrder& order, const LaundryService& service);
    LaundryOrder saveOrder(const LaundryOrder& order);
    // The move's message, nothing on success; whatever the result the orders,
    // supplies and today's figures are reloaded.
    std::optional<QString> updateOrderStatus(const QString& id, const QString& status);
    // A page of the order history, newest first (not kept).
    QList<LaundryOrder> orderHistory(int offset, int limit);
    // A page of the completed or the cancelled orders (not kept), as the
    // repository's getOrderHistoryPage.
    LaundryHistoryPage orderHistoryPage(LaundryHistoryGroup group, const std::optional<LaundryHistoryCursor>& after,
                                        int limit);

    // The repository's reads, nothing cached.
    QList<LaundryRecipeItem> getRecipe(const QString& ownerId);
    QList<LaundrySmsLog> getSmsLogs(const QString& orderId);
    // Replaces the owner's recipe, then bumps the refresh signal.
    void saveRecipe(const QList<LaundryRecipeItem>& lines, const QString& ownerId);
    // Changes a supply's stock in the active branch and reloads the supplies
    // and today's figures; returns the new stock.
    double adjustSupply(const QString& supplyId, const QString& movementType, double quantity);

    // Follows the refresh revision (RevisionFollower's rules).
    RevisionFollower& revisions() { return revisions_; }
    // A revision arrives from the refresh controller.
    void refreshFromRevision(int revision) { revisions_.revisionArrived(revision); }
    // From now on nothing changes and nothing is announced.
    void dispose() { disposed_ = true; }

signals:
    void changed();

private:
    void requireOperator() const;
    void requireSetup(const QString& orWithRight) const;
    void notifySafely();
    void bumpSafely();
    void reloadOrdersAndReport();
    void reloadForRevision();

    LaundryRepository& repository_;
    const PermissionChecker* user_;
    QList<LaundryService> services_;
    QList<LaundrySupply> supplies_;
    QList<LaundryOrder> orders_;
    std::optional<LaundryReport> todayReport_;
    LaundrySmsSettings smsSettings_;
    bool isLoading_ = false;
    bool disposed_ = false;
    bool loaded_ = false;
    QString workerDatabase_;
    bool reloadAfterLoad_ = false;
    NewestAnswer backgroundLoads_;
    RevisionFollower revisions_{[this] { reloadForRevision(); }};

public:
    // A load has completed at least once.
    bool isLoaded() const { return loaded_; }
    // ---- set-up: a signed-in user holding "laundry.manage_setup" -----------------

    static constexpr const char* kStockUpdateFailed =
        "Cannot update supply stock right now. Check the quantity and try again.";

    // Stores the service with its recipe (one transaction), then reloads the
    // services. Refusals and failures reach the caller.
    LaundryService saveService(const LaundryService& service, const QList<LaundryRecipeItem>& recipe);
    // Whether any stored order names the service.
    bool isServiceUsed(const QString& serviceId);
    // Takes the service out of use and reloads the services; answers whether
    // orders named it (they keep its name).
    bool deleteService(const LaundryService& service);
    // The branch rows the supply dialog hands to the branch stock editor.
    QList<QVariantMap> supplyBranchAssignments(const LaundrySupply& supply);
    // Stores the supply and its branch balances, then reloads the supplies
    // and today's figures.
    LaundrySupply saveSupply(const LaundrySupply& supply, const QList<QVariantMap>& assignments);
    // Takes the supply out of use, then reloads the supplies and today's figures.
    void deleteSupply(const LaundrySupply& supply);
    // Stock coming in ("stock_in") or going out or wasted ("stock_out") in
    // the current branch. A quantity that is not above 0, another mode or a
    // refusal of the branch stock throws kStockUpdateFailed with nothing
    // written; the supplies and today's figures are reloaded on success.
    double recordSupplyStock(const LaundrySupply& supply, const QString& mode, double quantity);
    // The sample services and supplies where none is active; then the
    // services, supplies and today's figures are reloaded.
    LaundryRepository::SampleLoad loadSampleSetup();
    // Takes the active services and/or supplies out of use, recorded in the
    // audit trail with the signed-in user; then reloads as loadSampleSetup.
    void resetSetup(bool clearServices, bool clearSupplies);

    // Stores the whole record over the "default" row, then (unless disposed)
    // keeps it and notifies; no refresh bump. A failure reaches the caller
    // and keeps the settings shown. Needs a user who may operate the laundry.
    void saveSmsSettings(const LaundrySmsSettings& settings);
    // Records one SMS attempt about an order (sent_by the signed-in user);
    // neither notifies nor reloads.
    void logSms(LaundrySmsAttempt attempt);
    // Every stored order's customer history, read in one grouped query.
    LaundryCustomerHistory customerHistory();
    // The same for the details of one order: its own visit is counted, but
    // the newest order is looked for among the others.
    LaundryCustomerHistory customerHistoryBesides(const LaundryOrder& order);

private:
    void requireSetupManager() const;
    void reloadSetup();
};

}  // namespace qpos
