#pragma once

#include <QList>
#include <QString>

namespace qpos::settings_store {

// One choice of a size drop-down: the stored value and its label.
struct SizeChoice {
    QString value;
    QString label;
};
// "Small", "Medium", "Large" for small, medium and large.
QList<SizeChoice> sizeChoices();

// The line under the logo chips: "Logo uploaded: " and the file's name
// without folders, or the recommendation when no logo is set.
QString logoStatusLine(const QString& logoPath);

inline const QString kNoImage = QStringLiteral("No image selected.");
inline const QString kLogoUploaded = QStringLiteral("Logo uploaded successfully.");
inline const QString kLogoRemoved = QStringLiteral("Receipt logo removed.");
inline const QString kPreviewMissing = QStringLiteral("Logo file is missing. Upload the logo again.");
inline const QString kPreviewFailed = QStringLiteral("Unable to preview selected logo.");

}  // namespace qpos::settings_store
