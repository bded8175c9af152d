/*
 * Reads stored timestamps and builds PDF file names. The two jobs treat bad input differently: a
 * timestamp that does not parse throws, while unsuitable characters in a name are replaced.
 */
#include "services/documents/document_support.h"

#include "utils/app_error.h"
#include "utils/iso_time.h"

namespace qpos::documents {

QDateTime parseIsoDateTimeStrict(const QString& text) {
    const auto ts = LocalTimestamp::parse(text.trimmed());
    // The message quotes the text as it was given, before trimming.
    if (!ts) throw AppError::format(QStringLiteral("Invalid date format: %1").arg(text));
    return ts->toDateTime();
}

QString safeFileStem(const QString& number, const QString& fallback) {
    QString out;
    out.reserve(number.size());
    for (const QChar c : number.trimmed()) {
        const bool ok =
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('-');
        // Replacement is one for one, so the length is kept: "SI/01 #2" becomes "SI_01__2".
        out.append(ok ? c : QLatin1Char('_'));
    }
    return out.isEmpty() ? fallback : out;
}

QString documentFileName(const QString& kind, const QString& number) {
    return safeFileStem(kind) + QLatin1Char('_') + safeFileStem(number) + QStringLiteral(".pdf");
}

}  // namespace qpos::documents
