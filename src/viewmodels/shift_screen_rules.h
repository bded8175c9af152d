#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "models/cashier_shift.h"
#include "models/drawer_closing_summary.h"
#include "services/shift_figures.h"

namespace qpos::shift_rules {

// ---- dates ---------------------------------------------------------------

// A calendar day as an inclusive span: local midnight through 23:59:59.999,
// so the whole last second of the day belongs to it.
struct DayWindow {
    QDateTime from;
    QDateTime to;
};
DayWindow dayWindow(const QDate& day);

// ---- drawer closing ------------------------------------------------------

// The ten lines of the drawer closing ticket. `timeText` is the short
// 12-hour clock time ("12:05 AM").
QStringList drawerClosingTicket(const QString& storeName, const DrawerClosingSummary& summary, const QDate& date,
                                const QString& timeText);

// ---- shift history -------------------------------------------------------

struct ShiftHistoryFilter {
    QString cashier{};   // part of the cashier name or user id, any case
    QString terminal{};  // part of the device name or id, any case
    QString status{};    // "" all, "open", "closed" (applied by the query)
    std::optional<QDate> from{};
    std::optional<QDate> to{};  // inclusive of its whole last second
};
// The in-memory tests: cashier, terminal, then the opening day span. A shift
// whose opening time does not parse passes the date tests.
bool matchesShiftFilter(const CashierShift& shift, const ShiftHistoryFilter& filter);
QList<CashierShift> filterShifts(const QList<CashierShift>& shifts, const ShiftHistoryFilter& filter);
// "shift_report_" + id + ".pdf".
QString shiftReportFileName(const CashierShift& shift);

// ---- cash drawer logs ----------------------------------------------------

struct DrawerActionChoice {
    QString label;
    QString value;
};
// "All" ("") then the five action types the filter offers.
const QList<DrawerActionChoice>& drawerActionChoices();
// The display label of an action type; unknown types show with "_" as blanks.
QString drawerActionLabel(const QString& actionType);
// A count of the summary map: a number truncated, a text parsed as a whole
// number, anything else 0.
int summaryCount(const QVariantMap& summary, const QString& key);
// What one event card shows.
struct DrawerLogCard {
    bool success = false;
    QString title;
    QString subtitle;  // cashier • terminal, then "\n" + reason when there is one
    QString trailing;  // date "\n" time, or the status in capitals
};
DrawerLogCard drawerLogCard(const QVariantMap& row);

// What the close-shift dialog adds to the refusal that a Z-Reading must come
// first: who may run one and where, or, for a user who may, the offer to run
// it from there (the Z-Reading closes the shift with the counted cash).
struct ZReadingFirst {
    QString text;
    bool offerRun = false;
};
inline constexpr const char* kRunZReading = "Run Z-Reading";
// `roles`: the names of the roles that hold the Z-Reading right, in order.
ZReadingFirst zReadingFirst(const QStringList& roles, bool userMayRun);
// "Owner", "Owner or Manager", "Owner, Admin or Manager".
QString roleList(const QStringList& roles);

}  // namespace qpos::shift_rules
