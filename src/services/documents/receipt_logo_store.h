#pragma once

#include <QImage>
#include <QString>
#include <optional>

namespace qpos {

// The receipt logo lives in the "receipt_logos" folder of the
// application-data folder; documents read it only from inside that folder.
class ReceiptLogoStore {
public:
    static constexpr qint64 kMaxBytes = 8388608;  // 8 MiB

    // folder empty: "receipt_logos" under the application-data folder.
    explicit ReceiptLogoStore(QString folder = {});
    QString folder() const;

    // Copies a logo the user picked into the folder (as "receipt_logo" with
    // the source's extension) and returns the stored path, the value for
    // receipt_logo_path. A file already inside the application-data folder is
    // used where it is. Throws AppError when the file is missing, too large
    // or not a PNG or JPEG image.
    QString importLogo(const QString& sourcePath) const;

    // The image at a stored receipt_logo_path: nothing for a blank path, a
    // path outside the application-data folder (links followed), a missing or
    // empty file, or bytes that do not decode.
    static std::optional<QImage> load(const QString& storedPath);

private:
    QString folder_;
};

}  // namespace qpos
