#pragma once

#include <QString>

namespace qpos {

// A terminal's name as the system gives it, and as a person chooses it. A
// new installation names itself "POS Device (001)" before it has joined
// anything: once it numbers under another code, that name would tell the
// wrong code, so a given name follows the code and a chosen one stays.

// Whether the name is one the system gave: blank, "POS Device", or "POS
// Device (<code>)" with any code.
bool isGivenTerminalName(const QString& name);
// "POS Device (002)" for the code "002".
QString givenTerminalName(const QString& code);
// The name a terminal goes by under `code`: its own name, or the given one.
QString terminalNameFor(const QString& name, const QString& code);

}  // namespace qpos
