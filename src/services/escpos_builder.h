#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace qpos {

enum class EscPosPaper { mm58, mm80 };

// Builds one ESC/POS job in memory. A job starts with ESC @ (initialise:
// left-aligned, bold off) and ESC t 2, so text is read in code page PC850
// whatever page the printer was left in. The builder remembers the alignment
// and bold state it last sent and sends a style command only when a line
// needs another one.
//
// Text handed to the builder never carries commands into the job: control
// characters are dropped (tab and line breaks become a space) and a
// character PC850 lacks prints as its plain letter ("ő" as "o") or "?".
class EscPosBuilder {
public:
    // The code page the job declares with ESC t: PC850 (Multilingual Latin 1).
    static constexpr char kCodePage = 2;

    explicit EscPosBuilder(EscPosPaper paper);

    EscPosPaper paper() const { return paper_; }
    // Characters of a line and dashes of a divider: 32 on 58 mm, 48 on 80 mm.
    int columns() const { return paper_ == EscPosPaper::mm80 ? 48 : 32; }
    int dividerLength() const { return columns(); }
    // Dot columns of a logo: 192 on 58 mm, 288 on 80 mm.
    int imageWidth() const { return paper_ == EscPosPaper::mm80 ? 288 : 192; }

    // The text wrapped to the paper's columns (see wrap), each piece as
    // ESC $ 0 0, the style commands that differ, FS ., the text, LF.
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

    // The image scaled to `width` dots (a multiple of 8) keeping its aspect
    // ratio, as ESC a 1, FS ., then one GS v 0 raster of normal density (the
    // same dot pitch across and down, so the logo keeps its proportions),
    // rows top to bottom, the leftmost dot in the most significant bit, a
    // dot where the luminance is below 128. Transparent pixels count as white.
    static QByteArray rasterImage(const QImage& image, int width);
    // The text as the printer will show it, one character per column:
    // controls dropped (tab, CR and LF become a space), typographic marks
    // made plain ("’" to "'", "…" to "...", the peso sign to "P"),
    // letters PC850 lacks reduced to their base letter, anything else "?".
    static QString plainText(const QString& text);
    // plainText as PC850 bytes. Never throws.
    static QByteArray encodeText(const QString& text);
    // One printed line cut into lines of at most `columns` characters: breaks
    // at spaces, a word longer than a line is split; a continuation keeps the
    // line's leading indentation when that leaves room for text.
    static QStringList wrap(const QString& line, int columns);

private:
    void style(bool centred, bool bold);

    EscPosPaper paper_;
    QByteArray bytes_;
    bool centred_ = false;
    bool bold_ = false;
};

}  // namespace qpos
