/*
 * Tests folder containment by comparing path text, under the letter-case rule of the target
 * platform.
 */
#include "platform/file_names.h"

#include <QtGlobal>

namespace qpos {

Qt::CaseSensitivity fileNameCaseSensitivity() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

bool isInsideFolder(const QString& canonicalPath, const QString& canonicalFolder) {
    if (canonicalPath.isEmpty() || canonicalFolder.isEmpty()) return false;
    QString prefix = canonicalFolder;
    // The closing slash keeps /data/ab from counting as inside /data/a; a root folder already ends
    // in one.
    if (!prefix.endsWith(QLatin1Char('/'))) prefix += QLatin1Char('/');
    return canonicalPath.size() > prefix.size() && canonicalPath.startsWith(prefix, fileNameCaseSensitivity());
}

}  // namespace qpos
