/*
 * Turns receipt lines and a logo into the bytes of one ESC/POS job. Text passes through wrap,
 * which measures it in its printable form, then through encodeText to PC850 bytes, while style
 * puts the needed commands in front of each piece. A logo becomes a raster segment that can be
 * built once and added to later jobs. The two style flags mirror what the printer was last told,
 * so code that sends alignment or bold by itself must update them too.
 */
#include "services/escpos_builder.h"

#include <QHash>
#include <QPainter>
#include <algorithm>

namespace qpos {

namespace {
constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char FS = 0x1C;
constexpr char LF = 0x0A;

// The characters of PC850 bytes 0x80 to 0xFF.
constexpr char16_t kPc850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// The table turned round, from character to byte, built once on first use. The byte is the index
// plus 0x80: "é" (U+00E9) stands at index 2 and becomes 0x82.
const QHash<char32_t, char>& pc850Bytes() {
    static const QHash<char32_t, char> table = [] {
        QHash<char32_t, char> t;
        for (int i = 0; i < 128; ++i) t.insert(kPc850High[i], static_cast<char>(0x80 + i));
        return t;
    }();
    return table;
}

// Covers the C0 range, DEL and the C1 range, so ESC, GS and FS inside a text can't start a
// command.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool printable(char32_t c) { return (c >= 0x20 && c < 0x7F) || pc850Bytes().contains(c); }

// Plain forms of marks and signs that receipts meet and the page lacks (or
// that older printers show wrongly).
QString plainForm(char32_t c) {
    switch (c) {
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x2032:
    // The acute accent, the guillemets and the no-break space are in PC850 too, but plainText asks
    // here first, so the plain form wins.
    case 0x00B4: return QStringLiteral("'");
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2033:
    case 0x00AB:
    case 0x00BB: return QStringLiteral("\"");
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212: return QStringLiteral("-");
    case 0x2022:
    case 0x2219: return QStringLiteral(".");
    // One character may grow to several, so widths have to be counted after this replacement.
    case 0x2026: return QStringLiteral("...");
    case 0x20B1: return QStringLiteral("P");
    case 0x20AC: return QStringLiteral("EUR");
    case 0x2122: return QStringLiteral("TM");
    case 0x00A0:
    case 0x2002:
    case 0x2003:
    case 0x2009:
    case 0x202F: return QStringLiteral(" ");
    // An empty result means that there is no plain form, and plainText goes on to its next test.
    default: return {};
    }
}

}  // namespace

// The initialise command must come first, since it would also undo a code page chosen before it.
// It leaves the printer left-aligned and not bold, which is what the flags start with.
EscPosBuilder::EscPosBuilder(EscPosPaper paper) : paper_(paper) {
    bytes_.append(ESC).append('@');
    bytes_.append(ESC).append('t').append(kCodePage);
}

QString EscPosBuilder::plainText(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Goes by code point, so an emoji stored as a surrogate pair gives one "?" and not two.
    for (const char32_t c : text.toUcs4()) {
        // Must come before the control test, which would drop these and join the words on either
        // side.
        if (c == '\t' || c == '\n' || c == '\r') {
            out += QLatin1Char(' ');
            continue;
        }
        if (isControl(c)) continue;
        const QString special = plainForm(c);
        if (!special.isEmpty()) {
            out += special;
            continue;
        }
        if (printable(c)) {
            out += QString::fromUcs4(&c, 1);
            continue;
        }
        // A letter with a mark the page lacks prints as its base letters.
        QString base;
        // "ő" splits into "o" and a combining accent; the accent is skipped and "o" stays.
        // Compatibility forms split as well, so the "fi" ligature prints as two letters.
        for (const char32_t d : QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD).toUcs4()) {
            if (QChar::category(d) == QChar::Mark_NonSpacing || QChar::category(d) == QChar::Mark_SpacingCombining ||
                QChar::category(d) == QChar::Mark_Enclosing)
                continue;
            // One part that can't be printed discards the whole character, so no half of it is
            // shown.
            if (!printable(d) || isControl(d)) {
                base.clear();
                break;
            }
            base += QString::fromUcs4(&d, 1);
        }
        out += base.isEmpty() ? QStringLiteral("?") : base;
    }
    return out;
}

// Each character left by plainText is ASCII or in the table, so it gives exactly one byte and the
// text's length is its width in columns.
QByteArray EscPosBuilder::encodeText(const QString& text) {
    const QString plain = plainText(text);
    QByteArray out;
    out.reserve(plain.size());
    const auto& table = pc850Bytes();
    for (const QChar c : plain) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            out.append(static_cast<char>(u));
        else
            out.append(table.value(u, '?'));
    }
    return out;
}

