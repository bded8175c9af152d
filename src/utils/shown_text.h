#pragma once

#include <QString>
#include <exception>

namespace qpos {

// How errors and stored values read where people see them.

// The text of any exception as a person reads it: the message without the
// prefix of its kind ("Exception: ", "FormatException: ", "HttpException: ").
QString shownErrorText(const std::exception& e);
// The text with every such prefix taken out (also from a message built
// around an error's text further down).
QString withoutErrorPrefixes(const QString& text);

// A stored timestamp text in the app's date-time form ("Jan 05, 2025 01:05
// PM"); a text that is no timestamp comes back trimmed and unchanged.
QString shownTimestamp(const QString& stored);

}  // namespace qpos
