/*
 * Guards and quotes single CSV cells; a cell needing both must be guarded first, because after
 * quoting its first character is a quote mark and guardCsvText matches nothing.
 */
#include "utils/csv_text.h"

namespace qpos {

QString guardCsvText(const QString& text) {
    if (text.isEmpty()) return text;
    const QChar first = text.front();
    if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
        return QLatin1Char('\'') + text;
    return text;
}

QString quoteCsvCell(const QString& text) {
    QString inner = text;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

}  // namespace qpos
