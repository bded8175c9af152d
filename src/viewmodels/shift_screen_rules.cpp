/*
 * Holds the rules behind the shift screens: which shifts the history keeps, the lines of the
 * drawer closing ticket, the cards of the drawer log and the message about running the Z-Reading.
 * The history filter takes its date limits from dayWindow. The log cards take their titles from
 * drawerActionLabel, which reads the same table that drawerActionChoices offers as filter choices,
 * so a new action type added there is named in both places. Input is passed in as arguments, and
 * the only thing kept between calls is that constant table.
 */
#include "viewmodels/shift_screen_rules.h"

#include <QTime>
#include <cmath>

#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"

namespace qpos::shift_rules {

namespace {

// Time that does not read becomes an empty optional, which lets drawerLogCard show something else
// in its place.
std::optional<QDateTime> localTime(const QString& iso) {
    const QDateTime parsed = parseTimestamp(iso);
    if (!parsed.isValid()) return std::nullopt;
    return parsed.toLocalTime();
}

// Only the haystack is folded here. The needle must already be lower case, as matchesShiftFilter
// prepares it; "Ana" would find nothing, "ana" finds "Ana".
bool containsFolded(const QString& haystack, const QString& needle) { return haystack.toLower().contains(needle); }

}  // namespace

// Both ends belong to the day and are in local time: 00:00:00.000 to 23:59:59.999.
DayWindow dayWindow(const QDate& day) { return {QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 59, 59, 999))}; }

QStringList drawerClosingTicket(const QString& storeName, const DrawerClosingSummary& summary, const QDate& date,
                                const QString& timeText) {
    return {QStringLiteral("CASH DRAWER CLOSING"),
            storeName,
            QStringLiteral("Cashier: ") + summary.cashierName,
            QStringLiteral("Date: ") + AppFormatters::date(date),
            QStringLiteral("Time: ") + timeText,
            QString(30, QLatin1Char('-')),
            QStringLiteral("Transactions: %1").arg(summary.transactionCount),
            QStringLiteral("Total Sales: ") + AppFormatters::currency(summary.totalSales),
            QStringLiteral("Cash Sales: ") + AppFormatters::currency(summary.cashSales),
            QStringLiteral("Non-Cash: ") + AppFormatters::currency(summary.nonCashSales)};
}

// The filters add up, and a blank one is skipped. The cashier text may match the name or the user
// id, the terminal text the device's name or id.
bool matchesShiftFilter(const CashierShift& shift, const ShiftHistoryFilter& filter) {
    const QString cashier = filter.cashier.trimmed().toLower();
    if (!cashier.isEmpty() && !containsFolded(shift.cashierName, cashier) &&
        !containsFolded(shift.cashierUserId, cashier))
        return false;
    const QString terminal = filter.terminal.trimmed().toLower();
    if (!terminal.isEmpty() && !containsFolded(shift.deviceName, terminal) && !containsFolded(shift.deviceId, terminal))
        return false;
    const auto opened = shift.openedDate();
    // A shift without an opening date passes any date range, so it stays in the list once the text
    // filters have let it through.
    if (!opened) return true;
    // With both limits on 5 March, a shift opened that day at 23:30 is kept and one opened on 6
    // March at 00:00 is dropped. A limit that is not set leaves its side open.
    if (filter.from && *opened < dayWindow(*filter.from).from) return false;
    if (filter.to && *opened > dayWindow(*filter.to).to) return false;
    return true;
}

QList<CashierShift> filterShifts(const QList<CashierShift>& shifts, const ShiftHistoryFilter& filter) {
    QList<CashierShift> kept;
    for (const CashierShift& s : shifts)
        if (matchesShiftFilter(s, filter)) kept << s;
    return kept;
}

QString shiftReportFileName(const CashierShift& shift) {
    return QStringLiteral("shift_report_") + shift.id + QStringLiteral(".pdf");
}

