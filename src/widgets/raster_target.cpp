/*
 * Fills regions with one flat colour, writing pixel rows straight into the painter's image when
 * its state allows. fillOpaque gets the image from rasterTarget, lets the painter fill the first
 * rectangle and samples the result for the rest; when a check fails, the painter fills those too.
 */
#include "widgets/raster_target.h"

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <cmath>
#include <cstring>
#include <vector>

namespace qpos {

QImage* rasterTarget(const QPainter& painter) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    // Both formats take 4 bytes per pixel, which fillOpaque's offsets rely on. A shared image is
    // refused because bits() would give it a new pixel buffer in the middle of painting.
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) || !image->isDetached() ||
        image->devicePixelRatio() != 1.0)
        return nullptr;
    return image;
}

// True for an empty region. A rectangle covering x 0 to 9 fails against areas 0 to 4 and 5 to 9,
// since neither holds it alone.
bool liesWithin(const QRegion& region, const QRect* areas, int count) {
    for (const QRect& r : region) {
        bool inside = false;
        for (int i = 0; i < count && !inside; ++i) inside = areas[i].contains(r);
        if (!inside) return false;
    }
    return true;
}

void fillOpaque(QPainter& painter, const QRegion& region, const QColor& color) {
    if (region.isEmpty()) return;
    auto rect = region.begin();
    painter.fillRect(*rect, color);
    QImage* image = rasterTarget(painter);
    const QTransform& m = painter.deviceTransform();
    if (!image || color.alpha() != 255 || painter.hasClipping() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0 ||
        m.type() > QTransform::TxTranslate || m.dx() != std::floor(m.dx()) || m.dy() != std::floor(m.dy())) {
        for (++rect; rect != region.end(); ++rect) painter.fillRect(*rect, color);
        return;
    }
    const QPoint shift(int(m.dx()), int(m.dy()));
    const QRect first = rect->translated(shift) & image->rect();
    // With the first rectangle off the image there is no pixel to sample, though later ones may
    // still be visible.
    if (first.isEmpty()) {
        for (++rect; rect != region.end(); ++rect) painter.fillRect(*rect, color);
        return;
    }
    // The pixel the painter left in the first rectangle, copied a row at a
    // time into the others.
    const quint32 pixel = reinterpret_cast<const quint32*>(image->constScanLine(first.top()))[first.left()];
    const QRect box = region.boundingRect().translated(shift) & image->rect();
    // One row as wide as the clipped bounding box is long enough for each rectangle.
    std::vector<quint32> row(size_t(box.width()), pixel);
    uchar* bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    for (++rect; rect != region.end(); ++rect) {
        // Off the image this is empty, with its bottom above its top, so no row is written.
        const QRect r = rect->translated(shift) & image->rect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(bits + y * stride + qsizetype(r.left()) * 4, row.data(), size_t(r.width()) * 4);
    }
}

}  // namespace qpos
