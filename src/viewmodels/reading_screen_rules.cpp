/*
 * Turns stored X- and Z-Readings into one common entry form and holds the texts, input rules and
 * shift rules the reading screens work by. A source wraps the service of one kind: records it
 * returns pass through readingEntry, which formats them for display and keeps the full record in a
 * variant. Rendering, CSV export and output logging later take that record out again, so an entry
 * must go back to a source of its own kind. Z-Readings can also be generated as a detached job,
 * while X-Readings are generated on the calling thread.
 */
#include "viewmodels/reading_screen_rules.h"

#include <memory>

#include "services/documents/reading_document_renderer.h"
#include "services/x_reading_service.h"
#include "services/z_reading_service.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/money.h"
#include "utils/typed_number.h"
#include "viewmodels/shift_screen_rules.h"

namespace qpos {

namespace {

QString money(double v) { return AppFormatters::currency(v); }
QString whole(int v) { return QString::number(v); }

}  // namespace

// Both tables are function-local statics, built on first use, so the returned reference stays
// valid while the program runs. The values are matched to the ReadingTexts fields by position
// alone. Since each field is a QString, two swapped lines still compile and simply show the wrong
// text.
const ReadingTexts& readingTexts(ReadingKind kind) {
    static const ReadingTexts x{
        QStringLiteral("X-Reading"),
        QStringLiteral("X-Reading"),
        QStringLiteral("Only an Admin or Owner can generate X-Readings."),
        QStringLiteral("Current Sales Snapshot"),
        QStringLiteral("Generates a report without closing the shift, resetting sales, or changing invoice numbers."),
        QStringLiteral("Generate X-Reading"),
        QStringLiteral("Generating..."),
        QStringLiteral(" generated. Sales and shift remain open."),
        QStringLiteral("Unable to generate X-Reading. Please try again."),
        QStringLiteral("Please log in before generating an X-Reading."),
        QStringLiteral("Login is required to reprint X-Reading."),
        QStringLiteral("No X-Readings yet"),
        QStringLiteral("Generate a non-closing snapshot of current sales."),
        QStringLiteral("X-Reading snapshot"),
        QStringLiteral("x_reading"),
        QStringLiteral("Export X-Reading"),
        QStringLiteral("X-Reading exported."),
        QStringLiteral("Unable to export X-Reading."),
    };
    static const ReadingTexts z{
        QStringLiteral("Z-Reading / End of Day"),
        QStringLiteral("Z-Reading"),
        QStringLiteral("Only an Admin or Owner can generate Z-Readings."),
        QStringLiteral("End of Day Closing"),
        QStringLiteral("Generates a permanent Z-Reading, closes the active shift, and locks paid transactions in the "
                       "period."),
        QStringLiteral("Generate Z-Reading"),
        QStringLiteral("Closing..."),
        QStringLiteral(" generated. Closed sales are now locked."),
        QStringLiteral("Unable to generate Z-Reading. Please try again."),
        QStringLiteral("Please log in before generating a Z-Reading."),
        QStringLiteral("Login is required to reprint Z-Reading."),
        QStringLiteral("No Z-Readings yet"),
        QStringLiteral("Generate end-of-day closing after paid sales are ready to lock."),
        QStringLiteral("End-of-day closing report"),
        QStringLiteral("z_reading"),
        QStringLiteral("Export Z-Reading"),
        QStringLiteral("Z-Reading exported."),
        QStringLiteral("Unable to export Z-Reading."),
    };
    // Anything other than x gets the Z texts, so a new kind would need its own branch here.
    return kind == ReadingKind::x ? x : z;
}

ReadingEntry readingEntry(const XReading& r) {
    ReadingEntry e;
    e.id = r.id;
    e.number = r.xReadingNumber;
    e.subtitle = shift_rules::shiftDateTime(r.generatedAt, r.generatedAt) + QStringLiteral(" • ") + r.shownCashier() +
                 QLatin1Char('\n') + whole(r.transactionCount) + QStringLiteral(" transactions • ") + money(r.netSales);
    // The sum includes cash, and the Non-Cash row takes it off again. With cash 500, card 200 and
    // GCash 300 the sum is 1000 and Non-Cash shows 500.
    const double payments = r.cashTotal + r.cardTotal + r.gcashTotal + r.mayaTotal + r.bankTotal + r.otherTotal;
    e.details = {{QStringLiteral("Business Date"), r.businessDate},
                 {QStringLiteral("Cashier"), r.shownCashier()},
                 {QStringLiteral("Terminal"), r.terminalName},
                 {QStringLiteral("Beginning Invoice"), r.beginningInvoice},
                 {QStringLiteral("Ending Invoice"), r.endingInvoice},
                 {QStringLiteral("Transactions"), whole(r.transactionCount)},
                 {QStringLiteral("Gross Sales"), money(r.grossSales)},
                 {QStringLiteral("Discounts"), money(r.discountTotal)},
                 {QStringLiteral("Net Sales"), money(r.netSales)},
                 {QStringLiteral("VAT Amount"), money(r.vatAmount)},
                 {QStringLiteral("Cash"), money(r.cashTotal)},
                 {QStringLiteral("Non-Cash"), money(payments - r.cashTotal)},
                 {QStringLiteral("Opening Cash"), money(r.openingCash)},
                 {QStringLiteral("Expected Cash"), money(r.expectedCash)},
                 {QStringLiteral("Reprint Count"), whole(r.reprintCount)}};
    e.branch = r.branchCode;
    e.terminalId = r.terminalId;
    // The whole record travels with the entry, so a later reprint or export works from the same
    // figures without asking the service again.
    e.reading = r;
    return e;
}

ReadingEntry readingEntry(const ZReading& r) {
    ReadingEntry e;
    e.id = r.id;
    e.number = r.zReadingNumber;
    e.subtitle = shift_rules::shiftDateTime(r.closedAt, r.closedAt) + QStringLiteral(" - ") + r.cashierName +
                 QLatin1Char('\n') + whole(r.invoiceCount) + QStringLiteral(" invoices - ") + money(r.netSales) +
                 QStringLiteral(" - ") + r.status;
    // Here the sum is shown whole as Payment Total, cash included, unlike the X entry, which shows
    // only the part beyond cash. Cash 500 and card 200 give 700.
    const double payments =
        r.cashTotal + r.cardTotal + r.gcashTotal + r.mayaTotal + r.bankTransferTotal + r.otherPaymentTotal;
    e.details = {{QStringLiteral("Business Date"), r.businessDate},
                 {QStringLiteral("Closed At"), shift_rules::shiftDateTime(r.closedAt, r.closedAt)},
                 {QStringLiteral("Cashier"), r.cashierName},
                 {QStringLiteral("Terminal"), r.terminalName},
                 {QStringLiteral("Beginning Invoice"), r.beginningInvoice},
                 {QStringLiteral("Ending Invoice"), r.endingInvoice},
                 {QStringLiteral("Invoice Count"), whole(r.invoiceCount)},
                 {QStringLiteral("Gross Sales"), money(r.grossSales)},
                 {QStringLiteral("Discounts"), money(r.discountTotal)},
                 {QStringLiteral("Net Sales"), money(r.netSales)},
                 {QStringLiteral("VAT Amount"), money(r.vatAmount)},
                 {QStringLiteral("Cash Total"), money(r.cashTotal)},
                 {QStringLiteral("Payment Total"), money(payments)},
                 {QStringLiteral("Expected Cash"), money(r.expectedCash)},
                 {QStringLiteral("Actual Cash"), money(r.actualCash)},
                 {QStringLiteral("Short / Over"), money(r.shortOverAmount)},
                 {QStringLiteral("Current Accumulated"), money(r.currentAccumulatedTotal)},
                 {QStringLiteral("Reprint Count"), whole(r.reprintCount)}};
    // A Z entry carries the branch id where an X entry carries the branch code, so the field
    // cannot be compared across kinds.
    e.branch = r.branchId;
    e.terminalId = r.terminalId;
    e.reading = r;
    return e;
}

namespace reading_rules {

// An empty role matches neither name and is refused.
bool admits(const QString& role) {
    const QString lowered = role.toLower();
    return lowered == QLatin1String("admin") || lowered == QLatin1String("owner");
}

// Scans from the left and stops at the first character that does not fit, instead of skipping it,
// so the result is always a prefix of the input: "12a5" keeps "12", not "125". parseActualCash
// relies on this, as an unchanged result proves that the whole text was well formed.
QString filterAmountInput(const QString& text) {
    QString kept;
    bool point = false;
    int decimals = 0;
    for (const QChar c : text) {
        // QChar::isDigit also accepts the digits of other scripts; the limit of 128 leaves only 0
        // to 9.
        if (c.isDigit() && c.unicode() < 128) {
            // A third decimal ends the scan: for "1.234" two decimals are already counted when the
            // 4 arrives, which leaves "1.23". Digits before the point are not limited here.
            if (point && decimals == 2) break;
            if (point) ++decimals;
            kept += c;
        } else if (c == QLatin1Char('.') && !point) {
            // The point is kept even with no digit before or after it, so ".5" and "5." survive
            // while being typed. A second point falls through to the break below.
            point = true;
            kept += c;
        } else {
            break;
        }
    }
    return kept;
}

// Accepts the text only as a whole and never reads part of it. Outer blanks are forgiven, so "
// 1250.50 " is read as 1250.50.
std::optional<double> parseActualCash(const QString& text) {
    const QString trimmed = text.trimmed();
    // "1,250" filters to "1" and "-5" to an empty text; both differ from what was typed and are
    // refused. Without this comparison a pasted amount could be cut short and still be counted.
    if (trimmed.isEmpty() || filterAmountInput(trimmed) != trimmed) return std::nullopt;
    // A lone "." passes the filter unchanged, so turning it down is left to this conversion.
    const std::optional<double> value = readTypedNumber(trimmed);
    // Twenty typed digits are no amount of cash: refused, never counted.
    if (!value || !isMoneyAmount(*value)) return std::nullopt;
    return value;
}

// The two sides are independent: a missing date leaves its bound unset, which keeps the history
// open on that side.
HistoryBounds historyBounds(const std::optional<QDate>& start, const std::optional<QDate>& end) {
    HistoryBounds b;
    // The start takes the opening of its day and the end takes the close of its own, so picking
    // the same date twice covers that full day.
    if (start) b.from = shift_rules::dayWindow(*start).from;
    if (end) b.to = shift_rules::dayWindow(*end).to;
    return b;
}

// Needs both dates; with only one picked the label stays generic.
QString dateRangeLabel(const std::optional<QDate>& start, const std::optional<QDate>& end) {
    if (!start || !end) return QStringLiteral("Date Range");
    return AppFormatters::date(*start) + QStringLiteral(" - ") + AppFormatters::date(*end);
}

// The pointer form of dynamic_cast yields null for foreign exceptions instead of throwing. An
// AppError of any kind other than State also falls through to the fixed text, so its own message
// does not reach the user.
QString generateFailureText(ReadingKind kind, const std::exception& error) {
    if (const auto* app = dynamic_cast<const AppError*>(&error); app && app->kind() == AppError::Kind::State)
        return app->message();
    return readingTexts(kind).generateFailure;
}

// With a newest-first list of an open shift of u2, a closed one of u1 and an open one of u1, user
// u1 gets the third. User u3 has none open and gets the first, so the result may be another
// cashier's shift or a closed one.
std::optional<CashierShift> defaultShiftToClose(const QList<CashierShift>& shifts, const QString& userId) {
    for (const CashierShift& s : shifts)
        if (s.isOpen() && s.cashierUserId == userId) return s;
    // first() must not be called on an empty list, so this check has to come before it.
    if (shifts.isEmpty()) return std::nullopt;
    return shifts.first();
}

// Blank names are replaced so that no separator stands beside an empty part. The closing time is
// optional in the model, hence the value_or for a closed shift that has none stored.
QString shiftChoiceLabel(const CashierShift& shift) {
    return (shift.cashierName.isEmpty() ? QStringLiteral("Cashier") : shift.cashierName) + QStringLiteral(" • ") +
           (shift.deviceName.isEmpty() ? QStringLiteral("-") : shift.deviceName) + QStringLiteral(" • Opened ") +
           shift_rules::shiftDateTime(shift.openedAt, QStringLiteral("-")) +
           (shift.isOpen() ? QString()
                           : QStringLiteral(" • Closed ") +
                                 shift_rules::shiftDateTime(shift.closedAt.value_or(QString()), QStringLiteral("-")));
}

// A closed shift without a stored count is shown as zero here.
QString zShiftNote(const CashierShift& shift) {
    if (shift.isOpen()) return QStringLiteral("This closes the shift and locks its paid sales.");
    return QStringLiteral("Counted at closing: ") + money(shift.closingCash.value_or(0)) +
           QStringLiteral(". The shift stays closed; its paid sales are locked.");
}

}  // namespace reading_rules

namespace {

// Serves X-Readings through a service it refers to but does not own, so the service must outlive
// it. It leaves generateJob and generated as the base has them: no job is offered, and callers use
// generate directly.
class XSource : public ReadingSource {
public:
    explicit XSource(XReadingService& service) : service_(service) {}
    ReadingKind kind() const override { return ReadingKind::x; }
    QList<ReadingEntry> history(const std::optional<QDateTime>& from, const QString& search,
                                const std::optional<QDateTime>& to) override {
        QList<ReadingEntry> out;
        for (const XReading& r : service_.getHistory(from, search, to)) out << readingEntry(r);
        return out;
    }
    QList<CashierShift> shiftChoices() override { return service_.shiftsToRead(); }
    // The counted cash is ignored, since the X service takes no such amount.
    ReadingEntry generate(const ReadingUser& user, double, const QString& shiftId) override {
        return readingEntry(service_.generate(user.id, user.name, shiftId));
    }
    doc::Document document(const ReadingEntry& e, InvoicePaperSize paper, bool reprint) override {
        // std::get throws std::bad_variant_access when the entry holds a Z-Reading; csv and
        // recordOutput behave the same way.
        return XReadingRenderer::document(std::get<XReading>(e.reading), paper, reprint);
    }
    QByteArray csv(const ReadingEntry& e) override { return XReadingRenderer::csv(std::get<XReading>(e.reading)); }
    void recordOutput(const QString& action, const ReadingEntry& e, const ReadingUser& user) override {
        service_.recordOutput(action, std::get<XReading>(e.reading), user.id, user.name);
    }

private:
    XReadingService& service_;
};

// Serves Z-Readings, optionally through jobs. Both callbacks may be empty: without jobs_
// generation stays on the calling thread, and without stored_ nobody is told afterwards.
class ZSource : public ReadingSource {
public:
    explicit ZSource(ZReadingService& service, ZReadingJobs jobs = {}, std::function<void()> stored = {})
        : service_(service), jobs_(std::move(jobs)), stored_(std::move(stored)) {}
    std::function<ReadingEntry()> generateJob(const ReadingUser& user, double actualCash,
                                              const QString& shiftId) override {
        // An empty function is the agreed sign that the caller should use generate instead.
        if (!jobs_) return {};
        // jobs_ runs right here, in the capture, so the inputs are taken on the calling thread.
        // The returned function holds only the finished job, not this source or its service, which
        // lets it run on a worker. Conversion into an entry happens there too, and whatever the
        // job throws reaches the code that runs it.
        return [job = jobs_(user, actualCash, shiftId)] { return readingEntry(job()); };
    }
    void generated() override {
        if (stored_) stored_();
    }
    ReadingKind kind() const override { return ReadingKind::z; }
    QList<ReadingEntry> history(const std::optional<QDateTime>& from, const QString& search,
                                const std::optional<QDateTime>& to) override {
        QList<ReadingEntry> out;
        for (const ZReading& r : service_.getHistory(from, search, to)) out << readingEntry(r);
        return out;
    }
    QList<CashierShift> shiftChoices() override { return service_.shiftsToRead(); }
    ReadingEntry generate(const ReadingUser& user, double actualCash, const QString& shiftId) override {
        // The service takes the cash after the shift id, the reverse of this method's own order.
        return readingEntry(service_.generate(user.id, user.name, shiftId, actualCash));
    }
    doc::Document document(const ReadingEntry& e, InvoicePaperSize paper, bool reprint) override {
        return ZReadingRenderer::document(std::get<ZReading>(e.reading), paper, reprint);
    }
    QByteArray csv(const ReadingEntry& e) override { return ZReadingRenderer::csv(std::get<ZReading>(e.reading)); }
    void recordOutput(const QString& action, const ReadingEntry& e, const ReadingUser& user) override {
        service_.recordOutput(action, std::get<ZReading>(e.reading), user.id, user.name);
    }

private:
    // Not owned; it must stay alive as long as this source.
    ZReadingService& service_;
    ZReadingJobs jobs_;
    std::function<void()> stored_;
};

}  // namespace

std::unique_ptr<ReadingSource> readingSource(XReadingService& service) { return std::make_unique<XSource>(service); }
std::unique_ptr<ReadingSource> readingSource(ZReadingService& service) { return std::make_unique<ZSource>(service); }
std::unique_ptr<ReadingSource> readingSource(ZReadingService& service, ZReadingJobs jobs,
                                             std::function<void()> stored) {
    // The callbacks are moved into the source, which keeps them for its whole life, so whatever
    // they capture must last as long.
    return std::make_unique<ZSource>(service, std::move(jobs), std::move(stored));
}

}  // namespace qpos
