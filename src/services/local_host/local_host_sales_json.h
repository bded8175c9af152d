#pragma once

#include <QByteArray>
#include <QStringList>

namespace qpos {

class AppDatabase;
class Clock;

// The sales of the catalogue reply, written straight from their rows: each
// sale is the compact JSON text of TransactionBundle::toMap of the bundle read
// from the stored rows (the sale, its lines in storing order, its first
// payment), byte for byte, without the records or maps in between. A reply
// of a year of sales spent most of its time building those.
//
// The sales of `ids` that are stored, in the order of `ids`, separated by
// commas ("" when none is). `clock` stands in for a sale's missing
// created_at (as PosTransaction::fromMap); a payment's missing created_at
// takes the system clock (as Payment::fromMap without one). Throws AppError
// on a database failure.
QByteArray writeSaleBundlesJson(AppDatabase& db, const QStringList& ids, const Clock* clock);

}  // namespace qpos
