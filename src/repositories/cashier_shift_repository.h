#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "models/cash_drawer_settings.h"
#include "models/cashier_shift.h"
#include "models/compliance_configuration.h"
#include "repositories/audit_recorder.h"
#include "utils/service_support.h"

namespace qpos {

class AppDatabase;
class ShiftSyncHook;

// Owns the shift tables: opens shifts, finds a cashier's open shift, links
// sales to it, records cash movements, recomputes the totals, closes shifts
// with their closing report, lists shifts and stores shifts received from
// other terminals.
//
// The totals of an open shift of this terminal are recomputed from the
// stored sales, payments and movements whenever it is read for work; a
// closed shift keeps the totals it was closed with, and a shift of another
// terminal keeps the totals that terminal sent. A sale linked to a shift
// (transactions.shift_id) counts in that shift only; a sale not yet linked
// counts in the one shift that best matches it (same cashier and device,
// then same cashier, then same device; the newest of equals) among those
// open at the sale's time.
//
// A shift's sales count as the day's figures count them: a partly refunded
// sale at what remains of it (models/sales_figures.h). Its cash sales are
// also net of the cash refunded from this device's drawer while it was open
// for sales of other shifts, so expected cash (opening + cash sales + cash in
// - cash out) is what the drawer should hold.
class CashierShiftRepository {
public:
    static constexpr const char* kNoActiveShift = "Open cashier shift before completing a sale.";
    static constexpr const char* kNoOpenShift = "No open shift.";
    static constexpr const char* kZReadingRequired = "Z-Reading is required before closing this shift.";
    static constexpr const char* kInvalidOpeningCash = "Opening cash must be a valid amount that is not negative.";
    static constexpr const char* kInvalidCountedCash = "Counted cash must be a valid amount that is not negative.";

    struct Dependencies {
        AppDatabase& db;
        AuditRecorder& audit;
        std::function<QString()> deviceId;    // this terminal (created on first use)
        std::function<QString()> deviceName;  // "POS Device" when none is set
        // The compliance configuration in force; none: no Z-reading rule.
        std::function<ComplianceConfiguration()> configuration{};
        // The drawer events of [from, to] of one shift; none: no drawer counts in the report.
        std::function<CashDrawerSummary(const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                        const QString& shiftId)>
            drawerSummary{};
        ShiftSyncHook* sync = nullptr;  // none: nothing is pushed
        UuidFn uuid = newUuidV4;
        NowFn now = systemNow;
    };

    explicit CashierShiftRepository(Dependencies deps);

    // Stores a new open shift on this terminal (the caller validates the
    // cashier and the hours). An opening cash that is negative or not a money
    // amount (utils/money.h) is refused with the state error
    // kInvalidOpeningCash before anything is written.
    CashierShift openShift(const QString& cashierName, const QString& cashierUserId,
                           std::optional<double> expectedHours, const QString& notes, double openingCash);

    // The cashier's newest open shift on this terminal, totals recomputed.
    std::optional<CashierShift> getActiveShiftForCashier(const QString& cashierUserId);
    // The cashier's newest open shift on any terminal, as stored.
    std::optional<CashierShift> getAnyActiveShiftForCashier(const QString& cashierUserId);
    // The cashier's newest open shift on another terminal, as stored.
    std::optional<CashierShift> getActiveShiftOnOtherDevice(const QString& cashierUserId);
    // The newest open shift on this terminal, whoever's it is, as stored.
    std::optional<CashierShift> getNewestOpenShiftHere();
    // As getActiveShiftForCashier; the state error kNoActiveShift without one.
    CashierShift requireActiveShiftForCashier(const QString& cashierUserId);
    // The same shift with its totals as stored (no recount, no write), for a
    // caller that needs the shift itself, not its figures.
    CashierShift requireStoredActiveShift(const QString& cashierUserId);

    // Links the stored sale to the cashier's active shift on this terminal
    // (a sale already linked to another shift is refused) and recomputes it.
    void attachTransactionToActiveShift(const QString& cashierUserId, const QString& transactionId);

    // Recomputes and stores the totals of an open shift of this terminal;
    // any other shift comes back as stored.
    CashierShift refreshShiftTotals(const CashierShift& shift);

    // The kept totals. Every recount records the count of writes it saw and
    // the end of the window it counted to; each write that can change what a
    // shift counts (a sale, a payment, a refund, a void, a movement, a shift
    // opened or closed) raises that count by a database trigger
    // (schema/shift_schema.cpp). The stored totals of a shift are current
    // while the two counts agree and no sale not linked to a shift (of its
    // cashier or device) and no refund is dated between the window end they
    // were counted to and now: such a row is taken by a count at one time and
    // not at the other. refreshShiftTotals takes current kept totals as they
    // are stored and counts only otherwise.
    bool keptTotalsCurrent(const QString& shiftId);
    // The same rule read on any connection to the database (a worker's),
    // `now` the time it is read at as stored text.
    static bool keptTotalsCurrent(AppDatabase& db, const QString& shiftId, const QString& now);
    // Inside the transaction that stores a sale linked to the shift, when
    // keptTotalsCurrent held as it began: adds the sale's share to the
    // stored totals and marks them current again, counted to now. Nothing
    // for a shift that is not open on this terminal, nor when a sale or
    // refund dated since their count would be left out (the link after the
    // sale then recounts the shift).
    void addKeptSaleShare(const QString& shiftId, const QString& saleId);

    // The same totals counted row by row from full rows, the reference the
    // summed totals are held to; stores nothing.
    CashierShift countedByRow(const CashierShift& shift);

