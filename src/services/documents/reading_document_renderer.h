#pragma once

#include <QByteArray>
#include <QString>

#include "models/x_reading.h"
#include "models/z_reading.h"
#include "services/documents/invoice_template_manager.h"
#include "utils/doc_layout/doc_layout.h"

namespace qpos {

// The printed X-Reading: on A4 (32 pt margins) or on 80 mm or 57 mm roll
// pages 500 mm high (8 pt margins); a long reading continues on further
// pages of the same size. A reprint is marked "REPRINT COPY" above the title
// and states the reprint count it makes. The CSV holds 31 label/value rows.
// Stateless; odd stored values are shown raw, never refused.
class XReadingRenderer {
public:
    static doc::Document document(const XReading& reading, InvoicePaperSize paper, bool reprint = false);
    static QByteArray render(const XReading& reading, InvoicePaperSize paper, bool reprint = false);
    static QByteArray csv(const XReading& reading);
};

// The printed Z-Reading, as the X-Reading on roll pages 650 mm high. The CSV
// holds 35 label/value rows.
class ZReadingRenderer {
public:
    static doc::Document document(const ZReading& reading, InvoicePaperSize paper, bool reprint = false);
    static QByteArray render(const ZReading& reading, InvoicePaperSize paper, bool reprint = false);
    static QByteArray csv(const ZReading& reading);
};

// The value forms and the CSV cell rule shared by both readings.
namespace reading_document {
// The two texts that are not empty joined with " - ".
QString join(const QString& a, const QString& b);
// The stored ISO-8601 text in local time by AppFormatters::dateTime / date;
// HH:MM for time; the raw text when it does not parse.
QString dateTime(const QString& stored);
QString date(const QString& stored);
QString time(const QString& stored);
// A cell: the text (formula-guarded) or the number, in double quotes with
// inner quotes doubled.
QString csvText(const QString& value);
QString csvInteger(qint64 value);
QString csvReal(double value);
}  // namespace reading_document

}  // namespace qpos
