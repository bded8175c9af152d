#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "models/cashier_shift.h"
#include "models/x_reading.h"
#include "models/z_reading.h"
#include "services/documents/invoice_template_manager.h"
#include "utils/doc_layout/doc_layout.h"

namespace qpos {

enum class ReadingKind { x, z };

// The texts in which the X- and Z-Reading screens differ.
struct ReadingTexts {
    QString appBarTitle, refusalTitle, refusal;
    QString headingTitle, headingText;
    QString generateLabel, busyLabel;
    QString successSuffix, generateFailure;
    QString loginToGenerate, loginToReprint;
    QString emptyTitle, emptyMessage;
    QString detailSubtitle;
    QString documentType;
    QString exportTitle, exported, exportFailure;
};
const ReadingTexts& readingTexts(ReadingKind kind);

// One stored reading as the screens show it.
struct ReadingEntry {
    QString id, number, subtitle;
    QList<QPair<QString, QString>> details;  // label, value ("" shows "-")
    QString branch, terminalId;
    std::variant<XReading, ZReading> reading;
};
ReadingEntry readingEntry(const XReading& reading);
ReadingEntry readingEntry(const ZReading& reading);

// The user a reading screen works for.
struct ReadingUser {
    QString id, name, role;
};

namespace reading_rules {

inline constexpr const char* kPrintFailed = "Unable to print. Please check printer connection.";
inline constexpr const char* kLoadFailed = "Unable to load readings.";

// Only owners and administrators use the screens: the role lower-cased and
// compared as it is (surrounding blanks are not forgiven).
bool admits(const QString& role);

// What the actual-cash field keeps after an edit: the leading digits, at
// most one decimal point and at most two decimals ("1,250.505" pasted
// keeps "1"; typed key by key it keeps "1250.50").
QString filterAmountInput(const QString& text);
// The counted cash of the field; none for an empty text or a lone "." (a
// Z-Reading cannot be undone, so a blank is never read as zero).
std::optional<double> parseActualCash(const QString& text);

// The history bounds of a picked range: the first day from midnight, the
// last through 23:59:59.999.
struct HistoryBounds {
    std::optional<QDateTime> from, to;
};
HistoryBounds historyBounds(const std::optional<QDate>& start, const std::optional<QDate>& end);
// "Date Range", or both dates joined with " - ".
QString dateRangeLabel(const std::optional<QDate>& start, const std::optional<QDate>& end);

// The message of a failed generate: a refusal of the service with its own
// text, anything else with the screen's fixed text.
QString generateFailureText(ReadingKind kind, const std::exception& error);

// The shift a reading is made of by default: the user's own open shift,
// else the newest (the list is newest first); none without shifts.
std::optional<CashierShift> defaultShiftToClose(const QList<CashierShift>& shifts, const QString& userId);
// "Cashier • Device • Opened ..." for choosing among shifts; a closed one
// adds " • Closed ...".
QString shiftChoiceLabel(const CashierShift& shift);
// The line under the Z-Reading's shift choice: a closed shift keeps the cash
// counted at its closing, an open one is counted now and closed.
QString zShiftNote(const CashierShift& shift);

}  // namespace reading_rules

// Where a reading screen reads and writes: the reading service of its kind
// and the renderer. The application's implementation is readingSource().
class ReadingSource {
public:
    virtual ~ReadingSource() = default;
    virtual ReadingKind kind() const = 0;
    virtual QList<ReadingEntry> history(const std::optional<QDateTime>& from, const QString& search,
                                        const std::optional<QDateTime>& to) = 0;
    // The shifts of this device a reading may be made of, newest first.
    virtual QList<CashierShift> shiftChoices() = 0;
    // Throws the service's refusals as state errors.
    virtual ReadingEntry generate(const ReadingUser& user, double actualCash, const QString& shiftId) = 0;
    // The same generation as a job for a worker thread (with its own
    // connection), the inputs taken now; none: generate runs on this thread.
    // generated() is called on this thread once a job's reading is stored.
    virtual std::function<ReadingEntry()> generateJob(const ReadingUser&, double, const QString&) { return {}; }
    virtual void generated() {}
    virtual doc::Document document(const ReadingEntry& entry, InvoicePaperSize paper, bool reprint) = 0;
    virtual QByteArray csv(const ReadingEntry& entry) = 0;
    virtual void recordOutput(const QString& action, const ReadingEntry& entry, const ReadingUser& user) = 0;
};

class XReadingService;
class ZReadingService;
// The source over the application's X- or Z-Reading service.
std::unique_ptr<ReadingSource> readingSource(XReadingService& service);
std::unique_ptr<ReadingSource> readingSource(ZReadingService& service);
// The Z source whose generation runs as a job: `job` makes it from the
// inputs (AppServices::zReadingJob), `stored` is told on this thread after.
using ZReadingJobs =
    std::function<std::function<ZReading()>(const ReadingUser& user, double actualCash, const QString& shiftId)>;
std::unique_ptr<ReadingSource> readingSource(ZReadingService& service, ZReadingJobs job, std::function<void()> stored);

}  // namespace qpos
