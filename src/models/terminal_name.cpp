/*
 * Tells system-given terminal names from chosen ones and builds the given ones from a code.
 */
#include "models/terminal_name.h"

#include <QRegularExpression>

namespace qpos {

bool isGivenTerminalName(const QString& name) {
    // Anchored and case-sensitive, so "POS Device 2" counts as chosen.
    static const QRegularExpression given(QStringLiteral("^POS Device(\\s*\\([^()]*\\))?$"));
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() || given.match(trimmed).hasMatch();
}

QString givenTerminalName(const QString& code) { return QStringLiteral("POS Device (%1)").arg(code.trimmed()); }

QString terminalNameFor(const QString& name, const QString& code) {
    return isGivenTerminalName(name) ? givenTerminalName(code) : name.trimmed();
}

}  // namespace qpos
