/*
 * Turns exceptions and stored timestamps into display text, falling back to the trimmed original
 * when a timestamp can't be parsed.
 */
#include "utils/shown_text.h"

#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/iso_time.h"

namespace qpos {

QString withoutErrorPrefixes(const QString& text) {
    // "Exception: " must come last, since it is the tail of the other two: removed first, it would
    // turn "HttpException: x" into "Httpx".
    static const QLatin1String prefixes[] = {QLatin1String("HttpException: "), QLatin1String("FormatException: "),
                                             QLatin1String("Exception: ")};
    QString out = text;
    for (const QLatin1String& p : prefixes) out.remove(p);
    return out;
}

QString shownErrorText(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppError*>(&e)) return withoutErrorPrefixes(app->message());
    return withoutErrorPrefixes(QString::fromUtf8(e.what()));
}

QString shownTimestamp(const QString& stored) {
    const QDateTime when = parseTimestamp(stored);
    return when.isValid() ? AppFormatters::dateTime(when) : stored.trimmed();
}

}  // namespace qpos
