#pragma once

#include <QImage>
#include <QString>
#include <optional>

namespace qpos {

// The receipt logo files: imported into the folder "receipt_logos" of the
// application-data folder (the folder backups carry and a data clear
// empties); documents read a logo only from inside the application-data
// folder. Safe to use from a worker thread.
class ReceiptLogoStore {
public:
    // An imported logo is at most 5 MiB, picked and stored.
    static constexpr qint64 kMaxImportBytes = 5242880;
    // Kept as they are when within both: larger ones are redrawn.
    static constexpr qint64 kKeepBytes = 2097152;
    static constexpr int kMaxSide = 1024;
    static constexpr int kJpegQuality = 88;
    // The largest file load reads (logos imported by earlier versions were
    // allowed up to 8 MiB).
    static constexpr qint64 kMaxBytes = 8388608;

    // folder empty: "receipt_logos" under the application-data folder.
    explicit ReceiptLogoStore(QString folder = {});
    // The folder, created when missing.
    QString folder() const;

    // Copies a logo the user picked into the folder as a new file named
    // "receipt_logo_" + nowMsecs + ".png" or ".jpg" and returns its full
    // path (the value for receipt_logo_path). PNG and JPEG files of at most
    // 5 MiB are taken; one within 1024 pixels a side and 2 MiB is stored
    // byte for byte, a larger one is redrawn (averaged) so that its longer
    // side is 1024 (a smaller one is enlarged the same way) and encoded
    // again: PNG as PNG, JPEG at quality 88. Earlier logo files stay.
    // Throws AppError with the message to show: an extension other than
    // png, jpg or jpeg, a file or result above 5 MiB, a missing or unreadable
    // file, or bytes that do not decode.
    QString importLogo(const QString& sourcePath, qint64 nowMsecs) const;

    // The image at a stored receipt_logo_path: nothing for a blank path, a
    // path outside the application-data folder (links followed), a missing or
    // empty file, or bytes that do not decode.
    static std::optional<QImage> load(const QString& storedPath);
    // The same read, saying why there is no image: `missing` when no file
    // is at the path, else `problem` in a few words (nothing for a blank
    // path or a drawn image).
    struct Read {
        std::optional<QImage> image;
        bool missing = false;
        QString problem;
    };
    static Read read(const QString& storedPath);

    inline static const QString kUnsupported =
        QStringLiteral("Unsupported logo format. Please upload PNG, JPG, or JPEG.");
    inline static const QString kTooLarge = QStringLiteral("Logo image is too large. Please use an image below 5MB.");
    inline static const QString kUnreadable = QStringLiteral("Could not load logo. Please try another image.");
    inline static const QString kUndecodable =
        QStringLiteral("Could not load logo. Please try another PNG or JPG image.");

private:
    QString folder_;
};

}  // namespace qpos
