#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/laundry_models.h"
#include "utils/app_theme.h"

class QDateTime;

namespace qpos::laundry_board {

// ---- stages ------------------------------------------------------------------

// The stage an order is shown in: its stored status, "received" read as "new"
// and "claimed" as "completed"; any other status unchanged.
QString displayStatus(const QString& storedStatus);
// "New", "Washing", "Drying", "Folding", "Ready for Pickup", "Completed",
// "Cancelled"; any other status as it is.
QString stageLabel(const QString& status);
// The icon-font glyph of a stage (an empty circle for an unknown one).
const char* stageIcon(const QString& status);
// The tone that marks a stage in column frames, badges and icons: new neutral,
// washing primary, drying info, folding pending, ready ready, completed
// success, cancelled error; an unknown stage neutral.
StatusTone stageTone(const QString& status);
// The six columns of the stage board in order: every stage but "cancelled".
const QStringList& boardStages();
// One stage forward from the shown stage ("new" → "washing" … "ready" →
// "completed"); none from "completed", "cancelled" or an unknown one.
std::optional<QString> nextStageFor(const LaundryOrder& order);

// The stage button of a board card: its text and the status it moves to.
struct StageAction {
    QString label;
    QString target;
    bool operator==(const StageAction&) const = default;
};
// "Start Washing", "Move to Drying", "Move to Folding", "Mark Ready", "To
// Complete"; none for other stages.
std::optional<StageAction> stageAction(const LaundryOrder& order);
// Whether the board card offers "Cancel": the order is neither completed nor
// stored as cancelled.
bool offersCancel(const LaundryOrder& order);
// The compact card's stage button: "Start" for new, "To Complete" for ready,
// "Next Stage" otherwise.
QString compactStageLabel(const LaundryOrder& order);
// The message shown after a successful move to the status.
QString moveMessage(const QString& target);
// A move to "completed" of an order that still owes more than 0.01 asks first.
bool asksBeforeCompleting(const LaundryOrder& order, const QString& target);

// ---- amounts and labels of a card ------------------------------------------------

// Whether an order counts as unpaid: not stored as cancelled and a balance
// above 0.01 (compared in centavos).
bool isOwing(const LaundryOrder& order);
// "Pieces", "Fixed" or "Kilos" by quantity type.
QString quantityTypeLabel(const QString& quantityType);
// "pcs", "fixed" or "kg" by quantity type.
QString quantityUnit(const QString& quantityType);
// "Paid", "Partial" or "Unpaid" by payment status.
QString paymentLabel(const QString& paymentStatus);
// The key=value pairs between "[LaundryMeta]" and "[/LaundryMeta]" in the
// notes, separated by "|", values URI-decoded; empty when the markers are
// missing or out of order.
QMap<QString, QString> orderMeta(const QString& notes);
// The notes without the meta block, trimmed.
QString visibleNotes(const QString& notes);
// "Pick-up" for "pickup", "Delivery" for "delivery", else "Store Drop-off".
QString orderTypeLabel(const QString& orderType);
// The order type label of the meta block of the notes.
QString orderTypeOf(const LaundryOrder& order);
// The text parsed as a date-time in local time by AppFormatters::date, the
// text itself when it does not parse.
QString shortDate(const QString& text);

// One badge of a board card: its text and tone.
struct Badge {
    QString text;
    StatusTone tone = StatusTone::neutral;
    bool operator==(const Badge&) const = default;
};
// The payment badge, the balance (above 0.01), the pickup date (when set)
// and the order type, in that order.
QList<Badge> cardBadges(const LaundryOrder& order);
// "Kilos: 3.5 • PHP 210.00".
QString quantityLine(const LaundryOrder& order);

// ---- the board and its auto-remove rule -------------------------------------------

// Whether a completed order leaves the board: it counts as completed, is not
// kept on the board, the setting is above 0, its completion time reads, and
// at least `minutes` whole minutes (rounded toward zero) have passed since.
bool hiddenFromBoard(const LaundryOrder& order, int minutes, const QDateTime& now);
// "Hides in N min" while whole minutes remain, then "Ready to archive"; none
// when the order would never leave the board.
std::optional<QString> completedHideText(const LaundryOrder& order, int minutes, const QDateTime& now);

// The orders of each board column, as indexes into the given list (its order
// kept); cancelled orders and completed orders hidden from the board are on
// no column. `columns` follows boardStages().
struct BoardModel {
    QList<QList<int>> columns;
    int activeCount = 0;  // neither completed nor cancelled
    int readyCount = 0;
    int unpaidCount = 0;
    bool operator==(const BoardModel&) const = default;
};
BoardModel boardModel(const QList<LaundryOrder>& orders, int autoRemoveMinutes, const QDateTime& now);
// "No ready for pickup orders" for the ready column.
QString emptyColumnText(const QString& stage);

// ---- tabs of the narrow layout ---------------------------------------------------------

struct Tab {
    QString key;
    QString label;
    const char* icon;
};
// new, processing, ready, completed, unpaid.
const QList<Tab>& tabs();
// "New", "Processing", "Ready for Pickup", "Completed", "Unpaid / Partial";
// "Orders" for any other key.
QString tabTitle(const QString& key);
// The indexes of the orders a tab lists, in list order; any other key lists all.
QList<int> ordersForTab(const QList<LaundryOrder>& orders, const QString& key, int autoRemoveMinutes,
                        const QDateTime& now);
// "No ready for pickup orders", "No unpaid / partial orders" …
QString emptyTabTitle(const QString& key);
// The body of the layout at the body width: the stage board from 700.
inline constexpr int kBoardWidth = 700;
inline bool showsBoard(int bodyWidth) { return bodyWidth >= kBoardWidth; }
// Page margins: 18 from a window of 1100, else 12.
inline int pageMargin(int windowWidth) { return windowWidth >= 1100 ? 18 : 12; }

// ---- header and monitoring figures -----------------------------------------------------

struct Metric {
    QString label;
    QString value;
    bool operator==(const Metric&) const = default;
};
// "Active Orders", "Ready for Pickup", "Unpaid Orders", "Paid Today".
QList<Metric> headerMetrics(const BoardModel& board, const std::optional<LaundryReport>& report);
// The nine tiles of the dashboard; none while the report is missing.
QList<Metric> dashboardMetrics(const QList<LaundryOrder>& orders, const std::optional<LaundryReport>& report);
// The five tiles of "Daily Monitoring".
QList<Metric> monitoringMetrics(const LaundryReport& report);
// "Customer", "Laundry Order", "Washing", "Drying", "Folding", "Ready", "Completed".
const QStringList& workflowSteps();

// The sections of the history directory, as indexes into the given list.
struct Directory {
    QList<int> active;
    QList<int> completed;
    QList<int> cancelled;
};
Directory orderDirectory(const QList<LaundryOrder>& orders);

// ---- the tools menu -----------------------------------------------------------------------

struct ToolEntry {
    QString key;
    QString label;
    bool operator==(const ToolEntry&) const = default;
};
// The entries in order; the set-up ones (services, supplies, board, sms,
// reset) only for a user who may manage the set-up.
QList<ToolEntry> toolEntries(bool mayManageSetup);

// ---- board settings ------------------------------------------------------------------------

inline constexpr int kCustomChoice = -1;
struct AutoRemoveChoice {
    QString label;
    int minutes;
};
// "Off" 0, "After 5 minutes" 5 … "After 1 hour" 60, "Custom minutes" -1.
const QList<AutoRemoveChoice>& autoRemoveChoices();
// A preset: 5, 10, 15, 30 or 60.
bool isPresetMinutes(int minutes);
// What the sheet opens with: the drop-down's minutes (-1 for a custom value
// of 1 or more that is no preset) and the custom field's text.
struct BoardSettingsForm {
    int working = 15;
    QString customText;
    // "Custom minutes" was chosen: the field stays open for a first value.
    bool customChosen = false;
    int choice() const;
    bool showsCustomField() const { return choice() == kCustomChoice; }
    // Choosing a drop-down entry.
    void choose(int minutes);
    // Typing into the custom field.
    void typeCustom(const QString& text);
    // The minutes "Save" stores.
    int minutesToSave() const;
    static BoardSettingsForm open(int storedMinutes);
};

}  // namespace qpos::laundry_board
