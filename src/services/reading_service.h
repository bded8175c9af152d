#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "models/cashier_shift.h"
#include "services/reading_support.h"

namespace qpos {

struct XReading;
struct ZReading;

// What the X- and Z-Reading services do alike, over the kind of reading
// (XReading or ZReading): the shifts a reading may be made of, the stored
// history, the record of an output, and the parts of a new reading that
// both kinds fill from the same figures. Each kind adds its own generate
// (XReadingService, ZReadingService). Keeps no state between calls.
template <typename Reading>
class ReadingService {
public:
    explicit ReadingService(ReadingServiceDependencies deps);

    // The shifts of this device whose sales no Z-Reading covers yet, open or
    // closed, newest opened first: the shifts a reading may be made of.
    QList<CashierShift> shiftsToRead();

    // Stored readings newest first; the bounds apply to the reading's time
    // (an X-Reading's generated_at, a Z-Reading's closed_at), the search to
    // the number, the user (generating user, cashier), terminal and branch.
    QList<Reading> getHistory(const std::optional<QDateTime>& from = std::nullopt, const QString& search = {},
                              const std::optional<QDateTime>& to = std::nullopt);

    // Records one reprint ("reprint") or export ("export_pdf", "export_csv")
    // of a stored reading: a reprint raises its reprint count and stamps who
    // and when (a Z-Reading's updated_at too; refused while reprinting is
    // switched off); both write the reading's audit row and an audit trail
    // entry.
    void recordOutput(const QString& action, const Reading& reading, const QString& userId, const QString& userName);

protected:
    // The kind's own tables, read or written by every call.
    void ensureSchema();
    // State error `disabled` while the kind's reading is switched off in the
    // compliance configuration (its mode "disabled" or its feature off).
    void requireEnabled(const char* disabled) const;
    // What a new reading of either kind takes alike: the taxpayer and this
    // terminal, the sales' count and totals, the corrections, the VAT
    // figures, the cash, card, GCash and Maya totals and the drawer counts.
    static void fillFigures(Reading& r, const reading_support::Identity& who,
                            const ReadingRepository::SalesFigures& sales, const TaxBreakdown& tax,
                            const ReadingRepository::CorrectionFigures& corrections, const CashDrawerSummary& drawer);
    // The "generated" audit of the new reading `r` by the user, at the
    // reading's own time with the reading as its after value; the caller
    // adds the details and the reason.
    static reading_support::ReadingAudit generatedAudit(const Reading& r, const reading_support::Identity& who,
                                                        const QString& userId, const QString& userName);

    ReadingServiceDependencies deps_;
};

extern template class ReadingService<XReading>;
extern template class ReadingService<ZReading>;

}  // namespace qpos