    // A cash-in ("cash_in") or cash-out ("cash_out") on the cashier's open
    // shift here; none when the amount is not positive, the type is neither
    // or there is no open shift.
    std::optional<CashierShift> addCashMovement(const QString& cashierUserId, const QString& note, const QString& type,
                                                double amount);

    // Who closes a shift that is not their own (an owner or administrator
    // closing a cashier's shift): the audit entry names them.
    struct ClosedBy {
        QString userId, userName;
    };

    // Closes the stored open shift with the counted cash and writes its
    // closing report. The audit entry names the shift's cashier, or `by`
    // when given. State errors kNoOpenShift (missing or no longer open),
    // kZReadingRequired and kInvalidCountedCash (negative or not a money
    // amount); nothing is written then.
    CashierShift closeShift(const QString& notes, const CashierShift& shift, double countedCash,
                            const std::optional<ClosedBy>& by = std::nullopt);

    // The open shifts of this terminal, whoever their cashier, newest first,
    // totals recomputed; one of them by id (none when it is not open here).
    QList<CashierShift> getOpenShiftsOnThisDevice();
    std::optional<CashierShift> getOpenShiftOnThisDevice(const QString& shiftId);
    // A shift of this terminal by id in any status (an open one recomputed).
    std::optional<CashierShift> getShiftOnThisDevice(const QString& shiftId);

    // The shift row closed by a Z-Reading, inside the caller's transaction:
    // the refreshed totals, the counted cash and its difference, status
    // "closed", the closing note, "pending" for sync. Writes neither a
    // closing report nor an audit entry (the Z-Reading is both). State error
    // kNoOpenShift when the shift is no longer open; nothing is written then.
    CashierShift closeShiftForZReading(const CashierShift& refreshed, double countedCash, const QString& closedAt,
                                       const QString& note);

    // Every shift, or those whose status equals the text exactly, newest
    // first. Open shifts of this terminal are recomputed.
    QList<CashierShift> getShifts(const std::optional<QString>& status = std::nullopt);
    // Shifts not yet synced, oldest first, as stored.
    QList<CashierShift> getPendingShifts();
    // One shift by id as stored (no recount); none when there is no such shift.
    std::optional<CashierShift> getStoredShift(const QString& shiftId);
    void markShiftSynced(const QString& shiftId);
    // The same for the version that was sent only: a shift whose status or
    // updated_at changed since (new totals, a close) keeps its state for the
    // next send. True when the shift was marked.
    bool markShiftSynced(const CashierShift& sent);
    // Stores a shift received from another terminal as received, synced.
    void saveRemoteShift(const CashierShift& shift);

    // This terminal's device id.
    QString thisDeviceId() const { return deviceId(); }

    // The cash test of a sale or payment row: its method texts joined are
    // empty, "cash", contain " cash" or begin with "cash ".
    static bool isCashPayment(const QVariantMap& row);

    // Every stored shift counted, as the compliance command center shows
    // them: the distinct cashiers of the open shifts, the open and the
    // closing shifts, and the closed shifts whose cash came out short or over
    // by more than 0.009. Reads only; needs none of the dependencies.
    struct ShiftCounts {
        qint64 activeCashiers = 0, open = 0, closing = 0, shortOver = 0;
    };
    static ShiftCounts shiftCounts(AppDatabase& db);

private:
    struct Totals {
        int count = 0;
        qint64 cashCents = 0, nonCashCents = 0, cashInCents = 0, cashOutCents = 0;
    };
    std::optional<CashierShift> storedActiveShift(const QString& cashierUserId);
    Totals computeTotals(const CashierShift& shift, const QString& windowEnd);
    // The totals summed by SQL, grouped by what each sale's share is computed
    // from; none when a row is not plain enough for the sums (computeTotals
    // then counts row by row).
    std::optional<Totals> sumTotals(const CashierShift& shift, const QString& windowEnd,
                                    const QString& onlySaleId = {});
    Totals countTotalsByRow(const CashierShift& shift, const QString& windowEnd);
    void addMovements(const CashierShift& shift, Totals& t);
    // The count of writes that can change a shift's totals; none before the
    // bookkeeping tables exist.
    std::optional<qint64> changeEpoch();
    // A shift as stored while its kept totals are marked current (the write
    // counts agree), with the window end they were counted to; none when
    // they are not, or were kept before that end was recorded.
    struct Kept {
        CashierShift shift;
        QString countedTo;
    };
    static std::optional<Kept> keptShift(AppDatabase& db, const QString& shiftId);
    // The window end the shift's kept totals were last counted to, current or not.
    static std::optional<QString> keptCountedTo(AppDatabase& db, const QString& shiftId);
    // Whether the stored shift is the shift the caller would count: the same
    // open shift, cashier, device, hours and opening cash.
    static bool sameShiftToCount(const Kept& kept, const CashierShift& shift);
    // Whether counts of the shift to the window ends `from` and `to` take the
    // same rows: no sale of its cashier or device that is not linked to a
    // shift, and no refund, is dated after the earlier end and up to the later.
    static bool sameCountAt(AppDatabase& db, const Kept& kept, const QString& from, const QString& to);
    QList<QVariantMap> selectSales(const CashierShift& shift, const QString& windowEnd);
    bool hasUncoveredSales(const CashierShift& shift);
    QString deviceId() const;
    QString now() const { return isoLocalNow(deps_.now); }
    void pushShift(const QString& shiftId);

    Dependencies deps_;
};

}  // namespace qpos
