#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "models/cashier_shift.h"
#include "models/tax_breakdown.h"
#include "models/x_reading.h"
#include "models/z_reading.h"

namespace qpos {

class AppDatabase;
class ReprintCounter;

// The SQL of the X- and Z-Readings: their tables, yearly sequences and own
// audit tables, the figures they read from the sales and corrections, and the
// sale locks of a Z-Reading. Holds no state; every figure is read on the
// caller's connection, so a caller inside AppDatabase::transaction reads
// exactly what it then writes.
//
// A span is two ISO-8601 local-time texts, both bounds included, compared
// with the sales' created_at as text, and the terminal whose sales it holds.
// The selected sales of a span are the transactions rows created in it that
// count in the figures (completed, or partly refunded at what remains of
// them: models/sales_figures.h) and belong to the terminal; with
// `unlockedOnly` only those that no Z-Reading has locked yet.
//
// A sale belongs to the terminal by its own terminal id when it has one,
// else by its device id; a sale stored with neither belongs to every
// terminal reading this database (it was made here before either was kept).
class ReadingRepository {
public:
    enum class Kind { x, z };

    // A terminal as sales name it.
    struct Terminal {
        QString terminalId;  // this terminal's registered id ("" when not registered)
        QString deviceId;    // this device's id
    };

    struct Span {
        QString from;
        QString to;
        // none: the sales of every terminal (no reading passes none; the
        // day's tax report of TransactionRepository does)
        std::optional<Terminal> terminal{};
    };

    // The sale figures of the selected sales, plus cancelled sales of the span.
    struct SalesFigures {
        QString beginningInvoice;  // "" without sales
        QString endingInvoice;
        int count = 0;
        double grossSales = 0, discountTotal = 0, netSales = 0;
        double averageSale = 0, largestSale = 0, smallestSale = 0;
        double itemCount = 0;
        // Grand totals grouped by the sale's payment method.
        double cash = 0, card = 0, gcash = 0, maya = 0, bank = 0, other = 0;
        int cancelledCount = 0;  // every cancelled sale of the span, locked or not
    };

    // Voids and refunds of the terminal's sales by their own times, invoice
    // reprints by the reprint records.
    struct CorrectionFigures {
        int voidCount = 0, refundCount = 0, invoiceReprintCount = 0;
        double voidTotal = 0, refundTotal = 0;
    };

    struct SeriesIdentity {
        QString branchId;
        QString terminalId;
    };

    // reprints: where invoice reprints are counted; none: they count 0.
    explicit ReadingRepository(AppDatabase& db, ReprintCounter* reprints = nullptr);

    // The reading's tables (and the correction tables they read).
    void ensureSchema(Kind kind);

    // The active invoice series this terminal reports under: the series of
    // this device or of terminal "001" first, then the latest updated.
    std::optional<SeriesIdentity> activeSeries(const QString& deviceId);

    // Without `withItemCount` the item count is not read (it stays 0). With
    // `tax`, it is given taxFigures of the same span and selection, read in
    // the same pass over the span's sales.
    SalesFigures salesFigures(const Span& span, bool unlockedOnly, bool withItemCount = true,
                              TaxBreakdown* tax = nullptr);
    // The summed tax breakdown rows of the selected sales: the thirteen
    // amounts, each sum as the database adds it (not rounded). The one query
    // of a span's tax totals: the readings and
    // TransactionRepository::getTaxBreakdownReport both read through it.
    TaxBreakdown taxTotals(const Span& span, bool unlockedOnly);
    // The five VAT amounts of taxTotals, each rounded to centavos once.
    TaxBreakdown taxFigures(const Span& span, bool unlockedOnly);
    CorrectionFigures correctionFigures(const Span& span);
    // The largest accumulated total of every stored Z-Reading; 0 without one.
    double previousAccumulatedTotal();

    // Raises the year's sequence row (created at 0 when missing) and answers
    // "XR-"/"ZR-", the year, "-" and the number padded to six digits. Call it
    // inside the transaction that stores the reading: a rollback gives the
    // number back.
    QString nextNumber(Kind kind, int year);

    // The closed shifts of the device that no Z-Reading covers yet: none of
    // their own, and unlocked selected sales of the terminal between their
    // opening and closing. Newest opened first, as stored.
    QList<CashierShift> closedShiftsToRead(const QString& deviceId, const Terminal& terminal);
    // Whether a Z-Reading of the shift is stored.
    bool hasZReadingOfShift(const QString& shiftId);
    // The counted cash of the shift's newest closing report; none without one.
    std::optional<double> closingReportCash(const QString& shiftId);

    // Plain inserts: a clash on the id or the number fails.
    void insert(const XReading& reading);
    void insert(const ZReading& reading, const QString& createdAt);
    // Locks the unlocked selected sales of the span to the reading; answers
    // how many rows it locked.
    int lockSales(const Span& span, const QString& zReadingId, const QString& closedAt);

    struct AuditRow {
        QString id, readingId, readingNumber, action, userId, userName, details, createdAt;
    };
    void addAudit(Kind kind, const AuditRow& row);
    // The reading's audit rows, oldest first.
    QList<QVariantMap> auditRows(Kind kind, const QString& readingId);

    // Raises reprint_count by one and stamps the reprint; false when no
    // reading has the id. A Z-Reading's updated_at is set to `updatedAt`.
    bool markReprinted(Kind kind, const QString& id, const QString& userName, const QString& at,
                       const QString& updatedAt = {});

    std::optional<XReading> findX(const QString& id);
    std::optional<ZReading> findZ(const QString& id);

    // Newest first: the search text (trimmed, ignored when empty) in the
    // number, user, terminal or branch columns; the time column between the
    // optional bounds.
    struct HistoryFilter {
        std::optional<QString> from;
        QString search;
        std::optional<QString> to;
    };
    QList<XReading> xHistory(const HistoryFilter& filter);
    QList<ZReading> zHistory(const HistoryFilter& filter);

    // What the compliance command center shows of the readings, every value
    // as stored. Reads only.
    // The newest reading (an X by generated_at, a Z by closed_at), every
    // column; empty without one.
    QVariantMap latestRow(Kind kind);
    // The newest `limit` readings as summary rows: number, terminal_id,
    // terminal_name, cashier, gross_sales, net_sales, date, and for a Z
    // reading its status.
    QList<QVariantMap> recentSummaries(Kind kind, int limit);

private:
    QList<QVariantMap> history(Kind kind, const HistoryFilter& filter);

    AppDatabase& db_;
    ReprintCounter* reprints_;
};

}  // namespace qpos
