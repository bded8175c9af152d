#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <optional>

#include "local_db/batch_statement.h"

namespace qpos {

class AppDatabase;
class Clock;
class ReadConnection;

// The sales of the catalogue reply, written straight from their rows: each
// sale is the compact JSON text of TransactionBundle::toMap of the bundle read
// from the stored rows (the sale, its lines in storing order, its first
// payment), byte for byte, without the records or maps in between. A reply
// of a year of sales spent most of its time building those.
//
// The sales of `ids` that are stored, in the order of `ids`, separated by
// commas ("" when none is). `clock` stands in for a sale's missing
// created_at (as PosTransaction::fromMap); a payment's missing created_at
// takes the system clock (as Payment::fromMap without one). The slice is
// read in one snapshot of the file. Throws AppError on a database failure.
//
// The cells are read as stored and written straight from their bytes where
// each column's rule reads them plainly (a text in a text column, a number
// or NULL in a number column); a row holding anything else is read into the
// values the Qt driver gives and written by the records' rules.
QByteArray writeSaleBundlesJson(ReadConnection& connection, const QStringList& ids, const Clock* clock);
// The same on the database's own connection.
QByteArray writeSaleBundlesJson(AppDatabase& db, const QStringList& ids, const Clock* clock);

// A sale element of the reply read straight into the rows of its records:
// each record's toMap values (in its columns() order) of the records that
// TransactionBundle::fromMap reads from the element, its missing created_at
// times taken from the system clock. The sale's id is trimmed; the lines and
// payment keep the sale they name.
struct ReceivedSaleRows {
    QVariantList sale;
    std::optional<QVariantList> payment;
    QList<QVariantList> lines;
};
enum class SaleElement {
    Rows,    // read into the rows
    NoSale,  // the sale has no id: nothing to store
    Other,   // not of the shape written above (items, payment, transaction):
             // to be read through TransactionBundle::fromMap
};
SaleElement readSaleRows(const QJsonObject& element, ReceivedSaleRows& rows);

// The same read straight from a sale element's JSON text into the rows as
// they are bound, without a tree of it: the values of readSaleRows's rows
// of the parsed element, each as BoundRow binds it. Other also where this
// reader leaves the text to the tree: not one object of that shape, or a
// text the tree reads otherwise or refuses (an escape, a value of another
// kind than its column's rule reads plainly, a key given twice, white space
// other than ASCII's at a trimmed text's ends, text that is not JSON). The
// caller then parses the text and reads it as before, which also gives a
// text that is not JSON the parser's own words.
struct ReceivedSaleBoundRows {
    BoundRow sale;
    std::optional<BoundRow> payment;
    QList<BoundRow> lines;
};
SaleElement readSaleText(QByteArrayView text, ReceivedSaleBoundRows& rows);

}  // namespace qpos
