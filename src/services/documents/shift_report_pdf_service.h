#pragma once

#include <QByteArray>
#include <QDateTime>

#include "models/cashier_shift.h"
#include "utils/doc_layout/doc_layout.h"

namespace qpos {

// The shift closing report: one 80 mm roll page as tall as its content
// (10 pt margins), from the shift alone (no settings, no user, no database).
// Its cash lines add up: opening + cash sales + cash in - cash out is the
// expected cash, and short / over is the counted cash less it, a shortage
// printed with a minus sign. Missing names print "-", an unreadable time
// "-", a missing count zero pesos. Stateless; it never refuses a shift.
class ShiftReportPdfService {
public:
    // `now` is the end of an open shift's duration.
    static doc::Document document(const CashierShift& shift, const QDateTime& now = QDateTime::currentDateTime());
    static QByteArray buildShiftReportPdf(const CashierShift& shift,
                                          const QDateTime& now = QDateTime::currentDateTime());
};

}  // namespace qpos
