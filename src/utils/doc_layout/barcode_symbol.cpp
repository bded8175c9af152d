/*
 * Has zint encode a text as vector rectangles, copies the bars with their origin moved to zero,
 * and later scales them into a given box. The zint symbol is freed within encode, so a
 * BarcodeSymbol owns plain rectangles only. Empty data or a failed encoding leaves no bars, and
 * paint then draws nothing.
 */
#include "utils/doc_layout/barcode_symbol.h"

#include <zint.h>
#include <QPainter>
#include <algorithm>

namespace qpos::doc {

BarcodeSymbol BarcodeSymbol::encode(int symbology, const QString& data, int option1) {
    BarcodeSymbol out;
    const QByteArray utf8 = data.toUtf8();
    if (utf8.isEmpty()) return out;
    zint_symbol* symbol = ZBarcode_Create();
    if (!symbol) return out;
    symbol->symbology = symbology;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    if (option1 >= 0) symbol->option_1 = option1;
    const int rc = ZBarcode_Encode_and_Buffer_Vector(symbol, reinterpret_cast<const unsigned char*>(utf8.constData()),
                                                     static_cast<int>(utf8.size()), 0);
    // Codes below ZINT_ERROR are success or warnings, so a symbol with a warning is kept.
    if (rc < ZINT_ERROR && symbol->vector) {
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next) {
            if (r->colour != -1 && r->colour != 7) continue;  // foreground or black only
            out.bars_.emplace_back(r->x, r->y, r->width, r->height);
            minX = std::min<double>(minX, r->x);
            minY = std::min<double>(minY, r->y);
            maxX = std::max<double>(maxX, r->x + r->width);
            maxY = std::max<double>(maxY, r->y + r->height);
        }
        if (!out.bars_.empty()) {
            // Bars spanning x 4 to 104 become 0 to 100, with width 100.
            for (QRectF& b : out.bars_) b.translate(-minX, -minY);
            out.size_ = QSizeF(maxX - minX, maxY - minY);
            out.rows_ = symbol->rows;
            out.modules_ = symbol->width;
        }
    }
    ZBarcode_Delete(symbol);
    return out;
}

void BarcodeSymbol::paint(QPainter& painter, const QRectF& box) const {
    if (!isValid() || size_.width() <= 0 || size_.height() <= 0) return;
    double sx = box.width() / size_.width();
    double sy = box.height() / size_.height();
    double x0 = box.left(), y0 = box.top();
    if (isTwoDimensional()) {
        // The smaller scale keeps modules square: a 50 by 50 symbol in a 100 by 60 box is scaled
        // by 1.2 and starts 20 from the left.
        sx = sy = std::min(sx, sy);
        x0 += (box.width() - size_.width() * sx) / 2;
        y0 += (box.height() - size_.height() * sy) / 2;
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const QRectF& b : bars_)
        painter.drawRect(QRectF(x0 + b.x() * sx, y0 + b.y() * sy, b.width() * sx, b.height() * sy));
    painter.restore();
}

}  // namespace qpos::doc
