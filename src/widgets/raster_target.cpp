#include "widgets/raster_target.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

namespace qpos {

QImage* rasterTarget(const QPainter& painter) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) || !image->isDetached() ||
        image->devicePixelRatio() != 1.0)
        return nullptr;
    return image;
}

bool liesWithin(const QRegion& region, const QRect* areas, int count) {
    for (const QRect& r : region) {
        bool inside = false;
        for (int i = 0; i < count && !inside; ++i) inside = areas[i].contains(r);
        if (!inside) return false;
    }
    return true;
}

}  // namespace qpos
