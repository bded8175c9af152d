/*
 * Implements once, as a template, what X- and Z-Readings share, and instantiates it for both kinds
 * at the end. What differs between them is picked at compile time through ReadingKind. The queries
 * call ensureSchema before they go to the repository, while recording an output is handed to
 * reading_support. The helpers for a new reading work in memory only: fillFigures copies finished
 * figures into the reading, and generatedAudit later reads the number, branch and time back out of
 * it, so these must be set by then.
 */
#include "services/reading_service.h"

#include "models/x_reading.h"
#include "models/z_reading.h"
#include "utils/app_error.h"

namespace qpos {

using namespace reading_support;
using Kind = ReadingRepository::Kind;

namespace {

// Where the two kinds differ in name only.
template <typename Reading>
struct ReadingKind;

// The primary template is declared but not defined, so a reading type without its own
// specialization fails to compile instead of getting a default. The accessors return references
// into their argument and must not outlive it.
template <>
struct ReadingKind<XReading> {
    static constexpr Kind kind = Kind::x;
    // Prefix of the audit trail action: generatedAudit makes X_READING_GENERATED of it.
    // reading_support::recordOutput spells the same prefix itself, so the two must change
    // together.
    static constexpr const char* trailCode = "X_READING";
    static constexpr const char* feature = "x_reading";
    static const QString& number(const XReading& r) { return r.xReadingNumber; }
    static const QString& at(const XReading& r) { return r.generatedAt; }
    static const QString& mode(const ComplianceConfiguration& c) { return c.xReadingMode; }
    static QList<XReading> history(ReadingRepository& readings, const ReadingRepository::HistoryFilter& filter) {
        return readings.xHistory(filter);
    }
};

// The time of a Z-Reading is its closedAt, where an X-Reading uses generatedAt; generatedAudit
// dates its entry through at().
template <>
struct ReadingKind<ZReading> {
    static constexpr Kind kind = Kind::z;
    static constexpr const char* trailCode = "Z_READING";
    static constexpr const char* feature = "z_reading";
    static const QString& number(const ZReading& r) { return r.zReadingNumber; }
    static const QString& at(const ZReading& r) { return r.closedAt; }
    static const QString& mode(const ComplianceConfiguration& c) { return c.zReadingMode; }
    static QList<ZReading> history(ReadingRepository& readings, const ReadingRepository::HistoryFilter& filter) {
        return readings.zHistory(filter);
    }
};

}  // namespace

template <typename Reading>
ReadingService<Reading>::ReadingService(ReadingServiceDependencies deps) : deps_(std::move(deps)) {}

template <typename Reading>
void ReadingService<Reading>::ensureSchema() {
    deps_.readings.ensureSchema(ReadingKind<Reading>::kind);
}

template <typename Reading>
QList<CashierShift> ReadingService<Reading>::shiftsToRead() {
    // For X-Readings both schemas are ensured, x and then z; for Z-Readings this one call is
    // enough.
    ensureSchema();
    // The choice reads the Z-Readings' table whatever the kind.
    if (ReadingKind<Reading>::kind != Kind::z) deps_.readings.ensureSchema(Kind::z);
    // The qualification is needed: inside the class the plain name finds this member, which takes
    // no arguments and hides the free function.
    return reading_support::shiftsToRead(deps_);
}

template <typename Reading>
QList<Reading> ReadingService<Reading>::getHistory(const std::optional<QDateTime>& from, const QString& search,
                                                   const std::optional<QDateTime>& to) {
    ensureSchema();
    return ReadingKind<Reading>::history(deps_.readings, historyFilter(from, search, to));
}

// Flattens the reading into a plain target so that one non-template function serves both kinds.
// Branch and terminal come from the stored reading, not from the device that prints or exports it.
// The schema is ensured by the function called.
template <typename Reading>
void ReadingService<Reading>::recordOutput(const QString& action, const Reading& reading, const QString& userId,
                                           const QString& userName) {
    reading_support::recordOutput(deps_,
                                  {ReadingKind<Reading>::kind == Kind::z, reading.id,
                                   ReadingKind<Reading>::number(reading), reading.branchCode, reading.terminalId},
                                  action, userId, userName);
}

template <typename Reading>
void ReadingService<Reading>::requireEnabled(const char* disabled) const {
    // Without a configuration callback, the defaults of ComplianceConfiguration decide.
    const ComplianceConfiguration config = deps_.configuration ? deps_.configuration() : ComplianceConfiguration{};
    // Either switch alone refuses. The mode is compared case-sensitively, and any text other than
    // "disabled" passes this half of the test.
    if (ReadingKind<Reading>::mode(config) == QLatin1String("disabled") ||
        !config.featureEnabled(QString::fromLatin1(ReadingKind<Reading>::feature)))
        throw AppError::state(QString::fromLatin1(disabled));
}

// Does no arithmetic and leaves the id, number and time of the reading alone; those remain for the
// caller.
template <typename Reading>
void ReadingService<Reading>::fillFigures(Reading& r, const Identity& who, const ReadingRepository::SalesFigures& sales,
                                          const TaxBreakdown& tax,
                                          const ReadingRepository::CorrectionFigures& corrections,
                                          const CashDrawerSummary& drawer) {
    r.branchCode = who.branchCode;
    r.branchName = who.branchName;
    // The terminal id is the one of the active series, whereas the name is that of the device.
    r.terminalId = who.seriesTerminalId;
    r.terminalName = who.deviceName;
    r.businessName = who.businessName;
    r.tradeName = who.tradeName;
    r.tin = who.tin;
    r.address = who.address;
    r.invoiceCount = sales.count;
    r.voidCount = corrections.voidCount;
    r.refundCount = corrections.refundCount;
    r.invoiceReprintCount = corrections.invoiceReprintCount;
    r.voidTotal = corrections.voidTotal;
    r.refundTotal = corrections.refundTotal;
    r.grossSales = sales.grossSales;
    r.discountTotal = sales.discountTotal;
    r.netSales = sales.netSales;
    r.vatableSales = tax.vatableSales;
    r.vatAmount = tax.vatAmount;
    r.vatExemptSales = tax.vatExemptSales;
    r.zeroRatedSales = tax.zeroRatedSales;
    r.nonVatSales = tax.nonVatSales;
    r.cashTotal = sales.cash;
    r.cardTotal = sales.card;
    r.gcashTotal = sales.gcash;
    r.mayaTotal = sales.maya;
    r.drawerOpenCount = drawer.totalOpens;
    r.manualDrawerOpenCount = drawer.manualOpens;
    r.noSaleDrawerOpenCount = drawer.noSaleOpens;
}

template <typename Reading>
ReadingAudit ReadingService<Reading>::generatedAudit(const Reading& r, const Identity& who, const QString& userId,
                                                     const QString& userName) {
    ReadingAudit a;
    a.zReading = ReadingKind<Reading>::kind == Kind::z;
    a.readingId = r.id;
    a.number = ReadingKind<Reading>::number(r);
    a.branchCode = r.branchCode;
    a.terminalId = who.seriesTerminalId;
    a.deviceId = who.deviceId;
    a.action = QStringLiteral("generated");
    a.trailAction = QString::fromLatin1(ReadingKind<Reading>::trailCode) + QStringLiteral("_GENERATED");
    a.userId = userId;
    a.userName = userName;
    a.at = ReadingKind<Reading>::at(r);
    // A snapshot taken now: fields set on the reading after this call are missing from the audit.
    a.afterValue = r.toMap();
    return a;
}

// The header declares these two as extern templates and the member bodies exist only here, so
// another kind needs a ReadingKind specialization and its own line here to link.
template class ReadingService<XReading>;
template class ReadingService<ZReading>;

}  // namespace qpos
