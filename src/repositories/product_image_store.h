#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace qpos {

// Stores product and variant images as JPEG files (at most 900 pixels on the
// longer side, quality 82) in the "product_images" folder of the
// application-data folder. Decoding and encoding are plain functions that run
// on any thread; ProductRepository runs them on a worker.
class ProductImageStore {
public:
    static constexpr qint64 kMaxSourceBytes = 8388608;  // 8 MiB
    static constexpr int kMaxSide = 900;
    static constexpr int kJpegQuality = 82;

    // folder empty: "product_images" under the application-data folder.
    explicit ProductImageStore(QString folder = {});

    // The images folder, created when missing.
    QString folder() const;

    // File names: the product id when it holds only [A-Za-z0-9_-], else the
    // SHA-256 of the id in hex; a variant adds "_variant_" and a hash of the
    // option name that is the same in every run.
    static QString fileStem(const QString& productId);
    static QString mainFileName(const QString& productId);
    static QString variantFileName(const QString& productId, const QString& option);
    static quint64 optionHash(const QString& option);

    // True when the path resolves (links followed) to a file inside the
    // application-data folder.
    static bool isInsideAppData(const QString& path);

    enum class Action {
        Keep,           // nothing to store: the path stays as it is
        AlreadyStored,  // the source is the target: keep the stored file
        Store,          // decode, scale and write the target
    };
    struct Plan {
        Action action = Action::Keep;
        QString source;
        QString target;
    };

    // Decides what storing sourcePath under fileName means. An empty path, a
    // web address, a missing file and a path that was not picked by the user
    // (trusted false) and lies outside the application-data folder are kept.
    // Throws AppError "Product image is too large. Maximum size is 8MB." and
    // "Use JPG, PNG, or WEBP product images only.".
    Plan plan(const QString& sourcePath, const QString& fileName, bool trusted) const;

    // Runs a Store plan (any thread). Throws AppError
    // "Unable to read the selected product image." when the file cannot be
    // read or decoded.
    static void execute(const Plan& plan);

    // Decodes (format from the content), scales to at most 900 pixels on the
    // longer side and encodes as JPEG quality 82; nothing when undecodable.
    static std::optional<QByteArray> resizeAndEncode(const QByteArray& bytes);

private:
    QString folder_;
};

}  // namespace qpos
