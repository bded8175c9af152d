/*
 * Holds one closing reading as a plain value and ties its members to column names in a single
 * place, the visit template. The struct passes itself to its base as the template argument, which
 * lets the shared record code work on these members without virtual calls. The fromMap declared
 * here hides the base's, so the status default applies only when it is called on ZReading itself.
 * Totals are carried as given: nothing here computes them or checks one against another.
 */
#pragma once

#include <QString>

#include "models/reading_record.h"

namespace qpos {

// A stored Z-Reading: one row of z_readings, the closing reading of one
// cashier shift. It sums the completed sales it locked, carries the
// accumulated grand total on from the previous Z-Reading, and changes after
// generation only in its reprint fields (and the row's updated_at).
struct ZReading : ReadingRecord<ZReading> {
    // The text members are plain strings, not optionals, so a missing value can only show as an
    // empty one.
    QString id;
    QString zReadingNumber;
    QString businessDate;
    QString closedAt;
    QString cashierId;
    QString cashierName;
    QString branchId;
    QString branchCode;
    QString branchName;
    QString terminalId;
    QString terminalName;
    QString businessName;
    QString tradeName;
    QString tin;
    QString address;
    QString shiftId;
    QString beginningInvoice;
    QString endingInvoice;
    int invoiceCount = 0;
    int cancelledCount = 0;
    int voidCount = 0;
    int refundCount = 0;
    int invoiceReprintCount = 0;
    double grossSales = 0;
    double discountTotal = 0;
    double netSales = 0;
    double totalSales = 0;
    double voidTotal = 0;
    double refundTotal = 0;
    double vatableSales = 0;
    double vatAmount = 0;
    double vatExemptSales = 0;
    double zeroRatedSales = 0;
    double nonVatSales = 0;
    double cashTotal = 0;
    double cardTotal = 0;
    double gcashTotal = 0;
    double mayaTotal = 0;
    double bankTransferTotal = 0;
    double otherPaymentTotal = 0;
    double openingCash = 0;
    double cashSales = 0;
    double cashIn = 0;
    double cashOut = 0;
    double expectedCash = 0;
    double actualCash = 0;
    double shortOverAmount = 0;
    int noSaleDrawerOpenCount = 0;
    int drawerOpenCount = 0;
    int manualDrawerOpenCount = 0;
    double previousAccumulatedTotal = 0;
    double currentSalesTotal = 0;
    double currentAccumulatedTotal = 0;
    // The same value fromMap gives a blank status, so a newly built reading and a loaded one
    // agree.
    QString status = QStringLiteral("closed");
    int reprintCount = 0;
    QString lastReprintedBy;
    QString lastReprintedAt;

    // columns(), toMap, _decimal and _integer as ReadingRecord: 57 columns,
    // the table's without created_at and updated_at, the two further drawer
    // counts right after no_sale_drawer_open_count.
    // Read as ReadingRecord::fromMap; an empty status reads "closed".
    static ZReading fromMap(const QVariantMap& map);

    // Compares the amounts exactly: a total reached as 0.1 + 0.2 differs from one stored as 0.3.
    // The reprint fields count too, so a reading no longer equals its earlier copy once it is
    // reprinted.
    bool operator==(const ZReading&) const = default;

    // Self may be ZReading or const ZReading, so one list serves both filling a record and reading
    // from it. The visitor must accept QString, int and double members.
    template <typename Self, typename F>
    static void visit(Self& r, F&& f);
};

// A member added to the struct but not listed here would take part in operator== yet never reach a
// visitor.
template <typename Self, typename F>
void ZReading::visit(Self& r, F&& f) {
    f("id", r.id);
    f("z_reading_number", r.zReadingNumber);
    f("business_date", r.businessDate);
    f("closed_at", r.closedAt);
    f("cashier_id", r.cashierId);
    f("cashier_name", r.cashierName);
    f("branch_id", r.branchId);
    f("branch_code", r.branchCode);
    f("branch_name", r.branchName);
    f("terminal_id", r.terminalId);
    f("terminal_name", r.terminalName);
    f("business_name", r.businessName);
    f("trade_name", r.tradeName);
    f("tin", r.tin);
    f("address", r.address);
    f("shift_id", r.shiftId);
    f("beginning_invoice", r.beginningInvoice);
    f("ending_invoice", r.endingInvoice);
    f("invoice_count", r.invoiceCount);
    f("cancelled_count", r.cancelledCount);
    f("void_count", r.voidCount);
    f("refund_count", r.refundCount);
    f("invoice_reprint_count", r.invoiceReprintCount);
    f("gross_sales", r.grossSales);
    f("discount_total", r.discountTotal);
    f("net_sales", r.netSales);
    f("total_sales", r.totalSales);
    f("void_total", r.voidTotal);
    f("refund_total", r.refundTotal);
    f("vatable_sales", r.vatableSales);
    f("vat_amount", r.vatAmount);
    f("vat_exempt_sales", r.vatExemptSales);
    f("zero_rated_sales", r.zeroRatedSales);
    f("non_vat_sales", r.nonVatSales);
    f("cash_total", r.cashTotal);
    f("card_total", r.cardTotal);
    f("gcash_total", r.gcashTotal);
    f("maya_total", r.mayaTotal);
    // This column and the next are named differently from XReading's bank_total and other_total,
    // so the two kinds of row cannot share keys.
    f("bank_transfer_total", r.bankTransferTotal);
    f("other_payment_total", r.otherPaymentTotal);
    f("opening_cash", r.openingCash);
    f("cash_sales", r.cashSales);
    f("cash_in", r.cashIn);
    f("cash_out", r.cashOut);
    f("expected_cash", r.expectedCash);
    f("actual_cash", r.actualCash);
    f("short_over_amount", r.shortOverAmount);
    // The no-sale count leads the three drawer counts here, while XReading visits it last.
    f("no_sale_drawer_open_count", r.noSaleDrawerOpenCount);
    f("drawer_open_count", r.drawerOpenCount);
    f("manual_drawer_open_count", r.manualDrawerOpenCount);
    f("previous_accumulated_total", r.previousAccumulatedTotal);
    f("current_sales_total", r.currentSalesTotal);
    f("current_accumulated_total", r.currentAccumulatedTotal);
    f("status", r.status);
    f("reprint_count", r.reprintCount);
    f("last_reprinted_by", r.lastReprintedBy);
    f("last_reprinted_at", r.lastReprintedAt);
}

}  // namespace qpos
