/*
 * Supplies the size choices and the logo status line of the store settings, working from the
 * stored path text without looking at the disk.
 */
#include "viewmodels/settings_store_rules.h"

#include <QFileInfo>

namespace qpos::settings_store {

QList<SizeChoice> sizeChoices() {
    return {{QStringLiteral("small"), QStringLiteral("Small")},
            {QStringLiteral("medium"), QStringLiteral("Medium")},
            {QStringLiteral("large"), QStringLiteral("Large")}};
}

QString logoStatusLine(const QString& logoPath) {
    const QString path = logoPath.trimmed();
    if (path.isEmpty()) return QStringLiteral("No logo uploaded. Recommended: PNG or JPG under 2MB.");
    // Either separator: a path stored on Windows reads the same here.
    QString name = path;
    // QFileInfo splits at forward slashes outside Windows, so "C:\shop\logo.png" must become
    // "C:/shop/logo.png" to give "logo.png".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QStringLiteral("Logo uploaded: ") + QFileInfo(name).fileName();
}

}  // namespace qpos::settings_store
