#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "utils/doc_layout/doc_layout.h"

namespace qpos {

// One row of the stock report (a product or a coffee ingredient) with its
// stock, alert level, status and the period's stock in and out.
struct StockReportRow {
    QString section;  // "Product" or "Coffee Ingredient"
    QString name;
    QString category;
    QString unit;
    double stock = 0;
    double lowStockLevel = 0;
    QString status;
    bool low = false;
    bool out = false;
    double stockIn = 0;
    double stockOut = 0;
};

// The stock report as an A4 document for the office printer: the heading
// lines of the receipt printout, one table per section (only sections with
// rows) and the low and out counts. Rows arrive as the screen shows them.
struct StockReportPrintout {
    QString storeName;  // blank: "Inventory Report"
    QString periodLabel;
    QDateTime printedAt;
    QList<StockReportRow> rows;
    int lowCount = 0;
    int outCount = 0;
};

class StockReportDocument {
public:
    static doc::Document build(const StockReportPrintout& printout);
    static QString jobName() { return QStringLiteral("Inventory Report"); }
};

}  // namespace qpos
