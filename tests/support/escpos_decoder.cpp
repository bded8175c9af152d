/*
 * Walks an ESC/POS byte stream once, front to back, and builds the report of what would be
 * printed. A bounds-aware cursor hands out bytes; the main loop picks a branch by the lead byte
 * (LF, ESC, GS, FS, DLE, stray control or text), and each branch must consume its arguments so
 * that they are not read as text. Style, code page and the unfinished line are state carried
 * between iterations. A further flag joins the stripes of one ESC * image, which arrive as
 * separate commands with line feeds between them.
 */
#include "support/escpos_decoder.h"

namespace qpos::test {

namespace {

// Bytes 0x80..0xFF of the pages the decoder knows (from Python's codecs).
constexpr char16_t kPc437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
constexpr char16_t kPc850[128] = {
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

QChar decodeByte(unsigned char b, int page) {
    // ASCII is the same in every page, so only the upper half consults the page. A page without a
    // table gives U+FFFD, which makes an unexpected page selection show up in the decoded text.
    if (b < 0x80) return QChar(b);
    if (page == 0) return QChar(kPc437[b - 0x80]);
    if (page == 2) return QChar(kPc850[b - 0x80]);
    if (page == 16) return QChar(b);  // WPC1252 equals Latin-1 for the letters
    return QChar(0xFFFD);
}

QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ')); }

// Cursor over the job's bytes. It keeps a reference, so the array must outlive it. peek and next
// do not check bounds themselves: call has or atEnd first. skip stops at the end, so a payload cut
// short simply ends the loop.
class Reader {
public:
    explicit Reader(const QByteArray& b) : b_(b) {}
    bool atEnd() const { return i_ >= b_.size(); }
    bool has(qsizetype n) const { return i_ + n <= b_.size(); }
    unsigned char peek(qsizetype k = 0) const { return static_cast<unsigned char>(b_.at(i_ + k)); }
    unsigned char next() { return static_cast<unsigned char>(b_.at(i_++)); }
    void skip(qsizetype n) { i_ = std::min(b_.size(), i_ + n); }
    qsizetype pos() const { return i_; }
    QByteArray from(qsizetype start) const { return b_.mid(start, i_ - start); }

private:
    const QByteArray& b_;
    qsizetype i_ = 0;
};

}  // namespace

QStringList EscPosJob::texts() const {
    QStringList out;
    for (const EscPosLine& l : lines) out << l.text;
    return out;
}

EscPosJob decodeEscPos(const QByteArray& bytes) {
    EscPosJob job;
    Reader r(bytes);
    QString current;
    bool centred = false, bold = false;
    bool stripeOpen = false;  // an ESC * image continues over stripes split by LF
    // Style is recorded when the line ends, not per character: a line that turns bold on and off
    // again before its LF is stored as not bold.
    auto endLine = [&] {
        job.lines << EscPosLine{current, centred, bold};
        job.events << QStringLiteral("text");
        current.clear();
    };
    while (!r.atEnd()) {
        const qsizetype start = r.pos();
        const unsigned char c = r.next();
        if (c == 0x0A) {
            // The LF after a stripe only moves the paper to the next one. It is swallowed while
            // the image is open and no text is waiting, otherwise each stripe would add an empty
            // line.
            if (stripeOpen && current.isEmpty()) continue;
            endLine();
            continue;
        }
        // An ESC that is the very last byte fails this test and falls through to the stray control
        // bytes, where it is listed as "1b".
        if (c == 0x1B && r.has(1)) {
            const unsigned char cmd = r.next();
            bool keepStripe = false;
            switch (cmd) {
            case '@':
                centred = bold = false;
                job.codePage = 0;
                job.events << QStringLiteral("init");
                break;
            case 't':
                job.codePage = r.has(1) ? r.next() : 0;
                job.events << QStringLiteral("codepage %1").arg(job.codePage);
                break;
            case 'a': {
                const unsigned char n = r.has(1) ? r.next() : 0;
                centred = n == 1 || n == '1';
                break;
            }
            // Only the lowest bit counts, so both 1 and the digit '1' (0x31) turn bold on, and 0
            // and '0' (0x30) turn it off.
            case 'E': bold = r.has(1) && (r.next() & 1); break;
            case '$': r.skip(2); break;
            case '2': keepStripe = true; break;
            case '3':
                r.skip(1);
                keepStripe = true;
                break;
            case 'd':
                r.skip(1);
                job.events << QStringLiteral("feed");
                break;
            case 'J':
                r.skip(1);
                job.events << QStringLiteral("feed");
                break;
            // These do not affect the report, but their argument must still be consumed: ESC !
            // 0x30 would otherwise leave a "0" in the text.
            case '!':
            case '-':
            case 'G':
            case 'M':
            case 'R':
            case '{':
            case 'V': r.skip(1); break;
            case 'p':
                r.skip(3);
                ++job.drawerPulses;
                job.events << QStringLiteral("drawer");
                break;
            case '*': {
                if (!r.has(3)) break;
                const int m = r.next();
                const int n = r.next() | (r.next() << 8);
                // A column is 24 dots (three bytes) in modes 32 and 33, otherwise 8 dots (one
                // byte). With n = 384, mode 33 skips 384 * 24 / 8 = 1152 bytes.
                const int rowsPerStripe = (m == 32 || m == 33) ? 24 : 8;
                r.skip(static_cast<qsizetype>(n) * rowsPerStripe / 8);
                const double hx = (m == 0 || m == 32) ? 2 : 1;
                const double vy = (m == 0 || m == 1) ? 3 : 1;
                // A new image starts unless a stripe of the same width is open; otherwise only the
                // height grows. Two mode 33 stripes of 384 columns give one image of 384 by 48
                // dots and one "image" event.
                if (!stripeOpen || job.images.isEmpty() || job.images.last().widthDots != n) {
                    job.images << EscPosImage{QStringLiteral("ESC * %1").arg(m), n, 0, n * hx, 0};
                    job.events << QStringLiteral("image");
                }
                job.images.last().heightDots += rowsPerStripe;
                job.images.last().printedHeight += rowsPerStripe * vy;
                keepStripe = true;
                break;
            }
            // Only the two command bytes are consumed, as the argument length is not known; what
            // follows is decoded as ordinary input.
            default: job.unknown << hex(bytes.mid(start, 2)); break;
            }
            // Line spacing commands (ESC 2, ESC 3) keep an open image open but cannot open one.
            // Every other ESC command except a complete ESC * closes it.
            stripeOpen = keepStripe && (cmd == '*' || stripeOpen);
            continue;
        }
        if (c == 0x1D && r.has(1)) {
            const unsigned char cmd = r.next();
            stripeOpen = false;
            switch (cmd) {
            case 'V': {
                const unsigned char m = r.has(1) ? r.next() : 0;
                // Modes 65 and 66 carry one more byte, which the other cut modes lack.
                if (m == 65 || m == 66) r.skip(1);
                ++job.cuts;
                job.events << QStringLiteral("cut");
                break;
            }
            case 'v': {
                if (!r.has(6)) break;
                r.next();  // '0'
                const int m = r.next();
                const int x = r.next() | (r.next() << 8);
                const int y = r.next() | (r.next() << 8);
                // x counts bytes per row, not dots: x = 48 and y = 100 skip 4800 bytes and give an
                // image 384 dots wide and 100 high.
                r.skip(static_cast<qsizetype>(x) * y);
                const double hx = (m == 1 || m == 3 || m == 49 || m == 51) ? 2 : 1;
                const double vy = (m == 2 || m == 3 || m == 50 || m == 51) ? 2 : 1;
                job.images << EscPosImage{QStringLiteral("GS v 0"), x * 8, y, x * 8 * hx, y * vy};
                job.events << QStringLiteral("image");
                break;
            }
            case '!':
            case 'B':
            case 'h':
            case 'w':
            case 'H':
            case 'f': r.skip(1); break;
            default: job.unknown << hex(bytes.mid(start, 2)); break;
            }
            continue;
        }
        if (c == 0x1C && r.has(1)) {
            const unsigned char cmd = r.next();
            if (cmd != '.' && cmd != '&') job.unknown << hex(bytes.mid(start, 2));
            continue;
        }
        // The second byte is only peeked at, so a DLE followed by anything else is listed as stray
        // and that next byte is still decoded by itself.
        if (c == 0x10 && r.has(1) && r.peek() == 0x14) {  // DLE DC4 1 m t: real-time drawer pulse
            r.skip(4);
            ++job.drawerPulses;
            job.events << QStringLiteral("drawer");
            continue;
        }
        // Tab and carriage return land here too, as no branch above handles them.
        if (c < 0x20 || c == 0x7F) {
            job.unknown << hex(bytes.mid(start, 1));
            continue;
        }
        stripeOpen = false;
        current += decodeByte(c, job.codePage);
    }
    // Text without a closing LF still counts as a line.
    if (!current.isEmpty()) endLine();
    return job;
}

}  // namespace qpos::test
