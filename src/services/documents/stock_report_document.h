#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "utils/doc_layout/doc_layout.h"

namespace qpos {

// The stock report as an A4 document for the office printer: the heading
// lines of the receipt printout, one table per section (only sections with
// rows) and the low and out counts. Rows arrive as the screen shows them.
struct StockReportPrintout {
    struct Line {
        QString section;  // "Product" or "Coffee Ingredient"
        QString name;
        QString category;
        QString unit;
        double stock = 0;
        double stockIn = 0;
        double stockOut = 0;
        double lowStockLevel = 0;
        QString status;
        bool flagged = false;  // low or out of stock
    };
    QString storeName;  // blank: "Inventory Report"
    QString periodLabel;
    QDateTime printedAt;
    QList<Line> lines;
    int lowCount = 0;
    int outCount = 0;
};

class StockReportDocument {
public:
    static doc::Document build(const StockReportPrintout& printout);
    static QString jobName() { return QStringLiteral("Inventory Report"); }
};

}  // namespace qpos
