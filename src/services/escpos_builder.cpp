#include "services/escpos_builder.h"

#include <QPainter>

#include "utils/app_error.h"

namespace qpos {

namespace {
constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char FS = 0x1C;
constexpr char LF = 0x0A;
}  // namespace

QByteArray EscPosBuilder::encodeText(const QString& text) {
    QString plain = text;
    plain.replace(QChar(0x2019), QLatin1Char('\''));
    plain.replace(QChar(0x00B4), QLatin1Char('\''));
    plain.replace(QChar(0x00BB), QLatin1Char('"'));
    plain.replace(QChar(0x2022), QLatin1Char('.'));
    QByteArray out;
    out.reserve(plain.size());
    for (const QChar c : plain) {
        if (c.unicode() > 0xFF)
            throw AppError::format(
                QStringLiteral("Cannot print the character \"%1\" (U+%2): the printer takes Latin-1 text only.")
                    .arg(c)
                    .arg(c.unicode(), 4, 16, QLatin1Char('0')));
        out.append(static_cast<char>(c.unicode()));
    }
    return out;
}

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
    const QByteArray encoded = encodeText(line);
    style(centred, bold);
    bytes_.append(encoded).append(LF);
}

void EscPosBuilder::divider() {
    style(false, false);
    bytes_.append(QByteArray(dividerLength(), '-')).append(LF);
}

void EscPosBuilder::image(const QImage& logo) { rasterSegment(rasterImage(logo, imageWidth())); }

void EscPosBuilder::rasterSegment(const QByteArray& segment) {
    bytes_.append(segment);
    centred_ = true;
    bytes_.append(LF);
}

void EscPosBuilder::feed(int lines) { bytes_.append(ESC).append('d').append(static_cast<char>(lines)); }

void EscPosBuilder::cut() { bytes_.append(QByteArray(5, LF)).append(GS).append('V').append('\x30'); }

QByteArray EscPosBuilder::rasterImage(const QImage& source, int width) {
    if (source.isNull() || source.width() <= 0 || width <= 0) return {};
    const int height = std::max(1, qRound(source.height() * static_cast<double>(width) / source.width()));
    QImage flat(width, height, QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, width, height), source);
    }
    QByteArray out;
    const int stripes = height / 8 + 1;
    out.reserve(8 + stripes * (width + 6));
    out.append(ESC).append('a').append('\x31').append(FS).append('.');
    out.append(ESC).append('3').append('\0');
    for (int stripe = 0; stripe < stripes; ++stripe) {
        out.append(ESC)
            .append('*')
            .append('\0')
            .append(static_cast<char>(width & 0xFF))
            .append(static_cast<char>(width >> 8));
        for (int x = 0; x < width; ++x) {
            unsigned char column = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int y = stripe * 8 + bit;
                if (y >= height) continue;
                const QRgb p = reinterpret_cast<const QRgb*>(flat.constScanLine(y))[x];
                const double luminance = 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
                if (luminance < 128) column |= static_cast<unsigned char>(0x80 >> bit);
            }
            out.append(static_cast<char>(column));
        }
        out.append(LF);
    }
    out.append(ESC).append('2');
    return out;
}

}  // namespace qpos
