/*
 * Closes a cashier shift with a numbered Z-Reading, or gives a reading to a shift that is already
 * closed and has none yet. The checks of schema, permission, role and setting come first; the rest
 * runs in one transaction: choose the shift, sum its sales, store the reading, lock those sales,
 * close the shift if it was open, write the audit. One time span drives both the sums and the
 * lock, so their counts can be compared. An exception in any step leaves the transaction block
 * before a result is returned.
 */
#include "services/z_reading_service.h"

#include "local_db/app_database.h"
#include "repositories/audit_recorder.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/reading_repository.h"
#include "services/role_permission_service.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/iso_time.h"

namespace qpos {

using namespace reading_support;
using Kind = ReadingRepository::Kind;

QList<CashierShift> ZReadingService::openShifts() { return deps_.shifts.getOpenShiftsOnThisDevice(); }

std::optional<CashierShift> ZReadingService::shiftToClose(const QString& userId, const QString& shiftId) {
    // A blank id means the user's own active shift. A given id is not filtered by status here, so
    // a closed shift can come back and generate has to test isOpen itself.
    if (shiftId.trimmed().isEmpty()) return deps_.shifts.getActiveShiftForCashier(userId);
    return deps_.shifts.getShiftOnThisDevice(shiftId.trimmed());
}

ZReading ZReadingService::generate(const QString& userId, const QString& userName, const QString& shiftId,
                                   double countedCash) {
    ensureSchema();
    requirePermission(deps_, userId, QString::fromLatin1(kPermission), kNoPermission);
    // Closing readings are an owner's or administrator's act, whatever the role grants say.
    if (!RolePermissionService::hasFixedGrants(deps_.userRole ? deps_.userRole(userId) : QString()))
        throw AppError::state(QString::fromLatin1(kNoPermission));
    requireEnabled(kDisabled);

    const ZReading stored = deps_.db.transaction([&] {
        // Everything from here is read under the write lock: the sales summed
        // are the sales locked, and a shift closed meanwhile is found closed.
        const auto found = shiftToClose(userId, shiftId);
        if (!found) throw AppError::state(QString::fromLatin1(kNoShift));
        const CashierShift& shift = *found;
        const bool closing = shift.isOpen();
        // A closed shift can be read once. An open one needs no such test, as its reading is what
        // closes it.
        if (!closing && deps_.readings.hasZReadingOfShift(shift.id))
            throw AppError::state(QString::fromLatin1(kAlreadyRead));
        const Identity who = identity(deps_);
        const LocalTimestamp now = clockOf(deps_).now();
        const QDateTime nowTime = now.toDateTime();
        const auto opened = LocalTimestamp::parse(shift.openedAt.trimmed());
        const QDateTime start = opened ? opened->toDateTime() : QDateTime(nowTime.date(), QTime(0, 0));
        // A closed shift's span ends at its closing; one whose closing time
        // does not parse is read up to now.
        std::optional<LocalTimestamp> closedAt;
        if (!closing) closedAt = LocalTimestamp::parse(shift.closedAt.value_or(QString()).trimmed());
        const LocalTimestamp end = closedAt ? *closedAt : now;
        const ReadingRepository::Span span{opened ? opened->toIso() : isoTimestamp(start), end.toIso(),
                                           terminal(deps_, who)};
        // A closed shift was counted when it closed: its closing report holds the count.
        const double counted =
            closing ? countedCash : deps_.readings.closingReportCash(shift.id).value_or(shift.closingCash.value_or(0));

        // A Z-Reading shows no item count.
        TaxBreakdown tax;
        const auto sales = deps_.readings.salesFigures(span, true, false, &tax);
        // An empty span stops here, before a number is taken or a row written, so an open shift
        // without sales is not closed by this path.
        if (sales.count < 1) throw AppError::state(QString::fromLatin1(kNoSales));
        const auto corrections = deps_.readings.correctionFigures(span);
        // Has to be read before the insert below, or the new reading could count towards its own
        // previous total.
        const double previous = deps_.readings.previousAccumulatedTotal();
        const CashDrawerSummary drawer =
            deps_.drawerSummary ? deps_.drawerSummary(start, end.toDateTime(), shift.id) : CashDrawerSummary{};

        ZReading r;
        r.id = deps_.uuid();
        // The number follows the year of generation, the business date the day the span starts: a
        // shift opened on 31 December and read on 1 January is numbered in the new year but dated
        // 31 December.
        r.zReadingNumber = deps_.readings.nextNumber(Kind::z, nowTime.date().year());
        r.businessDate = dateKey(start.date());
        // For a closed shift with a readable closing time this is that time, not the moment of
        // generation.
        r.closedAt = span.to;
        r.cashierId = shift.cashierUserId;
        r.cashierName = shift.cashierName;
        fillFigures(r, who, sales, tax, corrections, drawer);
        r.branchId = who.seriesBranchId;
        r.shiftId = shift.id;
        r.beginningInvoice = sales.beginningInvoice;
        r.endingInvoice = sales.endingInvoice;
        r.cancelledCount = sales.cancelledCount;
        r.totalSales = sales.netSales;
        r.bankTransferTotal = sales.bank;
        r.otherPaymentTotal = sales.other;
        r.openingCash = shift.openingCash;
        r.cashSales = shift.cashSalesTotal;
        r.cashIn = shift.cashInTotal;
        r.cashOut = shift.cashOutTotal;
        r.expectedCash = shift.expectedCash;
        r.actualCash = counted;
        // Negative means short: 980 counted against 1000 expected gives -20.
        r.shortOverAmount = roundMoney(counted - shift.expectedCash);
        r.previousAccumulatedTotal = previous;
        r.currentSalesTotal = sales.netSales;
        r.currentAccumulatedTotal = roundMoney(previous + sales.netSales);

        // The reading is stored before the sales are locked because the lock is given its id.
        deps_.readings.insert(r, r.closedAt);
        if (deps_.afterWrite) deps_.afterWrite("insert");
        // The lock repeats the selection under the same lock: it must take
        // exactly the sales summed above.
        const int locked = deps_.readings.lockSales(span, r.id, r.closedAt);
        if (locked != sales.count)
            throw AppError::state(QStringLiteral("The sales changed while the Z-Reading was generated."));
        if (deps_.afterWrite) deps_.afterWrite("lock");
        // A shift that was already closed keeps its recorded closing and count; only an open one
        // is closed here, with the reading's own end time.
        if (closing) {
            deps_.shifts.closeShiftForZReading(shift, counted, r.closedAt, QString::fromLatin1(kClosingNote));
            if (deps_.afterWrite) deps_.afterWrite("close_shift");
        }
        ReadingAudit a = generatedAudit(r, who, userId, userName);
        a.details = a.reason = QString::number(sales.count) + QStringLiteral(" transactions locked.");
        writeAudit(deps_, a);
        return r;
    });
    // Called after the transaction has returned, so listeners hear only of a finished reading; a
    // failed one throws past this line.
    if (deps_.changed) deps_.changed();
    return stored;
}

}  // namespace qpos
