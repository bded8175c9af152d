#include "services/x_reading_service.h"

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

XReading XReadingService::generate(const QString& userId, const QString& userName, const QString& shiftId) {
    ensureSchema();
    requirePermission(deps_, userId, QString::fromLatin1(kPermission), kNoPermission);
    requireEnabled(kDisabled);
    const Identity who = identity(deps_);
    std::optional<CashierShift> shift;
    if (shiftId.trimmed().isEmpty()) {
        shift = deps_.shifts.getActiveShiftForCashier(userId);
    } else {
        shift = deps_.shifts.getShiftOnThisDevice(shiftId.trimmed());
        if (!shift) throw AppError::state(QString::fromLatin1(kNoSuchShift));
        // Another cashier's shift is read by an owner or administrator only.
        if (shift->cashierUserId != userId &&
            !RolePermissionService::hasFixedGrants(deps_.userRole ? deps_.userRole(userId) : QString()))
            throw AppError::state(QString::fromLatin1(kNoPermission));
    }

    const XReading stored = deps_.db.transaction([&] {
        // The figures are read after the write lock is taken, so they are
        // exactly the sales stored when the reading is numbered.
        const LocalTimestamp now = clockOf(deps_).now();
        const QDateTime nowTime = now.toDateTime();
        const QDateTime start(nowTime.date(), QTime(0, 0));
        const ReadingRepository::Span span{isoTimestamp(start), now.toIso(), terminal(deps_, who)};
        const auto sales = deps_.readings.salesFigures(span, false);
        // The invoice range is the shift's: its sales from its opening to its
        // closing (now while open).
        std::optional<ReadingRepository::SalesFigures> shiftSales;
        if (shift) {
            const auto opened = LocalTimestamp::parse(shift->openedAt.trimmed());
            std::optional<LocalTimestamp> closed;
            if (!shift->isOpen()) closed = LocalTimestamp::parse(shift->closedAt.value_or(QString()).trimmed());
            shiftSales = deps_.readings.salesFigures(
                {opened ? opened->toIso() : span.from, closed ? closed->toIso() : span.to, span.terminal}, false,
                false);
        }
        const TaxBreakdown tax = deps_.readings.taxFigures(span, false);
        const auto corrections = deps_.readings.correctionFigures(span);
        const CashDrawerSummary drawer = deps_.drawerSummary
                                             ? deps_.drawerSummary(start, nowTime, shift ? shift->id : QString())
                                             : CashDrawerSummary{};

        XReading r;
        r.id = deps_.uuid();
        r.xReadingNumber = deps_.readings.nextNumber(Kind::x, nowTime.date().year());
        r.businessDate = dateKey(start.date());
        r.generatedAt = span.to;
        r.generatedById = userId;
        r.generatedByName = userName;
        fillFigures(r, who, sales, tax, corrections, drawer);
        r.beginningInvoice = shiftSales ? shiftSales->beginningInvoice : sales.beginningInvoice;
        r.endingInvoice = shiftSales ? shiftSales->endingInvoice : sales.endingInvoice;
        r.bankTotal = sales.bank;
        r.otherTotal = sales.other;
        r.transactionCount = sales.count;
        r.itemCount = sales.itemCount;
        r.averageSale = sales.averageSale;
        r.largestSale = sales.largestSale;
        r.smallestSale = sales.smallestSale;
        if (shift) {
            r.openingCash = shift->openingCash;
            r.cashIn = shift->cashInTotal;
            r.cashOut = shift->cashOutTotal;
            r.expectedCash = shift->expectedCash;
            r.shiftStartedAt = shift->openedAt;
            r.shiftSales = roundMoney(shift->cashSalesTotal + shift->nonCashSalesTotal);
            r.shiftTransactions = shift->transactionCount;
            r.shiftId = shift->id;
            r.cashierId = shift->cashierUserId;
            r.cashierName = shift->cashierName;
        }

        deps_.readings.insert(r);
        if (deps_.afterWrite) deps_.afterWrite("insert");
        ReadingAudit a = generatedAudit(r, who, userId, userName);
        a.details =
            QString::number(sales.count) + QStringLiteral(" completed transactions; no sales or shift state changed.");
        a.reason = QStringLiteral("Current sales snapshot generated.");
        writeAudit(deps_, a);
        return r;
    });
    if (deps_.changed) deps_.changed();
    return stored;
}

}  // namespace qpos
