#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "models/laundry_models.h"
#include "repositories/audit_recorder.h"
#include "models/laundry_order_records.h"
#include "repositories/laundry_sale_writer.h"

namespace qpos {

class AppDatabase;
class AppError;
class Clock;
class LaundryBranchStock;

// The two parts of the order history read a page at a time.
enum class LaundryHistoryGroup {
    completed,  // stored "completed" or "claimed"
    cancelled,  // stored "cancelled"
};

// Where a history page ended: the last order's created time and row, so the
// next page starts right after it however many orders share that time.
struct LaundryHistoryCursor {
    QString createdAt;
    qint64 row = 0;
    bool operator==(const LaundryHistoryCursor&) const = default;
};

// One page of the history, newest first; `next` is where the following page
// starts, none when this one reached the oldest order.
struct LaundryHistoryPage {
    QList<LaundryOrder> orders;
    std::optional<LaundryHistoryCursor> next;
};

// The SQL of the laundry module: services, supplies with this terminal's
// branch stock, recipes, SMS settings and history, today's figures, and the
// orders with their stage moves. A move into "washing" or "ready" takes that
// stage's supplies out of stock, and a completed order that is fully paid is
// recorded once as a completed sale (LaundrySaleWriter), all in the move's
// one transaction.
//
// Supplies come from the branch this terminal works in
// (branch_lookup::currentBranchId), which the sale path deducts from too;
// without any branch they come from laundry_supplies.stock_qty.
class LaundryRepository {
public:
    struct Dependencies {
        AppDatabase& db;
        LaundrySaleWriter* sales = nullptr;   // none: a paid completion is refused
        std::function<QString()> deviceId{};  // this device (its terminal's branch)
        std::function<QString()> uuid{};      // default: QUuid v4
        const Clock* clock = nullptr;         // default: Clock::system()
        LaundryBranchStock* stock = nullptr;  // none: supplies keep their own stock only
        AuditRecorder* audit = nullptr;       // where a set-up reset is recorded
    };
    explicit LaundryRepository(Dependencies deps);
    ~LaundryRepository();
    LaundryRepository(const LaundryRepository&) = delete;
    LaundryRepository& operator=(const LaundryRepository&) = delete;

    // The messages of a refused move, word for word.
    static constexpr const char* kNotFound = "Laundry order was not found.";
    static constexpr const char* kCancelledFinal = "Cancelled order cannot be changed.";
    static constexpr const char* kAlreadyCompleted = "Laundry order is already completed.";
    static constexpr const char* kMoveNotAllowed = "This status move is not allowed.";
    static constexpr const char* kUpdateFailed = "Unable to update laundry order. Please try again.";

    // ---- set-up and reads ---------------------------------------------------

    // Once per repository: the schema pass unless this run has brought the
    // schema up to date already, then duplicate supplies (same
    // name and unit, trimmed, any case) made inactive but for the first by
    // "name, unit". A failure stays the answer of every later call.
    void ensureSeeded();
    // Active services by name.
    QList<LaundryService> getServices();
    // Active supplies by name, each with its stock in the current branch (0
    // without a branch or a balance there).
    QList<LaundrySupply> getSupplies();
    // The owner's recipe lines (a service or a catalogue product), by supply
    // name; lines whose supply is gone are left out.
    QList<LaundryRecipeItem> getRecipe(const QString& ownerId);
    // Replaces the owner's lines in one transaction, each with a new id: a
    // service's in the service form, a product's in the product form
    // (LaundryRecipeItem::toMap / toProductMap).
    void saveRecipe(const QList<LaundryRecipeItem>& lines, const QString& ownerId);
    // The stored settings; the built-in ones, stored, when the row is missing.
    LaundrySmsSettings getSmsSettings();
    void saveSmsSettings(const LaundrySmsSettings& settings);
    // An order's SMS attempts, newest first.
    QList<LaundrySmsLog> getSmsLogs(const QString& orderId);
    // Today's figures, summed by the database.
    LaundryReport getTodayReport();

