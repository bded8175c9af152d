#pragma once

#include <QString>

#include "utils/app_error.h"

namespace qpos {

// How a failed statement of the local database reads where people see it.
//
// The engine's message decides what went wrong (SQLite's own texts for a full
// disk, a busy or locked file, a read-only file, a damaged file and the
// constraint failures); the statement decides what the sentence speaks of (a
// write was not stored, a read could not be read, a row of a known table is
// named by what it is: a sale, a product). Neither the engine's text nor the
// statement is ever part of the sentence: both stay in databaseDetail(), for
// the log. A guard's own sentence (a trigger's RAISE text, which ends with a
// full stop as none of SQLite's messages does) is the system's own words and
// is kept as the reason.

// What the engine's message says went wrong.
AppError::Database databaseFailureOf(const QString& engineMessage);

// The failure of `sql` with the engine's message: "The sale was not stored:
// its invoice number is already used by another sale on this terminal.",
// "The change was not stored: the computer's disk is full. Free some disk
// space, then try again.", "The records could not be read: the database is
// busy with another task. Try again in a moment."
AppError databaseFailure(const QString& engineMessage, const QString& sql);

// The clause after the colon for a failure of this kind of `sql`: why, and what to do.
QString databaseFailureReason(AppError::Database failure, const QString& engineMessage, const QString& sql);

}  // namespace qpos
