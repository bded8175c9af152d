#pragma once
// The electronics records of the benchmarks, numbered: a unit of one of 40
// phone models from one of 7 distributors (two in three in stock), a claim
// of customer i about it, a repair job of a laptop for the same customer and
// a used phone traded in.
#include "models/electronics_records.h"

namespace electronics_bench {

using namespace qpos;

inline ElectronicsSerialItem unit(int i) {
    ElectronicsSerialItem u;
    u.id = QStringLiteral("u%1").arg(i);
    u.productName = QStringLiteral("Phone Model %1").arg(i % 40);
    u.serialNumber = QStringLiteral("SN%1").arg(i, 8, 10, QLatin1Char('0'));
    u.imeiNumber = QStringLiteral("35%1").arg(i, 13, 10, QLatin1Char('0'));
    u.supplierName = QStringLiteral("Distributor %1").arg(i % 7);
    u.status = i % 3 ? QStringLiteral("in_stock") : QStringLiteral("sold");
    return u;
}

inline ElectronicsWarrantyClaim claim(int i) {
    ElectronicsWarrantyClaim c;
    c.id = QStringLiteral("c%1").arg(i);
    c.claimNumber = QStringLiteral("WC-2026%1").arg(i, 8, 10, QLatin1Char('0'));
    c.customerName = QStringLiteral("Customer %1").arg(i);
    c.productName = QStringLiteral("Phone Model %1").arg(i % 40);
    c.reportedIssue = QStringLiteral("Screen flickers after a week of use");
    return c;
}

inline ElectronicsRepairJob repairJob(int i) {
    ElectronicsRepairJob j;
    j.id = QStringLiteral("j%1").arg(i);
    j.jobNumber = QStringLiteral("RJ-2026%1").arg(i, 8, 10, QLatin1Char('0'));
    j.customerName = QStringLiteral("Customer %1").arg(i);
    j.deviceName = QStringLiteral("Laptop %1").arg(i % 30);
    j.reportedIssue = QStringLiteral("No power, battery swollen");
    j.diagnosis = QStringLiteral("Board needs a new charging circuit");
    j.status = i % 2 ? QStringLiteral("waiting_parts") : QStringLiteral("repairing");
    j.balance = 250 + i;
    return j;
}

inline ElectronicsTradeIn tradeIn(int i) {
    ElectronicsTradeIn t;
    t.id = QStringLiteral("t%1").arg(i);
    t.tradeNumber = QStringLiteral("TI-2026%1").arg(i, 8, 10, QLatin1Char('0'));
    t.customerName = QStringLiteral("Customer %1").arg(i);
    t.productName = QStringLiteral("Used Phone %1").arg(i % 25);
    t.appraisalValue = 5000;
    t.resalePrice = 6500;
    return t;
}

}  // namespace electronics_bench
