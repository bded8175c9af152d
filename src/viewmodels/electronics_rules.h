#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/electronics_records.h"

namespace qpos::electronics_rules {

// ---------------------------------------------------------------- search

// The query of the search field: the text trimmed and lower-cased.
QString normalizedQuery(const QString& text);
// True when any field, lower-cased, holds the query (already normalised);
// the fields are not trimmed and the query is not split into words.
bool matches(const QStringList& fields, const QString& query);

// The searched fields of each record kind, in order.
QStringList searchedFields(const ElectronicsSerialItem& item);
QStringList searchedFields(const ElectronicsWarrantyClaim& claim);
QStringList searchedFields(const ElectronicsRepairJob& job);
QStringList searchedFields(const ElectronicsTradeIn& tradeIn);

// The searched fields of a record in one text, each apart from the next by a
// character no typed query holds (a query never spans two fields).
template <typename Record>
QString searchText(const Record& record) {
    return searchedFields(record).join(QChar(0));
}
// matches() over such a text: the same answer as over its fields.
bool textMatches(const QString& text, const QString& query);

// The records the query keeps, in the given order; the list itself when the
// query is empty.
template <typename Record>
QList<Record> filtered(const QList<Record>& records, const QString& query) {
    if (query.isEmpty()) return records;
    QList<Record> out;
    for (const Record& r : records)
        if (matches(searchedFields(r), query)) out << r;
    return out;
}

// ---------------------------------------------------------------- summary

// The strip's six counts, always over the whole snapshot.
struct Summary {
    int inStock = 0;                   // serial status exactly "in_stock"
    int soldUnits = 0;                 // serial status exactly "sold"
    int openClaims = 0;                // claim status none of released, closed, rejected
    int openRepairs = 0;               // repair status none of released, closed, cancelled
    qint64 repairBalanceCentavos = 0;  // every loaded job, whatever its status
    int openTradeIns = 0;              // trade-in status none of sold, rejected, cancelled
};
Summary summarize(const ElectronicsSnapshot& snapshot);

struct SummaryTile {
    QString key;  // object-name part: "inStock", "soldUnits", ...
    QString label;
    QString value;
    const char* icon = nullptr;
};
// "In Stock", "Sold Units", "Open Claims", "Open Repairs", "Repair Balance"
// (two decimals, no currency sign) and "Trade-ins".
QList<SummaryTile> summaryTiles(const Summary& summary);

// ---------------------------------------------------------------- tabs

enum class Tab { serials, warranty, repairs, bundles, tradeIns, forms };
inline constexpr Tab kTabs[] = {Tab::serials, Tab::warranty, Tab::repairs, Tab::bundles, Tab::tradeIns, Tab::forms};

// The fixed texts of a tab's list.
struct TabTexts {
    QString tabLabel;  // "Serials", "Warranty", ...
    QString key;       // object-name part: "serials", "warranty", ...
    QString sectionTitle;
    QString actionLabel;
    QString hintTitle;
    QString hintText;
    QString emptyTitle;
    QString emptyMessage;
    const char* icon = nullptr;
};
const TabTexts& tabTexts(Tab tab);

// One painted record tile.
struct Tile {
    QString id;
    QString title;
    QString subtitle;            // detail parts joined by " | ", a line break, the status line
    QString sideNote;            // empty: none
    std::optional<bool> synced;  // none: no sync mark (bundles)
    bool printable = false;
};
Tile tileOf(const ElectronicsSerialItem& item);
Tile tileOf(const ElectronicsWarrantyClaim& claim);
Tile tileOf(const ElectronicsRepairJob& job);
Tile tileOf(const ElectronicsTradeIn& tradeIn);
Tile tileOf(const ElectronicsPrintTemplate& printTemplate);
// The detail parts (kept only when not empty) over the status line.
QString subtitleOf(const QStringList& parts, const QString& statusLine);
// An amount with two decimals and no currency sign, rounded to centavos.
QString twoDecimals(double amount);

// ---------------------------------------------------------------- printing

// A record number as a safe piece of a file name: trimmed ("document" when
// empty), every run of characters outside [A-Za-z0-9_-] as one "_".
QString safeName(const QString& text);
// "warranty_" + the serial number (the IMEI when there is none) + ".pdf".
QString warrantyDocumentName(const ElectronicsSerialItem& item);
QString claimDocumentName(const ElectronicsWarrantyClaim& claim);
QString repairDocumentName(const ElectronicsRepairJob& job);

// ---------------------------------------------------------------- widths

// The content frame's width for a window width: at most 1040 from 1200 up,
// the window less 48 from 700 up, else the window less 16 at each side.
int contentWidth(int windowWidth);
// A dialog's content width limits: the largest min(W - 40, L); a window of
// 700 or more also gets that as its smallest (at least 560, at most L).
struct DialogWidth {
    int minimum = 0;
    int maximum = 0;
};
inline constexpr int kRecordDialogWidth = 760;
inline constexpr int kBundleDialogWidth = 820;
DialogWidth dialogWidth(int windowWidth, int maxWidth = kRecordDialogWidth);

}  // namespace qpos::electronics_rules