QStringList EscPosBuilder::wrap(const QString& line, int columns) {
    const QString plain = plainText(line);
    // A line that fits is returned untouched, so amounts aligned with runs of spaces stay aligned.
    // In a longer line such runs shrink to one space.
    if (columns <= 0 || plain.size() <= columns) return {plain};
    qsizetype indentEnd = 0;
    while (indentEnd < plain.size() && plain.at(indentEnd) == QLatin1Char(' ')) ++indentEnd;
    // At most half the width is kept as indentation: 20 leading spaces on 32 columns become 16, so
    // words still have room.
    const QString indent = plain.left(std::min<qsizetype>(indentEnd, columns / 2));
    QStringList out;
    QString current = indent;
    bool currentHasWord = false;
    const QStringList words = plain.mid(indentEnd).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString word : words) {
        for (;;) {
            // The extra 1 is the joining space: 28 characters and a word of 4 need 33 columns, so
            // on 32 the word moves down.
            const qsizetype needed = currentHasWord ? current.size() + 1 + word.size() : current.size() + word.size();
            if (needed <= columns) {
                if (currentHasWord) current += QLatin1Char(' ');
                current += word;
                currentHasWord = true;
                break;
            }
            // Ends the line and tries the same word again on a fresh one; only a word too long
            // even for that is split below.
            if (currentHasWord) {
                out << current;
                current = indent;
                currentHasWord = false;
                continue;
            }
            // A word longer than the line is split where the line ends.
            const qsizetype room = std::max<qsizetype>(1, columns - current.size());
            // A word of 40 on 32 columns without indentation gives 32 here, and the other 8 go
            // round again. At least one character is taken each time, so the loop ends.
            out << current + word.left(room);
            word = word.mid(room);
            current = indent;
            if (word.isEmpty()) break;
        }
    }
    if (currentHasWord) out << current;
    // No words at all means a line of spaces wider than the paper, which is cut to one blank line.
    return out.isEmpty() ? QStringList{plain.left(columns)} : out;
}

// Sent before each piece, at the start of a line, where ESC a takes effect. FS . ends Kanji mode,
// in which bytes from 0x80 up would be read in pairs. Zero bytes are appended as single chars,
// because a C string would end at them.
void EscPosBuilder::style(bool centred, bool bold) {
    bytes_.append(ESC).append('$').append('\0').append('\0');
    if (centred != centred_) {
        bytes_.append(ESC).append('a').append(centred ? '\x31' : '\x30');
        centred_ = centred;
    }
    if (bold != bold_) {
        bytes_.append(ESC).append('E').append(bold ? '\x01' : '\x00');
        bold_ = bold;
    }
    bytes_.append(FS).append('.');
}

void EscPosBuilder::text(const QString& line, bool centred, bool bold) {
    for (const QString& piece : wrap(line, columns())) {
        const QByteArray encoded = encodeText(piece);
        style(centred, bold);
        bytes_.append(encoded).append(LF);
    }
}

// Sets left and normal first, so a bold or centred line before it doesn't carry over.
void EscPosBuilder::divider() {
    style(false, false);
    bytes_.append(QByteArray(dividerLength(), '-')).append(LF);
}

void EscPosBuilder::image(const QImage& logo) { rasterSegment(rasterImage(logo, imageWidth())); }

// The segment centres by its own ESC a, past style. Without setting the flag, the next
// left-aligned line would send no command and print centred. An empty segment, as from a null
// image, adds nothing, not even the LF.
void EscPosBuilder::rasterSegment(const QByteArray& segment) {
    if (segment.isEmpty()) return;
    bytes_.append(segment);
    centred_ = true;
    bytes_.append(LF);
}

// The count travels in one byte, so it must lie between 0 and 255.
void EscPosBuilder::feed(int lines) { bytes_.append(ESC).append('d').append(static_cast<char>(lines)); }

// The cutter sits past the print head, so the paper is fed first; otherwise the cut would go
// through the last lines.
void EscPosBuilder::cut() { bytes_.append(QByteArray(5, LF)).append(GS).append('V').append('\x30'); }

QByteArray EscPosBuilder::rasterImage(const QImage& source, int width) {
    if (source.isNull() || source.width() <= 0 || width <= 0) return {};
    // Each raster byte holds 8 dots, so the width is rounded up: 190 becomes 192, and 192 stays.
    width = (width + 7) / 8 * 8;
    // GS v 0 counts at most 2303 rows; logos are far smaller.
    const int height =
        std::clamp(static_cast<int>(qRound(source.height() * static_cast<double>(width) / source.width())), 1, 2303);
    // The height follows the scaled width: a 400 x 200 logo at 192 dots gets 96 rows. The white
    // ground shows through transparent parts, which then print no dots.
    QImage flat(width, height, QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&flat);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, width, height), source);
    }
    const int rowBytes = width / 8;
    QByteArray out;
    // The 13 bytes are the commands before the dots: 3 for ESC a, 2 for FS ., 4 for GS v 0 and 2
    // each for width and height.
    out.reserve(13 + rowBytes * height);
    out.append(ESC).append('a').append('\x31').append(FS).append('.');
    out.append(GS).append('v').append('0').append('\0');
    // Width in bytes and height in dots, low byte first: 300 rows are sent as 0x2C 0x01.
    out.append(static_cast<char>(rowBytes & 0xFF)).append(static_cast<char>(rowBytes >> 8));
    out.append(static_cast<char>(height & 0xFF)).append(static_cast<char>(height >> 8));
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(flat.constScanLine(y));
        for (int xb = 0; xb < rowBytes; ++xb) {
            unsigned char dots = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const QRgb p = line[xb * 8 + bit];
                // Weighted by how bright each colour looks: pure red gives about 76 and prints,
                // pure yellow about 226 and stays blank.
                const double luminance = 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
                if (luminance < 128) dots |= static_cast<unsigned char>(0x80 >> bit);
            }
            out.append(static_cast<char>(dots));
        }
    }
    return out;
}

}  // namespace qpos
