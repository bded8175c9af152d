#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace qpos {

enum class EscPosPaper { mm58, mm80 };

// Builds one ESC/POS job in memory. No initialise (ESC @) and no code-page
// (ESC t) command is sent: text bytes above 0x7F print in whatever code page
// the printer is set to. The builder remembers the alignment and bold state
// it last sent and sends a style command only when a line needs another one;
// a job starts left-aligned with bold off.
class EscPosBuilder {
public:
    explicit EscPosBuilder(EscPosPaper paper) : paper_(paper) {}

    EscPosPaper paper() const { return paper_; }
    // Dashes of a divider line: 32 on 58 mm, 48 on 80 mm.
    int dividerLength() const { return paper_ == EscPosPaper::mm80 ? 48 : 32; }
    // Dot columns of a logo: 192 on 58 mm, 288 on 80 mm.
    int imageWidth() const { return paper_ == EscPosPaper::mm80 ? 288 : 192; }

    // ESC $ 0 0, the style commands that differ, FS ., the text, LF. Throws
    // AppError when a character has no Latin-1 byte; nothing is appended then.
    void text(const QString& line, bool centred, bool bold);
    void divider();
    void emptyLine() { bytes_.append('\n'); }
    // A centred bit image (see rasterImage), then one LF.
    void image(const QImage& logo);
    // The bit image segment as built by rasterImage, for a cached logo.
    void rasterSegment(const QByteArray& segment);
    void feed(int lines);
    // Five LF, then GS V 0x30 (full cut).
    void cut();

    const QByteArray& bytes() const { return bytes_; }

    // The image scaled to `width` dots keeping its aspect ratio, as
    // ESC a 1, FS ., ESC 3 0, one ESC * 0 stripe of 8 rows per line (the
    // height / 8 + 1 stripes, top row in the most significant bit, a dot
    // where the luminance is below 128), then ESC 2. Transparent pixels
    // count as white.
    static QByteArray rasterImage(const QImage& image, int width);
    // The text with the typographic marks printers lack replaced, as Latin-1
    // bytes; throws AppError for any other character outside Latin-1.
    static QByteArray encodeText(const QString& text);

private:
    void style(bool centred, bool bold);

    EscPosPaper paper_;
    QByteArray bytes_;
    bool centred_ = false;
    bool bold_ = false;
};

}  // namespace qpos