const QList<DrawerActionChoice>& drawerActionChoices() {
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid. The empty value belongs to "All".
    static const QList<DrawerActionChoice> choices = {
        {QStringLiteral("All"), {}},
        {QStringLiteral("Sale Trigger Open"), QStringLiteral("sale_trigger")},
        {QStringLiteral("Manual Open"), QStringLiteral("manual_open")},
        {QStringLiteral("No Sale Open"), QStringLiteral("no_sale_open")},
        {QStringLiteral("Test Open"), QStringLiteral("test_open")},
        {QStringLiteral("Forced Open"), QStringLiteral("forced_open")},
    };
    return choices;
}

QString drawerActionLabel(const QString& actionType) {
    // This type is not among the filter choices, so the table cannot name it.
    if (actionType == QLatin1String("permission_denied")) return QStringLiteral("Permission Denied");
    // Entries with an empty value are passed over; otherwise a log row without an action type
    // would be titled "All". Such a row gets an empty title, and an unlisted type like "safe_drop"
    // reads "safe drop".
    for (const DrawerActionChoice& c : drawerActionChoices())
        if (!c.value.isEmpty() && c.value == actionType) return c.label;
    QString label = actionType;
    return label.replace(QLatin1Char('_'), QLatin1Char(' '));
}

int summaryCount(const QVariantMap& summary, const QString& key) {
    // A missing key gives an invalid QVariant, which falls through to the text branch and counts
    // as 0.
    const QVariant v = summary.value(key);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Number types share one path through double; where wholeIntOf gives no value the count is
        // 0.
        return wholeIntOf(d).value_or(0);
    }
    default: break;
    }
    bool ok = false;
    // Text is accepted when it is a plain integer: " 12 " gives 12, while "12.0" and "abc" give 0.
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

DrawerLogCard drawerLogCard(const QVariantMap& row) {
    DrawerLogCard card;
    const QString status = row.value(QStringLiteral("status")).toString();
    // The match is exact, so "Success" with a capital does not count as success.
    card.success = status == QLatin1String("success");
    card.title = drawerActionLabel(row.value(QStringLiteral("action_type")).toString());
    const QString cashier = row.value(QStringLiteral("cashier_name")).toString();
    const QString terminal = row.value(QStringLiteral("terminal_id")).toString();
    // A row with no cashier and terminal "T1" reads "System • T1"; a reason, if present, follows
    // on a second line.
    card.subtitle = (cashier.isEmpty() ? QStringLiteral("System") : cashier) + QStringLiteral(" • ") +
                    (terminal.isEmpty() ? QStringLiteral("-") : terminal);
    const QString reason = row.value(QStringLiteral("reason")).toString();
    if (!reason.isEmpty()) card.subtitle += QLatin1Char('\n') + reason;
    const auto opened = localTime(row.value(QStringLiteral("opened_at")).toString());
    // When the opening time does not read, the status stands in its place in capitals, "failed" as
    // "FAILED".
    card.trailing =
        opened ? AppFormatters::date(*opened) + QLatin1Char('\n') + AppFormatters::time(*opened) : status.toUpper();
    return card;
}

QString roleList(const QStringList& roles) {
    QStringList names;
    // Blank names and repeats are dropped after trimming, and the rest keep the order in which
    // they first appear.
    for (const QString& r : roles)
        if (!r.trimmed().isEmpty() && !names.contains(r.trimmed())) names << r.trimmed();
    if (names.isEmpty()) return QStringLiteral("an owner or administrator");
    if (names.size() == 1) return names.first();
    // The last name is taken out before joining, so Owner, Admin and Manager become "Owner, Admin
    // or Manager".
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// The roles matter only when the user may not run the reading; the flag returned with the text
// repeats userMayRun.
ZReadingFirst zReadingFirst(const QStringList& roles, bool userMayRun) {
    if (userMayRun)
        return {QStringLiteral("You can run it now: \"%1\" opens the Z-Reading, which closes this shift with "
                               "the cash you count.")
                    .arg(QLatin1String(kRunZReading)),
                true};
    return {QStringLiteral("Only %1 can run the Z-Reading. Ask one of them to run it: in the menu, search "
                           "\"Z-Reading\", or open Reports Center > Compliance Reports > Compliance Center > "
                           "Z Reading. It closes this shift.")
                .arg(roleList(roles)),
            false};
}

}  // namespace qpos::shift_rules