    // Changes a supply's stock in the current branch through the branch stock
    // (ModuleBranchInventoryService::adjust and its push; movement types:
    // "stock_in" and "return" add, "adjustment" and "set" set, others take
    // away), stores the total over all branches as the supply's stock and
    // logs the movement with the note "Manual laundry supply update".
    // Without branch stock or any branch the supply's own stock changes.
    // Refusals: "Supply not found.", "Enter a valid quantity.", "This item
    // is not assigned to the active branch.", "Insufficient stock in the
    // active branch." Returns the new stock.
    double adjustSupply(const QString& supplyId, const QString& movementType, double quantity);

    // ---- orders ---------------------------------------------------------------

    // What the stage board shows, newest first: every order not yet completed
    // or cancelled, completed orders of the last `recentMinutes` (at least a
    // day) or kept on the board, and orders not cancelled that still owe more
    // than 0.01.
    QList<LaundryOrder> getBoardOrders(int recentMinutes = 0);
    // A page of every order, newest first.
    QList<LaundryOrder> getOrderHistory(int offset, int limit);
    // Up to `limit` orders of the group (at least 1), newest created first,
    // starting after `after` (none: the newest). Keyset paging over the
    // created-time index: a deep page costs what the first one does, and an
    // order stored meanwhile neither repeats nor shifts the pages.
    LaundryHistoryPage getOrderHistoryPage(LaundryHistoryGroup group, const std::optional<LaundryHistoryCursor>& after,
                                           int limit);
    // One order, as stored.
    std::optional<LaundryOrder> getOrder(const QString& id);

    // Stores a new order for the service: a new id when it has none, the
    // service's id and name, its price when the order has no rate, the
    // status normalised, the amounts filled (normalizeOrder). An order number
    // that another order already has moves on to the next free one. Fails
    // with the database's error.
    LaundryOrder createOrder(const LaundryOrder& order, const LaundryService& service);
    // Stores an edited order (payment, notes, keep-on-board) and, once it is
    // completed and paid, records its sale in the same transaction. The
    // stage, the deducted-supply flags, the sale id and the stage times stay
    // as stored: only moves change them.
    LaundryOrder saveOrder(const LaundryOrder& order, const LaundryCashier& cashier = {});
    // Moves the order to a status. Nothing on success, else the message for
    // the user (a refusal, a supply message, kUpdateFailed); throws only
    // without an open database. The order is read inside the move's
    // transaction.
    std::optional<QString> updateOrderStatus(const QString& id, const QString& status,
                                             const LaundryCashier& cashier = {});

    // ---- rules -----------------------------------------------------------------

    // Trimmed, lower-cased; "received" and "" are "new", "claimed" is "completed".
    static QString normalizeStatus(const QString& status);
    // One stage forward, or to "cancelled" before completion.
    static bool isAllowedMove(const QString& from, const QString& to);
    // Missing amounts filled and the payment fields made consistent; `now`
    // is the updated time of an order without one.
    static LaundryOrder normalizeOrder(const LaundryOrder& order, const QString& now);
    // The next number after `number` in its series: its trailing digits
    // counted up in the same width ("L-00000099" → "L-00000100"), or "-2"
    // appended to a number without digits at its end.
    static QString nextOrderNumber(const QString& number);

    // What a copy over another connection (a worker's) needs to read as this
    // one does: this device's id, asked now, and the clock.
    struct ReadContext {
        QString deviceId;
        const Clock* clock = nullptr;
    };
    ReadContext readContext() const;
    // The dependencies of such a copy: reads only (no sales, stock or audit).
    static Dependencies readerOver(AppDatabase& db, const ReadContext& context);

private:
    QString newId() const;
    QString nowText() const;
    QString currentBranchId();
    void mergeDuplicateSupplies();
    QString freeOrderNumber(const QString& wanted, const QString& orderId);
    void ensureSale(LaundryOrder& order, const LaundryCashier& cashier, QStringList& committedSales);
    void announceSales(const QStringList& saleIds);

