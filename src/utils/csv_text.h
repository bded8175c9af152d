#pragma once
#include <QString>

namespace qpos {

// A text cell of a CSV file written for people: a leading apostrophe stops a
// spreadsheet from running a text that starts with =, +, -, @, tab or CR as a
// formula. Numeric cells are written without it.
QString guardCsvText(const QString& text);
// The cell enclosed in double quotes, inner double quotes doubled.
QString quoteCsvCell(const QString& text);

}  // namespace qpos
