#pragma once

#include <QString>

#include "models/reading_record.h"

namespace qpos {

// A stored X-Reading: one row of x_readings, a numbered snapshot of the
// terminal's sales from local midnight to the moment it was generated. It
// never changes after generation except for its three reprint fields.
struct XReading : ReadingRecord<XReading> {
    QString id;
    QString xReadingNumber;
    QString businessDate;
    QString generatedAt;
    QString generatedById;
    QString generatedByName;
    QString branchCode;
    QString branchName;
    QString terminalId;
    QString terminalName;
    QString businessName;
    QString tradeName;
    QString tin;
    QString address;
    QString beginningInvoice;
    QString endingInvoice;
    int invoiceCount = 0;
    int voidCount = 0;
    int refundCount = 0;
    int invoiceReprintCount = 0;
    double voidTotal = 0;
    double refundTotal = 0;
    double grossSales = 0;
    double discountTotal = 0;
    double netSales = 0;
    double vatableSales = 0;
    double vatAmount = 0;
    double vatExemptSales = 0;
    double zeroRatedSales = 0;
    double nonVatSales = 0;
    double cashTotal = 0;
    double cardTotal = 0;
    double gcashTotal = 0;
    double mayaTotal = 0;
    double bankTotal = 0;
    double otherTotal = 0;
    int transactionCount = 0;
    double itemCount = 0;
    double averageSale = 0;
    double largestSale = 0;
    double smallestSale = 0;
    double openingCash = 0;
    double cashIn = 0;
    double cashOut = 0;
    double expectedCash = 0;
    QString shiftStartedAt;
    double shiftSales = 0;
    int shiftTransactions = 0;
    int drawerOpenCount = 0;
    int manualDrawerOpenCount = 0;
    int noSaleDrawerOpenCount = 0;
    int reprintCount = 0;
    QString lastReprintedBy;
    QString lastReprintedAt;
    // The shift the reading was made of (its figures, cashier and invoice
    // range); empty when it was made without one.
    QString shiftId;
    QString cashierId;
    QString cashierName;

    // columns(), fromMap, toMap, _decimal and _integer as ReadingRecord: 57
    // columns (the drawer counts stand right after shift_transactions; the
    // shift and its cashier come last).

    // The cashier the reading names: the shift's, else the generating user
    // (readings stored before the shift was kept).
    const QString& shownCashier() const { return cashierName.isEmpty() ? generatedByName : cashierName; }

    bool operator==(const XReading&) const = default;

    // Calls f(column, field) for every column in the order of columns().
    template <typename Self, typename F>
    static void visit(Self& r, F&& f);
};

template <typename Self, typename F>
void XReading::visit(Self& r, F&& f) {
    f("id", r.id);
    f("x_reading_number", r.xReadingNumber);
    f("business_date", r.businessDate);
    f("generated_at", r.generatedAt);
    f("generated_by_id", r.generatedById);
    f("generated_by_name", r.generatedByName);
    f("branch_code", r.branchCode);
    f("branch_name", r.branchName);
    f("terminal_id", r.terminalId);
    f("terminal_name", r.terminalName);
    f("business_name", r.businessName);
    f("trade_name", r.tradeName);
    f("tin", r.tin);
    f("address", r.address);
    f("beginning_invoice", r.beginningInvoice);
    f("ending_invoice", r.endingInvoice);
    f("invoice_count", r.invoiceCount);
    f("void_count", r.voidCount);
    f("refund_count", r.refundCount);
    f("invoice_reprint_count", r.invoiceReprintCount);
    f("void_total", r.voidTotal);
    f("refund_total", r.refundTotal);
    f("gross_sales", r.grossSales);
    f("discount_total", r.discountTotal);
    f("net_sales", r.netSales);
    f("vatable_sales", r.vatableSales);
    f("vat_amount", r.vatAmount);
    f("vat_exempt_sales", r.vatExemptSales);
    f("zero_rated_sales", r.zeroRatedSales);
    f("non_vat_sales", r.nonVatSales);
    f("cash_total", r.cashTotal);
    f("card_total", r.cardTotal);
    f("gcash_total", r.gcashTotal);
    f("maya_total", r.mayaTotal);
    f("bank_total", r.bankTotal);
    f("other_total", r.otherTotal);
    f("transaction_count", r.transactionCount);
    f("item_count", r.itemCount);
    f("average_sale", r.averageSale);
    f("largest_sale", r.largestSale);
    f("smallest_sale", r.smallestSale);
    f("opening_cash", r.openingCash);
    f("cash_in", r.cashIn);
    f("cash_out", r.cashOut);
    f("expected_cash", r.expectedCash);
    f("shift_started_at", r.shiftStartedAt);
    f("shift_sales", r.shiftSales);
    f("shift_transactions", r.shiftTransactions);
    f("drawer_open_count", r.drawerOpenCount);
    f("manual_drawer_open_count", r.manualDrawerOpenCount);
    f("no_sale_drawer_open_count", r.noSaleDrawerOpenCount);
    f("reprint_count", r.reprintCount);
    f("last_reprinted_by", r.lastReprintedBy);
    f("last_reprinted_at", r.lastReprintedAt);
    f("shift_id", r.shiftId);
    f("cashier_id", r.cashierId);
    f("cashier_name", r.cashierName);
}

}  // namespace qpos