    Dependencies deps_;
    bool seeded_ = false;
    std::shared_ptr<AppError> seedFailure_;

public:
    // The number of stored orders of a customer (any status), from the
    // customer index; 0 for a blank id.
    int customerOrderCount(const QString& customerId);
    // When the sale of a completed, paid order was recorded (its created_at
    // as stored); none when there is no such sale.
    std::optional<QString> saleRecordedAt(const QString& saleId);
    // ---- set-up changes -----------------------------------------------------------

    static constexpr const char* kDuplicateService = "A service with this name already exists.";
    static constexpr const char* kDuplicateSupply = "A supply with this name and unit already exists.";

    // Stores the service (a new id when it has none, the name trimmed) and
    // replaces its recipe with `recipe` (service form, each line a new id),
    // both in one transaction: a failure leaves the service and its recipe as
    // they were. An active service of another id with the same name (trimmed,
    // any case) refuses with kDuplicateService. Returns the stored service.
    LaundryService saveService(const LaundryService& service, const QList<LaundryRecipeItem>& recipe);
    // Whether any stored order names the service.
    bool isServiceUsed(const QString& serviceId);
    // Takes the service out of use; its row, recipe and orders stay.
    void deleteService(const QString& serviceId);

    // The branches the supply's stock is kept in (LaundryBranchStock::
    // assignments with the supply's alert level and stock as defaults); with
    // a single branch the supply's stock and alert level as given are that
    // branch's, since no branch editor shows then. None without branches.
    QList<QVariantMap> supplyBranchAssignments(const LaundrySupply& supply);
    // Stores the supply, the name and unit trimmed. A supply with an id
    // changes the row of that id, its "Active" flag included; one without
    // an id takes back an inactive supply of the same name and unit (any
    // case) under that supply's id, else becomes a new row. An active supply
    // of another id with the same name and unit refuses with
    // kDuplicateSupply. Then the branch balances are replaced by
    // `assignments` (by supplyBranchAssignments when empty) and stock_qty
    // becomes their total; without any branch it is the supply's stock as
    // given. One transaction. Returns the supply as stored.
    LaundrySupply saveSupply(const LaundrySupply& supply, const QList<QVariantMap>& assignments);
    // Takes the supply out of use; its row, balances and recipe lines stay.
    void deleteSupply(const QString& supplyId);

    // The sample set-up: six services when no service is active and five
    // supplies when no supply is active, in one transaction; adds nothing
    // when both kinds are in use. Answers how many rows of each it added.
    struct SampleLoad {
        int services = 0;
        int supplies = 0;
    };
    SampleLoad loadSampleSetup();
    // Takes every active service, every active supply, or both out of use
    // and records "LAUNDRY_SETUP_RESET" by `by`, in one transaction: a
    // failure changes nothing. Orders, logs and recipes stay.
    void resetSetup(bool clearServices, bool clearSupplies, const AuditRecordOptions& by);
    // ---- customers' laundry history and SMS attempts ----------------------------

    // Every order counted by customer id, customer name and contact number
    // as stored, with the newest created_at of each: one grouped read.
    QList<LaundryCustomerOrderGroup> getCustomerOrderGroups();
    // The newest created_at among the orders of that exact group other than
    // `excludeOrderId`; "" when there is none.
    QString newestOrderInGroupExcept(const QString& customerId, const QString& customerName,
                                     const QString& contactNumber, const QString& excludeOrderId);
    // Records one SMS attempt in laundry_sms_logs: "sent" when the transport
    // said so, else "failed" with its message; sent_at is now.
    void logSms(const LaundrySmsAttempt& attempt);
};

}  // namespace qpos
